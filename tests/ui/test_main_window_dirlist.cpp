/*
 * Tests the main window's directory grid, which shows the current profile's entries from
 * gProfileDirs with their include or exclude code, recursion and file types. Each test writes a
 * profile named Dirs, opens the window and chooses it, then acts through the window's click
 * handlers and checks both the grid and gProfileDirs. Dialogs opened by a click are driven by a
 * lambda queued with QTimer::singleShot before that click. The lambda runs from the event loop
 * entered while the dialog is open, finds the dialog and closes it with OK or Cancel. The last
 * test follows a directory name that is not UTF-8 through the dialogs, the grid and the files
 * saved and read again.
 */
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>
#include <tuple>

#include "main_window_fixture.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/tree.h"
#include "platform/toolkit/twips.h"
#include "ui/common/dialog_exchange.h"
#include "ui/setup/frmAddFileType.h"
#include "ui/setup/frmDirTree.h"
#include "ui/setup/frmGetDirName.h"
#include "ui/setup/modDirTree.h"

namespace varnick::test {
namespace {

using toolkit::Windows;

// Fixture whose tests see the grid as it stands right after the profile Dirs is chosen.
class DirectoryList : public MainWindowFixture {
  protected:
    // The main window with the profile "Dirs" chosen, whose list holds these entries.
    frmMain* withList(const std::vector<ProfileDirSpec>& dirs) {
        writeProfile({.name = "Dirs", .dirs = dirs});
        frmMain* w = showMain();
        choose(w, "Dirs");
        return w;
    }
    // gProfileDirs counts from 1 and its used entries come first, so reading stops at the first
    // empty directory; the result lists the entries' codes in order.
    static std::vector<std::string> codes() {
        std::vector<std::string> out;
        for (int32_t i = 1; i <= gProfileDirs.ubound() && !gProfileDirs[i].Dir.empty(); ++i)
            out.push_back(gProfileDirs[i].IncludeExclude);
        return out;
    }
    // An include, a pair coded "1" and "2", then an exclude; the fields are the directory, its
    // code, its file types and whether it recurses.
    const std::vector<ProfileDirSpec> kIncludePairExclude = {
        {"/inc", "I", "1", true},
        {"/first", "1", "", true},
        {"/second", "2", "", false},
        {"/exc", "E", "", true},
    };
};

TEST_F(DirectoryList, ShowsEachEntryWithItsKindAndFileTypes) {
    std::vector<ProfileDirSpec> dirs = kIncludePairExclude;
    dirs.push_back({"/music", "I", "*.mp3;*.ogg", true});
    frmMain* w = withList(dirs);
    toolkit::FlexGrid* g = w->gridList;
    // One header row plus the five entries.
    ASSERT_EQ(g->rows(), 6);
    EXPECT_EQ(g->textMatrix(0, 1), "Directory");
    EXPECT_EQ(g->textMatrix(1, 1), "/inc");
    EXPECT_EQ(g->textMatrix(1, 2), "YES");
    // The file-type column names type 1 by its description, and pair entries with no file types
    // show an empty cell.
    EXPECT_EQ(g->textMatrix(1, 3), "All files");  // type 1 by its description
    EXPECT_EQ(g->textMatrix(3, 2), "No");
    EXPECT_EQ(g->textMatrix(3, 3), "");
    EXPECT_EQ(g->textMatrix(5, 3), "*.mp3;*.ogg");
    EXPECT_TRUE(w->cmdAddList->isEnabled());
}

// A directory too long for its column is shortened in its middle, keeping the end that tells
// the entries apart; resting the mouse on it shows the whole path. A short one shows whole.
TEST_F(DirectoryList, ALongDirectoryIsShortenedInItsMiddleWithTheWholePathAsToolTip) {
    std::string deep = "/home/someone/Pictures";
    // Twelve more levels make the path far wider than the column; the last one added is
    // "/holiday-2011".
    for (int i = 0; i < 12; ++i) deep += "/holiday-" + std::to_string(2000 + i);
    const std::string deep2 = deep + "/the-end-that-tells-them-apart";
    frmMain* w =
        withList({{deep, "I", "1", true}, {deep2, "E", "", true}, {"/inc", "I", "1", true}});
    toolkit::FlexGrid* g = w->gridList;
    ASSERT_EQ(g->rows(), 4);
    for (const auto& [row, dir, last] : {std::tuple{1, deep, "/holiday-2011"},
                                         std::tuple{2, deep2, "/the-end-that-tells-them-apart"}}) {
        SCOPED_TRACE(row);
        const QString shown = g->textMatrix(row, 1);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("/.../"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QString::fromLatin1(last))) << shown.toStdString();
        // The shortened text must fit the column's text width, not merely be shorter than the
        // path.
        EXPECT_LE(toolkit::textWidth(g->font(), shown), g->colTextWidth(1));
        EXPECT_EQ(g->cell(row, 1).toolTip, QString::fromStdString(dir));
    }
    EXPECT_EQ(g->textMatrix(3, 1), QStringLiteral("/inc"));
    // Only the directory column carries a tool tip.
    EXPECT_EQ(g->cell(1, 2).toolTip, QString());
    EXPECT_EQ(gProfileDirs[1].Dir, deep);  // only the display is shortened

