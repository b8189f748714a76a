/*
 * Builds the directory match window's file table from the match groups, lays its rows out over the
 * grid's two halves, and loads and later removes the extra entries that listing two directories
 * needs. basBuildDirMatchTable reads gMatchGroupInfo, the status row of gFileInfo and
 * gFileDirNums, deciding each directory record's side once through Sides; basLayoutDirMatchRows
 * then turns the table into grid rows. basLoadDirMatchDirectories sets the walk filters and walks
 * both directories, and basDropTemporaryEntries removes the temporary entries afterwards.
 */
#include "ui/results/dir_match_model.h"

#include <algorithm>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/tables.h"
#include "common/vbarray.h"
#include "engine/list_ops.h"
#include "engine/progress.h"
#include "engine/walk.h"
#include "store/settings_vars.h"

namespace varnick {

namespace {

// Bits of the halves a directory record lies in.
enum : uint8_t { kUnder1 = 1, kUnder2 = 2, kUnknownSides = 0x80 };

// Which of the two directories each directory record lies under, decided once per record:
// every file of one record lies where its record does.
class Sides {
  public:
    // Holds references to dir1 and dir2, so both must outlive the object; the cache has one slot
    // per directory record, slot 0 unused.
    Sides(const std::string& dir1, const std::string& dir2)
        : dir1_(dir1), dir2_(dir2), cache_(static_cast<size_t>(gNumDirs) + 1, kUnknownSides) {}

    uint8_t of(int32_t dirNum) {
        if (dirNum < 1 || dirNum > gNumDirs) return 0;  // no record: under neither
        uint8_t& s = cache_[static_cast<size_t>(dirNum)];
        // kUnknownSides (0x80) marks a slot not computed yet, since the bits 1 and 2 never combine
        // to it.
        if (s == kUnknownSides) {
            const DirRecord& r = gDirList[dirNum];
            s = 0;
            if (r.Kind != dkZipFolder) {
                if (basDirContainsPath(dir1_, r.Path)) s |= kUnder1;
                if (basDirContainsPath(dir2_, r.Path)) s |= kUnder2;
            }
        }
        return s;
    }

