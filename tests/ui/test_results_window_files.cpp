// The results window on a real tree: clicks and drags select whole entries and tick in the
// tick column, the right-click menus, "Selected" and "Ticked" delete, and opening a file, a
// folder and an archive entry through a fake desktop.
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "common/results_grid.h"
#include "grid_mouse.h"
#include "main_window_fixture.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/twips.h"
#include "store/settings_vars.h"
#include "support/results_files_fixture.h"
#include "ui/common/results_grid_state.h"
#include "ui/results/frmResults.h"
#include "ui/results/results_files.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::FakeDesktop;
using test::MainWindowFixture;
using test::ResultsTree;
using toolkit::FlexGrid;

class ResultsWindowFiles : public MainWindowFixture, protected ResultsTree {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        gProfileName = "MyDocs";
        gContentMatchingPercent = 100;
        fs::create_directories(gTempDir);
        gTempSpaceMaxKB = 1024 * 1024;
        treeRoot = home.path() + "/tree";
        fs::create_directories(treeRoot);
    }
    void TearDown() override {
        toolkit::Windows::unload<frmResults>();
        MainWindowFixture::TearDown();
    }

    // Opens the window as a scan's end does; returns once its layout has settled.
    frmResults* open() {
        navigator.showResultsWindow();
        frmResults* w = toolkit::Windows::find<frmResults>();
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_TRUE(QTest::qWaitFor([w] { return !w->tmrLayout.isActive(); }));
        return w;
    }
    static void twoLines(frmResults* w) {
        w->cboView->setListIndex(rvTwoLines);
        ASSERT_EQ(gResultsView, rvTwoLines);
    }

    // The first row of the file of that name; -1 when the grid does not show it.
    static int rowOf(const FlexGrid* grid, const std::string& name) {
        for (int r = 1; r < grid->rows(); ++r)
            if (grid->rowData(r) >= 0 && gFileNames[grid->rowData(r)] == name) return r;
        return -1;
    }
    static int32_t fileAt(const FlexGrid* grid, int row) { return grid->rowData(row); }
    static void click(FlexGrid* grid, int row, int col, Qt::MouseButton button = Qt::LeftButton) {
        test::clickCell(grid, row, col, button);
    }
    static void drag(FlexGrid* grid, int fromRow, int toRow, int col) {
        test::dragCells(grid, fromRow, toRow, col);
    }
    static void expectSelection(const FlexGrid* grid, int first, int last) {
        EXPECT_EQ(grid->row(), first);
        EXPECT_EQ(grid->rowSel(), last);
        EXPECT_EQ(grid->col(), 1);
        EXPECT_EQ(grid->colSel(), grid->cols() - 1);
    }
    static bool showsPicture(const frmResults* w, int row, int col, const char* key) {
        return w->gridMatches->cell(row, col).picture.cacheKey() ==
               w->ImageList1.picture(QString::fromLatin1(key)).cacheKey();
    }
    static void closeMenus(frmResults* w) {
        w->mnuRightClickSingleFile->hide();
        w->mnuRightClickMultpleFile->hide();
    }

    // Whether the files <prefix>1 to <prefix><count> below the tree are all still there.
    bool allOnDisk(const std::string& prefix, int count) const {
        for (int i = 1; i <= count; ++i)
            if (!onDisk(tree() + "/" + prefix + std::to_string(i))) return false;
        return true;
    }

    // Forty sets of two files, g1 to g80, in the directory "many" (more than the grid shows);
    // the files numbered in ticked are ticked.
    void fortySets(std::initializer_list<int> ticked = {}) {
        const int32_t d = dir("many");
        for (int i = 1; i <= 80; ++i)
            file(d, "g" + std::to_string(i), "set " + std::to_string((i + 1) / 2),
                 std::find(ticked.begin(), ticked.end(), i) != ticked.end() ? 1 : 0, (i + 1) / 2);
    }

    // Three sets of two files, f1 to f6, in the directory "a".
    void sixFiles(int32_t ticked = 0) {
        const int32_t d = dir("a");
        for (int i = 1; i <= 6; ++i)
            file(d, "f" + std::to_string(i), "content " + std::to_string((i + 1) / 2), ticked,
                 (i + 1) / 2);
    }

    FakeDesktop desktop;
};

