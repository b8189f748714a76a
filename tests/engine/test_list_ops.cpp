#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/tables.h"
#include "engine/list_ops.h"
#include "engine/scan_display.h"
#include "support/fake_scan_display.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"

namespace varnick {
namespace {

using test::TestHome;

struct TestFile {
    std::string name;
    int64_t size = 0;
    int32_t match = kNoMatch;
    int32_t dir = 1;
};

class ListOps : public ::testing::Test {
  protected:
    TestHome home;
    test::ScriptedMessageService messages;

    // Fills the file table as a scan's walk does: capacity 1000, entries appended in order.
    void fill(const std::vector<TestFile>& files) {
        gRunState = rsBuildingList;
        basRedimFilesArrays(1000, false);
        gNumFiles = 0;
        for (const TestFile& f : files) {
            const int32_t i = basAddFileToList(f.name, f.dir, f.size, DateTime());
            gFileInfo(fiMatchNum, i) = f.match;
        }
    }
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int32_t i = 1; i <= gNumFiles; ++i) out.push_back(gFileNames[i]);
        return out;
    }
    static std::vector<int64_t> sizes() {
        std::vector<int64_t> out;
        for (int32_t i = 1; i <= gNumFiles; ++i) out.push_back(gFileSizes[i]);
        return out;
    }
    // Groups as (first file, count) pairs.
    static std::vector<std::pair<int32_t, int32_t>> groups() {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t g = 1; g <= gNumMatchGroups; ++g)
            out.emplace_back(gMatchGroupInfo(mgFirstFile, g), gMatchGroupInfo(mgFileCount, g));
        return out;
    }
    static std::vector<TestFile> bySize(const std::vector<int64_t>& sizes) {
        std::vector<TestFile> out;
        for (size_t k = 0; k < sizes.size(); ++k)
            out.push_back({"f" + std::to_string(k + 1), sizes[k]});
        return out;
    }
};

// ---- Prune ------------------------------------------------------------------------------------

TEST_F(ListOps, PruneDropsEveryFileWhoseSizeOccursOnce) {
    struct Case {
        std::vector<int64_t> sizes;
        std::vector<int64_t> kept;
    };
    const std::vector<Case> cases = {
        {{5, 5, 7, 9, 9, 12}, {5, 5, 9, 9}},
        {{3, 4, 4}, {4, 4}},     // a unique first key is dropped like any other
        {{4, 4, 6}, {4, 4}},     // a first pair stays
        {{1, 2, 3}, {}},         // nothing shared: nothing left
        {{8}, {}},               // a single file
        {{6, 6, 6}, {6, 6, 6}},  // one run of three
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sizes));
        fill(bySize(c.sizes));
        basPruneFilesList("SIZE");
        EXPECT_EQ(sizes(), c.kept);
        for (int32_t i = 1; i <= gNumFiles; ++i) EXPECT_EQ(gFileInfo(fiStatus, i), fsNormal);
    }
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ListOps, PruneAlsoRemovesFilesPrunedBefore) {
    // A file taken out earlier (a filtered directory) goes, and does not count for its run:
    // its partner is left alone and goes too.
    fill(bySize({5, 5, 7, 7}));
    gFileInfo(fiStatus, 3) = fsPruned;
    basPruneFilesList("SIZE");
    EXPECT_EQ(names(), (std::vector<std::string>{"f1", "f2"}));
}

TEST_F(ListOps, PruneByMatchNumberLeavesFilesWithoutOne) {
    fill({{"a", 1, kNoMatch}, {"b", 1, 0}, {"c", 1, 0}, {"d", 1, 1}, {"e", 1, kNoMatch}});
    basPruneFilesList("MATCHNUM");
    // The set left with one member goes; files without a match number are not counted.
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "e"}));
}

// ---- Names and case ---------------------------------------------------------------------------

