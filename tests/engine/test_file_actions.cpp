// Acting on files of the file table, on a real tree, with scripted answers and a fake desktop:
// deleting one, moving one (renamed, or copied across file systems through fake system calls),
// opening one or its folder; each only while the file is the one the scan listed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/locale_format.h"
#include "engine/file_actions.h"
#include "engine/zip.h"
#include "support/other_file_system.h"
#include "support/results_files_fixture.h"
#include "support/unprivileged.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::deleteRefusal;
using test::kOldTime;
using test::modeOf;
using test::modifiedAt;
using test::pathsBelow;
using test::readFile;
using test::ResultsFilesFixture;
using test::writeFile;

// ---- Delete one file ----------------------------------------------------------------------

using DeleteFile = ResultsFilesFixture;

TEST_F(DeleteFile, DeletesAFileAndMarksItWithoutChangingAnyMode) {
    const int32_t d = dir("a");
    const int32_t plain = file(d, "plain.txt", "x", 1);
    const int32_t readOnly = file(d, "read only.txt", "y", 1);
    ASSERT_EQ(::chmod(path(readOnly).c_str(), 0444), 0);
    const mode_t dirMode = modeOf(gDirList[d].Path);

    for (const int32_t f : {plain, readOnly}) {
        bool deleted = false;
        basDeleteFileFromGrid(f, deleted);
        EXPECT_TRUE(deleted);
        EXPECT_FALSE(onDisk(path(f)));
        EXPECT_EQ(gFileInfo(fiStatus, f), fsDeleted);
        EXPECT_EQ(gFileInfo(fiTicked, f), 0);
    }
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(modeOf(gDirList[d].Path), dirMode);
}

// Whatever stands at the path instead of the file that was scanned is left alone, with a
// message naming the path and what changed; the file stays unmarked and keeps its tick. The
// scanned file was 500 bytes, modified at kListed.
TEST_F(DeleteFile, RefusesWhatIsNoLongerTheScannedFile) {
    const int32_t d = dir("a");
    const std::string target = home.write("elsewhere/keep.txt", "precious");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    constexpr time_t kListed = 1700000000;
    const std::string listedAt = formatGeneralDate(DateTime::fromUnixLocal(kListed));
    const std::string laterAt = formatGeneralDate(DateTime::fromUnixLocal(kListed + 1));
    const struct {
        const char* what;
        void (*replace)(const std::string& path, const std::string& target);
        std::string change;
    } cases[] = {
        {"a link to another file",
         [](const std::string& p, const std::string& t) { fs::create_symlink(t, p); },
         "a symbolic link stands in its place"},
        {"a dangling link",
         [](const std::string& p, const std::string&) { fs::create_symlink(p + ".gone", p); },
         "a symbolic link stands in its place"},
        {"a directory", [](const std::string& p, const std::string&) { fs::create_directory(p); },
         "a directory stands in its place"},
        {"a pipe", [](const std::string& p, const std::string&) { ::mkfifo(p.c_str(), 0644); },
         "a special file stands in its place"},
        {"a file of another size",
         [](const std::string& p, const std::string&) {
             writeFile(p, "26 bytes of other content.");
             const struct timespec times[2] = {{kListed, 0}, {kListed, 0}};
             ::utimensat(AT_FDCWD, p.c_str(), times, 0);
         },
         "its size is now 26 bytes, the scan listed 500"},
        {"a file of the same size modified a second later",
         [](const std::string& p, const std::string&) {
             writeFile(p, std::string(500, 'y'));
             const struct timespec times[2] = {{kListed + 1, 0}, {kListed + 1, 0}};
             ::utimensat(AT_FDCWD, p.c_str(), times, 0);
         },
         "it was modified at " + laterAt + ", the scan listed " + listedAt},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        const int32_t f = file(d, "f" + std::to_string(++n), std::string(500, 'x'), 1);
        setModified(f, kListed);
        fs::remove(path(f));
        c.replace(path(f), target);
        const mode_t before = modeOf(path(f));

        bool deleted = true;
        basDeleteFileFromGrid(f, deleted);
        EXPECT_FALSE(deleted);
        EXPECT_EQ(messages.prompts(), std::vector<std::string>{deleteRefusal(path(f), c.change)});
        EXPECT_TRUE(onDisk(path(f)));
        EXPECT_EQ(modeOf(path(f)), before);
        EXPECT_EQ(gFileInfo(fiStatus, f), fsNormal);
        EXPECT_EQ(gFileInfo(fiTicked, f), 1);
    }
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_EQ(modeOf(target) & 07777, 0444u);
}

