#include "ui/results/results_filter.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/tables.h"
#include "engine/list_ops.h"
#include "engine/scan_values.h"
#include "store/temp_files.h"

namespace varnick {

namespace {

const DirRecord& dirRecord(int32_t d) {
    if (d < 1 || d > gNumDirs) raise(errSubscript);
    return gDirList[d];
}

// The filter directory of directory record d (see basFilterDirOfFile).
std::string filterDirOfRecord(int32_t d) {
    const DirRecord& dir = dirRecord(d);
    if (dir.Kind != dkZipFolder) return dir.Path;
    // Two levels up: the archive's record, then the directory that holds the archive.
    const DirRecord& archive = dirRecord(dir.Parent);
    if (archive.Parent >= 1 && archive.Parent <= gNumDirs) return gDirList[archive.Parent].Path;
    std::string name, folder;
    basGetFilePath(archive.Path, name, folder);
    return basTrimDirPath(folder);
}

// Makes sure the directory list has slots up to last, growing it, entries kept.
void ensureSlots(int32_t last) {
    const int32_t ub = gProfileDirs.ubound();
    if (last > ub) gProfileDirs.redim(ub + kProfileDirsGrowth, true);
}

}  // namespace

std::string basFilterDirOfFile(int32_t f) {
    if (f < 1 || f > gNumFiles) raise(errSubscript);
    return filterDirOfRecord(gFileDirNums[f]);
}

int32_t basPruneFilesOfDirectory(const std::string& dir, bool subDirs) {
    const std::string chosen = basTrimDirPath(dir);
    // Every file of one directory record has the same filter directory: decide once per record.
    enum : int8_t { kUnknown = -1, kKeep = 0, kTake = 1 };
    std::vector<int8_t> verdict(static_cast<size_t>(gNumDirs) + 1, kUnknown);
    int32_t* status = gFileInfo.row(fiStatus).data();
    const int32_t* dirNums = gFileDirNums.data();
    int32_t taken = 0;
    for (int32_t f = 1; f <= gNumFiles; ++f) {
        const int32_t d = dirNums[f];
        if (d < 1 || d > gNumDirs) continue;  // no directory: belongs to no filter
        int8_t& v = verdict[static_cast<size_t>(d)];
        if (v == kUnknown) {
            const std::string fileDir = filterDirOfRecord(d);
            v = (subDirs ? basDirContainsPath(chosen, fileDir) : fileDir == chosen) ? kTake : kKeep;
        }
        if (v == kTake) {
            status[f] = fsPruned;
            ++taken;
        }
    }
    return taken;
}

void basRemovePrunedAndRegroup() {
    // A copy recorded for a file (an archive entry extracted to be opened) is deleted when the
    // window closes, but only while the file table still records it: delete the copies of the
    // files that leave the table now, so that none is left behind in the temp directory.
    const int32_t* status = gFileInfo.row(fiStatus).data();
    for (int32_t f = 1; f <= gNumFiles; ++f) {
        const std::string& copy = gFileLocalCopies[f];
        if (status[f] == fsPruned && !copy.empty() && basFileExists(copy)) basDeleteTempFile(copy);
    }
    basRemoveFilesByCriteria("PRUNED");
    basPrepareFilesListForCompare("MATCHNUM", smRegroup);
    if (gMatchByName) basPrepareFilesListForCompare("NAME", smRegroup);
    if (gMatchBySize || gMatchByContent) basPrepareFilesListForCompare("SIZE", smRegroup);
}

int32_t basFreeProfileDirSlots(int32_t count) {
    int32_t slot = 1;
    while (slot <= gProfileDirs.ubound() && !gProfileDirs[slot].Dir.empty()) ++slot;
    ensureSlots(slot + count - 1);
    // In a packed list the slots after the first free one are free too. A list with a gap
    // (an entry after a free slot) has the entries from slot + 1 on moved up to make room.
    for (int32_t i = slot + 1; i < slot + count; ++i) {
        if (gProfileDirs[i].Dir.empty()) continue;
        int32_t end = i;
        while (end <= gProfileDirs.ubound() && !gProfileDirs[end].Dir.empty()) ++end;
        ensureSlots(end);
        for (int32_t j = end; j > i; --j) gProfileDirs[j] = std::move(gProfileDirs[j - 1]);
        gProfileDirs[i] = {};
    }
    return slot;
}

void basAddProfileExclusion(const std::string& dir, bool subDirs) {
    const int32_t slot = basFreeProfileDirSlots(1);
    gProfileDirs[slot] = ProfileDirSpec{dir, ieExclude, {}, subDirs};
}

void basAddProfilePair(const std::string& dir1, const std::string& dir2, bool subDirs) {
    const int32_t slot = basFreeProfileDirSlots(2);
    gProfileDirs[slot] = ProfileDirSpec{dir1, iePairFirst, {}, subDirs};
    gProfileDirs[slot + 1] = ProfileDirSpec{dir2, iePairSecond, {}, subDirs};
}

// Match numbers are dense from 0 after a scan, so a table of flags by number counts the sets;
// scattered numbers are sorted instead.
int32_t basCountDuplicatesByMatch() {
    const int32_t* match = gFileInfo.row(fiMatchNum).data();
    const int32_t* status = gFileInfo.row(fiStatus).data();
    const auto inSet = [&](int32_t i) {
        return match[i] != kNoMatch && status[i] != fsPruned && status[i] != fsDeleted;
    };
    int32_t files = 0;
    int32_t lowest = INT32_MAX, highest = INT32_MIN;
    for (int32_t i = 1; i <= gNumFiles; ++i) {
        if (!inSet(i)) continue;
        ++files;
        lowest = std::min(lowest, match[i]);
        highest = std::max(highest, match[i]);
    }
    if (files == 0) return 0;
    int32_t sets = 0;
    const int64_t span = static_cast<int64_t>(highest) - lowest + 1;
    if (span <= 4 * static_cast<int64_t>(gNumFiles)) {
        std::vector<bool> seen(static_cast<size_t>(span), false);
        for (int32_t i = 1; i <= gNumFiles; ++i) {
            if (!inSet(i)) continue;
            auto flag = seen[static_cast<size_t>(match[i] - lowest)];
            if (!flag) {
                flag = true;
                ++sets;
            }
        }
    } else {
        std::vector<int32_t> numbers;
        numbers.reserve(static_cast<size_t>(files));
        for (int32_t i = 1; i <= gNumFiles; ++i)
            if (inSet(i)) numbers.push_back(match[i]);
        std::sort(numbers.begin(), numbers.end());
        sets = static_cast<int32_t>(std::unique(numbers.begin(), numbers.end()) - numbers.begin());
    }
    return files - sets;
}

}  // namespace varnick