TEST_F(ListOps, NamesThatDifferInCaseSortApartAndFormSeparateRuns) {
    fill({{"b"}, {"a.txt"}, {"A.TXT"}, {"a.txt"}, {"a.TXT"}});
    basSortFilesList("NAME", true);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.TXT", "a.TXT", "a.txt", "a.txt", "b"}));
    basSetupMatchGroupInfo("NAME", smRegroup);
    EXPECT_EQ(groups(), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 1}, {3, 2}, {5, 1}}));
    EXPECT_EQ(gDuplicateCount, 1);

    basPrepareFilesListForCompare("NAME", smNew);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "a.txt"}));
    EXPECT_EQ(groups(), (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
}

TEST_F(ListOps, NamesSortByByteValueAtEveryLength) {
    // Bytes above 0x7f (UTF-8) sort after ASCII; names differ in their first, second and third
    // eight bytes, or only in length.
    fill({{"photo_0002.jpg"},
          {"photo_0001.jpg"},
          {"photo_"},
          {"photo_0001"},
          {"Photo"},
          {"\xc3\xa9t\xc3\xa9"},
          {"holiday_2024_be\xc3\xa9"},
          {"holiday_2024_beach_01.jpg"},
          {"photo_0001.jpg"},
          {"holiday_2024_beach_00.jpg"},
          {""}});
    basSortFilesList("NAME", true);
    EXPECT_EQ(names(), (std::vector<std::string>{
                           "", "Photo", "holiday_2024_beach_00.jpg", "holiday_2024_beach_01.jpg",
                           "holiday_2024_be\xc3\xa9", "photo_", "photo_0001", "photo_0001.jpg",
                           "photo_0001.jpg", "photo_0002.jpg", "\xc3\xa9t\xc3\xa9"}));
}

// ---- Grouping ---------------------------------------------------------------------------------

TEST_F(ListOps, GroupingByMatchNumberPassesOverFilesWithoutOne) {
    fill({{"a", 1, 3},
          {"b", 1, kNoMatch},
          {"c", 1, 1},
          {"d", 1, 3},
          {"e", 1, kNoMatch},
          {"f", 1, 1},
          {"g", 1, 1}});
    gDuplicateCount = -1;
    basSortFilesList("MATCHNUM", true);
    // Files without a match number sort first; the first group begins after them.
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "e", "c", "f", "g", "a", "d"}));
    basSetupMatchGroupInfo("MATCHNUM", smRegroup);
    EXPECT_EQ(groups(), (std::vector<std::pair<int32_t, int32_t>>{{3, 3}, {6, 2}}));
    EXPECT_EQ(gDuplicateCount, 3);
    EXPECT_EQ(gMatchGroupInfo.ubound(), 2);

    // A pruned file where a run would begin is passed over too.
    gFileInfo(fiStatus, 3) = fsPruned;
    basSetupMatchGroupInfo("MATCHNUM", smRegroup);
    EXPECT_EQ(groups(), (std::vector<std::pair<int32_t, int32_t>>{{4, 2}, {6, 2}}));
    EXPECT_EQ(gDuplicateCount, 2);
}

TEST_F(ListOps, EveryRunIsAGroupAndOnlyRegroupingRecounts) {
    fill(bySize({1, 2, 2, 3}));
    gDuplicateCount = 7;
    basSetupMatchGroupInfo("SIZE", smNew);
    EXPECT_EQ(groups(), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {4, 1}}));
    EXPECT_EQ(gDuplicateCount, 7);
    basSetupMatchGroupInfo("SIZE", smRegroup);
    EXPECT_EQ(gNumMatchGroups, 3);
    EXPECT_EQ(gDuplicateCount, 1);  // runs of one add nothing
}

