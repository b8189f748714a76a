/*
 * Holds the variables behind the profile keys and the global keys, each starting empty, zero or
 * false, and resizes their tables to the start-up sizes.
 */
#include "store/settings_vars.h"

namespace varnick {

std::string gProfileName;
std::string gProfileDesc;
std::string gMatchingCriteria;
bool gProcessZip = false;
bool gScanHiddenFiles = false;
bool gScanSystemFiles = false;
bool gSlowNetwork = false;
int32_t gMinimumSize = 0;
std::string gMinimumSizeMeasure;
int32_t gMaximumSize = 0;
std::string gMaximumSizeMeasure;
int16_t gContentMatchingPercent = 0;
int16_t gRunMode = 0;
int32_t gRestartPointMatchGroup = 0;
int32_t gRestartPointPrimaryFile = 0;
int32_t gRestartPointSecondaryFile = 0;
int32_t gRestartPointNumDuplicates = 0;
int16_t gRestartPoint = 0;
std::string gRestartPointSettings;
int64_t gElapsedTime = 0;
int32_t gMatchNum = 0;
int32_t gNumDuplicates = 0;
std::string gListsGeneration;

// The global keys follow; like the profile keys above, they hold no real default until
// basDefaultProfile or a load fills them.
int32_t gNumberOfFileBuffers = 0;
int32_t gFileBufferSize = 0;
int32_t gTransferMaxDiskSpace = 0;
std::string gTransferMaxDiskSpaceMeasure;
bool gTransferFileLocally = false;
std::string gTempPath;
bool gHelpPanel = false;
std::string gResultsOutputFormat;
std::string gResultsOutputDirectory;
std::string gResultsOutputFile;
bool gResultsNumberEachBlock = false;
bool gResultsBlockMarkers = false;
VbArray<std::string> gResultsBlockIndicator(2);
bool gResultsLaunch = false;
VbArray<std::string> gFileTypeDescriptions(50);
VbArray<std::string> gFileTypesList(50);
// Sized by kMaxProfiles (32); the header uses slots 1..32, so slot 0 is left unused.
VbArray<std::string> gProfileNameList(kMaxProfiles);
VbArray<std::string> gProfileDateList(kMaxProfiles);

// Each redim repeats the size given at that table's definition above, so a later call brings the
// tables back to their emptied start-up state.
void basInitSettingsTables() {
    gFileTypeDescriptions.redim(50, false);
    gFileTypesList.redim(50, false);
    gProfileNameList.redim(kMaxProfiles, false);
    gProfileDateList.redim(kMaxProfiles, false);
    gResultsBlockIndicator.redim(2, false);
}

}  // namespace varnick
