// Large groups of equal-size files: the pass sorts them into content classes and compares only
// files of one class; the sets must be exactly those of comparing every pair on its own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/helpers.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/block_cache.h"
#include "engine/compare.h"
#include "engine/content.h"
#include "engine/content_classes.h"
#include "engine/dir_handles.h"
#include "engine/file_ring.h"
#include "engine/helper_pool.h"
#include "engine/progress.h"
#include "engine/read_ahead.h"
#include "engine/scan_display.h"
#include "engine/scan_values.h"
#include "engine/startup.h"
#include "engine/zip.h"
#include "store/log.h"
#include "store/settings_vars.h"
#include "store/temp_files.h"
#include "support/deep_dirs.h"
#include "support/descriptors.h"
#include "support/fake_scan_display.h"
#include "support/scan_fixture.h"
#include "support/test_bytes.h"
#include "support/test_home.h"
#include "support/zip_writer.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;

using test::changedAt;
using test::pattern;

std::vector<int32_t> matchNums() {
    std::vector<int32_t> nums;
    for (int32_t i = 1; i <= gNumFiles; ++i) nums.push_back(gFileInfo(fiMatchNum, i));
    return nums;
}

constexpr int32_t kBlock = 256;

// Files of a table in two directories kept apart by a directory pair, cut into groups of equal
// size, with the settings of a content pass.
class ContentClasses : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Main());
        for (const char* sub : {"a", "b"}) {
            const std::string dir = home_.path() + "/" + sub;
            fs::create_directory(dir);
            bool found = false;
            dirs_.push_back(basAddDirToList(dir, "D", -1, found));
        }
        gScanFileBufferSize = kBlock;
        gTransferLocallyActive = false;
        gTempSpaceUsedKB = 0;
        gTempSpaceMaxKB = 50 * 1024;
        gTempFileCounter = 1;
        gMatchByContent = true;
        gMatchBySize = true;
    }

    // Adds a group of files of one size; dirOf picks the directory of the k-th file.
    void group(const std::vector<std::string>& contents, const std::vector<int>& dirOf = {0}) {
        const int32_t first = gNumFiles + 1;
        for (size_t k = 0; k < contents.size(); ++k) {
            const int32_t dir = dirs_[static_cast<size_t>(dirOf[k % dirOf.size()])];
            const std::string name = "f" + std::to_string(gNumFiles + 1);
            test::writeFile(gDirList[dir].Path + "/" + name, contents[k]);
            basAddFileToList(name, dir, static_cast<int64_t>(contents[k].size()), DateTime());
        }
        groups_.push_back({first, static_cast<int32_t>(contents.size())});
    }

    void setGroups() {
        gMatchGroupInfo.redim(static_cast<int32_t>(groups_.size()), false);
        for (size_t g = 0; g < groups_.size(); ++g) {
            gMatchGroupInfo(mgFirstFile, static_cast<int32_t>(g) + 1) = groups_[g].first;
            gMatchGroupInfo(mgFileCount, static_cast<int32_t>(g) + 1) = groups_[g].second;
        }
        gNumMatchGroups = static_cast<int32_t>(groups_.size());
    }

    void keepApart() {
        gProfileDirs.redim(128, false);
        gProfileDirs[1] = ProfileDirSpec{gDirList[dirs_[0]].Path, iePairFirst, "", true};
        gProfileDirs[2] = ProfileDirSpec{gDirList[dirs_[1]].Path, iePairSecond, "", true};
    }

    // Back to the state before the pass: no sets but the ones given, every file readable.
    void reset(const std::vector<std::pair<int32_t, int32_t>>& presetSets = {}) {
        for (int32_t i = 1; i <= gNumFiles; ++i) {
            gFileInfo(fiMatchNum, i) = kNoMatch;
            gFileInfo(fiStatus, i) = fsNormal;
            gFileInfo(fiBufferHead, i) = -1;
        }
        for (const auto& [file, num] : presetSets) gFileInfo(fiMatchNum, file) = num;
        gRunState = rsBuildingList;
        gStartMode = smNew;
        gDuplicateCount = 0;
        gCurrentMatchNum = 1000;
    }

    // Every primary of every group compared with each later file on its own, as a group of
    // two compares its files (no block cache): what the pass must find.
    void pairByPair() {
        for (int32_t g = 1; g <= gNumMatchGroups; ++g) {
            const int32_t first = gMatchGroupInfo(mgFirstFile, g);
            const int32_t last = first + gMatchGroupInfo(mgFileCount, g) - 1;
            if (gFileInfo(fiMatchNum, first) != kNoMatch) continue;
            for (int32_t p = first; p <= last; ++p) {
                bool matched = false;
                for (int32_t s = p + 1; s <= last; ++s) {
                    if (gFileInfo(fiMatchNum, s) != kNoMatch || gFileSizes[p] == 0) continue;
                    if (basCompareFilesCheckExclusion(p, s)) continue;
                    int32_t two = 2;
                    const bool match =
                        basCompareFileContent(p, s, two) >= gScanContentMatchingPercent;
                    if (match) {
                        if (!matched) gFileInfo(fiMatchNum, p) = ++gCurrentMatchNum;
                        matched = true;
                        gFileInfo(fiMatchNum, s) = gFileInfo(fiMatchNum, p);
                        ++gDuplicateCount;
                    }
                    if (gFileInfo(fiStatus, p) == fsUnreadable) break;
                }
            }
        }
    }

    test::TestHome home_;
    std::vector<int32_t> dirs_;
    std::vector<std::pair<int32_t, int32_t>> groups_;
};