// A directory on the file's path that was swapped for a link since the scan (the walk never
// follows one below the directory it began in) is not passed: the file the link leads to stays,
// whether the link stands for the file's own directory or one above it.
TEST_F(DeleteFile, ADirectorySwappedForALinkOnThePathIsNotPassed) {
    const int32_t parent = dir("parent");
    const struct {
        const char* swapped;  // below parent
        const char* fileDir;  // below parent
    } cases[] = {{"sub", "sub"}, {"up", "up/down"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.swapped);
        messages.clear();
        const std::string dirPath = std::string("parent/") + c.fileDir;
        int32_t d = parent;
        std::string walked = "parent";
        for (const auto& part : fs::path(c.fileDir)) d = dir(walked += "/" + part.string());
        const int32_t f = file(d, "p.txt", "scanned", 1);
        // The decoy: the same names below another directory, a file of the same size.
        const std::string decoy = home.write("decoy/" + dirPath + "/p.txt", "decoyed");
        fs::rename(tree() + "/parent/" + c.swapped, tree() + "/parent/" + c.swapped + ".orig");
        fs::create_symlink(home.path() + "/decoy/parent/" + c.swapped,
                           tree() + "/parent/" + c.swapped);

        bool deleted = true;
        basDeleteFileFromGrid(f, deleted);
        EXPECT_FALSE(deleted);
        EXPECT_EQ(messages.prompts(),
                  std::vector<std::string>{
                      deleteRefusal(path(f), "a symbolic link stands in place of the directory " +
                                                 tree() + "/parent/" + c.swapped)});
        EXPECT_EQ(readFile(decoy), "decoyed");
        EXPECT_EQ(gFileInfo(fiStatus, f), fsNormal);
    }
}

// A link in the path of the directory the walk began in was passed by the walk too: a file
// below it is deleted.
TEST_F(DeleteFile, ALinkInTheWalkedDirectorysOwnPathIsPassed) {
    fs::create_directories(tree() + "/real/sub");
    fs::create_symlink(tree() + "/real", tree() + "/home");
    dir("home");
    const int32_t f = file(dir("home/sub"), "x.txt", "x", 1);
    ASSERT_GT(gDirList[gFileDirNums[f]].Parent, 0);

    bool deleted = false;
    basDeleteFileFromGrid(f, deleted);
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_FALSE(onDisk(tree() + "/real/sub/x.txt"));
}

TEST_F(DeleteFile, AFileGoneAlreadyIsLeftSilently) {
    const int32_t d = dir("a");
    const int32_t f = file(d, "gone.txt", "x", 1);
    fs::remove(path(f));
    const int32_t inGoneDir = file(dir("b"), "x.txt", "x", 1);
    fs::remove_all(gDirList[gFileDirNums[inGoneDir]].Path);

    for (const int32_t g : {f, inGoneDir}) {
        bool deleted = true;
        basDeleteFileFromGrid(g, deleted);
        EXPECT_FALSE(deleted);
        EXPECT_EQ(gFileInfo(fiStatus, g), fsNormal);
        EXPECT_EQ(gFileInfo(fiTicked, g), 1);
    }
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(DeleteFile, ANameThatLeadsOutOfItsDirectoryIsRefused) {
    const int32_t d = dir("a");
    const std::string outside = home.write("tree/outside.txt", "keep");
    const int32_t f = file(d, "x.txt");
    gFileNames[f] = "../outside.txt";  // as a damaged lists file could give it

    bool deleted = true;
    basDeleteFileFromGrid(f, deleted);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{deleteRefusal(
                                      path(f), "its name leads out of its directory")});
    EXPECT_EQ(readFile(outside), "keep");
}

