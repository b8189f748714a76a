// The results grid's own state: its view, how many rows it shows at once, and the window of
// the sorted file table that it shows (the positions gWindowFirst to gWindowLast, one
// screenful). The rules that move that window are common/results_grid.h's.
#pragma once

#include <cstdint>

namespace varnick {

// The view of the results window (a ResultsView).
extern int16_t gResultsView;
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

}  // namespace varnick
