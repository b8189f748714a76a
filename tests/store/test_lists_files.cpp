#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/tables.h"
#include "store/lists_files.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "support/scripted_messages.h"
#include "support/settings_records.h"
#include "support/test_home.h"

namespace varnick {

// Readable failures; internal, so that no other test file's printer collides with it.
static void PrintTo(const DirRecord& r, std::ostream* os) {
    *os << "{" << testing::PrintToString(r.Path) << ", " << testing::PrintToString(r.Kind)
        << ", parent " << r.Parent << (r.Temporary ? ", temporary" : "") << "}";
}

namespace {

namespace fs = std::filesystem;
using test::ScriptedMessageService;
using test::TestHome;

struct FileRow {
    std::string name;
    int32_t dir = 1;
    int64_t size = 0;
    DateTime date;
    int32_t match = kNoMatch;
    int32_t ticked = 0;
    int32_t status = fsNormal;
    std::string copy;
    friend bool operator==(const FileRow&, const FileRow&) = default;
};

std::ostream& operator<<(std::ostream& os, const FileRow& r) {
    return os << "{" << testing::PrintToString(r.name) << ", dir " << r.dir << ", size " << r.size
              << ", " << (r.date.isEmpty() ? "no date" : r.date.isoText()) << ", match " << r.match
              << ", ticked " << r.ticked << ", status " << r.status << ", copy "
              << testing::PrintToString(r.copy) << "}";
}

DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DateTime::fromCivil({y, mo, d, h, mi, s});
}

void putFiles(const std::vector<FileRow>& rows) {
    basRedimFilesArrays(static_cast<int32_t>(rows.size()), false);
    gNumFiles = 0;
    for (const FileRow& r : rows) {
        const int32_t i = ++gNumFiles;
        gFileNames[i] = r.name;
        gFileDirNums[i] = r.dir;
        gFileSizes[i] = r.size;
        gFileDates[i] = r.date;
        gFileInfo(fiMatchNum, i) = r.match;
        gFileInfo(fiTicked, i) = r.ticked;
        gFileInfo(fiStatus, i) = r.status;
        gFileLocalCopies[i] = r.copy;
    }
}

std::vector<FileRow> files() {
    std::vector<FileRow> rows;
    for (int32_t i = 1; i <= gNumFiles; ++i) {
        rows.push_back({gFileNames[i], gFileDirNums[i], gFileSizes[i], gFileDates[i],
                        gFileInfo(fiMatchNum, i), gFileInfo(fiTicked, i), gFileInfo(fiStatus, i),
                        gFileLocalCopies[i]});
    }
    return rows;
}

void putDirs(const std::vector<DirRecord>& recs) {
    gDirList.redim(static_cast<int32_t>(recs.size()), false);
    gNumDirs = 0;
    for (const DirRecord& r : recs) gDirList.set(++gNumDirs, r);
}

std::vector<DirRecord> dirs() {
    std::vector<DirRecord> recs;
    for (int32_t i = 1; i <= gNumDirs; ++i) recs.push_back(gDirList[i]);
    return recs;
}

// A file line of the list for dir 1 with everything else plain.
std::string fileLine(const std::string& name, int dir = 1, int status = fsNormal) {
    return "\"" + name + "\"," + std::to_string(dir) + ",10,,-2,0," + std::to_string(status) +
           ",\"\"\r\n";
}

class ListsFiles : public ::testing::Test {
  protected:
    ListsFiles() {
        gProfilesDir = home.path() + "/Profiles";
        gTempDir = home.path() + "/temp";
        fs::create_directories(gProfilesDir);
        fs::create_directories(gTempDir);
        gProfileName = "Music";
    }

    std::string filesPath() const { return gProfilesDir + "/Music.files"; }
    std::string dirPath() const { return gProfilesDir + "/Music.dir"; }
    void writeFiles(const std::string& text) const { test::writeFile(filesPath(), text); }
    void writeDirs(const std::string& text) const { test::writeFile(dirPath(), text); }

    // As the profile selection loads a profile's lists.
    bool load() {
        basRedimFilesArrays(5000, false);
        const bool found = basLoadFilesList();
        basLoadDirsList();
        if (gNumDirs > 0) gDirList.redim(gNumDirs, true);
        if (gNumFiles > 0) basRedimFilesArrays(gNumFiles, true);
        return found;
    }

    void saveAndReload() {
        basSaveFilesList();
        basSaveDirsList();
        basRedimFilesArrays(0, false);
        gNumFiles = 0;
        gDirList.redim(0, false);
        gNumDirs = 0;
        EXPECT_TRUE(load());
    }