TEST_F(DeleteFile, AnArchiveEntryIsNeverDeleted) {
    const int32_t d = dir("a");
    const int32_t folder = archiveFolder(d, "pack.zip", {{"doc.txt", "zipped"}}, "");
    const int32_t f = entry(folder, "doc.txt", 6, 1);
    const std::string archive = readFile(gDirList[d].Path + "/pack.zip");

    bool deleted = true;
    basDeleteFileFromGrid(f, deleted);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{"Unable to delete from a zip file"});
    EXPECT_EQ(readFile(gDirList[d].Path + "/pack.zip"), archive);
    EXPECT_EQ(gFileInfo(fiStatus, f), fsNormal);
    EXPECT_EQ(gFileInfo(fiTicked, f), 1);
}

// Deleted by a user without privileges (root deletes in a read-only directory).
TEST_F(DeleteFile, AFailedDeleteReportsTheReasonAndLeavesTheFileUnmarked) {
    const int32_t d = dir("locked");
    const int32_t f = file(d, "stuck.txt", "x", 1);
    test::giveToUnprivileged(home.path(), gDirList[d].Path);
    ASSERT_EQ(::chmod(path(f).c_str(), 0444), 0);
    ASSERT_EQ(::chmod(gDirList[d].Path.c_str(), 0555), 0);

    const std::string result = test::runUnprivileged([&] {
        bool deleted = true;
        basDeleteFileFromGrid(f, deleted);
        std::string out = deleted ? "deleted" : "kept";
        out += ", status " + std::to_string(gFileInfo(fiStatus, f)) + ", ticked " +
               std::to_string(gFileInfo(fiTicked, f));
        for (const std::string& prompt : messages.prompts()) out += "\n" + prompt;
        return out;
    });
    EXPECT_EQ(result, "kept, status " + std::to_string(fsNormal) +
                          ", ticked 1\nUnable to delete file " + path(f) +
                          "\r\nReason: Permission denied");
    EXPECT_TRUE(onDisk(path(f)));
    EXPECT_EQ(modeOf(path(f)) & 07777, 0444u);
    EXPECT_EQ(modeOf(gDirList[d].Path) & 07777, 0555u);
}

// ---- Open a file or its folder ------------------------------------------------------------

using OpenListed = ResultsFilesFixture;

TEST_F(OpenListed, AFileGoesToTheDesktopAsItsPath) {
    const int32_t f = file(dir("with blanks"), "my photo.jpg");
    basOpenListedFile(f);
    EXPECT_EQ(desktop.urls, std::vector<std::string>{shellFileUrl(path(f))});
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(OpenListed, NoApplicationForTheTypeSaysSo) {
    const int32_t f = file(dir("a"), "x.unknowntype");
    desktop.noApplication = true;
    basOpenListedFile(f);
    EXPECT_TRUE(desktop.urls.empty());
    EXPECT_EQ(messages.prompts(),
              std::vector<std::string>{"This file has no associated application"});
}

TEST_F(OpenListed, AFileGoneSinceTheScanCannotBeOpened) {
    const int32_t f = file(dir("a"), "x.txt");
    bool deleted = false;
    basDeleteFileFromGrid(f, deleted);
    ASSERT_TRUE(deleted);
    basOpenListedFile(f);
    EXPECT_TRUE(desktop.urls.empty());
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{"Can't open file '" + path(f) + "'"});
}

TEST_F(OpenListed, TheFolderOfAFileOrOfAnArchive) {
    const int32_t d = dir("with blanks");
    const int32_t f = file(d, "x.txt");
    const int32_t folder = archiveFolder(d, "pack.zip", {{"docs/a.txt", "zipped"}}, "docs");
    const int32_t e = entry(folder, "a.txt", 6);

    basOpenListedFolder(f, 42);
    basOpenListedFolder(e, 42);
    const std::string url = shellFileUrl(gDirList[d].Path);
    EXPECT_EQ(desktop.urls, (std::vector<std::string>{url, url}));
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(pathsBelow(gTempDir).empty());  // nothing extracted for the folder
}

