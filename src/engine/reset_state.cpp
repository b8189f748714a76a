/*
 * Puts the shared state of every module back to what a freshly started program holds. The lower
 * modules are reset through their own reset calls, and the globals are set directly to their start
 * values. After that, the resets that upper-layer files registered run. Each file registers by
 * building a static ProgramStateReset, which appends its function to a function-local vector. The
 * registered resets therefore run in the order in which those static objects were constructed.
 */
#include "engine/reset_state.h"

#include <vector>

#include "common/api.h"
#include "common/command_line.h"
#include "common/paths.h"
#include "common/results_grid.h"
#include "common/tables.h"
#include "engine/content.h"
#include "engine/content_classes.h"
#include "engine/progress.h"
#include "engine/scan_values.h"
#include "engine/zip.h"
#include "store/log.h"
#include "store/settings_vars.h"

namespace varnick {

namespace {

// The resets registered by the layers above; a function's static, so that it exists before
// the static objects of any other file register with it.
std::vector<void (*)()>& registeredResets() {
    static std::vector<void (*)()> resets;
    return resets;
}

}  // namespace

ProgramStateReset::ProgramStateReset(void (*reset)()) {
    // Each construction appends without checking for duplicates, so a function registered twice is
    // called twice on every reset.
    registeredResets().push_back(reset);
}

void basResetProgramState() {
    basCloseLog();
    LogLoadLines::clear();
    basInitTables();
    basInitSettingsTables();
    basResetScanValues();
    basResetContentState();
    basResetProgressState();
    basReleaseContentReaders();
    gResultsGroupBy = rgMatch;

    gRunState = rsIdle;
    gStartMode = smNone;
    gDuplicateCount = -1;
    gCurrentFileNum = 0;
    // A new scan's setUp also gives -1 to the current match number and 1 to the temp-file counter.
    // Keep these values in step with it.
    gCurrentMatchNum = -1;
    gBufferReads = gLocalFileReads = gRemoteFileReads = 0;
    gContentBytesRead = 0;
    gTempSpaceUsedKB = gTempSpaceMaxKB = 0;
    gTempFileCounter = 1;
    gMinSizeBytes = gMaxSizeBytes = 0;
    gScanAttributes = 0;
    gMoreDetails = false;
    basResetZipState();

    gProfileName.clear();
    gProfileDesc.clear();
    gMatchingCriteria.clear();
    gProcessZip = gScanHiddenFiles = gScanSystemFiles = gSlowNetwork = false;
    gMinimumSize = gMaximumSize = 0;
    gMinimumSizeMeasure.clear();
    gMaximumSizeMeasure.clear();
    gContentMatchingPercent = 0;
    gRunMode = 0;
    gRestartPointMatchGroup = gRestartPointPrimaryFile = gRestartPointSecondaryFile = 0;
    gRestartPointNumDuplicates = 0;
    gRestartPoint = 0;
    gRestartPointSettings.clear();
    gElapsedTime = 0;
    gMatchNum = 0;
    gNumDuplicates = 0;
    gListsGeneration.clear();

    gNumberOfFileBuffers = gFileBufferSize = gTransferMaxDiskSpace = 0;
    gTransferMaxDiskSpaceMeasure.clear();
    gTransferFileLocally = false;
    gTempPath.clear();
    gHelpPanel = false;
    gResultsOutputFormat.clear();
    gResultsOutputDirectory.clear();
    gResultsOutputFile.clear();
    gResultsNumberEachBlock = gResultsBlockMarkers = gResultsLaunch = false;

    gProgramDir.clear();
    gProfilesDir.clear();
    gTempDir.clear();

    basResetApiState();
    basResetCommandLineState();

    // The registered resets run last, after everything above has been reset. An upper layer's
    // reset can therefore rely on the lower modules' state already being at its start values.
    for (void (*reset)() : registeredResets()) reset();
}

}  // namespace varnick
