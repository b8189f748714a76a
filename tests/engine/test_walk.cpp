#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/paths.h"
#include "common/tables.h"
#include "common/unique_fd.h"
#include "engine/dir_handles.h"
#include "engine/helper_pool.h"
#include "engine/scan_values.h"
#include "engine/walk.h"
#include "engine/walk_listing.h"
#include "engine/walk_readers.h"
#include "store/log.h"
#include "store/settings_vars.h"
#include "support/descriptors.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"
#include "support/unprivileged.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;

class Walk : public ::testing::Test {
  protected:
    test::TestHome home;
    test::ScriptedMessageService messages;
    std::string root;

    void SetUp() override {
        gProgramDir = home.path();
        basOpenLog();
        root = home.path() + "/tree";
        fs::create_directories(root);
        newScan();
    }

    // The state a new scan starts the walk with.
    void newScan() {
        gRunState = rsBuildingList;
        gScanAttributes = 49;
        gMinSizeBytes = 0;
        gMaxSizeBytes = INT64_MAX;
        gProcessZip = false;
        gTempDir = home.path() + "/temp";
        basRedimFilesArrays(1000, false);
        gNumFiles = 0;
        gDirList.redim(1024, false);
        gNumDirs = 0;
        gProfileDirs.redim(128, false);
    }

    std::string file(const std::string& rel, size_t size) {
        return home.write("tree/" + rel, std::string(size, 'x'));
    }
    std::string dir(const std::string& rel) {
        fs::create_directories(root + "/" + rel);
        return root + "/" + rel;
    }
    int32_t freeSlot() {
        int32_t i = 1;
        while (!gProfileDirs[i].Dir.empty()) ++i;
        return i;
    }
    void include(const std::string& path, const std::string& fileTypes) {
        gProfileDirs[freeSlot()] = {path, ieInclude, fileTypes, false};
    }
    void exclude(const std::string& path, bool recurse) {
        gProfileDirs[freeSlot()] = {path, ieExclude, "", recurse};
    }

    // Each listed file as its path below the tree, in table order.
    std::vector<std::string> listedInOrder() const {
        std::vector<std::string> out;
        for (int32_t i = 1; i <= gNumFiles; ++i) {
            std::string d = basGetDirnameFromFilenum(i);
            d = d == root ? "" : d.substr(root.size() + 1) + "/";
            out.push_back(d + gFileNames[i]);
        }
        return out;
    }
    std::set<std::string> listed() const {
        const auto v = listedInOrder();
        return {v.begin(), v.end()};
    }
    int32_t record(const std::string& path) const {
        for (int32_t i = 1; i <= gNumDirs; ++i)
            if (gDirList[i].Path == path) return i;
        return -1;
    }
    std::string log() const { return home.read("varnick.log"); }
};

// One tree that every filter of the walk has something to do with.
class WalkFilters : public Walk {
  protected:
    void SetUp() override {
        Walk::SetUp();
        file("a.mp3", 10);
        file("B.MP3", 20);
        file("c.txt", 10);
        file("noext", 10);
        file(".hidden.mp3", 10);
        file("tiny.mp3", 1);
        file("min.mp3", 2);
        file("max.mp3", 100);
        file("huge.mp3", 101);
        file("archive.zip", 1);
        file("sub/d.mp3", 10);
        file("sub/deeper/e.mp3", 10);
        file(".hiddendir/f.mp3", 10);
        file("keep/j.mp3", 10);
        file("keep/gone/k.mp3", 10);
        file("keep/gone2/l.mp3", 10);
        file("music/m.mp3", 10);
        file("music2/n.mp3", 10);
        file("musicbox/o.mp3", 10);
        file("trail/p.mp3", 10);
        file("trail/below/q.mp3", 10);
        file("temp/t.mp3", 10);
        file("System Volume Information/s.mp3", 10);
        file("RECYCLED/r.mp3", 10);
        // Links, a FIFO and a second name of a.mp3.
        fs::create_symlink(root + "/a.mp3", root + "/link.mp3");
        fs::create_symlink(root + "/sub", root + "/linkdir");
        fs::create_symlink(root, root + "/sub/loop");
        ASSERT_EQ(::mkfifo((root + "/fifo.mp3").c_str(), 0600), 0);
        fs::create_hard_link(root + "/a.mp3", root + "/sub/hard.mp3");
    }

    void walk(const std::string& fileTypes, bool hidden, int64_t min, int64_t max) {
        newScan();
        gTempDir = root + "/temp";
        gScanAttributes = static_cast<int16_t>(49 + (hidden ? 2 : 0));
        gMinSizeBytes = min;
        gMaxSizeBytes = max;
        include(root, fileTypes);
        exclude(root + "/keep/gone", false);
        exclude(root + "/music", true);
        exclude(root + "/trail/", true);
        basBuildDirectoryList();
    }
};

