#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/helpers.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/block_cache.h"
#include "engine/content.h"
#include "engine/scan_display.h"
#include "engine/scan_values.h"
#include "engine/startup.h"
#include "store/temp_files.h"
#include "support/scripted_messages.h"
#include "support/test_bytes.h"
#include "support/test_home.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;

using test::changedAt;
using test::pattern;

class RecordingDisplay final : public ScanDisplay {
  public:
    RecordingDisplay() { setScanDisplay(this); }
    ~RecordingDisplay() override { setScanDisplay(nullptr); }
    bool isMinimized() const override { return false; }
    void setCaption(const std::string&) override {}
    void repaint() override {}
    void setScanStatus(const std::string& text) override { status.push_back(text); }
    void setCurrentFile(const std::string&) override {}
    double currentFileWidth() const override { return 0; }
    double measureText(const std::string&) const override { return 0; }
    void setElapsedTime(const std::string&) override {}
    void setRemainingTime(const std::string&) override {}
    void setEstimatedTime(const std::string&) override {}
    void setBufferReads(const std::string&) override {}
    void setLocalFileReads(const std::string&) override {}
    void setRemoteFileReads(const std::string&) override {}
    std::vector<std::string> status;
};

// A directory of files in the file table, with the scan settings a comparison pass runs under.
class Content : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Main());
        gRunState = rsComparing;
        dir_ = home_.path() + "/files";
        fs::create_directory(dir_);
        bool found = false;
        dirNum_ = basAddDirToList(dir_, "D", 0, found);
        gScanFileBufferSize = 256;
        gScanContentMatchingPercent = 100;
        gTransferLocallyActive = false;
        gTempSpaceUsedKB = 0;
        gTempSpaceMaxKB = 50 * 1024;
        gTempFileCounter = 1;
        basSizeBlockCache(10);
    }

    int32_t addFile(const std::string& name, const std::string& content) {
        test::writeFile(dir_ + "/" + name, content);
        return basAddFileToList(name, dirNum_, static_cast<int64_t>(content.size()), DateTime());
    }
    std::string path(int32_t file) const { return dir_ + "/" + gFileNames[file]; }
    std::string log() const { return home_.read("varnick.log"); }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    int16_t compare(int32_t f1, int32_t f2, int32_t remaining = 2) {
        return basCompareFileContent(f1, f2, remaining);
    }
    // A group of the files first..last, with the pool full so that every block read from a
    // file goes to a local copy.
    void startGroupWithFullPool(int32_t first, int32_t last) {
        const int32_t holder = addFile("holder" + std::to_string(first), "h");
        basSizeBlockCache(1);
        basLLInitializeBuffer(first, last);
        gFileInfo(fiBufferHead, holder) = -1;
        ASSERT_NE(basLLWriteBuffer(holder, 0, "h"), -1);
        gTransferLocallyActive = true;
    }
    // What the pairwise comparison does when a primary is finished.
    static void finishPrimary(int32_t p, int32_t& remaining) {
        if (!gFileLocalCopies[p].empty()) {
            basDeleteTempFile(gFileLocalCopies[p]);
            gFileLocalCopies[p].clear();
            gFileLocalCopyBlocks(1, p) = gFileLocalCopyBlocks(2, p) = -1;
        }
        if (remaining > 2) basLLRemoveFileFromBuffer(p, remaining);
    }
    static std::pair<int32_t, int32_t> range(int32_t file) {
        return {gFileLocalCopyBlocks(1, file), gFileLocalCopyBlocks(2, file)};
    }

    test::TestHome home_;
    test::ScriptedMessageService messages_;
    std::string dir_;
    int32_t dirNum_ = 0;
};

