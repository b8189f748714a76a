/*
 * Defines the scan's shared tables and counters and the operations that size and fill them. Two
 * open-addressing hash indexes replace linear searches. DirTable's index over record paths is
 * rebuilt lazily whenever a change can move a path's first occurrence. FileIndex maps a directory
 * number and name to a file index while files are added in rsIdle. FileIndex counts as current
 * only while its generation equals gFileTableGeneration and gFileIndexCount equals gNumFiles; any
 * other change to the file table forces a full rebuild on the next idle add.
 */
#include "common/tables.h"

#include "common/heap_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>

namespace varnick {

VbArray<std::string> gFileNames;
VbArray<int32_t> gFileDirNums;
VbArray<int64_t> gFileSizes;
VbArray<DateTime> gFileDates;
VbArray<std::string> gFileLocalCopies;
VbArray2D<int32_t, 3> gFileLocalCopyBlocks;
VbArray2D<int32_t, kFileInfoRows> gFileInfo;
int32_t gNumFiles = 0;

DirTable gDirList;
int32_t gNumDirs = 0;

VbArray<ProfileDirSpec> gProfileDirs;

VbArray2D<int32_t, 2> gMatchGroupInfo;
int32_t gNumMatchGroups = 0;

VbArray<ZipEntry> gZipTOC;
int32_t gZipTOCCount = 0;

VbArray<std::string> gExtensionList(32);
VbArray<int32_t> gFilePointerArray;

int16_t gRunState = rsIdle;
int16_t gStartMode = smNone;

int32_t gDuplicateCount = -1;
int32_t gCurrentFileNum = 0;
int32_t gCurrentMatchNum = -1;
int64_t gBufferReads = 0;
int64_t gLocalFileReads = 0;
int64_t gRemoteFileReads = 0;
int64_t gContentBytesRead = 0;
int64_t gTempSpaceUsedKB = 0;
int64_t gTempSpaceMaxKB = 0;
int32_t gTempFileCounter = 1;
int64_t gMinSizeBytes = 0;
int64_t gMaxSizeBytes = 0;
int16_t gScanAttributes = 0;
bool gMoreDetails = false;

uint64_t gFileTableGeneration = 0;

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;

size_t hashText(const std::string& s) {
    return std::hash<std::string>{}(s);
}

// Index of (directory number, name) -> first file index, used only while adding files in rsIdle.
struct FileIndex {
    // A slot holding 0 is free; file indexes start at 1, so 0 never names a file.
    std::vector<int32_t> slots;
    int32_t indexed = 0;
    // No real generation equals UINT64_MAX at first, so the first idle add always rebuilds.
    uint64_t generation = UINT64_MAX;

    static size_t key(int32_t dir, const std::string& name) {
        return hashText(name) * 31u + static_cast<uint32_t>(dir);
    }
    bool matches(int32_t i, int32_t dir, const std::string& name) const {
        return gFileDirNums[i] == dir && gFileNames[i] == name;
    }
    void insert(int32_t i) {
        // The table grows before it becomes more than half full, which keeps a free slot to end
        // every probe. The first insert into an empty table grows it to 64 slots. Sizes stay
        // powers of two, which the mask needs.
        if (static_cast<size_t>(indexed + 1) * 2 > slots.size()) {
            grow();
        }
        const size_t mask = slots.size() - 1;
        for (size_t h = key(gFileDirNums[i], gFileNames[i]) & mask;; h = (h + 1) & mask) {
            if (slots[h] == 0) {
                slots[h] = i;
                ++indexed;
                return;
            }
            // An entry with the same directory number and name keeps the earlier index.
            if (matches(slots[h], gFileDirNums[i], gFileNames[i])) return;  // keep the first
        }
    }
    void grow() {
        std::vector<int32_t> old;
        old.swap(slots);
        // Doubles the size (at least 64) and reinserts every stored index; indexed is reset
        // because insert counts again.
        slots.assign(std::max<size_t>(64, old.size() * 2), 0);
        indexed = 0;
        for (int32_t i : old)
            if (i != 0) insert(i);
    }
    void rebuild() {
        slots.assign(64, 0);
        indexed = 0;
        // Rebuilds from every file 1..gNumFiles and records the generation it matches.
        for (int32_t i = 1; i <= gNumFiles; ++i) insert(i);
        generation = gFileTableGeneration;
    }
    // Called only after rebuild has run at least once, so slots is non-empty. A free slot ends the
    // probe with -1.
    int32_t find(int32_t dir, const std::string& name) const {
        const size_t mask = slots.size() - 1;
        for (size_t h = key(dir, name) & mask;; h = (h + 1) & mask) {
            if (slots[h] == 0) return -1;
            if (matches(slots[h], dir, name)) return slots[h];
        }
    }
};

FileIndex gFileIndex;
// gNumFiles as of the index's last update. A difference means files were appended outside rsIdle
// without being indexed.
int32_t gFileIndexCount = -1;

}  // namespace