// A file deleted from the disk stays in its group, but regrouping counts only the files left:
// the first of them is the original, the others its duplicates.
TEST_F(ListOps, RegroupingDoesNotCountDeletedFilesAsDuplicates) {
    //            set 1: one of three deleted   set 2: one of two    set 3: both     set 4: none
    fill(bySize({5, 5, 5, 6, 6, 7, 7, 8, 8}));
    for (const int32_t deleted : {2, 4, 6, 7}) gFileInfo(fiStatus, deleted) = fsDeleted;
    for (int32_t f = 1; f <= gNumFiles; ++f)
        gFileInfo(fiMatchNum, f) = static_cast<int32_t>(gFileSizes[f]);
    for (const char* key : {"SIZE", "MATCHNUM"}) {
        SCOPED_TRACE(key);
        gDuplicateCount = -1;
        basSetupMatchGroupInfo(key, smRegroup);
        EXPECT_EQ(groups(),
                  (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {4, 2}, {6, 2}, {8, 2}}));
        EXPECT_EQ(gDuplicateCount, 1 + 0 + 0 + 1);
    }
    // Pruning still sees the deleted files: no file of a set is taken out.
    basPrepareFilesListForCompare("SIZE", smRegroup);
    EXPECT_EQ(gNumFiles, 9);
    EXPECT_EQ(gDuplicateCount, 2);
}

TEST_F(ListOps, GroupTableGrowsPastItsFirstRoom) {
    std::vector<int64_t> many;
    for (int64_t s = 1; s <= 4500; ++s) many.push_back(s);
    fill(bySize(many));
    basSetupMatchGroupInfo("SIZE", smRegroup);
    EXPECT_EQ(gNumMatchGroups, 4500);
    EXPECT_EQ(gMatchGroupInfo.ubound(), 4500);
    EXPECT_EQ(gMatchGroupInfo(mgFirstFile, 4500), 4500);
    EXPECT_EQ(gDuplicateCount, 0);
}

TEST_F(ListOps, GroupingByDirectoryComparesThePathButKeepsArchivesApart) {
    gRunState = rsBuildingList;
    gDirList.redim(10, false);
    bool found = false;
    basAddDirToList("/data", "D", -1, found);            // 1
    basAddDirToList("/data/a.zip", "Z", 1, found);       // 2
    basAddDirToList("/data/b.zip", "Z", 1, found);       // 3
    gDirList.set(4, {"", dkZipFolder, 2, false});        // root of a.zip
    gDirList.set(5, {"", dkZipFolder, 3, false});        // root of b.zip
    gDirList.set(6, {"/data", dkDirectory, -1, false});  // the same path twice, as a load may
    gNumDirs = 6;
    fill({{"x", 1, 0, 5}, {"y", 1, 0, 4}, {"z", 1, 0, 1}, {"w", 1, 0, 6}, {"v", 1, 0, 4}});
    basSortFilesList("DIRECTORY", true);
    EXPECT_EQ(names(), (std::vector<std::string>{"z", "y", "v", "x", "w"}));
    basSetupMatchGroupInfo("DIRECTORY", smRegroup);
    // The roots of the two archives stay apart although both paths are "".
    EXPECT_EQ(groups(), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {4, 1}, {5, 1}}));
    // Two records of the same directory path side by side form one run.
    gFileDirNums[4] = 1;
    gFileDirNums[5] = 6;
    basSetupMatchGroupInfo("DIRECTORY", smRegroup);
    EXPECT_EQ(groups(), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {4, 2}}));
}

// ---- Empty tables and unknown keys ------------------------------------------------------------

