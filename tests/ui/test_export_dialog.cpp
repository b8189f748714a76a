// The export dialog: what it shows when it opens, the format switch, OK (checks, the export,
// the launch, the stored settings), the failures that keep it open, Cancel and the browser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>

#include "common/api.h"
#include "common/locale_format.h"
#include "common/paths.h"
#include "common/results_grid.h"
#include "common/tables.h"
#include "engine/list_ops.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/tree.h"
#include "store/results_export.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "support/recording_shell.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"
#include "ui/common/dialog_exchange.h"
#include "ui/results/frmExportResults.h"
#include "ui/setup/frmDirTree.h"
#include "ui/setup/modDirTree.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using toolkit::Windows;

// Drives the export dialog frmExportResults through its controls and click handlers, then checks
// the written file, the open requests a recording shell captured, and the export settings held in
// globals. The fixture makes a temporary home the program directory, loads the default global
// settings, writes the results template and builds a results list of two files in one directory
// with match number 4, sorted and grouped by it. The dialog reads the globals when it loads and
// writes them back only on a successful OK, so tests reopen it to see what was stored. Modal
// browsers are scripted with zero-delay timers, and deleteDeferred flushes deferred deletions so
// an unloaded dialog is gone before the next load.
void deleteDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

using test::RecordingShell;

// The export settings, to compare what a dialog stored.
struct ExportSettings {
    std::string format, directory, file;
    bool number, markers;
    std::string marker1, marker2;
    bool launch;
    // Reads the globals in field order. The defaulted == compares all eight values, so one check
    // covers everything OK may store.
    static ExportSettings current() {
        return {gResultsOutputFormat,      gResultsOutputDirectory, gResultsOutputFile,
                gResultsNumberEachBlock,   gResultsBlockMarkers,    gResultsBlockIndicator[1],
                gResultsBlockIndicator[2], gResultsLaunch};
    }
    friend bool operator==(const ExportSettings&, const ExportSettings&) = default;
};

class ExportDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        shell.textOutcome = ShellOutcome::Opened;  // the desktop has a plain-text application
        gProgramDir = home.path();
        gProfilesDir = home.path() + "/Profiles";
        fs::create_directories(gProfilesDir);
        basDefaultProfile(ssGlobal, "");  // the export settings of a first start
        // The HTML export needs this template; one test deletes it to make the writer fail.
        basEnsureResultsTemplate();
        out = home.path() + "/out";
        fs::create_directories(out);
        bool found = false;
        const int32_t dir = basAddDirToList(home.path() + "/a", "D", -1, found);
        for (const char* name : {"x.txt", "y.txt"}) {
            const int32_t f = basAddFileToList(name, dir, 10, date);
            // Both files share match number 4, so grouping by it puts them in one block, and the
            // CSV test expects the same marker on both rows.
            gFileInfo(fiMatchNum, f) = 4;
        }
        basSortFilesList("MATCHNUM", true);
        basSetupMatchGroupInfo("MATCHNUM", smRegroup);
        setDriveListSource([this] { return std::vector<std::string>{home.path()}; });
    }
    void TearDown() override {
        Windows::unload<frmDirTree>();
        Windows::unload<frmExportResults>();
        deleteDeferred();
        setDriveListSource(nullptr);
    }
    // Unloads any open export dialog and flushes the deletion first, so the returned window is a
    // fresh one that has just read the current settings.
    static frmExportResults* open() {
        Windows::unload<frmExportResults>();
        deleteDeferred();
        return Windows::load<frmExportResults>();
    }
    static bool isOpen() { return Windows::find<frmExportResults>() != nullptr; }
    static std::string text(const QLineEdit* box) { return box->text().toStdString(); }

    test::TestHome home;
    test::ScriptedMessageService messages;
    RecordingShell shell;
    // A fixed date for the files, so the expected CSV rows can format it with formatShortDate.
    DateTime date = DateTime::fromCivil({2025, 1, 2, 0, 0, 0});
    std::string out;
};

