#include "KeyDecoder.h"

#include <algorithm>

namespace lineedit {

namespace {

struct Binding {
    std::string_view keys;
    Action action;
};

// Emacs keys as bash has them by default, and the keys of the usual terminals: xterm and its
// kin, the Linux console, rxvt and terminals that send Meta as Escape.
constexpr Binding BINDINGS[] = {
    {"\r", Action::Accept},
    {"\n", Action::Accept},
    {"\x04", Action::EndOrDelete},
    {"\x01", Action::LineStart},
    {"\x1b[H", Action::LineStart},
    {"\x1bOH", Action::LineStart},
    {"\x1b[1~", Action::LineStart},
    {"\x1b[7~", Action::LineStart},
    {"\x05", Action::LineEnd},
    {"\x1b[F", Action::LineEnd},
    {"\x1bOF", Action::LineEnd},
    {"\x1b[4~", Action::LineEnd},
    {"\x1b[8~", Action::LineEnd},
    {"\x02", Action::CharLeft},
    {"\x1b[D", Action::CharLeft},
    {"\x1bOD", Action::CharLeft},
    {"\x06", Action::CharRight},
    {"\x1b[C", Action::CharRight},
    {"\x1bOC", Action::CharRight},
    {"\x1b" "b", Action::WordLeft},
    {"\x1b[1;3D", Action::WordLeft},
    {"\x1b[1;5D", Action::WordLeft},
    {"\x1b\x1b[D", Action::WordLeft},
    {"\x1bOd", Action::WordLeft},
    {"\x1b" "f", Action::WordRight},
    {"\x1b[1;3C", Action::WordRight},
    {"\x1b[1;5C", Action::WordRight},
    {"\x1b\x1b[C", Action::WordRight},
    {"\x1bOc", Action::WordRight},
    {"\x7f", Action::DeleteLeft},
    {"\x08", Action::DeleteLeft},
    {"\x1b[3~", Action::DeleteRight},
    {"\x0b", Action::KillToEnd},
    {"\x15", Action::KillToStart},
    {"\x1b\x7f", Action::KillWordLeft},
    {"\x1b\x08", Action::KillWordLeft},
    {"\x1b" "d", Action::KillWordRight},
    {"\x1b[3;5~", Action::KillWordRight},
    {"\x17", Action::KillToSpaceLeft},
    {"\x19", Action::Yank},
    {"\x1by", Action::YankNext},
    {"\x14", Action::Transpose},
    {"\x1f", Action::Undo},
    {"\x0c", Action::ClearScreen},
    {"\x10", Action::HistoryBack},
    {"\x1b[A", Action::HistoryBack},
    {"\x1bOA", Action::HistoryBack},
    {"\x0e", Action::HistoryForward},
    {"\x1b[B", Action::HistoryForward},
    {"\x1bOB", Action::HistoryForward},
    {"\x12", Action::SearchBack},
    {"\t", Action::Complete},
    {"\x07", Action::Abort},
};

constexpr size_t LONGEST_SEQUENCE = 32; // longer ones are cut there and do nothing

constexpr bool isText(unsigned char c)
{
    return c >= 0x20 && c != 0x7F;
}

// The length of the control sequence after ESC "[" at `at`, or 0 when the input ends inside it.
// A byte that no sequence holds ends it early, and is left for the next key.
size_t controlSequence(std::string_view input, size_t at)
{
    for (size_t end = at; end < input.size(); ++end) {
        const unsigned char c = input[end];
        if (c >= 0x40 && c <= 0x7E)
            return end + 1;
        if (c < 0x20 || c > 0x3F || end + 1 - at >= LONGEST_SEQUENCE)
            return end;
    }
    return 0;
}

// The length of a key that begins with ESC, or 0 when the input ends inside it.
size_t escapeKey(std::string_view input)
{
    if (input.size() < 2)
        return 0;
    size_t at = 1;
    if (input[1] == '\x1b') {
        if (input.size() < 3)
            return 0;
        if (input[2] == '[' || input[2] == 'O')
            at = 2; // Meta with a key of its own sequence
    }
    const unsigned char c = input[at];
    if (c == '[')
        return controlSequence(input, at + 1);
    if (c == 'O')
        return at + 1 < input.size() ? at + 2 : 0;
    if (c < 0xC0)
        return at + 1;
    // Meta with a character of several bytes: the whole character.
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    size_t end = at + 1;
    while (end < at + length && end < input.size() && (static_cast<unsigned char>(input[end]) & 0xC0) == 0x80)
        ++end;
    return end < at + length && end == input.size() ? 0 : end;
}

} // namespace

bool nextKey(std::string_view input, Key& key)
{
    if (input.empty())
        return false;
    if (isText(input[0])) {
        const auto end = std::find_if(input.begin(), input.end(), [](char c) { return !isText(c); });
        key = {Action::Insert, input.substr(0, size_t(end - input.begin()))};
        return true;
    }
    const size_t length = input[0] == '\x1b' ? escapeKey(input) : 1;
    if (length == 0)
        return false;
    key = {Action::None, input.substr(0, length)};
    for (const Binding& binding : BINDINGS)
        if (binding.keys == key.bytes)
            key.action = binding.action;
    return true;
}

} // namespace lineedit
