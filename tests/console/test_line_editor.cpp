// The line editor's pieces, driven without a terminal.

#include "Display.h"
#include "Glyphs.h"
#include "History.h"
#include "RunVxc.h"
#include "ScreenModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using lineedit::Charset;
using lineedit::Display;
using lineedit::History;
using vxctest::ScreenModel;

// A refresh rewrites only from the first cell that changed: after any sequence of edits the
// screen must read as a drawing of the same line from scratch.
TEST(Display, ARefreshShowsWhatADrawingAnewShows)
{
    const std::string pieces[] = {"a", "b", "1", " ", "\xe4\xb8\xad", "e\xcc\x81", "\xcc\x81", "\xf0\x9f\x98\x80",
                                  "\xff", "\x01", "\xe2\x80\x8d", "\xc3", "\xa9", "xyz"};
    const Charset charset = Charset::utf8();
    std::mt19937 random(35);
    for (int round = 0; round < 300; ++round) {
        const int columns = 3 + int(random() % 25);
        constexpr int ROWS = 200; // no row scrolls off
        ScreenModel screen(ROWS, columns);
        Display display(charset, false);
        // Whole pieces come and go, so that no character arises that the model does not know.
        std::vector<std::string> parts;
        for (int step = 0; step < 30; ++step) {
            const auto at = parts.begin() + long(random() % (parts.size() + 1));
            if (random() % 3 == 0 && at != parts.end())
                parts.erase(at, at + std::min<long>(1 + long(random() % 4), parts.end() - at));
            else
                for (auto [place, n] = std::pair(at, random() % 6); n-- > 0;)
                    place = parts.insert(place, pieces[random() % std::size(pieces)]);
            std::string line;
            for (const std::string& part : parts)
                line += part;
            const size_t cursor = charset.boundaryFrom(line, random() % (line.size() + 1));
            screen.feed(display.refresh("> ", line, cursor, {columns, ROWS}));

            ScreenModel anew(ROWS, columns);
            Display fresh(charset, false);
            anew.feed(fresh.refresh("> ", line, cursor, {columns, ROWS}));
            ASSERT_EQ(screen.text(), anew.text()) << "round " << round << ", step " << step;
            ASSERT_EQ(screen.cursorRow(), anew.cursorRow()) << "round " << round << ", step " << step;
            ASSERT_EQ(screen.cursorColumn(), anew.cursorColumn()) << "round " << round << ", step " << step;
            ASSERT_EQ(screen.problems(), std::vector<std::string>());
        }
    }
}

// The history appends each input and cuts the file back now and then; whatever the sessions
// typed, what a session starts with, and what it holds, must be the newest lines of all within
// the bound, as if the whole file were written anew each time.
TEST(History, AppendsKeepWhatWritingTheWholeHistoryKeeps)
{
    const auto newest = [](const std::vector<std::string>& inputs) {
        std::deque<std::string> kept;
        size_t bytes = 0;
        for (auto line = inputs.rbegin(); line != inputs.rend(); ++line) {
            if (line->size() + 1 > (1u << 20))
                continue; // too long to keep at all
            if (kept.size() == 1000 || bytes + line->size() + 1 > (1u << 20))
                break;
            kept.push_front(*line);
            bytes += line->size() + 1;
        }
        return kept;
    };
    vxctest::TempDir dir;
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_STATE_HOME", dir.root.c_str(), 1);

    std::mt19937 random(35);
    std::vector<std::string> inputs;
    std::unique_ptr<History> session;
    std::vector<std::string> sessionSaw; // what the session started with, then its own inputs
    for (int step = 0; step < 2500; ++step) {
        if (!session || random() % 200 == 0) {
            session.reset(); // the end of a session cuts the file back
            session = std::make_unique<History>();
            const std::deque<std::string> start = newest(inputs);
            ASSERT_EQ(session->lines(), start) << "step " << step;
            sessionSaw.assign(start.begin(), start.end());
        }
        const unsigned kind = random() % 100;
        const size_t length = kind == 0 ? (1u << 20) + random() % 1000 : kind < 3 ? 100000 + random() % 400000
                                                                                    : 1 + random() % 40;
        std::string line(length, char('a' + step % 26));
        line += std::to_string(step);
        session->add(line);
        inputs.push_back(line);
        sessionSaw.push_back(line);
        ASSERT_EQ(session->lines(), newest(sessionSaw)) << "step " << step;
        if (step % 50 == 0) {
            const History other;
            ASSERT_EQ(other.lines(), newest(inputs)) << "step " << step;
        }
        ASSERT_LE(std::filesystem::file_size(dir.root / "vexmar/vxc_history"), 2u * (1u << 20) + (1u << 20));
    }
    session.reset();
    EXPECT_LE(std::filesystem::file_size(dir.root / "vexmar/vxc_history"), 1u << 20);
    if (saved)
        setenv("XDG_STATE_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

} // namespace