TEST_F(ResultsWindowFiles, ClicksAndDragsSelectWholeEntries) {
    sixFiles();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    twoLines(w);
    FlexGrid* grid = w->gridMatches;
    const int f2 = rowOf(grid, "f2");
    ASSERT_EQ(grid->rowData(f2 + 1), rdContinuation);

    click(grid, f2 + 1, 1);  // the second line of f2
    expectSelection(grid, f2, f2 + 1);

    const int last = rowOf(grid, "f6");
    ASSERT_EQ(grid->rowData(last + 2), rdNoFile);
    click(grid, last + 2, 2);  // an empty row below the last entry
    expectSelection(grid, last, last + 1);

    drag(grid, f2 + 1, last + 3, 1);  // from mid-entry into the empty rows
    expectSelection(grid, f2, last + 1);
    drag(grid, last + 3, f2 + 1, 1);  // the same rows upward
    expectSelection(grid, f2, last + 1);
    EXPECT_EQ(basCountTickedFiles(), 0);
}

TEST_F(ResultsWindowFiles, TheTickColumnTogglesTicks) {
    sixFiles();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    FlexGrid* grid = w->gridMatches;
    const int f1 = rowOf(grid, "f1");
    ASSERT_TRUE(showsPicture(w, f1, 0, "SmallUnTick"));

    click(grid, f1, 0);
    EXPECT_EQ(gFileInfo(fiTicked, fileAt(grid, f1)), 1);
    EXPECT_TRUE(showsPicture(w, f1, 0, "SmallTick"));
    expectSelection(grid, f1, f1);
    click(grid, f1, 0);
    EXPECT_EQ(gFileInfo(fiTicked, fileAt(grid, f1)), 0);
    EXPECT_TRUE(showsPicture(w, f1, 0, "SmallUnTick"));

    // A drag over three files in the tick column toggles each of them.
    click(grid, rowOf(grid, "f2"), 0);
    drag(grid, rowOf(grid, "f1"), rowOf(grid, "f3"), 0);
    for (const auto& [name, ticked] : {std::pair{"f1", 1}, {"f2", 0}, {"f3", 1}, {"f4", 0}}) {
        EXPECT_EQ(gFileInfo(fiTicked, fileAt(grid, rowOf(grid, name))), ticked) << name;
        EXPECT_TRUE(showsPicture(w, rowOf(grid, name), 0, ticked ? "SmallTick" : "SmallUnTick"))
            << name;
    }

    // Two-line view: the big tick in both rows of the entry.
    twoLines(w);
    const int f4 = rowOf(grid, "f4");
    click(grid, f4 + 1, 0);
    EXPECT_EQ(gFileInfo(fiTicked, fileAt(grid, f4)), 1);
    EXPECT_TRUE(showsPicture(w, f4, 0, "BigTick1"));
    EXPECT_TRUE(showsPicture(w, f4 + 1, 0, "BigTick2"));
    expectSelection(grid, f4, f4 + 1);
}