TEST_F(ListOps, AnEmptyTableYieldsNoGroupsAndNoCount) {
    basRedimFilesArrays(1000, false);
    gNumFiles = 0;
    gDuplicateCount = -1;
    basPrepareFilesListForCompare("SIZE", smRegroup);
    EXPECT_EQ(gNumFiles, 0);
    EXPECT_EQ(gNumMatchGroups, 0);
    EXPECT_EQ(gMatchGroupInfo.ubound(), 0);
    EXPECT_EQ(gDuplicateCount, 0);
    EXPECT_EQ(gFileNames.ubound(), 1000);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ListOps, AnUnknownKeyKeepsTheOrderAndFormsNoRuns) {
    fill(bySize({9, 5, 9, 7}));
    gFilePointerArray.redim(4, false);
    basSortFilesList("COLOUR", true);
    EXPECT_EQ(sizes(), (std::vector<int64_t>{9, 5, 9, 7}));
    EXPECT_EQ(gFilePointerArray.ubound(), 0);
    basPrepareFilesListForCompare("COLOUR", smRegroup);
    EXPECT_EQ(gNumFiles, 4);  // nothing pruned
    EXPECT_EQ(gNumMatchGroups, 0);
    EXPECT_EQ(gDuplicateCount, 0);
    EXPECT_TRUE(messages.messages().empty());
}

// ---- Stability and the pointer array ---------------------------------------------------------

