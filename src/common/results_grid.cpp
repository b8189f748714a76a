#include "common/results_grid.h"

namespace varnick {

int16_t gResultsView = rvOneLine;
int16_t gResultsGroupBy = rgMatch;
int16_t gVisibleRows = 0;

void basResetResultsGridState() {
    gResultsView = rvOneLine;
    gResultsGroupBy = rgMatch;
    gVisibleRows = 0;
}

}  // namespace varnick