  private:
    const std::string& dir1_;
    const std::string& dir2_;
    std::vector<uint8_t> cache_;
};

// A record under both directories (sides 3) goes to the right half.
int32_t halfOf(uint8_t sides) {
    return (sides & kUnder2) ? kRightHalf : kLeftHalf;
}

}  // namespace

DirMatchTable basBuildDirMatchTable(const std::string& dir1, const std::string& dir2,
                                    bool showAll) {
    DirMatchTable table;
    Sides sides(dir1, dir2);
    const int32_t* status = gFileInfo.row(fiStatus).data();
    const int32_t* dirNums = gFileDirNums.data();

    // Stays -1 when there are no groups, so "Show All" then starts at file 1.
    int32_t maxLast = -1;
    for (int32_t g = 1; g <= gNumMatchGroups; ++g) {
        const int32_t first = gMatchGroupInfo(mgFirstFile, g);
        const int32_t count = gMatchGroupInfo(mgFileCount, g);
        const int32_t last = first + count - 1;
        maxLast = std::max(maxLast, last);
        if (first < 1 || last > gNumFiles) raise(errSubscript);

        int32_t n = 0;
        for (int32_t i = first; i <= last; ++i) {
            if (status[i] == fsDeleted) continue;
            const uint8_t s = sides.of(dirNums[i]);
            // A file under both directories counts twice: one file under directory 1 and one under
            // both give n = 3.
            n += ((s & kUnder1) ? 1 : 0) + ((s & kUnder2) ? 1 : 0);
        }
        // A group with no file under either directory adds no rows.
        if (n == 0) continue;
        for (int32_t i = first; i <= last; ++i) {
            if (status[i] == fsDeleted) continue;
            const uint8_t s = sides.of(dirNums[i]);
            // Files under neither directory are not listed, though groupSize still counts them.
            if (s == 0) continue;
            table.rows.push_back({i, halfOf(s), g, n, count, dirNums[i]});
        }
    }

    // With row 0 empty, rows.size() is the index the first "Show All" row will take: four group
    // rows give 5.
    const auto firstShowAll = static_cast<int32_t>(table.rows.size());
    // Returning here leaves firstShowAll at -1.
    if (!showAll || maxLast >= gNumFiles) return table;
    // Files after the last file of any group are taken as outside every group.
    for (int32_t i = std::max(maxLast + 1, 1); i <= gNumFiles; ++i) {
        if (status[i] == fsDeleted) continue;
        const uint8_t s = sides.of(dirNums[i]);
        if (s == 0) continue;
        table.rows.push_back({i, halfOf(s), kShowAllGroup, 0, 0, dirNums[i]});
    }
    table.firstShowAll = firstShowAll;
    basSortDirMatchRows(table, firstShowAll);
    return table;
}

void basSortDirMatchRows(DirMatchTable& table, int32_t from) {
    const int32_t n = table.count();
    // Nothing to sort for an empty table, a from below 1, or a range of one row.
    if (n == 0 || from < 1 || from >= n) return;
    // The merge sort orders a permutation of the rows by the size of each row's file.
    VbArray<int32_t> fileOfRow(n);
    VbArray<int32_t> order(n);
    VbArray<int32_t> work(n);
    for (int32_t t = 1; t <= n; ++t) {
        fileOfRow[t] = table.rows[static_cast<size_t>(t)].file;
        order[t] = t;
    }
    basMergeSortLong(from, n, gFileSizes, fileOfRow, order, work);
    // Rows 0..from-1, the empty row 0 included, are copied unchanged.
    std::vector<DirMatchRow> sorted(table.rows.begin(), table.rows.begin() + from);
    sorted.reserve(table.rows.size());
    for (int32_t p = from; p <= n; ++p) sorted.push_back(table.rows[static_cast<size_t>(order[p])]);
    table.rows.swap(sorted);
}

std::string basDirMatchSubDir(const std::string& dirPath, const std::string& halfDir) {
    if (!basDirContainsPath(halfDir, dirPath)) return {};
    // halfDir "/a/" and dirPath "/a/b/c": len becomes 2, start skips the "/" to 3, giving "b/c";
    // dirPath "/a" gives start 2 and "".
    size_t len = halfDir.size();
    while (len > 0 && halfDir[len - 1] == '/') --len;
    // What follows the half's directory, without the "/" that joins the two.
    size_t start = len;
    while (start < dirPath.size() && dirPath[start] == '/') ++start;
    return dirPath.substr(start);
}

DirMatchLayout basLayoutDirMatchRows(const DirMatchTable& table) {
    DirMatchLayout layout;
    const int32_t n = table.count();
    layout.gridRow.assign(static_cast<size_t>(n) + 1, 0);
    // The next free grid row of each half, row 1 being the first below the header.
    std::array<int32_t, 2> next{1, 1};
    int32_t group = kShowAllGroup;
    // Brings both halves to the row below the longer one.
    const auto level = [&next] { next[0] = next[1] = std::max(next[0], next[1]); };
    for (int32_t t = 1; t <= n; ++t) {
        const DirMatchRow& row = table.rows[static_cast<size_t>(t)];
        if (row.group == kShowAllGroup) {
            // "Show All" rows are levelled once, when they begin, and get no separator.
            if (group != kShowAllGroup) {
                level();
                group = kShowAllGroup;
            }
        } else if (row.group != group) {
            group = row.group;
            level();
            // The first group starts at row 1 with no separator. Left rows 1 to 3 and right row 1
            // give next {4, 2}; the next group levels to 4, puts a separator there and starts at
            // 5.
            if (next[0] > 1) {
                layout.separators.push_back(next[0]);
                ++next[0];
                ++next[1];
            }
        }
        const auto half = static_cast<size_t>(row.half == kRightHalf ? 1 : 0);
        const int32_t r = next[half]++;
        layout.gridRow[static_cast<size_t>(t)] = r;
        auto& map = layout.rowMap[half];
        // Each map grows as rows arrive, unfilled rows holding 0.
        if (map.size() <= static_cast<size_t>(r)) map.resize(static_cast<size_t>(r) + 1, 0);
        map[static_cast<size_t>(r)] = t;
    }
    // next is one past each half's last row, so this counts the header too: the example above
    // ending at {6, 6} gives 6 rows.
    layout.rows = std::max(next[0], next[1]);
    for (auto& map : layout.rowMap) map.resize(static_cast<size_t>(layout.rows), 0);
    return layout;
}

void basSetDirMatchWalkFilters() {
    // Every entry is emptied; afterwards only entry 1 holds text, "*".
    for (int32_t i = 0; i <= gExtensionList.ubound(); ++i) gExtensionList[i].clear();
    if (gExtensionList.ubound() < 2) gExtensionList.redim(32, true);
    gExtensionList[1] = "*";
    gExtensionList[2].clear();
    gMinSizeBytes = basConvertSize(gMinimumSize, gMinimumSizeMeasure);
    gMaxSizeBytes = basConvertSize(gMaximumSize, gMaximumSizeMeasure);
    // Hidden files add 2 and system files add 4 to the base value 49.
    gScanAttributes =
        static_cast<int16_t>(49 + (gScanHiddenFiles ? 2 : 0) + (gScanSystemFiles ? 4 : 0));
}

void basLoadDirMatchDirectories(int32_t dir1, int32_t dir2) {
    basSetDirMatchWalkFilters();
    for (const int32_t d : {dir1, dir2}) {
        if (d < 1 || d > gNumDirs) raise(errSubscript);
        // A copy: the walk may grow the directory table under the reference.
        const std::string path = gDirList[d].Path;
        basUpdateStatusFields("Scanning directory  " + path, -1, false);
        basShowScanProgress();
        basScanThisDirectory(path, -1);
    }
}

void basDropTemporaryEntries() {
    // Files go first, so the loop below sees only kept files.
    basRemoveFilesByCriteria("TEMPORARY");
    // A temporary record that a kept file names stays, and so do the records above it, so
    // that the file's directory and its parents still name what they named.
    for (int32_t f = 1; f <= gNumFiles; ++f) {
        int32_t d = gFileDirNums[f];
        // Climbs the parent chain while records are temporary, stopping at the first kept record
        // or at a parent number outside the table.
        while (d >= 1 && d <= gNumDirs && gDirList[d].Temporary) {
            gDirList.setTemporary(d, false);
            d = gDirList[d].Parent;
        }
    }
    basRemoveDirsByCriteria("TEMPORARY");
}

}  // namespace varnick
