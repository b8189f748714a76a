// Listing archives into the tables and extracting single entries. Every archive is written by
// the test itself with libzip; the few that libzip will not write (two entries of one name, a
// stored size that lies) are written by libzip and then patched byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/helpers.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/walk.h"
#include "engine/zip.h"
#include "platform/unzip/unzip.h"
#include "store/log.h"
#include "store/settings_vars.h"
#include "store/temp_files.h"
#include "support/deep_dirs.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"
#include "support/zip_writer.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
// Exact text of the temp-full box. Refusal log lines start with it too, so tests match prompts
// against it exactly and log lines by prefix.
constexpr const char* kTempFull = "Temp directory Full. File not extracted from Zip or compared";

// ---- Writing archives ---------------------------------------------------------------------------

using test::Entry;
using test::localTime;
using test::writeZip;

// Reads four bytes at `at` as a little-endian unsigned value. Each byte is cast to unsigned char
// first so bytes of 0x80 and above do not sign-extend. For example, bytes 50 4B 03 04 give
// 0x04034b50. The caller must keep at + 3 inside the string.
uint32_t le32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
// Two-byte little-endian read, with the same unsigned-char cast and the same bounds rule as le32.
uint16_t le16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                                 static_cast<unsigned char>(s[at + 1]) << 8);
}
// Writes v little-endian over four bytes that already exist at `at`. The string is never grown.
void put32(std::string& s, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Rewrites the name of one entry (same length) and, when newSize is given, its uncompressed
// size, in the local header and in the central directory.
void patchEntry(const std::string& path, const std::string& name, const std::string& newName,
                int64_t newSize = -1) {
    // The names must be the same length. The bytes are then replaced in place, so every offset
    // stored in the archive still points to the right place.
    ASSERT_EQ(name.size(), newName.size());
    std::string z = test::readFile(path);
    int patched = 0;
    // Tries every byte offset as a possible header start. Stopping 46 bytes short of the end keeps
    // the fixed header fields read below inside the string.
    for (size_t at = 0; at + 46 < z.size(); ++at) {
        const uint32_t sig = le32(z, at);
        size_t nameAt = 0, sizeAt = 0, nameLen = 0;
        // 0x04034b50 is the ZIP local file header: name length at +26, name at +30, uncompressed
        // size at +22. 0x02014b50 is the central directory header: name length at +28, name at
        // +46, uncompressed size at +24.
        if (sig == 0x04034b50) {
            nameLen = le16(z, at + 26), nameAt = at + 30, sizeAt = at + 22;
        } else if (sig == 0x02014b50) {
            nameLen = le16(z, at + 28), nameAt = at + 46, sizeAt = at + 24;
        } else {
            // Any other offset, including bytes inside compressed data, is skipped unless its four
            // bytes happen to equal a signature.
            continue;
        }
        if (nameLen != name.size() || z.compare(nameAt, nameLen, name) != 0) continue;
        z.replace(nameAt, nameLen, newName);
        // Only the 32-bit uncompressed size is rewritten. The CRC and compressed size stay true,
        // so the archive claims a size its data does not produce.
        if (newSize >= 0) put32(z, sizeAt, static_cast<uint32_t>(newSize));
        ++patched;
    }
    // Exactly two hits are required: the entry's local header and its central directory record.
    // Zero hits or a stray extra match fails the test before the file is written.
    ASSERT_EQ(patched, 2) << name;
    test::writeFile(path, z);
}

// Every file below root, except those below skip.
std::set<std::string> filesBelow(const std::string& root, const std::string& skip) {
    // Skip is matched as a string prefix of each path, so the skip directory itself and everything
    // under it are left out. Directories below root are included as well as files.
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string p = e.path().string();
        if (p.rfind(skip, 0) == 0) continue;
        out.insert(p);
    }
    return out;
}

// ---- Fixture ------------------------------------------------------------------------------------

class ZipTest : public ::testing::Test {
  protected:
    // Every global the zip code reads is reset here because the globals are shared by all tests in
    // the process. The program dir is set before basOpenLog so the log that log() reads sits in
    // the test home.
    void SetUp() override {
        gProgramDir = home.path();
        basOpenLog();
        gTempDir = home.path() + "/temp";
        fs::create_directories(gTempDir);
        // Only the building-list state adds files and folders during a scan; the idle, completed,
        // paused and aborted states are shown to add none.
        gRunState = rsBuildingList;
        gExtensionList[1] = "*";
        gMinSizeBytes = 0;
        // A size range of 0 to the int64 maximum lets every entry through. The size-limit test
        // narrows it.
        gMaxSizeBytes = std::numeric_limits<int64_t>::max();
        // The temp space limit is 50 MB, counted in KB. The counter starting at 1 makes TMP1 the
        // first comparison copy's name unless that name is taken.
        gTempSpaceMaxKB = 50 * 1024;
        gTempSpaceUsedKB = 0;
        gTempFileCounter = 1;
        // The directory and file tables are emptied and their counts zeroed, so each test's
        // records are the only ones present.
        gDirList.redim(16, false);
        gNumDirs = 0;
        basRedimFilesArrays(0, false);
        gNumFiles = 0;
        // The walk's filter must let every file through for the listing tests.
        ASSERT_TRUE(basValidateExtension("TXT")) << "the filter \"*\" refuses a file";
    }

    // An archive below the home, recorded as a "Z" record; returns its record number.
    int32_t archive(const std::string& name, const std::vector<Entry>& entries) {
        // Also sets `path`, which later extraction calls use. Each call overwrites it, so `path`
        // always names the last archive written.
        path = home.path() + "/data/" + name;
        fs::create_directories(home.path() + "/data");
        writeZip(path, entries);
        return record(path);
    }
    // Records p as a directory entry of kind "Z" and returns its record number; the found flag it
    // fills is not used here.
    int32_t record(const std::string& p) {
        bool found = false;
        return basAddDirToList(p, "Z", -1, found);
    }