TEST_F(WalkFilters, EachFilterTakesWhatItShould) {
    gFileTypesList[7] = "*.txt";
    // The exclude entry /music keeps /music2 and /musicbox; /trail/ is /trail.
    const std::set<std::string> mp3InLimits = {"a.mp3",        "B.MP3",
                                               "min.mp3",      "max.mp3",
                                               "sub/d.mp3",    "sub/deeper/e.mp3",
                                               "keep/j.mp3",   "keep/gone2/l.mp3",
                                               "music2/n.mp3", "musicbox/o.mp3"};
    struct Case {
        std::string fileTypes;
        bool hidden;
        int64_t min, max;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"*.mp3", false, 2, 100, mp3InLimits},
        // An empty pattern ends the list: *.txt is never read.
        {"*.mp3;;*.txt", false, 2, 100, mp3InLimits},
        {"mp3", false, 2, 100, mp3InLimits},
        {"*.*",
         true,
         0,
         INT64_MAX,
         {"a.mp3", "B.MP3", "c.txt", "noext", ".hidden.mp3", "tiny.mp3", "min.mp3", "max.mp3",
          "huge.mp3", "archive.zip", "sub/d.mp3", "sub/deeper/e.mp3", ".hiddendir/f.mp3",
          "keep/j.mp3", "keep/gone2/l.mp3", "music2/n.mp3", "musicbox/o.mp3"}},
        {"txt;.ZIP", false, 0, INT64_MAX, {"c.txt", "archive.zip"}},
        {"7", false, 0, INT64_MAX, {"c.txt"}},
        {"7.4", false, 0, INT64_MAX, {"c.txt"}},
        // A file-type number outside the table selects nothing.
        {"99", false, 0, INT64_MAX, {}},
        {"-1", false, 0, INT64_MAX, {}},
        {"", false, 0, INT64_MAX, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("fileTypes \"" + c.fileTypes + "\"");
        walk(c.fileTypes, c.hidden, c.min, c.max);
        EXPECT_EQ(listed(), c.expected);
        EXPECT_EQ(static_cast<size_t>(gNumFiles), c.expected.size()) << "a file listed twice";
    }
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(WalkFilters, PassedOverDirectoriesGetNoRecord) {
    walk("*.*", false, 0, INT64_MAX);
    for (const char* taken :
         {"", "/sub", "/sub/deeper", "/keep", "/keep/gone2", "/music2", "/musicbox"})
        EXPECT_GT(record(root + taken), 0) << taken;
    for (const char* passed :
         {"/keep/gone", "/music", "/trail", "/trail/below", "/temp", "/System Volume Information",
          "/RECYCLED", "/.hiddendir", "/linkdir", "/sub/loop"})
        EXPECT_EQ(record(root + passed), -1) << passed;
    const int32_t r = record(root);
    EXPECT_EQ(gDirList[r].Parent, -1);
    EXPECT_EQ(gDirList[r].Kind, dkDirectory);
    EXPECT_EQ(gDirList[record(root + "/sub/deeper")].Parent, record(root + "/sub"));
    EXPECT_FALSE(gDirList[r].Temporary);
    // The table is trimmed to the records used.
    EXPECT_EQ(gDirList.ubound(), gNumDirs);
}

TEST_F(WalkFilters, ArchivesBecomeRecordsWhenTheProfileProcessesThem) {
    // Off: an ordinary file under the filter and the size limits.
    walk("*.zip", false, 5, 100);
    EXPECT_EQ(gNumFiles, 0);
    walk("*.zip", false, 0, 100);
    EXPECT_EQ(listed(), std::set<std::string>{"archive.zip"});

    // On: an archive record below its directory, whatever the filter and the size limits say.
    newScan();
    gProcessZip = true;
    gMinSizeBytes = 5;
    include(root, "*.mp3");
    basBuildDirectoryList();
    const int32_t z = record(root + "/archive.zip");
    ASSERT_GT(z, 0);
    EXPECT_EQ(gDirList[z].Kind, dkZipFile);
    EXPECT_EQ(gDirList[z].Parent, record(root));
    for (int32_t i = 1; i <= gNumFiles; ++i) EXPECT_NE(gFileNames[i], "archive.zip");
}

TEST_F(Walk, FilesOfADirectoryComeBeforeItsChildrenWhichAreWalkedDepthFirst) {
    file("x.mp3", 1);
    file("y.mp3", 1);
    file("a/a1.mp3", 1);
    file("a/aa/aa1.mp3", 1);
    file("b/b1.mp3", 1);
    include(root, "*.*");
    basBuildDirectoryList();

    const auto order = listedInOrder();
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ((std::set<std::string>{order[0], order[1]}),
              (std::set<std::string>{"x.mp3", "y.mp3"}));
    const int32_t a = record(root + "/a"), b = record(root + "/b"), aa = record(root + "/a/aa");
    // The whole listing of the root (a and b) is done before a is entered (aa).
    EXPECT_LT(std::max(a, b), aa);
    const std::vector<std::string> aFirst = {"a/a1.mp3", "a/aa/aa1.mp3", "b/b1.mp3"};
    const std::vector<std::string> bFirst = {"b/b1.mp3", "a/a1.mp3", "a/aa/aa1.mp3"};
    EXPECT_EQ(std::vector<std::string>(order.begin() + 2, order.end()), a < b ? aFirst : bFirst);
}

TEST_F(Walk, OverlappingIncludeEntriesListEachFileOnce) {
    file("a.mp3", 1);
    file("c.txt", 1);
    file("sub/d.mp3", 1);
    fs::create_hard_link(root + "/a.mp3", root + "/sub/hard.mp3");
    include(root + "/sub", "*.mp3");
    include(root + "/", "*.mp3");
    include(root, "*.mp3");
    // Another filter over the same tree takes what the first did not.
    include(root, "*.txt");
    basBuildDirectoryList();

    // The hard link is met first (sub is walked first), so a.mp3 is its second name.
    const auto order = listedInOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ((std::set<std::string>{order[0], order[1]}),
              (std::set<std::string>{"sub/d.mp3", "sub/hard.mp3"}));
    EXPECT_EQ(order[2], "c.txt");
    EXPECT_EQ(gNumDirs, 2);
    // The first record of sub, a walk root, is kept when the root's walk meets it again.
    EXPECT_EQ(gDirList[record(root + "/sub")].Parent, -1);
}

TEST_F(Walk, AnIncludeEntryAfterAFreeSlotIsNotWalked) {
    file("one/a.mp3", 1);
    file("two/b.mp3", 1);
    gProfileDirs[1] = {root + "/one", ieInclude, "*.*", false};
    gProfileDirs[3] = {root + "/two", ieInclude, "*.*", false};
    basBuildDirectoryList();
    EXPECT_EQ(listed(), std::set<std::string>{"one/a.mp3"});
}

TEST_F(Walk, ExcludeEntriesDoNotApplyToAnIncludeDirectoryItself) {
    file("sub/a.mp3", 1);
    file("sub/in/b.mp3", 1);
    gTempDir = root + "/sub";
    exclude(root + "/sub", true);
    include(root + "/sub", "*.*");
    basBuildDirectoryList();
    EXPECT_EQ(listed(), std::set<std::string>{"sub/a.mp3"});
}

// The temp directory is known by its device and inode, however its path is written.
TEST_F(Walk, TheTempDirectoryIsPassedOverWhateverItsSpelling) {
    file("temp/t.mp3", 1);
    file("temp/below/u.mp3", 1);
    file("temp2/v.mp3", 1);
    file("a.mp3", 1);
    fs::create_symlink(root + "/temp", home.path() + "/templink");
    const std::string cwd = fs::current_path().string();
    fs::current_path(home.path());
    const std::vector<std::string> spellings = {
        root + "/temp",        root + "/temp/", root + "//temp", root + "/./temp",
        root + "/sub/../temp", "tree/temp",     "./tree/temp/",  home.path() + "/templink"};
    fs::create_directories(root + "/sub");
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        newScan();
        gTempDir = spelling;
        include(root, "*.*");
        basBuildDirectoryList();
        EXPECT_EQ(listed(), (std::set<std::string>{"a.mp3", "temp2/v.mp3"}));
        EXPECT_EQ(record(root + "/temp"), -1);
    }
    fs::current_path(cwd);
}

