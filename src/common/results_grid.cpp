#include "common/results_grid.h"

namespace varnick {

int16_t gResultsView = rvOneLine;
int16_t gVisibleRows = 0;

void basResetResultsGridState() {
    gResultsView = rvOneLine;
    gVisibleRows = 0;
}

}  // namespace varnick
