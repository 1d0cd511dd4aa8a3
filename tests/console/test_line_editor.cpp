// The line editor's pieces, driven without a terminal.

#include "Display.h"
#include "Glyphs.h"
#include "ScreenModel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using lineedit::Charset;
using lineedit::Display;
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

} // namespace
