#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <memory>

#include "common/helpers.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/scan_driver.h"
#include "engine/scan_values.h"
#include "store/lists_files.h"
#include "store/log.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "support/scan_fixture.h"

namespace varnick {
namespace {

using test::SetsOfPaths;

class ScanDriver : public test::ScanFixture {
  protected:
    // Two sets of equal content, a pair of equal size and different content, a loner.
    void smallTree() {
        file("a/one.txt", std::string(100, 'A'));
        file("b/one-copy.txt", std::string(100, 'A'));
        file("c/two.dat", std::string(300, 'B'));
        file("c/two-b.dat", std::string(300, 'B'));
        file("d/two-c.dat", std::string(300, 'B'));
        file("d/same-size-1.bin", std::string(200, 'C'));
        file("d/same-size-2.bin", std::string(199, 'C') + "D");
        file("e/alone.txt", "alone");
    }
    SetsOfPaths expectedSmallTreeSets() const {
        const std::string t = tree();
        return {{t + "/a/one.txt", t + "/b/one-copy.txt"},
                {t + "/c/two.dat", t + "/c/two-b.dat", t + "/d/two-c.dat"}};
    }
};

TEST_F(ScanDriver, NewScanCompletesAndSavesItsResults) {
    smallTree();
    scanNew();
    EXPECT_EQ(gRunState, rsCompleted);
    EXPECT_EQ(gRunMode, rsCompleted);
    EXPECT_EQ(test::duplicateSets(), expectedSmallTreeSets());
    EXPECT_EQ(gNumDuplicates, 3);
    EXPECT_EQ(gNumFiles, 5);  // files without a match are dropped
    EXPECT_TRUE(basFileExists(gProfilesDir + "/Test.files"));
    EXPECT_TRUE(basFileExists(gProfilesDir + "/Test.dir"));
    EXPECT_TRUE(basFileExists(gProfilesDir + "/Test.profile"));
    EXPECT_EQ(navigator.calls,
              (std::vector<std::string>{"showScan", "closeMain", "closeScan", "showResults"}));
    EXPECT_LT(gLogFileNum, 1);  // closed after the scan
    EXPECT_FALSE(gProfileDateList[1].empty());
    EXPECT_TRUE(messages.messages().empty()) << messages.prompts()[0];
}

TEST_F(ScanDriver, CountsTheFilesOfTheWalkAndTheBytesItRead) {
    smallTree();
    scanNew();
    EXPECT_EQ(gWalkFileCount, 8);
    // Every file with a partner of its size is read at least once: 2 x 100, 3 x 300, 2 x 200.
    EXPECT_GE(gContentBytesRead, 1500);
}

// Files are opened relative to descriptors of their directories. With a low descriptor limit,
// copies spread over many directories and a pair at the end of a deep chain of directories are
// found all the same, and the limit the scan started with is in force again after it.
TEST_F(ScanDriver, CopiesInManyDirectoriesAreFoundWithALowDescriptorLimit) {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    SetsOfPaths expected;
    const std::string t = tree();
    for (int i = 0; i < 150; ++i) {
        // Equal sizes throughout, so every file is compared with many others.
        const std::string content = std::string(5000, 'x') + std::to_string(1000 + i % 75);
        const std::string dir = "d" + std::to_string(i) + "/";
        file(dir + "f" + std::to_string(i), content);
        if (i >= 75)
            expected.insert({t + "/d" + std::to_string(i - 75) + "/f" + std::to_string(i - 75),
                             t + "/" + dir + "f" + std::to_string(i)});
    }
    std::string deep;
    for (int level = 0; level < 40; ++level) deep += "level" + std::to_string(level) + "/";
    file(deep + "one", std::string(7000, 'z'));
    file(deep + "two", std::string(7000, 'z'));
    expected.insert({t + "/" + deep + "one", t + "/" + deep + "two"});

    struct rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 200);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    scanNew();
    struct rlimit after {};
    ::getrlimit(RLIMIT_NOFILE, &after);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(gRunState, rsCompleted);
    EXPECT_EQ(test::duplicateSets(), expected);
    EXPECT_EQ(after.rlim_cur, low.rlim_cur);
    EXPECT_TRUE(messages.messages().empty()) << messages.prompts()[0];
}

// More directories than the comparison keeps descriptors for (8192 at most): every file is
// then opened by its whole path. Pairs of equal size lie 4,200 directories apart; one pair in
// ten differs in its last byte.
TEST_F(ScanDriver, MoreDirectoriesThanDescriptorsKeptAreAllCompared) {
    constexpr int kPairs = 4200;
    SetsOfPaths expected;
    const std::string t = tree();
    for (int k = 0; k < kPairs; ++k) {
        std::string content(static_cast<size_t>(100 + k), static_cast<char>('a' + k % 26));
        const std::string first = "p" + std::to_string(k) + "/x";
        const std::string second = "p" + std::to_string(k + kPairs) + "/y";
        file(first, content);
        if (k % 10 == 0) content.back() = '!';
        file(second, content);
        if (k % 10 != 0) expected.insert({t + "/" + first, t + "/" + second});
    }
    scanNew();
    EXPECT_EQ(gRunState, rsCompleted);
    EXPECT_EQ(test::duplicateSets(), expected);
}

TEST_F(ScanDriver, CriteriaChooseThePasses) {
    file("x/report.doc", "first version");
    file("y/report.doc", "second version!");
    file("x/a.bin", "same");
    file("y/b.bin", "same");
    const std::string t = tree();
    const struct {
        const char* criteria;
        SetsOfPaths sets;
    } cases[] = {
        {"N", {{t + "/x/report.doc", t + "/y/report.doc"}}},
        {"S", {{t + "/x/a.bin", t + "/y/b.bin"}}},
        {"C", {{t + "/x/a.bin", t + "/y/b.bin"}}},
        {"NC", {}},
        {"NS", {}},
    };
    for (const auto& c : cases) {
        gMatchingCriteria = c.criteria;
        scanNew();
        EXPECT_EQ(gRunState, rsCompleted) << c.criteria;
        EXPECT_EQ(test::duplicateSets(), c.sets) << c.criteria;
        EXPECT_EQ(gMatchByName, std::string(c.criteria).find('N') != std::string::npos);
    }
}

TEST_F(ScanDriver, EmptyIncludeDirectoryCompletesWithNoSets) {
    scanNew();
    EXPECT_EQ(gRunState, rsCompleted);
    EXPECT_EQ(gNumFiles, 0);
    EXPECT_EQ(gNumDuplicates, 0);
}

// Settings files holding values that the settings boxes refuse (a block size of 0, a
// percentage of 0) are read with the defaults instead: the scan compares whole files, without
// an error, and two files of equal size and different content are no set.
TEST_F(ScanDriver, RefusedValuesReadFromTheSettingsFilesAreNeverUsed) {
    file("a.txt", std::string(4000, 'A'));
    file("b.txt", std::string(4000, 'B'));
    file("c.txt", std::string(4000, 'A'));
    gContentMatchingPercent = 0;
    gFileBufferSize = 0;
    gNumberOfFileBuffers = 0;
    basSaveProfile("");
    gContentMatchingPercent = 50;
    gFileBufferSize = 256;
    gNumberOfFileBuffers = 1;
    ASSERT_TRUE(basLoadProfile(""));
    EXPECT_EQ(gContentMatchingPercent, 100);
    EXPECT_EQ(gFileBufferSize, 8192);
    EXPECT_EQ(gNumberOfFileBuffers, 500);
    // No log is open before a scan: the lines show as messages.
    EXPECT_EQ(messages.prompts(),
              (std::vector<std::string>{
                  "Config setting ContentMatchingPercent value 0 is out of range, default 100 used",
                  "Config setting NumberOfFileBuffers value 0 is out of range, default 500 used",
                  "Config setting FileBufferSize value 0 is out of range, default 8192 used"}));
    messages.clear();

    scanNew();
    EXPECT_EQ(gRunState, rsCompleted);
    EXPECT_EQ(test::duplicateSets(), (SetsOfPaths{{tree() + "/a.txt", tree() + "/c.txt"}}));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ScanDriver, AbortDuringTheWalkKeepsWhatWasWalked) {
    smallTree();
    messages.onDoEvents([](int pump) {
        if (pump == 2) gRunState = rsAbortRequested;
    });
    scanNew();
    EXPECT_EQ(gRunState, rsAborted);
    EXPECT_EQ(gRunMode, rsAborted);
    EXPECT_EQ(navigator.calls.back(), "showMain");
    EXPECT_TRUE(basFileExists(gProfilesDir + "/Test.files"));
}

TEST_F(ScanDriver, TempDirectoryThatCannotBeCreatedEndsTheScan) {
    smallTree();
    home.write("plainfile", "x");
    gTempPath = home.path() + "/plainfile/temp";
    scanNew();
    ASSERT_EQ(messages.prompts().size(), 1u);
    EXPECT_EQ(messages.prompts()[0], "Unable to create temporary directory " + gTempPath);
    EXPECT_EQ(gRunState, rsBuildingList);
    EXPECT_FALSE(basFileExists(gProfilesDir + "/Test.files"));
    EXPECT_FALSE(basFileExists(gProfilesDir + "/Test.profile"));
    EXPECT_EQ(navigator.calls,
              (std::vector<std::string>{"showScan", "closeMain", "closeScan", "showMain"}));
}

TEST_F(ScanDriver, ScanStartDeletesOnlyTheProgramsOwnCopies) {
    smallTree();
    for (const char* name : {"TMP1", "TMP22", "TMPx", "TMP", "keep.txt", "TMP3.txt"})
        home.write(std::string("temp/") + name, "data");
    gTempSpaceUsedKB = 77;
    scanNew();
    EXPECT_FALSE(basFileExists(gTempDir + "/TMP1"));
    EXPECT_FALSE(basFileExists(gTempDir + "/TMP22"));
    for (const char* kept : {"TMPx", "TMP", "keep.txt", "TMP3.txt"})
        EXPECT_TRUE(basFileExists(gTempDir + "/" + kept)) << kept;
    EXPECT_EQ(gTempSpaceUsedKB, 0);
}

TEST_F(ScanDriver, ElapsedTimeIsMeasuredWithTheClock) {
    smallTree();
    messages.onDoEvents([this](int) { clock.advance(2); });
    scanNew();
    EXPECT_GT(gElapsedTime, 0);
    EXPECT_EQ(gElapsedTime, gScanStartTime.secondsUntil(clock.now()));
}

// Stopping at any polling point and continuing finds exactly the sets of an uninterrupted scan.
TEST_F(ScanDriver, PausedAndContinuedScanFindsTheSameSets) {
    smallTree();
    file("f/one.txt", std::string(100, 'A'));
    file("f/other.txt", std::string(300, 'Z'));
    file("g/two.dat", std::string(300, 'B'));
    // Requests a pause at the k-th pass of the event pump that comes during a comparison.
    auto pauseAtComparingPump = [this](int k) {
        auto count = std::make_shared<int>(0);
        messages.onDoEvents([count, k](int) {
            if (gRunState == rsComparing && ++*count == k) gRunState = rsPauseRequested;
        });
    };
    for (const char* criteria : {"C", "NS", "NC", "S"}) {
        gMatchingCriteria = criteria;
        gMatchNum = -1;
        auto comparingPumps = std::make_shared<int>(0);
        messages.onDoEvents([comparingPumps](int) {
            if (gRunState == rsComparing) ++*comparingPumps;
        });
        scanNew();
        const SetsOfPaths uninterrupted = test::duplicateSets();
        const int32_t duplicates = gNumDuplicates;
        ASSERT_EQ(gRunState, rsCompleted);
        ASSERT_GE(*comparingPumps, 3) << criteria;

        for (int stopAt = 1; stopAt <= *comparingPumps; ++stopAt) {
            gMatchNum = -1;
            pauseAtComparingPump(stopAt);
            scanNew();
            ASSERT_EQ(gRunState, rsPaused) << criteria << " stop " << stopAt;
            // The continued scan is paused once more, then runs to its end.
            pauseAtComparingPump(1);
            reloadAndContinue();
            if (gRunState == rsPaused) {
                messages.onDoEvents(nullptr);
                reloadAndContinue();
            }
            messages.onDoEvents(nullptr);
            ASSERT_EQ(gRunState, rsCompleted) << criteria << " stop " << stopAt;
            EXPECT_EQ(test::duplicateSets(), uninterrupted) << criteria << " stop " << stopAt;
            EXPECT_EQ(gNumDuplicates, duplicates) << criteria << " stop " << stopAt;
        }
    }
}

TEST_F(ScanDriver, AFileAndItsCopyInsideAnArchiveAreOneSet) {
    const std::string content(20000, 'Q');
    file("docs/report.txt", content);
    file("docs/other.txt", std::string(20000, 'R'));
    const std::string archive = tree() + "/backup.zip";
    int err = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    zip_source_t* src = zip_source_buffer(za, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(za, "old/report.txt", src, 0), 0);
    ASSERT_EQ(zip_close(za), 0);

    gProcessZip = true;
    scanNew();
    ASSERT_EQ(gRunState, rsCompleted);
    EXPECT_EQ(
        test::duplicateSets(),
        (SetsOfPaths{{tree() + "/backup.zip >> old/report.txt", tree() + "/docs/report.txt"}}));
    // The extracted copy is gone once its comparison is done.
    EXPECT_FALSE(basFileExists(gTempDir + "/TMP1"));

    gProcessZip = false;  // the archive is an ordinary file again
    scanNew();
    EXPECT_EQ(test::duplicateSets(), SetsOfPaths{});
}

class ContinueRefused : public ScanDriver {
  protected:
    const std::string kRefusal =
        "The paused scan cannot be continued: its saved results do not match its restart "
        "point. Start a new scan.";
    // A scan paused in its comparison, with its lists and profile saved.
    void pausedScan() {
        smallTree();
        messages.onDoEvents([](int) {
            if (gRunState == rsComparing) gRunState = rsPauseRequested;
        });
        scanNew();
        messages.onDoEvents(nullptr);
        ASSERT_EQ(gRunState, rsPaused);
        messages.clear();
    }
    void expectRefused() {
        ASSERT_EQ(messages.prompts().size(), 1u);
        EXPECT_EQ(messages.prompts()[0], kRefusal);
        EXPECT_EQ(gRunState, rsAborted);
        EXPECT_EQ(gRunMode, rsAborted);  // only a new scan is offered now
    }
};

TEST_F(ContinueRefused, WhenTheFilesListWasLost) {
    pausedScan();
    ASSERT_EQ(::unlink((gProfilesDir + "/Test.files").c_str()), 0);
    reloadAndContinue();
    expectRefused();
}

TEST_F(ContinueRefused, WhenALineOfTheListsCouldNotBeRead) {
    pausedScan();
    const std::string path = gProfilesDir + "/Test.files";
    test::writeFile(path, test::readFile(path) + "not,a,record\r\n");
    reloadAndContinue();
    // The loader logs the dropped line (a box, as no log is open) before the refusal.
    ASSERT_GE(messages.prompts().size(), 1u);
    EXPECT_EQ(messages.prompts().back(), kRefusal);
    EXPECT_EQ(gRunState, rsAborted);
}

TEST_F(ContinueRefused, WhenTheRestartPointLiesOutsideTheGroups) {
    pausedScan();
    ASSERT_TRUE(basLoadProfile("PROFILE"));
    basRedimFilesArrays(5000, false);
    basLoadFilesList();
    basLoadDirsList();
    gRestartPointMatchGroup = 9999;
    gStartMode = smContinue;
    basStartScan();
    expectRefused();
}

}  // namespace
}  // namespace varnick