// ---- DirTable -------------------------------------------------------------------------------

void DirTable::redim(int32_t ubound, bool keep) {
    if (ubound < 0) raise(errSubscript);
    if (!keep) {
        // Without keep every record is reset, so the path index is marked for a rebuild.
        recs_.assign(static_cast<size_t>(ubound) + 1, DirRecord{});
        dirty_ = true;
    } else {
        // Shrinking can drop indexed records and forces a rebuild. Growing only appends records
        // with empty paths, which are never indexed, so the index stays valid.
        if (ubound < this->ubound()) dirty_ = true;
        recs_.resize(static_cast<size_t>(ubound) + 1);
    }
}

const DirRecord& DirTable::operator[](int32_t i) const {
    // The unsigned cast makes a negative i fail the same bound check.
    if (static_cast<uint32_t>(i) >= recs_.size()) raise(errSubscript);
    return recs_[static_cast<size_t>(i)];
}

DirRecord& DirTable::at(int32_t i) {
    if (static_cast<uint32_t>(i) >= recs_.size()) raise(errSubscript);
    return recs_[static_cast<size_t>(i)];
}

void DirTable::set(int32_t i, DirRecord rec) {
    DirRecord& r = at(i);
    const bool pathChanges = r.Path != rec.Path;
    const bool wasEmpty = r.Path.empty();
    r = std::move(rec);
    if (pathChanges) {
        // The old path's slot may hold i, or a later record with the same path may now be its
        // first occurrence, so only a rebuild is correct here.
        if (!wasEmpty) dirty_ = true;  // the old path's first occurrence may move
        // An empty path gaining a value is inserted at once, unless a rebuild is already pending
        // that will pick it up.
        if (!dirty_ && !r.Path.empty()) indexInsert(i);
    }
}

void DirTable::setPath(int32_t i, std::string path) {
    // The record is copied and routed through set, so the path index sees the change.
    DirRecord rec = at(i);
    rec.Path = std::move(path);
    set(i, std::move(rec));
}

void DirTable::indexInsert(int32_t i) const {
    if (static_cast<size_t>(indexed_ + 1) * 2 > slots_.size()) {
        // Rebuilding instead of growing also picks up record i, which recs_ already holds.
        rebuildIndex();
        return;  // the rebuild has taken record i too
    }
    const std::string& path = recs_[static_cast<size_t>(i)].Path;
    const size_t mask = slots_.size() - 1;
    for (size_t h = hashText(path) & mask;; h = (h + 1) & mask) {
        const int32_t j = slots_[h];
        if (j == 0) {
            slots_[h] = i;
            ++indexed_;
            return;
        }
        if (recs_[static_cast<size_t>(j)].Path == path) {
            // Keeps the lowest index per path, so find returns the first record.
            if (i < j) slots_[h] = i;
            return;
        }
    }
}

void DirTable::rebuildIndex() const {
    size_t size = 64;
    while (size < recs_.size() * 2 + 2) size *= 2;
    slots_.assign(size, 0);
    indexed_ = 0;
    dirty_ = false;
    const size_t mask = size - 1;
    // Records are indexed in ascending order from 1, so the first occurrence of a path claims its
    // slot and later duplicates stop at it.
    for (size_t i = 1; i < recs_.size(); ++i) {
        const std::string& path = recs_[i].Path;
        if (path.empty()) continue;
        for (size_t h = hashText(path) & mask;; h = (h + 1) & mask) {
            const int32_t j = slots_[h];
            if (j == 0) {
                slots_[h] = static_cast<int32_t>(i);
                ++indexed_;
                break;
            }
            if (recs_[static_cast<size_t>(j)].Path == path) break;  // j is the earlier one
        }
    }
}