    // Rereads the whole log file each time, so every call sees lines written since the last one.
    std::string log() { return home.read("varnick.log"); }
    // Walks the 1-based file table and keeps table order, so tests can compare order as well as
    // membership.
    std::vector<std::string> fileNamesIn(int32_t dir) {
        std::vector<std::string> out;
        for (int32_t i = 1; i <= gNumFiles; ++i)
            if (gFileDirNums[i] == dir) out.push_back(gFileNames[i]);
        return out;
    }
    // The "z" record of folder below rec, -1 when there is none.
    int32_t zipFolder(int32_t rec, const std::string& folder) {
        // A linear search for the zip-folder record with this parent and path. The archive's top
        // level has the empty path.
        for (int32_t i = 1; i <= gNumDirs; ++i)
            if (gDirList[i].Kind == dkZipFolder && gDirList[i].Parent == rec &&
                gDirList[i].Path == folder)
                return i;
        return -1;
    }
    // Lists only names directly in the temp dir, files and folders alike, sorted so comparisons do
    // not depend on directory order.
    std::vector<std::string> tempEntries() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(gTempDir)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The test home holds data, temp and the log. The scripted message service records the boxes
    // the code shows, which tests read back through prompts() and messages().
    test::TestHome home;
    test::ScriptedMessageService messages;
    std::string path;
};

// ---- Listing ------------------------------------------------------------------------------------

TEST_F(ZipTest, ListingReportsEveryEntryInOrderWithSizeAndDateToTheMinute) {
    // Seconds of 58 must be dropped rather than rounded: the expected date below is 05:06:00, not
    // 05:07.
    const std::time_t t = localTime(2021, 3, 4, 5, 6, 58);
    archive("a.zip", {{"docs/a.txt", "hello", "", t},
                      {"docs/", "", "", t},
                      {"b.txt", std::string(3000, 'b'), "", t},
                      {"win\\c.txt", "c", "", t}});
    // "0" is the success result; a failed listing returns something else, as the
    // unreadable-archive test shows.
    EXPECT_EQ(basZipTOC(path), "0");
    ASSERT_EQ(gZipTOCCount, 4);
    const DateTime minute = DateTime::fromCivil({2021, 3, 4, 5, 6, 0});
    const std::vector<std::pair<std::string, int64_t>> expected = {
        {"docs/a.txt", 5}, {"docs/", 0}, {"b.txt", 3000}, {"win/c.txt", 1}};
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(gZipTOC[i].Name, expected[i - 1].first);
        EXPECT_EQ(gZipTOC[i].Size, expected[i - 1].second);
        EXPECT_EQ(gZipTOC[i].Date, minute) << gZipTOC[i].Date.isoText();
    }
    // Nothing was printed by the library during the listing.
    EXPECT_EQ(gUzMessages, "");
}

