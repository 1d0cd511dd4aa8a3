/*
 * Reads one line at a time for LineEditor::read through a Session that keeps the terminal,
 * display, history, line buffer and kill ring from one line to the next. Session::read sets the
 * terminal raw, resets the per-line state and runs edit until a key accepts the line or input
 * ends; it then draws the line once more, leaves the display and restores the terminal. edit
 * decodes keys from the bytes read and hands each to handle. handle acts on the key's action, or
 * passes it to handleSearching while a Ctrl+R search runs. m_previous holds the last action, so
 * kills in a row join, YankNext works only after a yank and a second Tab lists the names.
 */
#include "LineEditor.h"

#include "Completion.h"
#include "Display.h"
#include "Glyphs.h"
#include "History.h"
#include "KeyDecoder.h"
#include "LineBuffer.h"
#include "Search.h"
#include "Terminal.h"

#include <map>
#include <optional>
#include <unistd.h>

using namespace lineedit;

class LineEditor::Session {
public:
    explicit Session(const Vexmar::CRPNStackEval& evaluator)
        : m_evaluator(evaluator), m_charset(Charset::fromEnvironment()), m_dumb(!Terminal::canMoveCursor()),
          m_display(m_charset, m_dumb)
    {
    }

    bool read(const char* prompt, std::string& line);

private:
    enum class Outcome { Going, Accepted, Ended };

    const Vexmar::CRPNStackEval& m_evaluator;
    const Charset m_charset;
    const bool m_dumb;
    Terminal m_terminal{STDIN_FILENO, STDOUT_FILENO};
    Display m_display;
    History m_history;
    LineBuffer m_line;
    KillRing m_kills;
    std::optional<Search> m_search;
    std::string m_prompt;
    std::string m_input; // read, and taken as keys from m_inputAt on
    // Bytes before this offset were already handled; edit erases them only once no more keys can
    // be taken.
    size_t m_inputAt = 0;
    ScreenSize m_size{};
    size_t m_historyAt = 0;              // the entry shown; the history's size for the new line
    std::map<size_t, std::string> m_edited; // entries changed in this line, shown as changed
    Action m_previous = Action::None;
    // The span the last Yank or YankNext put in, which the next YankNext replaces.
    size_t m_yankFrom = 0, m_yankTo = 0;
    // Rung once, as part of the next redraw.
    bool m_bell = false;

    Outcome edit();
    Outcome handle(const Key& key);
    Outcome handleSearching(const Key& key);
    void show();
    void actOnSignals();
    // Snaps the target to a glyph boundary, so the cursor never lands inside a glyph.
    void moveTo(size_t at) { m_line.moveTo(m_charset.boundaryFrom(m_line.text(), at)); }
    void replace(size_t from, size_t to, std::string_view with, bool typed = false);
    void kill(size_t from, size_t to, Action previous);
    void yank();
    void yankNext(Action previous);
    void transpose();
    void recall(size_t entry);
    void complete(bool again);
    void endSearch();
};

namespace {

bool isKill(Action action)
{
    return action == Action::KillToEnd || action == Action::KillToStart || action == Action::KillWordLeft ||
           action == Action::KillWordRight || action == Action::KillToSpaceLeft;
}

} // namespace

bool LineEditor::Session::read(const char* prompt, std::string& line)
{
    // A terminal whose mode cannot be set ends input here, as if nothing was read.
    if (!m_terminal.enterRaw())
        return false;
    m_prompt = prompt;
    m_line.reset({});
    // Starting at the history's size means the new, empty line is the entry shown.
    m_historyAt = m_history.lines().size();
    m_edited.clear();
    m_search.reset();
    m_previous = Action::None;
    m_size = m_terminal.size();
    // The display keeps nothing from the line before, so this line is drawn from scratch.
    m_display.forget();
    const Outcome outcome = edit();
    // The line as it runs stays on the screen, and ends before anything else is written, also
    // at the end of input.
    show();
    m_terminal.write(m_display.leave());
    m_terminal.leaveRaw();
    // At the end of input any text typed is dropped.
    if (outcome != Outcome::Accepted)
        return false;
    line = m_line.text();
    // Empty lines are not added to the history.
    if (!line.empty())
        m_history.add(line);
    return true;
}