int32_t DirTable::find(const std::string& path) const {
    if (path.empty()) {
        // Empty paths are not indexed, so they are found by a linear scan.
        for (size_t i = 1; i < recs_.size(); ++i)
            if (recs_[i].Path.empty()) return static_cast<int32_t>(i);
        return -1;
    }
    // find is const; the mutable index members let it rebuild lazily here.
    if (dirty_) rebuildIndex();
    const size_t mask = slots_.size() - 1;
    for (size_t h = hashText(path) & mask;; h = (h + 1) & mask) {
        const int32_t j = slots_[h];
        if (j == 0) return -1;
        if (recs_[static_cast<size_t>(j)].Path == path) return j;
    }
}

// ---- Operations -------------------------------------------------------------------------------

void basRedimFilesArrays(int32_t ubound, bool keep) {
    trapErrors("basRedimFilesArrays", kMain, [&] {
        gFileNames.redim(ubound, keep);
        gFileSizes.redim(ubound, keep);
        gFileDates.redim(ubound, keep);
        gFileDirNums.redim(ubound, keep);
        gFileInfo.redim(ubound, keep);
        gFileLocalCopies.redim(ubound, keep);
        gFileLocalCopyBlocks.redim(ubound, keep);
        // Only a fresh table gets -1..-1 block ranges; entries kept or added with keep leave their
        // values as they are.
        if (!keep) {
            gFileLocalCopyBlocks.row(1).fill(-1);
            gFileLocalCopyBlocks.row(2).fill(-1);
        }
        // Every resize bumps the generation, which invalidates FileIndex.
        basFileTableChanged();
    });
}