// Folder records are created in order of first appearance: docs from docs/a.txt, then the top
// level from b.txt, then docs/deep. The entry docs/ adds no record of its own.
TEST_F(ZipTest, ScanAddsFilesBelowOneFolderRecordPerFolder) {
    const std::time_t t = localTime(2020, 1, 2, 3, 4, 0);
    const int32_t rec = archive("a.zip", {{"docs/a.txt", "hello", "", t},
                                          {"docs/", ""},
                                          {"b.txt", "bb", "", t},
                                          {"docs/deep/c.txt", "c"}});
    // The fixture's building-list state makes this scan add files and folders; rec is the "Z"
    // record returned by archive().
    basScanThisZip(path, rec);

    const int32_t docs = zipFolder(rec, "docs");
    const int32_t root = zipFolder(rec, "");
    const int32_t deep = zipFolder(rec, "docs/deep");
    ASSERT_GT(docs, rec);
    ASSERT_GT(root, docs);
    ASSERT_GT(deep, root);
    EXPECT_EQ(gNumDirs, deep);  // no record for the directory entry docs/
    EXPECT_FALSE(gDirList[docs].Temporary);

    ASSERT_EQ(gNumFiles, 3);
    EXPECT_EQ(fileNamesIn(docs), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(fileNamesIn(root), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(fileNamesIn(deep), std::vector<std::string>{"c.txt"});
    // File 1 is docs/a.txt: "hello" is 5 bytes and its date is cut to the minute.
    EXPECT_EQ(gFileSizes[1], 5);
    EXPECT_EQ(gFileDates[1], DateTime::fromCivil({2020, 1, 2, 3, 4, 0}));
    EXPECT_EQ(gFileInfo(fiMatchNum, 1), kNoMatch);
    EXPECT_EQ(gFileInfo(fiStatus, 1), fsNormal);
    EXPECT_EQ(gFileInfo(fiTemporary, 1), 0);
    // A file in a subfolder reports "archive path >> folder" as its directory. A file at the top
    // level reports the bare archive path.
    EXPECT_EQ(basGetDirnameFromFilenum(1), path + " >> docs");
    EXPECT_EQ(basGetDirnameFromFilenum(2), path);
}

// Both limits are inclusive. Sizes 5 and 8 pass; 3 and 9 do not. Since a folder record is made
// only when a file goes into it, small and big get none.
TEST_F(ZipTest, EntriesOutsideTheSizeLimitsAddNeitherFileNorFolder) {
    const int32_t rec = archive("a.zip", {{"small/x.txt", "abc"},
                                          {"exact/min.txt", "abcde"},
                                          {"exact/max.txt", "abcdefgh"},
                                          {"big/y.txt", "abcdefghi"}});
    gMinSizeBytes = 5;
    gMaxSizeBytes = 8;
    basScanThisZip(path, rec);
    EXPECT_EQ(zipFolder(rec, "small"), -1);
    EXPECT_EQ(zipFolder(rec, "big"), -1);
    EXPECT_EQ(fileNamesIn(zipFolder(rec, "exact")),
              (std::vector<std::string>{"min.txt", "max.txt"}));
}

// The same archive is scanned once per state. The TOC is filled each time (2 entries), but neither
// table grows.
TEST_F(ZipTest, WithoutARunningScanTheArchiveIsListedButNothingAdded) {
    const int32_t rec = archive("a.zip", {{"a.txt", "a"}, {"d/b.txt", "b"}});
    const int32_t dirsBefore = gNumDirs;
    for (const RunState state : {rsIdle, rsCompleted, rsPaused, rsAborted}) {
        gRunState = state;
        basScanThisZip(path, rec);
        EXPECT_EQ(gZipTOCCount, 2) << state;
        EXPECT_EQ(gNumFiles, 0) << state;
        EXPECT_EQ(gNumDirs, dirsBefore) << state;
    }
}

// Both archives are recorded before scanning, so first < second. Scanning first twice adds its
// files twice (2 + 2 = 4) but no folder records. Second's "d" is a new record, because a folder
// record is matched by its parent as well as its path.
TEST_F(ZipTest, ArchivesListedAgainReuseTheirFolderRecords) {
    const int32_t first = archive("a.zip", {{"d/a.txt", "a"}, {"b.txt", "b"}});
    const std::string firstPath = path;
    const int32_t second = archive("b.zip", {{"d/a.txt", "a"}});
    basScanThisZip(firstPath, first);
    const int32_t dirs = gNumDirs;
    basScanThisZip(firstPath, first);  // a second include entry reaching the same archive
    EXPECT_EQ(gNumDirs, dirs);
    EXPECT_EQ(gNumFiles, 4);
    basScanThisZip(path, second);
    EXPECT_EQ(gNumDirs, dirs + 1);
    EXPECT_EQ(gDirList[gNumDirs].Parent, second);
    EXPECT_EQ(gDirList[gNumDirs].Path, "d");
}

// However many include entries, filters and names reach one archive, the walk lists each of
// its entries once: an entry is never reported as its own duplicate.
TEST_F(ZipTest, TheWalkListsAnArchiveEntryOnceWhateverReachesIt) {
    // The tree holds only archives. The hard link is one file under two names, while copy.zip is a
    // separate file with the same bytes.
    const std::string z = home.path() + "/z";
    fs::create_directories(z + "/sub");
    fs::create_directories(z + "/other");
    writeZip(z + "/sub/a.zip", {{"doc/x.txt", "x"}, {"doc/y.mp3", "y"}, {"top.txt", "t"}});
    // A second name of the same archive.
    fs::create_hard_link(z + "/sub/a.zip", z + "/other/same.zip");
    // Another archive with the same entries is another archive.
    fs::copy_file(z + "/sub/a.zip", z + "/copy.zip");

    // Archive processing is switched on so the walk opens archives. Three include entries with
    // different filters and spellings (one with a trailing slash) all reach sub/a.zip.
    gProcessZip = true;
    gScanAttributes = 49;
    gProfileDirs.redim(128, false);
    gProfileDirs[1] = {z + "/sub", ieInclude, "*.txt", true};
    gProfileDirs[2] = {z, ieInclude, "*.*", true};
    gProfileDirs[3] = {z + "/sub/", ieInclude, "*.mp3", true};
    basBuildDirectoryList();

    // Each listed entry as its archive (A: a.zip under either name, C: the copy) and its path.
    std::multiset<std::string> listed;
    for (int32_t i = 1; i <= gNumFiles; ++i) {
        const DirRecord& folder = gDirList[gFileDirNums[i]];
        // Every listed file must sit in a zip-folder record, so the archive files themselves are
        // never listed as plain files.
        ASSERT_EQ(folder.Kind, dkZipFolder);
        const std::string archivePath = gDirList[folder.Parent].Path;
        // Both names of the linked archive get label "A", so the result does not depend on which
        // name the walk kept. The multiset makes any repeat of an entry visible.
        const std::string label = archivePath == z + "/copy.zip" ? "C " : "A ";
        listed.insert(label + (folder.Path.empty() ? "" : folder.Path + "/") + gFileNames[i]);
    }
    const std::multiset<std::string> expected = {"A doc/x.txt", "A doc/y.mp3", "A top.txt",
                                                 "C doc/x.txt", "C doc/y.mp3", "C top.txt"};
    EXPECT_EQ(listed, expected);
}

// Each entry's data names its raw name, so a comparison copy shows which entry was extracted.
// Accepted cases give the folder and file name after cleaning.
TEST_F(ZipTest, EntryNamesAreCleanedAndUnsafeOnesRefused) {
    struct Case {
        std::string raw;
        bool accepted;
        std::string folder, name;
    };
    const std::vector<Case> cases = {
        {"../../x1.txt", false, "", ""},
        {"/etc/x2.txt", false, "", ""},
        {"a/../../x3.txt", false, "", ""},
        {"\\evil\\x4.txt", false, "", ""},
        {"ok/..hidden/x5.txt", true, "ok/..hidden", "x5.txt"},
        {"a//b/x6.txt", true, "a/b", "x6.txt"},
        {"./x7.txt", true, "", "x7.txt"},
        {"w\\x8.txt", true, "w", "x8.txt"},
    };
    std::vector<Entry> entries;
    for (const Case& c : cases) entries.push_back({c.raw, "data of " + c.raw});
    const int32_t rec = archive("hostile.zip", entries);
    basScanThisZip(path, rec);

    int32_t added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        std::string slashed = c.raw;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        // The log shows the raw name with backslashes turned into slashes, which is why `slashed`
        // is built above.
        const bool logged =
            log().find("Zip entry " + slashed + " in zip file " + path +
                       " not scanned: its name leads outside the archive") != std::string::npos;
        EXPECT_EQ(logged, !c.accepted);
        if (!c.accepted) continue;
        ++added;
        const int32_t dir = zipFolder(rec, c.folder);
        ASSERT_GT(dir, 0);
        EXPECT_EQ(fileNamesIn(dir), std::vector<std::string>{c.name});
        // Extraction is asked for by the cleaned folder and name, for example a/b and x6.txt for
        // the stored a//b/x6.txt, and still finds the stored entry.
        const std::string copy = basExtractZipEntry(path, c.folder, c.name, false);
        EXPECT_EQ(test::readFile(copy), "data of " + c.raw);
    }
    // Only accepted entries became files.
    EXPECT_EQ(gNumFiles, added);

    // Asked for by its raw name, an unsafe entry is not found; nothing lands outside temp.
    const auto before = filesBelow(home.path(), gTempDir);
    for (const Case& c : cases) {
        if (c.accepted) continue;
        std::string name, folder;
        // The raw name is split into folder and file name, the way a caller would ask for it. Both
        // comparison and open modes must return "".
        basGetFilePath(c.raw, name, folder);
        EXPECT_EQ(basExtractZipEntry(path, folder, name, false), "") << c.raw;
        EXPECT_EQ(basExtractZipEntry(path, folder, name, true), "") << c.raw;
    }
    EXPECT_EQ(filesBelow(home.path(), gTempDir), before);
    // Whatever remains in temp must be a comparison copy named TMP… from the accepted extractions
    // above.
    for (const std::string& e : tempEntries()) EXPECT_EQ(e.rfind("TMP", 0), 0u) << e;
    EXPECT_FALSE(fs::exists("/etc/x2.txt"));
    EXPECT_TRUE(messages.messages().empty());
}

// After the patch both entries are named d/a.txt. The TOC shows both, but only the first ("first",
// 5 bytes) becomes a file.
TEST_F(ZipTest, ASecondEntryOfOneNameIsNotScannedAndExtractionGivesTheFirst) {
    // libzip refuses to write two entries of one name: write two, then rename the second.
    const int32_t rec = archive("dup.zip", {{"d/a.txt", "first"}, {"d/b.txt", "second!"}});
    patchEntry(path, "d/b.txt", "d/a.txt");
    basScanThisZip(path, rec);
    ASSERT_EQ(gZipTOCCount, 2);
    ASSERT_EQ(gNumFiles, 1);
    EXPECT_EQ(gFileSizes[1], 5);
    EXPECT_NE(log().find("Zip entry d/a.txt in zip file " + path +
                         " not scanned: the archive holds an earlier entry of this name"),
              std::string::npos);
    // Extraction by name gives the first entry, not the 7-byte second one.
    EXPECT_EQ(test::readFile(basExtractZipEntry(path, "d", "a.txt", false)), "first");
}

// 300 components of "level" make a 1799-character folder path. The test requires the whole path to
// be kept for the record and for extraction.
TEST_F(ZipTest, DeeplyNestedFoldersKeepTheirWholePath) {
    std::string folder = "level";
    for (int i = 0; i < 299; ++i) folder += "/level";
    const int32_t rec = archive("deep.zip", {{folder + "/f.txt", "deep"}});
    basScanThisZip(path, rec);
    const int32_t dir = zipFolder(rec, folder);
    ASSERT_GT(dir, 0);
    EXPECT_EQ(fileNamesIn(dir), std::vector<std::string>{"f.txt"});
    EXPECT_EQ(test::readFile(basExtractZipEntry(path, folder, "f.txt", false)), "deep");
}

// Each entry sits in its own folder. gNumDirs == rec + kCount needs rec to be the last record
// before the scan and exactly one folder record per entry.
TEST_F(ZipTest, AHundredThousandEntriesInAsManyFolders) {
    constexpr int kCount = 100000;
    std::vector<Entry> entries;
    entries.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
        entries.push_back({"d" + std::to_string(i) + "/f.txt", "x", "", 0, true});
    const int32_t rec = archive("many.zip", entries);
    basScanThisZip(path, rec);
    ASSERT_EQ(gNumFiles, kCount);
    EXPECT_EQ(gNumDirs, rec + kCount);
    EXPECT_EQ(gDirList[rec + kCount].Path, "d99999");
    EXPECT_EQ(gDirList[rec + kCount].Parent, rec);
    EXPECT_EQ(gFileDirNums[kCount], rec + kCount);
    // Listed again: every folder is found, none added.
    basScanThisZip(path, rec);
    EXPECT_EQ(gNumDirs, rec + kCount);
    EXPECT_EQ(gFileDirNums[2 * kCount], rec + kCount);
}

// Each bad file is derived from a valid archive. Cutting the last 10 bytes damages the
// end-of-central-directory record at the end; cutting half loses the central directory.
TEST_F(ZipTest, WhatIsNotAReadableArchiveIsLoggedAndAddsNothing) {
    const std::string good = home.path() + "/data/good.zip";
    fs::create_directories(home.path() + "/data");
    writeZip(good, {{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}});
    const std::string z = test::readFile(good);
    struct Case {
        std::string file, content;
    };
    const std::vector<Case> cases = {
        {"text.zip", "this is not an archive\n"},
        {"empty.zip", ""},
        {"truncated.zip", z.substr(0, z.size() / 2)},
        {"headless.zip", z.substr(0, z.size() - 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string p = home.write("data/" + c.file, c.content);
        // Each case gets its own record. gNumFiles stays 0 throughout because no case adds
        // anything.
        EXPECT_NE(basScanThisZip(p, record(p)), "0");
        EXPECT_EQ(gNumFiles, 0);
        EXPECT_NE(log().find("Unable to list zip file " + p + ". Reason: "), std::string::npos);
    }
    // The library's own line breaks make no blank lines in the log.
    EXPECT_EQ(log().find("\n\r\n"), std::string::npos) << log();
    EXPECT_EQ(log().find("\r\n\r\n"), std::string::npos) << log();
    EXPECT_TRUE(messages.messages().empty());
}

// ---- Extraction ---------------------------------------------------------------------------------

TEST_F(ZipTest, ExtractionForComparisonTakesTheFirstFreeTmpName) {
    // TMP1 already exists, so the copy is named TMP2. The counter moves one past the name used, to
    // 3.
    archive("a.zip", {{"docs/a.txt", std::string(3000, 'a')}});
    home.write("temp/TMP1", "older copy");
    gTempSpaceUsedKB = 10;
    const std::string copy = basExtractZipEntry(path, "docs", "a.txt", false);
    EXPECT_EQ(copy, gTempDir + "/TMP2");
    EXPECT_EQ(gTempFileCounter, 3);
    EXPECT_EQ(test::readFile(copy), std::string(3000, 'a'));
    // The charge is the disk size of 3000 bytes from basTempSpaceKBForLength, added to the 10 KB
    // already counted.
    EXPECT_EQ(gTempSpaceUsedKB, 10 + basTempSpaceKBForLength(3000));  // what it takes on disk
    EXPECT_EQ(home.read("temp/TMP1"), "older copy");
    // No folder of the extraction is left behind.
    EXPECT_EQ(tempEntries(), (std::vector<std::string>{"TMP1", "TMP2"}));
}

// Each extraction for opening keeps the entry's name inside a new folder directly below temp. Two
// calls give two different folders and leave temp/a.txt alone.
TEST_F(ZipTest, ExtractionToOpenKeepsTheNameInAFolderOfItsOwn) {
    archive("a.zip", {{"docs/a.txt", "new content"}});
    home.write("temp/a.txt", "someone else's file");
    const std::string first = basExtractZipEntry(path, "docs", "a.txt", true);
    const std::string second = basExtractZipEntry(path, "docs", "a.txt", true);
    for (const std::string& p : {first, second}) {
        EXPECT_EQ(fs::path(p).filename(), "a.txt");
        EXPECT_EQ(fs::path(p).parent_path().parent_path(), gTempDir);
        EXPECT_EQ(test::readFile(p), "new content");
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(home.read("temp/a.txt"), "someone else's file");
    // Both calls advanced the counter from 1, one value each.
    EXPECT_EQ(gTempFileCounter, 3);
}

TEST_F(ZipTest, AnEncryptedEntryIsNotExtractedAndNoEarlierFileIsHandedBack) {
    archive("secret.zip", {{"secret.txt", "top secret", "pw"}});
    home.write("temp/secret.txt", "left by an earlier extraction");
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        EXPECT_EQ(basExtractZipEntry(path, "", "secret.txt", keep), "");
        EXPECT_NE(gUzMessages.find("incorrect password"), std::string::npos) << gUzMessages;
    }
    // The log line has the library's reason text and ends with the log's own \r\n, with no extra
    // blank line.
    EXPECT_NE(log().find("Unable to extract file secret.txt from zip file " + path +
                         ". Reason: skipping: secret.txt  incorrect password\r\n"),
              std::string::npos);
    EXPECT_EQ(log().find("\n\r\n"), std::string::npos) << log();
    EXPECT_EQ(tempEntries(), std::vector<std::string>{"secret.txt"});
    // A failed extraction leaves no temp space charged.
    EXPECT_EQ(gTempSpaceUsedKB, 0);
    EXPECT_TRUE(messages.messages().empty());
}

// Unescaped, "[o].txt" would be a character class matching o.txt. Escaping makes it match only a
// literal "[o].txt", which does not exist, so "" comes back and the log shows the escaped name.
TEST_F(ZipTest, BracketsInNamesAreEscapedForTheLibrary) {
    archive("b.zip", {{"data/[old].txt", "old"}, {"data/o.txt", "not me"}});
    EXPECT_EQ(test::readFile(basExtractZipEntry(path, "data", "[old].txt", false)), "old");
    EXPECT_EQ(basExtractZipEntry(path, "data", "[o].txt", false), "");
    EXPECT_NE(log().find("Unable to extract file data/\\[o\\].txt from zip file " + path),
              std::string::npos);
}

// Zeros compress well, so the archive is small while the entry needs 2 MB, over the 1 MB limit.
TEST_F(ZipTest, AFullTempDirectoryRefusesWithOneMessagePerScan) {
    // 2 MB of zeros: a few KB inside the archive.
    archive("bomb.zip", {{"bomb.bin", std::string(2 * 1024 * 1024, '\0')}, {"small.txt", "s"}});
    gTempSpaceMaxKB = 1024;

    // Two refusals in one scan produce a single box; the log records the refusal with entry and
    // archive.
    EXPECT_EQ(basExtractZipEntry(path, "", "bomb.bin", false), "");
    EXPECT_EQ(basExtractZipEntry(path, "", "bomb.bin", false), "");
    ASSERT_EQ(messages.prompts(), std::vector<std::string>{kTempFull});
    EXPECT_NE(log().find(std::string(kTempFull) + ": bomb.bin in zip file " + path),
              std::string::npos);
    EXPECT_TRUE(tempEntries().empty());
    EXPECT_EQ(gTempSpaceUsedKB, 0);

    // What fits is still extracted.
    EXPECT_EQ(test::readFile(basExtractZipEntry(path, "", "small.txt", false)), "s");

    // Over the limit already: refused before the archive is touched.
    gTempSpaceUsedKB = 1025;
    // 1025 KB used is already over the 1024 KB limit. The request is refused, and the scan's one
    // box has already been shown.
    EXPECT_EQ(basExtractZipEntry(path, "", "small.txt", false), "");
    EXPECT_EQ(messages.prompts().size(), 1u);

    // Asked for to be opened, every refusal answers with the box.
    gTempSpaceUsedKB = 0;
    // Open mode shows the box on every refusal, regardless of the per-scan rule.
    EXPECT_EQ(basExtractZipEntry(path, "", "bomb.bin", true), "");
    EXPECT_EQ(messages.prompts().size(), 2u);

    // A new scan shows the box again.
    basResetZipState();
    EXPECT_EQ(basExtractZipEntry(path, "", "bomb.bin", false), "");
    EXPECT_EQ(messages.prompts().size(), 3u);
}

// A limit below one allocation unit of the temp directory lets no entry be extracted: the
// first refusal of a scan says so, once, in the box; the unattended scan logs every refusal and
// shows no box.
TEST_F(ZipTest, ALimitBelowOneAllocationUnitIsNamedOnceAndTheUnattendedScanOnlyLogs) {
    // The unit must be at least 2 KB for a 1 KB limit to fall below it. `below` is the longer text
    // naming the limit and the unit.
    archive("tiny.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    const int64_t unitKB = basTempAllocationUnit() / 1024;
    ASSERT_GE(unitKB, 2);
    const std::string below = std::string(kTempFull) + ". The temp space limit of 1 KB is below " +
                              "one allocation unit (" + std::to_string(unitKB) +
                              " KB) of the temp directory: no zip file entry can be extracted "
                              "under it";
    // The user pass runs before the unattended one. The log accumulates, so the user pass's check
    // that a.txt was not logged with the sentence is not spoiled by the unattended pass.
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "with a user");
        messages.clear();
        basResetZipState();
        gTempSpaceMaxKB = 1;
        gUnattendedScan = unattended;
        EXPECT_EQ(basExtractZipEntry(path, "", "a.txt", false), "");
        EXPECT_EQ(basExtractZipEntry(path, "", "b.txt", false), "");
        // Restored at once so the rest of the test runs as a user scan.
        gUnattendedScan = false;
        EXPECT_EQ(messages.prompts(),
                  unattended ? std::vector<std::string>{} : std::vector<std::string>{below});
        // Unattended, the first refusal is logged with the full sentence. With a user, the
        // sentence goes to the box instead. In both passes b.txt's refusal is logged with the
        // plain text.
        EXPECT_EQ(unattended,
                  log().find(below + ": a.txt in zip file " + path) != std::string::npos)
            << log();
        EXPECT_NE(log().find(std::string(kTempFull) + ": b.txt in zip file " + path),
                  std::string::npos)
            << log();
        EXPECT_TRUE(tempEntries().empty());
    }
    // A limit of one unit or more does not add the sentence.
    messages.clear();
    basResetZipState();
    // A limit equal to one unit, fully used, refuses with the plain box text only.
    gTempSpaceMaxKB = unitKB;
    gTempSpaceUsedKB = unitKB;
    EXPECT_EQ(basExtractZipEntry(path, "", "a.txt", false), "");
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{kTempFull});
}

// Every extracted entry counts what it takes on disk (whole allocation units, commonly 4 KB for
// a few bytes), so the limit holds for many small entries as for one large one; deleting a copy
// gives back what it counted.
TEST_F(ZipTest, ManySmallEntriesAreCountedSoThatTheLimitHolds) {
    // One byte takes one whole allocation unit, so unitKB is the unit size in KB.
    const int64_t unitKB = basTempSpaceKBForLength(1);
    std::vector<Entry> entries;
    for (int i = 0; i < 40; ++i)
        entries.push_back({"e" + std::to_string(i) + ".txt", "ten bytes!"});
    entries.push_back({"big.bin", std::string(static_cast<size_t>(unitKB) * 1024 + 1, 'b')});
    archive("small.zip", entries);
    // Room for exactly four 10-byte copies. The fifth and later requests are refused with one box.
    gTempSpaceMaxKB = 4 * unitKB;

    std::vector<std::string> copies;
    for (int i = 0; i < 40; ++i) {
        const std::string copy =
            basExtractZipEntry(path, "", "e" + std::to_string(i) + ".txt", false);
        if (!copy.empty()) copies.push_back(copy);
        EXPECT_LE(gTempSpaceUsedKB, gTempSpaceMaxKB) << i;
    }
    EXPECT_EQ(copies.size(), 4u);
    EXPECT_EQ(gTempSpaceUsedKB, 4 * unitKB);
    // The flag records that the last request was refused for space.
    EXPECT_TRUE(gZipRefusedForSpace);
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{kTempFull});
    EXPECT_EQ(tempEntries().size(), 4u);

    // One byte more than a unit takes two: it fits only where two are left.
    basDeleteTempFile(copies[0]);
    EXPECT_EQ(gTempSpaceUsedKB, 3 * unitKB);
    EXPECT_EQ(basExtractZipEntry(path, "", "big.bin", false), "");
    basDeleteTempFile(copies[1]);
    EXPECT_EQ(gTempSpaceUsedKB, 2 * unitKB);
    EXPECT_NE(basExtractZipEntry(path, "", "big.bin", false), "");
    EXPECT_FALSE(gZipRefusedForSpace);
    EXPECT_EQ(gTempSpaceUsedKB, 4 * unitKB);
}