// Groups shaped as the comparison meets them in real trees: many small files of one size with
// different contents and a few copies; files sharing their first and last blocks and differing
// in the middle; long files differing in their first byte, in block 50, in block 120 or in
// their last byte, larger ones alike; a partial last block; a file that changed its length since
// the walk; a primary already in a set of the name pass; many copies of one file. Each percentage
// and cache size finds the sets, match numbers and duplicate count of the pair-by-pair comparison.
TEST_F(ContentClasses, LargeGroupsFindWhatPairsOfTwoFind) {
    std::vector<std::string> small;
    for (const uint32_t seed : {1, 2, 3, 1, 4, 2, 5, 1, 6, 7, 3, 8})
        small.push_back(pattern(31, seed));
    group(small);

    const std::string head = pattern(kBlock, 40);
    const std::string tail = pattern(kBlock, 41);
    std::vector<std::string> middles;
    for (const uint32_t seed : {1, 2, 1, 3, 4, 3, 1, 5, 6, 7})
        middles.push_back(head + pattern(14 * kBlock, 50 + seed) + tail);
    group(middles, {0, 1, 1, 0, 0});

    const std::string base = pattern(200 * kBlock, 60);
    group({base, changedAt(base, base.size() - 1), base, changedAt(base, 50 * kBlock + 3),
           changedAt(base, 120 * kBlock), changedAt(base, base.size() - 1), changedAt(base, 0),
           base, changedAt(base, 120 * kBlock), changedAt(base, 50 * kBlock + 3)});

    const std::string odd = pattern(100 * kBlock + 17, 70);
    group({odd, changedAt(odd, odd.size() - 1), odd, changedAt(odd, 80 * kBlock), odd,
           changedAt(odd, 80 * kBlock), changedAt(odd, 30)},
          {0, 1});
    // Files too large to be read whole at their first look.
    const std::string large = pattern(300 * kBlock + 5, 90);
    group({large, changedAt(large, large.size() - 1), large, changedAt(large, 200 * kBlock),
           changedAt(large, 51 * kBlock), large, changedAt(large, 200 * kBlock),
           changedAt(large, large.size() - 1)},
          {0, 1, 0});

    // Many copies of one file among others: a primary compared with more than 32 files.
    std::vector<std::string> copies;
    for (int k = 0; k < 45; ++k)
        copies.push_back(pattern(3 * kBlock + 1, k % 9 == 4 ? 80 + k : 79));
    group(copies, {0, 0, 1});
    // A file whose length changed since the walk: it cannot be read.
    test::writeFile(gDirList[dirs_[0]].Path + "/" + gFileNames[2], pattern(40, 2));
    setGroups();
    const std::vector<std::pair<int32_t, int32_t>> preset = {{24, 7}, {36, 7}};

    for (const bool apart : {false, true}) {
        if (apart) keepApart();
        // Slow media: blocks read go to the block cache and to local copies.
        gTransferLocallyActive = apart;
        for (const int16_t percent : {100, 99, 90, 50, 25, 1}) {
            for (const int32_t pool : {100, 100000}) {
                SCOPED_TRACE(std::to_string(percent) + "% " + std::to_string(pool) + " buffers" +
                             (apart ? " kept apart, slow media" : ""));
                gScanContentMatchingPercent = percent;
                basSizeBlockCache(pool);
                reset(preset);
                gTransferLocallyActive = false;
                pairByPair();
                gTransferLocallyActive = apart;
                const std::vector<int32_t> expected = matchNums();
                const int32_t expectedDuplicates = gDuplicateCount;

                reset(preset);
                gBufferReads = gLocalFileReads = 0;
                basCompareFiles("SIZE");
                gTransferLocallyActive = false;
                // On slow media the second reads of a file come from the cache or its copy.
                if (apart) {
                    EXPECT_GT(gBufferReads + gLocalFileReads, 0);
                }
                EXPECT_EQ(matchNums(), expected);
                EXPECT_EQ(gDuplicateCount, expectedDuplicates);
                EXPECT_EQ(gRestartPoint, rpNone);
                EXPECT_EQ(gFileInfo(fiStatus, 2), fsUnreadable);
                // Every local copy was deleted when its file had finished as primary.
                EXPECT_EQ(gTempSpaceUsedKB, 0);
            }
        }
    }
}

// Archive entries of a large group whose copies do not fit in the temp space beside a local copy
// that the group's first file holds: their extraction is refused while the classes are read, so
// their classes are unknown. Once the first file has finished as primary and its copy is gone,
// they are compared as later primaries and secondaries, extracted again, and every pair of equal
// entries is found; an entry that differs joins nothing.
TEST_F(ContentClasses, EntriesRefusedForTempSpaceAreComparedOnceSpaceIsFree) {
    const size_t size = 20 * 1024;
    const std::string a = pattern(size, 1);
    const std::string b = pattern(size, 2);
    const std::string archivePath = home_.path() + "/a/entries.zip";
    test::writeZip(archivePath, {{"e1.bin", a},
                                 {"e2.bin", b},
                                 {"e3.bin", changedAt(a, 5)},
                                 {"e4.bin", a},
                                 {"e5.bin", b},
                                 {"e6.bin", changedAt(b, size - 1)}});
    group({pattern(size, 3)});
    bool found = false;
    const int32_t archiveRecord = basAddDirToList(archivePath, "Z", -1, found);
    for (int k = 1; k <= 6; ++k) {
        basAddZipEntryToDatabase("e" + std::to_string(k) + ".bin", static_cast<int64_t>(size),
                                 DateTime(), archiveRecord);
    }
    groups_.back().second = 7;
    setGroups();

    // The first file holds a local copy of 40 KB; an entry needs 20 KB more than the limit
    // leaves beside it, two entries fit once the copy is gone.
    const std::string held = gTempDir + "/TMP900";
    fs::create_directories(gTempDir);
    test::writeFile(held, pattern(40 * 1024, 9));
    struct stat st {};
    ASSERT_EQ(::stat(held.c_str(), &st), 0);
    gFileLocalCopies[1] = held;
    gTempSpaceUsedKB = basTempSpaceKB(st);
    gTempSpaceMaxKB = 2 * basTempSpaceKBForLength(static_cast<int64_t>(size));
    ASSERT_GT(gTempSpaceUsedKB + gTempSpaceMaxKB / 2, gTempSpaceMaxKB);
    gScanContentMatchingPercent = 100;
    basSizeBlockCache(10);
    reset();
    basCompareFiles("SIZE");

    // Positions: 1 the plain file, 2..7 the entries e1..e6.
    EXPECT_EQ(gDuplicateCount, 2);
    EXPECT_NE(gFileInfo(fiMatchNum, 2), kNoMatch);
    EXPECT_EQ(gFileInfo(fiMatchNum, 5), gFileInfo(fiMatchNum, 2));
    EXPECT_NE(gFileInfo(fiMatchNum, 3), kNoMatch);
    EXPECT_EQ(gFileInfo(fiMatchNum, 6), gFileInfo(fiMatchNum, 3));
    EXPECT_NE(gFileInfo(fiMatchNum, 2), gFileInfo(fiMatchNum, 3));
    for (const int32_t other : {1, 4, 7}) EXPECT_EQ(gFileInfo(fiMatchNum, other), kNoMatch);
    EXPECT_FALSE(basFileExists(held));
    EXPECT_EQ(gTempSpaceUsedKB, 0);
}