TEST_F(ExportDialog, FirstOpeningShowsTheDefaults) {
    frmExportResults* w = open();
    EXPECT_EQ(w->caption(), "Export Results");
    EXPECT_EQ(w->optOutputFormat->selected(), frmExportResults::kHtml);
    // With no stored directory, the dialog shows the program directory.
    EXPECT_EQ(text(w->txtOutputDirectory), home.path());
    EXPECT_EQ(text(w->txtOutputFilename), "Results.html");
    // Both CSV boxes ticked but disabled while "html" is selected.
    for (QCheckBox* box : {w->chkNumberBlocks, w->chkUseBlockMarkers}) {
        EXPECT_TRUE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
    }
    EXPECT_FALSE(w->fraNumberBlocks->isEnabled());
    EXPECT_FALSE(w->fraBlockIndicators->isEnabled());
    EXPECT_EQ(text(w->txtBlockMarker[0]), "");
    EXPECT_EQ(text(w->txtBlockMarker[1]), "#");
    EXPECT_TRUE(w->chkAutoLaunch->isChecked());
}

TEST_F(ExportDialog, StoredSettingsFillTheDialog) {
    // Stored format, directory and file, and what the dialog must show. An empty directory shows
    // the program directory, a name ending in a dot gets the format's extension, and an unknown
    // format falls back to HTML with the name kept as given.
    const struct {
        const char* format;
        const char* directory;
        const char* file;
        int selected;
        std::string shownDirectory;
        const char* shownFile;
    } cases[] = {
        {"CSV", "", "", frmExportResults::kCsv, home.path(), "Results.csv"},
        {"CSV", "/tmp", "mine.", frmExportResults::kCsv, "/tmp", "mine.csv"},
        {"HTML", "", "mine.", frmExportResults::kHtml, home.path(), "mine.html"},
        {"anything", "", "r.txt", frmExportResults::kHtml, home.path(), "r.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format + std::string(" ") + c.file);
        gResultsOutputFormat = c.format;
        gResultsOutputDirectory = c.directory;
        gResultsOutputFile = c.file;
        frmExportResults* w = open();
        EXPECT_EQ(w->optOutputFormat->selected(), c.selected);
        // Only CSV enables the block-numbering box and the markers frame.
        EXPECT_EQ(w->chkNumberBlocks->isEnabled(), c.selected == frmExportResults::kCsv);
        EXPECT_EQ(w->fraBlockIndicators->isEnabled(), c.selected == frmExportResults::kCsv);
        EXPECT_EQ(text(w->txtOutputDirectory), c.shownDirectory);
        EXPECT_EQ(text(w->txtOutputFilename), c.shownFile);
    }
}

TEST_F(ExportDialog, TheFormatSwitchSwapsTheExtensionAndKeepsTheValues) {
    frmExportResults* w = open();
    // Cleared once; every switch must keep it cleared and leave the markers box ticked.
    w->chkNumberBlocks->setChecked(false);
    // Text after a name's last dot is replaced, a name without a dot gains the extension, and an
    // empty name becomes "results" with it.
    const struct {
        const char* name;
        int to;
        const char* expected;
    } cases[] = {
        {"Results.html", frmExportResults::kCsv, "Results.csv"},
        {"Results.csv", frmExportResults::kHtml, "Results.html"},
        {"out", frmExportResults::kCsv, "out.csv"},
        {"", frmExportResults::kCsv, "results.csv"},
        {"my.list.txt", frmExportResults::kCsv, "my.list.csv"},
        {"", frmExportResults::kHtml, "results.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from the other format, so that choosing the target raises its click.
        w->optOutputFormat->setSelected(1 - c.to);
        w->txtOutputFilename->setText(QString::fromLatin1(c.name));
        w->optOutputFormat->setSelected(c.to);
        EXPECT_EQ(text(w->txtOutputFilename), c.expected);
        const bool csv = c.to == frmExportResults::kCsv;
        EXPECT_EQ(w->chkUseBlockMarkers->isEnabled(), csv);
        EXPECT_EQ(w->fraNumberBlocks->isEnabled(), csv);
        EXPECT_FALSE(w->chkNumberBlocks->isChecked());
        EXPECT_TRUE(w->chkUseBlockMarkers->isChecked());
    }
}

TEST_F(ExportDialog, OkWritesTheExportOpensItAndStoresTheSettings) {
    frmExportResults* w = open();
    w->optOutputFormat->setSelected(frmExportResults::kCsv);
    w->txtOutputDirectory->setText(QString::fromStdString(out + "/"));  // one "/" too many
    w->txtOutputFilename->setText(QStringLiteral("r.csv"));
    w->chkNumberBlocks->setChecked(false);
    w->txtBlockMarker[0]->setText(QStringLiteral("A"));
    w->txtBlockMarker[1]->setText(QStringLiteral("B"));
    // OK checks the inputs, writes the export, asks the shell to open it, stores the settings and
    // closes.
    w->cmdOK_Click();
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(messages.messages().empty());
    // Each data row continues after the marker and name with the quoted directory, the short date
    // and the size, ended by CR LF. Both rows carry marker A because both files are in one block
    // and numbering is off.
    const std::string line = "\"" + home.path() + "/a\"," + formatShortDate(date) + ",10\r\n";
    EXPECT_EQ(
        test::readFile(out + "/r.csv"),
        "Marker,Name,Directory,Date,Size\r\n\"A\",\"x.txt\"," + line + "\"A\",\"y.txt\"," + line);
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].file, out + "/r.csv");
    EXPECT_EQ(shell.requests[0].verb, "open");
    // The type had an application, so nothing went to the plain-text application.
    EXPECT_TRUE(shell.asText.empty());
    // The directory is stored without the extra slash, with markers on and launch on.
    const ExportSettings stored{"CSV", out, "r.csv", false, true, "A", "B", true};
    EXPECT_EQ(ExportSettings::current(), stored);

    // The settings reach the global settings file and come back from it.
    basSaveProfile(ssGlobal);
    // Resets the globals to their defaults, so only the load can bring the stored values back.
    basDefaultProfile(ssGlobal, "");
    ASSERT_TRUE(basLoadProfile(ssGlobal));
    EXPECT_EQ(ExportSettings::current(), stored);
    w = open();
    EXPECT_EQ(w->optOutputFormat->selected(), frmExportResults::kCsv);
    EXPECT_EQ(text(w->txtOutputDirectory), out);
    EXPECT_EQ(text(w->txtOutputFilename), "r.csv");
    EXPECT_FALSE(w->chkNumberBlocks->isChecked());
    EXPECT_TRUE(w->chkUseBlockMarkers->isChecked());
    EXPECT_EQ(text(w->txtBlockMarker[0]), "A");

    // No application for the type: the plain-text application opens the file.
    shell.requests.clear();
    // From here the shell reports no application for any open request, so the export must reach
    // the plain-text application instead.
    shell.outcome = ShellOutcome::NoAssociation;
    // Switching back to HTML turns r.csv into r.html.
    w->optOutputFormat->setSelected(frmExportResults::kHtml);
    w->cmdOK_Click();
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(fs::exists(out + "/r.html"));
    EXPECT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.asText, std::vector<std::string>{out + "/r.html"});
    EXPECT_EQ(gResultsOutputFormat, "HTML");

    // Launch cleared: nothing is opened, the cleared box is stored and shown next time, and the
    // markers box keeps its own setting.
    shell.requests.clear();
    w = open();
    w->chkAutoLaunch->setChecked(false);
    w->cmdOK_Click();
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_FALSE(gResultsLaunch);
    w = open();
    EXPECT_FALSE(w->chkAutoLaunch->isChecked());
    EXPECT_TRUE(w->chkUseBlockMarkers->isChecked());
}

