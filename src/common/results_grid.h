// Shared state of the results grid: what a row's data means, the view, and how many rows the
// grid shows at once.
#pragma once

#include <cstdint>

namespace varnick {

// Row data of a results-grid row: a file index (0 or more) for the first, or only, row of a
// file's entry, or one of these. The rows of one entry are contiguous; rows without a file
// come after the last entry.
enum GridRowData : int32_t {
    rdContinuation = -1,  // the second row of the entry above (two-line view)
    rdNoFile = -2,
};

enum ResultsView : int16_t { rvOneLine = 0, rvTwoLines = 1 };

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

extern int16_t gResultsView;
// Data rows that the results grid shows at once, less one; measured by
// basDetermineMatchGridSize.
extern int16_t gVisibleRows;

void basResetResultsGridState();

}  // namespace varnick
