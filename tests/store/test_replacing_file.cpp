// Saving a settings file or a lists file replaces it whole, keeping its mode and any symbolic
// link in its place, only when it is a regular file the user could write, and clears away what
// an interrupted save left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "common/tables.h"
#include "store/file_places.h"
#include "store/lists_files.h"
#include "store/replacing_file.h"
#include "store/settings.h"
#include "support/other_file_system.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;

class ReplacingSaves : public ::testing::Test {
  protected:
    ReplacingSaves() {
        gProgramDir = home.path();
        gProfilesDir = home.path() + "/Profiles";
        gTempDir = home.path() + "/temp";
        fs::create_directories(gProfilesDir);
        gProfileName = "Music";
        gProfileDesc = "saved";
        gDirList.redim(1, false);
        gDirList.set(1, DirRecord{"/d", 'D', -1, false});
        gNumDirs = 1;
    }

    std::vector<std::string> entries(const std::string& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TestHome home;
    test::ScriptedMessageService messages;
};

// The files each save writes, and the save.
struct Saved {
    const char* name;
    std::function<void()> save;
};
const Saved kSaves[] = {
    {"Music.profile", [] { basSaveProfile(ssProfile); }},
    {"global.settings", [] { basSaveProfile(ssGlobal); }},
    {"Music.dir", [] { basSaveDirsList(); }},
};

TEST_F(ReplacingSaves, TheModeOfTheReplacedFileIsKept) {
    for (const Saved& s : kSaves) {
        SCOPED_TRACE(s.name);
        const std::string path = gProfilesDir + "/" + s.name;
        test::writeFile(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        s.save();
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_NE(test::readFile(path), "old");
    }
    EXPECT_TRUE(messages.prompts().empty());
}

TEST_F(ReplacingSaves, ASymbolicLinkIsWrittenThroughToItsTarget) {
    // Music.* and global.settings are links (one relative, through a second link) into a
    // directory elsewhere; the targets are replaced there, the links stay links.
    const std::string elsewhere = home.path() + "/elsewhere";
    fs::create_directories(elsewhere);
    for (const Saved& s : kSaves) {
        SCOPED_TRACE(s.name);
        const std::string link = gProfilesDir + "/" + s.name;
        const std::string target = elsewhere + "/real-" + s.name;
        test::writeFile(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        fs::create_symlink("../elsewhere/hop-" + std::string(s.name), link);
        fs::create_symlink(target, elsewhere + "/hop-" + s.name);
        s.save();
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), "../elsewhere/hop-" + std::string(s.name));
        EXPECT_NE(test::readFile(target), "old");
        EXPECT_EQ(test::readFile(link), test::readFile(target));
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // Nothing but the links in the profiles directory, nothing but the files and the second
    // links elsewhere: no temporary file stays in either place.
    EXPECT_EQ(entries(gProfilesDir),
              (std::vector<std::string>{"Music.dir", "Music.profile", "global.settings"}));
    EXPECT_EQ(entries(elsewhere).size(), 6u);

    // A link whose target does not exist yet: the target is created.
    const std::string dangling = gProfilesDir + "/Music.files";
    fs::create_symlink(elsewhere + "/new.files", dangling);
    basSaveFilesList();
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_TRUE(fs::is_regular_file(elsewhere + "/new.files"));

    // A loop of links is refused with the list's message; nothing is written.
    fs::remove(dangling);
    fs::create_symlink("Music.files", dangling);
    basSaveFilesList();
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{"Error saving results to file '" +
                                                           dangling + "'. Process aborted"});
}

// Each save makes its rename durable by flushing the directory right after it; saves made in
// one batch (the lists and the profile at a scan's end) flush it once, when the outermost batch
// ends, with every rename made. The files are flushed before their renames either way.
TEST_F(ReplacingSaves, SavesInOneBatchFlushTheirDirectoryOnceAfterTheLastRename) {
    gNumFiles = 0;
    const auto saveAll = [] {
        basSaveFilesList();
        basSaveDirsList();
        basSaveProfile(ssProfile);
    };
    const std::vector<std::string> saved{"Music.dir", "Music.files", "Music.profile"};
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "in a batch" : "one by one");
        fs::remove_all(gProfilesDir);
        fs::create_directories(gProfilesDir);
        test::OtherFileSystem disk;
        int fileFlushes = 0;
        disk.onFileFlush = [&] { ++fileFlushes; };
        // What the directory holds at each of its flushes.
        std::vector<std::vector<std::string>> atFlushes;
        disk.onDirectoryFlush = [&](const std::string& dir) {
            EXPECT_EQ(fs::path(dir), fs::canonical(gProfilesDir));
            atFlushes.push_back(entries(gProfilesDir));
        };
        if (batched) {
            const DirectorySyncBatch outer;
            {
                const DirectorySyncBatch inner;
                saveAll();
            }
            EXPECT_TRUE(atFlushes.empty());
        } else {
            saveAll();
        }
        EXPECT_EQ(fileFlushes, 3);
        if (batched) {
            EXPECT_EQ(atFlushes, std::vector<std::vector<std::string>>{saved});
        } else {
            EXPECT_EQ(atFlushes, (std::vector<std::vector<std::string>>{
                                     {"Music.files"}, {"Music.dir", "Music.files"}, saved}));
        }
        EXPECT_EQ(entries(gProfilesDir), saved);
    }
    EXPECT_TRUE(messages.prompts().empty());
}

