/*
 * Defines the per-scan values with a fresh program's defaults. basResetScanValues assigns each of
 * them that same default again, and the program-wide state reset calls it.
 */
#include "engine/scan_values.h"

namespace varnick {

bool gMatchByName = false;
bool gMatchByContent = false;
bool gMatchBySize = false;
DateTime gScanStartTime;
DateTime gEstimatedFinishTime;
bool gTransferLocallyActive = false;
int16_t gScanContentMatchingPercent = 0;
int32_t gScanFileBufferSize = 0;
int32_t gWalkFileCount = 0;
int64_t gDirectoryListings = 0;

void basResetScanValues() {
    gMatchByName = gMatchByContent = gMatchBySize = false;
    gScanStartTime = gEstimatedFinishTime = DateTime();
    gTransferLocallyActive = false;
    gScanContentMatchingPercent = 0;
    gScanFileBufferSize = 0;
    gWalkFileCount = 0;
    gDirectoryListings = 0;
}

}  // namespace varnick
