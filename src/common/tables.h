// The shared in-memory state of a scan: the file table, the directory table, the profile's
// directory list, the match groups, the archive listing, the extension filter, the sort order,
// their enumerations and counters, and the four operations that size and fill the tables.
//
// Every table is indexed from 1; entry 0 exists and stays empty. The file table is a set of
// parallel columns that always share one upper bound (its capacity).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/vbarray.h"

namespace varnick {

// ---- Enumerations -------------------------------------------------------------------------

// Rows of gFileInfo.
enum FileInfoColumn : int {
    fiStatus = 0,
    fiMatchNum = 1,
    fiBufferHead = 2,
    fiTemporary = 3,
    fiTicked = 4
};
inline constexpr int kFileInfoRows = 5;

enum FileStatus : int32_t { fsNormal = 0, fsDeleted = 3, fsUnreadable = 4, fsPruned = 5 };

// No match number: the file belongs to no set.
inline constexpr int32_t kNoMatch = -2;

enum RunState : int16_t {
    rsIdle = 0,
    rsComparing = 1,
    rsPaused = 2,
    rsPauseRequested = 3,
    rsAborted = 4,
    rsAbortRequested = 5,
    rsCompleted = 6,
    rsBuildingList = 7,
};

enum StartMode : int16_t { smNone = 0, smNew = 1, smContinue = 2, smRegroup = 3 };

enum MatchGroupColumn : int { mgFirstFile = 0, mgFileCount = 1 };

enum RestartPass : int16_t { rpNone = 0, rpNamePass = 1, rpSizePass = 2 };

// DirKind: the one-character kind of a directory record (case matters).
inline constexpr char dkDirectory = 'D';
inline constexpr char dkZipFile = 'Z';
inline constexpr char dkZipFolder = 'z';

// IncludeExcludeCode of a profile directory entry.
inline constexpr const char* ieInclude = "I";
inline constexpr const char* ieExclude = "E";
inline constexpr const char* iePairFirst = "1";
inline constexpr const char* iePairSecond = "2";

// MatchCriterion letters.
inline constexpr const char* mcName = "N";
inline constexpr const char* mcContent = "C";
inline constexpr const char* mcSize = "S";

// SizeMeasure units.
inline constexpr const char* szBytes = "B";
inline constexpr const char* szKilobytes = "KB";
inline constexpr const char* szMegabytes = "MB";
inline constexpr const char* szGigabytes = "GB";

// ---- Records --------------------------------------------------------------------------------

struct DirRecord {
    std::string Path;
    char Kind = '\0';
    int32_t Parent = 0;
    bool Temporary = false;
    friend bool operator==(const DirRecord&, const DirRecord&) = default;
};

struct ProfileDirSpec {
    std::string Dir;  // "" marks a free slot
    std::string IncludeExclude;
    std::string IncludeExtensions;
    bool RecurseSubDirs = false;
    friend bool operator==(const ProfileDirSpec&, const ProfileDirSpec&) = default;
};

struct ZipEntry {
    std::string Name;
    int64_t Size = 0;
    DateTime Date;
};

// The directory table. Records are read with [] and changed through set() or the field
// setters, so that the path index stays in step: look-ups by path cost O(1) however large the
// table grows.
class DirTable {
  public:
    int32_t ubound() const { return static_cast<int32_t>(recs_.size()) - 1; }
    void redim(int32_t ubound, bool keep);
    const DirRecord& operator[](int32_t i) const;

    void set(int32_t i, DirRecord rec);
    void setPath(int32_t i, std::string path);
    void setKind(int32_t i, char kind) { at(i).Kind = kind; }
    void setParent(int32_t i, int32_t parent) { at(i).Parent = parent; }
    void setTemporary(int32_t i, bool temporary) { at(i).Temporary = temporary; }

    // Index of the first record 1..ubound whose Path equals path exactly; -1 when none.
    int32_t find(const std::string& path) const;