// A listed file replaced by a symbolic link (to an equal file) since the walk is not read
// through the link: it is unreadable and joins no set, in a group of two (compared as a pair),
// a group of small files and a group of files too large for one read (content classes).
TEST_F(ContentClasses, AFileReplacedByALinkIsUnreadable) {
    const std::string small = pattern(3000, 4);
    const std::string large = pattern(400 * kBlock, 6);
    group({small, small});
    group(std::vector<std::string>(6, pattern(3000, 5)));
    group(std::vector<std::string>(6, large));
    setGroups();
    // The second file of each group becomes a link to the first.
    for (const auto& [first, count] : groups_) {
        const std::string target = basGetFilePathFromFilenum(first);
        const std::string replaced = basGetFilePathFromFilenum(first + 1);
        ASSERT_EQ(::unlink(replaced.c_str()), 0);
        ASSERT_EQ(::symlink(target.c_str(), replaced.c_str()), 0);
    }
    gScanContentMatchingPercent = 100;
    basSizeBlockCache(100);
    reset();
    basCompareFiles("SIZE");
    for (const auto& [first, count] : groups_) {
        SCOPED_TRACE(count);
        EXPECT_EQ(gFileInfo(fiStatus, first + 1), fsUnreadable);
        EXPECT_EQ(gFileInfo(fiMatchNum, first + 1), kNoMatch);
        for (int32_t k = 2; k < count; ++k)
            EXPECT_EQ(gFileInfo(fiMatchNum, first + k), gFileInfo(fiMatchNum, first));
    }
    EXPECT_EQ(gDuplicateCount, 4 + 4);
}

// Files of 200 blocks that differ only in their last bytes: the tail check at step 50 tells
// them apart whatever the blocks are read from. Read from a large block cache for their first
// 50 steps, files used to get their tail check one step late, which raised the share found
// equal from 24% to 25%. Now a group of three or of six gives, with any cache size, the result
// of a group of two: no set at 24% or more, sets below.
TEST_F(ContentClasses, TheTailCheckDoesNotDependOnTheBlockCache) {
    const std::string base = pattern(200 * kBlock, 9);
    std::vector<std::string> three;
    for (int k = 0; k < 3; ++k) three.push_back(changedAt(base, base.size() - 1 - k));
    group(three);
    std::vector<std::string> six;
    for (int k = 0; k < 6; ++k) six.push_back(changedAt(base, base.size() - 10 - k));
    group(six);
    group({three[0], three[1]});
    setGroups();
    for (const int16_t percent : {50, 24}) {
        for (const int32_t pool : {10, 100, 100000}) {
            SCOPED_TRACE(std::to_string(percent) + "% " + std::to_string(pool) + " buffers");
            gScanContentMatchingPercent = percent;
            basSizeBlockCache(pool);
            reset();
            basCompareFiles("SIZE");
            EXPECT_EQ(matchNums(), std::vector<int32_t>(static_cast<size_t>(gNumFiles), kNoMatch));
            EXPECT_EQ(gDuplicateCount, 0);
        }
    }
    gScanContentMatchingPercent = 23;
    reset();
    basCompareFiles("SIZE");
    EXPECT_EQ(gDuplicateCount, 2 + 5 + 1);
}