// A process that has ended.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    EXPECT_GT(child, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// What a save, an export or a move that ended with the program leaves is named
// ".varnick-tmp-<pid>-<n>"; only such names of ended processes go at the next save into the
// directory. Names of the user's that look like leftovers of another program (or of an older
// save) stay, as do the temporary files of running processes, this one included.
TEST_F(ReplacingSaves, TemporaryFilesOfEndedProcessesGoAtTheNextSaveAndNothingElse) {
    const std::string gone = std::to_string(endedProcess());
    const std::string self = std::to_string(::getpid());
    const struct {
        std::string name;
        bool goes;
    } cases[] = {
        {".varnick-tmp-" + gone + "-1", true},
        {".varnick-tmp-" + gone + "-123456", true},
        {"budget.csv.tmp2024-12", false},
        {"Notes.HTML.tmp77777-3", false},
        {"results.html.tmp" + gone + "-1", false},
        {"Music.profile.tmp" + gone + "-1", false},
        {".varnick-tmp-1-3", false},  // a running process's
        {".varnick-tmp-" + self + "-77", false},
        {".varnick-tmp-" + gone, false},
        {".varnick-tmp-" + gone + "-", false},
        {".varnick-tmp-" + gone + "-9x", false},
        {".varnick-tmp--1", false},
        {"x.varnick-tmp-" + gone + "-1", false},
        {".varnick-tmp-" + gone + "-1.csv", false},
    };
    for (const Saved& s : kSaves) {
        SCOPED_TRACE(s.name);
        for (const auto& c : cases) test::writeFile(gProfilesDir + "/" + c.name, "partial");
        s.save();
        for (const auto& c : cases)
            EXPECT_EQ(fs::exists(gProfilesDir + "/" + c.name), !c.goes) << c.name;
    }
    EXPECT_TRUE(messages.prompts().empty());
}

// A write that takes nothing and reports no error ends the save with an I/O error instead of
// being retried for ever; the old file stays and no temporary file is left.
TEST_F(ReplacingSaves, AWriteThatTakesNothingFailsTheSave) {
    test::OtherFileSystem disk;
    disk.writesTakeNothing = true;
    const std::string path = gProfilesDir + "/plain.txt";
    test::writeFile(path, "old");
    {
        ReplacingFile file;
        ASSERT_TRUE(file.open(path));
        errno = 0;
        EXPECT_FALSE(file.write(std::string(3 << 20, 'n')) && file.commit());
        EXPECT_EQ(errno, EIO);
    }
    EXPECT_LT(disk.writes, 10);
    EXPECT_EQ(test::readFile(path), "old");
    EXPECT_EQ(entries(gProfilesDir), std::vector<std::string>{"plain.txt"});

    // A save of the program says so.
    disk.writes = 0;
    basSaveProfile(ssProfile);
    EXPECT_EQ(messages.prompts().size(), 1u);
    EXPECT_LT(disk.writes, 10);
    EXPECT_EQ(entries(gProfilesDir), std::vector<std::string>{"plain.txt"});
}