TEST_F(ExportDialog, FailuresKeepTheDialogOpenAndStoreNothing) {
    const ExportSettings before = ExportSettings::current();
    frmExportResults* w = open();
    // A missing absolute directory: one message, and the dialog stays open.
    w->txtOutputDirectory->setText(QString::fromStdString(out + "/missing"));
    w->cmdOK_Click();
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(messages.prompts(),
              std::vector<std::string>{"Directory " + out + "/missing doesn't exist"});

    // A relative directory is refused even where it exists from the working directory: stored,
    // it would send later exports wherever the program was started.
    {
        const test::WorkingDirectory here(home.path());
        for (const char* relative : {"out", "./out", "out/", "."}) {
            SCOPED_TRACE(relative);
            messages.clear();
            w->txtOutputDirectory->setText(QString::fromUtf8(relative));
            w->cmdOK_Click();
            EXPECT_TRUE(isOpen());
            // A trailing slash is stripped before the message, so "out/" is named as "out".
            const std::string shown = relative == std::string("out/") ? "out" : relative;
            EXPECT_EQ(messages.prompts(),
                      std::vector<std::string>{"Directory " + shown + " doesn't exist"});
        }
    }

    // The writer's own failure: no template.
    messages.clear();
    // The template is removed, so the dialog's checks pass and the writer itself fails.
    fs::remove(home.path() + "/results_template.html");
    w->txtOutputDirectory->setText(QString::fromStdString(out));
    w->cmdOK_Click();
    EXPECT_TRUE(isOpen());
    ASSERT_EQ(messages.prompts().size(), 1u);
    // rfind at position 0 checks only that the message starts with this text.
    EXPECT_EQ(messages.prompts()[0].rfind("Can't find template results file", 0), 0u);

    // None of the failures launched, stored or wrote anything.
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_EQ(ExportSettings::current(), before);
    EXPECT_TRUE(fs::is_empty(out));

    // Cancel closes without writing or storing anything.
    w->optOutputFormat->setSelected(frmExportResults::kCsv);
    w->cmdCancel_Click();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(ExportSettings::current(), before);
    EXPECT_TRUE(fs::is_empty(out));
}