// A directory whose path is longer than the kernel takes at once (4096 bytes): its files are
// compared all the same, with few directories (each kept open) and with too many (files opened
// by their paths); a link in a listed file's place is not followed either way.
TEST(ContentLongPaths, FilesBelowAPathOfMoreThan4096BytesAreCompared) {
    test::TestHome home;
    ASSERT_TRUE(Main());
    gRunState = rsComparing;
    gScanFileBufferSize = kBlock;
    gScanContentMatchingPercent = 100;
    gTransferLocallyActive = false;
    basSizeBlockCache(10);
    const std::string component(200, 'd');
    int fd = -1;
    const std::string path = test::makeDeepDirs(home.path(), component, 25, fd);
    ASSERT_GT(path.size(), 5000u);
    const std::string text = pattern(3000, 5);
    test::writeFileAt(fd, "one", text);
    test::writeFileAt(fd, "two", text);
    test::writeFileAt(fd, "three", changedAt(text, 2999));
    ASSERT_EQ(::symlinkat("one", fd, "link"), 0);
    ::close(fd);

    bool found = false;
    const int32_t dir = basAddDirToList(path, "D", -1, found);
    const int32_t one = basAddFileToList("one", dir, 3000, DateTime());
    const int32_t two = basAddFileToList("two", dir, 3000, DateTime());
    const int32_t three = basAddFileToList("three", dir, 3000, DateTime());
    // Listed as a file, now a link to an equal one.
    const int32_t link = basAddFileToList("link", dir, 3000, DateTime());
    for (const int32_t extraDirs : {0, 9000}) {
        SCOPED_TRACE(extraDirs);
        for (int k = 0; k < extraDirs; ++k)
            basAddDirToList(home.path() + "/x" + std::to_string(k), "D", -1, found);
        int32_t remaining = 2;
        EXPECT_EQ(basCompareFileContent(one, two, remaining), 100);
        EXPECT_EQ(basCompareFileContent(one, three, remaining), 0);
        EXPECT_EQ(gFileInfo(fiStatus, one), fsNormal);
        EXPECT_EQ(gFileInfo(fiStatus, three), fsNormal);
        EXPECT_EQ(basCompareFileContent(one, link, remaining), 0);
        EXPECT_EQ(gFileInfo(fiStatus, link), fsUnreadable);
        gFileInfo(fiStatus, link) = fsNormal;
        basReleaseDirHandles();
    }

    const int top = ::open(home.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    test::removeDeep(top, component.c_str());
    ::close(top);
}

using test::openDescriptors;

// The comparisons of a large group's classes that helpers make ahead of the primaries give,
// count, log and mark what the scan's thread gives comparing them itself, also for files changed
// after their classes were read: a class's first file deleted (unreadable, its class compared
// from its second file on), a later file grown (unreadable, logged once), a later file rewritten
// at its length (it joins nothing and is compared as a later primary). 40 classes of five files
// of 12 steps, whose comparisons show a status line at step 10.
TEST_F(ContentClasses, ClassesComparedAheadGiveWhatTheScansThreadGives) {
    constexpr int kFiles = 200;
    constexpr int kClasses = 40;
    const auto content = [](int k) { return pattern(3000, static_cast<uint32_t>(k % kClasses)); };
    std::vector<std::string> contents;
    for (int k = 0; k < kFiles; ++k) contents.push_back(content(k));
    const int32_t first = gNumFiles + 1;
    const int32_t last = first + kFiles - 1;
    group(contents);
    setGroups();
    gScanContentMatchingPercent = 100;
    gMoreDetails = false;
    const auto pathOf = [](int32_t file) {
        return gDirList[gFileDirNums[file]].Path + "/" + gFileNames[file];
    };
    // Class 3's first file, class 7's third, class 9's second.
    const int32_t gone = first + 3;
    const int32_t grown = first + 7 + 2 * kClasses;
    const int32_t rewritten = first + 9 + kClasses;

    struct Outcome {
        std::vector<std::string> comparisons;  // primary, candidates, result
        std::vector<int16_t> status;
        int64_t fileReads = 0;
        int64_t bytes = 0;
        std::vector<std::string> log;
        int ahead = 0;  // comparisons taken from the helpers
    };
    const auto run = [&](int threads) {
        Outcome out;
        reset();
        gContentThreads = threads;
        gRemoteFileReads = 0;
        gContentBytesRead = 0;
        const size_t logBefore = home_.read("varnick.log").size();
        {
            varnick::ContentClasses classes;
            EXPECT_TRUE(classes.build(first, last, 2));
            fs::remove(pathOf(gone));
            test::writeFile(pathOf(grown), content(grown - first) + "more");
            test::writeFile(pathOf(rewritten), pattern(3000, 99));
            if (threads > 1) classes.compareAhead(2, false);
            std::vector<int32_t> candidates;
            std::vector<char> equal;
            for (int32_t p = first; p <= last; ++p) {
                candidates.clear();
                for (int32_t s = classes.nextFree(p); s != 0; s = classes.nextFree(s))
                    candidates.push_back(s);
                if (candidates.empty()) continue;
                bool read = false;
                if (classes.takeComparedAhead(p, candidates, equal, read)) {
                    ++out.ahead;
                } else {
                    read = basCompareContentWithMany(p, candidates, classes.deciding(p), equal, 2);
                }
                std::string line = std::to_string(p) + (read ? " read:" : " unread:");
                for (size_t k = 0; k < candidates.size(); ++k) {
                    line += " " + std::to_string(candidates[k]) + (equal[k] ? "=" : "/");
                    if (read && equal[k]) gFileInfo(fiMatchNum, candidates[k]) = p;
                }
                out.comparisons.push_back(line);
            }
        }
        basReleaseContentReaders();
        for (int32_t i = first; i <= last; ++i) out.status.push_back(gFileInfo(fiStatus, i));
        out.fileReads = gRemoteFileReads;
        out.bytes = gContentBytesRead;
        out.log = test::logLinesWithoutTimes(home_.read("varnick.log").substr(logBefore));
        test::writeFile(pathOf(gone), content(gone - first));
        test::writeFile(pathOf(grown), content(grown - first));
        test::writeFile(pathOf(rewritten), content(rewritten - first));
        return out;
    };
    const Outcome one = run(1);
    EXPECT_EQ(one.ahead, 0);
    EXPECT_EQ(one.status[gone - first], fsUnreadable);
    EXPECT_EQ(one.status[grown - first], fsUnreadable);
    EXPECT_EQ(one.status[rewritten - first], fsNormal);
    // The files read after the one grown are read for themselves: they were taken for
    // unreadable too, and left out of their set, before.
    const auto in = [&](int k) { return std::to_string(first + k); };
    EXPECT_NE(std::find(one.comparisons.begin(), one.comparisons.end(),
                        in(7) + " read: " + in(47) + "= " + in(87) + "/ " + in(127) + "= " +
                            in(167) + "="),
              one.comparisons.end());
    EXPECT_EQ(one.status[127], fsNormal);
    EXPECT_EQ(one.status[167], fsNormal);
    // The file gone is logged as it is first read; the one grown each time a primary of its
    // class reads it.
    ASSERT_GE(one.log.size(), 2u);
    EXPECT_EQ(one.log[0], " - Error reading from file " + pathOf(gone));
    for (size_t k = 1; k < one.log.size(); ++k)
        EXPECT_EQ(one.log[k], " - Error reading from file " + pathOf(grown));
    // The classes handed to the helpers all at once, then 16 at a time (the last 8 are too few
    // to hand out: this thread compares them), then all at once again.
    for (const size_t atOnce : {size_t{0}, size_t{16}, size_t{0}}) {
        SCOPED_TRACE(atOnce);
        basSetClassesAheadAtOnceForTests(atOnce);
        const Outcome eight = run(8);
        basSetClassesAheadAtOnceForTests(0);
        // Every class's first file was compared ahead but those of the last 8 classes when 16
        // go at a time; the later primaries of the classes whose comparison the changed files
        // spoiled, on this thread.
        EXPECT_EQ(eight.ahead, atOnce == 16 ? 32 : kClasses);
        EXPECT_EQ(eight.comparisons, one.comparisons);
        EXPECT_EQ(eight.status, one.status);
        EXPECT_EQ(eight.fileReads, one.fileReads);
        EXPECT_EQ(eight.bytes, one.bytes);
        EXPECT_EQ(eight.log, one.log);
    }
    gContentThreads = 0;
}

// A group whose files lie in more directories than the directory handles kept at once (8,192):
// every file is still opened relative to a handle of its directory, older handles are closed to
// make room, and the sets are those of the files' contents; the pass's end closes every handle.
// The directories lie in 166 parents, so that parents asked for once the cache is full take the
// room of handles not used lately. On one thread and on eight, which share the handles and make
// room while others hold theirs. The handles are closed on a thread of their own, which the
// scan's end awaits.
TEST_F(ContentClasses, FilesInMoreDirectoriesThanHandlesAreKeptAreCompared) {
    constexpr int kDirs = 8300;
    std::vector<std::string> contents;
    bool found = false;
    const int32_t first = gNumFiles + 1;
    for (int k = 0; k < kDirs; ++k) {
        const std::string dir =
            home_.path() + "/many/" + std::to_string(k / 50) + "/" + std::to_string(k);
        fs::create_directories(dir);
        // Three contents, each in every third directory: three sets.
        const std::string content = "content " + std::to_string(k % 3);
        test::writeFile(dir + "/f", content);
        const int32_t rec = basAddDirToList(dir, "D", -1, found);
        basAddFileToList("f", rec, static_cast<int64_t>(content.size()), DateTime());
    }
    groups_.push_back({first, kDirs});
    setGroups();
    gScanContentMatchingPercent = 100;
    basSizeBlockCache(100);
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        gContentThreads = threads;
        reset();
        const int before = openDescriptors();
        basCompareFiles("SIZE");
        basAwaitDirHandlesClosed();
        EXPECT_EQ(openDescriptors(), before);
        EXPECT_EQ(gDuplicateCount, kDirs - 3);
        for (int k = 3; k < kDirs; ++k)
            ASSERT_EQ(gFileInfo(fiMatchNum, first + k), gFileInfo(fiMatchNum, first + k % 3)) << k;
        for (int32_t i = first; i < first + kDirs; ++i) ASSERT_EQ(gFileInfo(fiStatus, i), fsNormal);
    }
    gContentThreads = 0;
}

class ContentClassesScan : public test::ScanFixture {};