// Two entries of one name in two archives are extracted to copies of their own, each keeping
// the entry's name; a second open uses the copy made by the first.
TEST_F(OpenListed, ArchiveEntriesOfOneNameGetCopiesOfTheirOwn) {
    const int32_t one =
        entry(archiveFolder(dir("a"), "one.zip", {{"docs/readme.txt", "first"}}, "docs"),
              "readme.txt", 5);
    const int32_t two =
        entry(archiveFolder(dir("b"), "two.zip", {{"docs/readme.txt", "second!"}}, "docs"),
              "readme.txt", 7);

    basOpenListedFile(one);
    basOpenListedFile(two);
    const std::string copyOne = gFileLocalCopies[one], copyTwo = gFileLocalCopies[two];
    ASSERT_FALSE(copyOne.empty());
    ASSERT_FALSE(copyTwo.empty());
    EXPECT_NE(copyOne, copyTwo);
    for (const std::string& copy : {copyOne, copyTwo}) {
        EXPECT_EQ(fs::path(copy).filename(), "readme.txt");
        EXPECT_EQ(fs::path(copy).parent_path().parent_path(), gTempDir);
    }
    EXPECT_EQ(readFile(copyOne), "first");
    EXPECT_EQ(readFile(copyTwo), "second!");

    const auto before = pathsBelow(gTempDir);
    basOpenListedFile(one);
    EXPECT_EQ(gFileLocalCopies[one], copyOne);
    EXPECT_EQ(pathsBelow(gTempDir), before);
    EXPECT_EQ(desktop.urls, (std::vector<std::string>{shellFileUrl(copyOne), shellFileUrl(copyTwo),
                                                      shellFileUrl(copyOne)}));
    EXPECT_TRUE(messages.messages().empty());
}

// The window's closing deletes the copy and keeps its path, which the lists file carries into
// the next session: the entry is extracted again rather than reported missing.
TEST_F(OpenListed, ARecordedCopyThatIsGoneIsExtractedAgain) {
    const int32_t e =
        entry(archiveFolder(dir("a"), "one.zip", {{"a.txt", "content"}}, ""), "a.txt", 7);
    gFileLocalCopies[e] = gTempDir + "/unzip.old/a.txt";
    basOpenListedFile(e);
    ASSERT_NE(gFileLocalCopies[e], gTempDir + "/unzip.old/a.txt");
    EXPECT_EQ(readFile(gFileLocalCopies[e]), "content");
    EXPECT_EQ(desktop.urls, std::vector<std::string>{shellFileUrl(gFileLocalCopies[e])});
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(OpenListed, APasswordProtectedEntryIsNotOpened) {
    const int32_t e =
        entry(archiveFolder(dir("a"), "locked.zip", {{"secret.txt", "hidden", "pw"}}, ""),
              "secret.txt", 6);
    basOpenListedFile(e);
    EXPECT_EQ(messages.prompts(),
              std::vector<std::string>{"Can not launch file as the Zip file requires a password"});
    EXPECT_TRUE(gFileLocalCopies[e].empty());  // the next open tries again
    EXPECT_TRUE(desktop.urls.empty());
    EXPECT_TRUE(pathsBelow(gTempDir).empty());
}

// Names that would climb out of the temp directory never reach the disk.
TEST_F(OpenListed, AnEntryNamedToLeaveTheTempDirectoryIsNeverWritten) {
    const struct {
        const char* folder;
        const char* name;
    } cases[] = {{"../..", "evil.txt"}, {"", ".."}, {"/abs", "evil.txt"}, {"", "a/../../evil.txt"}};
    const int32_t d = dir("a");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.name);
        const std::string stored = std::string(c.folder).empty()
                                       ? std::string(c.name)
                                       : std::string(c.folder) + "/" + c.name;
        const std::string archive = "x" + std::to_string(++n) + ".zip";
        const int32_t e = entry(archiveFolder(d, archive, {{stored, "evil"}}, c.folder), c.name, 4);
        const auto homeBefore = pathsBelow(home.path());
        basOpenListedFile(e);
        EXPECT_EQ(pathsBelow(home.path()), homeBefore);
        EXPECT_TRUE(desktop.urls.empty());
        EXPECT_TRUE(gFileLocalCopies[e].empty());
    }
    EXPECT_FALSE(onDisk(fs::path(home.path()).parent_path() / "evil.txt"));
    EXPECT_FALSE(onDisk("/abs/evil.txt"));
}

// ---- Move one file --------------------------------------------------------------------------