TEST_F(ListOps, EqualKeysKeepTheirOrder) {
    fill({{"n3", 20, 2, 3},
          {"n1", 10, 1, 2},
          {"n3", 10, 2, 1},
          {"n2", 20, 1, 3},
          {"n1", 10, 2, 2},
          {"n2", 20, 1, 1}});
    struct Case {
        std::string key;
        std::vector<int32_t> sizes, matches, dirs;
    };
    // Each row is the table order after sorting by that key (applied one after the other, each
    // starting from the order the previous one left), read through the columns.
    const std::vector<Case> cases = {
        {"SIZE", {10, 10, 10, 20, 20, 20}, {1, 2, 2, 2, 1, 1}, {2, 1, 2, 3, 3, 1}},
        {"MATCHNUM", {10, 20, 20, 10, 10, 20}, {1, 1, 1, 2, 2, 2}, {2, 3, 1, 1, 2, 3}},
        {"DIRECTORY", {20, 10, 10, 10, 20, 20}, {1, 2, 1, 2, 1, 2}, {1, 1, 2, 2, 3, 3}},
        {"NAME", {10, 10, 20, 20, 10, 20}, {1, 2, 1, 1, 2, 2}, {2, 2, 1, 3, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        basSortFilesList(c.key, true);
        std::vector<int32_t> s, m, d;
        for (int32_t i = 1; i <= gNumFiles; ++i) {
            s.push_back(static_cast<int32_t>(gFileSizes[i]));
            m.push_back(gFileInfo(fiMatchNum, i));
            d.push_back(gFileDirNums[i]);
        }
        EXPECT_EQ(s, c.sizes);
        EXPECT_EQ(m, c.matches);
        EXPECT_EQ(d, c.dirs);
    }
}

// Many files whose keys spread over every byte the sort looks at: negative match numbers beside
// positive ones, sizes from 0 to past 2^40, many ties. Each key orders the table as a stable
// sort of the current order would.
TEST_F(ListOps, EveryKeyOrdersAsAStableSortAtEveryKeyWidth) {
    struct Case {
        const char* name;
        int64_t sizes[4];  // sizes are drawn from these, times a small factor
        int32_t matches[4];
        int32_t dirs[4];
    };
    const Case cases[] = {
        {"one byte", {1, 7, 200, 255}, {1, 2, 3, 200}, {1, 2, 3, 4}},
        {"two and three bytes",
         {0, 300, 65535, 70000},
         {kNoMatch, 0, 500, 70000},
         {1, 256, 4096, 9}},
        {"past 2^32 and 2^40",
         {1, int64_t{1} << 33, int64_t{1} << 41, (int64_t{1} << 41) + 5},
         {kNoMatch, -5, 1 << 20, 1 << 30},
         {1, 1 << 16, 1 << 24, 2}},
    };
    uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TestFile> files;
        for (int k = 0; k < 20000; ++k) {
            const int64_t factor = 1 + next() % 3;
            files.push_back({"f" + std::to_string(k), c.sizes[next() % 4] * factor,
                             c.matches[next() % 4], c.dirs[next() % 4]});
        }
        // Directory numbers must be records; the sort looks only at the numbers.
        fill(files);
        for (const char* key : {"SIZE", "MATCHNUM", "DIRECTORY", "SIZE"}) {
            SCOPED_TRACE(key);
            std::vector<int32_t> expected(static_cast<size_t>(gNumFiles));
            for (int32_t i = 1; i <= gNumFiles; ++i) expected[static_cast<size_t>(i - 1)] = i;
            const auto keyOf = [&](int32_t i) -> int64_t {
                if (std::string(key) == "SIZE") return gFileSizes[i];
                if (std::string(key) == "MATCHNUM") return gFileInfo(fiMatchNum, i);
                return gFileDirNums[i];
            };
            std::stable_sort(expected.begin(), expected.end(),
                             [&](int32_t a, int32_t b) { return keyOf(a) < keyOf(b); });
            std::vector<std::string> before = names();
            basSortFilesList(key, true);
            std::vector<std::string> want;
            for (const int32_t i : expected) want.push_back(before[static_cast<size_t>(i - 1)]);
            ASSERT_EQ(names(), want);
        }
    }
}

TEST_F(ListOps, SortingASortedTableChangesNothing) {
    fill({{"c", 5}, {"a", 5}, {"b", 3}, {"a", 3}, {"c", 3}});
    basSortFilesList("SIZE", true);
    const std::vector<std::string> once = names();
    EXPECT_EQ(once, (std::vector<std::string>{"b", "a", "c", "c", "a"}));
    const uint64_t generation = gFileTableGeneration;
    basSortFilesList("SIZE", true);
    EXPECT_EQ(names(), once);
    EXPECT_EQ(gFileTableGeneration, generation);  // nothing was moved
}

TEST_F(ListOps, SortWithoutReorderLeavesThePermutation) {
    fill(bySize({30, 10, 20, 10}));
    basSortFilesList("SIZE", false);
    EXPECT_EQ(sizes(), (std::vector<int64_t>{30, 10, 20, 10}));
    ASSERT_EQ(gFilePointerArray.ubound(), 4);
    EXPECT_EQ(gFilePointerArray.vec(), (std::vector<int32_t>{0, 2, 4, 3, 1}));
    basReorderFilesFromPointerArray();
    EXPECT_EQ(names(), (std::vector<std::string>{"f2", "f4", "f3", "f1"}));
    EXPECT_EQ(gFilePointerArray.ubound(), 0);
}

TEST_F(ListOps, ABrokenPermutationMovesNothing) {
    fill(bySize({30, 10, 20}));
    gFilePointerArray.redim(3, false);
    gFilePointerArray.vec() = {0, 2, 2, 1};
    basReorderFilesFromPointerArray();
    gFilePointerArray.vec() = {0, 3, 1};  // shorter than the table
    basReorderFilesFromPointerArray();
    EXPECT_EQ(names(), (std::vector<std::string>{"f1", "f2", "f3"}));
    EXPECT_EQ(messages.prompts(),
              (std::vector<std::string>{
                  "Procedure error in 'basReorderFilesFromPointerArray'.  Reason: Invalid "
                  "procedure call or argument(5).",
                  "Procedure error in 'basReorderFilesFromPointerArray'.  Reason: Subscript out "
                  "of range(9)."}));
}

// ---- Every column moves with its file ---------------------------------------------------------

class ListOpsColumns : public ListOps {
  protected:
    // File k (1-based) carries values derived from k in every column.
    void fillDistinct(const std::vector<int64_t>& sizes) {
        fill(bySize(sizes));
        for (int32_t k = 1; k <= gNumFiles; ++k) {
            gFileDirNums[k] = 100 + k;
            gFileDates[k] = DateTime::fromSerial(1000 * k);
            gFileInfo(fiStatus, k) = k % 2 == 0 ? fsUnreadable : fsNormal;
            gFileInfo(fiMatchNum, k) = 10 + k;
            gFileInfo(fiBufferHead, k) = 20 + k;
            gFileInfo(fiTemporary, k) = k % 2;
            gFileInfo(fiTicked, k) = 1 - k % 2;
            gFileLocalCopies[k] = "/tmp/TMP" + std::to_string(k);
            gFileLocalCopyBlocks(1, k) = 30 + k;
            gFileLocalCopyBlocks(2, k) = 40 + k;
        }
    }
    // Entry i holds everything of original file k.
    static void expectFile(int32_t i, int32_t k) {
        SCOPED_TRACE("entry " + std::to_string(i) + " file " + std::to_string(k));
        EXPECT_EQ(gFileNames[i], "f" + std::to_string(k));
        EXPECT_EQ(gFileDirNums[i], 100 + k);
        EXPECT_EQ(gFileDates[i], DateTime::fromSerial(1000 * k));
        EXPECT_EQ(gFileInfo(fiStatus, i), k % 2 == 0 ? fsUnreadable : fsNormal);
        EXPECT_EQ(gFileInfo(fiMatchNum, i), 10 + k);
        EXPECT_EQ(gFileInfo(fiBufferHead, i), 20 + k);
        EXPECT_EQ(gFileInfo(fiTemporary, i), k % 2);
        EXPECT_EQ(gFileInfo(fiTicked, i), 1 - k % 2);
        EXPECT_EQ(gFileLocalCopies[i], "/tmp/TMP" + std::to_string(k));
        EXPECT_EQ(gFileLocalCopyBlocks(1, i), 30 + k);
        EXPECT_EQ(gFileLocalCopyBlocks(2, i), 40 + k);
    }
};

TEST_F(ListOpsColumns, ASortMovesEveryColumnTogether) {
    fillDistinct({40, 10, 30, 20});
    basSortFilesList("SIZE", true);
    EXPECT_EQ(sizes(), (std::vector<int64_t>{10, 20, 30, 40}));
    const int32_t order[] = {2, 4, 3, 1};
    for (int32_t i = 1; i <= 4; ++i) expectFile(i, order[i - 1]);
    EXPECT_EQ(gFileNames.ubound(), 1000);  // the capacity is kept
}

TEST_F(ListOpsColumns, RemovalMovesEveryColumnTogetherAndTrims) {
    fillDistinct({1, 2, 3, 4, 5});
    basRemoveFilesByCriteria("TEMPORARY");  // the odd files are temporary
    ASSERT_EQ(gNumFiles, 2);
    expectFile(1, 2);
    expectFile(2, 4);
    EXPECT_EQ(gFileNames.ubound(), 2);
    EXPECT_EQ(gFileInfo.ubound(), 2);
    EXPECT_EQ(gFileLocalCopyBlocks.ubound(), 2);
    // The slots of the dropped files went with the trim: a file appended where one lay gets
    // nothing of it (file 3 had a local copy).
    const int32_t added = basAddFileToList("new", 1, 9, DateTime());
    ASSERT_EQ(added, 3);
    EXPECT_EQ(gFileLocalCopies[3], "");
    EXPECT_EQ(gFileLocalCopyBlocks(1, 3), 0);
    EXPECT_EQ(gFileLocalCopyBlocks(2, 3), 0);
}

// ---- Removal by criteria ----------------------------------------------------------------------

TEST_F(ListOps, RemovingFilesByEachCriterion) {
    fill({{"a", 1, 0}, {"b", 2, kNoMatch}, {"c", 3, 1}, {"d", 4, kNoMatch}});
    gFileInfo(fiStatus, 3) = fsPruned;
    basRemoveFilesByCriteria("NOMATCH");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "c"}));
    basRemoveFilesByCriteria("PRUNED");
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    basRemoveFilesByCriteria("EVERYTHING");  // unknown: nothing dropped
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(gFileNames.ubound(), 1);
}