LineEditor::Session::Outcome LineEditor::Session::edit()
{
    for (;;) {
        Key key;
        // Bytes that do not yet make a whole key stay after the erase below and join the next
        // input.
        while (nextKey(std::string_view(m_input).substr(m_inputAt), key)) {
            m_inputAt += key.bytes.size();
            const Outcome outcome = handle(key);
            if (outcome != Outcome::Going)
                return outcome;
        }
        // Keys that came together are shown together: a paste is drawn once.
        m_input.erase(0, m_inputAt);
        m_inputAt = 0;
        show();
        // wait appends what it reads to m_input after the bytes still waiting there.
        switch (m_terminal.wait(m_input)) {
        case Terminal::Event::Input:
            break;
        case Terminal::Event::Signal:
            actOnSignals();
            break;
        case Terminal::Event::End:
            return Outcome::Ended;
        }
    }
}

void LineEditor::Session::show()
{
    // The bell goes out in the same write as the redraw, and is cleared so it rings once.
    std::string out = m_bell ? "\a" : "";
    m_bell = false;
    if (m_search)
        out += m_display.refresh(m_search->prompt(), m_search->line(), m_search->cursor(), m_size);
    else
        out += m_display.refresh(m_prompt, m_line.text(), m_line.cursor(), m_size);
    m_terminal.write(out);
}

void LineEditor::Session::actOnSignals()
{
    const Signals signals = m_terminal.takeSignals();
    // The cursor goes below the line before the program ends by the signal; die does not return.
    if (signals.fatal) {
        m_terminal.write(m_display.toEnd());
        m_terminal.die(signals.fatal);
    }
    if (signals.stop) {
        m_terminal.write(m_display.toEnd());
        // suspend returns only once the program is continued.
        m_terminal.suspend();
    } else if (signals.continued) {
        m_terminal.resume();
    }
    // Whatever happened to the screen meanwhile, the line is drawn anew at the new size.
    if (signals.stop || signals.continued || signals.resized)
        m_display.forget();
    // The size is read again after every signal, not only after a resize.
    m_size = m_terminal.size();
}