TEST_F(ZipTest, AnEntryWhoseStoredSizeLiesIsNotExtracted) {
    const std::string data(100000, 'x');
    // A claimed size below and above the true 100000 bytes. archive() rewrites lie.zip each pass,
    // so each pass patches a fresh file.
    for (const int64_t claimed : {int64_t{1000}, int64_t{200000}}) {
        SCOPED_TRACE(claimed);
        archive("lie.zip", {{"lie.bin", data}, {"ok.txt", "ok"}});
        patchEntry(path, "lie.bin", "lie.bin", claimed);
        EXPECT_EQ(basExtractZipEntry(path, "", "lie.bin", false), "");
        EXPECT_NE(gUzMessages.find("lie.bin: bad data"), std::string::npos) << gUzMessages;
        EXPECT_TRUE(tempEntries().empty());
        EXPECT_EQ(test::readFile(basExtractZipEntry(path, "", "ok.txt", false)), "ok");
        // Deletes the ok.txt copy just made, the last TMP name used, so the next pass's empty-temp
        // check holds.
        fs::remove(gTempDir + "/TMP" + std::to_string(gTempFileCounter - 1));
    }
}

// An archive whose own path is longer than the kernel takes at once (4096 bytes) is listed and
// its entries extracted, for comparison and to be opened, like any other.
TEST_F(ZipTest, AnArchiveBelowAPathOfMoreThan4096BytesIsListedAndExtracted) {
    // 25 components of 200 characters exceed 5000 bytes. fd is left open on the deepest folder,
    // and renameat moves the archive in by a name relative to it.
    const std::string component(200, 'z');
    int fd = -1;
    const std::string deep = test::makeDeepDirs(home.path(), component, 25, fd);
    ASSERT_GT(deep.size(), 5000u);
    const std::string shortPath = home.path() + "/deep.zip";
    writeZip(shortPath, {{"docs/a.txt", "first"}, {"b.txt", "second"}});
    ASSERT_EQ(::renameat(AT_FDCWD, shortPath.c_str(), fd, "deep.zip"), 0);
    ::close(fd);
    path = deep + "/deep.zip";
    const int32_t rec = record(path);

    EXPECT_EQ(basScanThisZip(path, rec), "0");
    EXPECT_EQ(fileNamesIn(zipFolder(rec, "docs")), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(fileNamesIn(zipFolder(rec, "")), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(test::readFile(basExtractZipEntry(path, "docs", "a.txt", false)), "first");
    EXPECT_EQ(test::readFile(basExtractZipEntry(path, "", "b.txt", true)), "second");
    EXPECT_EQ(log().find("Unable to"), std::string::npos) << log();

    // The tree is removed relative to a handle on the home, since its full path is too long to
    // pass whole.
    const int top = ::open(home.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    test::removeDeep(top, component.c_str());
    ::close(top);
}

// The archive is rewritten with a.txt moved to second place and given longer content. The next
// extraction must return the new bytes, not those of the earlier read.
TEST_F(ZipTest, ArchivesKeptOpenAreReadAfreshWhenChangedOrDropped) {
    archive("a.zip", {{"a.txt", "one"}});
    const std::string first = path;
    EXPECT_EQ(test::readFile(basExtractZipEntry(first, "", "a.txt", false)), "one");
    writeZip(first, {{"b.txt", "padding"}, {"a.txt", "two, longer"}});
    EXPECT_EQ(test::readFile(basExtractZipEntry(first, "", "a.txt", false)), "two, longer");
    // More archives than are kept open, in turn: each still gives its own entry.
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        archive("r" + std::to_string(i) + ".zip", {{"e.txt", "archive " + std::to_string(i)}});
        paths.push_back(path);
    }
    // Two rounds over six archives. Each extraction must give its own archive's entry.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(test::readFile(
                          basExtractZipEntry(paths[static_cast<size_t>(i)], "", "e.txt", false)),
                      "archive " + std::to_string(i));
}