// One archive of 200 entries of 12 bytes (100 equal pairs) beside 300 files of 12 bytes in sets
// of five, all in one group, under a temp space of three allocation units (12 KB), and of one:
// each extracted copy takes a whole unit on disk, so no more than three (or one) fit at once.
// Copies no longer needed make room for the next, and two equal entries are compared with one
// copy at a time, so every entry is compared: all 160 sets are found, nothing is refused (no
// "Temp directory Full" box), and no copy is left behind.
TEST_F(ContentClassesScan, ArchiveEntriesUnderASmallTempLimitAreAllCompared) {
    std::vector<test::Entry> entries;
    const auto twelveBytes = [](const char* prefix, int n) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%05d\n", prefix, n);
        return std::string(text);
    };
    // Each content twice, the two copies far apart in the archive.
    for (int k = 0; k < 200; ++k)
        entries.push_back({"d" + std::to_string(k % 7) + "/e" + std::to_string(k) + ".txt",
                           twelveBytes("entry-", (k * 79) % 100)});
    ::mkdir(tree().c_str(), 0777);
    test::writeZip(tree() + "/entries.zip", entries);
    for (int k = 0; k < 300; ++k)
        file("p/" + std::to_string(k) + ".txt", twelveBytes("file--", k % 60));
    gProcessZip = true;
    gTransferMaxDiskSpaceMeasure = "KB";
    for (const int units : {3, 1}) {
        SCOPED_TRACE(units);
        gTransferMaxDiskSpace = static_cast<int32_t>(units * basTempSpaceKBForLength(12));
        gMatchNum = -1;
        scanNew();
        ASSERT_EQ(gRunState, rsCompleted);
        const test::SetsOfPaths sets = test::duplicateSets();
        EXPECT_EQ(sets.size(), 160u);
        size_t inArchive = 0;
        for (const auto& set : sets) inArchive += set.begin()->find(".zip") != std::string::npos;
        EXPECT_EQ(inArchive, 100u);
        EXPECT_TRUE(messages.prompts().empty());
        EXPECT_EQ(gTempSpaceUsedKB, 0);
        for (int32_t i = 1; i <= gNumFiles; ++i) EXPECT_EQ(gFileInfo(fiStatus, i), fsNormal) << i;
    }
}

// A tree of many files of one size (with copies, and with files sharing their first, last and
// most other blocks): a scan paused at any point of its comparison and continued finds the sets of
// an uninterrupted scan, at 100% and below.
TEST_F(ContentClassesScan, PausedAndContinuedScanFindsTheSameSets) {
    const std::string head = pattern(8192, 1);
    const std::string tail = pattern(8192, 2);
    for (int i = 0; i < 40; ++i) {
        file("s/" + std::to_string(i) + ".bin", pattern(500, 10 + i % 17));
        // Ten blocks: the eighth differs from file to file; at 50% the first seven decide (the
        // share of the equal blocks before a step must exceed the percentage).
        file("m/" + std::to_string(i) + ".bin",
             head + pattern(8192, 3) + pattern(8192, 4) + pattern(8192, 5) + pattern(8192, 6) +
                 pattern(8192, 7) + pattern(8192, 8) + pattern(8192, 100 + i % 13) + tail + tail);
    }
    for (const int16_t percent : {100, 50}) {
        gContentMatchingPercent = percent;
        gMatchingCriteria = "C";
        gMatchNum = -1;
        auto comparingPumps = std::make_shared<int>(0);
        messages.onDoEvents([comparingPumps](int) {
            if (gRunState == rsComparing) ++*comparingPumps;
        });
        scanNew();
        const test::SetsOfPaths uninterrupted = test::duplicateSets();
        const int32_t duplicates = gNumDuplicates;
        ASSERT_EQ(gRunState, rsCompleted);
        ASSERT_EQ(uninterrupted.size(), percent == 100 ? 17u + 13u : 17u + 1u);
        ASSERT_GE(*comparingPumps, 20);

        for (int stopAt = 1; stopAt <= *comparingPumps; stopAt += 3) {
            gMatchNum = -1;
            auto count = std::make_shared<int>(0);
            messages.onDoEvents([count, stopAt](int) {
                if (gRunState == rsComparing && ++*count == stopAt) gRunState = rsPauseRequested;
            });
            scanNew();
            ASSERT_EQ(gRunState, rsPaused) << percent << " stop " << stopAt;
            // Paused once more at its first chance, then run to the end.
            auto again = std::make_shared<int>(0);
            messages.onDoEvents([again](int) {
                if (gRunState == rsComparing && ++*again == 1) gRunState = rsPauseRequested;
            });
            reloadAndContinue();
            messages.onDoEvents(nullptr);
            if (gRunState == rsPaused) reloadAndContinue();
            ASSERT_EQ(gRunState, rsCompleted) << percent << " stop " << stopAt;
            EXPECT_EQ(test::duplicateSets(), uninterrupted) << percent << " stop " << stopAt;
            EXPECT_EQ(gNumDuplicates, duplicates) << percent << " stop " << stopAt;
        }
    }
}

// ---- Reading on several threads ---------------------------------------------------------------

// What a scan leaves.
struct ScanOutcome {
    int16_t state = 0;
    std::vector<std::string> lists;
    std::vector<std::string> profile;  // without the generation stamp of the lists
    std::vector<std::string> log;
    int32_t duplicates = 0;
    test::SetsOfPaths sets;
    // The status line (and the file shown with details) at each pass of the event pump while
    // the scan compares.
    std::vector<std::string> pumps;
    size_t mostThreads = 0;  // the process's threads at the busiest of those passes
    // The reads the scan window shows (from files, from local copies, from the block cache) and
    // the bytes they read: a read served by a helper counts as the read it stands for.
    std::vector<int64_t> reads;
};

// Texts equal line by line; else the first line where they differ.
::testing::AssertionResult sameLines(const std::vector<std::string>& a,
                                     const std::vector<std::string>& b) {
    for (size_t k = 0; k < std::min(a.size(), b.size()); ++k) {
        if (a[k] != b[k])
            return ::testing::AssertionFailure()
                   << "line " << k + 1 << ":\n  " << a[k] << "\nagainst\n  " << b[k];
    }
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " lines against " << b.size();
    return ::testing::AssertionSuccess();
}
// The records of a lists or profile file (ended by CR LF or by CR).
std::vector<std::string> records(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\r', at), text.size());
        out.push_back(text.substr(at, end - at));
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return out;
}

void expectSame(const ScanOutcome& got, const ScanOutcome& want) {
    EXPECT_EQ(got.state, want.state);
    EXPECT_TRUE(sameLines(got.lists, want.lists)) << "lists";
    EXPECT_TRUE(sameLines(got.profile, want.profile)) << "profile";
    EXPECT_TRUE(sameLines(got.log, want.log)) << "log";
    EXPECT_EQ(got.duplicates, want.duplicates);
    EXPECT_EQ(got.sets, want.sets);
    EXPECT_TRUE(sameLines(got.pumps, want.pumps)) << "event pump";
    EXPECT_EQ(got.reads, want.reads) << "reads: files, copies, cache, bytes";
}

// A tree of every shape the comparison meets, scanned with the files of its large groups read on
// several threads and on one. Everything a scan leaves must be the same: the lists files, the
// profile (with its restart point), the log, the duplicate count, and the status line at every
// pass of the event pump while it compares.
class ContentThreads : public test::ScanFixture {
  protected:
    void SetUp() override {
        ScanFixture::SetUp();
        setScanDisplay(&display);
    }
    void TearDown() override {
        setScanDisplay(nullptr);
        gWalkThreads = 0;
        gContentThreads = 0;
        ScanFixture::TearDown();
    }