LineEditor::Session::Outcome LineEditor::Session::handle(const Key& key)
{
    if (m_search)
        return handleSearching(key);
    // The old action is kept before it is replaced, for the kills, YankNext and Tab that depend on
    // it.
    const Action previous = m_previous;
    m_previous = key.action;
    // text is a reference, so it follows any change the chosen case makes; at stays the cursor
    // from before the key.
    const std::string& text = m_line.text();
    const size_t at = m_line.cursor();
    switch (key.action) {
    case Action::None:
        break;
    case Action::Insert:
        replace(at, at, key.bytes, true);
        break;
    case Action::Accept:
        return Outcome::Accepted;
    case Action::EndOrDelete:
        // Only on an empty line does this key end input; otherwise it deletes like DeleteRight.
        if (text.empty())
            return Outcome::Ended;
        [[fallthrough]];
    case Action::DeleteRight:
        if (at < text.size())
            replace(at, m_charset.glyphEnd(text, at), {});
        break;
    case Action::LineStart:
        m_line.moveTo(0);
        break;
    case Action::LineEnd:
        m_line.moveTo(text.size());
        break;
    case Action::CharLeft:
        if (at > 0)
            m_line.moveTo(m_charset.glyphStart(text, at));
        break;
    case Action::CharRight:
        if (at < text.size())
            m_line.moveTo(m_charset.glyphEnd(text, at));
        break;
    case Action::WordLeft:
        m_line.moveTo(wordLeft(m_charset, text, at));
        break;
    case Action::WordRight:
        m_line.moveTo(wordRight(m_charset, text, at));
        break;
    case Action::DeleteLeft:
        if (at > 0)
            replace(m_charset.glyphStart(text, at), at, {});
        break;
    case Action::KillToEnd:
        kill(at, text.size(), previous);
        break;
    case Action::KillToStart:
        kill(0, at, previous);
        break;
    case Action::KillWordLeft:
        kill(wordLeft(m_charset, text, at), at, previous);
        break;
    case Action::KillWordRight:
        kill(at, wordRight(m_charset, text, at), previous);
        break;
    case Action::KillToSpaceLeft:
        kill(blankWordLeft(m_charset, text, at), at, previous);
        break;
    case Action::Yank:
        yank();
        break;
    case Action::YankNext:
        yankNext(previous);
        break;
    case Action::Transpose:
        transpose();
        break;
    case Action::Undo:
        m_bell = !m_line.undo();
        // After an undo the cursor is snapped to a glyph boundary.
        moveTo(m_line.cursor());
        break;
    case Action::ClearScreen:
        // On a dumb terminal no escape is written, but the line is still drawn anew.
        if (!m_dumb)
            m_terminal.write("\x1b[H\x1b[2J");
        m_display.forget();
        break;
    case Action::HistoryBack:
        if (m_historyAt > 0)
            recall(m_historyAt - 1);
        break;
    case Action::HistoryForward:
        // Going forward stops at the history's size, which is the line being edited.
        if (m_historyAt < m_history.lines().size())
            recall(m_historyAt + 1);
        break;
    case Action::SearchBack:
        m_search.emplace(m_history.lines(), text, at);
        break;
    case Action::Complete:
        // Tab twice in a row lists the candidates.
        complete(previous == Action::Complete);
        break;
    case Action::Abort:
        m_bell = true;
        break;
    }
    return Outcome::Going;
}

// A key of text adds to what is searched for, Ctrl+R finds the match before, Backspace goes a
// key back, Ctrl+G gives up; any other key takes the line found and then acts on it.
LineEditor::Session::Outcome LineEditor::Session::handleSearching(const Key& key)
{
    switch (key.action) {
    case Action::Insert:
        m_search->extend(key.bytes);
        return Outcome::Going;
    case Action::SearchBack:
        m_search->older();
        return Outcome::Going;
    case Action::DeleteLeft:
        m_search->shorten();
        return Outcome::Going;
    case Action::Abort:
        // The search is dropped; m_line was never changed, so the line is as it was before Ctrl+R.
        m_search.reset();
        return Outcome::Going;
    default:
        endSearch();
        // The found line becomes the line first, so the key then acts on it, for example Accept
        // accepts it.
        return handle(key);
    }
}

void LineEditor::Session::endSearch()
{
    const size_t entry = m_search->entry(), cursor = m_search->cursor();
    // The history's size stands for the line being edited, which m_line already holds.
    if (entry != m_history.lines().size()) {
        recall(entry);
    }
    m_search.reset();
    // The cursor is put where the match starts.
    moveTo(cursor);
}

// Every edit leaves the cursor between two glyphs, also where the new text joins the old.
void LineEditor::Session::replace(size_t from, size_t to, std::string_view with, bool typed)
{
    m_line.replace(from, to, with, typed);
    const size_t at = m_line.cursor();
    // The cursor moves only if the edit left it inside a glyph.
    if (m_charset.boundaryFrom(m_line.text(), at) != at)
        moveTo(at);
}

void LineEditor::Session::kill(size_t from, size_t to, Action previous)
{
    // An empty range leaves the ring as it is, and m_previous still marks a kill, so a later kill
    // still joins.
    if (from >= to)
        return;
    // Text at or after the cursor is added to the end of the newest piece, text before it to its
    // start. With "foo bar" and the cursor at the end, two KillWordLeft kill "bar" and then "foo
    // ", and the piece reads "foo bar".
    m_kills.kill(std::string_view(m_line.text()).substr(from, to - from), isKill(previous), from == m_line.cursor());
    replace(from, to, {});
}