// The file name and the block markers are kept in the global settings, whose records cannot
// hold a tab or a line break: such a text is refused, as a path is, and nothing is written or
// stored.
TEST_F(ExportDialog, ATextWithATabOrALineBreakIsRefused) {
    const ExportSettings before = ExportSettings::current();
    frmExportResults* w = open();
    w->txtOutputDirectory->setText(QString::fromStdString(out));
    const struct {
        QLineEdit* box;
        const char* what;
    } cases[] = {
        {w->txtOutputFilename, "File name"},
        {w->txtBlockMarker[0], "Block marker"},
        {w->txtBlockMarker[1], "Block marker"},
    };
    for (const auto& c : cases) {
        for (const char* odd : {"A\tB", "A\nB", "A\rB"}) {
            SCOPED_TRACE(std::string(c.what) + " " + odd);
            // Each bad text is put back afterwards, so only one box is wrong at a time.
            const QString good = c.box->text();
            c.box->setText(QString::fromLatin1(odd));
            messages.clear();
            w->cmdOK_Click();
            // The message names the field and quotes the text as typed.
            EXPECT_EQ(messages.prompts(),
                      (std::vector<std::string>{std::string(c.what) + " " + odd +
                                                " cannot be stored: it holds a tab or a line "
                                                "break"}));
            EXPECT_TRUE(isOpen());
            c.box->setText(good);
        }
    }
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_EQ(ExportSettings::current(), before);
    EXPECT_TRUE(fs::is_empty(out));
}

// A directory and file name not in UTF-8 (as the browser or the stored settings give them) reach
// the writer and the stored settings byte for byte.
TEST_F(ExportDialog, NamesInAnotherEncodingAreKeptByteForByte) {
    // A lone 0xE9 byte is not valid UTF-8; the test expects it unchanged in the directory, the
    // file name and the stored settings.
    const std::string latin = out + "/caf\xE9";
    fs::create_directories(latin);
    gResultsOutputDirectory = latin;
    gResultsOutputFile = "r\xE9sults.csv";
    gResultsOutputFormat = "CSV";
    // Launch is off, so only the file and the stored names are checked.
    gResultsLaunch = false;
    frmExportResults* w = open();
    // OK with the dialog exactly as it loaded from these settings.
    w->cmdOK_Click();
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(fs::exists(latin + "/r\xE9sults.csv"));
    EXPECT_EQ(gResultsOutputDirectory, latin);
    EXPECT_EQ(gResultsOutputFile, "r\xE9sults.csv");
}

TEST_F(ExportDialog, BrowseChoosesTheDirectory) {
    frmExportResults* w = open();
    std::string openedAt;
    // The browser runs inside the call, so the timer fires within it. It records where the browser
    // opened, picks out and confirms.
    QTimer::singleShot(0, [&] {
        frmDirTree* browser = Windows::find<frmDirTree>();
        ASSERT_NE(browser, nullptr);
        openedAt = browser->currentDirectory();
        browser->treeDir_NodeClick(browser->treeDir->node(QString::fromStdString(out)));
        browser->cmdOK_Click();
    });
    w->cmdDirectoryBrowse_Click();
    // The box held the program directory, the default, so the browser opened there.
    EXPECT_EQ(openedAt, home.path());
    EXPECT_EQ(text(w->txtOutputDirectory), out);

    // Cancel leaves the directory box as it was.
    QTimer::singleShot(0, [] { Windows::find<frmDirTree>()->cmdCancel_Click(); });
    w->cmdDirectoryBrowse_Click();
    EXPECT_EQ(text(w->txtOutputDirectory), out);
}

}  // namespace
}  // namespace varnick
