#include "engine/scan_driver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/command_line.h"
#include "common/errors.h"
#include "common/heap_pages.h"
#include "common/helpers.h"
#include "common/locale_format.h"
#include "common/message_service.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "common/tables.h"
#include "common/vector_state.h"
#include "engine/block_cache.h"
#include "engine/compare.h"
#include "engine/dir_handles.h"
#include "engine/helper_pool.h"
#include "engine/list_ops.h"
#include "engine/navigation.h"
#include "engine/progress.h"
#include "engine/run_state.h"
#include "engine/scan_display.h"
#include "engine/scan_values.h"
#include "engine/walk.h"
#include "engine/zip.h"
#include "store/lists_files.h"
#include "store/log.h"
#include "store/replacing_file.h"
#include "store/settings.h"
#include "store/settings_vars.h"

namespace varnick {

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;

// "TMP" and a number: a local copy or an archive entry extracted for comparison.
bool isOwnTempCopy(const char* name) {
    if (name[0] != 'T' || name[1] != 'M' || name[2] != 'P' || name[3] == '\0') return false;
    for (const char* p = name + 3; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    return true;
}

// "unzip." and the six letters or digits that mkdtemp chose: the private folder of one
// extraction (see zip.cpp), left behind only when the program ended during the extraction or
// while an entry extracted to be opened was still in use.
bool isOwnExtractionFolder(const char* name) {
    if (std::strncmp(name, "unzip.", 6) != 0) return false;
    int n = 0;
    for (const char* p = name + 6; *p; ++p, ++n)
        if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
    return n == 6;
}

// Removes the folder `name` of the directory dirFd with everything below it. Nothing is ever
// followed: a symbolic link is removed as a name, never entered.
void removeTreeAt(int dirFd, const char* name) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    if (DIR* dir = ::fdopendir(fd)) {
        while (const dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            struct stat st {};
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                removeTreeAt(fd, e->d_name);
            } else {
                ::unlinkat(fd, e->d_name, 0);
            }
        }
        ::closedir(dir);  // closes fd
    } else {
        ::close(fd);
    }
    ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

bool criteriaHas(const std::string& criteria, char letter) {
    for (char c : criteria)
        if (std::toupper(static_cast<unsigned char>(c)) == letter) return true;
    return false;
}

// Phase steps of a scan.
enum Step : int {
    stStart = 0,
    stWalk = 1,
    stChoosePass = 2,
    stNamePass = 10,
    stNameDrop = 11,
    stSizePass = 20,
    stSizeDrop = 21,
    stEnd = -1,
};

void setUp(bool& tempFailed) {
    WindowNavigator* nav = windowNavigator();
    if (nav) {
        nav->showScanWindow();
        nav->closeMainWindow();
    }
    gRunState = rsBuildingList;
    gCurrentFileNum = 0;
    basUpdateStatusFields("Initializing...", -1, false);
    gScanStartTime = basNow();
    gEstimatedFinishTime = gScanStartTime.plusSeconds(5 * 60);
    gMinSizeBytes = basConvertSize(gMinimumSize, gMinimumSizeMeasure);
    gMaxSizeBytes = basConvertSize(gMaximumSize, gMaximumSizeMeasure);
    gCurrentMatchNum = gMatchNum;
    gBufferReads = gLocalFileReads = gRemoteFileReads = 0;
    gContentBytesRead = 0;
    gScanAttributes =
        static_cast<int16_t>(49 + (gScanHiddenFiles ? 2 : 0) + (gScanSystemFiles ? 4 : 0));
    gTransferLocallyActive = gSlowNetwork && gTransferFileLocally;
    gScanContentMatchingPercent = gContentMatchingPercent;
    gTempFileCounter = 1;
    gScanFileBufferSize = gFileBufferSize;
    gWalkFileCount = 0;
    basSizeBlockCache(gNumberOfFileBuffers);

    gTempDir = basAbsoluteDirPath(gTempPath);
    if (!basDirExists(gTempDir) && ::mkdir(gTempDir.c_str(), 0777) != 0) {
        basMsgBox("Unable to create temporary directory " + gTempDir, vbOKOnly);
        if (nav) {
            nav->closeScanWindow();
            nav->showMainWindow();
        }
        tempFailed = true;
        return;
    }
    gTempSpaceMaxKB = basConvertSize(gTransferMaxDiskSpace, gTransferMaxDiskSpaceMeasure) / 1024;
    // From here on the tables change: the profile saved after a comparison pass belongs to the
    // lists this scan will save, not to those on disk.
    basStartListsGeneration();

    heapUseLargePages();
    if (gStartMode == smContinue) {
        gScanStartTime = gScanStartTime.plusSeconds(-gElapsedTime);
        gDuplicateCount = gRestartPointNumDuplicates;
        basResetLocalFilesList();
    } else {
        gNumFiles = 0;
        gNumDirs = 0;
        gDuplicateCount = 0;
        gCurrentMatchNum = -1;
        basRedimFilesArrays(1000, false);
        gDirList.redim(1024, false);
        ScanDisplay* display = scanDisplay();
        if (display && !display->isMinimized()) display->repaint();
    }
    clearVectorUpperState();  // after the window's code, before the scan's own
}

const char* const kCannotContinue =
    "The paused scan cannot be continued: its saved results do not match its restart point. "
    "Start a new scan.";

// A continued scan runs only on the tables its pause saved: both lists read back whole and a
// restart point that names a pass.
bool continueFitsTables() {
    return gListsLoadedWhole && (gRestartPoint == rpNamePass || gRestartPoint == rpSizePass);
}

// After the stopped pass has regrouped the reloaded table, its restart point must lie in it.
bool restartPointFitsGroups() {
    const int32_t g = gRestartPointMatchGroup;
    if (g < 1 || g > gNumMatchGroups + 1) return false;
    if (g == gNumMatchGroups + 1) return true;
    const int32_t first = gMatchGroupInfo(mgFirstFile, g);
    const int32_t last = first + gMatchGroupInfo(mgFileCount, g) - 1;
    return gRestartPointPrimaryFile >= first && gRestartPointPrimaryFile <= last + 1;
}

const char* const kSettingsChanged =
    "The paused scan cannot be continued: the profile's settings changed since it was paused. "
    "Start a new scan.";
const char* const kSettingsUnknown =
    "The paused scan cannot be continued: the settings it ran with were not recorded. "
    "Start a new scan.";

void refuseToContinue(const char* message = kCannotContinue) {
    basMsgBox(message, vbOKOnly | vbExclamation);
    gRunState = rsAbortRequested;
}

// A continued scan runs only with the settings its pause recorded; a profile file written
// before they were recorded cannot show that they are unchanged.
bool continueRefusedForSettings(const std::string& fingerprint) {
    if (gRestartPointSettings.empty()) {
        refuseToContinue(kSettingsUnknown);
        return true;
    }
    if (gRestartPointSettings != fingerprint) {
        refuseToContinue(kSettingsChanged);
        return true;
    }
    return false;
}

// Builds the fingerprint text: every field length-prefixed, so that no two different lists of
// fields give the same bytes, then hashed with 64-bit FNV-1a (stable across builds).
class Fingerprint {
  public:
    void add(std::string_view field) {
        text_ += std::to_string(field.size());
        text_ += ':';
        text_ += field;
    }
    void add(int64_t number) { add(std::to_string(number)); }
    void add(bool flag) { add(flag ? std::string_view("1") : std::string_view("0")); }
    std::string hex() const {
        uint64_t hash = 0xcbf29ce484222325ULL;
        for (const char c : text_) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
        char out[17];
        std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
        return out;
    }