TEST_F(ResultsWindowFiles, RightClickMenus) {
    sixFiles();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    FlexGrid* grid = w->gridMatches;
    EXPECT_EQ(w->mnuRightClickSingleFile->actions().size(), 5);
    EXPECT_TRUE(w->mnuOpenFile->isEnabled());
    EXPECT_TRUE(w->mnuOpenDirectory->isEnabled());
    EXPECT_TRUE(w->mnuDeleteThisSelectedFile->isEnabled());
    EXPECT_TRUE(w->mnuDeleteTickedFiles->isEnabled());
    EXPECT_TRUE(w->mnuFilterDirectory->isEnabled());
    EXPECT_TRUE(w->mnuDeleteAllSelectedFiles->isEnabled());

    // Inside a selection of several files: the menu for several files, the selection kept.
    drag(grid, rowOf(grid, "f1"), rowOf(grid, "f3"), 1);
    click(grid, rowOf(grid, "f2"), 2, Qt::RightButton);
    EXPECT_TRUE(w->mnuRightClickMultpleFile->isVisible());
    EXPECT_FALSE(w->mnuRightClickSingleFile->isVisible());
    expectSelection(grid, rowOf(grid, "f1"), rowOf(grid, "f3"));
    closeMenus(w);

    // On a file outside the selection: that file alone, and the one-file menu.
    click(grid, rowOf(grid, "f5"), 1, Qt::RightButton);
    EXPECT_TRUE(w->mnuRightClickSingleFile->isVisible());
    EXPECT_FALSE(w->mnuRightClickMultpleFile->isVisible());
    expectSelection(grid, rowOf(grid, "f5"), rowOf(grid, "f5"));
    closeMenus(w);

    // On the header: no row under the pointer, nothing happens.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, QPoint(40, 3));
    EXPECT_FALSE(w->mnuRightClickSingleFile->isVisible());
    EXPECT_FALSE(w->mnuRightClickMultpleFile->isVisible());
    expectSelection(grid, rowOf(grid, "f5"), rowOf(grid, "f5"));
    EXPECT_EQ(messages.beeps(), 0);
}

// In the two-line view a right click on an unselected file selects its whole entry, so that
// "Open file" and "Open container Directory" act on the clicked file.
TEST_F(ResultsWindowFiles, TheOneFileMenuActsOnTheClickedFileInTheTwoLineView) {
    sixFiles();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    twoLines(w);
    FlexGrid* grid = w->gridMatches;
    const int f3 = rowOf(grid, "f3");
    click(grid, f3 + 1, 1, Qt::RightButton);
    EXPECT_TRUE(w->mnuRightClickSingleFile->isVisible());
    expectSelection(grid, f3, f3 + 1);
    closeMenus(w);

    w->mnuOpenFile->trigger();
    w->mnuOpenDirectory->trigger();
    EXPECT_EQ(desktop.urls, (std::vector<std::string>{shellFileUrl(tree() + "/a/f3"),
                                                      shellFileUrl(tree() + "/a")}));
    EXPECT_EQ(messages.beeps(), 0);

    // A right click on it again, now selected, counts its two rows: the menu for several.
    click(grid, f3, 1, Qt::RightButton);
    EXPECT_TRUE(w->mnuRightClickMultpleFile->isVisible());
    closeMenus(w);
}

TEST_F(ResultsWindowFiles, SelectedDeletesTheSelectedFilesAsTheyAreNow) {
    sixFiles();
    const std::string elsewhere = home.write("elsewhere/keep.txt", "precious");
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    FlexGrid* grid = w->gridMatches;
    // f3 has been replaced by a link since the scan.
    const std::string f3 = tree() + "/a/f3";
    fs::remove(f3);
    fs::create_symlink(elsewhere, f3);

    drag(grid, rowOf(grid, "f2"), rowOf(grid, "f4"), 1);
    w->cmdDeleteFile[0]->click();

    EXPECT_EQ(messages.prompts(),
              std::vector<std::string>{
                  "Unable to delete file " + f3 +
                  "\r\nReason: it is no longer the file that was scanned (a symbolic link "
                  "stands in its place)"});  // and no question
    EXPECT_FALSE(onDisk(tree() + "/a/f2"));
    EXPECT_FALSE(onDisk(tree() + "/a/f4"));
    EXPECT_TRUE(fs::is_symlink(f3));
    EXPECT_EQ(test::readFile(elsewhere), "precious");
    for (const auto& [name, deleted] :
         {std::pair{"f1", false}, {"f2", true}, {"f3", false}, {"f4", true}, {"f5", false}}) {
        const int r = rowOf(grid, name);
        EXPECT_EQ(gFileInfo(fiStatus, fileAt(grid, r)), deleted ? fsDeleted : fsNormal) << name;
        EXPECT_EQ(grid->cell(r, 1).strikeThrough, deleted) << name;
        EXPECT_TRUE(showsPicture(w, r, 0, "SmallUnTick")) << name;
    }
    EXPECT_EQ(grid->row(), rowOf(grid, "f4"));  // on the name of the last file deleted
    EXPECT_EQ(grid->col(), 1);
}

