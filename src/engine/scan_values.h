// Values fixed at the start of a scan and read by its stages while it runs.
#pragma once

#include <cstdint>

#include "common/datetime.h"

namespace varnick {

// The matching criteria of the running scan, taken from the profile's criteria letters when
// the scan starts; the results window regroups by them.
extern bool gMatchByName;
extern bool gMatchByContent;
extern bool gMatchBySize;

// The share of a file's content, in percent, that must be equal for a content match.
extern int16_t gScanContentMatchingPercent;

// When the scan started (moved back by the earlier run time when a paused scan is continued)
// and when it is expected to end.
extern DateTime gScanStartTime;
extern DateTime gEstimatedFinishTime;

// Puts the values above back to their start-up state.
void basResetScanValuesState();

}  // namespace varnick
