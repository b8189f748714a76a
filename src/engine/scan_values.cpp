#include "engine/scan_values.h"

namespace varnick {

bool gMatchByName = false;
bool gMatchByContent = false;
bool gMatchBySize = false;
int16_t gScanContentMatchingPercent = 0;
DateTime gScanStartTime;
DateTime gEstimatedFinishTime;

void basResetScanValuesState() {
    gMatchByName = gMatchByContent = gMatchBySize = false;
    gScanContentMatchingPercent = 0;
    gScanStartTime = DateTime();
    gEstimatedFinishTime = DateTime();
}

}  // namespace varnick