namespace {

// Asks the kernel to map the room of a large column at once rather than page by page on first
// use, where each page costs a fault (in a virtual machine an expensive one): a million rows
// load in a third of the time.
template <class T>
void mapAtOnce(VbArray<T>& column) {
    const std::vector<T>& v = column.vec();
    const size_t bytes = v.capacity() * sizeof(T);
    // Columns whose reserved room is below 1 MiB are left to fault in page by page.
    if (bytes < (size_t{1} << 20)) return;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end rounded down to page boundaries, so the advice covers
    // only whole pages inside the buffer. With 4096-byte pages and data at 0x1010, from is 0x2000.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(v.data()) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(v.data()) + bytes) & ~(page - 1);
    if (to <= from) return;
    // Large pages where the kernel has them, then every page mapped in one call (both are
    // hints: a kernel without them leaves the pages to be mapped on first use).
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

template <class T, int Rows>
void mapAtOnce(VbArray2D<T, Rows>& table) {
    // Each row of a two-dimensional table is advised as a column of its own.
    for (int r = 0; r < Rows; ++r) mapAtOnce(table.row(r));
}

}  // namespace

void basReserveFilesArrays(int32_t ubound) {
    // If one reserve throws, the columns reserved before it keep their room and the rest grow step
    // by step.
    try {
        gFileNames.reserve(ubound);
        gFileSizes.reserve(ubound);
        gFileDates.reserve(ubound);
        gFileDirNums.reserve(ubound);
        gFileInfo.reserve(ubound);
        gFileLocalCopies.reserve(ubound);
        gFileLocalCopyBlocks.reserve(ubound);
        mapAtOnce(gFileNames);
        mapAtOnce(gFileSizes);
        mapAtOnce(gFileDates);
        mapAtOnce(gFileDirNums);
        mapAtOnce(gFileInfo);
        mapAtOnce(gFileLocalCopies);
        mapAtOnce(gFileLocalCopyBlocks);
    } catch (const std::bad_alloc&) {
        // The table grows step by step instead.
    } catch (const std::length_error&) {
    }
}

int32_t basAddFileToList(const std::string& name, int32_t dirNum, int64_t size, DateTime date) {
    int32_t result = 0;
    trapErrors("basAddFileToList", kMain, [&] {
        const bool idle = gRunState == rsIdle;
        if (idle) {
            // Names compare exactly: on this file system A.TXT and a.txt are two files.
            if (gFileIndex.generation != gFileTableGeneration || gFileIndexCount != gNumFiles) {
                gFileIndex.rebuild();
                gFileIndexCount = gNumFiles;
            }
            const int32_t existing = gFileIndex.find(dirNum, name);
            if (existing > 0) {
                result = existing;
                return;
            }
        }
        const int32_t index = gNumFiles + 1;
        // The table grows when the new index reaches the upper bound, leaving 5000 spare entries.
        // After basInitTables the bound is 0, so the first file grows it to 5001.
        if (index >= gFileNames.ubound()) {
            const uint64_t generation = gFileTableGeneration;
            basRedimFilesArrays(index + 5000, true);
            heapAdviseGrowth();
            // basRedimFilesArrays bumped the generation, but appending growth keeps every index in
            // place. Restoring the value spares FileIndex a rebuild.
            gFileTableGeneration = generation;  // growing moves no entry
        }
        gNumFiles = index;
        gFileNames[index] = name;
        gFileDirNums[index] = dirNum;
        gFileSizes[index] = size;
        gFileDates[index] = date;
        gFileInfo(fiMatchNum, index) = kNoMatch;
        gFileInfo(fiStatus, index) = fsNormal;
        gFileInfo(fiBufferHead, index) = -1;
        gFileInfo(fiTicked, index) = 0;
        // Entries added while idle are marked temporary.
        gFileInfo(fiTemporary, index) = idle ? 1 : 0;
        if (idle) {
            gFileIndex.insert(index);
            // Inserting at once and recording the count keeps the next idle add from rebuilding.
            gFileIndexCount = gNumFiles;
        }
        result = index;
    });
    return result;
}

int32_t basAddDirToList(const std::string& path, const std::string& kind, int32_t parent,
                        bool& found) {
    int32_t result = 0;
    trapErrors("basAddDirToList", kMain, [&] {
        const int32_t existing = gDirList.find(path);
        if (existing > 0) {
            found = true;
            result = existing;
            return;
        }
        found = false;
        // The directory table grows 8192 records at a time when full.
        if (gNumDirs >= gDirList.ubound()) gDirList.redim(gNumDirs + 8192, true);
        const int32_t index = gNumDirs + 1;
        gDirList.set(index,
                     DirRecord{path, kind.empty() ? '\0' : kind[0], parent, gRunState == rsIdle});
        gNumDirs = index;
        result = index;
    });
    return result;
}

std::string basGetDirnameFromFilenum(int32_t fileNum) {
    std::string result;
    trapErrors("basGetDirnameFromFilenum", kMain, [&] {
        // Both subscripts go through DirTable's [], which raises errSubscript outside 0..ubound.
        const DirRecord& r = gDirList[gFileDirNums[fileNum]];
        if (r.Kind != dkZipFolder) {
            result = r.Path;
            return;
        }
        // A zip folder's Parent is its archive's record. An empty folder path names the archive
        // root, giving just the archive path; otherwise the result is, say, "a.zip >> docs".
        const std::string& archive = gDirList[r.Parent].Path;
        result = r.Path.empty() ? archive : archive + " >> " + r.Path;
    });
    return result;
}

std::string basGetFilePathFromFilenum(int32_t fileNum) {
    const std::string& dir = gDirList[gFileDirNums[fileNum]].Path;
    const std::string& name = gFileNames[fileNum];
    // A directory ending in "/" gets no second one: "/" and "x" give "/x", while "/home" and "x"
    // give "/home/x".
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

void basResetLocalFilesList() {
    trapErrors("basResetLocalFilesList", kMain, [&] {
        for (int32_t i = 1; i <= gNumFiles; ++i) gFileLocalCopies[i].clear();
    });
}

void basInitTables() {
    // Resizing the file columns to 0 also bumps the generation, so the next idle add rebuilds
    // FileIndex from the now empty table.
    basRedimFilesArrays(0, false);
    gNumFiles = 0;
    gMatchGroupInfo.redim(0, false);
    gNumMatchGroups = 0;
    gDirList.redim(0, false);
    gNumDirs = 0;
    gFilePointerArray.redim(0, false);
    // Unlike the other tables, profile directories and the archive listing start with 128 entries
    // and the extension list with 32.
    gProfileDirs.redim(128, false);
    gZipTOC.redim(128, false);
    gZipTOCCount = 0;
    gExtensionList.redim(32, false);
}

}  // namespace varnick