// "Selected" deletes only rows the user selected. A move of the window (the scroll bar, the
// wheel, the paging keys) refills the grid and leaves its current cell on a file that nobody
// chose, with nothing highlighted: "Selected" then deletes nothing and beeps.
TEST_F(ResultsWindowFiles, SelectedAfterTheWindowMovedDeletesNothing) {
    fortySets();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    FlexGrid* grid = w->gridMatches;
    const auto allThere = [this] { return allOnDisk("many/g", 80); };

    click(grid, rowOf(grid, "g3"), 1);
    w->vscrGridMatches->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    w->cmdDeleteFile[0]->click();
    EXPECT_TRUE(allThere());
    EXPECT_EQ(messages.beeps(), 1);

    click(grid, rowOf(grid, "g5"), 1);
    QTest::keyClick(grid, Qt::Key_PageDown);
    w->mnuDeleteThisSelectedFile->trigger();
    EXPECT_TRUE(allThere());
    EXPECT_EQ(messages.beeps(), 2);
    EXPECT_TRUE(messages.prompts().empty());

    // A file selected after the move is deleted as before.
    const int r = grid->row();
    const std::string name = gFileNames[fileAt(grid, r)];
    click(grid, r, 1);
    w->cmdDeleteFile[0]->click();
    EXPECT_FALSE(onDisk(tree() + "/many/" + name));
    EXPECT_EQ(messages.beeps(), 2);
}

// The highlight that a build sets on the first file, and the one that every other rebuild
// sets, select nothing for a delete: "Selected" and "Delete this files" beep and delete
// nothing, whatever the user had selected before the rebuild. A file the user selects
// afterwards is deleted.
TEST_F(ResultsWindowFiles, SelectedAfterABuildOrARebuildDeletesNothing) {
    sixFiles();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    FlexGrid* grid = w->gridMatches;
    const auto allThere = [this] { return allOnDisk("a/f", 6); };
    // Right after opening, the first file is highlighted by the build.
    expectSelection(grid, 1, 1);
    w->cmdDeleteFile[0]->click();
    w->mnuDeleteThisSelectedFile->trigger();
    w->mnuDeleteAllSelectedFiles->trigger();
    EXPECT_TRUE(allThere());
    EXPECT_EQ(messages.beeps(), 3);

    const std::pair<const char*, std::function<void()>> rebuilds[] = {
        {"a resize",
         [w] {
             w->resize(w->width() + 30, w->height() + 30);
             QTRY_VERIFY(!w->tmrLayout.isActive());
         }},
        {"a change of grouping", [w] { w->cboGroup->setListIndex(rgDirectory); }},
        {"a change of view", [w] { w->cboView->setListIndex(rvTwoLines); }},
        {"the help panel's button", [w] { w->cmdSHowHideHelp->click(); }},
        {"the refresh after a filter", [w] { w->basFilterRefresh(); }},
    };
    for (const auto& [what, rebuild] : rebuilds) {
        SCOPED_TRACE(what);
        const int beeps = messages.beeps();
        drag(grid, rowOf(grid, "f2"), rowOf(grid, "f3"), 1);  // the user's own selection
        rebuild();
        ASSERT_NE(grid->rowData(grid->row()), rdNoFile);
        w->cmdDeleteFile[0]->click();
        w->mnuDeleteThisSelectedFile->trigger();
        EXPECT_TRUE(allThere());
        EXPECT_EQ(messages.beeps(), beeps + 2);
        EXPECT_TRUE(messages.prompts().empty());
    }

    // In the two-line view now. A right click on a file chooses it for "Delete this files",
    // also on the first row that the build highlighted.
    ASSERT_EQ(gResultsView, rvTwoLines);
    w->cmdSHowHideHelp->click();
    const int beeps = messages.beeps();
    ASSERT_EQ(grid->row(), 1);
    const std::string first = gFileNames[fileAt(grid, 1)];
    click(grid, 1, 2, Qt::RightButton);
    closeMenus(w);
    w->mnuDeleteThisSelectedFile->trigger();
    EXPECT_FALSE(onDisk(tree() + "/a/" + first));
    // A click selects a file for "Selected".
    const std::string second = gFileNames[fileAt(grid, 3)];
    click(grid, 4, 1);
    w->cmdDeleteFile[0]->click();
    EXPECT_FALSE(onDisk(tree() + "/a/" + second));
    EXPECT_EQ(messages.beeps(), beeps);
    EXPECT_EQ(test::pathsBelow(tree() + "/a").size(), 4u);
}