    // A scan on `threads` threads: its walk's helpers stay for its comparison, so a scan on one
    // thread has none in either.
    static void useThreads(int threads) {
        gWalkThreads = threads;
        gContentThreads = threads;
    }

    // Where the k-th file of a shape lies: round the eight top directories, one further every 80
    // files, so that copies 80 files apart lie side by side, some in x and y (a directory pair
    // when pairs are set); names repeat every 40 files, so that the name pass has groups of equal
    // names and several sizes.
    static std::string place(const char* shape, int k) {
        static const char* const kDirs[] = {"d0", "d1", "d2", "d3", "d4", "d5", "x", "y"};
        return std::string(kDirs[(k + k / 80) % 8]) + "/" + shape + std::to_string(k / 40) + "/n" +
               std::to_string(k % 40) + ".bin";
    }

    // Contents of the shapes; the k-th file's is a function of k only, so archives can hold
    // copies of files. 100 bytes, one block: copies 80 files apart.
    static std::string tiny(int k) { return pattern(100, static_cast<uint32_t>(k % 80)); }
    // 16 blocks of 256 bytes, read whole: a first and a last block shared by most files, the
    // middle different or changed in one byte at places from the second block to the last but
    // one (whether it decides depends on the percentage).
    static std::string ends(int k) {
        const int v = k % 50;
        const std::string head = pattern(256, v % 7 == 0 ? 11 : 12);
        const std::string tail = pattern(256, v % 5 == 0 ? 13 : 14);
        const std::string middle = pattern(14 * 256, 15);
        return head +
               (v % 2 == 0 ? changedAt(middle, static_cast<size_t>(v) * 71)
                           : pattern(middle.size(), 16 + static_cast<uint32_t>(v))) +
               tail;
    }
    // Read whole (at most 64 KB) and yet more than 50 blocks of 256 bytes: the tail check reads
    // from the bytes read whole. Groups of eight (small enough to be read ahead), equal but for
    // the last byte, a byte in block 60, the first byte.
    static std::string mid(int k) {
        const std::string base = pattern(20000 + static_cast<size_t>(k / 8), 20);
        const int v = k % 5;
        return v == 0   ? changedAt(base, base.size() - 1)
               : v == 1 ? changedAt(base, 60 * 256 + 7)
               : v == 2 ? changedAt(base, 0)
                        : base;
    }
    // Read whole, in a group of more than 128 files and kReadAheadBytes (with 320 of them):
    // the group's reading is handed out to the helpers instead of being read ahead. Copies 60
    // files apart, some changed in their last byte.
    static std::string wide(int k) {
        const std::string base = pattern(kWideSize, static_cast<uint32_t>(k % 60));
        return k % 7 == 3 ? changedAt(base, base.size() - 1) : base;
    }
    static constexpr size_t kWideSize = 14000;
    // More than 64 KB and than 50 blocks: too large to be read whole, with a tail check; equal
    // but for the first or last byte, the first block after the tail check, block 120, ...
    static std::string large(int k) {
        static const std::string base = pattern(70 * 1024 + 3, 17);
        const size_t at[] = {0,         base.size() - 1,   50 * 256 + 5, 120 * 256,
                             200 * 256, base.size() - 300, 256,          49 * 256};
        const int v = k % 10;
        return v < 8 ? changedAt(base, at[v]) : v == 8 ? base : pattern(base.size(), 18);
    }

    // The tree: large groups of each shape, groups of two to four files (copies and not, some
    // too large to be read whole; one such pair differs in its last byte), empty files, and two
    // archives (one in a pair directory) whose entries fall into the groups of plain files.
    void buildTree(int many) {
        for (int k = 0; k < many; ++k) {
            file(place("tiny", k), tiny(k));
            file(place("ends", k), ends(k));
            file(place("wide", k), wide(k));
        }
        for (int k = 0; k < many / 10; ++k) {
            file(place("large", k), large(k));
            file(place("mid", k), mid(k));
        }
        for (int g = 0; g < 12; ++g) {
            const size_t size = 1000 + static_cast<size_t>(g);
            for (int k = 0; k < 2 + g % 3; ++k)
                file(place("few", g * 4 + k), pattern(size, g % 4 == 3 ? 30 + k : 30));
        }
        // Groups of three and four files too large to be read whole, of which the block cache
        // holds some blocks: equal, or some of them changed in the first byte, in a block the
        // cache holds, in one it has no room for, in the last byte.
        const char* const bigGroups[] = {"aaa", "aaca", "eaa", "abab", "abc", "adaa"};
        for (int g = 0; g < 6; ++g) {
            const std::string base = pattern(66000 + 1000 * static_cast<size_t>(g), 40);
            for (int k = 0; bigGroups[g][k] != '\0'; ++k) {
                const char v = bigGroups[g][k];
                const size_t at = v == 'b'   ? 200 * 256
                                  : v == 'c' ? base.size() - 1
                                  : v == 'd' ? 30 * 256
                                             : 0;
                file(place("big", g * 4 + k), v == 'a' ? base : changedAt(base, at));
            }
        }
        const std::string pair = pattern(80000, 19);
        file(place("pair", 1), pair);
        file(place("pair", 2), changedAt(pair, pair.size() - 1));
        for (int k = 0; k < 3; ++k) file(place("empty", k), "");
        const std::vector<test::Entry> packed = {
            {"a/one.bin", tiny(3)},
            {"a/two.bin", tiny(200)},
            {"b/one.bin", ends(4)},
            {"b/two.bin", ends(5)},
            {"c/big.bin", large(8)},
            {"c/few.bin", pattern(1000, 30)},
            {"c/own.bin", tiny(1)},
            {"d/new.bin", pattern(100, 500)},
            {"d/new2.bin", pattern(100, 500)},
        };
        for (const char* archive : {"d1/pack.zip", "y/pack.zip"}) {
            fs::create_directories(tree() + "/" + fs::path(archive).parent_path().string());
            test::writeZip(tree() + "/" + archive, packed);
        }
    }

