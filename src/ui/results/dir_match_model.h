// The directory match on the tables alone (no widgets): loading two directories of the results
// again with every file type, the table of the files that the directory match window lists,
// how its two halves line up row by row, and removing the temporary entries afterwards.
//
// A file lies under a directory when its directory record's path is that directory or lies
// below it (basDirContainsPath): /data never takes /data2 with it. Folders inside archives
// never lie under a directory (their records hold the path inside the archive).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace varnick {

// The halves of the window: directory 1 on the left, directory 2 on the right.
inline constexpr int32_t kLeftHalf = 0;
inline constexpr int32_t kRightHalf = 1;
// The group of a row that "Show All" added (a file outside every group).
inline constexpr int32_t kShowAllGroup = -1;

// One listed file: the columns 1 to 6 of the window's file table.
struct DirMatchRow {
    int32_t file = 0;       // 1: index in the file table
    int32_t half = 0;       // 2: kLeftHalf or kRightHalf
    int32_t group = 0;      // 3: index in gMatchGroupInfo, kShowAllGroup for "Show All" rows
    int32_t countBoth = 0;  // 4: the group's files (not deleted) under directory 1 plus those
                            //    under directory 2; 0 for "Show All" rows
    int32_t groupSize = 0;  // 5: the group's file count, deleted files included; 0 likewise
    int32_t dirNum = 0;     // 6: the file's directory number when the row was made
    friend bool operator==(const DirMatchRow&, const DirMatchRow&) = default;
};

// The listed files, rows 1 to count(); row 0 stays empty.
struct DirMatchTable {
    std::vector<DirMatchRow> rows = std::vector<DirMatchRow>(1);
    // The first "Show All" row, or -1 when "Show All" was off or every file lies in a group.
    int32_t firstShowAll = -1;
    int32_t count() const { return static_cast<int32_t>(rows.size()) - 1; }
};

// Lists the files of the two directories: for every group of gMatchGroupInfo in order its
// files (not deleted) that lie under directory 1 or 2, a file under both going to the right;
// then, with showAll, the files after the last file of any group that lie under either, sorted
// by size (equal sizes in table order).
DirMatchTable basBuildDirMatchTable(const std::string& dir1, const std::string& dir2, bool showAll);

// Sorts rows from..count by the size of their files, stable; rows before from stay.
void basSortDirMatchRows(DirMatchTable& table, int32_t from);

// The text of a directory below a half's directory: the path without the half's directory and
// the "/" after it; "" for the half's directory itself. The whole text (the window's cell only
// cuts its display).
std::string basDirMatchSubDir(const std::string& dirPath, const std::string& halfDir);

// Where the rows of a table go in the grid (row 0 is the header). The two halves of a group
// start on the same grid row and fill downwards each at its own pace; every group but the
// first starts below the longer half of the one before, after a separator row; the "Show All"
// rows start below the longer half of the last group, without a separator.
struct DirMatchLayout {
    std::vector<int32_t> gridRow;     // per table row (index 1..count), its grid row
    std::vector<int32_t> separators;  // the grid rows that separate two groups
    // rowMap[half][grid row]: the table row shown in that half of that row, 0 for none.
    std::array<std::vector<int32_t>, 2> rowMap;
    int32_t rows = 1;  // grid rows, the header included
};
DirMatchLayout basLayoutDirMatchRows(const DirMatchTable& table);

// The walk's filters for loading the two directories: every file type, the profile's size
// limits and its hidden and system choices (its exclusions stay in force).
void basSetDirMatchWalkFilters();

// Walks directory records dir1 and then dir2 again (run state rsIdle: only what the tables do
// not hold yet is added, and marked temporary), writing the scan window's status line. A pause
// or abort requested meanwhile ends the walk early; what was read stays.
void basLoadDirMatchDirectories(int32_t dir1, int32_t dir2);

// Removes the temporary files, then the temporary directory records. A temporary directory
// record that a kept file still names (a file moved into it) is kept with the records above
// it, and every kept file's directory number is renumbered with its record.
void basDropTemporaryEntries();

}  // namespace varnick
