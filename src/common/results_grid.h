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
// How the results are sorted and grouped: by match number (the duplicate sets) or by directory.
enum ResultsGroupBy : int16_t { rgMatch = 0, rgDirectory = 1 };

extern int16_t gResultsView;
extern int16_t gResultsGroupBy;
// Data rows that the results grid shows at once, less one; measured by
// basDetermineMatchGridSize.
extern int16_t gVisibleRows;

void basResetResultsGridState();

}  // namespace varnick