    TestHome home;
    ScriptedMessageService messages;
};

// ---- Round trips ------------------------------------------------------------------------------

TEST_F(ListsFiles, EveryFieldOfHostileEntriesReadsBack) {
    const std::vector<DirRecord> dirTable = {
        {"/data/a,b \"q\"", 'D', -1, false},
        {"/data/x\r\ny\nz\r", 'D', 1, true},  // Temporary is not stored
        {"/data/arch.zip", 'Z', 1, false},
        {"", 'z', 3, false},  // the archive's root folder
        {"docs/sub", 'z', 3, false},
        {"  /lead and trail  ", 'D', -1, false},
        {"/\xff\xfe not utf-8 \x80", 'D', -1, false},
        {"/back\\slash#1#,", 'D', 7, false},
    };
    const std::vector<FileRow> table = {
        {"plain.txt", 1, 0, at(2024, 2, 29, 13, 4, 5), kNoMatch, 0, fsNormal, ""},
        {"a\"b", 2, 5'368'709'123LL, at(2023, 1, 1), 0, 1, fsDeleted, ""},
        {"\"\"", 3, INT64_MAX, DateTime::fromCivil({1899, 12, 30, 10, 11, 12}), 7, 0, fsUnreadable,
         gTempDir + "/TMP1"},
        {"comma,name", 4, 4'294'967'296LL, DateTime(), -1, 0, fsNormal, ""},
        {"line\r\nbreak", 5, 1, at(1601, 1, 1, 0, 0, 1), 123456, 1, fsNormal,
         gTempDir + "/x 1/a,\"b\"\r\n.zip"},
        {"\n", 6, 2, DateTime::fromSerial(0), 0, 0, fsNormal, ""},
        {"\r", 7, 3, at(9999, 12, 31, 23, 59, 59), 0, 0, fsNormal, ""},
        {"  blanks  ", 8, 4, at(2000, 2, 29), kNoMatch, 0, fsNormal, ""},
        {"\xff\xfe\x80.bin", 1, 5, at(1970, 1, 1), kNoMatch, 0, fsNormal, ""},
        {"#1#,2,\"", 1, 6, at(2020, 6, 1, 0, 0, 1), kNoMatch, 0, fsNormal, ""},
        {"tab\there", 1, 7, at(2020, 6, 1, 23, 0, 0), INT32_MAX, 0, fsNormal, ""},
    };
    putDirs(dirTable);
    putFiles(table);
    gFileInfo(fiTemporary, 1) = 1;  // not stored
    saveAndReload();

    EXPECT_EQ(files(), table);
    std::vector<DirRecord> expected = dirTable;
    expected[1].Temporary = false;
    EXPECT_EQ(dirs(), expected);
    EXPECT_EQ(gFileInfo(fiTemporary, 1), 0);
    EXPECT_EQ(gFileNames.ubound(), gNumFiles);
    EXPECT_EQ(gDirList.ubound(), gNumDirs);
    EXPECT_TRUE(messages.prompts().empty());
}

TEST_F(ListsFiles, RecordsAreWrittenInTheirFixedForm) {
    putDirs({{"/d \"q\"", 'D', -1, false}, {"/d/a.zip", 'Z', 1, false}, {"", 'z', 2, false}});
    putFiles({
        {"a\"b,c", 2, 5'368'709'123LL, at(2024, 2, 29, 13, 4, 5), kNoMatch, 1, fsDeleted, ""},
        {"midnight", 1, 0, at(2023, 1, 1), 0, 0, fsNormal, gTempDir + "/TMP1"},
        {"zero date", 1, 7, DateTime::fromCivil({1899, 12, 30, 10, 11, 12}), 3, 0, fsNormal, ""},
        {"no date", 3, 7, DateTime(), 3, 0, fsPruned, ""},
        {"", 1, 0, DateTime(), 0, 0, fsNormal, ""},  // the writing stops here
        {"after", 1, 0, DateTime(), 0, 0, fsNormal, ""},
    });
    gFileInfo(fiTemporary, 4) = 1;  // written all the same

    basSaveFilesList();
    basSaveDirsList();

    // Both lists begin with the stamp of their generation, which the profile carries too.
    ASSERT_EQ(gListsGeneration.size(), 16u);
    const std::string generation = "\"#Generation\",\"" + gListsGeneration + "\"\r\n";
    EXPECT_EQ(test::readFile(filesPath()),
              generation +
                  "\"a\"\"b,c\",2,5368709123,#2024-02-29 13:04:05#,-2,1,3,\"\"\r\n"
                  "\"midnight\",1,0,#2023-01-01#,0,0,0,\"" +
                  gTempDir +
                  "/TMP1\"\r\n"
                  "\"zero date\",1,7,#10:11:12#,3,0,0,\"\"\r\n"
                  "\"no date\",3,7,,3,0,5,\"\"\r\n");
    EXPECT_EQ(test::readFile(dirPath()), generation +
                                             "1,\"/d \"\"q\"\"\",\"D\",-1\r\n"
                                             "2,\"/d/a.zip\",\"Z\",1\r\n"
                                             "3,\"\",\"z\",2\r\n");
    EXPECT_TRUE(messages.prompts().empty());
}

TEST_F(ListsFiles, EmptyTablesGiveEmptyListsAndLoadAsEmptyTables) {
    basRedimFilesArrays(10, false);
    gDirList.redim(10, false);
    basSaveFilesList();
    basSaveDirsList();
    // Nothing but the generation record.
    const std::string generation = "\"#Generation\",\"" + gListsGeneration + "\"\r\n";
    EXPECT_EQ(test::readFile(filesPath()), generation);
    EXPECT_EQ(test::readFile(dirPath()), generation);

    EXPECT_TRUE(load());
    EXPECT_EQ(gNumFiles, 0);
    EXPECT_EQ(gNumDirs, 0);
    EXPECT_EQ(gDirList.ubound(), 0);
    EXPECT_TRUE(messages.prompts().empty());

    fs::remove(filesPath());
    EXPECT_FALSE(basLoadFilesList());
    EXPECT_EQ(gNumFiles, 0);
}

TEST_F(ListsFiles, LargeListGrowsTheTableAndIsTrimmedToItsCount) {
    // Large enough to cross the reader's chunks, names with line breaks among them.
    putDirs({{"/d", 'D', -1, false}});
    std::vector<FileRow> table;
    for (int i = 1; i <= 30001; ++i) {
        table.push_back({"file " + std::to_string(i) + (i % 7 == 0 ? "\r\n\"x\"" : ",y") +
                             std::string(static_cast<size_t>(i % 50), 'n'),
                         1, int64_t{i} << 32, at(2020, 1, 1, 0, 0, i % 60), i % 100, i % 2,
                         fsNormal, ""});
    }
    putFiles(table);
    saveAndReload();
    EXPECT_EQ(gNumFiles, 30001);
    EXPECT_EQ(gFileNames.ubound(), 30001);
    EXPECT_EQ(files(), table);

    // Loading into a table that was not sized first works as well.
    basRedimFilesArrays(0, false);
    EXPECT_TRUE(basLoadFilesList());
    EXPECT_EQ(gNumFiles, 30001);
    EXPECT_EQ(gFileNames.ubound(), 30001);
    EXPECT_TRUE(messages.prompts().empty());
}

TEST_F(ListsFiles, RecordEndingAtAReadBoundaryAndLineNumbersAfterIt) {
    // The first read takes 1 MiB; the CR of a line end is its last byte, the LF the first byte
    // of the next read.
    writeDirs("1,\"/d\",\"D\",-1\r\n");
    const size_t chunk = size_t{1} << 20;
    std::string text;
    int lines = 0;
    while (text.size() + 300 < chunk) {
        text += fileLine("f" + std::to_string(++lines) + std::string(100, 'x'));
    }
    const std::string head = "\"";
    const std::string tail = "\",1,10,,-2,0,0,\"\"\r";
    text += head + std::string(chunk - text.size() - head.size() - tail.size(), 'p') + tail;
    ASSERT_EQ(text.size(), chunk);
    text += "\n";
    text += fileLine("a\r\nb") + "damaged\r\n" + fileLine("last");
    lines += 1;
    writeFiles(text);

    EXPECT_TRUE(load());
    EXPECT_EQ(gNumFiles, lines + 2);
    EXPECT_EQ(gFileNames[gNumFiles], "last");
    EXPECT_EQ(gFileNames[lines + 1], "a\r\nb");
    EXPECT_EQ(gFileNames[lines][0], 'p');
    // The record "a\r\nb" takes two lines of the file.
    ASSERT_EQ(messages.prompts().size(), 1u);
    EXPECT_EQ(messages.prompts()[0], "Files list '" + filesPath() + "', line " +
                                         std::to_string(lines + 3) +
                                         ": not a file record. Line dropped");
}

// ---- Reading ----------------------------------------------------------------------------------

TEST_F(ListsFiles, PrunedLineIsNotTaken) {
    writeDirs("1,\"/d\",\"D\",-1\r\n");
    writeFiles(fileLine("one") + fileLine("two") + fileLine("three") +
               fileLine("pruned", 1, fsPruned) + fileLine("five"));
    EXPECT_TRUE(load());
    EXPECT_EQ(gNumFiles, 4);
    EXPECT_EQ(gFileNames[4], "five");
    EXPECT_TRUE(messages.prompts().empty());
}

TEST_F(ListsFiles, ReaderTakesLooserFormsToo) {
    writeDirs("1,\"/d\",\"D\",-1\n");  // LF alone, no CR
    writeFiles(
        "\r\n"  // empty lines are passed over
        "  \"spaced\" , 1 ,  42 , #2021-03-04   05:06:07# , 3 , 1 , 4 , \"\"  \r\n"
        "\n"
        "bare name,1,-5,# 2021-03-04 #,-2,0,0,\n"
        "\"cr only\",1,1,#5:6:7#,-2,0,0,\"\"\r"
        "\"no line end\",1,1,,-2,0,0,\"\"");
    EXPECT_TRUE(load());
    EXPECT_EQ(files(), (std::vector<FileRow>{
                           {"spaced", 1, 42, at(2021, 3, 4, 5, 6, 7), 3, 1, fsUnreadable, ""},
                           {"bare name", 1, -5, at(2021, 3, 4), kNoMatch, 0, fsNormal, ""},
                           {"cr only", 1, 1, DateTime::fromCivil({1899, 12, 30, 5, 6, 7}), kNoMatch,
                            0, fsNormal, ""},
                           {"no line end", 1, 1, DateTime(), kNoMatch, 0, fsNormal, ""},
                       }));
    EXPECT_EQ(dirs(), (std::vector<DirRecord>{{"/d", 'D', -1, false}}));
    EXPECT_TRUE(messages.prompts().empty());
}

TEST_F(ListsFiles, LineThatDoesNotReadIsDroppedWithALogLine) {
    using namespace std::string_literals;
    const std::string damaged[] = {
        "\"a\",x,1,,-2,0,0,\"\"",                     // text where a number belongs
        "\"a\",1,1,,-2,0,0",                          // a field short
        "\"a\",1,1,,-2,0,0,\"\",9",                   // a field too many
        "\"a\",4294967297,1,,-2,0,0,\"\"",            // beyond 32 bits
        "\"a\",1,99999999999999999999,,-2,0,0,\"\"",  // beyond 64 bits
        "\"a\",1,1,#2023-02-29#,-2,0,0,\"\"",         // no such day
        "\"a\",1,1,#24:00:00#,-2,0,0,\"\"",           // no such time
        "\"a\",1,1,#2023-01-01,-2,0,0,\"\"",          // date not closed
        "\"a\",1,1,2023-01-01,-2,0,0,\"\"",           // date without #
        "\"a,1,1,,-2,0,0,\"\"",                       // quote never closed
        "\"a\"x,1,1,,-2,0,0,\"\"",                    // text after the quotes
        "a\"b,1,1,,-2,0,0,\"\"",                      // quote inside a bare text
        "\"a\",1.5,1,,-2,0,0,\"\"",                   // not a whole number
        // A NUL byte in a text: the system would take the name only up to it.
        "\"a\0b\",1,1,,-2,0,0,\"\""s,
        "\"a\",1,1,,-2,0,0,\"\0\""s,
        "a\0b,1,1,,-2,0,0,\"\""s,
    };
    for (const std::string& line : damaged) {
        SCOPED_TRACE(line);
        messages.clear();
        writeDirs("1,\"/d\",\"D\",-1\r\n");
        writeFiles(fileLine("before") + line + "\r\n" + fileLine("after"));
        EXPECT_TRUE(load());
        EXPECT_EQ(gNumFiles, 2);
        EXPECT_EQ(gFileNames[1], "before");
        EXPECT_EQ(gFileNames[2], "after");
        EXPECT_EQ(messages.prompts(),
                  std::vector<std::string>{"Files list '" + filesPath() +
                                           "', line 2: not a file record. Line dropped"});
    }
}

TEST_F(ListsFiles, ListThatDoesNotReadAtAllIsIgnored) {
    writeDirs("1,\"/d\",\"D\",-1\r\n");
    putFiles({{"previous profile", 1, 1, DateTime(), 0, 0, fsNormal, ""}});
    writeFiles(
        "\"a\",one,1,,-2,0,0,\"\"\r\n\"b\",two,1,,-2,0,0,\"\"\r\n"
        "\"c\",three,1,,-2,0,0,\"\"\r\n\"d\",four,1,,-2,0,0,\"\"\r\n"
        "\"e\",five,1,,-2,0,0,\"\"\r\n\"f\",six,1,,-2,0,0,\"\"\r\n");
    EXPECT_TRUE(basLoadFilesList());
    EXPECT_EQ(gNumFiles, 0);
    EXPECT_EQ(messages.prompts(),
              std::vector<std::string>{"Error loading old files list. List ignored"});
    EXPECT_EQ(messages.messages()[0].style, vbOKOnly);
}

TEST_F(ListsFiles, ManyProblemsAreLoggedOneByOneOnlyAtFirst) {
    writeDirs("");
    std::string text;
    for (int i = 1; i <= 1000; ++i) text += fileLine("f" + std::to_string(i), 1);
    writeFiles(text);
    EXPECT_TRUE(load());
    EXPECT_EQ(gNumFiles, 0);
    const std::vector<std::string> prompts = messages.prompts();
    ASSERT_EQ(prompts.size(), 6u);
    EXPECT_EQ(prompts[0], "Files list '" + filesPath() +
                              "', line 1: directory number 1 is not in the directory list. Line "
                              "dropped");
    EXPECT_EQ(prompts[5],
              "Files list '" + filesPath() + "': 995 more problems, not logged one by one");
}

TEST_F(ListsFiles, FilesOfUnknownDirectoriesAreDroppedInEitherLoadOrder) {
    writeDirs("1,\"/a\",\"D\",-1\r\n2,\"/a/b\",\"D\",1\r\n");
    writeFiles(fileLine("in 1", 1) + fileLine("in 0", 0) + fileLine("in 2", 2) +
               fileLine("in 3", 3) + fileLine("in -1", -1));
    for (bool dirsFirst : {false, true}) {
        SCOPED_TRACE(dirsFirst ? "directories first" : "files first");
        messages.clear();
        putDirs({{"/old", 'D', -1, false}, {"/old/1", 'D', 1, false}, {"/old/2", 'D', 1, false}});
        basRedimFilesArrays(5000, false);
        if (dirsFirst) basLoadDirsList();
        EXPECT_TRUE(basLoadFilesList());
        if (!dirsFirst) basLoadDirsList();
        EXPECT_EQ(gNumDirs, 2);
        ASSERT_EQ(gNumFiles, 2);
        EXPECT_EQ(gFileNames[1], "in 1");
        EXPECT_EQ(gFileNames[2], "in 2");
        const std::string list = "Files list '" + filesPath() + "', line ";
        EXPECT_EQ(messages.prompts(),
                  (std::vector<std::string>{
                      list + "2: directory number 0 is not in the directory list. Line dropped",
                      list + "4: directory number 3 is not in the directory list. Line dropped",
                      list + "5: directory number -1 is not in the directory list. Line dropped",
                  }));
    }
}

TEST_F(ListsFiles, DirectoryRecordsKeepTheirPlaceWhenOneIsDropped) {
    writeDirs(
        "1,\"/a\",\"D\",-1\r\n"
        "garbage\r\n"
        "3,\"/a/b\",\"D\",1\r\n"
        "9,\"/a/c\",\"D\",1\r\n"       // its place is 4
        "5,\"/a/z.zip\",\"Z\",99\r\n"  // parent outside the list
        "6,\"/a/b/d\",\"D\",3\r\n"
        "7,\"docs\",\"z\",0\r\n"  // parent outside the list
        "8,\"/e\",\"D\",-1,extra\r\n");
    std::string text;
    for (int d = 1; d <= 8; ++d) text += fileLine("f" + std::to_string(d), d);
    writeFiles(text);

    EXPECT_TRUE(load());
    // The last place taken is 7; its record is dropped for its parent but keeps the place.
    const DirRecord empty{"", '\0', -1, false};
    EXPECT_EQ(dirs(), (std::vector<DirRecord>{{"/a", 'D', -1, false},
                                              empty,
                                              {"/a/b", 'D', 1, false},
                                              empty,
                                              empty,
                                              {"/a/b/d", 'D', 3, false},
                                              empty}));
    ASSERT_EQ(gNumFiles, 3);
    EXPECT_EQ(gFileNames[1], "f1");
    EXPECT_EQ(gFileNames[2], "f3");
    EXPECT_EQ(gFileNames[3], "f6");

    const std::string dirList = "Directory list '" + dirPath() + "', line ";
    const std::vector<std::string> prompts = messages.prompts();
    ASSERT_EQ(prompts.size(), 10u);  // five for the files, then the five of the directories
    EXPECT_EQ(prompts[5], dirList + "2: not a directory record. Line dropped");
    EXPECT_EQ(prompts[6], dirList + "4: number 9 where 4 belongs. Line dropped");
    EXPECT_EQ(prompts[7], dirList + "8: not a directory record. Line dropped");
    EXPECT_EQ(prompts[8], dirList + "5: parent 99 is not in the list. Line dropped");
    EXPECT_EQ(prompts[9], dirList + "7: parent 0 is not in the list. Line dropped");

    // The emptied places are saved as such and read back without complaint.
    messages.clear();
    saveAndReload();
    EXPECT_EQ(gNumDirs, 7);
    EXPECT_EQ(gNumFiles, 3);
    EXPECT_TRUE(messages.prompts().empty());
}

TEST_F(ListsFiles, LocalCopyOutsideTheTempDirectoryIsClearedWithoutCountingAsDamage) {
    const struct {
        std::string copy;
        bool kept;
    } cases[] = {
        {gTempDir + "/TMP1", true},
        {gTempDir + "/sub/x.zip", true},
        {"", true},
        {"/etc/passwd", false},
        {gTempDir + "/../x", false},
        {gTempDir + "/sub/../../x", false},
        {gTempDir + "/./TMP1", false},
        {gTempDir + "//TMP1", false},
        {gTempDir + "2/TMP1", false},
        {gTempDir, false},
        {gTempDir + "/", false},
        {"TMP1", false},
    };
    writeDirs("1,\"/d\",\"D\",-1\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy);
        messages.clear();
        writeFiles("\"f\",1,10,,-2,0,0,\"" + c.copy + "\"\r\n");
        EXPECT_TRUE(load());
        ASSERT_EQ(gNumFiles, 1);  // the file stays either way
        EXPECT_EQ(gFileLocalCopies[1], c.kept ? c.copy : "");
        // A copy in another temp directory (the temp path changed since) is no damage: the
        // lists still read back whole, so a paused scan can go on.
        EXPECT_TRUE(messages.prompts().empty());
        EXPECT_TRUE(gListsLoadedWhole);
    }
}

TEST_F(ListsFiles, MissingDirectoryListLeavesAnEmptyTable) {
    putDirs({{"/previous", 'D', -1, false}, {"/previous/profile", 'D', 1, false}});
    writeFiles(fileLine("f", 1));
    EXPECT_TRUE(load());
    EXPECT_EQ(gNumDirs, 0);
    EXPECT_EQ(gDirList.ubound(), 0);
    EXPECT_EQ(gNumFiles, 0);  // its directory is gone with the list
    EXPECT_EQ(messages.prompts().size(), 1u);
}

TEST_F(ListsFiles, DirectoryListThatDoesNotReadShowsItsMessage) {
    writeDirs("this is no list\r\nat all\r\n");
    basLoadDirsList();
    EXPECT_EQ(gNumDirs, 0);
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{"Error loading results from file '" +
                                                           dirPath() + "'. Process aborted"});
}

// ---- Damaged lines ----------------------------------------------------------------------------

// A stray quote costs the record of its own line, wherever it stands in the line: the lines
// after it read as before (two of twelve lines damaged, as one would find them in a list).
TEST_F(ListsFiles, AStrayQuoteCostsOnlyTheRecordOfItsLine) {
    const char* strays[] = {
        "\"f#\"x\",1,10,,-2,0,0,\"\"",  // inside the name
        "\"f#,1,10,,-2,0,0,\"\"",       // the name's closing quote lost
        "\"f#\",1,10,,-2,0,0,\"\"\"",   // one too many at the end
        "\"f#\",1\",10,,-2,0,0,\"\"",   // in a number
        "\"\"f#\",1,10,,-2,0,0,\"\"",   // before the name
        "\"f#\",1,10,,-2,0,0,\"\" \"",  // after the last field
    };
    writeDirs("1,\"/d\",\"D\",-1\r\n");
    for (const char* stray : strays) {
        SCOPED_TRACE(stray);
        messages.clear();
        std::string text;
        for (int i = 1; i <= 12; ++i) {
            std::string line = i == 3 || i == 9 ? stray : fileLine("f" + std::to_string(i));
            if (i == 3 || i == 9) line.replace(line.find('#'), 1, std::to_string(i)) += "\r\n";
            text += line;
        }
        writeFiles(text);
        EXPECT_TRUE(load());
        std::vector<std::string> names;
        for (int32_t i = 1; i <= gNumFiles; ++i) names.push_back(gFileNames[i]);
        EXPECT_EQ(names, (std::vector<std::string>{"f1", "f2", "f4", "f5", "f6", "f7", "f8", "f10",
                                                   "f11", "f12"}));
        const std::string list = "Files list '" + filesPath() + "', line ";
        EXPECT_EQ(messages.prompts(),
                  (std::vector<std::string>{list + "3: not a file record. Line dropped",
                                            list + "9: not a file record. Line dropped"}));
        EXPECT_FALSE(gListsLoadedWhole);
    }
}

TEST_F(ListsFiles, StrayQuotesInTheDirectoryListCostTheirDirectoriesOnly) {
    writeDirs(
        "1,\"/a\",\"D\",-1\r\n"
        "2,\"/a/b\"x\",\"D\",1\r\n"
        "3,\"/a/c\",\"D\",1\r\n"
        "4,\"/a/d\",\"D\",1\r\n"
        "5,\"/a/e,\"D\",1\r\n"
        "6,\"/a/f\",\"D\",1\r\n");
    std::string text;
    for (int d = 1; d <= 6; ++d) text += fileLine("f" + std::to_string(d), d);
    writeFiles(text);
    EXPECT_TRUE(load());
    const DirRecord empty{"", '\0', -1, false};
    EXPECT_EQ(dirs(), (std::vector<DirRecord>{{"/a", 'D', -1, false},
                                              empty,
                                              {"/a/c", 'D', 1, false},
                                              {"/a/d", 'D', 1, false},
                                              empty,
                                              {"/a/f", 'D', 1, false}}));
    std::vector<std::string> names;
    for (int32_t i = 1; i <= gNumFiles; ++i) names.push_back(gFileNames[i]);
    EXPECT_EQ(names, (std::vector<std::string>{"f1", "f3", "f4", "f6"}));
}

// A record that runs on over a line end is taken when it reads as a whole record; when it
// does not, only its first line goes and the next line is read as a record of its own.
TEST_F(ListsFiles, ARecordRunningOnOverLinesIsTakenOnlyWhole) {
    writeDirs("1,\"/d\",\"D\",-1\r\n");
    writeFiles(
        "\"x\r\ny\",1,10,,-2,0,0,\"\"\r\n"  // a name with a line break: one record
        "\"p\r\n"                           // runs on into a record too short:
        "q\",1,10,,-2,0\r\n"                // both lines are dropped, one by one
        "\"a\",1,10,,-2,0,0,\"\r\n"         // a quote that never closes
        "\",b\",1,10,,-2,0,0,\"\"\r\n");    // a name beginning with a comma
    EXPECT_TRUE(load());
    ASSERT_EQ(gNumFiles, 2);
    EXPECT_EQ(gFileNames[1], "x\r\ny");
    EXPECT_EQ(gFileNames[2], ",b");
    const std::string list = "Files list '" + filesPath() + "', line ";
    EXPECT_EQ(messages.prompts(), (std::vector<std::string>{
                                      list + "3: not a file record. Line dropped",
                                      list + "4: not a file record. Line dropped",
                                      list + "5: not a file record. Line dropped",
                                  }));
}

// Numbers read as std::from_chars reads them (an optional "-", then decimal digits), however
// many digits they have, and only within their field's range.
TEST_F(ListsFiles, NumbersReadExactlyAtEveryLengthAndOnlyWithinTheirRange) {
    const struct {
        std::string size;   // the size field (64 bits)
        std::string match;  // the match field (32 bits)
        bool taken;
        int64_t sizeRead;
        int32_t matchRead;
    } cases[] = {
        {"0", "-0", true, 0, 0},
        {"-0", "0", true, 0, 0},
        {" 7 ", "\t-2\t", true, 7, -2},
        {"999999999999999999", "2147483647", true, 999999999999999999, INT32_MAX},
        {"-999999999999999999", "-2147483648", true, -999999999999999999, INT32_MIN},
        {"1000000000000000000", "1", true, 1000000000000000000, 1},
        {"9223372036854775807", "1", true, INT64_MAX, 1},
        {"-9223372036854775808", "1", true, INT64_MIN, 1},
        {"0000000000000000000000000042", "00000000000000000000002147483647", true, 42, INT32_MAX},
        {"-0000000000000000001", "1", true, -1, 1},
        {"9223372036854775808", "1", false, 0, 0},
        {"-9223372036854775809", "1", false, 0, 0},
        {"10000000000000000000", "1", false, 0, 0},
        {"1", "2147483648", false, 0, 0},
        {"1", "-2147483649", false, 0, 0},
        {"+1", "1", false, 0, 0},
        {"1", "+1", false, 0, 0},
        {"-", "1", false, 0, 0},
        {"", "1", false, 0, 0},
        {"--1", "1", false, 0, 0},
        {"- 1", "1", false, 0, 0},
        {"1 2", "1", false, 0, 0},
        {"1-", "1", false, 0, 0},
        {"0x1", "1", false, 0, 0},
        {"1", "-", false, 0, 0},
    };
    writeDirs("1,\"/d\",\"D\",-1\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE("size \"" + c.size + "\", match \"" + c.match + "\"");
        messages.clear();
        writeFiles(fileLine("before") + "\"n\",1," + c.size + ",," + c.match + ",0,0,\"\"\r\n" +
                   fileLine("after"));
        EXPECT_TRUE(load());
        if (c.taken) {
            ASSERT_EQ(gNumFiles, 3);
            EXPECT_EQ(gFileSizes[2], c.sizeRead);
            EXPECT_EQ(gFileInfo(fiMatchNum, 2), c.matchRead);
            EXPECT_TRUE(messages.prompts().empty());
        } else {
            ASSERT_EQ(gNumFiles, 2);
            EXPECT_EQ(gFileNames[2], "after");
            EXPECT_EQ(messages.prompts(),
                      std::vector<std::string>{"Files list '" + filesPath() +
                                               "', line 2: not a file record. Line dropped"});
        }
    }
}

// Where the list meets the end of the first read (1 MiB) or a line outgrows a read, its records
// and their line numbers are those of a list read in one piece.
TEST_F(ListsFiles, RecordsAtTheEndOfAReadAndLongerThanAReadReadAsElsewhere) {
    const size_t chunk = size_t{1} << 20;
    const std::string longName(3 * chunk + 5, 'L');
    const struct {
        std::string what;
        std::string head;  // ends where the first read ends
        std::string tail;  // the rest of the list
        std::vector<std::string> names;
        std::vector<int> dropped;  // lines counted from the head's first line
    } cases[] = {
        {"a lone CR ends the read",
         "\"cr\",1,10,,-2,0,0,\"\"\r",
         "damaged\r\n" + fileLine("next"),
         {"cr", "next"},
         {2}},
        {"a lone CR ends the read, an empty line begins the next",
         "\"cr\",1,10,,-2,0,0,\"\"\r",
         "\r\ndamaged\r\n" + fileLine("next"),
         {"cr", "next"},
         {3}},
        {"empty lines begin the next read",
         fileLine("a"),
         "\r\n\n\rdamaged\r\n" + fileLine("next"),
         {"a", "next"},
         {5}},
        {"a line break inside a name at the end of the read",
         "\"in\r",
         "\nname\",1,10,,-2,0,0,\"\"\r\ndamaged\r\n" + fileLine("next"),
         {"in\r\nname", "next"},
         {3}},
        {"a stray quote whose line ends in the next read",
         "\"stray\"x,1,10",
         ",,-2,0,0,\"\"\r\n" + fileLine("next"),
         {"next"},
         {1}},
        {"a number cut by the end of the read",
         "\"n\",1,9223372036",
         "854775807,,-2,0,0,\"\"\r\ndamaged\r\n" + fileLine("next"),
         {"n", "next"},
         {2}},
        {"the list ends with a lone CR at the end of the read",
         "\"last\",1,10,,-2,0,0,\"\"\r",
         "",
         {"last"},
         {}},
        {"a line longer than a read",
         fileLine("short"),
         fileLine(longName) + "damaged\r\n" + fileLine("next"),
         {"short", longName, "next"},
         {3}},
        {"a damaged line longer than a read",
         fileLine("short"),
         "\"" + longName + "\"x,1,10,,-2,0,0,\"\"\r\n" + fileLine("next"),
         {"short", "next"},
         {2}},
    };
    writeDirs("1,\"/d\",\"D\",-1\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // Records of the same length fill the read up to the head, the last one taking up what
        // is left.
        std::string text;
        int padLines = 0;
        const size_t room = chunk - c.head.size();
        while (text.size() + 2 * fileLine(std::string(100, 'x')).size() < room)
            text += fileLine("p" + std::string(100, 'x'));
        text += fileLine("p" + std::string(room - text.size() - fileLine("p").size(), 'x'));
        padLines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        ASSERT_EQ(text.size() + c.head.size(), chunk);
        writeFiles(text + c.head + c.tail);

        EXPECT_TRUE(load());
        std::vector<std::string> names;
        for (int32_t i = padLines + 1; i <= gNumFiles; ++i) names.push_back(gFileNames[i]);
        EXPECT_EQ(names, c.names);
        std::vector<std::string> logged;
        for (const int line : c.dropped) {
            logged.push_back("Files list '" + filesPath() + "', line " +
                             std::to_string(padLines + line) + ": not a file record. Line dropped");
        }
        EXPECT_EQ(messages.prompts(), logged);
    }
}

// The list as it was read is kept once beside the new one before a save replaces it; saves
// after that leave the kept list alone, and a list that read whole is never kept.
TEST_F(ListsFiles, ADamagedListIsKeptOnceBeforeASaveReplacesIt) {
    const std::string damagedDirs =
        "1,\"/a\",\"D\",-1\r\n2,\"/a/b\"x\",\"D\",1\r\n3,\"/a/c\",\"D\",1\r\n";
    const std::string damagedFiles = fileLine("f1", 1) + "\"f2\"\",1,10,,-2,0,0,\"\"\r\n" +
                                     fileLine("f3", 3) + fileLine("in 2", 2);
    writeDirs(damagedDirs);
    writeFiles(damagedFiles);
    EXPECT_TRUE(load());
    ASSERT_EQ(gNumFiles, 2);
    basSaveFilesList();
    basSaveDirsList();
    EXPECT_EQ(test::readFile(filesPath() + ".damaged"), damagedFiles);
    EXPECT_EQ(test::readFile(dirPath() + ".damaged"), damagedDirs);

    // The new lists read whole; saving them again leaves the kept lists as they are.
    messages.clear();
    EXPECT_TRUE(load());
    EXPECT_TRUE(messages.prompts().empty());
    EXPECT_TRUE(gListsLoadedWhole);
    gFileNames[1] = "renamed";
    basSaveFilesList();
    basSaveDirsList();
    EXPECT_EQ(test::readFile(filesPath() + ".damaged"), damagedFiles);
    EXPECT_EQ(test::readFile(dirPath() + ".damaged"), damagedDirs);

    // Lists that read whole are never kept.
    fs::remove(filesPath() + ".damaged");
    fs::remove(dirPath() + ".damaged");
    EXPECT_TRUE(load());
    basSaveFilesList();
    basSaveDirsList();
    EXPECT_FALSE(fs::exists(filesPath() + ".damaged"));
    EXPECT_FALSE(fs::exists(dirPath() + ".damaged"));

    // A damaged list replaced by another program since it was read is not the one to keep.
    writeFiles(damagedFiles);
    EXPECT_TRUE(load());
    writeFiles(fileLine("written by someone else", 1));
    basSaveFilesList();
    EXPECT_FALSE(fs::exists(filesPath() + ".damaged"));
}

// A directory whose path holds a NUL byte ("d6<NUL>/sub" would be acted on as "d6") is a damaged
// record: it costs its own record and the files in it, the others load, and both lists are kept
// as ".damaged" before a save replaces them.
TEST_F(ListsFiles, ANulByteInAPathCostsItsRecordAndTheDamagedListIsKept) {
    using namespace std::string_literals;
    const std::string damagedDirs =
        "1,\"/data/d5\",\"D\",-1\r\n2,\"/data/d6\0/sub\",\"D\",-1\r\n3,\"/data/d7\",\"D\",-1\r\n"s;
    const std::string damagedFiles = fileLine("in d5", 1) + fileLine("in d6", 2) +
                                     fileLine("in d7", 3) + "\"x\0y\",1,10,,-2,0,0,\"\"\r\n"s;
    writeDirs(damagedDirs);
    writeFiles(damagedFiles);
    EXPECT_TRUE(load());
    EXPECT_EQ(dirs(), (std::vector<DirRecord>{{"/data/d5", 'D', -1, false},
                                              {"", '\0', -1, false},
                                              {"/data/d7", 'D', -1, false}}));
    ASSERT_EQ(gNumFiles, 2);
    EXPECT_EQ(gFileNames[1], "in d5");
    EXPECT_EQ(gFileNames[2], "in d7");
    EXPECT_FALSE(gListsLoadedWhole);
    for (const std::string& p : messages.prompts()) EXPECT_EQ(p.find('\0'), std::string::npos) << p;
    basSaveFilesList();
    basSaveDirsList();
    EXPECT_EQ(test::readFile(filesPath() + ".damaged"), damagedFiles);
    EXPECT_EQ(test::readFile(dirPath() + ".damaged"), damagedDirs);
}

// ---- Generations ------------------------------------------------------------------------------

// The profile and its lists as one save wrote them.
struct Generation {
    std::string profile, files, dir;
};

class ListsGenerations : public ListsFiles {
  protected:
    // A profile whose settings are all within their ranges, so that loading it says nothing.
    ListsGenerations() { basDefaultProfile(ssProfile, "Music"); }
    std::string profilePath() const { return gProfilesDir + "/Music.profile"; }
    // Saves the tables as the end of a scan does and returns the three files.
    Generation save(const std::vector<DirRecord>& dirTable, const std::vector<FileRow>& table) {
        putDirs(dirTable);
        putFiles(table);
        basSaveFilesList();
        basSaveDirsList();
        basSaveProfile(ssProfile);
        return {test::readFile(profilePath()), test::readFile(filesPath()),
                test::readFile(dirPath())};
    }
    void put(const Generation& g) {
        test::writeFile(profilePath(), g.profile);
        test::writeFile(filesPath(), g.files);
        test::writeFile(dirPath(), g.dir);
    }
    // Loads as choosing the profile does.
    void select() {
        messages.clear();
        gListsGeneration = "left over from another profile";
        ASSERT_TRUE(basLoadProfile(ssProfile));
        load();
    }
    void expectIgnored() {
        EXPECT_EQ(gNumFiles, 0);
        EXPECT_EQ(gNumDirs, 0);
        EXPECT_FALSE(gListsLoadedWhole);
        EXPECT_EQ(messages.prompts(),
                  std::vector<std::string>{"Error loading old files list. List ignored"});
    }

    // Before: /a and /b, a file in each. After: /b alone, so its number is 1 now.
    const std::vector<DirRecord> dirsBefore = {{"/a", 'D', -1, false}, {"/b", 'D', -1, false}};
    const std::vector<FileRow> filesBefore = {{"in a", 1, 1, DateTime(), 0, 0, fsNormal, ""},
                                              {"in b", 2, 1, DateTime(), 0, 0, fsNormal, ""}};
    const std::vector<DirRecord> dirsAfter = {{"/b", 'D', -1, false}};
    const std::vector<FileRow> filesAfter = {{"in b", 1, 1, DateTime(), 0, 0, fsNormal, ""}};
};

// Whatever point a save was stopped at, loading sees the old three, the new three, or a
// mixture that it ignores: never files under another directory's path.
TEST_F(ListsGenerations, AMixtureOfTwoSavesIsNeverTaken) {
    const Generation before = save(dirsBefore, filesBefore);
    const Generation after = save(dirsAfter, filesAfter);
    ASSERT_NE(before.files, after.files);
    for (int mix = 0; mix < 8; ++mix) {
        const Generation g{(mix & 1 ? after : before).profile, (mix & 2 ? after : before).files,
                           (mix & 4 ? after : before).dir};
        SCOPED_TRACE("profile, files, dir from the " + std::string(mix & 1 ? "new" : "old") + "/" +
                     (mix & 2 ? "new" : "old") + "/" + (mix & 4 ? "new" : "old") + " save");
        put(g);
        select();
        if (mix == 0) {
            EXPECT_EQ(files(), filesBefore);
            EXPECT_EQ(dirs(), dirsBefore);
            EXPECT_TRUE(messages.prompts().empty());
        } else if (mix == 7) {
            EXPECT_EQ(files(), filesAfter);
            EXPECT_EQ(dirs(), dirsAfter);
            EXPECT_TRUE(messages.prompts().empty());
            EXPECT_TRUE(gListsLoadedWhole);
        } else {
            expectIgnored();
        }
    }
}

TEST_F(ListsGenerations, AFailedSaveOfTheFilesListLeavesAMixtureThatIsNotTaken) {
    save(dirsBefore, filesBefore);
    // The new files list cannot be written (a file-size limit below it); the directory list
    // and the profile can.
    std::vector<FileRow> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back({std::string(100, 'n'), 1, i, DateTime(), kNoMatch, 0, fsNormal, ""});
    putDirs(dirsAfter);
    putFiles(many);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    basSaveFilesList();
    basSaveDirsList();
    basSaveProfile(ssProfile);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_EQ(messages.prompts(), std::vector<std::string>{"Error saving results to file '" +
                                                           filesPath() + "'. Process aborted"});
    select();
    expectIgnored();
    // The ignored lists are kept before the next save replaces them.
    basSaveFilesList();
    basSaveDirsList();
    EXPECT_TRUE(fs::exists(filesPath() + ".damaged"));
    EXPECT_TRUE(fs::exists(dirPath() + ".damaged"));
}

// The files list reads the directory list too. A passing failure to read it then (here: the
// list is a directory for that moment, so reading it fails) is no mixed generation: the files
// list is read once the directory list has loaded, whole. A directory list that cannot be read
// at all is reported as its own error, and only its files are lost.
TEST_F(ListsGenerations, AFailureToReadTheDirectoryListIsItsOwnErrorNotAMixture) {
    const Generation g = save(dirsBefore, filesBefore);
    put(g);
    const std::string aside = dirPath() + ".aside";
    messages.clear();
    ASSERT_TRUE(basLoadProfile(ssProfile));
    basRedimFilesArrays(5000, false);
    fs::rename(dirPath(), aside);
    fs::create_directory(dirPath());
    EXPECT_TRUE(basLoadFilesList());
    fs::remove(dirPath());
    fs::rename(aside, dirPath());
    basLoadDirsList();
    EXPECT_EQ(files(), filesBefore);
    EXPECT_EQ(dirs(), dirsBefore);
    EXPECT_TRUE(gListsLoadedWhole);
    EXPECT_TRUE(messages.prompts().empty()) << messages.prompts().front();

    // Unreadable for both loads: the directory list's own message, not the files list's.
    fs::rename(dirPath(), aside);
    fs::create_directory(dirPath());
    select();
    EXPECT_EQ(gNumFiles, 0);
    EXPECT_EQ(gNumDirs, 0);
    EXPECT_FALSE(gListsLoadedWhole);
    ASSERT_FALSE(messages.prompts().empty());
    EXPECT_EQ(messages.prompts()[0],
              "Error loading results from file '" + dirPath() + "'. Process aborted");
    for (const std::string& p : messages.prompts())
        EXPECT_NE(p, "Error loading old files list. List ignored");
    // The files list that lost its files is kept before a save replaces it.
    basSaveFilesList();
    EXPECT_EQ(test::readFile(filesPath() + ".damaged"), g.files);
}

TEST_F(ListsGenerations, ListsAndProfilesWithoutStampsStillLoad) {
    // As saved before lists carried a generation: no stamp anywhere.
    const std::string unstamped = test::completeProfileFile("Desc\t0\told\tS\r");
    test::writeFile(profilePath(), unstamped);
    writeDirs("1,\"/a\",\"D\",-1\r\n");
    writeFiles(fileLine("f", 1));
    select();
    EXPECT_EQ(gNumFiles, 1);
    EXPECT_EQ(gNumDirs, 1);
    EXPECT_TRUE(gListsLoadedWhole);
    EXPECT_TRUE(messages.prompts().empty());

    // A stamp in one of the three only is a mixture.
    const Generation stamped = save(dirsAfter, filesAfter);
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        test::writeFile(profilePath(), which == 0 ? stamped.profile : unstamped);
        writeFiles(which == 1 ? stamped.files : fileLine("f", 1));
        writeDirs(which == 2 ? stamped.dir : "1,\"/a\",\"D\",-1\r\n");
        select();
        expectIgnored();
    }
    // An empty files list (no stamp) beside a stamped directory list and profile as well.
    put({stamped.profile, "", stamped.dir});
    select();
    expectIgnored();
}

// ---- Failed saves -----------------------------------------------------------------------------

TEST_F(ListsFiles, SaveIntoAPathThatCannotHoldFilesShowsTheMessage) {
    test::writeFile(home.path() + "/plain", "a file, not a directory");
    gProfilesDir = home.path() + "/plain";
    putDirs({{"/d", 'D', -1, false}});
    putFiles({{"f", 1, 1, DateTime(), 0, 0, fsNormal, ""}});
    basSaveFilesList();
    basSaveDirsList();
    gProfilesDir = home.path() + "/missing";
    basSaveFilesList();
    EXPECT_EQ(
        messages.prompts(),
        (std::vector<std::string>{
            "Error saving results to file '" + home.path() + "/plain/Music.files'. Process aborted",
            "Error saving results to file '" + home.path() + "/plain/Music.dir'. Process aborted",
            "Error saving results to file '" + home.path() +
                "/missing/Music.files'. Process aborted",
        }));
    EXPECT_EQ(messages.messages()[0].style, vbOKOnly);
    EXPECT_FALSE(fs::exists(home.path() + "/missing"));
}

TEST_F(ListsFiles, ProfileNameThatWouldLeaveTheProfilesDirectoryIsNeverAPath) {
    // A name from a hand-edited profile list: the lists beside it are neither read nor written.
    const std::string outside = home.path() + "/outside";
    test::writeFile(outside + ".files", fileLine("stranger"));
    test::writeFile(outside + ".dir", "1,\"/elsewhere\",\"D\",-1\r\n");
    for (const std::string& name :
         {std::string("../outside"), std::string("a/b"), std::string("x\ny")}) {
        SCOPED_TRACE(name);
        messages.clear();
        gProfileName = name;
        putDirs({{"/d", 'D', -1, false}});
        putFiles({{"f", 1, 1, DateTime(), 0, 0, fsNormal, ""}});
        basSaveFilesList();
        basSaveDirsList();
        EXPECT_EQ(messages.prompts(), (std::vector<std::string>{
                                          "Error saving results to file '" + gProfilesDir + "/" +
                                              name + ".files'. Process aborted",
                                          "Error saving results to file '" + gProfilesDir + "/" +
                                              name + ".dir'. Process aborted",
                                      }));
        EXPECT_FALSE(load());  // as a profile without lists
        EXPECT_EQ(gNumFiles, 0);
        EXPECT_EQ(gNumDirs, 0);
    }
    EXPECT_EQ(test::readFile(outside + ".files"), fileLine("stranger"));
    EXPECT_EQ(test::readFile(outside + ".dir"), "1,\"/elsewhere\",\"D\",-1\r\n");
    EXPECT_FALSE(fs::exists(gProfilesDir + "/a"));
    EXPECT_EQ(fs::directory_iterator(gProfilesDir), fs::directory_iterator());  // nothing left
}

TEST_F(ListsFiles, SaveThatFailsHalfwayKeepsTheOldList) {
    const std::string old = fileLine("the old list");
    writeFiles(old);
    std::vector<FileRow> table;
    for (int i = 0; i < 20000; ++i)
        table.push_back({std::string(100, 'n'), 1, i, DateTime(), kNoMatch, 0, fsNormal, ""});
    putFiles(table);
    putDirs({{"/d", 'D', -1, false}});

    // Writing beyond 256 KiB fails (EFBIG) instead of ending the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    basSaveFilesList();
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(messages.prompts(), std::vector<std::string>{"Error saving results to file '" +
                                                           filesPath() + "'. Process aborted"});
    EXPECT_EQ(test::readFile(filesPath()), old);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(gProfilesDir))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Music.files"});  // no temporary file stays

    messages.clear();
    basSaveFilesList();  // without the limit it goes through
    basSaveDirsList();
    EXPECT_TRUE(messages.prompts().empty());
    EXPECT_TRUE(load());
    EXPECT_EQ(files(), table);
}

}  // namespace
}  // namespace varnick