TEST_F(ListOps, RemovingEveryFileKeepsTheCapacityAndNoStaleEntry) {
    fill(bySize({1, 2, 3}));
    gFileLocalCopies[1] = "/tmp/TMP1";
    gFileLocalCopyBlocks(1, 1) = 0;
    gFileLocalCopyBlocks(2, 1) = 4;
    basRemoveFilesByCriteria("NOMATCH");
    EXPECT_EQ(gNumFiles, 0);
    EXPECT_EQ(gFileNames.ubound(), 1000);
    // A file appended afterwards does not inherit the dropped file's local copy.
    const int32_t i = basAddFileToList("new", 1, 9, DateTime());
    EXPECT_EQ(i, 1);
    EXPECT_EQ(gFileLocalCopies[1], "");
    EXPECT_EQ(gFileLocalCopyBlocks(1, 1), -1);
    EXPECT_EQ(gFileLocalCopyBlocks(2, 1), -1);
}

class ListOpsDirs : public ListOps {
  protected:
    void addDir(const std::string& path, int32_t parent, bool temporary) {
        gRunState = temporary ? rsIdle : rsBuildingList;
        bool found = false;
        basAddDirToList(path, "D", parent, found);
    }
    static std::vector<DirRecord> records() {
        std::vector<DirRecord> out;
        for (int32_t i = 1; i <= gNumDirs; ++i) out.push_back(gDirList[i]);
        return out;
    }
};

