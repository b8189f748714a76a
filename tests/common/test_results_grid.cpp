// The rules of the results grid's window: how a move places it over the sorted table, and which
// move a change of the scroll bar asks for.
#include <gtest/gtest.h>

#include <string>

#include "common/results_grid.h"

namespace varnick {
namespace {

TEST(ResultsGridWindow, MovesAndClampsTheWindowOverTheTable) {
    using C = ScrollClamp;
    struct Case {
        const char* what;
        std::string mode;
        int32_t first, last;  // before the move
        // Rows that fit on a screen; a fractional value comes from rows of two lines, as
        // basFilesPerScreen(19, 2) = 9.5 below.
        double perScreen;
        // The cases pass -1 as pos for modes that move relative to the window.
        int32_t pos, numFiles;
        int32_t expectFirst, expectLast;
        // ToMinimum when the window starts at row 1, ToMaximum when it ends at the last row; a
        // table shorter than a screen and an empty table both give ToMinimum.
        ScrollClamp expectClamp;
    };
    // End with 100 files places the last row at 100 and the first at 100 − 19 + 1 = 82; the same
    // placement takes 40–58 to 12–30 when the table shrinks to 30, and gives 999982 for a million
    // files. A page down makes the old last row the new first, and a page up makes the old first
    // row the new last.
    const Case cases[] = {
        {"the first window", "POS", 1, 0, 19, 1, 100, 1, 20, C::ToMinimum},
        {"a page down", "PGDN", 1, 20, 19, -1, 100, 20, 38, C::None},
        {"a second page shows the last file again", "PGDN", 20, 38, 19, -1, 100, 38, 56, C::None},
        {"a page up", "PGUP", 40, 58, 19, -1, 100, 21, 40, C::None},
        {"a page up to the start", "PGUP", 10, 28, 19, -1, 100, 1, 20, C::ToMinimum},
        {"End", "POS", 38, 56, 19, 100, 100, 82, 100, C::ToMaximum},
        {"a page down on the last window stays", "PGDN", 82, 100, 19, -1, 100, 82, 100,
         C::ToMaximum},
        {"a step down", "SINGLEDOWN", 1, 20, 19, -1, 100, 2, 21, C::None},
        {"a step up", "SINGLEUP", 5, 24, 19, -1, 100, 4, 23, C::None},
        {"a step up to the start", "SINGLEUP", 2, 21, 19, -1, 100, 1, 20, C::ToMinimum},
        {"no move", "", 5, 24, 19, 0, 100, 5, 24, C::None},
        {"two lines, odd rows: 10.5 to even", "POS", 1, 0, 9.5, 1, 100, 1, 10, C::ToMinimum},
        {"two lines, odd rows: 11.5 to even", "POS", 1, 10, 9.5, 2, 100, 2, 12, C::None},
        {"End of a million files", "POS", 1, 20, 19, 1000000, 1000000, 999982, 1000000,
         C::ToMaximum},
        {"End of two million files", "POS", 1, 20, 19, 2000000, 2000000, 1999982, 2000000,
         C::ToMaximum},
        {"a table shorter than a screen", "PGDN", 1, 5, 19, -1, 5, 1, 5, C::ToMinimum},
        {"a table that shrank under the window", "", 40, 58, 19, 0, 30, 12, 30, C::ToMaximum},
        {"an empty table", "POS", 1, 0, 19, 1, 0, 1, 0, C::ToMinimum},
        {"one row per screen", "PGDN", 3, 4, 1, -1, 10, 4, 4, C::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // first and last are in-out arguments, so each case starts from its own copies.
        int32_t first = c.first, last = c.last;
        const ScrollClamp clamp =
            basMoveGridWindow(c.mode, first, last, c.perScreen, c.pos, c.numFiles);
        EXPECT_EQ(first, c.expectFirst);
        EXPECT_EQ(last, c.expectLast);
        EXPECT_EQ(clamp, c.expectClamp);
    }
}

TEST(ResultsGridWindow, ClassifiesAChangeOfTheScrollBar) {
    struct Case {
        const char* what;
        // value and lastValue are scroll bar positions and largeChange is its page step.
        int32_t value, lastValue, largeChange, numFiles;
        ScrollMove expect;
    };
    const Case cases[] = {
        {"an arrow down", 5, 4, 18, 100, {"SINGLEDOWN", -1}},
        {"an arrow up", 3, 4, 18, 100, {"SINGLEUP", -1}},
        {"a page down", 22, 4, 18, 100, {"PGDN", -1}},
        {"a page up", 4, 22, 18, 100, {"PGUP", -1}},
        {"no change refills the window", 4, 4, 18, 100, {"", 0}},
        {"the first step after a build counts from 0", 2, 0, 18, 100, {"POS", 2}},
        {"unless it equals the large change", 2, 0, 2, 100, {"PGDN", -1}},
        {"a step of 1 is a step even when it is the large change",
         5,
         4,
         1,
         100,
         {"SINGLEDOWN", -1}},
        {"a drag", 50, 4, 18, 100, {"POS", 50}},
        {"a drag above 32000 files is scaled", 100, 4, 18, 64000, {"POS", 200}},
        {"the end of the range above 32000 files", 32000, 5, 18, 1000000, {"POS", 1000000}},
        {"exactly 32000 files are not scaled", 100, 4, 18, 32000, {"POS", 100}},
    };
    // The difference decides: ±1 is a step even when largeChange is 1, ±largeChange is a page, no
    // change gives an empty mode with 0, and any other difference is a POS to the value. Above
    // 32000 files the value is scaled by numFiles / 32000, so 100 of 64000 gives 200 and 32000 of
    // a million gives 1000000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(basClassifyScrollChange(c.value, c.lastValue, c.largeChange, c.numFiles),
                  c.expect);
    }
}

TEST(ResultsGridWindow, ScrollRangeStaysWithin16Bits) {
    // Up to 32000 files the maximum is numFiles + 1; from 32001 on it is held at 32000 so the
    // range fits 16 bits.
    EXPECT_EQ(basScrollMaximum(100), 101);
    EXPECT_EQ(basScrollMaximum(32000), 32001);
    EXPECT_EQ(basScrollMaximum(32001), 32000);
    EXPECT_EQ(basScrollMaximum(1000000), 32000);
    // The large change is files per screen minus one, with 8.5 rounded to even, and it never drops
    // below 1.
    EXPECT_EQ(basScrollLargeChange(19, 1), 18);
    EXPECT_EQ(basScrollLargeChange(19, 2), 8);  // 8.5 to even
    EXPECT_EQ(basScrollLargeChange(1, 1), 1);
    EXPECT_DOUBLE_EQ(basFilesPerScreen(19, 2), 9.5);
}

}  // namespace
}  // namespace varnick