class MoveFile : public ResultsFilesFixture {
  protected:
    void SetUp() override {
        ResultsFilesFixture::SetUp();
        a = dir("a");
        b = dir("b");
    }
    bool moveTo(int32_t f, int32_t to) {
        SweptDirectories swept;
        return basMoveListedFile(f, to, swept);
    }
    bool moveToB(int32_t f) { return moveTo(f, b); }
    std::string at(const std::string& relative) const { return tree() + "/" + relative; }
    static std::string dirOf(int32_t f) { return gDirList[gFileDirNums[f]].Path; }

    int32_t a = 0, b = 0;
};

// Across file systems the file is copied whole with its mode and time, and the source goes
// only after the copy is complete. A failing copy leaves no copy behind (a write that takes
// nothing fails too, it does not loop); a source that cannot be removed, or a destination
// directory that cannot be flushed, takes its copy back, and when that removal fails as well
// the message names the copy that stays. In every failure the source stays as it was.
TEST_F(MoveFile, AcrossFileSystemsTheSourceGoesOnlyAfterACompleteCopy) {
    test::OtherFileSystem other;
    const std::string big(3 * 1024 * 1024 + 17, 'z');  // several pieces of the copy
    const struct {
        const char* what;
        int writeError;
        bool writesTakeNothing;
        int sourceUnlinkError;
        int copyUnlinkError;
        int directoryFlushError;
        std::string message;  // "" when the file moves; "<copy>" stands for the copy's path
        bool copyStays;
    } cases[] = {
        {"moved", 0, false, 0, 0, 0, "", false},
        {"disk full", ENOSPC, false, 0, 0, 0,
         "Move of file 'f1' has failed.\r\nReason: No space left on device", false},
        {"writes take nothing", 0, true, 0, 0, 0,
         "Move of file 'f2' has failed.\r\nReason: Input/output error", false},
        {"source kept", 0, false, EBUSY, 0, 0,
         "Unable to delete original file. Move aborted!. Reason: Device or resource busy", false},
        {"source kept, copy cannot be removed", 0, false, EBUSY, EACCES, 0,
         "Unable to delete original file. Move aborted!. Reason: Device or resource busy\r\n"
         "The copy at '<copy>' could not be removed (Permission denied): it stays there.",
         true},
        {"directory not flushed", 0, false, 0, 0, EIO,
         "Move of file 'f5' has failed.\r\nReason: Input/output error", false},
        {"directory not flushed, copy cannot be removed", 0, false, 0, EPERM, EIO,
         "Move of file 'f6' has failed.\r\nReason: Input/output error\r\nThe copy at '<copy>' "
         "could not be removed (Operation not permitted): it stays there.",
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        const int32_t f = file(a, "f" + std::to_string(n++), big);
        setModified(f, kOldTime);
        ASSERT_EQ(::chmod(path(f).c_str(), 0604), 0);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(path(f).c_str(), 4321, 4321), 0);
        }
        const std::string from = path(f);
        const std::string to = at("b/" + gFileNames[f]);
        other.writeError = c.writeError;
        other.writesBeforeError = 1;
        other.writesTakeNothing = c.writesTakeNothing;
        other.writes = 0;
        other.unlinkErrorIn.clear();
        if (c.sourceUnlinkError != 0) other.unlinkErrorIn[at("a")] = c.sourceUnlinkError;
        if (c.copyUnlinkError != 0) other.unlinkErrorIn[at("b")] = c.copyUnlinkError;
        other.directoryFlushError = c.directoryFlushError;
        std::vector<std::string> duringCopy;
        other.onWrite = [&] {
            if (duringCopy.empty()) duringCopy = test::pathsBelow(at("b"));
        };
        const std::vector<std::string> before = test::pathsBelow(at("b"));

        const bool moved = moveToB(f);
        // The copy was written under a temporary name of the program's, and is never left so.
        ASSERT_EQ(duringCopy.size(), before.size() + 1);
        for (const std::string& name : duringCopy) {
            if (std::find(before.begin(), before.end(), name) != before.end()) continue;
            EXPECT_EQ(name.rfind(".varnick-tmp-" + std::to_string(::getpid()) + "-", 0), 0u)
                << name;
        }
        EXPECT_LT(other.writes, 100);  // no write was retried for ever
        std::vector<std::string> after = before;
        if (moved || c.copyStays) after.push_back(gFileNames[f]);
        std::sort(after.begin(), after.end());
        EXPECT_EQ(test::pathsBelow(at("b")), after);
        EXPECT_EQ(moved, c.message.empty());
        if (moved) {
            EXPECT_TRUE(messages.prompts().empty());
            EXPECT_FALSE(onDisk(from));
            EXPECT_EQ(readFile(to), big);
            EXPECT_EQ(modifiedAt(to), kOldTime);
            EXPECT_EQ(modeOf(to) & 07777, 0604u);
            struct stat st {};
            ASSERT_EQ(::lstat(to.c_str(), &st), 0);
            if (root) {
                EXPECT_EQ(st.st_uid, 4321u);
            }
            EXPECT_EQ(dirOf(f), at("b"));
        } else {
            std::string message = c.message;
            if (const size_t p = message.find("<copy>"); p != std::string::npos)
                message.replace(p, 6, to);
            EXPECT_EQ(messages.prompts(), std::vector<std::string>{message});
            EXPECT_EQ(readFile(from), big);
            EXPECT_EQ(modifiedAt(from), kOldTime);
            EXPECT_EQ(onDisk(to), c.copyStays);
            if (c.copyStays) {
                EXPECT_EQ(readFile(to), big);
            }
            EXPECT_EQ(dirOf(f), at("a"));
        }
        other.unlinkErrorIn.clear();
        if (c.copyStays) fs::remove(to);
    }
    EXPECT_EQ(other.renames, static_cast<int>(std::size(cases)));
}