// What stands in the file's place is checked again just before the rename: a directory or a
// FIFO put there while the new content was written is not replaced, and the new content goes.
TEST(ReplacingFile, ThePlaceIsCheckedAgainJustBeforeTheRename) {
    test::TestHome home;
    const struct {
        const char* what;
        int (*put)(const char* path);
        int refusal;
    } cases[] = {
        {"a directory", [](const char* p) { return ::mkdir(p, 0755); }, EISDIR},
        {"a FIFO", [](const char* p) { return ::mkfifo(p, 0644); }, EOPNOTSUPP},
    };
    const std::string dir = home.path() + "/place";
    fs::create_directories(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/target";
        test::writeFile(path, "old");
        ReplacingFile file;
        ASSERT_TRUE(file.open(path));
        ASSERT_TRUE(file.write("new content"));
        fs::remove(path);
        ASSERT_EQ(c.put(path.c_str()), 0);
        errno = 0;
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(errno, c.refusal);
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
        fs::remove(path);
    }
}

TEST(ReplacingFile, OnlyARegularFileTheUserCouldOpenForWritingIsReplaced) {
    test::TestHome home;
    test::forEachFilePlace(home.path(), [](const test::FilePlace& place, const std::string& dir,
                                           const std::string& path, const std::string& before) {
        const auto save = [&path] {
            ReplacingFile file;
            errno = 0;
            if (!file.open(path)) return std::to_string(errno);
            if (!file.write("new content") || !file.commit())
                return "write " + std::to_string(errno);
            return std::string("0");
        };
        EXPECT_EQ(place.asUser ? test::runUnprivileged(save) : save(),
                  std::to_string(place.refusal));
        if (place.refusal != 0) {
            // Refused before anything was written: the place and its directory are as they were.
            EXPECT_EQ(test::describeDirectory(dir), before);
            return;
        }
        EXPECT_EQ(test::readFile(path), "new content");
        EXPECT_EQ(test::describeDirectory(dir).find(kTemporaryPrefix), std::string::npos);
        if (before.find(" -> ") != std::string::npos) {
            EXPECT_TRUE(fs::is_symlink(path));
        }
    });
}

TEST_F(ReplacingSaves, ASettingsFileOrListInAPlaceThatCannotBeReplacedIsLeftWithTheMessage) {
    // The saves refuse as the file itself does, with their messages; the FIFO stays a FIFO.
    const std::string fifo = gProfilesDir + "/Music.files";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    basSaveFilesList();
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{"Error saving results to file '" + fifo +
                                                           "'. Process aborted"});
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(gProfilesDir), std::vector<std::string>{"Music.files"});
}

// ---- The save at a scan's end ----------------------------------------------------------------

// The names of the three files a scan's end saves.
const std::vector<std::string> kScanFiles{"Music.dir", "Music.files", "Music.profile"};

// The three saves a scan's end makes, one after another.
void saveOneAfterAnother() {
    basSaveFilesList();
    basSaveDirsList();
    basSaveProfile(ssProfile);
}

// At a scan's end the lists and the profile are written first, flushed to disk together, each on
// a thread of its own, and only then put in place: at every flush the three old files are still
// there; afterwards the three new ones are, of one generation, and their directory is flushed
// once, after the last rename.
TEST_F(ReplacingSaves, AtAScansEndTheListsAndTheProfileAreFlushedTogetherBeforeAnyIsPutInPlace) {
    gNumFiles = 0;
    saveOneAfterAnother();
    ASSERT_EQ(entries(gProfilesDir), kScanFiles);
    const auto inodes = [&] {
        std::vector<ino_t> in;
        for (const std::string& name : kScanFiles) {
            struct stat st {};
            in.push_back(::stat((gProfilesDir + "/" + name).c_str(), &st) == 0 ? st.st_ino : 0);
        }
        return in;
    };
    const std::vector<ino_t> old = inodes();

    test::OtherFileSystem disk;
    std::mutex mutex;
    std::set<std::thread::id> flushers;
    std::vector<std::vector<ino_t>> atFileFlushes;
    disk.onFileFlush = [&] {
        const std::vector<ino_t> now = inodes();
        const std::lock_guard<std::mutex> lock(mutex);
        flushers.insert(std::this_thread::get_id());
        atFileFlushes.push_back(now);
    };
    std::vector<std::vector<std::string>> atDirectoryFlushes;
    disk.onDirectoryFlush = [&](const std::string&) {
        atDirectoryFlushes.push_back(entries(gProfilesDir));
    };
    {
        const DirectorySyncBatch saving;
        basSaveListsAndProfile();
        EXPECT_TRUE(atDirectoryFlushes.empty());
    }
    EXPECT_EQ(atFileFlushes, std::vector<std::vector<ino_t>>(3, old));
    EXPECT_EQ(flushers.size(), 3u);
    const std::vector<ino_t> now = inodes();
    for (size_t i = 0; i < kScanFiles.size(); ++i) EXPECT_NE(now[i], old[i]) << kScanFiles[i];
    EXPECT_EQ(atDirectoryFlushes, std::vector<std::vector<std::string>>{kScanFiles});
    EXPECT_EQ(entries(gProfilesDir), kScanFiles);  // no temporary file stays
    for (const std::string& name : kScanFiles) {
        EXPECT_NE(test::readFile(gProfilesDir + "/" + name).find(gListsGeneration),
                  std::string::npos)
            << name;
    }
    EXPECT_TRUE(messages.prompts().empty());
}