TEST_F(Walk, PathsCompareExactly) {
    file("Music/a.mp3", 1);
    file("music/b.mp3", 1);
    exclude(root + "/music", false);
    include(root, "*.*");
    basBuildDirectoryList();
    EXPECT_EQ(listed(), std::set<std::string>{"Music/a.mp3"});
}

TEST_F(Walk, ADirectoryThatCannotBeReadIsLoggedAndTheWalkGoesOn) {
    file("a.mp3", 1);
    file("plain", 1);
    include(root + "/missing", "*.*");
    include(root + "/plain", "*.*");
    include(root, "*.*");
    basBuildDirectoryList();
    EXPECT_EQ(listed(), (std::set<std::string>{"a.mp3", "plain"}));
    EXPECT_NE(log().find(" - Error reading directory " + root + "/missing\r\n"), std::string::npos);
    EXPECT_NE(log().find(" - Error reading directory " + root + "/plain\r\n"), std::string::npos);
    // The directory keeps its record and lists nothing.
    EXPECT_GT(record(root + "/missing"), 0);
    EXPECT_TRUE(messages.messages().empty());
}

// Walked by a user without privileges (root reads every directory).
TEST_F(Walk, APermissionDeniedDirectoryIsSkipped) {
    file("a.mp3", 1);
    file("locked/b.mp3", 1);
    file("z/c.mp3", 1);
    test::giveToUnprivileged(home.path(), root);
    ASSERT_EQ(::chmod((root + "/locked").c_str(), 0), 0);
    include(root, "*.*");
    const std::string walked = test::runUnprivileged([&] {
        basBuildDirectoryList();
        std::string out;
        for (const std::string& name : listed()) out += name + ";";
        return out + (record(root + "/locked") > 0 ? " locked has a record" : " no record");
    });
    EXPECT_EQ(walked, "a.mp3;z/c.mp3; locked has a record");
    EXPECT_NE(log().find(" - Error reading directory " + root + "/locked\r\n"), std::string::npos);
}

TEST_F(Walk, ADeepTreeIsWalkedToTheBottom) {
    std::string rel = "d";
    for (int i = 1; i < 150; ++i) rel += "/d";
    file(rel + "/bottom.mp3", 1);
    file("top.mp3", 1);
    include(root, "*.*");
    basBuildDirectoryList();
    EXPECT_EQ(listed(), (std::set<std::string>{"top.mp3", rel + "/bottom.mp3"}));
    EXPECT_EQ(gNumDirs, 151);
}

using test::openDescriptors;

// The highest descriptor number in use.
int highestDescriptor() {
    int high = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd"))
        high = std::max(high, std::atoi(e.path().filename().c_str()));
    return high;
}

// A chain of levels whose full path is longer than PATH_MAX, built one name at a time relative
// to the level above. Each level holds a file f<i>.mp3, the next level and a directory "s" with
// a file g<i>.mp3; "s" is made before the next level on even levels and after it on odd ones,
// so that about half of the levels come back to "s" after walking everything below them.
class WalkDeep : public Walk {
  protected:
    static constexpr int kLevels = 160;

    void SetUp() override {
        Walk::SetUp();
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < kLevels; ++i) {
            put(fd, "f" + std::to_string(i) + ".mp3");
            if (i % 2 == 0) sibling(fd, i);
            std::string name = "level" + std::to_string(i);
            name.resize(30, 'x');
            ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
            const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(next, 0);
            if (i % 2 == 1) sibling(fd, i);
            ::close(fd);
            fd = next;
            deepest += "/" + name;
        }
        ::close(fd);
        ASSERT_GT(deepest.size(), static_cast<size_t>(PATH_MAX));
        for (int i = 0; i < kLevels; ++i) {
            expected.insert("f" + std::to_string(i) + ".mp3");
            expected.insert("g" + std::to_string(i) + ".mp3");
        }
    }

    static void put(int dirFd, const std::string& name) {
        const int f = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(f, 0);
        ASSERT_EQ(::write(f, "x", 1), 1);
        ::close(f);
    }
    static void sibling(int dirFd, int i) {
        ASSERT_EQ(::mkdirat(dirFd, "s", 0755), 0);
        const int s = ::openat(dirFd, "s", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(s, 0);
        put(s, "g" + std::to_string(i) + ".mp3");
        ::close(s);
    }

    std::set<std::string> names() const {
        std::set<std::string> out;
        for (int32_t i = 1; i <= gNumFiles; ++i) out.insert(gFileNames[i]);
        return out;
    }

    std::string deepest;  // below root
    std::set<std::string> expected;
};