TEST_F(Content, PairsDifferingAnywhereAreFoundWithTheLeastReading) {
    // Block size 256. From 51 blocks on, step 50 compares the last 256 bytes of both files.
    struct Case {
        const char* what;
        int32_t blocks;
        int64_t differsAt;  // byte offset, -1 = equal
        int16_t atFull;     // result with 100 % required
        int16_t atTwenty;   // result with 20 % required
        int64_t reads;      // blocks read from the files, both together
    };
    const Case cases[] = {
        {"equal, each block read once", 200, -1, 100, 100, 400},
        {"first block", 200, 3, 0, 0, 2},
        {"last byte, found by the tail check", 200, 200 * 256 - 1, 0, 24, 102},
        {"block 50, right after the tail check", 200, 50 * 256 + 7, 0, 25, 104},
        {"middle block", 200, 100 * 256, 0, 50, 204},
        {"ten blocks, last block", 10, 9 * 256 + 255, 0, 80, 20},
        {"ten blocks, equal", 10, -1, 100, 100, 20},
        {"one short block", 1, 99, 0, 0, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const int16_t percent : {int16_t{100}, int16_t{20}}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(percent) + "%");
            const std::string a =
                pattern(static_cast<size_t>(c.blocks) * 256 - (c.blocks == 1 ? 156 : 0));
            const std::string b =
                c.differsAt < 0 ? a : changedAt(a, static_cast<size_t>(c.differsAt));
            const int32_t f1 = addFile("a" + std::to_string(++n), a);
            const int32_t f2 = addFile("b" + std::to_string(n), b);
            gScanContentMatchingPercent = percent;
            gRemoteFileReads = gBufferReads = gLocalFileReads = 0;
            EXPECT_EQ(compare(f1, f2), percent == 100 ? c.atFull : c.atTwenty);
            EXPECT_EQ(gRemoteFileReads, c.reads);
            EXPECT_EQ(gBufferReads + gLocalFileReads, 0);
            EXPECT_EQ(gFileInfo(fiStatus, f1), fsNormal);
            EXPECT_EQ(gFileInfo(fiStatus, f2), fsNormal);
        }
    }
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(Content, TheShareMustExceedTheRequiredPercentage) {
    // Ten blocks differing in the last: the last equal step (block 8) stands for 80 %.
    const std::string a = pattern(2560);
    const int32_t f1 = addFile("a", a);
    const int32_t f2 = addFile("b", changedAt(a, 2559));
    for (const auto& [percent, expected] :
         {std::pair<int16_t, int16_t>{79, 80}, {80, 0}, {0, 80}, {100, 0}}) {
        gScanContentMatchingPercent = percent;
        EXPECT_EQ(compare(f1, f2), expected) << percent;
    }
}

TEST_F(Content, ContentIsEqualOnlyForFilesOfEqualLength) {
    const int32_t empty1 = addFile("empty1", "");
    const int32_t empty2 = addFile("empty2", "");
    const int32_t one = addFile("one", "x");
    const std::string text = pattern(3000);
    const int32_t start = addFile("start", text.substr(0, 1000));
    const int32_t whole = addFile("whole", text);
    gScanContentMatchingPercent = 1;
    EXPECT_EQ(compare(empty1, empty2), 100);
    EXPECT_EQ(compare(empty1, one), 0);
    EXPECT_EQ(compare(one, empty1), 0);
    EXPECT_EQ(compare(start, whole), 0);  // a file is no duplicate of one that begins with it
    EXPECT_EQ(compare(whole, start), 0);
    EXPECT_EQ(gRemoteFileReads, 0);
    for (int32_t f = 1; f <= gNumFiles; ++f) EXPECT_EQ(gFileInfo(fiStatus, f), fsNormal);
}