// A click on the header row, taken by users for a sort, selects nothing: not every file shown,
// whatever column it lands on. After the build's highlight, "Selected" then beeps and deletes
// nothing; after a selection of the user's, the selection, the current cell and the ticks stay
// as they were, and "Selected" deletes that selection only.
TEST_F(ResultsWindowFiles, AHeaderClickSelectsNothing) {
    sixFiles();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    FlexGrid* grid = w->gridMatches;
    ASSERT_EQ(grid->fixedRows(), 1);
    for (int col = 0; col < grid->cols(); ++col) {
        SCOPED_TRACE(col);
        click(grid, 0, col);
        expectSelection(grid, 1, 1);
        w->cmdDeleteFile[0]->click();
        w->mnuDeleteAllSelectedFiles->trigger();
    }
    EXPECT_TRUE(allOnDisk("a/f", 6));
    EXPECT_EQ(messages.beeps(), 2 * grid->cols());
    EXPECT_TRUE(messages.prompts().empty());
    EXPECT_EQ(basCountTickedFiles(), 0);

    // The user ticks f2 (its tick cell is current), then clicks the headers.
    const int f2 = rowOf(grid, "f2");
    click(grid, f2, 0);
    ASSERT_EQ(gFileInfo(fiTicked, fileAt(grid, f2)), 1);
    for (int col = 0; col < grid->cols(); ++col) click(grid, 0, col);
    expectSelection(grid, f2, f2);
    EXPECT_EQ(basCountTickedFiles(), 1);
    EXPECT_EQ(gFileInfo(fiTicked, fileAt(grid, f2)), 1);
    const int beeps = messages.beeps();
    w->cmdDeleteFile[0]->click();
    EXPECT_EQ(messages.beeps(), beeps);
    EXPECT_FALSE(onDisk(tree() + "/a/f2"));
    EXPECT_EQ(test::pathsBelow(tree() + "/a").size(), 5u);
}