  private:
    DirRecord& at(int32_t i);
    void indexInsert(int32_t i) const;
    void rebuildIndex() const;
    std::vector<DirRecord> recs_{1};
    // Open-addressing table of record indexes (0 = free), keyed by the hash of Path; empty
    // paths are not indexed. Rebuilt lazily after a change that can move a first occurrence.
    mutable std::vector<int32_t> slots_;
    mutable int32_t indexed_ = 0;
    mutable bool dirty_ = true;
};

// ---- The tables -------------------------------------------------------------------------------

extern VbArray<std::string> gFileNames;
extern VbArray<int32_t> gFileDirNums;
extern VbArray<int64_t> gFileSizes;
extern VbArray<DateTime> gFileDates;
extern VbArray<std::string> gFileLocalCopies;
// Rows 1 (first block) and 2 (last block) of the file's local copy; row 0 is not used.
extern VbArray2D<int32_t, 3> gFileLocalCopyBlocks;
extern VbArray2D<int32_t, kFileInfoRows> gFileInfo;
extern int32_t gNumFiles;

extern DirTable gDirList;
extern int32_t gNumDirs;

extern VbArray<ProfileDirSpec> gProfileDirs;

extern VbArray2D<int32_t, 2> gMatchGroupInfo;
extern int32_t gNumMatchGroups;

extern VbArray<ZipEntry> gZipTOC;
extern int32_t gZipTOCCount;

// Upper-case extensions of the walk's filter, slots 1..32; "*" for every extension; the first
// empty slot ends the list.
extern VbArray<std::string> gExtensionList;

// The permutation of the last sort without reorder; upper bound 0 = table order.
extern VbArray<int32_t> gFilePointerArray;

// ---- Run state and counters -------------------------------------------------------------------

extern int16_t gRunState;
extern int16_t gStartMode;

extern int32_t gDuplicateCount;  // -1 = not counted
extern int32_t gCurrentFileNum;
extern int32_t gCurrentMatchNum;  // -1 before the first set of a scan
extern int64_t gBufferReads;
extern int64_t gLocalFileReads;
extern int64_t gRemoteFileReads;
// Bytes the comparison read from compared files and their local copies (not from the cache).
extern int64_t gContentBytesRead;
extern int64_t gTempSpaceUsedKB;
extern int64_t gTempSpaceMaxKB;
extern int32_t gTempFileCounter;
extern int64_t gMinSizeBytes;
extern int64_t gMaxSizeBytes;
extern int16_t gScanAttributes;
extern bool gMoreDetails;

// Bumped by every operation that reorders, compacts, reloads or resizes the file table; code that
// rewrites file names or directory numbers in place calls basFileTableChanged().
extern uint64_t gFileTableGeneration;
inline void basFileTableChanged() {
    ++gFileTableGeneration;
}

// ---- Operations -------------------------------------------------------------------------------

// Sizes every column of the file table to entries 0..ubound. Without keep the columns are
// emptied and every local block range is -1..-1; with keep new entries start empty (range 0..0).
void basRedimFilesArrays(int32_t ubound, bool keep);
// Makes room in every column for entries up to ubound, so that the table grows to it without
// moving its columns (the memory of a large column is mapped at once); a refusal is ignored and
// the table grows step by step.
void basReserveFilesArrays(int32_t ubound);

// Appends a file and returns its index. While the run state is rsIdle (a directory-match load)
// an entry with the same directory number and name is returned instead of adding one.
int32_t basAddFileToList(const std::string& name, int32_t dirNum, int64_t size, DateTime date);

// Index of the directory record with this path, appended when there is none; found tells which.
int32_t basAddDirToList(const std::string& path, const std::string& kind, int32_t parent,
                        bool& found);

// The directory text of a file; for an archive entry "archive >> folder".
std::string basGetDirnameFromFilenum(int32_t fileNum);

// The path of a file in its directory: the directory record's path, "/" and the file's name
// (no second "/" after the root). Meaningful for files of directory records, not for archive
// entries.
std::string basGetFilePathFromFilenum(int32_t fileNum);

// Clears the local-copy path of entries 1..gNumFiles.
void basResetLocalFilesList();

// Sizes all tables as at start-up.
void basInitTables();

}  // namespace varnick
