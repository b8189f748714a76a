#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "common/command_line.h"
#include "common/helpers.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/helper_pool.h"
#include "engine/scan_driver.h"
#include "engine/scan_values.h"
#include "engine/walk.h"
#include "store/lists_files.h"
#include "store/log.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "support/descriptors.h"
#include "support/other_file_system.h"
#include "support/scan_fixture.h"
#include "support/settings_records.h"

namespace varnick {
namespace {

using test::SetsOfPaths;
namespace fs = std::filesystem;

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

// The scan's end saves the lists and then the profile, and makes their renames durable
// together: the profiles directory is flushed once at the end, with all three in place, and
// never between the lists and the profile. The profile is saved once: the last pass leaves it
// to the end; a name pass followed by the size pass saves its restart point before that one.
TEST_F(ScanDriver, TheEndOfAScanFlushesTheProfilesDirectoryOnceAfterTheProfile) {
    smallTree();
    file("f/one.txt", std::string(100, 'A'));  // a name the name pass finds twice
    test::OtherFileSystem disk;
    const char* const names[] = {"Test.files", "Test.dir", "Test.profile"};
    std::vector<std::string> whatWasThere;  // at each flush of the profiles directory
    disk.onDirectoryFlush = [&](const std::string& dir) {
        if (fs::path(dir) != fs::canonical(gProfilesDir)) return;
        std::string there;
        for (const char* name : names)
            if (basFileExists(gProfilesDir + "/" + name))
                there += std::string(there.empty() ? "" : " ") + name;
        whatWasThere.push_back(there);
    };
    const struct {
        const char* criteria;
        std::vector<std::string> flushes;
    } cases[] = {
        {"C", {"Test.files Test.dir Test.profile"}},
        {"S", {"Test.files Test.dir Test.profile"}},
        {"N", {"Test.files Test.dir Test.profile"}},
        {"NC", {"Test.profile", "Test.files Test.dir Test.profile"}},
    };
    for (const auto& c : cases) {
        for (const char* name : names) fs::remove(gProfilesDir + "/" + name);
        whatWasThere.clear();
        gMatchingCriteria = c.criteria;
        scanNew();
        ASSERT_EQ(gRunState, rsCompleted) << c.criteria;
        EXPECT_EQ(whatWasThere, c.flushes) << c.criteria;
    }
}

// A scan that compares contents keeps the descriptors of the directories it walked for the
// comparison's handles, and closes them (on a thread of their own, when many) at the pass's end.
// However the scan ends (a pass that uses them or none, a pause in the walk or in the
// comparison), it gives back every descriptor it took.
TEST_F(ScanDriver, EveryDescriptorIsGivenBackHoweverTheScanEnds) {
    for (int d = 0; d < 300; ++d)
        file("t" + std::to_string(d % 3) + "/d" + std::to_string(d) + "/f.txt",
             std::string(40, static_cast<char>('a' + d % 4)));
    const struct {
        const char* criteria;
        int pauseIn;  // the run state in which a pause is asked for at its third event pump
        int ended;
    } cases[] = {
        {"C", 0, rsCompleted}, {"C", rsBuildingList, rsPaused}, {"C", rsComparing, rsPaused},
        {"N", 0, rsCompleted}, {"S", 0, rsCompleted},           {"NC", rsBuildingList, rsPaused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.criteria) + " pause in " + std::to_string(c.pauseIn));
        gMatchingCriteria = c.criteria;
        gMatchNum = -1;
        auto pumps = std::make_shared<int>(0);
        messages.onDoEvents([pumps, pauseIn = c.pauseIn](int) {
            if (pauseIn != 0 && gRunState == pauseIn && ++*pumps == 3) gRunState = rsPauseRequested;
        });
        const int before = test::openDescriptors();
        scanNew();
        messages.onDoEvents(nullptr);
        EXPECT_EQ(gRunState, c.ended);
        EXPECT_EQ(test::openDescriptors(), before);
    }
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
// found all the same, and the limit the scan started with is in force again after it (the
// handles of so many directories are closed by a thread of their own, which puts it back).
TEST_F(ScanDriver, CopiesInManyDirectoriesAreFoundWithALowDescriptorLimit) {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    SetsOfPaths expected;
    const std::string t = tree();
    constexpr int kPairs = 300;
    for (int i = 0; i < 2 * kPairs; ++i) {
        // Equal sizes throughout, so every file is compared with many others.
        const std::string content = std::string(5000, 'x') + std::to_string(1000 + i % kPairs);
        const std::string dir = "d" + std::to_string(i) + "/";
        file(dir + "f" + std::to_string(i), content);
        if (i >= kPairs)
            expected.insert(
                {t + "/d" + std::to_string(i - kPairs) + "/f" + std::to_string(i - kPairs),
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
    EXPECT_EQ(
        messages.prompts(),
        (std::vector<std::string>{
            "Config setting ContentMatchingPercent value \"0\" is out of range, default 100 used",
            "Config setting NumberOfFileBuffers value \"0\" is out of range, default 500 used",
            "Config setting FileBufferSize value \"0\" is out of range, default 8192 used"}));
    messages.clear();

    scanNew();
    EXPECT_EQ(gRunState, rsCompleted);
    EXPECT_EQ(test::duplicateSets(), (SetsOfPaths{{tree() + "/a.txt", tree() + "/c.txt"}}));
    EXPECT_TRUE(messages.messages().empty());
    // The scan's log, emptied at its start, still holds what the load of its settings said.
    const std::string log = home.read("varnick.log");
    for (const char* key : {"ContentMatchingPercent", "NumberOfFileBuffers", "FileBufferSize"})
        EXPECT_NE(log.find(std::string(" - Config setting ") + key + " value \"0\""),
                  std::string::npos)
            << log;
}

// No scan starts on a setting that a scan cannot use, whatever put it in memory: the start is
// refused with a message naming the setting and its value, nothing is shown, walked or written;
// the unattended scan logs the refusal instead of a box.
TEST_F(ScanDriver, AScanDoesNotStartOnASettingItCannotUse) {
    smallTree();
    const struct {
        const char* what;
        std::function<void()> set;
        std::string message;
    } cases[] = {
        {"block size", [] { gFileBufferSize = 0; },
         "Setting FileBufferSize has the value \"0\", which a scan cannot use. The scan is not "
         "started."},
        {"percent", [] { gContentMatchingPercent = 49; },
         "Setting ContentMatchingPercent has the value \"49\", which a scan cannot use. The scan "
         "is not started."},
        {"size unit", [] { gMaximumSizeMeasure = "TB"; },
         "Setting MaximumSizeMeasure has the value \"TB\", which a scan cannot use. The scan is "
         "not started."},
        {"criteria", [] { gMatchingCriteria = "X"; },
         "Setting MatchingCriteria has the value \"X\", which a scan cannot use. The scan is not "
         "started."},
        {"no criteria", [] { gMatchingCriteria = ""; },
         "Setting MatchingCriteria has the value \"\", which a scan cannot use. The scan is not "
         "started."},
        {"temp path", [] { gTempPath = "temp"; },
         "Setting TempPath has the value \"temp\", which a scan cannot use. The scan is not "
         "started."},
        {"restart point", [] { gRestartPoint = 9; },
         "Setting RestartPoint has the value \"9\", which a scan cannot use. The scan is not "
         "started."},
        {"entry code",
         [this] {
             gProfileDirs[2] = {tree() + "/a", "i", "", true};
         },
         "Directory entry " + tree() +
             "/a has the code \"i\", which is none of I, E, 1, 2. The scan is not started."},
        {"file type", [this] { gProfileDirs[1].IncludeExtensions = "99"; },
         "Directory entry " + tree() +
             " names file type 99, which does not exist. The scan is not started."},
    };
    for (const bool unattended : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (unattended ? ", unattended" : ""));
            c.set();
            messages.clear();
            navigator.calls.clear();
            basOpenLog();
            gUnattendedScan = unattended;
            scanNew();
            gUnattendedScan = false;
            basCloseLog();
            EXPECT_EQ(messages.prompts(), unattended ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.message});
            if (unattended) {
                EXPECT_NE(home.read("varnick.log").find(" - " + c.message + "\r\n"),
                          std::string::npos);
            }
            EXPECT_TRUE(navigator.calls.empty());
            EXPECT_EQ(gNumFiles, 0);
            EXPECT_FALSE(basFileExists(gProfilesDir + "/Test.profile"));
            // The fixture's settings again.
            gFileBufferSize = 8192;
            gContentMatchingPercent = 100;
            gMaximumSizeMeasure = "GB";
            gMatchingCriteria = "C";
            gTempPath = home.path() + "/temp";
            gRestartPoint = rpNone;
            gProfileDirs[2] = {};
            gProfileDirs[1].IncludeExtensions = "*.*";
        }
    }
    // With the settings back in range the scan runs.
    scanNew();
    EXPECT_EQ(test::duplicateSets(), expectedSmallTreeSets());
}

// Settings files damaged in each way that once made a scan report files of different content
// as duplicates, stop at a box, or pass a directory over: ten 700-byte files that all differ
// and one equal pair. Read into memory as the start-up leaves it (zeros and empty texts), each
// damaged pair of files gives exactly the sets of the intact one, with no box.
TEST_F(ScanDriver, DamagedSettingsFilesGiveExactlyTheTrueSets) {
    for (int i = 0; i < 10; ++i)
        file("diff/" + std::to_string(i) + ".bin", std::string(699, 'x') + char('a' + i));
    file("pair/one.bin", std::string(700, 'p'));
    file("pair/two.bin", std::string(700, 'p'));
    const SetsOfPaths truth{{tree() + "/pair/one.bin", tree() + "/pair/two.bin"}};
    gMinimumSize = 600;
    gFileTypeDescriptions[1] = "All files";
    gFileTypesList[1] = "*.*";
    gProfileDirs[1].IncludeExtensions = "1";
    ASSERT_TRUE(basSaveProfile(""));
    const std::string profile = home.read("Profiles/Test.profile");
    const std::string global = home.read("Profiles/global.settings");
    // The record of a key in a file, with its CR.
    const auto recordOf = [](const std::string& bytes, const std::string& key) {
        const size_t at = bytes.find(key + "\t");
        return bytes.substr(at, bytes.find('\r', at) + 1 - at);
    };
    const auto without = [&](std::string bytes, std::initializer_list<const char*> keys) {
        for (const char* key : keys) {
            const std::string r = recordOf(bytes, key);
            bytes.erase(bytes.find(r), r.size());
        }
        return bytes;
    };
    const auto replaced = [&](std::string bytes, const std::string& key, const std::string& by) {
        const std::string r = recordOf(bytes, key);
        return bytes.replace(bytes.find(r), r.size(), by);
    };
    const std::string extraEntries =
        "Dir\t2\t" + tree() + "/pair\tS\rIncludeExclude\t2\ti\tS\rIncludeExtensions\t2\t\tS\r" +
        "RecurseSubDirs\t2\tTrue\tB\rDir\t3\t" + tree() + "/diff\tS\rIncludeExclude\t3\tI\tS\r" +
        "IncludeExtensions\t3\t99\tS\rRecurseSubDirs\t3\tTrue\tB\r";
    const struct {
        const char* what;
        std::string profile;
        std::string global;
    } cases[] = {
        {"intact", profile, global},
        {"no ContentMatchingPercent", without(profile, {"ContentMatchingPercent"}), global},
        {"no MatchingCriteria", without(profile, {"MatchingCriteria"}), global},
        {"MatchingCriteria X", replaced(profile, "MatchingCriteria", "MatchingCriteria\t0\tX\tS\r"),
         global},
        {"no FileBufferSize", profile, without(global, {"FileBufferSize"})},
        {"no NumberOfFileBuffers", profile, without(global, {"NumberOfFileBuffers"})},
        {"no MaximumSize and unit", without(profile, {"MaximumSize", "MaximumSizeMeasure"}),
         global},
        {"ProcessZip yes", replaced(profile, "ProcessZip", "ProcessZip\t0\tyes\tB\r"), global},
        {"an index out of its slots", profile + "Dir\t20000\t/elsewhere\tS\r",
         global + "ProfileNameList\t40\tP\tS\r"},
        {"an empty record before MinimumSize 600",
         replaced(profile, "MinimumSize", "\r" + recordOf(profile, "MinimumSize")), global},
        {"entries with code i and file type 99", profile + extraEntries, global},
        {"no TempPath", profile, without(global, {"TempPath"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        home.write("Profiles/Test.profile", c.profile);
        home.write("Profiles/global.settings", c.global);
        test::poisonSettings();
        gProfileDirs.redim(3, false);
        basOpenLog();  // as at start-up
        ASSERT_TRUE(basLoadProfile("GLOBAL"));
        ASSERT_TRUE(basLoadProfile("PROFILE"));
        messages.clear();
        scanNew();
        EXPECT_EQ(gRunState, rsCompleted);
        EXPECT_EQ(test::duplicateSets(), truth);
        EXPECT_TRUE(messages.messages().empty()) << messages.prompts().front();
    }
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

// Extraction folders left by a crash go with everything in them; names that are not the
// program's own stay, and no link is followed out of the temp directory.
TEST_F(ScanDriver, ScanStartRemovesExtractionFoldersLeftBehind) {
    const std::string outside = home.write("outside/precious.txt", "keep");
    home.write("temp/unzip.Ab12Zq/report.doc", "left by a crash");
    home.write("temp/unzip.Ab12Zq/deeper/x.txt", "x");
    fs::create_symlink(home.path() + "/outside", gTempDir + "/unzip.Ab12Zq/link");
    home.write("temp/unzip.000000/TMP1", "y");
    fs::create_symlink(home.path() + "/outside", gTempDir + "/unzip.LiNk12");
    for (const char* kept : {"unzip.Ab12Z", "unzip.Ab12Zq7", "unzip.Ab-2Zq", "Unzip.Ab12Zq"})
        home.write(std::string("temp/") + kept + "/f", "not ours");
    home.write("temp/unzip.File12", "a file, not a folder");
    scanNew();
    ASSERT_EQ(gRunState, rsCompleted);
    EXPECT_FALSE(fs::exists(gTempDir + "/unzip.Ab12Zq"));
    EXPECT_FALSE(fs::exists(gTempDir + "/unzip.000000"));
    EXPECT_TRUE(fs::is_symlink(gTempDir + "/unzip.LiNk12"));
    for (const char* kept : {"unzip.Ab12Z", "unzip.Ab12Zq7", "unzip.Ab-2Zq", "Unzip.Ab12Zq"})
        EXPECT_TRUE(basFileExists(gTempDir + "/" + kept + "/f")) << kept;
    EXPECT_TRUE(basFileExists(gTempDir + "/unzip.File12"));
    EXPECT_EQ(test::readFile(outside), "keep");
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
    for (const char* criteria : {"C", "NS", "NC", "S", "N"}) {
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

// A scan paused anywhere in its walk saves the lists files that the same scan saves when its walk
// reads every directory itself, and its continue ends the same way (a walk is never continued:
// the continue is refused). The walk's reader threads, which otherwise stay for the comparison,
// end with the scan.
TEST_F(ScanDriver, AScanPausedInAWalkWithReaderThreadsEndsAsOneWithout) {
    for (int d = 0; d < 120; ++d) {
        for (int f = 0; f < 3; ++f) {
            file("t" + std::to_string(d % 6) + "/d" + std::to_string(d) + "/f" + std::to_string(f) +
                     ".txt",
                 std::string(static_cast<size_t>(10 + (d * 3 + f) % 25),
                             static_cast<char>('a' + (d + f) % 5)));
        }
    }
    gMoreDetails = true;
    struct Threads {
        ~Threads() { gWalkThreads = 0; }
    } reset;
    auto walkPumps = std::make_shared<int>(0);
    messages.onDoEvents([walkPumps](int) {
        if (gRunState == rsBuildingList) ++*walkPumps;
    });
    gWalkThreads = 1;
    scanNew();
    ASSERT_EQ(gRunState, rsCompleted);
    const int pumps = *walkPumps;
    ASSERT_GE(pumps, 3);
    const int threads = test::processThreads();

    for (int stopAt = 1; stopAt <= pumps; ++stopAt) {
        std::string ended[2];
        for (int k = 0; k < 2; ++k) {
            gWalkThreads = k == 0 ? 1 : 8;
            gMatchNum = -1;
            auto count = std::make_shared<int>(0);
            messages.onDoEvents([count, stopAt](int) {
                if (gRunState == rsBuildingList && ++*count == stopAt) gRunState = rsPauseRequested;
            });
            scanNew();
            ASSERT_EQ(gRunState, rsPaused) << "stop " << stopAt;
            EXPECT_EQ(test::processThreads(), threads) << "stop " << stopAt;
            ended[k] = test::savedListsWithoutGeneration();
            messages.onDoEvents(nullptr);
            messages.clear();
            reloadAndContinue();
            ended[k] += "state " + std::to_string(gRunState);
            for (const std::string& prompt : messages.prompts()) ended[k] += "|" + prompt;
        }
        EXPECT_EQ(ended[1], ended[0]) << "stop " << stopAt;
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

// The program ended between the saves of a pause: the profile of the second pause (with its
// restart point) beside the lists of the first, or the other way round. Continue is refused
// instead of running on lists that do not belong to the restart point.
TEST_F(ContinueRefused, WhenProfileAndListsComeFromDifferentSaves) {
    const std::string files = gProfilesDir + "/Test.files";
    const std::string dirs = gProfilesDir + "/Test.dir";
    const std::string profile = gProfilesDir + "/Test.profile";
    for (const bool oldLists : {true, false}) {
        SCOPED_TRACE(oldLists ? "new profile, old lists" : "old profile, new lists");
        pausedScan();
        const std::string firstFiles = test::readFile(files);
        const std::string firstDirs = test::readFile(dirs);
        const std::string firstProfile = test::readFile(profile);
        messages.onDoEvents([](int) {
            if (gRunState == rsComparing) gRunState = rsPauseRequested;
        });
        reloadAndContinue();
        messages.onDoEvents(nullptr);
        ASSERT_EQ(gRunState, rsPaused);
        if (oldLists) {
            test::writeFile(files, firstFiles);
            test::writeFile(dirs, firstDirs);
        } else {
            test::writeFile(profile, firstProfile);
        }
        messages.clear();
        reloadAndContinue();
        EXPECT_EQ(messages.prompts(), (std::vector<std::string>{
                                          "Error loading old files list. List ignored", kRefusal}));
        EXPECT_EQ(gRunState, rsAborted);
    }
}

// A scan that stops as it starts (its temp directory cannot be made) changes nothing: the
// profile saved afterwards still belongs to the lists on disk.
TEST_F(ScanDriver, AScanThatCouldNotStartLeavesProfileAndListsOneGeneration) {
    smallTree();
    scanNew();
    const std::string temp = gTempPath;
    home.write("plainfile", "x");
    gTempPath = home.path() + "/plainfile/temp";
    scanNew();
    gTempPath = temp;
    basSaveProfile("PROFILE");
    messages.clear();
    ASSERT_TRUE(basLoadProfile("PROFILE"));
    basRedimFilesArrays(5000, false);
    basLoadFilesList();
    basLoadDirsList();
    EXPECT_TRUE(gListsLoadedWhole);
    EXPECT_EQ(test::duplicateSets(), expectedSmallTreeSets());
    EXPECT_TRUE(messages.prompts().empty());
}

// The lists name a local copy in the temp directory of the paused run; the temp path has
// changed since. The copy is forgotten, and the scan goes on to the sets of a whole scan.
TEST_F(ScanDriver, APausedScanContinuesAfterTheTempPathChanged) {
    smallTree();
    messages.onDoEvents([](int) {
        if (gRunState == rsComparing) gRunState = rsPauseRequested;
    });
    scanNew();
    messages.onDoEvents(nullptr);
    ASSERT_EQ(gRunState, rsPaused);
    const std::string files = gProfilesDir + "/Test.files";
    std::string text = test::readFile(files);
    const size_t firstRecordEnd = text.find(",\"\"\r\n", text.find("\r\n") + 2);
    ASSERT_NE(firstRecordEnd, std::string::npos);
    text.replace(firstRecordEnd, 5, ",\"" + gTempDir + "/TMP7\"\r\n");
    test::writeFile(files, text);

    gTempPath = home.path() + "/other-temp";
    gTempDir = gTempPath;
    messages.clear();
    reloadAndContinue();
    EXPECT_TRUE(messages.prompts().empty()) << messages.prompts()[0];
    EXPECT_EQ(gRunState, rsCompleted);
    EXPECT_EQ(test::duplicateSets(), expectedSmallTreeSets());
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

// The record of the paused scan's settings in a profile file ("" when there is none).
std::string settingsRecordValue(const std::string& profileBytes) {
    const std::string key = "RestartPointSettings\t0\t";
    const size_t at = profileBytes.find(key);
    if (at == std::string::npos) return "(no record)";
    const size_t start = at + key.size();
    return profileBytes.substr(start, profileBytes.find('\t', start) - start);
}

class ContinueAfterSettingsChange : public ScanDriver {
  protected:
    const std::string kChanged =
        "The paused scan cannot be continued: the profile's settings changed since it was "
        "paused. Start a new scan.";
    // Names and contents that give the name pass and the size pass groups to compare. The
    // include entry takes file type 1.
    void pausedScan(const char* criteria) {
        smallTree();
        file("f/one.txt", std::string(100, 'A'));
        file("f/two.dat", std::string(300, 'Z'));
        gFileTypesList[1] = "*.*";
        gProfileDirs[1].IncludeExtensions = "1";
        gMatchingCriteria = criteria;
        gMatchNum = -1;
        messages.onDoEvents([](int) {
            if (gRunState == rsComparing) gRunState = rsPauseRequested;
        });
        scanNew();
        messages.onDoEvents(nullptr);
        ASSERT_EQ(gRunState, rsPaused);
        messages.clear();
    }
    std::string profileBytes() const { return test::readFile(gProfilesDir + "/Test.profile"); }
};

// A pause records the fingerprint of its settings in the profile; a scan that ends otherwise
// leaves the record empty.
TEST_F(ContinueAfterSettingsChange, APauseRecordsItsSettingsInTheProfile) {
    pausedScan("N");
    const std::string recorded = settingsRecordValue(profileBytes());
    EXPECT_EQ(recorded.size(), 16u);
    EXPECT_EQ(recorded, basScanSettingsFingerprint());
    reloadAndContinue();
    ASSERT_EQ(gRunState, rsCompleted);
    EXPECT_EQ(settingsRecordValue(profileBytes()), "");
}

// Every setting that decides what a scan finds, changed between the pause and the continue:
// the continue is refused, ends as aborted (only a new scan is offered) and runs no pass.
TEST_F(ContinueAfterSettingsChange, IsRefusedWhenASettingOfTheScanChanged) {
    const struct {
        const char* name;
        const char* criteria;
        std::function<void()> change;
    } cases[] = {
        {"Name to Content", "N", [] { gMatchingCriteria = "C"; }},
        {"Content to Name", "C", [] { gMatchingCriteria = "N"; }},
        {"Name and Size to Name", "NS", [] { gMatchingCriteria = "N"; }},
        {"percentage", "C", [] { gContentMatchingPercent = 90; }},
        {"minimum size", "C", [] { gMinimumSize = 150; }},
        {"maximum size unit", "C", [] { gMaximumSizeMeasure = "MB"; }},
        {"hidden files", "C", [] { gScanHiddenFiles = true; }},
        {"system files", "C", [] { gScanSystemFiles = true; }},
        {"archives", "C", [] { gProcessZip = true; }},
        {"sub-directories", "C", [] { gProfileDirs[1].RecurseSubDirs = false; }},
        {"include path", "C", [this] { gProfileDirs[1].Dir = tree() + "/c"; }},
        {"file type of the entry", "C", [] { gProfileDirs[1].IncludeExtensions = "*.dat"; }},
        {"patterns of the file type", "C", [] { gFileTypesList[1] = "*.txt"; }},
        {"exclude entry added", "C",
         [this] {
             gProfileDirs[2] = ProfileDirSpec{tree() + "/d", "E", "", true};
         }},
        {"pair added", "C",
         [this] {
             gProfileDirs[2] = ProfileDirSpec{tree() + "/c", "1", "", true};
             gProfileDirs[3] = ProfileDirSpec{tree() + "/d", "2", "", true};
         }},
        {"entry after a free slot", "C",
         [this] {
             gProfileDirs[5] = ProfileDirSpec{tree() + "/e", "E", "", true};
         }},
    };
    for (const auto& c : cases) {
        pausedScan(c.criteria);
        reloadAndContinue(c.change);
        ASSERT_EQ(messages.prompts().size(), 1u) << c.name;
        EXPECT_EQ(messages.prompts()[0], kChanged) << c.name;
        EXPECT_EQ(gRunState, rsAborted) << c.name;
        EXPECT_EQ(gRunMode, rsAborted) << c.name;
        // No pass ran: the reported sets are not the other criterion's.
        EXPECT_EQ(gDuplicateCount, gRestartPointNumDuplicates) << c.name;
        EXPECT_EQ(settingsRecordValue(profileBytes()), "") << c.name;
        EXPECT_EQ(navigator.calls.back(), "showMain") << c.name;
        // Back as it was for the next case.
        gProfileDirs.redim(128, false);
        gProfileDirs[1] = ProfileDirSpec{tree(), "I", "1", true};
        gContentMatchingPercent = 100;
        gMinimumSize = 0;
        gMaximumSizeMeasure = "GB";
        gScanHiddenFiles = gScanSystemFiles = gProcessZip = false;
    }
}

// Changes that do not decide what the scan finds let it continue to the sets of an
// uninterrupted scan.
TEST_F(ContinueAfterSettingsChange, GoesOnWhenOnlyOtherSettingsChanged) {
    const struct {
        const char* name;
        const char* criteria;
        std::function<void()> change;
    } cases[] = {
        {"nothing", "N", [] {}},
        {"Content ticks Size", "C", [] { gMatchingCriteria = "CS"; }},
        {"percentage without content", "NS", [] { gContentMatchingPercent = 60; }},
        {"block size at 100 percent", "C", [] { gFileBufferSize = 512; }},
        {"same limit in another unit", "C",
         [] {
             gMaximumSize = 2048;
             gMaximumSizeMeasure = "MB";
         }},
        {"description, slow media, temp path", "C",
         [this] {
             gProfileDesc = "changed";
             gSlowNetwork = true;
             gTempPath = home.path() + "/temp2";
         }},
        {"type number written otherwise", "C", [] { gProfileDirs[1].IncludeExtensions = "1.0"; }},
    };
    for (const auto& c : cases) {
        gMatchingCriteria = c.criteria;
        gMatchNum = -1;
        smallTree();
        file("f/one.txt", std::string(100, 'A'));
        file("f/two.dat", std::string(300, 'Z'));
        gFileTypesList[1] = "*.*";
        gProfileDirs[1].IncludeExtensions = "1";
        scanNew();
        ASSERT_EQ(gRunState, rsCompleted) << c.name;
        const SetsOfPaths uninterrupted = test::duplicateSets();

        pausedScan(c.criteria);
        reloadAndContinue(c.change);
        EXPECT_TRUE(messages.prompts().empty()) << c.name << ": " << messages.prompts()[0];
        ASSERT_EQ(gRunState, rsCompleted) << c.name;
        EXPECT_EQ(test::duplicateSets(), uninterrupted) << c.name;
        gFileBufferSize = 8192;
        gTempPath = home.path() + "/temp";
        gSlowNetwork = false;
        gMaximumSize = 2;
        gMaximumSizeMeasure = "GB";
        gContentMatchingPercent = 100;
    }
}

// A profile file written before the settings of a pause were recorded cannot show that they
// are unchanged: its continue is refused as well.
TEST_F(ContinueAfterSettingsChange, IsRefusedWhenThePauseRecordedNoSettings) {
    pausedScan("N");
    std::string bytes = profileBytes();
    const size_t at = bytes.find("RestartPointSettings\t");
    ASSERT_NE(at, std::string::npos);
    bytes.erase(at, bytes.find('\r', at) + 1 - at);
    test::writeFile(gProfilesDir + "/Test.profile", bytes);
    gRestartPointSettings = basScanSettingsFingerprint();  // not what the file says
    reloadAndContinue();
    ASSERT_EQ(messages.prompts().size(), 1u);
    EXPECT_EQ(messages.prompts()[0],
              "The paused scan cannot be continued: the settings it ran with were not "
              "recorded. Start a new scan.");
    EXPECT_EQ(gRunState, rsAborted);
    EXPECT_EQ(gRunMode, rsAborted);
}

}  // namespace
}  // namespace varnick
