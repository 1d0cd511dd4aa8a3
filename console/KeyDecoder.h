#pragma once
// Turns the bytes a terminal sends into keys, and keys into what they do. A key sequence with
// no binding is taken whole and does nothing.

#include <cstddef>
#include <string_view>

namespace lineedit {

enum class Action {
    None,
    Insert, // the key's bytes are text
    Accept,
    EndOrDelete, // Ctrl+D: the end of input at an empty line, else Delete
    LineStart,
    LineEnd,
    CharLeft,
    CharRight,
    WordLeft,
    WordRight,
    DeleteLeft,
    DeleteRight,
    KillToEnd,
    KillToStart,
    KillWordLeft,
    KillWordRight,
    KillToSpaceLeft,
    Yank,
    YankNext,
    Transpose,
    Undo,
    ClearScreen,
    HistoryBack,
    HistoryForward,
    SearchBack,
    Complete,
    Abort,
};

struct Key {
    Action action = Action::None;
    std::string_view bytes;
};

// The first key of `input`; false when `input` ends inside one, which then waits for more bytes.
// A run of text is one key.
bool nextKey(std::string_view input, Key& key);

} // namespace lineedit