TEST_F(Content, AFileChangedSinceTheWalkBecomesUnreadable) {
    enum Side { kFirst, kSecond };
    struct Case {
        const char* what;
        Side side;
        void (*change)(const std::string& path);
    };
    const Case cases[] = {
        {"deleted", kSecond, [](const std::string& p) { fs::remove(p); }},
        {"shortened", kFirst, [](const std::string& p) { fs::resize_file(p, 1000); }},
        {"grown", kSecond, [](const std::string& p) { fs::resize_file(p, 5000); }},
        {"replaced by a folder", kFirst,
         [](const std::string& p) {
             fs::remove(p);
             fs::create_directory(p);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = pattern(4000);
        const int32_t f1 = addFile("x" + std::to_string(++n), text);
        const int32_t f2 = addFile("y" + std::to_string(n), text);
        const int32_t changed = c.side == kFirst ? f1 : f2;
        const int32_t other = c.side == kFirst ? f2 : f1;
        c.change(path(changed));
        gScanContentMatchingPercent = 1;
        EXPECT_EQ(compare(f1, f2), 0);
        EXPECT_EQ(gFileInfo(fiStatus, changed), fsUnreadable);
        EXPECT_EQ(gFileInfo(fiStatus, other), fsNormal);
        EXPECT_EQ(count(log(), " - Error reading from file " + path(changed) + "\r\n"), 1u);
    }
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(Content, AFileReplacedByAPipeDoesNotStopTheScan) {
    // Opening a pipe for reading waits for a writer that never comes. The comparison runs in a
    // child process whose alarm ends it should it ever wait.
    const std::string text = pattern(4000);
    const int32_t f1 = addFile("x", text);
    const int32_t f2 = addFile("y", text);
    fs::remove(path(f2));
    ASSERT_EQ(::mkfifo(path(f2).c_str(), 0600), 0);
    gScanContentMatchingPercent = 1;
    EXPECT_EXIT(
        {
            ::alarm(30);
            const bool ok = compare(f1, f2) == 0 && gFileInfo(fiStatus, f2) == fsUnreadable &&
                            gFileInfo(fiStatus, f1) == fsNormal;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Content, AFileShortenedWhileItIsReadGivesAReadError) {
    // Larger than the first read-ahead, so the later blocks need a read of their own.
    const std::string text = pattern(300 * 1024);
    const int32_t f = addFile("f", text);
    ContentHandle file;
    ContentHandle copy;
    std::string_view block;
    bool error = false;
    basCompareFileContentReadBlock(f, 0, block, error, file, copy, 2);
    ASSERT_FALSE(error);
    EXPECT_EQ(block, std::string_view(text).substr(0, 256));
    fs::resize_file(path(f), 200 * 1024 + 100);
    basCompareFileContentReadBlock(f, 800, block, error, file, copy, 2);  // bytes 204800..205055
    EXPECT_TRUE(error);
    EXPECT_EQ(count(log(), "Error reading from file " + path(f)), 1u);
}

TEST_F(Content, GroupBlocksAreHeldInTheCacheAndInLocalCopies) {
    // Three equal files of 12 full blocks and one of 100 bytes, block size 1 KB, 10 nodes.
    gScanFileBufferSize = 1024;
    const std::string text = pattern(12 * 1024 + 100);
    const int32_t f1 = addFile("one", text);
    const int32_t f2 = addFile("two", text);
    const int32_t f3 = addFile("three", text);
    basLLInitializeBuffer(f1, f3);
    gTransferLocallyActive = true;
    int32_t remaining = 3;

    // The first comparison caches 5 blocks of each file, then copies the rest.
    EXPECT_EQ(basCompareFileContent(f1, f2, remaining), 100);
    EXPECT_EQ(gRemoteFileReads, 26);
    EXPECT_EQ(gBufferReads, 0);
    EXPECT_EQ(gLocalFileReads, 0);
    EXPECT_NE(basLLFindBlock(f1, 4), -1);
    EXPECT_EQ(basLLFindBlock(f1, 5), -1);
    EXPECT_EQ(range(f1), std::make_pair(5, 12));
    EXPECT_EQ(range(f2), std::make_pair(5, 12));
    EXPECT_EQ(gFileLocalCopies[f1], gTempDir + "/TMP1");
    EXPECT_EQ(test::readFile(gFileLocalCopies[f1]), text.substr(5 * 1024));
    EXPECT_EQ(test::readFile(gFileLocalCopies[f2]), text.substr(5 * 1024));
    // Each copy counts what it takes on disk: 7 KB + 100 bytes in whole allocation units.
    const int64_t copyOf7KB = basTempSpaceKBForLength(7 * 1024 + 100);
    const int64_t copyOf12KB = basTempSpaceKBForLength(12 * 1024 + 100);
    EXPECT_EQ(gTempSpaceUsedKB, 2 * copyOf7KB);

    // The primary's next comparison takes its blocks from memory and from its copy.
    EXPECT_EQ(basCompareFileContent(f1, f3, remaining), 100);
    EXPECT_EQ(gBufferReads, 5);
    EXPECT_EQ(gLocalFileReads, 8);
    EXPECT_EQ(gRemoteFileReads, 26 + 13);
    EXPECT_EQ(range(f3), std::make_pair(0, 12));
    EXPECT_EQ(test::readFile(gFileLocalCopies[f3]), text);
    EXPECT_EQ(gTempSpaceUsedKB, 2 * copyOf7KB + copyOf12KB);  // and 12 KB + 100 bytes

    // With two files left the cache is not used and nothing new is kept.
    finishPrimary(f1, remaining);
    EXPECT_EQ(remaining, 2);
    EXPECT_EQ(gTempSpaceUsedKB, copyOf7KB + copyOf12KB);
    EXPECT_EQ(basCompareFileContent(f2, f3, remaining), 100);
    EXPECT_EQ(gBufferReads, 5);
    EXPECT_EQ(gRemoteFileReads, 39 + 13);  // f2 from the start: its copy holds only 5..12
    EXPECT_EQ(gLocalFileReads, 8 + 13);
    EXPECT_EQ(gTempSpaceUsedKB, copyOf7KB + copyOf12KB);
    EXPECT_FALSE(basFileExists(gTempDir + "/TMP4"));
    finishPrimary(f2, remaining);
    finishPrimary(f3, remaining);
    EXPECT_EQ(gTempSpaceUsedKB, 0);
    EXPECT_TRUE(messages_.messages().empty());
}

TEST_F(Content, ALocalCopyGrowsOnlyWithTheBlockAfterItsLast) {
    gScanFileBufferSize = 1024;
    const std::string text = pattern(13 * 1024);
    const int32_t f1 = addFile("one", text);
    const int32_t f2 = addFile("two", changedAt(text, 9 * 1024 + 1));
    const int32_t f3 = addFile("three", text);
    basLLInitializeBuffer(f1, f3);
    gTransferLocallyActive = true;
    int32_t remaining = 3;
    EXPECT_EQ(basCompareFileContent(f1, f2, remaining), 0);
    EXPECT_EQ(range(f1), std::make_pair(5, 9));
    // Blocks 10..12 come from the file after the copy's blocks and are appended to it.
    EXPECT_EQ(basCompareFileContent(f1, f3, remaining), 100);
    EXPECT_EQ(gBufferReads, 5);
    EXPECT_EQ(gLocalFileReads, 5);
    EXPECT_EQ(range(f1), std::make_pair(5, 12));
    EXPECT_EQ(test::readFile(gFileLocalCopies[f1]), text.substr(5 * 1024));

    // A range left without its copy (the path was cleared) is not trusted: the file is read
    // itself and a new copy starts with the block it is created for.
    finishPrimary(f1, remaining);
    gFileLocalCopies[f3].clear();  // range 0..12 stays behind
    const int32_t f4 = addFile("four", text);
    startGroupWithFullPool(f3, f4);
    remaining = 3;
    EXPECT_EQ(basCompareFileContent(f3, f4, remaining), 100);
    EXPECT_EQ(gFileInfo(fiStatus, f3), fsNormal);
    EXPECT_EQ(range(f3), std::make_pair(0, 12));
    EXPECT_EQ(test::readFile(gFileLocalCopies[f3]), text);
}

TEST_F(Content, CopyingStopsAtTheTempSpaceLimit) {
    // Block size 8 KB and a limit of 1 MB: 127 blocks are copied, the 128th would reach it.
    gScanFileBufferSize = 8192;
    gTempSpaceMaxKB = 1024;
    const std::string text = pattern(130 * 8192);
    const int32_t f1 = addFile("one", text);
    const int32_t f2 = addFile("two", text);
    const int32_t f3 = addFile("three", text);
    startGroupWithFullPool(f1, f3);
    int32_t remaining = 3;
    EXPECT_EQ(basCompareFileContent(f1, f2, remaining), 100);
    EXPECT_EQ(gTempSpaceUsedKB, 1016);
    EXPECT_EQ(range(f1), std::make_pair(0, 63));
    EXPECT_EQ(range(f2), std::make_pair(0, 62));
    EXPECT_EQ(test::readFile(gFileLocalCopies[f1]), text.substr(0, 64 * 8192));

    // The next comparison reads blocks 0..49 from the copy; the tail check at step 50 opens the
    // file itself, which then serves the rest.
    EXPECT_EQ(basCompareFileContent(f1, f3, remaining), 100);
    EXPECT_EQ(gLocalFileReads, 50);
    EXPECT_EQ(range(f1), std::make_pair(0, 63));
    EXPECT_EQ(gTempSpaceUsedKB, 1016);
    EXPECT_FALSE(basFileExists(gTempDir + "/TMP3"));
    finishPrimary(f1, remaining);
    EXPECT_EQ(gTempSpaceUsedKB, 1016 - 512);
}

// A copy counts the allocation units it takes on disk (commonly 4 KB), not its length: with
// blocks of 512 bytes and room for one unit and a KB, the first copy takes a unit with its first
// block and grows inside it for free up to its eighth block; the second copy and a second unit
// would reach the limit.
TEST_F(Content, SmallBlocksAreCountedAgainstTheLimitToo) {
    gScanFileBufferSize = 512;
    const int64_t unitKB = basTempSpaceKBForLength(1);
    const int32_t blocksPerUnit = static_cast<int32_t>(unitKB * 1024 / 512);
    gTempSpaceMaxKB = unitKB + 1;
    const std::string text = pattern(static_cast<size_t>(blocksPerUnit + 4) * 512);
    const int32_t f1 = addFile("one", text);
    const int32_t f2 = addFile("two", text);
    startGroupWithFullPool(f1, f2);
    int32_t remaining = 3;
    EXPECT_EQ(basCompareFileContent(f1, f2, remaining), 100);
    EXPECT_EQ(range(f1), std::make_pair(0, blocksPerUnit - 1));
    EXPECT_EQ(range(f2), std::make_pair(-1, -1));
    EXPECT_EQ(gTempSpaceUsedKB, unitKB);
    struct stat st {};
    ASSERT_EQ(::stat(gFileLocalCopies[f1].c_str(), &st), 0);
    EXPECT_EQ(basTempSpaceKB(st), unitKB);
    finishPrimary(f1, remaining);
    finishPrimary(f2, remaining);
    EXPECT_EQ(gTempSpaceUsedKB, 0);
}

// Many small files: each copy of 10 bytes takes a whole allocation unit on disk, so a limit of
// three units and a KB holds three copies and no more, however many files are compared.
TEST_F(Content, CopiesOfManySmallFilesKeepTheLimit) {
    gScanFileBufferSize = 1024;
    const int64_t unitKB = basTempSpaceKBForLength(10);
    gTempSpaceMaxKB = 3 * unitKB + 1;
    std::vector<int32_t> files;
    for (int i = 0; i < 20; ++i)
        files.push_back(addFile("small" + std::to_string(i), "ten bytes!"));
    startGroupWithFullPool(files.front(), files.back());
    int32_t remaining = 20;
    for (size_t i = 1; i < files.size(); ++i) {
        EXPECT_EQ(basCompareFileContent(files[0], files[i], remaining), 100);
        EXPECT_LT(gTempSpaceUsedKB, gTempSpaceMaxKB);
    }
    int copies = 0;
    for (const int32_t f : files) copies += gFileLocalCopies[f].empty() ? 0 : 1;
    EXPECT_EQ(copies, 3);
    EXPECT_EQ(gTempSpaceUsedKB, 3 * unitKB);
}

TEST_F(Content, ATempDirectoryThatFailsIsReportedOncePerScan) {
    const std::string text = pattern(4000);
    const int32_t f1 = addFile("one", text);
    const int32_t f2 = addFile("two", text);
    const int32_t f3 = addFile("three", text);
    startGroupWithFullPool(f1, f3);
    fs::remove_all(gTempDir);
    int32_t remaining = 3;
    EXPECT_EQ(basCompareFileContent(f1, f2, remaining), 100);
    EXPECT_EQ(basCompareFileContent(f1, f3, remaining), 100);
    EXPECT_EQ(basCompareFileContent(f2, f3, remaining), 100);
    EXPECT_EQ(count(log(), " - Error writting to temp file " + gTempDir + "\r\n"), 1u);
    EXPECT_EQ(messages_.prompts(),
              std::vector<std::string>{
                  "Procedure error in 'basOpenTempFile'.  Reason: File not found(53)."});
    for (const int32_t f : {f1, f2, f3}) {
        EXPECT_EQ(gFileInfo(fiStatus, f), fsNormal);
        EXPECT_EQ(gFileLocalCopies[f], "");
    }
}

TEST_F(Content, ACopyThatIsGoneMakesItsFileUnreadable) {
    const std::string text = pattern(2000);
    const int32_t f1 = addFile("one", text);
    const int32_t f2 = addFile("two", text);
    gFileLocalCopies[f1] = gTempDir + "/TMP5";
    gFileLocalCopyBlocks(1, f1) = 0;
    gFileLocalCopyBlocks(2, f1) = 7;
    EXPECT_EQ(compare(f1, f2), 0);
    EXPECT_EQ(gFileInfo(fiStatus, f1), fsUnreadable);
    const std::string lines = log();
    EXPECT_EQ(count(lines, " - Error getting file length from file " + gTempDir + "/TMP5\r\n"), 1u);
    EXPECT_EQ(count(lines, " - Error reading from file " + gTempDir + "/TMP5\r\n"), 1u);
}

TEST_F(Content, ArchiveEntriesAreComparedThroughTheirCopies) {
    const std::string text = pattern(3000);
    bool found = false;
    const int32_t archive = basAddDirToList(dir_ + "/a.zip", "Z", dirNum_, found);
    const int32_t folder = basAddDirToList("docs", "z", archive, found);
    const int32_t entry = basAddFileToList("e.txt", folder, 3000, DateTime());
    const int32_t plain = addFile("plain", text);
    const std::string copy = home_.write("temp/TMP1", text);
    gFileLocalCopies[entry] = copy;
    gFileLocalCopyBlocks(1, entry) = 0;
    gFileLocalCopyBlocks(2, entry) = 11;
    EXPECT_EQ(compare(entry, plain), 100);
    EXPECT_EQ(gLocalFileReads, 12);
    EXPECT_EQ(gRemoteFileReads, 12);

    // An entry that cannot be extracted cannot be compared.
    const int32_t lost = basAddFileToList("lost.txt", folder, 3000, DateTime());
    EXPECT_EQ(compare(plain, lost), 0);
    EXPECT_EQ(gFileInfo(fiStatus, lost), fsUnreadable);
    EXPECT_EQ(gFileInfo(fiStatus, plain), fsNormal);
}

TEST_F(Content, AnArchiveEntryChangedSinceTheWalkBecomesUnreadable) {
    // The walk listed e.txt with 3000 bytes; the archive has been rewritten since.
    const std::string text = pattern(3000);
    const int32_t plain = addFile("plain", text);
    bool found = false;
    const struct {
        const char* what;
        std::string now;
    } cases[] = {
        {"grown", text + "and more"},
        {"shortened", text.substr(0, 2000)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zipPath = dir_ + "/a" + std::to_string(++n) + ".zip";
        int err = 0;
        zip_t* za = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(za, nullptr);
        // A folder of its own per archive: folder records are found by their path.
        const std::string folderName = "docs" + std::to_string(n);
        ASSERT_GE(zip_file_add(za, (folderName + "/e.txt").c_str(),
                               zip_source_buffer(za, c.now.data(), c.now.size(), 0), 0),
                  0);
        ASSERT_EQ(zip_close(za), 0);
        const int32_t archive = basAddDirToList(zipPath, "Z", dirNum_, found);
        const int32_t folder = basAddDirToList(folderName, "z", archive, found);
        const int32_t entry = basAddFileToList("e.txt", folder, 3000, DateTime());
        gScanContentMatchingPercent = 1;
        EXPECT_EQ(compare(entry, plain), 0);
        EXPECT_EQ(gFileInfo(fiStatus, entry), fsUnreadable);
        EXPECT_EQ(gFileInfo(fiStatus, plain), fsNormal);
        // Nothing of the changed entry is kept.
        EXPECT_EQ(gFileLocalCopies[entry], "");
        EXPECT_EQ(gTempSpaceUsedKB, 0);
        EXPECT_FALSE(basFileExists(gTempDir + "/TMP" + std::to_string(n)));
        EXPECT_EQ(
            count(log(), " - Error reading from file " + zipPath + "/" + folderName + "/e.txt\r\n"),
            1u);
    }
}

TEST_F(Content, FilesLargerThanFourGiB) {
    // Sparse files of 5 GiB and 100 bytes that differ only in their last byte: the tail check
    // finds it at offsets beyond 32 bits without reading the files whole.
    const int64_t size = (int64_t{5} << 30) + 100;
    for (const char* name : {"big1", "big2"}) {
        const std::string p = dir_ + "/" + name;
        test::writeFile(p, "");
        fs::resize_file(p, static_cast<uintmax_t>(size));
        basAddFileToList(name, dirNum_, size, DateTime());
    }
    const int fd = ::open((dir_ + "/big2").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "!", 1, size - 1), 1);
    ::close(fd);
    gScanContentMatchingPercent = 100;
    EXPECT_EQ(compare(1, 2), 0);
    EXPECT_EQ(gRemoteFileReads, 102);
    EXPECT_EQ(gFileInfo(fiStatus, 1), fsNormal);
    EXPECT_EQ(gFileInfo(fiStatus, 2), fsNormal);
}

TEST_F(Content, LongComparisonsEndWithTheScanStatus) {
    RecordingDisplay display;
    const std::string ten = pattern(2560);
    const int32_t a = addFile("a", ten);
    const int32_t b = addFile("b", ten);
    const int32_t c = addFile("c", ten.substr(0, 2304));
    const int32_t d = addFile("d", ten.substr(0, 2304));
    EXPECT_EQ(compare(c, d), 100);  // nine steps
    EXPECT_TRUE(display.status.empty());
    EXPECT_EQ(messages_.pumps(), 0);
    EXPECT_EQ(compare(a, b), 100);  // ten steps
    EXPECT_EQ(display.status, std::vector<std::string>{"Scanning duplicates..."});
    EXPECT_EQ(messages_.pumps(), 1);
}

TEST_F(Content, AnUnexpectedErrorIsReportedAndAnswersZero) {
    const int32_t a = addFile("a", "same");
    const int32_t b = addFile("b", "same");
    gScanFileBufferSize = 0;
    EXPECT_EQ(compare(a, b), 0);
    gScanFileBufferSize = 256;
    EXPECT_EQ(compare(a, 999999), 0);  // no such file
    EXPECT_EQ(messages_.prompts(),
              (std::vector<std::string>{
                  "Procedure error in 'basCompareFileContent'.  Reason: Invalid procedure call or "
                  "argument(5).",
                  "Procedure error in 'basCompareFileContent'.  Reason: Subscript out of "
                  "range(9)."}));
    EXPECT_EQ(compare(a, b), 100);  // nothing is left open or half done
}

}  // namespace
}  // namespace varnick
