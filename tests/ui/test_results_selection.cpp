// What a click, a drag and a right click select in the results grid, from its row data alone.
#include <gtest/gtest.h>

#include <vector>

#include "common/results_grid.h"
#include "ui/results/results_selection.h"

namespace varnick {
namespace {

// Row 0 of every table is the header, so each index in these vectors is also the grid row number
// that the cases name.
constexpr int32_t H = 0;  // the header row's data: never read as a file
// Short aliases so the tables line up: C marks the second row of a two-line entry and N a row
// below the last file.
constexpr int32_t C = rdContinuation;
constexpr int32_t N = rdNoFile;

// Two-line view: files 5, 7 and 9 in rows 1-2, 3-4 and 5-6, two empty rows.
const std::vector<int32_t> kTwoLines{H, 5, C, 7, C, 9, C, N, N};
// One-line view: files 1, 2 and 3 in rows 1 to 3, one empty row.
const std::vector<int32_t> kOneLine{H, 1, 2, 3, N};

// Each case widens a click or drag to whole entries. For example, a drag from row 2 to row 8 in
// kTwoLines goes as follows. Row 2 continues file 5, so first becomes 1. Row 8 is empty and counts
// as the last entry, rows 5 to 6, so last becomes 6. Rows 1, 3 and 5 in that range hold files.
TEST(ClickSelection, WidensToWholeEntries) {
    struct Case {
        const char* what;
        // Held by reference: every table named in the cases is declared before the array and lives
        // until the loop ends.
        const std::vector<int32_t>& rows;
        int32_t row, rowSel;
        // An empty braced expect stands for the range returned when no file is shown; it is
        // compared field by field.
        RowRange expect;
        std::vector<int32_t> fileRows;  // the files a click in the tick column toggles
    };
    const std::vector<int32_t> noFiles{H, N, N};
    const std::vector<int32_t> headerOnly{H};
    // Clamping example: row 40 becomes the last row, 4, which is empty and so counts as file 3 on
    // row 3, giving the range 2 to 3.
    const Case cases[] = {
        {"click on an entry's first row", kTwoLines, 1, 1, {1, 2}, {1}},
        {"click on a continuation row selects the whole entry", kTwoLines, 4, 4, {3, 4}, {3}},
        {"click on an empty row selects the last entry", kTwoLines, 8, 8, {5, 6}, {5}},
        {"drag from mid-entry into the empty rows", kTwoLines, 2, 8, {1, 6}, {1, 3, 5}},
        {"upward drag selects as the downward one", kTwoLines, 8, 2, {1, 6}, {1, 3, 5}},
        {"drag from a continuation row to the next entry", kTwoLines, 4, 5, {3, 6}, {3, 5}},
        {"drag within the empty rows: as a click there", kTwoLines, 7, 8, {5, 6}, {5}},
        {"a click on the header selects the whole column", kTwoLines, 1, 8, {1, 6}, {1, 3, 5}},
        {"one-line click", kOneLine, 2, 2, {2, 2}, {2}},
        {"one-line drag over three files", kOneLine, 1, 3, {1, 3}, {1, 2, 3}},
        {"one-line upward drag", kOneLine, 3, 1, {1, 3}, {1, 2, 3}},
        {"one-line click below the last file", kOneLine, 4, 4, {3, 3}, {3}},
        {"rows beyond the grid count as its last row", kOneLine, 2, 40, {2, 3}, {2, 3}},
        {"a grid without files selects nothing", noFiles, 1, 2, {}, {}},
        {"a grid of the header alone selects nothing", headerOnly, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RowRange range = basClickSelection(c.rows, 1, c.row, c.rowSel);
        EXPECT_EQ(range.first, c.expect.first);
        EXPECT_EQ(range.last, c.expect.last);
        // The computed range is fed back, so this also checks that the range agrees with the row
        // data it was made from.
        EXPECT_EQ(basFileRowsIn(c.rows, range), c.fileRows);
    }
}

// A file is reported only when the selection covers exactly one whole entry. Rows 3 to 4 of
// kTwoLines give file 7 at row 3. Row 3 alone is half an entry and gives -1.
TEST(ClickSelection, SingleFileOnlyForExactlyOneEntry) {
    struct Case {
        const char* what;
        const std::vector<int32_t>& rows;
        int32_t row, rowSel;
        int32_t file, fileRow;
    };
    const Case cases[] = {
        {"two-line entry as a click selects it", kTwoLines, 3, 4, 7, 3},
        {"the same two rows selected upward", kTwoLines, 4, 3, 7, 3},
        {"one row of a two-line entry", kTwoLines, 3, 3, -1, -1},
        {"a continuation row and the next entry's first row", kTwoLines, 2, 3, -1, -1},
        {"two files in the two-line view", kTwoLines, 1, 4, -1, -1},
        {"an empty row", kTwoLines, 7, 7, -1, -1},
        {"one-line file", kOneLine, 2, 2, 2, 2},
        {"two files in the one-line view", kOneLine, 1, 2, -1, -1},
        {"the header row", kOneLine, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Preset to a value no case expects, so each case shows that fileRow is written, including
        // when the result is -1.
        int32_t fileRow = 99;
        EXPECT_EQ(basSingleSelectedFile(c.rows, 1, c.row, c.rowSel, fileRow), c.file);
        EXPECT_EQ(fileRow, c.fileRow);
    }
}

// Shift with a key moves the selection's end (rowSel) by whole entries and keeps the entry of
// the current row; rawEnd is where the grid's own handling would put the end.
TEST(KeySelection, ShiftWithTheKeysSelectsWholeEntries) {
    const std::vector<int32_t> noFiles{H, N, N};
    struct Case {
        const char* what;
        const std::vector<int32_t>& rows;
        // step gives the key's direction: 1 for down or page down, -1 for up or page up, 0 for
        // left or right.
        int32_t row, rowSel, rawEnd, step;
        KeySelection expect;
    };
    // Example "up past the anchor": row 5 and rowSel 6, with rawEnd 4. Row 4 is the continuation
    // of file 7 (rows 3 to 4), which lies above the anchor's entry. So row becomes 6, the bottom
    // of the anchor's entry, and rowSel becomes 3.
    const Case cases[] = {
        // Two-line view: every press takes or gives back a whole file.
        {"down from a lone cell selects its own file", kTwoLines, 1, 1, 2, 1, {1, 2}},
        {"down from a lone cell on a continuation row", kTwoLines, 4, 4, 5, 1, {3, 6}},
        {"down again takes the next file", kTwoLines, 1, 2, 3, 1, {1, 4}},
        {"up gives the last file back", kTwoLines, 1, 4, 3, -1, {1, 2}},
        {"up past the anchor selects upward", kTwoLines, 5, 6, 4, -1, {6, 3}},
        {"up again takes the next file above", kTwoLines, 6, 3, 2, -1, {6, 1}},
        {"down from an upward selection gives a file back", kTwoLines, 6, 1, 2, 1, {6, 3}},
        {"down back to the anchor's file alone", kTwoLines, 6, 3, 4, 1, {5, 6}},
        {"down at the last file stays", kTwoLines, 1, 6, 7, 1, {1, 6}},
        {"up at the first file stays", kTwoLines, 2, 1, 0, -1, {1, 2}},
        {"page down: to the last file shown", kTwoLines, 3, 3, 8, 1, {3, 6}},
        {"page up: to the first file shown", kTwoLines, 5, 5, 1, -1, {6, 1}},
        {"left or right widen a lone cell to its file", kTwoLines, 4, 4, 4, 0, {3, 4}},
        {"a lone cell below the files: the last file", kTwoLines, 8, 8, 8, 0, {5, 6}},
        // One-line view: one file per press.
        {"one-line down from a lone cell", kOneLine, 2, 2, 3, 1, {2, 3}},
        {"one-line up back to the anchor", kOneLine, 2, 3, 2, -1, {2, 2}},
        {"one-line up past the anchor", kOneLine, 2, 2, 1, -1, {2, 1}},
        {"one-line down into the empty rows stays", kOneLine, 1, 3, 4, 1, {1, 3}},
        {"no file shown: nothing", noFiles, 1, 1, 2, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeySelection moved = basKeySelection(c.rows, 1, c.row, c.rowSel, c.rawEnd, c.step);
        // row is checked too, because a selection that turns upward moves it to the far end of the
        // anchor's entry.
        EXPECT_EQ(moved.row, c.expect.row);
        EXPECT_EQ(moved.rowSel, c.expect.rowSel);
    }
}

// Only row numbers decide the menu, and a pointer of -1 gives None. The pointer inside a selection
// of two or more rows, made in either direction, gives MultipleFiles; any other row gives
// SingleFile.
TEST(RightClick, MenuByRowsUnderThePointer) {
    using M = RightClickMenu;
    const struct {
        const char* what;
        int32_t pointer, row, rowSel;
        M menu;
    } cases[] = {
        {"no row under the pointer", -1, 2, 2, M::None},
        {"on the one selected row", 3, 3, 3, M::SingleFile},
        {"on another row than the one selected", 5, 3, 3, M::SingleFile},
        {"inside a selection of several rows", 2, 1, 4, M::MultipleFiles},
        {"on the selection's last row", 4, 1, 4, M::MultipleFiles},
        {"below a selection of several rows", 5, 1, 4, M::SingleFile},
        {"above a selection of several rows", 1, 2, 4, M::SingleFile},
        {"inside a selection made upward", 2, 4, 1, M::MultipleFiles},
        // Rows are counted, not files: one file of the two-line view spans two rows.
        {"on a two-line file as a click selects it", 1, 1, 2, M::MultipleFiles},
    };
    // The streamed description labels a failing case in place of SCOPED_TRACE.
    for (const auto& c : cases)
        EXPECT_EQ(basRightClickMenu(c.pointer, c.row, c.rowSel), c.menu) << c.what;
}

}  // namespace
}  // namespace varnick