// Size 17 covers "\n", "line one", the NUL and "ignored". The leading "\n" becomes "\r\n", and
// text stops at the NUL. The second call's size of 2 takes only "ab".
TEST_F(ZipTest, PrintCallbackCollectsTextAndWidensALeadingLineFeed) {
    gUzMessages = "x";
    basUzPrintCallback("\nline one\0ignored", 17);
    basUzPrintCallback("abc", 2);
    EXPECT_EQ(gUzMessages, "x\r\nline oneab");
}

// ---- The unzip library itself -----------------------------------------------------------------

struct Collected {
    // Static fields because the callbacks are plain functions that cannot capture. reset() in
    // SetUp stops one test's answers from reaching the next.
    static inline std::string printed;
    static inline std::vector<std::string> listed;
    static inline std::string password;
    static inline int replaceAnswer = 0;
    static inline int64_t refuseAbove = std::numeric_limits<int64_t>::max();
    static void reset() {
        printed.clear();
        listed.clear();
        password.clear();
        replaceAnswer = 0;
        refuseAbove = std::numeric_limits<int64_t>::max();
    }
};

// Appends exactly size bytes and returns 0.
int printTo(const char* buf, unsigned long size) {
    Collected::printed.append(buf, size);
    return 0;
}
// Keeps only the entry name of each listed member.
void listTo(int64_t, int64_t, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, char,
            const char* name, const char*, uint32_t, char) {
    Collected::listed.push_back(name);
}
// Returns 1 and leaves buf untouched when no password is set. Otherwise it writes the password,
// truncated by snprintf to size, and returns 0.
int givePassword(char* buf, int size, const char*, const char*) {
    if (Collected::password.empty()) return 1;
    std::snprintf(buf, static_cast<size_t>(size), "%s", Collected::password.c_str());
    return 0;
}
// The default of 0 makes the library skip an existing file, as the replace test shows.
int answerReplace(const char*) {
    return Collected::replaceAnswer;
}
// Returns 1 for entries larger than refuseAbove. With the default maximum, no entry is refused.
int serviceCheck(const char*, int64_t size) {
    return size > Collected::refuseAbove ? 1 : 0;
}