TEST_F(WalkDeep, DirectoriesBeyondTheLongestPathAreWalkedWithFewDescriptors) {
    const int before = openDescriptors();
    int most = 0;
    messages.onDoEvents([&](int) { most = std::max(most, openDescriptors()); });
    include(root, "*.mp3");
    basBuildDirectoryList();

    EXPECT_EQ(names(), expected);
    EXPECT_EQ(gNumFiles, 2 * kLevels);
    EXPECT_EQ(gNumDirs, 1 + 2 * kLevels);
    const int32_t bottom = record(root + deepest);
    ASSERT_GT(bottom, 0);
    EXPECT_GT(gDirList[bottom].Path.size(), static_cast<size_t>(PATH_MAX));
    EXPECT_EQ(log().find("Error reading directory"), std::string::npos) << log();
    // Descriptors stay well below one per level, and every one is given back.
    ASSERT_GT(messages.pumps(), 0);
    EXPECT_LT(most - before, kLevels / 2);
    EXPECT_EQ(openDescriptors(), before);
}

// A scan that compares contents keeps the descriptors of walked directories for the comparison
// (up to a bound within half of the limit). When the descriptors run out all the same (the
// process holds others), the kept ones are given up first and the walk goes on. The walk reads
// on its own thread here: under UndefinedBehaviorSanitizer a helper's first call through a job's
// virtual functions checks the object's type with a pipe of its own, and finds no descriptor for
// it in a process that has none left (reported as an invalid object, 2 runs in 40 under load).
TEST_F(WalkDeep, DescriptorsRunningOutWhileWalkedDirectoriesAreKeptStillWalksEverything) {
    struct OneThread {
        OneThread() { gWalkThreads = 1; }
        ~OneThread() { gWalkThreads = 0; }
    } oneThread;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_GE(saved.rlim_max, rlim_t{1024});
    const int before = openDescriptors();
    struct rlimit limit = saved;
    limit.rlim_cur = 1024;  // room for 256 kept descriptors
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> others;  // all but 40 descriptors taken
    while (highestDescriptor() < 1024 - 40) others.push_back(::open("/", O_PATH | O_CLOEXEC));
    gMatchByContent = true;
    include(root, "*.mp3");
    basBuildDirectoryList();
    gMatchByContent = false;
    for (const int fd : others) ::close(fd);
    basCloseDirHandles();
    basAwaitDirHandlesClosed();
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(names(), expected);
    EXPECT_EQ(gNumDirs, 1 + 2 * kLevels);
    EXPECT_EQ(log().find("Error reading directory"), std::string::npos) << log();
    EXPECT_EQ(openDescriptors(), before);
}

// The walk's readers run here. The tree is walked once with the usual limit first: under
// UndefinedBehaviorSanitizer a helper's first call through the readers' job checks the object's
// type with a pipe, which a process at its descriptor limit cannot open (reported as an invalid
// object, 1 run in about 100); after that first walk the check's answer is remembered.
TEST_F(WalkDeep, ATightDescriptorLimitStillWalksEverything) {
    include(root, "*.mp3");
    basBuildDirectoryList();
    ASSERT_EQ(names(), expected);
    newScan();

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(highestDescriptor() + 12);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    include(root, "*.mp3");
    basBuildDirectoryList();
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(names(), expected);
    EXPECT_EQ(gNumDirs, 1 + 2 * kLevels);
    EXPECT_EQ(log().find("Error reading directory"), std::string::npos) << log();
}

TEST_F(Walk, ANameThatIsNotUtf8IsKeptAsItsBytes) {
    const std::string name = "caf\xe9\xff.mp3";
    file(name, 1);
    include(root, "*.mp3");
    basBuildDirectoryList();
    ASSERT_EQ(gNumFiles, 1);
    EXPECT_EQ(gFileNames[1], name);
}

