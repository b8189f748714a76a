// The export of the results: HTML through the template and CSV, read back by python3's own
// parsers, in both groupings; the template's rows, the header variants, the failures that
// must leave every file as it was, the places it refuses to write over, and what an export
// that ended with the program left behind.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>

#include "common/locale_format.h"
#include "common/paths.h"
#include "common/results_grid.h"
#include "common/tables.h"
#include "engine/list_ops.h"
#include "store/file_places.h"
#include "store/replacing_file.h"
#include "store/results_export.h"
#include "store/settings.h"
#include "support/other_file_system.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;

// One file to put into the table: its name, which of the two fixture directories holds it, its
// size and the match number stored for it in the table.
struct Entry {
    const char* name;
    int dir;  // 1 or 2
    int64_t size;
    int32_t match;
};

// Names and directories that break naive HTML and CSV: markup, entities, quotes, commas and a
// line break.
const char* const kDir1 = "/data/Tom & Jerry <old>";
const char* const kDir2 = "/data/say \"hi\", 'all'";
// Seven rows: match numbers 4, 6 and 7 give three sets of two, three and two rows, and the rows
// fall three into the first directory and four into the second. The 5'000'000'000 size does not
// fit in 32 bits, so it checks that sizes are carried as 64-bit values.
const Entry kEntries[] = {
    {"a<b>.txt", 1, 1234567, 4},
    {"a<b>.txt", 2, 1234567, 4},
    {"x&y, \"z\".doc", 1, 5'000'000'000LL, 6},
    {"x&y, \"z\".doc", 2, 5'000'000'000LL, 6},
    {"x&y, \"z\" (2).doc", 2, 5'000'000'000LL, 6},
    {"line\nbreak,.txt", 2, 0, 7},
    {"line\nbreak,.txt", 1, 0, 7},
};

// Each test gets a fresh home holding the shipped template, an empty output directory and a table
// holding the two directories and the seven files of kEntries.
class ResultsExport : public ::testing::Test {
  protected:
    // The program directory is set before basEnsureResultsTemplate, because the template is
    // written into that directory and later tests read it from home.path().
    void SetUp() override {
        gProgramDir = home.path();
        basEnsureResultsTemplate();
        out = home.path() + "/out";
        fs::create_directories(out);
        bool found = false;
        // Both calls share one found flag, which the tests never read; the returned numbers are
        // the directory indices that basAddFileToList takes.
        dir1 = basAddDirToList(kDir1, "D", -1, found);
        dir2 = basAddDirToList(kDir2, "D", -1, found);
        for (const Entry& e : kEntries) {
            // The returned table position is where the entry's match number is stored, in the
            // fiMatchNum column of gFileInfo.
            const int32_t f = basAddFileToList(e.name, e.dir == 1 ? dir1 : dir2, e.size, date);
            gFileInfo(fiMatchNum, f) = e.match;
        }
    }

    // Sorts and groups the table as the results window does for a grouping.
    static void groupBy(ResultsGroupBy by) {
        // The grouping must be set, sorted ascending by its key and regrouped before an export, so
        // that the blocks follow table order the way blockOfRow expects.
        gResultsGroupBy = by;
        const char* key = by == rgMatch ? "MATCHNUM" : "DIRECTORY";
        basSortFilesList(key, true);
        basSetupMatchGroupInfo(key, smRegroup);
    }

    // Both boxes are on. The indicators put an empty marker on colour1 blocks and "#" on colour2
    // blocks, as the CSV check for the marker column shows.
    ResultsExportRequest request(bool html, const std::string& name) const {
        ResultsExportRequest r;
        r.html = html;
        r.directory = out;
        r.fileName = name;
        r.numberEachBlock = true;
        r.blockMarkers = true;
        r.blockIndicators = {"", "#"};
        return r;
    }

    // basOutputResults reports success only through its out parameter; this passes that result on.
    bool exportTo(const ResultsExportRequest& r) const {
        bool result = false;
        basOutputResults(r, result);
        return result;
    }

    // The files read back by tests/store/read_export.py: one list per (kind, path).
    static QJsonArray readBack(const std::vector<std::pair<const char*, std::string>>& files) {
        // The script is run once with (kind, path) pairs and prints a JSON array with one element
        // per file, in the order given. It may take up to a minute, and any stderr output is shown
        // if it fails.
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        EXPECT_FALSE(python.isEmpty()) << "python3 is needed (scripts/varnick.sh installs it)";
        QStringList args{QStringLiteral(VARNICK_READ_EXPORT_SCRIPT)};
        for (const auto& [kind, path] : files)
            args << QString::fromLatin1(kind) << QString::fromStdString(path);
        QProcess p;
        p.start(python, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    }

    test::TestHome home;
    test::ScriptedMessageService messages;
    DateTime date = DateTime::fromCivil({2025, 3, 9, 0, 0, 0});
    int32_t dir1 = 0, dir2 = 0;
    std::string out;
};

// Turns a JSON string cell into std::string so that it compares directly with the table's strings.
std::string str(const QJsonValue& v) {
    return v.toString().toStdString();
}

TEST_F(ResultsExport, BothFormatsReadBackWithTheirColumnsInEitherGrouping) {
    // The names, directories and sizes start empty and are filled from the table after the case's
    // sort, because sorting decides which entry lands on which row.
    struct Case {
        ResultsGroupBy by;
        const char* what;
        std::vector<int> blockOfRow;  // per table position, in table order
        int firstColour;
        std::vector<std::string> names, dirs;
        std::vector<int64_t> sizes;
    };
    // By match: sets 4 (even: colour 1), 6 and 7 alternate. By directory: directory 1 (odd:
    // colour 2), then directory 2.
    std::vector<Case> cases = {{rgMatch, "match", {1, 1, 2, 2, 2, 3, 3}, 1, {}, {}, {}},
                               {rgDirectory, "directory", {1, 1, 1, 2, 2, 2, 2}, 2, {}, {}, {}}};
    // All four exports are collected so that python3 is started only once, with html and csv
    // alternating for each case.
    std::vector<std::pair<const char*, std::string>> files;
    for (Case& c : cases) {
        groupBy(c.by);
        ASSERT_EQ(gNumFiles, 7);
        for (int32_t f = 1; f <= gNumFiles; ++f) {
            c.names.push_back(gFileNames[f]);
            c.dirs.push_back(basGetDirnameFromFilenum(f));
            c.sizes.push_back(gFileSizes[f]);
        }
        const std::string base = std::string("r-") + c.what;
        ASSERT_TRUE(exportTo(request(true, base + ".html")));
        ASSERT_TRUE(exportTo(request(false, base + ".csv")));
        files.emplace_back("html", out + "/" + base + ".html");
        files.emplace_back("csv", out + "/" + base + ".csv");
    }
    // Elements 2i and 2i+1 are case i's HTML and CSV files, because that is the order in which
    // files was filled.
    const QJsonArray read = readBack(files);
    ASSERT_EQ(read.size(), 4);

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const QJsonArray html = read[int(2 * i)].toArray();
        const QJsonArray csv = read[int(2 * i + 1)].toArray();
        // The HTML has one four-cell row per file, and the CSV has a header record plus one record
        // per file.
        ASSERT_EQ(html.size(), 7);
        ASSERT_EQ(csv.size(), 8);
        EXPECT_EQ(csv[0].toArray(),
                  QJsonArray({"Marker", "Block#", "Name", "Directory", "Date", "Size"}));
        for (size_t row = 0; row < 7; ++row) {
            SCOPED_TRACE(row);
            const int block = c.blockOfRow[row];
            // Odd blocks take the case's first colour and even blocks take the other one. By
            // directory, for example, firstColour is 2, so block 1 gets colour2 and block 2 gets 3
            // - 2 = 1, colour1.
            const int colour = (block % 2 == 1) ? c.firstColour : 3 - c.firstColour;

            const QJsonArray cells = html[int(row)].toArray();
            ASSERT_EQ(cells.size(), 4);
            for (const QJsonValue& cell : cells)
                EXPECT_EQ(str(cell.toArray()[0]), colour == 1 ? "colour1" : "colour2");
            EXPECT_EQ(str(cells[0].toArray()[1]), c.names[row]);
            EXPECT_EQ(str(cells[1].toArray()[1]), c.dirs[row]);
            EXPECT_EQ(str(cells[2].toArray()[1]), formatShortDate(date));
            // The page shows the size with grouping, while the CSV record holds the plain digits.
            EXPECT_EQ(str(cells[3].toArray()[1]), formatGrouped(c.sizes[row]));

            const QJsonArray record = csv[int(row) + 1].toArray();
            ASSERT_EQ(record.size(), 6);
            EXPECT_EQ(str(record[0]), colour == 1 ? "" : "#");
            EXPECT_EQ(str(record[1]), std::to_string(block));
            EXPECT_EQ(str(record[2]), c.names[row]);
            EXPECT_EQ(str(record[3]), c.dirs[row]);
            EXPECT_EQ(str(record[4]), formatShortDate(date));
            EXPECT_EQ(str(record[5]), std::to_string(c.sizes[row]));  // 64-bit, no grouping
        }
    }
    EXPECT_TRUE(messages.messages().empty());
}

// Runs all four combinations of the two boxes. Text fields are quoted and the block number is not.
// The first row is in a colour1 block, so when markers are on its marker is a quoted empty field.
TEST_F(ResultsExport, CsvHeaderAndLinesFollowTheTwoBoxes) {
    groupBy(rgMatch);
    const struct {
        bool number, markers;
        const char* header;
        const char* firstLine;
    } cases[] = {
        {false, false, "Name,Directory,Date,Size\r\n", "\"a<b>.txt\",\""},
        {true, false, "Block#,Name,Directory,Date,Size\r\n", "1,\"a<b>.txt\",\""},
        {false, true, "Marker,Name,Directory,Date,Size\r\n", "\"\",\"a<b>.txt\",\""},
        {true, true, "Marker,Block#,Name,Directory,Date,Size\r\n", "\"\",1,\"a<b>.txt\",\""},
    };
    for (const auto& c : cases) {
        ResultsExportRequest r = request(false, "r.csv");
        r.numberEachBlock = c.number;
        r.blockMarkers = c.markers;
        ASSERT_TRUE(exportTo(r));
        const std::string text = test::readFile(out + "/r.csv");
        const std::string header(c.header);
        EXPECT_EQ(text.substr(0, header.size()), header);
        EXPECT_EQ(text.substr(header.size(), std::string(c.firstLine).size()), c.firstLine);
        // The last record also ends with CRLF.
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    }
    // A quote inside a field is doubled; the line break stays inside its quoted field.
    const std::string text = test::readFile(out + "/r.csv");
    EXPECT_NE(text.find(",\"x&y, \"\"z\"\".doc\","), std::string::npos);
    EXPECT_NE(text.find(",\"line\nbreak,.txt\","), std::string::npos);
}

// The page says it is UTF-8: a name or directory in another encoding (caf\xE9) shows U+FFFD for
// each byte that is not UTF-8, so that the page stays valid; the CSV keeps the name's bytes.
TEST_F(ResultsExport, TheHtmlPageStaysValidUtf8) {
    groupBy(rgMatch);
    // The first row's name gets a lone 0xE9 and a 0xC3 followed by '.', so neither is valid UTF-8,
    // with a valid two-byte é between them. Only the two invalid bytes should become EF BF BD.
    gFileNames[1] = "caf\xE9 \xC3\xA9t\xC3.txt";
    ASSERT_TRUE(exportTo(request(true, "r.html")));
    const std::string page = test::readFile(out + "/r.html");
    EXPECT_NE(page.find(">caf\xEF\xBF\xBD \xC3\xA9t\xEF\xBF\xBD.txt</td>"), std::string::npos);
    // Decoding and re-encoding through QString gives the same bytes only when the page is already
    // valid UTF-8.
    EXPECT_TRUE(QString::fromUtf8(page.data(), qsizetype(page.size())).toUtf8().toStdString() ==
                page);
    ASSERT_TRUE(exportTo(request(false, "r.csv")));
    EXPECT_NE(test::readFile(out + "/r.csv").find(",\"caf\xE9 \xC3\xA9t\xC3.txt\","),
              std::string::npos);
}

TEST_F(ResultsExport, RowsTakeThePlaceOfTheMarkerInTheTemplate) {
    groupBy(rgMatch);
    // The template mixes CRLF and bare LF line ends and has two markers. The output has CRLF
    // throughout, and only the first marker is replaced.
    const std::string tmpl =
        "<html>\r\n<table><File_data_inserted_here></table>\n"
        "<p><File_data_inserted_here></p>\r\n</html>\r\n";
    home.write("results_template.html", tmpl);
    ASSERT_TRUE(exportTo(request(true, "r.html")));
    const std::string text = test::readFile(out + "/r.html");
    // The text before the marker ends its own line, and the first row starts on the next one.
    const std::string start = "<html>\r\n<table>\r\n<tr><td class=\"colour1\">a&lt;b&gt;.txt</td>";
    EXPECT_EQ(text.substr(0, start.size()), start);
    // The text after the marker follows the last row; a second marker is only text.
    const std::string end = "</td></tr></table>\r\n<p><File_data_inserted_here></p>\r\n</html>\r\n";
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    size_t rows = 0;
    // Counts the rows by their opening tags: there should be one per file.
    for (size_t at = text.find("<tr>"); at != std::string::npos; at = text.find("<tr>", at + 1))
        ++rows;
    EXPECT_EQ(rows, 7u);

    // No files: the template without its marker, the rest of the marker line on its own line.
    basInitTables();
    gNumMatchGroups = 0;
    ASSERT_TRUE(exportTo(request(true, "empty.html")));
    EXPECT_EQ(test::readFile(out + "/empty.html"),
              "<html>\r\n<table>\r\n</table>\r\n<p><File_data_inserted_here></p>\r\n</html>\r\n");
    // A marker at the start of its line leaves no empty line before the rows.
    home.write("results_template.html", "a\n<File_data_inserted_here>\nb");
    ASSERT_TRUE(exportTo(request(true, "empty.html")));
    EXPECT_EQ(test::readFile(out + "/empty.html"), "a\r\n\r\nb\r\n");
}

// Each case must fail with exactly one message, leave the older export and the template unchanged,
// and leave no other file behind.
TEST_F(ResultsExport, FailuresLeaveTheFilesAsTheyWere) {
    groupBy(rgMatch);
    // home.write returns the written file's full path, and that path is used later to check the
    // file was left alone.
    const std::string older = home.write("out/r.html", "older export");
    const std::string templatePath = home.path() + "/results_template.html";
    const std::string shipped = test::readFile(templatePath);
    const std::string creating = "Error creating results file. Reason: ";
    struct Case {
        const char* what;
        std::string templateText;  // "" removes the template
        ResultsExportRequest r;
        std::string message;
    };
    // Three requests that would all write over the template in the program directory: an HTML one,
    // a CSV one, and one that reaches it from the output directory through "..".
    ResultsExportRequest asTemplate = request(true, "results_template.html");
    asTemplate.directory = home.path();
    ResultsExportRequest csvAsTemplate = asTemplate;
    csvAsTemplate.html = false;
    ResultsExportRequest viaDots = request(false, "../results_template.html");
    const Case cases[] = {
        {"template missing", "", request(true, "r.html"),
         "Can't find template results file '" + templatePath + "'"},
        {"template without the marker", "<html>\n<File_data>\n</html>\n", request(true, "r.html"),
         "Can not find insert market in template file 'results_template.html'. Text "
         "'<File_data_inserted_here>' missing"},
        {"html export named as the template", shipped, asTemplate,
         creating + "The file is the template results file '" + templatePath + "'"},
        {"csv export named as the template", shipped, csvAsTemplate,
         creating + "The file is the template results file '" + templatePath + "'"},
        {"reached through ..", shipped, viaDots,
         creating + "The file is the template results file '" + templatePath + "'"},
        {"no file name", shipped, request(true, ""), creating + "Path/File access error"},
        {"no such directory", shipped, request(true, "nowhere/r.html"),
         creating + "File not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // Each case starts without a template and writes the case's text only when that text is
        // not empty.
        fs::remove(templatePath);
        if (!c.templateText.empty()) home.write("results_template.html", c.templateText);
        EXPECT_FALSE(exportTo(c.r));
        EXPECT_EQ(messages.prompts(), std::vector<std::string>{c.message});
        EXPECT_EQ(test::readFile(older), "older export");
        if (!c.templateText.empty()) {
            EXPECT_EQ(test::readFile(templatePath), c.templateText);
        }
        // No other file was left behind, not even a temporary one.
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
        for (const auto& e : fs::directory_iterator(home.path()))
            EXPECT_EQ(e.path().filename().string().find(kTemporaryPrefix), std::string::npos);
    }
}

// forEachFilePlace calls this once per kind of place. Places marked asUser are tried as an
// unprivileged user. A refusal of 0 means the export must be written, EACCES has its own reason,
// and every other refusal reads "Path/File access error".
TEST_F(ResultsExport, OnlyARegularFileTheUserCouldOpenForWritingIsWrittenOver) {
    groupBy(rgMatch);
    test::forEachFilePlace(home.path(), [this](const test::FilePlace& place, const std::string& dir,
                                               const std::string& path, const std::string& before) {
        for (const bool html : {true, false}) {
            SCOPED_TRACE(html ? "html" : "csv");
            ResultsExportRequest r = request(html, fs::path(path).filename());
            r.directory = dir;
            const auto exportIt = [this, &r] {
                messages.clear();
                std::string shown = exportTo(r) ? "written" : "";
                for (const std::string& p : messages.prompts()) shown += p;
                return shown;
            };
            // The message text is collected inside the lambda, so it is also captured when the
            // export runs as the other user.
            const std::string shown = place.asUser ? test::runUnprivileged(exportIt) : exportIt();
            if (place.refusal == 0) {
                EXPECT_EQ(shown, "written");
                EXPECT_NE(test::readFile(path).find("Name"), std::string::npos);
                EXPECT_EQ(test::describeDirectory(dir).find(kTemporaryPrefix), std::string::npos);
                continue;
            }
            EXPECT_EQ(shown, std::string("Error creating results file. Reason: ") +
                                 (place.refusal == EACCES ? "Permission denied"
                                                          : "Path/File access error"));
            EXPECT_EQ(test::describeDirectory(dir), before);
        }
    });
}

TEST_F(ResultsExport, WhatEndedExportsLeftInTheDirectoryGoesAtTheNextExportIntoIt) {
    groupBy(rgMatch);
    // An export of another name that ended with its process, midway: the writer's own
    // temporary file, left as it was.
    const pid_t crashed = ::fork();
    ASSERT_GE(crashed, 0);
    if (crashed == 0) {
        SettingsFile file;
        file.createForWriting(out + "/Before.html");
        file.write("<tr><td>half a row");
        ::_exit(0);
    }
    int status = 0;
    // Waiting for the child makes its pid one of an ended process before the export below runs.
    ASSERT_EQ(::waitpid(crashed, &status, 0), crashed);
    const std::string gone = std::to_string(crashed);
    std::string crashLeft;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().filename().string().starts_with(".varnick-tmp-" + gone + "-"))
            crashLeft = e.path();
    ASSERT_FALSE(crashLeft.empty());
    ASSERT_TRUE(fs::is_regular_file(crashLeft));

    // The crashed writer's file plus one planted by hand with a numeric counter: both match the
    // leftover pattern of an ended process.
    const std::vector<std::string> leftovers = {crashLeft, out + "/.varnick-tmp-" + gone + "-9001"};
    test::writeFile(leftovers[1], "partial");
    std::vector<std::string> kept = {
        // The user's files, whatever they look like.
        out + "/budget.csv.tmp2024-12",
        out + "/Notes.HTML.tmp77777-3",
        out + "/older.CSV.tmp" + gone + "-12",
        out + "/notes.txt.tmp" + gone + "-1",
        out + "/.varnick-tmp-1-1",  // a running process's
        out + "/.varnick-tmp-" + gone + "-1a",
        out + "/.varnick-tmp-" + gone,
    };
    for (const auto& p : kept) test::writeFile(p, "other");
    // Only regular files of this user go: not a directory, not a link (nor what it names).
    const std::string dirLike = out + "/.varnick-tmp-" + gone + "-9002";
    // This name matches the pattern but is a directory, so it must stay.
    fs::create_directory(dirLike);
    kept.push_back(dirLike);
    const std::string linked = home.write("elsewhere.csv", "elsewhere");
    const std::string link = out + "/.varnick-tmp-" + gone + "-9003";
    // This link matches the pattern too. The link must stay, and the file it points to must keep
    // its content.
    fs::create_symlink(linked, link);
    kept.push_back(link);
    kept.push_back(linked);
    // Only root can give a file to another user, so this case is added only when running as root.
    if (test::runningAsRoot()) {
        const std::string others = out + "/.varnick-tmp-" + gone + "-9004";
        test::writeFile(others, "another user's");
        ASSERT_EQ(::chown(others.c_str(), test::kUnprivilegedUser, test::kUnprivilegedGroup), 0);
        kept.push_back(others);
    }

    // An export of a different name is what triggers the clean-up of the output directory.
    ASSERT_TRUE(exportTo(request(false, "After.csv")));
    for (const auto& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
    // symlink_status checks the entry itself, so a link counts as present even if its target is
    // gone.
    for (const auto& p : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(p))) << p;
    EXPECT_EQ(test::readFile(linked), "elsewhere");
    // The child never committed, so its target name never came into existence.
    EXPECT_FALSE(fs::exists(out + "/Before.html"));
    EXPECT_TRUE(messages.prompts().empty());
}

// A write that takes nothing ends the export with its message instead of a loop; the older
// export of the name stays.
TEST_F(ResultsExport, AWriteThatTakesNothingEndsTheExport) {
    // Because every write takes nothing, the export must stop after a few attempts with the device
    // I/O message, rather than loop.
    groupBy(rgMatch);
    test::OtherFileSystem disk;
    disk.writesTakeNothing = true;
    const std::string older = out + "/r.csv";
    test::writeFile(older, "older export");
    EXPECT_FALSE(exportTo(request(false, "r.csv")));
    EXPECT_EQ(messages.prompts(),
              std::vector<std::string>{"Error outputting results data. Reason: Device I/O error"});
    EXPECT_LT(disk.writes, 10);
    EXPECT_EQ(test::readFile(older), "older export");
    // The older export is the only entry left: the temporary file is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

// SetUp has already written the shipped template. It must equal basDefaultResultsTemplate and
// contain the marker and both colour classes.
TEST_F(ResultsExport, TheShippedTemplateIsWrittenOnlyWhenMissing) {
    const std::string path = home.path() + "/results_template.html";
    const std::string shipped = test::readFile(path);
    EXPECT_NE(shipped.find("<File_data_inserted_here>"), std::string::npos);
    EXPECT_NE(shipped.find(".colour1"), std::string::npos);
    EXPECT_NE(shipped.find(".colour2"), std::string::npos);
    EXPECT_EQ(shipped, basDefaultResultsTemplate());

    // A template that already exists is left alone, even one that differs from the shipped text.
    home.write("results_template.html", "mine <File_data_inserted_here>");
    basEnsureResultsTemplate();
    EXPECT_EQ(test::readFile(path), "mine <File_data_inserted_here>");
}

}  // namespace
}  // namespace varnick