class UnzipLibraryTest : public ZipTest {
  protected:
    // Installs every callback before any run so that output, listing, password, replace and
    // service calls all reach Collected.
    void SetUp() override {
        ZipTest::SetUp();
        Collected::reset();
        uf.print = &printTo;
        uf.SendApplicationMessage = &listTo;
        uf.password = &givePassword;
        uf.replace = &answerReplace;
        uf.ServCallBk = &serviceCheck;
        out = home.path() + "/out";
        fs::create_directories(out);
    }
    // nvflag 1 lists and 0 extracts. With noflag 1 an existing file is replaced without asking;
    // with 0 the replace callback decides. The name array ends in nullptr, and its c_str pointers
    // stay valid because include outlives the call.
    int run(bool list, const std::vector<std::string>& include, int noflag = 1) {
        unzip::DCL dcl;
        dcl.nvflag = list ? 1 : 0;
        dcl.noflag = noflag;
        dcl.lpszZipFN = path.c_str();
        dcl.lpszExtractDir = out.c_str();
        std::vector<const char*> names;
        for (const std::string& n : include) names.push_back(n.c_str());
        names.push_back(nullptr);
        return unzip::Wiz_SingleEntryUnzip(static_cast<int>(include.size()), names.data(), 0,
                                           nullptr, &dcl, &uf);
    }
    unzip::USERFUNCTION uf;
    std::string out;
};