    // Files changed between the walk and their comparison: one replaced by a link to its copy,
    // one grown, one replaced by a directory, one deleted, one of a pair replaced by a link, one
    // of a group of four large files replaced by a directory.
    void spoil() {
        const auto keep = [this](const std::string& relative) {
            const std::string path = tree() + "/" + relative;
            spoiled_.push_back({relative, test::readFile(path), fs::last_write_time(path)});
            return path;
        };
        std::string path = keep(place("tiny", 5));
        fs::remove(path);
        fs::create_symlink(tree() + "/" + place("tiny", 85), path);
        path = keep(place("ends", 7));
        test::writeFile(path, ends(7) + "grown");
        path = keep(place("large", 3));
        fs::remove(path);
        fs::create_directory(path);
        fs::remove(keep(place("tiny", 9)));
        path = keep(place("few", 1));
        fs::remove(path);
        fs::create_symlink(tree() + "/" + place("few", 0), path);
        path = keep(place("big", 3 * 4 + 1));
        fs::remove(path);
        fs::create_directory(path);
    }
    // Puts the spoiled files back as they were, their times too (the walk lists them).
    void unspoil() {
        for (const Spoiled& f : spoiled_) {
            fs::remove_all(tree() + "/" + f.relative);
            file(f.relative, f.content);
            fs::last_write_time(tree() + "/" + f.relative, f.time);
        }
        spoiled_.clear();
    }

    struct Settings {
        const char* name;
        const char* criteria;
        int16_t percent;
        int32_t block;
        bool archives;
        bool pairs;
        bool slowMedia;
        bool details;
        bool spoiled;  // files change after the walk
    };
    void apply(const Settings& s) {
        gMatchingCriteria = s.criteria;
        gContentMatchingPercent = s.percent;
        gFileBufferSize = s.block;
        gProcessZip = s.archives;
        gSlowNetwork = s.slowMedia;
        gMoreDetails = s.details;
        gProfileDirs.redim(128, false);
        gProfileDirs[1] = ProfileDirSpec{tree(), ieInclude, "*.*", true};
        if (s.pairs) {
            gProfileDirs[2] = ProfileDirSpec{tree() + "/x", iePairFirst, "", true};
            gProfileDirs[3] = ProfileDirSpec{tree() + "/y", iePairSecond, "", true};
        }
        spoiling_ = s.spoiled;
    }

    // Pumps events as the scan does: records the status line while it compares, spoils the tree
    // at the first such pass (before any file is read) when asked, and requests stop at the
    // stopAt-th (none for 0); with stopWithin_ set, at the stopAt-th of those that show a status
    // line beginning with it.
    void watchPumps(ScanOutcome& out, bool spoilFirst, int stopAt, int16_t stop) {
        display = test::FakeScanDisplay();
        auto spoilNow = std::make_shared<bool>(spoilFirst);
        auto within = std::make_shared<int>(0);
        messages.onDoEvents([this, &out, spoilNow, within, stopAt, stop](int) {
            if (gRunState != rsComparing) return;
            if (std::exchange(*spoilNow, false)) spoil();
            out.mostThreads =
                std::max(out.mostThreads, static_cast<size_t>(test::processThreads()));
            out.pumps.push_back(display.status + "|" + display.file);
            if (!stopWithin_.empty()) {
                if (display.status.starts_with(stopWithin_) && ++*within == stopAt)
                    gRunState = stop;
            } else if (static_cast<int>(out.pumps.size()) == stopAt) {
                gRunState = stop;
            }
        });
    }

    void collect(ScanOutcome& out) {
        messages.onDoEvents(nullptr);
        out.state = gRunState;
        out.lists = records(test::savedListsWithoutGeneration());
        out.profile = records(test::readFile(gProfilesDir + "/" + gProfileName + ".profile"));
        std::erase_if(out.profile,
                      [](const std::string& r) { return r.starts_with("ListsGeneration"); });
        out.log = test::logLinesWithoutTimes(test::readFile(basLogFilePath()));
        out.duplicates = gNumDuplicates;
        out.sets = test::duplicateSets();
        out.reads = {gRemoteFileReads, gLocalFileReads, gBufferReads, gContentBytesRead};
    }

    // A new scan with the files of large groups read on threads threads, stopped as watchPumps
    // says; the tree is whole again afterwards unless keepSpoiled (for a continue).
    ScanOutcome scan(int threads, int stopAt = 0, int16_t stop = rsPauseRequested,
                     bool keepSpoiled = false) {
        ScanOutcome out;
        useThreads(threads);
        gMatchNum = -1;
        watchPumps(out, spoiling_, stopAt, stop);
        scanNew();
        collect(out);
        if (!keepSpoiled) unspoil();
        return out;
    }

    // The paused scan continued to its end with the profile and lists it saved; the tree is
    // whole again afterwards.
    ScanOutcome continued(int threads) {
        ScanOutcome out;
        useThreads(threads);
        watchPumps(out, false, 0, rsPauseRequested);
        reloadAndContinue();
        collect(out);
        unspoil();
        return out;
    }

    test::FakeScanDisplay display;
    bool spoiling_ = false;
    std::string stopWithin_;
    struct Spoiled {
        std::string relative;
        std::string content;
        fs::file_time_type time;
    };
    std::vector<Spoiled> spoiled_;
};