// Shift with the arrow keys extends the selection from the current cell by whole files, as a
// drag does, and "Selected" deletes what it selected; a lone current cell that the arrow keys
// moved stays unselected. In the two-line view Shift with a key selects a file's two rows, so
// that "Open file" works from the keyboard. Shift with PageDown selects down to the last file
// shown and moves no window.
TEST_F(ResultsWindowFiles, ShiftWithTheKeysSelectsWholeFiles) {
    fortySets();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    FlexGrid* grid = w->gridMatches;
    grid->setFocus();
    const auto key = [grid](Qt::Key k, Qt::KeyboardModifiers m = Qt::ShiftModifier) {
        QTest::keyClick(grid, k, m);
    };
    const int g3 = rowOf(grid, "g3");
    key(Qt::Key_Down, {});
    key(Qt::Key_Down, {});
    ASSERT_EQ(grid->row(), g3);
    w->cmdDeleteFile[0]->click();  // the current cell alone: nothing
    EXPECT_TRUE(onDisk(tree() + "/many/g3"));
    EXPECT_EQ(messages.beeps(), 1);

    key(Qt::Key_Down);
    key(Qt::Key_Down);
    expectSelection(grid, g3, g3 + 2);
    key(Qt::Key_Up);
    expectSelection(grid, g3, g3 + 1);
    w->cmdDeleteFile[0]->click();
    EXPECT_FALSE(onDisk(tree() + "/many/g3"));
    EXPECT_FALSE(onDisk(tree() + "/many/g4"));
    EXPECT_TRUE(onDisk(tree() + "/many/g5"));
    EXPECT_EQ(messages.beeps(), 1);

    // Upward from the current file; Shift with Right alone selects the current file.
    const int g8 = rowOf(grid, "g8");
    click(grid, g8, 2);
    key(Qt::Key_Up);
    EXPECT_EQ(grid->row(), g8);
    EXPECT_EQ(grid->rowSel(), g8 - 1);
    key(Qt::Key_Down, {});
    key(Qt::Key_Right);
    expectSelection(grid, g8 + 1, g8 + 1);

    // Shift with PageDown: to the last file shown, the window stays.
    const int32_t first = gWindowFirst;
    int lastFile = 1;
    for (int r = 1; r < grid->rows(); ++r)
        if (grid->rowData(r) >= 0) lastFile = r;
    key(Qt::Key_PageDown);
    EXPECT_EQ(gWindowFirst, first);
    expectSelection(grid, g8 + 1, lastFile);
    key(Qt::Key_PageUp);
    EXPECT_EQ(gWindowFirst, first);
    EXPECT_EQ(grid->row(), g8 + 1);
    EXPECT_EQ(grid->rowSel(), 1);
    // The paging keys without Shift still move the window.
    key(Qt::Key_PageDown, {});
    EXPECT_GT(gWindowFirst, first);

    // Two-line view: Down to a file, Shift with Down selects its two rows, Open opens it.
    w->cboView->setListIndex(rvTwoLines);
    key(Qt::Key_Down, {});
    key(Qt::Key_Down, {});
    const int row = grid->row();
    ASSERT_GE(grid->rowData(row), 0);
    w->cmdOpenFile->click();  // one row of the two: not a file
    EXPECT_EQ(messages.beeps(), 2);
    key(Qt::Key_Down);
    expectSelection(grid, row, row + 1);
    w->cmdOpenFile->click();
    ASSERT_EQ(desktop.urls.size(), 1u);
    EXPECT_EQ(desktop.urls[0], shellFileUrl(tree() + "/many/" + gFileNames[fileAt(grid, row)]));
    key(Qt::Key_Down);
    expectSelection(grid, row, row + 3);
    key(Qt::Key_Up);
    expectSelection(grid, row, row + 1);
    // From the second row of a file Shift with Left selects that file.
    key(Qt::Key_Down, {});
    key(Qt::Key_Left);
    expectSelection(grid, row, row + 1);
    EXPECT_EQ(messages.beeps(), 2);
}

TEST_F(ResultsWindowFiles, TickedDeletesEveryTickedFileAfterTheQuestion) {
    // Forty sets of two: more than the grid shows, so that one ticked file lies beyond it.
    fortySets({2, 5, 79});
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    FlexGrid* grid = w->gridMatches;
    ASSERT_EQ(rowOf(grid, "g79"), -1);

    messages.answer(vbNo);
    w->cmdDeleteFile[1]->click();
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{"Delete all 3 selected files?"});
    EXPECT_EQ(messages.messages()[0].title, "Delete warning");
    for (const char* name : {"g2", "g5", "g79"}) EXPECT_TRUE(onDisk(tree() + "/many/" + name));
    EXPECT_FALSE(grid->cell(rowOf(grid, "g2"), 1).strikeThrough);

    messages.clear();
    messages.answer(vbYes);
    w->mnuDeleteTickedFiles->trigger();
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{"Delete all 3 selected files?"});
    for (const char* name : {"g2", "g5", "g79"}) EXPECT_FALSE(onDisk(tree() + "/many/" + name));
    EXPECT_TRUE(onDisk(tree() + "/many/g1"));
    for (const char* name : {"g2", "g5"}) {
        EXPECT_TRUE(grid->cell(rowOf(grid, name), 1).strikeThrough) << name;
        EXPECT_TRUE(showsPicture(w, rowOf(grid, name), 0, "SmallUnTick")) << name;
    }
    EXPECT_EQ(grid->row(), rowOf(grid, "g5"));
    EXPECT_EQ(basCountTickedFiles(), 0);

    // The file beyond the grid shows deleted when the grid reaches it.
    QTest::keyClick(grid, Qt::Key_End);
    ASSERT_NE(rowOf(grid, "g79"), -1);
    EXPECT_TRUE(grid->cell(rowOf(grid, "g79"), 1).strikeThrough);

    messages.clear();
    w->cmdDeleteFile[1]->click();
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{"Nothing selected"});
}

