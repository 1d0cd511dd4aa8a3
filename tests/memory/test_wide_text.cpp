// A text in a field far wider than the conversion shows takes memory for what it shows only:
// under a budget of a few megabytes, where making the text out to the width would fail.

#include "DataObject.h"
#include "FuzzMemory.h"
#include "Values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace Vexmar;
using vxtest::list;
using vxtest::num;

TEST(WideText, StringInAFieldWiderThanMemory)
{
    // 2^40 ones in 40 shared levels: a text of terabytes.
    DataObject wide = list({num(1)});
    for (int i = 0; i < 40; ++i)
        wide = list({wide, wide});
    const DataObject args = list({wide});
    const std::string start = wide.formattedString(0, 1022);
    const struct {
        const char* format;
        std::string text;
    } rows[] = {
        {"%200000000s", start},
        {"%99999999999s", start},
        {"%.99999999999s|", start + "|"},
        {"%99999999999999999999999s", std::string(1022, ' ')},
    };
    for (const auto& r : rows) {
        std::string text;
        try {
            const MemoryBudget memory(SIZE_MAX, size_t(16) << 20);
            text = args.sprintf(r.format, false);
        } catch (const std::bad_alloc&) {
            text = "out of memory";
        }
        EXPECT_EQ(text, r.text) << r.format;
    }
}