// A file written while it is copied is never removed: between the copy and the removal of the
// source, the source is rewritten in place with content of the same size, and its times are put
// back to the nanosecond (or left: the write falls within the listed second). The move fails
// and says so, the source keeps what was written, and the copy is gone.
TEST_F(MoveFile, ASourceChangedDuringTheCopyIsKept) {
    test::OtherFileSystem other;
    const struct {
        const char* what;
        bool putTimesBack;
    } cases[] = {{"size and times put back", true}, {"size kept", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        const int32_t f = file(a, "w" + std::to_string(n++), std::string(200000, 'o'));
        const std::string from = path(f);
        const std::string written = std::string(100000, 'o') + std::string(100000, 'N');
        other.onFileFlush = [&] {
            struct stat st {};
            ASSERT_EQ(::stat(from.c_str(), &st), 0);
            const int fd = ::open(from.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, written.data() + 100000, 100000, 100000), 100000);
            if (c.putTimesBack) {
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                ASSERT_EQ(::futimens(fd, times), 0);
            }
            ::close(fd);
            struct stat now {};
            ASSERT_EQ(::stat(from.c_str(), &now), 0);
            ASSERT_EQ(now.st_size, st.st_size);
            if (c.putTimesBack) {
                ASSERT_EQ(now.st_mtim.tv_sec, st.st_mtim.tv_sec);
                ASSERT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
            }
        };

        EXPECT_FALSE(moveToB(f));
        other.onFileFlush = nullptr;
        EXPECT_EQ(messages.prompts(),
                  std::vector<std::string>{
                      "Move of file '" + gFileNames[f] +
                      "' has failed.\r\nReason: it is no longer the file that was scanned (it "
                      "was changed while it was copied). It is kept as it is, and its copy was "
                      "removed."});
        EXPECT_EQ(readFile(from), written);
        EXPECT_FALSE(onDisk(at("b/" + gFileNames[f])));
        EXPECT_EQ(dirOf(f), at("a"));
    }
}