void LineEditor::Session::yank()
{
    const std::string_view text = m_kills.newest();
    if (text.empty()) {
        m_bell = true;
        return;
    }
    m_yankFrom = m_line.cursor();
    replace(m_yankFrom, m_yankFrom, text);
    m_yankTo = m_line.cursor();
}

void LineEditor::Session::yankNext(Action previous)
{
    // YankNext means something only right after a Yank or YankNext; otherwise the span is stale.
    if (previous != Action::Yank && previous != Action::YankNext) {
        m_bell = true;
        return;
    }
    m_kills.rotate();
    // The newest piece after the rotation replaces the text that was yanked.
    replace(m_yankFrom, m_yankTo, m_kills.newest());
    m_yankTo = m_line.cursor();
}

// The glyph before the cursor changes places with the one under it; at the end of the line,
// the last two change places.
void LineEditor::Session::transpose()
{
    const std::string& text = m_line.text();
    size_t at = m_line.cursor();
    // At the end of the line the cursor first steps back one glyph. With "ab" and the cursor at 2,
    // at becomes 1, start 0, end 2, and "ba" replaces "ab".
    if (at == text.size() && at > 0)
        at = m_charset.glyphStart(text, at);
    // Rings at the line's start, on an empty line, and on a line of one glyph.
    if (at == 0 || at == text.size()) {
        m_bell = true;
        return;
    }
    const size_t start = m_charset.glyphStart(text, at), end = m_charset.glyphEnd(text, at);
    const std::string swapped = text.substr(at, end - at) + text.substr(start, at - start);
    replace(start, end, swapped);
}

// Another entry of the history to edit; what was changed in this one stays until the line is done.
void LineEditor::Session::recall(size_t entry)
{
    const auto& lines = m_history.lines();
    // The current text is saved under the entry it came from before another entry is shown.
    m_edited[m_historyAt] = m_line.text();
    m_historyAt = entry;
    const auto edited = m_edited.find(entry);
    // A changed copy wins over the history entry; an index past the history gives an empty line.
    // reset puts the cursor at the end and empties the undo steps.
    m_line.reset(edited != m_edited.end() ? std::string_view(edited->second)
                 : entry < lines.size()  ? std::string_view(lines[entry])
                                         : std::string_view());
}

// One name completes the word; several complete what they share, and a second Tab lists them.
void LineEditor::Session::complete(bool again)
{
    const std::string& text = m_line.text();
    const size_t end = m_line.cursor(), start = wordStart(text, end);
    const std::vector<std::string> names =
        namesStartingWith(m_evaluator, std::string_view(text).substr(start, end - start));
    if (names.empty()) {
        m_bell = true;
        return;
    }
    const std::string shared = commonPrefix(names);
    // With "si" typed and the names "sin" and "sinh", the shared "sin" is longer, so it replaces
    // the word.
    if (shared.size() > end - start)
        return replace(start, end, shared);
    // A single name that is already typed in full needs nothing more.
    if (names.size() == 1)
        return;
    if (!again) {
        m_bell = true;
        return;
    }
    // The list is written below the line; the next redraw then draws the line again.
    m_terminal.write(m_display.leave() + inColumns(names, m_size.columns));
}

bool LineEditor::wanted()
{
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

// One Session is kept for the editor's lifetime, so the history and the kill ring last across
// lines.
LineEditor::LineEditor(const Vexmar::CRPNStackEval& evaluator) : m_session(std::make_unique<Session>(evaluator)) {}

LineEditor::~LineEditor() = default;

bool LineEditor::read(const char* prompt, std::string& line)
{
    return m_session->read(prompt, line);
}