// "a*.txt" matches only itself, not abc.txt. The escaped "[x]" matches the literal name, and the
// file lands directly in out. "a?c.txt" matches nothing. Listing "d/" reports only the directory
// entry.
TEST_F(UnzipLibraryTest, NamesMatchExactlyWithoutWildcards) {
    archive("w.zip", {{"a*.txt", "star"}, {"abc.txt", "abc"}, {"d/[x].txt", "x"}, {"d/", ""}});
    EXPECT_EQ(run(false, {"a*.txt"}), unzip::uzOk);
    EXPECT_EQ(test::readFile(out + "/a*.txt"), "star");
    EXPECT_FALSE(fs::exists(out + "/abc.txt"));
    EXPECT_EQ(run(false, {"d/\\[x\\].txt"}), unzip::uzOk);
    EXPECT_EQ(test::readFile(out + "/[x].txt"), "x");
    EXPECT_EQ(run(false, {"a?c.txt"}), unzip::uzNoMatch);
    EXPECT_EQ(run(true, {"d/"}), unzip::uzOk);
    EXPECT_EQ(Collected::listed, std::vector<std::string>{"d/"});
}

// An existing file with noflag 0 is skipped while the callback answers 0 and replaced when it
// answers 1. noflag 1 replaces without asking.
TEST_F(UnzipLibraryTest, AnExistingFileIsReplacedOnlyWhenAllowed) {
    archive("r.zip", {{"a.txt", "from archive"}});
    test::writeFile(out + "/a.txt", "existing");
    EXPECT_EQ(run(false, {"a.txt"}, 0), unzip::uzSkipped);  // the replace callback says no
    EXPECT_EQ(test::readFile(out + "/a.txt"), "existing");
    Collected::replaceAnswer = 1;
    EXPECT_EQ(run(false, {"a.txt"}, 0), unzip::uzOk);
    EXPECT_EQ(test::readFile(out + "/a.txt"), "from archive");
    test::writeFile(out + "/a.txt", "existing");
    Collected::replaceAnswer = 0;
    EXPECT_EQ(run(false, {"a.txt"}, 1), unzip::uzOk);
    EXPECT_EQ(test::readFile(out + "/a.txt"), "from archive");
}