TEST_F(ListOpsDirs, TemporaryRecordsAtTheEndGo) {
    gDirList.redim(1024, false);
    addDir("/r", -1, false);
    addDir("/r/a", 1, false);
    addDir("/r/b", 1, false);
    const std::vector<DirRecord> before = records();
    addDir("/m", -1, true);
    addDir("/m/x", 4, true);
    basRemoveDirsByCriteria("TEMPORARY");
    EXPECT_EQ(gNumDirs, 3);
    EXPECT_EQ(records(), before);
    EXPECT_EQ(gDirList.ubound(), 3);
    EXPECT_EQ(gDirList.find("/m"), -1);
    EXPECT_EQ(gDirList.find("/m/x"), -1);
    EXPECT_EQ(gDirList.find("/r/b"), 3);
}

TEST_F(ListOpsDirs, TemporaryRecordsBetweenKeptOnesRenumberTheParents) {
    gDirList.redim(1024, false);
    addDir("/r", -1, false);      // 1
    addDir("/t", -1, true);       // 2 dropped
    addDir("/t/made", 2, false);  // 3 kept, its parent goes
    addDir("/r/a", 1, false);     // 4
    addDir("/u", -1, true);       // 5 dropped
    addDir("/r/a/b", 4, false);   // 6
    basRemoveDirsByCriteria("TEMPORARY");
    const std::vector<DirRecord> expected = {
        {"/r", dkDirectory, -1, false},
        {"/t/made", dkDirectory, -1, false},
        {"/r/a", dkDirectory, 1, false},
        {"/r/a/b", dkDirectory, 3, false},
    };
    EXPECT_EQ(records(), expected);
    EXPECT_EQ(gDirList.find("/r/a/b"), 4);
    EXPECT_EQ(gDirList.find("/t"), -1);
    EXPECT_EQ(gDirList.find("/u"), -1);
}

