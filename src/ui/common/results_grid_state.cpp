/*
 * Holds the results grid's state with its starting values, and puts them back in
 * basResetResultsGridState, which a file-scope ProgramStateReset is given at static
 * initialization.
 */
#include "ui/common/results_grid_state.h"

#include "common/results_grid.h"
#include "engine/reset_state.h"

namespace varnick {

int16_t gResultsView = rvOneLine;
int16_t gRowsPerFile = 1;
int16_t gVisibleRows = 0;
int32_t gWindowFirst = 1;
// First 1 with last 0 starts the window empty.
int32_t gWindowLast = 0;
int32_t gLastScrollValue = 0;

void basResetResultsGridState() {
    gResultsView = rvOneLine;
    gRowsPerFile = 1;
    gVisibleRows = 0;
    gWindowFirst = 1;
    gWindowLast = 0;
    gLastScrollValue = 0;
}

namespace {
const ProgramStateReset resetWithTheProgram(&basResetResultsGridState);
}  // namespace

}  // namespace varnick