TEST_F(ResultsWindowFiles, OpensAFileAFolderAndArchiveEntriesOfOneName) {
    const int32_t d = dir("docs");
    file(d, "notes.txt", "notes", 0, 1);
    file(d, "notes copy.txt", "notes", 0, 1);
    entry(archiveFolder(dir("one"), "one.zip", {{"in/readme.txt", "same"}}, "in"), "readme.txt", 4,
          0, 2);
    entry(archiveFolder(dir("two"), "two.zip", {{"in/readme.txt", "same"}}, "in"), "readme.txt", 4,
          0, 2);
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    FlexGrid* grid = w->gridMatches;
    EXPECT_TRUE(w->cmdOpenFile->isEnabled());
    EXPECT_TRUE(w->cmdOpenDir->isEnabled());

    click(grid, rowOf(grid, "notes copy.txt"), 1);
    w->cmdOpenFile->click();
    w->cmdOpenDir->click();
    EXPECT_EQ(desktop.urls, (std::vector<std::string>{shellFileUrl(tree() + "/docs/notes copy.txt"),
                                                      shellFileUrl(tree() + "/docs")}));

    // The two entries of one name, one after the other.
    int entryRow = -1;
    std::vector<std::string> copies;
    for (int r = 1; r < grid->rows(); ++r) {
        if (grid->rowData(r) < 0 || gFileNames[grid->rowData(r)] != "readme.txt") continue;
        entryRow = r;
        click(grid, r, 1);
        w->cmdOpenFile->click();
        copies.push_back(gFileLocalCopies[grid->rowData(r)]);
    }
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0], copies[1]);
    for (const std::string& copy : copies) {
        EXPECT_EQ(fs::path(copy).filename(), "readme.txt");
        EXPECT_EQ(fs::path(copy).parent_path().parent_path(), gTempDir);
        EXPECT_EQ(test::readFile(copy), "same");
    }
    ASSERT_EQ(desktop.urls.size(), 4u);
    EXPECT_EQ(desktop.urls[2], shellFileUrl(copies[0]));
    EXPECT_EQ(desktop.urls[3], shellFileUrl(copies[1]));

    // The folder of an entry is the one holding its archive.
    click(grid, entryRow, 1);
    w->cmdOpenDir->click();
    EXPECT_EQ(desktop.urls.back(), shellFileUrl(tree() + "/two"));

    // Two files selected: a beep and nothing opened.
    drag(grid, rowOf(grid, "notes.txt"), rowOf(grid, "notes copy.txt"), 1);
    w->cmdOpenFile->click();
    w->cmdOpenDir->click();
    EXPECT_EQ(messages.beeps(), 2);
    EXPECT_EQ(desktop.urls.size(), 5u);
    EXPECT_TRUE(messages.messages().empty());

    // Closing the window deletes the copies it made.
    toolkit::Windows::unload<frmResults>();
    test::deleteDeferred();
    for (const std::string& copy : copies) EXPECT_FALSE(onDisk(copy));
}

}  // namespace
}  // namespace varnick