    // The mouse resting on a directory shows its whole path.
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Aims at the middle of the directory column of the row: column 0's width plus half of column
    // 1, then half the row's height. Twips are turned into pixels with px before the help event is
    // sent to the viewport.
    const auto tipAt = [g](int row) {
        const QPoint at(toolkit::px(g->colWidth(0) + g->colWidth(1) / 2),
                        toolkit::px(g->rowPos(row) + g->rowHeight(row) / 2));
        QHelpEvent help(QEvent::ToolTip, at, g->viewport()->mapToGlobal(at));
        QApplication::sendEvent(g->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Row 2 is asked first, so a tip left over from row 1 cannot pass for it.
    EXPECT_EQ(tipAt(2), QString::fromStdString(deep2));
    EXPECT_EQ(tipAt(1), QString::fromStdString(deep));
    EXPECT_EQ(tipAt(3), QStringLiteral("/inc"));
    QToolTip::hideText();
}

TEST_F(DirectoryList, AFileTypeNumberInAnyWrittenFormShowsItsDescription) {
    // The scan reads each of these as file type 2, so the list names that type too.
    const std::vector<std::string> forms = {"2", " 2", "2 ", "+2", "2.0", "0000000002"};
    std::vector<ProfileDirSpec> dirs;
    for (const std::string& form : forms) dirs.push_back({"/inc", "I", form, true});
    frmMain* w = withList(dirs);
    // A number beyond the table (a type deleted since the profile was read; a file naming it
    // loses the entry) is shown as written.
    gProfileDirs[static_cast<int32_t>(forms.size()) + 1] = {"/far", "I", "99999999999", true};
    w->basUpdateDirGrid();
    toolkit::FlexGrid* g = w->gridList;
    // Six entries, the header and the "/far" entry.
    ASSERT_EQ(g->rows(), static_cast<int>(forms.size()) + 2);
    for (size_t i = 0; i < forms.size(); ++i)
        EXPECT_EQ(g->textMatrix(static_cast<int>(i) + 1, 3), "Music") << '"' << forms[i] << '"';
    EXPECT_EQ(g->textMatrix(static_cast<int>(forms.size()) + 1, 3), "99999999999");
}

// The file-type button works without a profile; the grid and the three list buttons stay disabled.
TEST_F(DirectoryList, WithoutAProfileOnlyTheFileTypesButtonWorks) {
    frmMain* w = showMain();
    w->basUpdateDirGrid();  // a redraw with no profile current
    EXPECT_FALSE(w->gridList->isEnabled());
    EXPECT_FALSE(w->cmdAddList->isEnabled());
    EXPECT_FALSE(w->cmdEditList->isEnabled());
    EXPECT_FALSE(w->cmdDelList->isEnabled());
    EXPECT_TRUE(w->cmdEditFileTypes->isEnabled());
}

TEST_F(DirectoryList, AClickOnEitherRowOfAPairSelectsThePair) {
    frmMain* w = withList(kIncludePairExclude);
    toolkit::FlexGrid* g = w->gridList;
    const struct {
        int clicked, current, last;
    } cases[] = {{3, 2, 3}, {2, 2, 3}, {1, 1, 1}, {4, 4, 4}};
    for (const auto& c : cases) {
        g->setRow(c.clicked);
        w->gridList_Click();
        EXPECT_EQ(g->row(), c.current) << c.clicked;
        EXPECT_EQ(g->rowSel(), c.last) << c.clicked;
        // Every selection reaches the last column, covering the whole row.
        EXPECT_EQ(g->colSel(), g->cols() - 1);
    }
}

TEST_F(DirectoryList, DelRemovesTheEntryOrThePairWithoutAQuestion) {
    const struct {
        int current;
        std::vector<std::string> left;
    } cases[] = {{2, {"I", "E"}}, {3, {"I", "E"}}, {4, {"I", "1", "2"}}, {1, {"1", "2", "E"}}};
    for (const auto& c : cases) {
        frmMain* w = withList(kIncludePairExclude);
        w->gridList->setRow(c.current);
        w->cmdDelList_Click();
        EXPECT_EQ(codes(), c.left) << c.current;
        EXPECT_EQ(w->gridList->rows(), static_cast<int>(c.left.size()) + 1);
        // Each case unloads the window and deletes it before the next one, so every case starts
        // from the same freshly chosen profile.
        Windows::unload<frmMain>();
        deleteDeferred();
    }
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(DirectoryList, DelOnAFullListLeavesNoEntryTwice) {
    std::vector<ProfileDirSpec> dirs;
    // 128 entries fill the table, so deleting must shift every later entry up and clear slot 128.
    for (int i = 1; i <= 128; ++i) dirs.push_back({"/d" + std::to_string(i), "E", "", true});
    frmMain* w = withList(dirs);
    w->gridList->setRow(5);
    w->cmdDelList_Click();
    EXPECT_EQ(gProfileDirs[127].Dir, "/d128");
    EXPECT_EQ(gProfileDirs[128].Dir, "");
    // The header plus the 127 entries left.
    EXPECT_EQ(w->gridList->rows(), 128);
    // After a redraw that removed the current row, the last row is current.
    w->gridList->setRow(127);
    w->cmdDelList_Click();
    EXPECT_EQ(w->gridList->row(), 126);
}

TEST_F(DirectoryList, AnEmptyListIgnoresEditDoubleClickAndDel) {
    frmMain* w = withList({});
    // Only the header row, so edit, double-click and Del find no entry to act on and open no
    // dialog.
    EXPECT_EQ(w->gridList->rows(), 1);
    w->cmdEditList_Click();
    w->gridList_DblClick();
    w->cmdDelList_Click();
    EXPECT_EQ(Windows::find<frmGetDirName>(), nullptr);
    EXPECT_TRUE(codes().empty());
}

TEST_F(DirectoryList, AddThroughTheDialogThenEditAndDelWorkOnTheNewRow) {
    // Creates the directory on disk through a file inside it, so the dialog can take the path.
    home.write("new/keep", "");
    const std::string dir = home.path() + "/new";
    frmMain* w = withList({});
    int openedWith = 0;
    QTimer::singleShot(0, [&] {
        frmGetDirName* d = Windows::find<frmGetDirName>();
        ASSERT_NE(d, nullptr);
        openedWith = gDialogValue1;
        d->optIncludeExclude->setSelected(frmGetDirName::kExclude);
        d->txtDirectory[0]->setText(QString::fromStdString(dir));
        d->cmdOK_Click();
    });
    w->cmdAddList_Click();
    // The directory dialog is opened with -1 to add an entry, and with 1 to edit the first entry.
    EXPECT_EQ(openedWith, -1);
    ASSERT_EQ(codes(), std::vector<std::string>{"E"});
    // The new entry's row becomes current, so the edit and Del below act on it.
    EXPECT_EQ(w->gridList->row(), 1);  // the new row, not the header

    QTimer::singleShot(0, [&] {
        openedWith = gDialogValue1;
        // Cancel leaves the entry, which Del then removes.
        Windows::find<frmGetDirName>()->cmdCancel_Click();
    });
    w->cmdEditList_Click();
    EXPECT_EQ(openedWith, 1);
    w->cmdDelList_Click();
    EXPECT_TRUE(codes().empty());
}

TEST_F(DirectoryList, EditFileTypesOpensTheDialogWithNoTypeChosen) {
    frmMain* w = showMain();
    int openedWith = 0;
    QTimer::singleShot(0, [&] {
        openedWith = gDialogValue1;
        Windows::find<frmAddFileType>()->cmdClose_Click();
    });
    w->cmdEditFileTypes_Click();
    // The file-type dialog is opened with -1: no type chosen.
    EXPECT_EQ(openedWith, -1);
}

TEST_F(DirectoryList, BrowseSetsTheTempPathOnlyWhenAPathComesBack) {
    home.write("elsewhere/keep", "");
    const std::string chosen = home.path() + "/elsewhere";
    frmMain* w = showMain();
    const QString before = w->txtTempPath->text();
    // A cancelled browse leaves the temp path as it was.
    QTimer::singleShot(0, [] { Windows::find<frmDirTree>()->cmdCancel_Click(); });
    w->cmdBrowse_Click();
    EXPECT_EQ(w->txtTempPath->text(), before);
    QTimer::singleShot(0, [&] {
        frmDirTree* b = Windows::find<frmDirTree>();
        b->treeDir_NodeClick(b->treeDir->node(QString::fromStdString(chosen)));
        b->cmdOK_Click();
    });
    w->cmdBrowse_Click();
    EXPECT_EQ(w->txtTempPath->text().toStdString(), chosen);

    // What the browser hands back is stored absolute, without a "/" at its end.
    w->txtTempPath->setText(QString::fromStdString(chosen + "/"));
    // OK without a click on a node returns the path the box already held, absolute and without its
    // final "/".
    QTimer::singleShot(0, [] { Windows::find<frmDirTree>()->cmdOK_Click(); });
    w->cmdBrowse_Click();
    EXPECT_EQ(w->txtTempPath->text().toStdString(), chosen);
}

// A directory whose name is not valid UTF-8 ("caf" and the Latin-1 byte 0xE9): chosen in the
// browser from the directory-entry dialog, it reaches the profile, the list, the settings file
// and an edit again byte for byte; so does such a temp path.
TEST_F(DirectoryList, ADirectoryNamedInAnotherEncodingIsKeptByteForByte) {
    const std::string dir = home.path() + "/caf\xE9";
    home.write("caf\xE9/keep", "");
    // The browser's drive list is the test home alone, so its tree holds the new directory; it is
    // reset once the add is done.
    setDriveListSource([this] { return std::vector<std::string>{home.path()}; });
    frmMain* w = withList({});

    std::string browserOpenedAt;
    QTimer::singleShot(0, [&] {
        frmGetDirName* d = Windows::find<frmGetDirName>();
        ASSERT_NE(d, nullptr);
        QTimer::singleShot(0, [&] {
            frmDirTree* b = Windows::find<frmDirTree>();
            ASSERT_NE(b, nullptr);
            browserOpenedAt = b->currentDirectory();
            // pathText and pathBytes turn the raw name into display text and back; the node's name
            // must come back as the same bytes.
            toolkit::Tree::Node* node = b->treeDir->node(toolkit::pathText(dir));
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(toolkit::pathBytes(node->text(0)), "caf\xE9");
            b->treeDir_NodeClick(node);
            b->cmdOK_Click();
        });
        d->cmdBrowse_Click(0);
        EXPECT_EQ(toolkit::pathBytes(d->txtDirectory[0]->text()), dir);
        d->cmdOK_Click();
    });
    w->cmdAddList_Click();
    setDriveListSource(nullptr);
    EXPECT_EQ(browserOpenedAt, "/");  // the dialog's box was empty
    EXPECT_TRUE(messages.messages().empty()) << messages.prompts()[0];
    ASSERT_EQ(codes(), std::vector<std::string>{"I"});
    EXPECT_EQ(gProfileDirs[1].Dir, dir);
    EXPECT_EQ(toolkit::pathBytes(w->gridList->textMatrix(1, 1)), dir);

    // The settings file holds the bytes as they are, and they come back from it.
    w->txtTempPath->setText(toolkit::pathText(dir));
    w->txtTempPath_LostFocus();  // it exists: no question
    // Exit writes the profile and the global settings. Each record is a name, an index, the value
    // and a type letter, separated by tabs and ended by a carriage return.
    w->cmdExit_Click();
    EXPECT_TRUE(messages.messages().empty()) << messages.prompts()[0];
    EXPECT_NE(read("Dirs.profile").find("Dir\t1\t" + dir + "\tS\r"), std::string::npos);
    EXPECT_NE(read("global.settings").find("TempPath\t0\t" + dir + "\tS\r"), std::string::npos);
    // Empties the table, so only the reload below can bring the entry back.
    gProfileDirs.redim(128, false);
    gProfileName = "Dirs";
    ASSERT_TRUE(basLoadProfile(ssProfile));
    EXPECT_EQ(gProfileDirs[1].Dir, dir);

    // An edit shows it and OK keeps it.
    deleteDeferred();
    w = showMain();
    EXPECT_EQ(toolkit::pathBytes(w->txtTempPath->text()), dir);
    QTimer::singleShot(0, [&] {
        frmGetDirName* d = Windows::find<frmGetDirName>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(toolkit::pathBytes(d->txtDirectory[0]->text()), dir);
        d->cmdOK_Click();
    });
    // The edit dialog must open with the stored bytes, and OK must store them unchanged.
    w->gridList->setRow(1);
    w->cmdEditList_Click();
    EXPECT_TRUE(messages.messages().empty()) << messages.prompts()[0];
    EXPECT_EQ(gProfileDirs[1].Dir, dir);
}

}  // namespace
}  // namespace varnick::test
