// The results grid's rules: what a row's data means, the view and grouping choices, and how
// the grid's window moves over the sorted file table. The grouping is kept here too, because
// the export follows it; the grid's own state is the windows' (ui/common/results_grid_state.h).
//
// The grid never holds the whole file table: it shows one screenful of positions, and every
// move of that window refills it. The rules that move the window and that read a move of the
// grid's scroll bar are pure functions here, so that they can be checked without a window.
#pragma once

#include <cstdint>
#include <string_view>

namespace varnick {

// Row data of a results-grid row: a file index (0 or more) for the first, or only, row of a
// file's entry, or one of these. The rows of one entry are contiguous; rows without a file
// come after the last entry.
enum GridRowData : int32_t {
    rdContinuation = -1,  // the second row of the entry above (two-line view)
    rdNoFile = -2,
};

// The list index of the view and grouping choices of the results window.
enum ResultsView : int16_t { rvOneLine = 0, rvTwoLines = 1 };
enum ResultsGroupBy : int16_t { rgMatch = 0, rgDirectory = 1 };

// The rows of the entry that shows row lRow, over any row-data source (rowData(r) for the rows
// 0 to rows - 1, the first fixedRows of them headers): lRow moves to the entry's first row,
// lTop and lBottom are its first and last row. A row that shows no file (a header or a row
// outside the grid included) gives -1 and -1 and leaves lRow alone.
template <class RowData>
void entryRowsOf(const RowData& rowData, int32_t rows, int32_t fixedRows, int32_t& lRow,
                 int32_t& lTop, int32_t& lBottom) {
    lTop = lBottom = -1;
    if (lRow < fixedRows || lRow >= rows) return;
    if (rowData(lRow) == rdNoFile) return;

    // Up from a continuation row to the entry's first row, never into the header.
    int32_t first = lRow;
    while (rowData(first) < 0) {
        if (rowData(first) != rdContinuation || first - 1 < fixedRows) return;
        --first;
    }
    lRow = first;
    lTop = first;

    // Down over the entry's continuation rows.
    int32_t below = first + 1;
    while (below < rows && rowData(below) == rdContinuation) ++below;
    lBottom = below - 1;
}

// The grouping of the results window, which the export follows (a ResultsGroupBy).
extern int16_t gResultsGroupBy;

// The scroll bar's value is 16-bit: above this many files its range stays at this maximum
// and a value is scaled to the file count.
inline constexpr int32_t kScrollRangeMax = 32000;

// Files that fit on one screen: visibleRows / rowsPerFile, a real division (the two-line view
// has a half file when the row count is odd).
double basFilesPerScreen(int16_t visibleRows, int16_t rowsPerFile);

// The scroll bar's maximum and large change for a table of numFiles files.
int32_t basScrollMaximum(int32_t numFiles);
int32_t basScrollLargeChange(int16_t visibleRows, int16_t rowsPerFile);

// Where a window move leaves the scroll bar.
enum class ScrollClamp { None, ToMinimum, ToMaximum };

// Moves the window [first, last] by mode ("POS" to pos, "PGUP", "PGDN", "SINGLEUP",
// "SINGLEDOWN"; any other text leaves it) and clamps it to the table of numFiles files. The
// result tells where the scroll bar goes: to its maximum when the window hit the end, to its
// minimum when it hit the start (the latter wins when both happen).
ScrollClamp basMoveGridWindow(std::string_view mode, int32_t& first, int32_t& last,
                              double filesPerScreen, int32_t pos, int32_t numFiles);

// The move that a change of the scroll bar's value asks for: mode "SINGLEUP", "PGUP",
// "SINGLEDOWN", "PGDN" (position -1), "" for none (position 0) or "POS" with the position,
// the value itself or, above kScrollRangeMax files, the value scaled to the file count.
struct ScrollMove {
    std::string_view mode;
    int32_t pos = 0;
    friend bool operator==(const ScrollMove&, const ScrollMove&) = default;
};
ScrollMove basClassifyScrollChange(int32_t value, int32_t lastValue, int32_t largeChange,
                                   int32_t numFiles);

}  // namespace varnick
