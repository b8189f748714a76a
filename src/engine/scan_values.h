// Values fixed at the start of every scan from the profile and the global settings.
#pragma once

#include <cstdint>

#include "common/datetime.h"

namespace varnick {

extern bool gMatchByName;
extern bool gMatchByContent;
extern bool gMatchBySize;
extern DateTime gScanStartTime;
extern DateTime gEstimatedFinishTime;
extern bool gTransferLocallyActive;  // local copies are made in this scan
extern int16_t gScanContentMatchingPercent;
extern int32_t gScanFileBufferSize;  // bytes per block
extern int32_t gWalkFileCount;       // files the walk of this scan listed
// Listings of directories the walk of this scan read, itself or on its readers (one given up
// after it was read counts too).
extern int64_t gDirectoryListings;

void basResetScanValues();

}  // namespace varnick