TEST_F(Walk, FileValuesComeFromTheFileSystem) {
    const std::string path = file("big.bin", 3);
    // A size beyond 32 bits without writing it: a sparse file.
    ASSERT_EQ(::truncate(path.c_str(), 5'000'000'000LL), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    include(root, "*.*");
    basBuildDirectoryList();
    ASSERT_EQ(gNumFiles, 1);
    EXPECT_EQ(gFileSizes[1], 5'000'000'000LL);
    EXPECT_EQ(gFileDates[1], DateTime::fromUnixLocal(st.st_mtime));
    EXPECT_EQ(gFileDirNums[1], record(root));
    EXPECT_EQ(gFileInfo(fiTemporary, 1), 0);
}

TEST_F(Walk, ARequestedStopEndsTheWalk) {
    file("a.mp3", 1);
    file("other/b.mp3", 1);
    include(root, "*.*");
    include(root + "/other", "*.*");
    gRunState = rsAbortRequested;
    basBuildDirectoryList();
    // The first include directory got its record before its listing stopped; nothing more.
    EXPECT_EQ(gNumFiles, 0);
    EXPECT_EQ(gNumDirs, 1);
    EXPECT_EQ(gDirList[1].Path, root);
}

TEST_F(Walk, AStopRequestedWhileTheEventsRunEndsTheWalkAtTheNextEntry) {
    for (int i = 0; i < 20; ++i) file("f" + std::to_string(i) + ".mp3", 1);
    file("sub/x.mp3", 1);
    include(root, "*.*");
    include(root + "/sub", "*.*");
    gMoreDetails = true;
    // The first pump is the walk's opening status report; the second comes before the first
    // entry of the root.
    messages.onDoEvents([](int pass) {
        if (pass == 2) gRunState = rsAbortRequested;
    });
    basBuildDirectoryList();
    // Pass 2 must have come: the progress report lets the events run inside the walk.
    ASSERT_GE(messages.pumps(), 2);
    EXPECT_LE(gNumFiles, 1);
    for (int32_t i = 1; i <= gNumFiles; ++i) EXPECT_NE(gFileNames[i], "x.mp3");
}

TEST_F(Walk, ADirectoryRemovedDuringTheWalkIsLoggedAndTheWalkGoesOn) {
    file("a.mp3", 1);
    file("gone/b.mp3", 1);
    file("stays/c.mp3", 1);
    include(root, "*.*");
    gMoreDetails = true;
    // Pass 2 comes before the first entry of the root, whose listing is already read.
    messages.onDoEvents([&](int pass) {
        if (pass == 2) fs::remove_all(root + "/gone");
    });
    basBuildDirectoryList();
    // Pass 2 must have come: the progress report lets the events run inside the walk.
    ASSERT_GE(messages.pumps(), 2);
    EXPECT_EQ(listed(), (std::set<std::string>{"a.mp3", "stays/c.mp3"}));
    EXPECT_NE(log().find(" - Error reading directory " + root + "/gone\r\n"), std::string::npos);
}

TEST_F(Walk, ADirectoryMatchLoadAddsOnlyWhatTheTablesLack) {
    file("a.mp3", 1);
    file("sub/b.mp3", 1);
    include(root, "*.*");
    basBuildDirectoryList();
    ASSERT_EQ(gNumFiles, 2);
    const int32_t dirs = gNumDirs;

    file("sub/new.mp3", 1);
    gRunState = rsIdle;
    gExtensionList[1] = "*";
    gExtensionList[2] = "";
    basScanThisDirectory(root, record(root));
    ASSERT_EQ(gNumFiles, 3);
    EXPECT_EQ(gFileNames[3], "new.mp3");
    EXPECT_EQ(gFileInfo(fiTemporary, 3), 1);
    EXPECT_EQ(gNumDirs, dirs);
}

TEST_F(Walk, PseudoFileSystemsArePassedOver) {
    struct statfs proc {};
    struct statfs sys {};
    ASSERT_EQ(::statfs("/proc", &proc), 0);
    ASSERT_EQ(static_cast<uint32_t>(proc.f_type), static_cast<uint32_t>(PROC_SUPER_MAGIC))
        << "/proc is no proc file system";
    ASSERT_EQ(::statfs("/sys", &sys), 0);
    ASSERT_EQ(static_cast<uint32_t>(sys.f_type), static_cast<uint32_t>(SYSFS_MAGIC))
        << "/sys is no sysfs";

    // As include directories: the record, nothing below it.
    include("/proc", "*.*");
    include("/sys/", "*.*");
    basBuildDirectoryList();
    EXPECT_EQ(gNumFiles, 0);
    EXPECT_EQ(gNumDirs, 2);
    EXPECT_EQ(gDirList[2].Path, "/sys");

    // Met in the walk of "/" (every other directory there excluded): no record at all.
    newScan();
    // One exclude entry per entry of "/", however many "/" holds.
    const auto rootEntries = std::distance(fs::directory_iterator("/"), fs::directory_iterator());
    gProfileDirs.redim(static_cast<int32_t>(rootEntries) + 2, false);
    const bool devtmpfs =
        test::readFile("/proc/self/mountinfo").find(" /dev rw") != std::string::npos &&
        test::readFile("/proc/self/mountinfo").find(" - devtmpfs ") != std::string::npos;
    for (const auto& e : fs::directory_iterator("/")) {
        const std::string p = e.path().string();
        if (p != "/proc" && p != "/sys" && !(p == "/dev" && devtmpfs)) exclude(p, false);
    }
    include("/", "*.*");
    basBuildDirectoryList();
    EXPECT_EQ(gDirList[1].Path, "/");
    EXPECT_EQ(gNumDirs, 1);
}

// ---- Reader threads ---------------------------------------------------------------------------

// One tree of many shapes: wide and deep directories, files of several types and sizes, hidden
// names, archives, hard links, links, a directory that cannot be read (for a user other than
// root) and a chain of directories whose path is longer than PATH_MAX. A walk with reader threads
// must leave exactly the tables and the log of a walk without them.
class WalkThreads : public Walk {
  protected:
    void SetUp() override {
        Walk::SetUp();
        const char* types[] = {"mp3", "txt", "zip", "JPG", ""};
        for (int top = 0; top < 6; ++top) {
            for (int sub = 0; sub < 25; ++sub) {
                const std::string d = "t" + std::to_string(top) + "/s" + std::to_string(sub);
                for (int f = 0; f < 4 + (top * sub) % 7; ++f) {
                    const std::string type = types[(top + sub + f) % 5];
                    file(d + "/f" + std::to_string(f) + (type.empty() ? "" : "." + type),
                         static_cast<size_t>(1 + (sub * 7 + f) % 40));
                }
                if (sub % 5 == 0) file(d + "/deeper/more/g.mp3", 3);
                if (sub % 7 == 0) file(d + "/.hid/h.mp3", 2);
            }
            file("t" + std::to_string(top) + "/.hidden.mp3", 4);
        }
        fs::create_hard_link(root + "/t0/s0/f0.mp3", root + "/t5/s3/hard.mp3");
        fs::create_symlink(root + "/t1", root + "/t2/s2/link");
        file("locked/x.mp3", 1);
        fs::permissions(root + "/locked", fs::perms::none);
        // The deep chain, one name at a time.
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < 150; ++i) {
            std::string name = "deep" + std::to_string(i);
            name.resize(40, 'x');
            ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
            const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(next, 0);
            ::close(fd);
            fd = next;
            if (i % 10 == 0) {
                const int f = ::openat(fd, "d.mp3", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                ASSERT_GE(f, 0);
                ASSERT_EQ(::write(f, "xy", 2), 2);
                ::close(f);
            }
        }
        ::close(fd);
    }
    void TearDown() override {
        fs::permissions(root + "/locked", fs::perms::owner_all);
        gWalkThreads = 0;
        gMostWalkThreads = 0;
    }

    size_t logStart = 0;  // where the log of the last walk begins

    struct Settings {
        const char* fileTypes;
        bool hidden;
        bool zip;
        int64_t min;
        int64_t max;
        bool excludes;
    };

    void walk(const Settings& s, int threads) {
        newScan();
        logStart = log().size();
        gWalkThreads = threads;
        gScanAttributes = static_cast<int16_t>(49 + (s.hidden ? 2 : 0));
        gProcessZip = s.zip;
        gMinSizeBytes = s.min;
        gMaxSizeBytes = s.max;
        include(root, s.fileTypes);
        include(root + "/t3", "*.txt");  // walked again under another filter
        if (s.excludes) {
            exclude(root + "/t1/s1", true);   // also t1/s10 .. t1/s19
            exclude(root + "/t4/s2", false);  // t4/s2 alone
        }
        basBuildDirectoryList();
    }

    // Everything a walk leaves: both tables, whole, and the log without its times.
    struct Result {
        std::vector<std::string> files;
        std::vector<std::string> dirs;
        std::vector<std::string> log;
        friend bool operator==(const Result&, const Result&) = default;
    };
    Result result() const {
        Result r;
        for (int32_t i = 1; i <= gNumFiles; ++i) {
            r.files.push_back(gFileNames[i] + "|" + std::to_string(gFileDirNums[i]) + "|" +
                              std::to_string(gFileSizes[i]) + "|" +
                              std::to_string(gFileDates[i].serial()));
        }
        for (int32_t i = 1; i <= gNumDirs; ++i) {
            const DirRecord& d = gDirList[i];
            r.dirs.push_back(d.Path + "|" + d.Kind + "|" + std::to_string(d.Parent));
        }
        r.log = test::logLinesWithoutTimes(log().substr(logStart));
        return r;
    }
};

// A listing the walk takes while its reader reads it: the walk reads the status of the entries
// it comes to that the reader has not begun, the reader those the walk has not, each entry's
// once, and every entry comes out as the walk reading the directory alone reads it.
TEST(Listing, TheWalkReadsTheEntriesItComesToBeforeTheReaderDoes) {
    const test::TestHome home;
    const std::string dir = home.path() + "/listed";
    for (int k = 0; k < 300; ++k) {
        const std::string name = (k % 7 == 0 ? "s" : "f") + std::to_string(k);
        if (k % 7 == 0) {
            fs::create_directories(dir + "/" + name);
        } else {
            home.write("listed/" + name + (k % 3 == 0 ? ".mp3" : ".txt"), std::string(k, 'x'));
        }
    }
    home.write("listed/.hidden.mp3", "xx");
    fs::create_symlink("f1.txt", dir + "/link.mp3");
    walking::EntryFilter filter;
    filter.extensions = {"MP3"};
    const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);

    // Every entry as listed, and as the walk reads it alone.
    std::vector<std::pair<std::string, unsigned char>> listed;
    std::map<std::string, walking::ListedEntry> alone;
    {
        DIR* d = ::fdopendir(::dup(fd.get()));
        ASSERT_NE(d, nullptr);
        while (const struct dirent* e = ::readdir(d)) {
            listed.emplace_back(e->d_name, e->d_type);
            walking::readEntry(fd.get(), e->d_name, e->d_type, filter, alone[e->d_name]);
        }
        ::closedir(d);
    }
    ASSERT_EQ(listed.size(), 304u);
    const auto expectAsAlone = [&](const walking::ListedEntry& e, const std::string& name) {
        SCOPED_TRACE(name);
        const walking::ListedEntry& a = alone.at(name);
        EXPECT_EQ(e.kind, a.kind);
        EXPECT_EQ(e.from, a.from);
        EXPECT_EQ(e.passes, a.passes);
        EXPECT_EQ(e.st.st_ino, a.st.st_ino);
        EXPECT_EQ(e.st.st_size, a.st.st_size);
    };

    // In turns: the walk takes the first 100 entries before the reader reads any status.
    {
        walking::Listing listing;
        std::vector<walking::Listing::Appended> appended;
        for (const auto& [name, type] : listed)
            appended.push_back(listing.append(name.c_str(), type));
        listing.publish();
        walking::Listing::Cursor cursor = listing.begin();
        walking::ListedEntry own;
        for (size_t k = 0; k < 100; ++k)
            expectAsAlone(cursor.nextRead(fd.get(), filter, own), listed[k].first);
        size_t readByReader = 0;
        for (auto a = appended.rbegin(); a != appended.rend(); ++a)
            readByReader += walking::Listing::readIfUnclaimed(fd.get(), filter, *a) ? 1 : 0;
        EXPECT_EQ(readByReader, listed.size() - 100);
        listing.end();
        for (size_t k = 100; k < listed.size(); ++k)
            expectAsAlone(cursor.nextRead(fd.get(), filter, own), listed[k].first);
    }

    // At once: a reader lists the directory while the walk takes each entry as it is published.
    for (int round = 0; round < 20; ++round) {
        walking::Listing listing;
        std::thread reader([&] {
            walking::readListing(fd.get(), ".", filter, listing, [] {});
            listing.end();
        });
        walking::Listing::Cursor cursor = listing.begin();
        walking::ListedEntry own;
        size_t taken = 0;
        for (;; ++taken) {
            while (taken >= listing.ready() && !listing.complete()) std::this_thread::yield();
            if (taken >= listing.ready()) break;
            const walking::ListedEntry& e = cursor.nextRead(fd.get(), filter, own);
            expectAsAlone(e, e.name);
        }
        reader.join();
        EXPECT_EQ(taken, listed.size());
    }
}

// The readers the walk takes: it begins with its usual count; a step more after a window of
// takes in which many found requests waiting that no reader had begun (a third of the window
// from the fewest, three quarters beyond the usual count), a step fewer after one in which few
// or none did (a quarter down to the usual count, two takes at most down to the fewest), the
// same in between; always the same with nothing to step to.
TEST(ReaderCount, MoreReadersWhileTheyFallBehindFewerWhileTheyWatch) {
    using R = walking::ReaderCount;
    struct Window {
        size_t behind;  // takes of the window with R::kQueued requests waiting, the first ones
        int readers;    // the count after the window
    };
    const struct {
        const char* name;
        int usual;
        int most;
        std::vector<Window> windows;
    } cases[] = {
        {"behind, then caught up, then watching",
         4,
         6,
         {{48, 6}, {17, 6}, {47, 6}, {16, 4}, {3, 4}, {2, 2}, {23, 2}, {24, 4}}},
        {"never quite behind nor idle", 4, 6, {{47, 4}, {30, 4}, {3, 4}, {47, 4}}},
        {"watching from the start", 4, 6, {{0, 2}, {2, 2}, {64, 4}, {64, 6}, {0, 4}, {0, 2}}},
        {"usual count the fewest", 2, 8, {{47, 2}, {48, 8}, {64, 8}, {17, 8}, {16, 2}, {0, 2}}},
        {"three usual readers", 3, 6, {{2, 2}, {24, 3}, {48, 6}, {16, 3}}},
        {"no more readers to take", 4, 4, {{64, 4}, {2, 2}, {23, 2}, {64, 4}}},
        {"most below the usual count", 4, 2, {{64, 4}, {0, 2}}},
        {"one reader", 1, 1, {{64, 1}, {0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        R count(c.usual, c.most);
        int readers = count.now();
        EXPECT_EQ(readers, c.usual);
        for (const Window& w : c.windows) {
            for (size_t k = 0; k < R::kWindow; ++k) {
                const int now = count.taken(k < w.behind ? R::kQueued + k % 3 : k % R::kQueued);
                // The count changes only at the end of a window.
                if (k + 1 < R::kWindow) {
                    EXPECT_EQ(now, readers) << k;
                }
                readers = now;
            }
            EXPECT_EQ(readers, w.readers) << w.behind;
        }
    }
}

TEST_F(WalkThreads, AWalkWithThreadsLeavesTheTablesOfAWalkWithout) {
    const Settings cases[] = {
        {"*.*", false, false, 0, INT64_MAX, false},
        {"*.mp3;*.jpg", true, false, 0, INT64_MAX, true},
        {"*.*", true, true, 5, 30, true},
        {"*.txt;*.zip", false, true, 1, INT64_MAX, false},
        {"", false, true, 0, INT64_MAX, true},
    };
    for (const Settings& s : cases) {
        SCOPED_TRACE(std::string("file types ") + s.fileTypes + (s.hidden ? ", hidden" : "") +
                     (s.zip ? ", archives" : "") + (s.excludes ? ", excludes" : ""));
        gMatchByContent = false;
        walk(s, 1);
        const Result alone = result();
        ASSERT_GT(alone.dirs.size(), 150u);
        // A scan that compares contents keeps the walked directories' descriptors for the
        // comparison's handles (its readers then close none): the same walk.
        for (const bool keep : {false, true}) {
            gMatchByContent = keep;
            for (int threads : {1, 2, 8}) {
                // The reader threads are there while the walk runs.
                size_t most = 0;
                messages.onDoEvents([&](int) {
                    most = std::max(most, static_cast<size_t>(test::processThreads()));
                });
                const int descriptors = openDescriptors();
                walk(s, threads);
                messages.onDoEvents({});
                EXPECT_EQ(result(), alone) << threads << " threads, keep " << keep;
                if (threads > 1) {
                    EXPECT_GT(most, static_cast<size_t>(threads)) << threads;
                }
                // Whoever closes a directory's descriptor (the walk, the reader of a listing
                // without sub-directories, the handles' cache for those kept), every one is
                // given back.
                if (keep) {
                    EXPECT_GT(openDescriptors(), descriptors + 150) << threads << " threads";
                    basCloseDirHandles();
                    basAwaitDirHandlesClosed();
                }
                EXPECT_EQ(openDescriptors(), descriptors) << threads << " threads, keep " << keep;
            }
        }
        gMatchByContent = false;
    }
}

// Readers read ahead, but never a directory twice: a listing read ahead is kept until the walk
// comes to it, so a walk with threads reads as many listings as a walk without.
TEST_F(WalkThreads, AWalkWithThreadsReadsEachDirectoryOnce) {
    const Settings cases[] = {
        {"*.*", false, false, 0, INT64_MAX, false},
        {"*.*", true, true, 0, INT64_MAX, true},
    };
    for (const Settings& s : cases) {
        SCOPED_TRACE(std::string(s.hidden ? "hidden, " : "") + (s.excludes ? "excludes" : ""));
        walk(s, 1);
        const int64_t alone = gDirectoryListings;
        ASSERT_GT(alone, 150);
        for (int threads : {2, 8}) {
            for (int round = 0; round < 3; ++round) {
                walk(s, threads);
                EXPECT_EQ(gDirectoryListings, alone) << threads << " threads";
            }
        }
    }
}

// More directories side by side than the readers may hold requests for, each with more
// sub-directories than that: the walk comes to the next directory's listing long after it was
// read, while it requests the sub-directories of the one it is in. Those listings are still read
// once each, and the tables are the same as a walk's without readers.
TEST_F(WalkThreads, AWideTreeOfSubDirectoriesIsReadOnceWithThreads) {
    for (int top = 0; top < 40; ++top) {
        for (int sub = 0; sub < 30; ++sub)
            file("wide/t" + std::to_string(top) + "/s" + std::to_string(sub) + "/f.mp3",
                 static_cast<size_t>(1 + (top + sub) % 9));
    }
    const Settings s{"*.*", false, false, 0, INT64_MAX, false};
    walk(s, 1);
    const Result alone = result();
    const int64_t listings = gDirectoryListings;
    ASSERT_GT(alone.dirs.size(), 1240u);
    for (int threads : {2, 8}) {
        for (int round = 0; round < 3; ++round) {
            walk(s, threads);
            EXPECT_EQ(gDirectoryListings, listings) << threads << " threads";
            EXPECT_EQ(result(), alone) << threads << " threads";
        }
    }
    // Two readers that may become six when they fall behind (directories of one file each).
    gMostWalkThreads = 6;
    for (int round = 0; round < 3; ++round) {
        walk(s, 2);
        EXPECT_EQ(gDirectoryListings, listings) << "2 to 6 threads";
        EXPECT_EQ(result(), alone) << "2 to 6 threads";
    }
}

TEST_F(WalkThreads, AStopAnywhereInAWalkWithThreadsLeavesWhatAWalkWithoutLeaves) {
    const Settings s{"*.*", true, true, 0, INT64_MAX, true};
    gMoreDetails = true;
    // The walk's events run at every 50th directory and, with the details shown, before each
    // entry while the file count is a multiple of 500: a stop can come at each of these.
    walk(s, 1);
    const Result whole = result();
    const int pumps = messages.pumps();
    ASSERT_GT(pumps, 20);
    for (int at = 1; at <= pumps; at += std::max(1, pumps / 40)) {
        for (int16_t stop : {rsPauseRequested, rsAbortRequested}) {
            SCOPED_TRACE("stop at event pass " + std::to_string(at));
            Result paused[2];
            for (int k = 0; k < 2; ++k) {
                int pass = 0;
                messages.onDoEvents([&](int) {
                    if (++pass == at) gRunState = stop;
                });
                walk(s, k == 0 ? 1 : 8);
                paused[k] = result();
            }
            EXPECT_EQ(paused[1], paused[0]);
            EXPECT_LE(paused[0].files.size(), whole.files.size());
        }
    }
    messages.onDoEvents({});
}

TEST(ExtensionList, PatternsBecomeUpperCaseExtensions) {
    test::TestHome home;
    gFileTypesList[2] = "*.bmp";
    gFileTypesList[3] = "*.jpg;*.png";
    gFileTypesList[4] = "*.gif";
    const std::map<std::string, std::vector<std::string>> cases = {
        {"*.mp3;*.wma;*.ogg;*.aac", {"MP3", "WMA", "OGG", "AAC"}},
        {"*.*", {"*"}},
        {"*.jpg", {"JPG"}},
        {".jpg", {"JPG"}},
        {"jpg", {"JPG"}},
        {"", {}},
        {"*.mp3;;*.wma", {"MP3"}},
        {"*;*.mp3", {}},
        {" *.mp3;*.wma", {" *.MP3", "WMA"}},
        {"3", {"JPG", "PNG"}},
        {" 3 ", {"JPG", "PNG"}},
        // Rounded half to even.
        {"2.5", {"BMP"}},
        {"3.5", {"GIF"}},
        {"3.4", {"JPG", "PNG"}},
        // Outside the table, or its unused slot 0: an empty filter.
        {"51", {}},
        {"-1", {}},
        {"0", {}},
        {"3;4", {"3", "4"}},
    };
    VbArray<std::string> list(32);
    for (const auto& [fileTypes, expected] : cases) {
        SCOPED_TRACE("fileTypes \"" + fileTypes + "\"");
        list[5] = "OLD";
        basBuildExtensionList(fileTypes, list);
        std::vector<std::string> got;
        for (int32_t i = 1; i <= list.ubound() && !list[i].empty(); ++i) got.push_back(list[i]);
        EXPECT_EQ(got, expected);
        for (int32_t i = static_cast<int32_t>(expected.size()) + 1; i <= 32; ++i)
            EXPECT_EQ(list[i], "");
    }
}

TEST(ExtensionList, MoreTokensThanSlotsKeepsTheFirstAndReportsTheError) {
    test::TestHome home;
    test::ScriptedMessageService messages;
    std::string fileTypes;
    for (int i = 1; i <= 40; ++i) fileTypes += "*.e" + std::to_string(i) + ";";
    basBuildExtensionList(fileTypes, gExtensionList);
    EXPECT_EQ(gExtensionList[1], "E1");
    EXPECT_EQ(gExtensionList[32], "E32");
    EXPECT_EQ(
        messages.prompts(),
        std::vector<std::string>{
            "Procedure error in 'basBuildExtensionList'.  Reason: Subscript out of range(9)."});
}

TEST(ExtensionList, ValidationReadsTheFilterUpToItsFirstEmptySlot) {
    test::TestHome home;
    struct Case {
        std::vector<std::string> filter;
        std::string extension;
        bool passes;
    };
    const std::vector<Case> cases = {
        {{"MP3", "WMA"}, "WMA", true},      {{"MP3", "WMA"}, "wma", true},
        {{"MP3", "WMA"}, "MP", false},      {{"MP3"}, "", false},
        {{"MP3", "*"}, "", true},           {{}, "MP3", false},
        {{"MP3", "", "OGG"}, "OGG", false},
    };
    for (const Case& c : cases) {
        gExtensionList.redim(32, false);
        for (size_t i = 0; i < c.filter.size(); ++i)
            gExtensionList[static_cast<int32_t>(i) + 1] = c.filter[i];
        EXPECT_EQ(basValidateExtension(c.extension), c.passes) << c.extension;
    }
}

// An include entry that is a symbolic link to a directory (as the directory browser offers
// one) is walked under its own path; links below it are not followed.
TEST_F(Walk, AnIncludedLinkToADirectoryIsWalkedButNoLinkBelowIt) {
    file("real/x.mp3", 1);
    file("real/sub/y.mp3", 1);
    home.write("outside/z.mp3", "z");
    fs::create_directory_symlink(home.path() + "/outside", root + "/real/sub/away");
    const std::string music = home.path() + "/music";
    fs::create_directory_symlink(root + "/real", music);
    include(music, "*.*");
    basBuildDirectoryList();
    std::set<std::string> paths;
    for (int32_t i = 1; i <= gNumFiles; ++i)
        paths.insert(basGetDirnameFromFilenum(i) + "/" + gFileNames[i]);
    EXPECT_EQ(paths, (std::set<std::string>{music + "/x.mp3", music + "/sub/y.mp3"}));
}

}  // namespace
}  // namespace varnick
