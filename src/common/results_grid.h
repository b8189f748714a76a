// Shared state of the results grid: what a row's data means, the view and the grouping, how
// many rows the grid shows at once, and the window of the sorted file table that it shows.
//
// The grid never holds the whole file table: it shows the positions gWindowFirst to
// gWindowLast, one screenful, and every move of that window refills it. The rules that move
// the window and that read a move of the grid's scroll bar are pure functions here, so that
// they can be checked without a window.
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

extern int16_t gResultsView;
extern int16_t gResultsGroupBy;
// Grid rows per file: 1 in the one-line view, 2 in the two-line view.
extern int16_t gRowsPerFile;
// Data rows that the results grid shows at once, less one; measured by
// basDetermineMatchGridSize.
extern int16_t gVisibleRows;
// First and last position of the sorted file table that the grid window covers (1 based).
extern int32_t gWindowFirst;
extern int32_t gWindowLast;
// The scroll bar's value after the last move that the scroll bar itself caused.
extern int32_t gLastScrollValue;

void basResetResultsGridState();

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