// A sparse file stays sparse across file systems: only its data is written, its holes (one at
// the end too) stay holes, and it reads back byte for byte.
TEST_F(MoveFile, ASparseFileStaysSparse) {
    test::OtherFileSystem other;
    constexpr off_t kSize = 64 << 20;
    const std::string from = at("a/sparse.img");
    {
        const int fd = ::open(from.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        const std::string data(4096, 'd');
        for (const off_t at : {off_t{0}, off_t{1} << 20, off_t{33} << 20})
            ASSERT_EQ(::pwrite(fd, data.data(), data.size(), at), 4096);
        ASSERT_EQ(::ftruncate(fd, kSize), 0);
        ::close(fd);
    }
    struct stat st {};
    ASSERT_EQ(::stat(from.c_str(), &st), 0);
    ASSERT_LT(st.st_blocks * 512, 1 << 20) << "the test's file system keeps no holes";
    const std::string content = readFile(from);
    const int32_t f = basAddFileToList("sparse.img", a, kSize, listedTime(from));

    EXPECT_TRUE(moveToB(f));
    EXPECT_TRUE(messages.prompts().empty());
    const std::string to = at("b/sparse.img");
    struct stat moved {};
    ASSERT_EQ(::stat(to.c_str(), &moved), 0);
    EXPECT_EQ(moved.st_size, kSize);
    EXPECT_LT(moved.st_blocks * 512, 1 << 20);
    EXPECT_TRUE(readFile(to) == content);
    EXPECT_FALSE(onDisk(from));
}

// The copy gets its final name only when whole, and never over a file that took the name
// meanwhile: by a rename that does not replace, or, where the file system refuses that
// (EINVAL), by a link under the name and the removal of the temporary one.
TEST_F(MoveFile, AcrossFileSystemsTheCopyIsNamedOnlyWholeAndNeverOverAnother) {
    test::OtherFileSystem other;
    const struct {
        const char* what;
        bool noReplaceRefused;
        bool nameTakenDuringCopy;
    } cases[] = {
        {"renamed", false, false},
        {"linked", true, false},
        {"renamed, name taken meanwhile", false, true},
        {"linked, name taken meanwhile", true, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        other.namings.clear();
        other.noReplaceRefused = c.noReplaceRefused;
        const int32_t f = file(a, "n" + std::to_string(n++), "the scanned content");
        const std::string from = path(f);
        const std::string to = at("b/" + gFileNames[f]);
        other.onWrite = [&] {
            if (c.nameTakenDuringCopy && !onDisk(to)) writeFile(to, "theirs");
        };

        const bool moved = moveToB(f);
        EXPECT_EQ(moved, !c.nameTakenDuringCopy);
        ASSERT_EQ(other.namings.size(), 1u);
        EXPECT_EQ(other.namings[0].second, gFileNames[f]);
        EXPECT_EQ(readFile(to), moved ? "the scanned content" : "theirs");
        EXPECT_EQ(onDisk(from), !moved);
        if (!moved) {
            EXPECT_EQ(messages.prompts().back(), "Destination file already exists. Move failed");
            EXPECT_EQ(readFile(from), "the scanned content");
            fs::remove(to);
        }
        EXPECT_FALSE(onDisk(at("b/" + other.namings[0].first)));
    }
}

// A temporary copy that a move of an ended process left (the program was killed during the
// copy) is removed by the next move into that directory, a rename or a copy; those of a running
// process, and whatever is no such copy, stay.
TEST_F(MoveFile, ACopyLeftByAnEndedMoveIsRemovedByTheNextOne) {
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string prefix = ".varnick-tmp-" + std::to_string(ended);
    const std::string running = ".varnick-tmp-" + std::to_string(::getppid()) + "-1";
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "copied across file systems" : "renamed");
        const std::string into = across ? "b/across" : "b/renamed";
        const int32_t to = dir(into);
        writeFile(at(into + "/" + prefix + "-7"), "truncated cop");
        writeFile(at(into + "/" + running), "being copied");
        fs::create_directory(at(into + "/" + prefix + "-8"));
        writeFile(at(into + "/" + prefix), "a user's file");
        writeFile(at(into + "/" + prefix + "-9x"), "a user's file");
        std::optional<test::OtherFileSystem> other;
        if (across) other.emplace();
        const int32_t f = file(a, across ? "across.bin" : "renamed.bin", "the whole content");

        EXPECT_TRUE(moveTo(f, to));
        std::vector<std::string> kept{prefix, prefix + "-8", prefix + "-9x", running,
                                      gFileNames[f]};
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(test::pathsBelow(at(into)), kept);
        EXPECT_EQ(readFile(path(f)), "the whole content");
    }
}

}  // namespace
}  // namespace varnick