// Files follow their records to the new numbers; a file whose record goes names none.
TEST_F(ListOpsDirs, FilesFollowTheirRecordsToTheirNewNumbers) {
    gDirList.redim(1024, false);
    addDir("/r", -1, false);     // 1
    addDir("/t", -1, true);      // 2 dropped
    addDir("/r/a", 1, false);    // 3 -> 2
    addDir("/u", -1, true);      // 4 dropped
    addDir("/r/a/b", 3, false);  // 5 -> 3
    basRedimFilesArrays(8, false);
    const int32_t dirs[] = {1, 2, 3, 4, 5, 5};
    for (int32_t d : dirs) gFileDirNums[++gNumFiles] = d;
    basRemoveDirsByCriteria("TEMPORARY");
    std::vector<std::string> paths;
    for (int32_t f = 1; f <= gNumFiles; ++f)
        paths.push_back(gFileDirNums[f] == 0 ? "-" : gDirList[gFileDirNums[f]].Path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/r", "-", "/r/a", "-", "/r/a/b", "/r/a/b"}));
}

TEST_F(ListOpsDirs, RemovingEveryRecordKeepsTheCapacityAndForgetsThePaths) {
    gDirList.redim(1024, false);
    addDir("/m", -1, true);
    addDir("/m/x", 1, true);
    basRemoveDirsByCriteria("TEMPORARY");
    EXPECT_EQ(gNumDirs, 0);
    EXPECT_EQ(gDirList.ubound(), 1024);
    bool found = true;
    EXPECT_EQ(basAddDirToList("/m/x", "D", -1, found), 1);
    EXPECT_FALSE(found);
}

TEST_F(ListOpsDirs, OtherCriteriaOnlyTrim) {
    gDirList.redim(1024, false);
    addDir("/r", -1, false);
    addDir("/m", -1, true);
    const std::vector<DirRecord> before = records();
    basRemoveDirsByCriteria("NOMATCH");
    EXPECT_EQ(records(), before);
    EXPECT_EQ(gDirList.ubound(), 2);
}

// ---- The stable merge sort of the directory match window --------------------------------------

TEST(MergeSortLong, OrdersRowsBySizeKeepingEqualSizesInOrder) {
    // 25 rows over 6 sizes: long enough for merging, with many ties.
    VbArray<int64_t> keys(30);
    VbArray<int32_t> map(25);  // row -> file
    for (int32_t row = 1; row <= 25; ++row) {
        map[row] = 26 - row;             // rows name the files in reverse
        keys[26 - row] = (row * 7) % 6;  // the size of that file
    }
    for (int32_t first : {1, 4}) {
        SCOPED_TRACE(first);
        VbArray<int32_t> index(25);
        VbArray<int32_t> work(25);
        for (int32_t p = 0; p <= 25; ++p) index[p] = p;
        basMergeSortLong(first, 25, keys, map, index, work);
        for (int32_t p = 1; p < first; ++p) EXPECT_EQ(index[p], p);  // rows before stay
        for (int32_t p = first; p < 25; ++p) {
            const int64_t a = keys[map[index[p]]];
            const int64_t b = keys[map[index[p + 1]]];
            EXPECT_TRUE(a < b || (a == b && index[p] < index[p + 1])) << p;
        }
    }
}

TEST(MergeSortLong, ShortRangesSortByInsertion) {
    VbArray<int64_t> keys(5);
    keys.vec() = {0, 3, 1, 3, 1, 2};
    VbArray<int32_t> map(5);
    map.vec() = {0, 1, 2, 3, 4, 5};
    VbArray<int32_t> index(5);
    index.vec() = {0, 1, 2, 3, 4, 5};
    basInsertionSortLong(1, 5, keys, map, index);
    EXPECT_EQ(index.vec(), (std::vector<int32_t>{0, 2, 4, 5, 1, 3}));
}

TEST_F(ListOps, SortingDuringAComparisonReportsRefining) {
    test::FakeScanDisplay display;
    setScanDisplay(&display);
    fill(bySize({3, 1}));
    basSortFilesList("SIZE", true);
    EXPECT_EQ(display.status, "");
    gRunState = rsComparing;
    basSortFilesList("SIZE", true);
    EXPECT_EQ(display.status, "Refining file list...");
    setScanDisplay(nullptr);
}

}  // namespace
}  // namespace varnick
