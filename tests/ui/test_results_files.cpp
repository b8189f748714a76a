// Deleting, opening and opening the folder of files of the file table, on a real tree, with
// scripted answers and a fake desktop.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/locale_format.h"
#include "engine/zip.h"
#include "results_files_fixture.h"
#include "support/unprivileged.h"
#include "ui/results/results_files.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::modeOf;
using test::pathsBelow;
using test::readFile;
using test::ResultsFilesFixture;
using test::writeFile;

std::string refusal(const std::string& path, const std::string& change) {
    return "Unable to delete file " + path +
           "\r\nReason: it is no longer the file that was scanned (" + change + ")";
}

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
        EXPECT_EQ(messages.prompts(), std::vector<std::string>{refusal(path(f), c.change)});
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
                      refusal(path(f), "a symbolic link stands in place of the directory " +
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
    EXPECT_EQ(messages.prompts(),
              std::vector<std::string>{refusal(path(f), "its name leads out of its directory")});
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

// ---- Delete all ticked files --------------------------------------------------------------

using DeleteTicked = ResultsFilesFixture;

TEST_F(DeleteTicked, NothingTickedSaysSo) {
    const int32_t d = dir("a");
    const int32_t f = file(d, "x.txt");
    EXPECT_TRUE(basDeleteTickedFiles().empty());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].prompt, "Nothing selected");
    EXPECT_EQ(messages.messages()[0].style, vbOKOnly);
    EXPECT_TRUE(onDisk(path(f)));
}

TEST_F(DeleteTicked, NoDeletesNothing) {
    const int32_t d = dir("a");
    const std::vector<int32_t> files{file(d, "1", "x", 1), file(d, "2", "x", 1),
                                     file(d, "3", "x", 0), file(d, "4", "x", 1)};
    messages.answer(vbNo);
    EXPECT_TRUE(basDeleteTickedFiles().empty());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].prompt, "Delete all 3 selected files?");
    EXPECT_EQ(messages.messages()[0].style, vbYesNo);
    EXPECT_EQ(messages.messages()[0].title, "Delete warning");
    for (const int32_t f : files) {
        EXPECT_TRUE(onDisk(path(f)));
        EXPECT_EQ(gFileInfo(fiStatus, f), fsNormal);
    }
}

TEST_F(DeleteTicked, YesDeletesEveryTickedFileAndReportsTheOnesThatFail) {
    const int32_t d = dir("a");
    const int32_t first = file(d, "1", "x", 1);
    const int32_t unticked = file(d, "2", "x", 0);
    const int32_t replaced = file(d, "3", "x", 1);
    const int32_t last = file(d, "4", "x", 1);
    fs::remove(path(replaced));
    fs::create_directory(path(replaced));  // put in its place since the scan

    messages.answer(vbYes);
    EXPECT_EQ(basDeleteTickedFiles(), (std::vector<int32_t>{first, last}));
    EXPECT_EQ(messages.prompts(), (std::vector<std::string>{
                                      "Delete all 3 selected files?",
                                      refusal(path(replaced), "a directory stands in its place")}));
    EXPECT_FALSE(onDisk(path(first)));
    EXPECT_FALSE(onDisk(path(last)));
    EXPECT_TRUE(onDisk(path(unticked)));
    EXPECT_TRUE(fs::is_directory(path(replaced)));
    EXPECT_EQ(gFileInfo(fiStatus, replaced), fsNormal);
    EXPECT_EQ(gFileInfo(fiTicked, replaced), 1);
    EXPECT_EQ(basCountTickedFiles(), 1);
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

}  // namespace
}  // namespace varnick