TEST_F(ContentThreads, AScanWithThreadsEndsAsAScanWithOne) {
    buildTree(320);
    // Groups of small files read ahead whole (tiny, ends) and one whose reading is handed out.
    ASSERT_GT(static_cast<int64_t>(320 * kWideSize), kReadAheadBytes);
    ASSERT_LT(static_cast<int64_t>(320 * 4096), kReadAheadBytes);
    // name, criteria, percent, block, archives, pairs, slow media, details, spoiled
    const Settings cases[] = {
        {"content, archives, pairs, changed files", "C", 100, 256, true, true, false, false, true},
        {"90%, details", "C", 90, 256, true, true, false, true, true},
        {"50%, plain files only", "C", 50, 256, false, false, false, false, true},
        {"size and content, 90%, slow media", "SC", 90, 256, true, true, true, false, true},
        {"name and content", "NC", 100, 256, true, true, false, false, true},
        {"name and content, 50%", "NC", 50, 256, false, true, false, false, false},
        {"blocks of 8 KB", "C", 100, 8192, true, false, false, false, true},
    };
    for (const Settings& s : cases) {
        SCOPED_TRACE(s.name);
        apply(s);
        const ScanOutcome one = scan(1);
        ASSERT_EQ(one.state, rsCompleted);
        ASSERT_GT(one.sets.size(), 100u);
        if (s.spoiled) {
            EXPECT_GE(std::count_if(one.log.begin(), one.log.end(),
                                    [](const std::string& line) {
                                        return line.starts_with(" - Error reading from file ");
                                    }),
                      3);
        }
        for (const int threads : {2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const ScanOutcome many = scan(threads);
            expectSame(many, one);
            // Helpers that read small files whole without a ring (file_ring.h) open, read and
            // close them one call at a time: the same again.
            basRefuseRingsForTests(true);
            const ScanOutcome noRing = scan(threads);
            basRefuseRingsForTests(false);
            expectSame(noRing, one);
            // The helpers are there while the pass compares; with slow media there are none.
            if (s.slowMedia) {
                EXPECT_EQ(many.mostThreads, one.mostThreads);
            } else {
                EXPECT_GE(many.mostThreads, one.mostThreads + static_cast<size_t>(threads));
            }
        }
    }
}

// A small block cache (60 blocks of 8 KiB) that the comparisons of a group of three equal files
// of 1 MiB fill, the group compared ahead on a helper: the helper keeps its account of the cache
// by the cache's own rule, so that eight threads read exactly the bytes one thread reads and
// count the same blocks served by the cache, and find the same sets.
TEST_F(ContentThreads, ASmallBlockCacheServesOnThreadsWhatItServesOnOne) {
    // The group the read-ahead begins with, then the group of three it compares ahead.
    file("first/a.bin", pattern(5000, 1));
    file("first/b.bin", pattern(5000, 1));
    const std::string big = pattern(1 << 20, 2);
    for (const char* name : {"x", "y", "z"}) file(std::string("big/") + name + ".bin", big);
    gNumberOfFileBuffers = 60;
    gFileBufferSize = 8192;
    const ScanOutcome one = scan(1);
    ASSERT_EQ(one.state, rsCompleted);
    const std::string t = tree();
    EXPECT_EQ(one.sets, (test::SetsOfPaths{{t + "/big/x.bin", t + "/big/y.bin", t + "/big/z.bin"},
                                           {t + "/first/a.bin", t + "/first/b.bin"}}));
    // The cache filled up and served: 60 blocks held, 30 of the first primary read from it.
    EXPECT_GT(one.reads[2], 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        expectSame(scan(8), one);
    }
}

// With the details hidden a comparison of two large files shows one status line, yet the window's
// events run at the pace the program sets (here as often as they can: at every 16th step of 4096
// on one thread, and as well at every wake-up of the scan's thread while a helper compares the
// pair ahead). A pause requested in the middle of that comparison leaves the restart point a scan
// on one thread leaves, and the scan continued finds the sets of one never paused.
TEST_F(ContentThreads, WithTheDetailsHiddenEventsRunThroughALongComparisonOnAHelper) {
    // The group the read-ahead begins with, then the pair it compares ahead.
    file("first/a.bin", pattern(5000, 1));
    file("first/b.bin", pattern(5000, 1));
    const std::string big = pattern(1 << 20, 2);
    file("big/x.bin", big);
    file("big/y.bin", big);
    gFileBufferSize = 256;
    gMoreDetails = false;
    basSetEventsPace(std::chrono::milliseconds{0});
    const auto inThePair = [](const ScanOutcome& out) {
        return std::count_if(out.pumps.begin(), out.pumps.end(), [](const std::string& line) {
            return line.starts_with("Checking x.bin");
        });
    };
    ScanOutcome whole = scan(1);
    ASSERT_EQ(whole.state, rsCompleted);
    ASSERT_EQ(whole.sets.size(), 2u);
    EXPECT_GE(inThePair(whole), 4096 / 16);
    ScanOutcome eight = scan(8);
    EXPECT_GE(inThePair(eight), 4096 / 16);
    // How often the waiting thread wakes depends on the helper's pace; all else is the same.
    whole.pumps.clear();
    eight.pumps.clear();
    expectSame(eight, whole);

    stopWithin_ = "Checking x.bin";
    for (const int stopAt : {1, 100, 250}) {
        SCOPED_TRACE("pause at event pass " + std::to_string(stopAt) + " of the pair");
        ScanOutcome one = scan(1, stopAt);
        ASSERT_EQ(one.state, rsPaused);
        ScanOutcome paused = scan(8, stopAt);
        one.pumps.clear();
        paused.pumps.clear();
        expectSame(paused, one);
        const ScanOutcome end = continued(8);
        ASSERT_EQ(end.state, rsCompleted);
        EXPECT_EQ(end.sets, whole.sets);
        EXPECT_EQ(end.duplicates, whole.duplicates);
    }
}

// With the program's pace, reading the classes of large groups lets window events run once a pace,
// as the status lines do, not at every 64th file: a pace no scan of the test reaches lets them run
// at most once while it compares, on one thread and on eight, and the sets stay the same.
TEST_F(ContentThreads, WithAPaceTheClassesOfLargeGroupsRunEventsOnceAPace) {
    buildTree(320);
    apply({"content", "C", 100, 256, false, false, false, false, false});
    const ScanOutcome unpaced = scan(1);
    ASSERT_EQ(unpaced.state, rsCompleted);
    ASSERT_GT(unpaced.pumps.size(), 320u / 64);
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        basSetEventsPace(std::chrono::hours{1});
        const ScanOutcome paced = scan(threads);
        ASSERT_EQ(paced.state, rsCompleted);
        EXPECT_LE(paced.pumps.size(), 1u);
        EXPECT_EQ(paced.sets, unpaced.sets);
        EXPECT_EQ(paced.duplicates, unpaced.duplicates);
    }
}

// A scan paused or aborted at a pass of the event pump while it compares (inside the classes of a
// large group, in their byte confirmation, between primaries) saves on threads what it saves on
// one: the lists, the profile with its restart point, and the log. A paused scan continued on
// threads finds the sets of a scan never stopped.
TEST_F(ContentThreads, AStopWhileReadingOnThreadsSavesWhatAStopOnOneSaves) {
    buildTree(160);
    apply({"90%", "C", 90, 256, true, true, false, false, true});
    const ScanOutcome whole = scan(1);
    ASSERT_EQ(whole.state, rsCompleted);
    const int pumps = static_cast<int>(whole.pumps.size());
    ASSERT_GT(pumps, 200);
    // Each of the first passes (the start of the pass, the empty files, the classes of the group of
    // 100-byte files), then passes spread over the rest (classes and byte confirmation of the
    // other groups), the last among them.
    std::vector<int> stops;
    for (int at = 1; at <= 5; ++at) stops.push_back(at);
    for (int at = 6 + pumps / 16; at < pumps; at += pumps / 8) stops.push_back(at);
    stops.push_back(pumps);
    for (size_t k = 0; k < stops.size(); ++k) {
        for (const int16_t stop : {rsPauseRequested, rsAbortRequested}) {
            if (stop == rsAbortRequested && k % 4 != 1) continue;
            SCOPED_TRACE(std::string(stop == rsPauseRequested ? "pause" : "abort") +
                         " at event pass " + std::to_string(stops[k]));
            const ScanOutcome one = scan(1, stops[k], stop);
            ASSERT_EQ(one.state, stop == rsPauseRequested ? rsPaused : rsAborted);
            const ScanOutcome eight = scan(8, stops[k], stop, true);
            expectSame(eight, one);
            if (stop == rsAbortRequested) {
                unspoil();
                continue;
            }
            const ScanOutcome end = continued(8);
            ASSERT_EQ(end.state, rsCompleted);
            EXPECT_EQ(end.sets, whole.sets);
            EXPECT_EQ(end.duplicates, whole.duplicates);
        }
    }
}

}  // namespace
}  // namespace varnick