  private:
    std::string text_;
};

// One comparison pass; a continued scan checks its restart point against the regrouped table
// before the pass that stopped resumes. The last pass of a scan leaves the saving of the profile
// to the scan's end (finish), which follows it.
void runPass(const char* key, int16_t pass, bool last) {
    basPrepareFilesListForCompare(key, gStartMode);
    if (gStartMode == smContinue && gRestartPoint == pass && !restartPointFitsGroups()) {
        refuseToContinue();
        return;
    }
    basCompareFiles(key, !last);
}

void finish() {
    // A scan that stopped after its walk leaves the walk's helpers: none outlives the scan.
    basReleaseHelpers();
    // The lists and the profile are read together (one generation stamp): the three are flushed
    // together, and their directory once, after the profile's rename.
    {
        const DirectorySyncBatch saving;
        switch (gRunState) {
            case rsPauseRequested:
                gRunState = rsPaused;
                break;
            case rsAbortRequested:
            case rsBuildingList:
                gRunState = rsAborted;
                break;
            case rsComparing:
                gRunState = rsCompleted;
                break;
            default:
                break;
        }
        gRunMode = gRunState;
        if (gRunState != rsPaused) gRestartPointSettings.clear();
        gNumDuplicates = gDuplicateCount;
        gElapsedTime = gScanStartTime.secondsUntil(basNow());
        basSaveListsAndProfile();
    }
    // The handles of the last pass were closed meanwhile, and those of directories the walk kept
    // for a pass that did not come are closed now: nothing the program starts from here on may
    // inherit them, nor the descriptor limit they raised.
    basCloseDirHandles();
    basAwaitDirHandlesClosed();
    if (WindowNavigator* nav = windowNavigator()) {
        nav->closeScanWindow();
        if (gRunState == rsAborted || gRunState == rsPaused) {
            nav->showMainWindow();
        } else if (gRunState == rsCompleted) {
            nav->showResultsWindow();
        }
    }
}

}  // namespace

