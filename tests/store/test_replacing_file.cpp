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
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/tables.h"
#include "store/file_places.h"
#include "store/lists_files.h"
#include "store/replacing_file.h"
#include "store/settings.h"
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

TEST_F(ReplacingSaves, TemporaryFilesOfAnInterruptedSaveGoAtTheNextSave) {
    // What a save that ended with the program leaves: "<name>.tmp<pid>-<n>". Process 1 is
    // running (its files are left to it); the numbers of ended processes are not.
    pid_t ended = 0;
    {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ASSERT_GT(child, 0);
        int status = 0;
        ::waitpid(child, &status, 0);
        ended = child;
    }
    const std::string self = std::to_string(::getpid());
    const std::string gone = std::to_string(ended);
    for (const Saved& s : kSaves) {
        SCOPED_TRACE(s.name);
        const std::string base = gProfilesDir + "/" + s.name;
        const std::vector<std::string> leftovers = {base + ".tmp" + gone + "-1",
                                                    base + ".tmp" + self + "-77"};
        const std::vector<std::string> kept = {
            base + ".tmp1-3",              // a live process's save
            base + ".tmp" + gone + "-x",   // not a temporary name of ours
            base + ".tmp" + gone,          // nor this
            base + "x.tmp" + gone + "-1",  // another file's
        };
        for (const auto& p : leftovers) test::writeFile(p, "partial");
        for (const auto& p : kept) test::writeFile(p, "other");
        s.save();
        for (const auto& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
        for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    }
    EXPECT_TRUE(messages.prompts().empty());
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
        EXPECT_EQ(test::describeDirectory(dir).find(".tmp"), std::string::npos);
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

}  // namespace
}  // namespace varnick
