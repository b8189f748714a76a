/*
 * Tests the global file and directory tables: how basRedimFilesArrays sizes the parallel file
 * arrays, what basAddFileToList and basAddDirToList store, and how their look-ups behave.
 * gRunState is set before adding because a file add under rsIdle first looks for an existing entry
 * and marks new ones temporary, while under rsBuildingList each file add appends. The fixture
 * gives each test a TestHome and a fixed date; the tables are global, so each test sizes or fills
 * them itself before reading.
 */
#include <gtest/gtest.h>

#include "common/tables.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"

namespace varnick {
namespace {

using test::TestHome;

class Tables : public ::testing::Test {
  protected:
    TestHome home;
    DateTime date = DateTime::fromCivil({2025, 5, 4, 3, 2, 1});
};

TEST_F(Tables, FileTableGrowsWhenTheIndexReachesTheCapacity) {
    gRunState = rsBuildingList;
    basRedimFilesArrays(1000, false);
    // Capacity 1000 holds indices 1 to 999 without growing.
    for (int i = 1; i <= 999; ++i) basAddFileToList("f", 1, i, date);
    EXPECT_EQ(gFileNames.ubound(), 1000);
    // The add that reaches the capacity grows each checked array to 6000 together and still lands
    // at index 1000.
    EXPECT_EQ(basAddFileToList("f1000", 1, 1000, date), 1000);
    EXPECT_EQ(gFileNames.ubound(), 6000);
    EXPECT_EQ(gFileSizes.ubound(), 6000);
    EXPECT_EQ(gFileInfo.ubound(), 6000);
    EXPECT_EQ(gFileLocalCopyBlocks.ubound(), 6000);
    EXPECT_EQ(gFileNames[1000], "f1000");
    EXPECT_EQ(gNumFiles, 1000);
}

TEST_F(Tables, NewFileEntryValues) {
    basRedimFilesArrays(0, false);
    // Both run states store the same values except fiTemporary, which is 1 only for an add under
    // rsIdle.
    for (int16_t state : {int16_t(rsBuildingList), int16_t(rsIdle)}) {
        gRunState = state;
        const int32_t i =
            basAddFileToList(state == rsIdle ? "idle.txt" : "scan.txt", 3, 5'000'000'000LL, date);
        EXPECT_EQ(gFileDirNums[i], 3);
        EXPECT_EQ(gFileSizes[i], 5'000'000'000LL);
        EXPECT_EQ(gFileDates[i], date);
        EXPECT_EQ(gFileInfo(fiMatchNum, i), kNoMatch);
        EXPECT_EQ(gFileInfo(fiStatus, i), fsNormal);
        EXPECT_EQ(gFileInfo(fiBufferHead, i), -1);
        EXPECT_EQ(gFileInfo(fiTicked, i), 0);
        EXPECT_EQ(gFileInfo(fiTemporary, i), state == rsIdle ? 1 : 0);
    }
}

TEST_F(Tables, IdleAddFindsAnExistingEntryOfTheSameDirectory) {
    basRedimFilesArrays(0, false);
    gRunState = rsBuildingList;
    const int32_t a = basAddFileToList("a.txt", 1, 10, date);
    // During a scan every call adds.
    EXPECT_EQ(basAddFileToList("a.txt", 1, 10, date), 2);
    gRunState = rsIdle;
    // Under rsIdle a name already in the same directory returns that entry and adds nothing, even
    // with another size.
    EXPECT_EQ(basAddFileToList("a.txt", 1, 99, date), a);
    EXPECT_EQ(gNumFiles, 2);
    // Names compare exactly, as the file system does; other directories are other files.
    EXPECT_EQ(basAddFileToList("A.TXT", 1, 10, date), 3);
    EXPECT_EQ(basAddFileToList("a.txt", 2, 10, date), 4);
    // The second "A.TXT" add finds entry 3, made two calls earlier.
    EXPECT_EQ(basAddFileToList("A.TXT", 1, 10, date), 3);
    EXPECT_EQ(gNumFiles, 4);
}

TEST_F(Tables, IdleLookUpFollowsChangesOfTheTable) {
    basRedimFilesArrays(0, false);
    gRunState = rsIdle;
    basAddFileToList("x", 1, 1, date);
    basAddFileToList("y", 1, 1, date);
    // The table is reordered by other code; the look-up still finds the moved entries.
    std::swap(gFileNames[1], gFileNames[2]);
    // basFileTableChanged is called after the hand-made reorder; the idle look-ups that follow
    // give the new positions.
    basFileTableChanged();
    EXPECT_EQ(basAddFileToList("x", 1, 1, date), 2);
    EXPECT_EQ(basAddFileToList("y", 1, 1, date), 1);
    // Entries appended outside rsIdle are found too.
    gRunState = rsBuildingList;
    basAddFileToList("z", 1, 1, date);
    gRunState = rsIdle;
    EXPECT_EQ(basAddFileToList("z", 1, 1, date), 3);
}

TEST_F(Tables, RedimWithAndWithoutKeep) {
    basRedimFilesArrays(3, false);
    // gFileLocalCopyBlocks is indexed by two values; a redim without keep fills it with -1.
    EXPECT_EQ(gFileLocalCopyBlocks(1, 3), -1);
    EXPECT_EQ(gFileLocalCopyBlocks(2, 3), -1);
    gFileNames[2] = "kept";
    basRedimFilesArrays(10, true);
    EXPECT_EQ(gFileNames[2], "kept");
    // Growing with keep leaves old cells as they were and fills the new ones with 0, and new dates
    // are empty.
    EXPECT_EQ(gFileLocalCopyBlocks(1, 3), -1);
    EXPECT_EQ(gFileLocalCopyBlocks(1, 8), 0);
    EXPECT_EQ(gFileLocalCopyBlocks(2, 8), 0);
    EXPECT_TRUE(gFileDates[8].isEmpty());
}

TEST_F(Tables, DirectoriesAreFoundByExactPath) {
    gRunState = rsBuildingList;
    bool found = true;
    // A new path returns its record with found false, and the first add sizes the directory table
    // to 8192.
    EXPECT_EQ(basAddDirToList("/a", "D", -1, found), 1);
    EXPECT_FALSE(found);
    EXPECT_EQ(gDirList.ubound(), 8192);
    EXPECT_EQ(basAddDirToList("/A", "D", -1, found), 2);
    EXPECT_FALSE(found);
    // Another kind or parent returns the first record unchanged.
    EXPECT_EQ(basAddDirToList("/a", "Z", 2, found), 1);
    EXPECT_TRUE(found);
    // The repeat add left the first record's kind 'D' and parent -1.
    EXPECT_EQ(gDirList[1], (DirRecord{"/a", 'D', -1, false}));
    gRunState = rsIdle;
    // Only the first character of the kind text is stored, and an add under rsIdle marks the
    // record Temporary.
    EXPECT_EQ(basAddDirToList("/b", "Dx", 1, found), 3);
    EXPECT_EQ(gDirList[3], (DirRecord{"/b", 'D', 1, true}));
    EXPECT_EQ(gNumDirs, 3);
}

TEST_F(Tables, DirectoryLookUpFollowsRewrittenRecords) {
    bool found = false;
    for (int i = 0; i < 100; ++i) basAddDirToList("/d" + std::to_string(i), "D", -1, found);
    // Compact the table by hand, as a removal does, and add a twin of a moved path.
    for (int i = 1; i <= 50; ++i) gDirList.set(i, gDirList[i + 50]);
    gDirList.redim(50, true);
    gNumDirs = 50;
    // After the compaction record i holds "/d" followed by i + 49, so "/d60" sits at 11 and "/d5"
    // is gone; find follows set and redim with no other call.
    EXPECT_EQ(gDirList.find("/d60"), 11);
    EXPECT_EQ(gDirList.find("/d5"), -1);
    EXPECT_EQ(basAddDirToList("/d99", "D", -1, found), 50);
    EXPECT_TRUE(found);
    EXPECT_EQ(basAddDirToList("/d5", "D", -1, found), 51);
    EXPECT_FALSE(found);
    // After setPath the look-up knows only the new path of record 51.
    gDirList.setPath(51, "/renamed");
    EXPECT_EQ(gDirList.find("/d5"), -1);
    EXPECT_EQ(gDirList.find("/renamed"), 51);
}

TEST_F(Tables, DirectoryTextOfFilesAndArchiveEntries) {
    bool found = false;
    const int32_t dir = basAddDirToList("/data", "D", -1, found);
    const int32_t zip = basAddDirToList("/data/a.zip", "Z", dir, found);
    gDirList.redim(10, true);
    // Records 3 and 4 are archive entries ('z') under the zip record, with paths inside the
    // archive.
    gDirList.set(3, DirRecord{"docs/sub", 'z', zip, false});
    gDirList.set(4, DirRecord{"", 'z', zip, false});
    gNumDirs = 4;
    basRedimFilesArrays(0, false);
    gRunState = rsBuildingList;
    basAddFileToList("plain.txt", dir, 1, date);
    basAddFileToList("inner.txt", 3, 1, date);
    basAddFileToList("root.txt", 4, 1, date);
    // A plain directory gives its path; an archive entry gives the archive path, " >> " and its
    // inner path, and an empty inner path gives the archive path alone.
    EXPECT_EQ(basGetDirnameFromFilenum(1), "/data");
    EXPECT_EQ(basGetDirnameFromFilenum(2), "/data/a.zip >> docs/sub");
    EXPECT_EQ(basGetDirnameFromFilenum(3), "/data/a.zip");
}

TEST_F(Tables, DirectoryTextOfABadFileNumberIsReported) {
    test::ScriptedMessageService messages;
    basRedimFilesArrays(0, false);
    // File 5 lies beyond a table resized to 0, so the call shows subscript out of range (9) and
    // returns empty text.
    EXPECT_EQ(basGetDirnameFromFilenum(5), "");
    ASSERT_EQ(messages.prompts().size(), 1u);
    EXPECT_EQ(messages.prompts()[0],
              "Procedure error in 'basGetDirnameFromFilenum'.  Reason: Subscript out of "
              "range(9).");
}

TEST_F(Tables, ResetLocalFilesListClearsEveryPath) {
    basRedimFilesArrays(0, false);
    gRunState = rsBuildingList;
    basAddFileToList("a", 1, 1, date);
    basAddFileToList("b", 1, 1, date);
    gFileLocalCopies[1] = "/tmp/TMP1";
    gFileLocalCopies[2] = "/tmp/TMP2";
    basResetLocalFilesList();
    EXPECT_EQ(gFileLocalCopies[1], "");
    EXPECT_EQ(gFileLocalCopies[2], "");
}

TEST_F(Tables, StartUpSizes) {
    basInitTables();
    // The file, directory, match group and pointer tables start empty, while gProfileDirs and
    // gZipTOC start at 128 and gExtensionList at 32.
    EXPECT_EQ(gFileNames.ubound(), 0);
    EXPECT_EQ(gDirList.ubound(), 0);
    EXPECT_EQ(gMatchGroupInfo.ubound(), 0);
    EXPECT_EQ(gFilePointerArray.ubound(), 0);
    EXPECT_EQ(gProfileDirs.ubound(), 128);
    EXPECT_EQ(gZipTOC.ubound(), 128);
    EXPECT_EQ(gExtensionList.ubound(), 32);
}

TEST(DateTimes, CivilRoundTripAndParts) {
    // 2024-02-29 checks that a leap day survives the round trip.
    const DateTime t = DateTime::fromCivil({2024, 2, 29, 23, 59, 58});
    const CivilTime c = t.civil();
    EXPECT_EQ(c.year, 2024);
    EXPECT_EQ(c.month, 2);
    EXPECT_EQ(c.day, 29);
    EXPECT_EQ(c.second, 58);
    EXPECT_EQ(t.isoText(), "2024-02-29 23:59:58");
    EXPECT_TRUE(DateTime::fromCivil({2024, 1, 1, 0, 0, 0}).isMidnight());
    // 1899-12-30 counts as the zero date at any time of day, a default DateTime does not, and a
    // time one day before it still prints as a normal date.
    EXPECT_TRUE(DateTime::fromCivil({1899, 12, 30, 10, 0, 0}).hasZeroDate());
    EXPECT_FALSE(DateTime().hasZeroDate());
    EXPECT_EQ(DateTime::fromCivil({1899, 12, 29, 12, 0, 0}).isoText(), "1899-12-29 12:00:00");
}

}  // namespace
}  // namespace varnick
