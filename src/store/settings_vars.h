// The variables behind the profile keys and the global keys of the settings files.
#pragma once

#include <cstdint>
#include <string>

#include "common/vbarray.h"

namespace varnick {

// ---- The current profile ----------------------------------------------------------------------
extern std::string gProfileName;  // "" = no profile is current
extern std::string gProfileDesc;
extern std::string gMatchingCriteria;
extern bool gProcessZip;
extern bool gScanHiddenFiles;
extern bool gScanSystemFiles;
extern bool gSlowNetwork;
extern int32_t gMinimumSize;
extern std::string gMinimumSizeMeasure;
extern int32_t gMaximumSize;
extern std::string gMaximumSizeMeasure;
extern int16_t gContentMatchingPercent;
extern int16_t gRunMode;
extern int32_t gRestartPointMatchGroup;
extern int32_t gRestartPointPrimaryFile;
extern int32_t gRestartPointSecondaryFile;
extern int32_t gRestartPointNumDuplicates;
extern int16_t gRestartPoint;
// The fingerprint of the settings a paused scan ran with (engine/scan_driver.h); empty when the
// last scan did not pause, or the file was written before the fingerprint was kept.
extern std::string gRestartPointSettings;
extern int64_t gElapsedTime;
extern int32_t gMatchNum;
extern int32_t gNumDuplicates;
// The stamp of the generation of the profile's lists files (key ListsGeneration): the profile
// file and both lists carry it, so that loading sees when they come from different saves
// (store/lists_files.h). "" for a profile without stamped lists.
extern std::string gListsGeneration;
// The directory list is gProfileDirs (common/tables.h).

// ---- Global settings --------------------------------------------------------------------------
extern int32_t gNumberOfFileBuffers;
extern int32_t gFileBufferSize;
extern int32_t gTransferMaxDiskSpace;
extern std::string gTransferMaxDiskSpaceMeasure;
extern bool gTransferFileLocally;
extern std::string gTempPath;
extern bool gHelpPanel;
extern std::string gResultsOutputFormat;
extern std::string gResultsOutputDirectory;
extern std::string gResultsOutputFile;
extern bool gResultsNumberEachBlock;
extern bool gResultsBlockMarkers;
extern VbArray<std::string> gResultsBlockIndicator;  // slots 1 and 2
extern bool gResultsLaunch;
extern VbArray<std::string> gFileTypeDescriptions;  // slots 1.. ; "" = free
extern VbArray<std::string> gFileTypesList;
extern VbArray<std::string> gProfileNameList;  // slots 1..32
extern VbArray<std::string> gProfileDateList;

inline constexpr int32_t kMaxProfiles = 32;

// Sizes the file-type table (0..50), the profile lists (0..32) and the block markers (0..2),
// emptied, as at start-up.
void basInitSettingsTables();

}  // namespace varnick