void basDeleteOldTempFiles() {
    // Only names of the program's own, directly in the temp directory; errors are ignored.
    const int fd = ::open(gTempDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            while (const dirent* e = ::readdir(dir)) {
                if (isOwnTempCopy(e->d_name)) {
                    ::unlinkat(fd, e->d_name, 0);
                } else if (isOwnExtractionFolder(e->d_name)) {
                    struct stat st {};
                    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISDIR(st.st_mode))
                        removeTreeAt(fd, e->d_name);
                }
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    gTempSpaceUsedKB = 0;
}

std::string basScanSettingsFingerprint() {
    Fingerprint f;
    const bool byContent = criteriaHas(gMatchingCriteria, 'C');
    f.add(criteriaHas(gMatchingCriteria, 'N'));
    f.add(byContent);
    f.add(byContent || criteriaHas(gMatchingCriteria, 'S'));
    if (byContent) {
        f.add(int64_t{gContentMatchingPercent});
        if (gContentMatchingPercent < 100) f.add(int64_t{gFileBufferSize});
    }
    f.add(basConvertSize(gMinimumSize, gMinimumSizeMeasure));
    f.add(basConvertSize(gMaximumSize, gMaximumSizeMeasure));
    f.add(gScanHiddenFiles);
    f.add(gScanSystemFiles);
    f.add(gProcessZip);
    for (int32_t i = 1; i <= gProfileDirs.ubound(); ++i) {
        const ProfileDirSpec& entry = gProfileDirs[i];
        if (entry.Dir.empty()) continue;
        f.add(entry.IncludeExclude);
        f.add(entry.Dir);
        f.add(entry.RecurseSubDirs);
        if (entry.IncludeExclude != ieInclude) continue;
        // The patterns as the walk takes them: a type number names that type's list.
        if (const std::optional<int32_t> type = basFileTypeNumber(entry.IncludeExtensions)) {
            const bool listed = *type >= 0 && *type <= gFileTypesList.ubound();
            f.add(listed ? std::string_view(gFileTypesList[*type]) : std::string_view());
        } else {
            f.add(entry.IncludeExtensions);
        }
    }
    return f.hex();
}

void basStartScan() {
    trapErrors("basStartScan", kMain, [] {
        // No scan runs on a setting it cannot use, whatever path put it in memory.
        if (const std::string refusal = basScanSettingsRefusal(); !refusal.empty()) {
            if (gUnattendedScan) {
                basLogMsg(refusal);
            } else {
                basMsgBox(refusal, vbOKOnly);
            }
            return;
        }
        basOpenLog();
        for (int32_t i = 0; i <= kMaxProfiles; ++i) {
            if (gProfileNameList[i] == gProfileName) {
                gProfileDateList[i] = formatGeneralDate(basNow());
                break;
            }
        }
        gMatchByName = criteriaHas(gMatchingCriteria, 'N');
        gMatchByContent = criteriaHas(gMatchingCriteria, 'C');
        gMatchBySize = criteriaHas(gMatchingCriteria, 'S');
        basDeleteOldTempFiles();
        basResetZipState();
        basDoScan();
        basCloseLog();
    });
}

void basDoScan() {
    trapErrors("basDoScan", kMain, [] {
        bool tempFailed = false;
        setUp(tempFailed);
        if (tempFailed) return;

        const std::string settings = basScanSettingsFingerprint();
        if (gStartMode == smContinue && !continueRefusedForSettings(settings) &&
            !continueFitsTables())
            refuseToContinue();
        // Saved with the profile from now on; kept at the end only when the scan pauses.
        if (gRunState != rsAbortRequested) gRestartPointSettings = settings;

        int step = stStart;
        while (step != stEnd) {
            switch (step) {
                case stStart:
                    step = gStartMode == smContinue ? stChoosePass : stWalk;
                    break;
                case stWalk:
                    basBuildDirectoryList();
                    gWalkFileCount = gNumFiles;
                    step = stChoosePass;
                    break;
                case stChoosePass:
                    step = gMatchByName ? stNamePass : stSizePass;
                    break;
                case stNamePass:
                    runPass("NAME", rpNamePass, !gMatchByContent && !gMatchBySize);
                    step = stNameDrop;
                    break;
                case stNameDrop:
                    basRemoveFilesByCriteria("NOMATCH");
                    step = (gMatchByContent || gMatchBySize) ? stSizePass : stEnd;
                    break;
                case stSizePass:
                    runPass("SIZE", rpSizePass, true);
                    step = stSizeDrop;
                    break;
                case stSizeDrop:
                    basRemoveFilesByCriteria("NOMATCH");
                    step = stEnd;
                    break;
                default:
                    step = stEnd;
                    break;
            }
            if (!basCheckRunState()) break;
        }
        finish();
    });
}

}  // namespace varnick