// Which of the three files a new file open (for writing) as fd is, by what was written into it.
std::string scanFileOf(int fd) {
    const std::string text = test::readFile("/proc/self/fd/" + std::to_string(fd));
    if (text.starts_with("Desc\t")) return "Music.profile";
    return text.find("\"/d\"") != std::string::npos ? "Music.dir" : "Music.files";
}

// Whichever of the three fails, and however, the save at a scan's end leaves the files the three
// saves one after another leave, and shows their messages in their order.
TEST_F(ReplacingSaves, TheSaveAtAScansEndFailsAsTheThreeSavesOneAfterAnotherDo) {
    gNumFiles = 0;
    const struct {
        const char* what;
        std::vector<std::string> failingFlushes;
        std::function<void()> arrange;
        size_t messages;  // shown, so that the failure is known to have been met
    } cases[] = {
        {"none fails", {}, [] {}, 0},
        {"the files list's flush", {"Music.files"}, [] {}, 1},
        {"the directory list's flush", {"Music.dir"}, [] {}, 1},
        {"the profile's flush", {"Music.profile"}, [] {}, 1},
        {"every flush", kScanFiles, [] {}, 3},
        {"a directory in the files list's place",
         {},
         [] {
             fs::remove(gProfilesDir + "/Music.files");
             fs::create_directory(gProfilesDir + "/Music.files");
         },
         1},
        {"a profile name that would leave the profiles directory",
         {},
         [] { gProfileName = "../outside"; },
         3},
    };
    struct Outcome {
        std::vector<std::string> prompts;
        std::vector<std::pair<std::string, std::string>> files;  // stamps replaced
        bool operator==(const Outcome&) const = default;
    };
    const auto run = [&](const auto& c, bool together) {
        fs::remove_all(home.path());
        fs::create_directories(gProfilesDir);
        gProfileName = "Music";
        saveOneAfterAnother();
        const std::string oldStamp = gListsGeneration;
        messages.clear();
        c.arrange();
        {
            test::OtherFileSystem disk;
            disk.fileFlushError = [&](int fd) {
                const std::string name = scanFileOf(fd);
                return std::count(c.failingFlushes.begin(), c.failingFlushes.end(), name) ? EIO : 0;
            };
            const DirectorySyncBatch saving;
            if (together) {
                basSaveListsAndProfile();
            } else {
                saveOneAfterAnother();
            }
        }
        Outcome o{messages.prompts(), {}};
        for (const auto& e : fs::recursive_directory_iterator(home.path())) {
            if (!e.is_regular_file()) continue;
            std::string text = test::readFile(e.path());
            for (const auto& [stamp, mark] :
                 {std::pair{oldStamp, "<old>"}, std::pair{gListsGeneration, "<new>"}}) {
                for (size_t at; (at = text.find(stamp)) != std::string::npos;)
                    text.replace(at, stamp.size(), mark);
            }
            o.files.emplace_back(fs::relative(e.path(), home.path()), text);
        }
        std::sort(o.files.begin(), o.files.end());
        gProfileName = "Music";
        return o;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome oneByOne = run(c, false);
        ASSERT_EQ(oneByOne.prompts.size(), c.messages);
        EXPECT_EQ(run(c, true), oneByOne);
    }
}

}  // namespace
}  // namespace varnick