// The wrong password gives uzBadPassword, prints "incorrect password" and writes nothing.
TEST_F(UnzipLibraryTest, PasswordsComeOnlyFromTheCallback) {
    archive("p.zip", {{"s.txt", "secret", "right"}});
    Collected::password = "wrong";
    EXPECT_EQ(run(false, {"s.txt"}), unzip::uzBadPassword);
    EXPECT_NE(Collected::printed.find("incorrect password"), std::string::npos);
    EXPECT_FALSE(fs::exists(out + "/s.txt"));
    Collected::password = "right";
    EXPECT_EQ(run(false, {"s.txt"}), unzip::uzOk);
    EXPECT_EQ(test::readFile(out + "/s.txt"), "secret");
}

// 5000 > 4999 skips the entry before anything is written. At 5000 the entry is not above the limit
// and is extracted.
TEST_F(UnzipLibraryTest, TheServiceCallbackCanSkipAnEntryBeforeItIsWritten) {
    archive("s.zip", {{"big.bin", std::string(5000, 'b')}});
    Collected::refuseAbove = 4999;
    EXPECT_EQ(run(false, {"big.bin"}), unzip::uzSkipped);
    EXPECT_TRUE(fs::is_empty(out));
    Collected::refuseAbove = 5000;
    EXPECT_EQ(run(false, {"big.bin"}), unzip::uzOk);
}

// Totals count every member: 3 members, and 1000 + 0 + 1 = 1001 bytes. Listing writes nothing.
TEST_F(UnzipLibraryTest, ListingWithoutNamesReportsAllAndFillsTheTotals) {
    archive("l.zip", {{"a.txt", std::string(1000, 'a')}, {"e/", ""}, {"e/b.txt", "b"}});
    EXPECT_EQ(run(true, {}), unzip::uzOk);
    EXPECT_EQ(Collected::listed, (std::vector<std::string>{"a.txt", "e/", "e/b.txt"}));
    EXPECT_EQ(uf.NumMembers, 3u);
    EXPECT_EQ(uf.TotalSize, 1001);
    EXPECT_TRUE(fs::is_empty(out));
}

// A trailing slash is dropped, and "..a" and "b.." are kept because they are not "..". Names that
// clean to nothing ("", "./") are refused like escapes.
TEST(UnzipNames, CleaningDropsEmptyAndDotComponentsAndRefusesEscapes) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"a/b.txt", "a/b.txt"},     {"a//b.txt", "a/b.txt"},  {"./a/./b.txt", "a/b.txt"},
        {"a\\b.txt", "a/b.txt"},    {"dir/", "dir"},          {"..a/b..", "..a/b.."},
        {"../a", std::nullopt},     {"a/../b", std::nullopt}, {"/a", std::nullopt},
        {"\\a", std::nullopt},      {"", std::nullopt},       {"./", std::nullopt},
        {"a\\..\\b", std::nullopt},
    };
    for (const auto& [raw, clean] : cases) EXPECT_EQ(unzip::uzCleanEntryName(raw), clean) << raw;
}

}  // namespace
}  // namespace varnick
