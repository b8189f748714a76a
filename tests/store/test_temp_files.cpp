/*
 * Exercises the temp-file routines of the store: opening a new or existing numbered copy, deleting
 * a copy and giving back its space, and removing folders left empty. Each test runs in a fresh
 * test home after Main() succeeds. Tests set the shared globals gTempDir, gTempFileCounter and
 * gTempSpaceUsedKB directly before a call and read them back after it. Error prompts are captured
 * by the scripted message service and log lines are read from varnick.log in the home, so a test
 * checks both what was reported and what stayed on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/helpers.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/startup.h"
#include "store/temp_files.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;

class TempFiles : public ::testing::Test {
  protected:
    // An assertion failure here ends the test before its body runs.
    void SetUp() override { ASSERT_TRUE(Main()); }
    // Built from the current gTempDir, so it follows any test that reassigns gTempDir.
    std::string temp(const std::string& relative) const { return gTempDir + "/" + relative; }
    // Read whole each time, so a search sees every line written so far.
    std::string log() const { return home_.read("varnick.log"); }
    test::TestHome home_;
    test::ScriptedMessageService messages_;
};

// With TMP1 and TMP2 taken and the counter at 1, the search passes over both and takes TMP3; the
// counter then points one past the name used, 4.
TEST_F(TempFiles, ANewCopyTakesTheFirstFreeNumber) {
    home_.write("temp/TMP1", "a");
    home_.write("temp/TMP2", "b");
    gTempFileCounter = 1;
    std::string path;
    const int16_t fd = basOpenTempFile(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(path, temp("TMP3"));
    EXPECT_EQ(gTempFileCounter, 4);
    // The returned descriptor is writable, and what is written appears under the returned path.
    ASSERT_EQ(::write(fd, "xyz", 3), 3);
    ::close(fd);
    EXPECT_EQ(test::readFile(path), "xyz");
    EXPECT_EQ(home_.read("temp/TMP1"), "a");
    EXPECT_EQ(home_.read("temp/TMP2"), "b");

    // A directory of that name is passed over as well.
    fs::create_directory(temp("TMP4"));
    // Cleared because a non-empty path makes basOpenTempFile open that existing file instead of
    // making a new one.
    path.clear();
    const int16_t fd2 = basOpenTempFile(path);
    ASSERT_GE(fd2, 0);
    ::close(fd2);
    // The counter starts at 4; TMP4 exists as a directory, so TMP5 is taken and the counter moves
    // to 6.
    EXPECT_EQ(path, temp("TMP5"));
    EXPECT_EQ(gTempFileCounter, 6);
}

// A given path is kept as is and opened without truncation: offset 1 reads 'b', and a write at
// offset 3 extends the file to abcd.
TEST_F(TempFiles, AnExistingCopyIsOpenedForReadingAndWriting) {
    const std::string path = home_.write("temp/TMP7", "abc");
    std::string p = path;
    const int16_t fd = basOpenTempFile(p);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(p, path);
    char c = 0;
    ASSERT_EQ(::pread(fd, &c, 1, 1), 1);
    EXPECT_EQ(c, 'b');
    ASSERT_EQ(::pwrite(fd, "d", 1, 3), 1);
    ::close(fd);
    EXPECT_EQ(test::readFile(path), "abcd");
    EXPECT_TRUE(messages_.messages().empty());
}

// Three failures, each returning -1 and prompting once, in order: a missing copy (53), a file
// outside the temp directory (75), and a new copy when gTempDir does not exist (53), which leaves
// the out path empty.
TEST_F(TempFiles, OpeningFailsForAMissingFileOrOneOutsideTheTempDirectory) {
    std::string missing = temp("TMP9");
    EXPECT_EQ(basOpenTempFile(missing), -1);
    const std::string outside = home_.write("other/TMP1", "keep");
    std::string p = outside;
    EXPECT_EQ(basOpenTempFile(p), -1);
    gTempDir = home_.path() + "/missing";
    std::string fresh;
    EXPECT_EQ(basOpenTempFile(fresh), -1);
    EXPECT_EQ(fresh, "");
    EXPECT_EQ(messages_.prompts(),
              (std::vector<std::string>{
                  "Procedure error in 'basOpenTempFile'.  Reason: File not found(53).",
                  "Procedure error in 'basOpenTempFile'.  Reason: Path/File access error(75).",
                  "Procedure error in 'basOpenTempFile'.  Reason: File not found(53)."}));
    EXPECT_EQ(test::readFile(outside), "keep");
}

TEST_F(TempFiles, DeletingACopyGivesItsSpaceBack) {
    const std::string copy = home_.write("temp/TMP3", std::string(5000, 'x'));
    home_.write("temp/TMP4", "other");
    // A file gives back what it takes on disk: its allocated blocks, not its length.
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    // Space is whole KB rounded up from st_blocks in 512-byte units: 10 blocks are 5120 bytes,
    // (5120+1023)/1024 = 5 KB.
    const int64_t copyKB = (static_cast<int64_t>(st.st_blocks) * 512 + 1023) / 1024;
    EXPECT_EQ(basTempSpaceKB(st), copyKB);
    EXPECT_GE(copyKB, basTempSpaceKBForLength(5000));
    // A known starting value lets the decrement by exactly copyKB be checked.
    gTempSpaceUsedKB = 100;
    basDeleteTempFile(copy);
    EXPECT_FALSE(basFileExists(copy));
    EXPECT_EQ(gTempSpaceUsedKB, 100 - copyKB);
    EXPECT_EQ(home_.read("temp/TMP4"), "other");
    EXPECT_TRUE(basDirExists(gTempDir));
    // A successful deletion logs nothing about a temp file.
    EXPECT_EQ(log().find("temp file"), std::string::npos);

    // A read-only file goes as well.
    const std::string readOnly = home_.write("temp/TMP5", std::string(2048, 'r'));
    ::chmod(readOnly.c_str(), 0444);
    // The stat is taken before deletion because the space given back is computed from it.
    ASSERT_EQ(::stat(readOnly.c_str(), &st), 0);
    const int64_t before = gTempSpaceUsedKB;
    basDeleteTempFile(readOnly);
    EXPECT_FALSE(basFileExists(readOnly));
    EXPECT_EQ(gTempSpaceUsedKB, before - basTempSpaceKB(st));
}

// Each path below is refused: empty, plainly outside, a sibling sharing the prefix (tempX), a
// differently cased TEMP, escapes through .., a symlink leading outside, and the temp directory
// itself with or without a trailing slash. Every refusal must leave the space count at 7, delete
// nothing and show no message.
TEST_F(TempFiles, OnlyPathsInsideTheTempDirectoryAreDeleted) {
    const std::string victim = home_.write("tempX/file", "keep");
    const std::string sibling = home_.write("temp/file", "keep too");
    const std::string outside = home_.write("other/TMP1", "keep");
    fs::create_symlink(home_.path() + "/other", temp("link"));
    gTempSpaceUsedKB = 7;
    const std::string upper = home_.path() + "/TEMP/file";
    home_.write("TEMP/file", "keep");
    for (const std::string& path :
         {std::string(), outside, victim, upper, temp("../other/TMP1"), temp("link/TMP1"),
          temp("sub/../../other/TMP1"), gTempDir, gTempDir + "/"}) {
        basDeleteTempFile(path);
        EXPECT_EQ(gTempSpaceUsedKB, 7) << path;
    }
    EXPECT_EQ(test::readFile(outside), "keep");
    EXPECT_EQ(test::readFile(victim), "keep");
    EXPECT_EQ(test::readFile(sibling), "keep too");
    EXPECT_EQ(home_.read("TEMP/file"), "keep");
    EXPECT_TRUE(basDirExists(gTempDir));
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(TempFiles, FoldersLeftEmptyAreRemovedUpToTheTempDirectory) {
    // An entry extracted to be opened lives in a folder of its own.
    const std::string alone = home_.write("temp/open1/inner/a.doc", "doc");
    // a.doc is the only entry of inner, and inner the only entry of open1, so both folders go
    // while gTempDir stays.
    basDeleteTempFile(alone);
    EXPECT_FALSE(fs::exists(temp("open1")));
    EXPECT_TRUE(basDirExists(gTempDir));

    // A folder that still holds something stays, and that is logged.
    const std::string shared = home_.write("temp/sub/x.dat", "x");
    home_.write("temp/sub/y.dat", "y");
    basDeleteTempFile(shared);
    EXPECT_FALSE(basFileExists(shared));
    EXPECT_TRUE(basFileExists(temp("sub/y.dat")));
    // The logged line ends with CRLF.
    EXPECT_NE(log().find(" - Error deleting directory " + temp("sub") + "\r\n"), std::string::npos);

    // A file that is already gone: nothing to do for it, its empty folder still goes.
    fs::create_directory(temp("gone"));
    // The file never existed; the call still removes its empty parent folder.
    basDeleteTempFile(temp("gone/TMP1"));
    EXPECT_FALSE(fs::exists(temp("gone")));
}

}  // namespace
}  // namespace varnick
