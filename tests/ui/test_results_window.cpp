// The results window on tables made in memory: the fill of one and two-line views, colours,
// paging by keys, scroll bar and wheel, the empty table, a tiny window, the status bar, the
// help panel, the layout and the closing work.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <filesystem>
#include <functional>

#include "common/locale_format.h"
#include "common/results_grid.h"
#include "main_window_fixture.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/status_bar.h"
#include "platform/toolkit/tag.h"
#include "platform/toolkit/twips.h"
#include "store/settings_vars.h"
#include "support/ui_input.h"
#include "support/window_sizes.h"
#include "ui/common/help_state.h"
#include "ui/common/help_texts.h"
#include "ui/common/results_grid_state.h"
#include "ui/results/frmExportResults.h"
#include "ui/results/frmResults.h"

namespace varnick {
namespace {

using test::MainWindowFixture;
using toolkit::FlexGrid;

struct FileSpec {
    std::string name;
    int32_t dir = 1;
    int64_t size = 100;
    int32_t match = 0;
    int32_t ticked = 0;
    int32_t status = fsNormal;
};

class ResultsWindow : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        gProfileName = "MyDocs";
        gContentMatchingPercent = 100;
        gDirList.redim(3, false);
        gDirList.set(1, DirRecord{"/data/photos", dkDirectory, -1, false});
        gDirList.set(2, DirRecord{"/data/archive.zip", dkZipFile, 1, false});
        gDirList.set(3, DirRecord{"2025/june", dkZipFolder, 2, false});
        gNumDirs = 3;
    }
    void TearDown() override {
        toolkit::Windows::unload<frmResults>();
        MainWindowFixture::TearDown();
    }

    static void loadFiles(const std::vector<FileSpec>& files) {
        const auto n = static_cast<int32_t>(files.size());
        basRedimFilesArrays(std::max(n, 1), false);
        for (int32_t i = 1; i <= n; ++i) {
            const FileSpec& f = files[static_cast<size_t>(i - 1)];
            gFileNames[i] = f.name;
            gFileDirNums[i] = f.dir;
            gFileSizes[i] = f.size;
            gFileDates[i] = DateTime::fromCivil({2026, 3, 14, 10, 0, 0});
            gFileInfo(fiMatchNum, i) = f.match;
            gFileInfo(fiTicked, i) = f.ticked;
            gFileInfo(fiStatus, i) = f.status;
        }
        gNumFiles = n;
        gDuplicateCount = -1;
    }
    // n files in sets of two: file i is named "f<i>" and has match number (i - 1) / 2.
    static void loadPairs(int32_t n) {
        std::vector<FileSpec> files;
        for (int32_t i = 1; i <= n; ++i)
            files.push_back({.name = "f" + std::to_string(i), .match = (i - 1) / 2});
        loadFiles(files);
    }

    // Opens the window as a scan's end does, and waits for its first activation.
    frmResults* open() {
        navigator.showResultsWindow();
        frmResults* w = toolkit::Windows::find<frmResults>();
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        }
        return w;
    }

    // The file indexes that the grid's rows begin to show, in order.
    static std::vector<int32_t> shownFiles(const FlexGrid* grid) {
        std::vector<int32_t> files;
        for (int r = 1; r < grid->rows(); ++r)
            if (grid->rowData(r) >= 0) files.push_back(grid->rowData(r));
        return files;
    }
    static std::vector<std::string> shownNames(const FlexGrid* grid) {
        std::vector<std::string> names;
        for (int32_t f : shownFiles(grid)) names.push_back(gFileNames[f]);
        return names;
    }
    static bool showsPicture(const frmResults* w, int row, int col, const char* key) {
        return w->gridMatches->cell(row, col).picture.cacheKey() ==
               w->ImageList1.picture(QString::fromLatin1(key)).cacheKey();
    }
    static double perScreen() { return basFilesPerScreen(gVisibleRows, gRowsPerFile); }
    static void keyUp(frmResults* w, Qt::Key key) {
        QTest::keyClick(w->gridMatches, key);  // press and release, as the user types it
    }
};

TEST_F(ResultsWindow, OneLineViewShowsEachFileOnOneRow) {
    loadFiles({
        {.name = "a.jpg", .dir = 1, .size = 5000000000, .match = 1, .ticked = 1},
        {.name = "b.jpg", .dir = 3, .size = 5000000000, .match = 1, .status = fsDeleted},
        {.name = "c.txt", .dir = 1, .size = 7, .match = 2, .ticked = 7},
        {.name = "d.txt", .dir = 1, .size = 7, .match = 2},
    });
    frmResults* w = open();
    FlexGrid* grid = w->gridMatches;
    EXPECT_EQ(w->caption(), QStringLiteral("Scan Results"));
    ASSERT_EQ(grid->cols(), 5);
    EXPECT_EQ(grid->textMatrix(0, 1), QStringLiteral("Name"));
    EXPECT_EQ(grid->textMatrix(0, 2), QStringLiteral("Dir"));
    EXPECT_EQ(grid->textMatrix(0, 3), QStringLiteral("Date"));
    EXPECT_EQ(grid->textMatrix(0, 4), QStringLiteral("Size"));
    EXPECT_TRUE(showsPicture(w, 0, 0, "SimpleTick"));
    EXPECT_EQ(grid->cell(0, 0).pictureAlignment, toolkit::flexAlignCenterBottom);
    EXPECT_EQ(grid->rows(), gVisibleRows + 3);
    EXPECT_GE(gVisibleRows, 19);

    EXPECT_EQ(shownFiles(grid), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(grid->rowData(5), rdNoFile);
    EXPECT_EQ(grid->textMatrix(1, 1), QStringLiteral("a.jpg"));
    EXPECT_TRUE(grid->cell(1, 1).bold);
    EXPECT_FALSE(grid->cell(1, 1).strikeThrough);
    EXPECT_TRUE(grid->cell(2, 1).strikeThrough);  // deleted: stays in its set
    EXPECT_EQ(grid->textMatrix(1, 2), QStringLiteral("/data/photos"));
    EXPECT_EQ(grid->textMatrix(2, 2), QStringLiteral("/data/archive.zip >> 2025/june"));
    EXPECT_EQ(grid->textMatrix(1, 3), QString::fromStdString(formatShortDate(gFileDates[1])));
    EXPECT_EQ(grid->textMatrix(1, 4), QStringLiteral("5000000000"));  // 64-bit, no grouping
    EXPECT_EQ(grid->cell(1, 4).alignment, toolkit::flexAlignRightCenter);
    EXPECT_EQ(grid->cell(1, 1).alignment, toolkit::flexAlignLeftCenter);

    EXPECT_TRUE(showsPicture(w, 1, 0, "SmallTick"));
    EXPECT_TRUE(showsPicture(w, 2, 0, "SmallUnTick"));
    EXPECT_TRUE(grid->cell(3, 0).picture.isNull());  // a tick flag other than 0 or 1
    EXPECT_EQ(gFileInfo(fiTicked, 3), 7);

    // The first row is selected from the name to the right edge.
    EXPECT_EQ(grid->row(), 1);
    EXPECT_EQ(grid->col(), 1);
    EXPECT_EQ(grid->colSel(), 4);
    EXPECT_EQ(gDuplicateCount, 1);  // d.txt; the deleted b.jpg is no duplicate of a.jpg
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ResultsWindow, TwoLineViewAndThePercentColumn) {
    loadFiles({
        {.name = "a.jpg", .dir = 1, .size = 42, .match = 1, .ticked = 1},
        {.name = "b.jpg", .dir = 1, .size = 42, .match = 1},
    });
    gContentMatchingPercent = 90;
    frmResults* w = open();
    FlexGrid* grid = w->gridMatches;
    EXPECT_EQ(grid->cols(), 6);
    EXPECT_EQ(grid->textMatrix(0, 5), QStringLiteral("%"));

    w->cboView->setListIndex(1);  // as the user chooses "2 Lines"
    EXPECT_EQ(gResultsView, rvTwoLines);
    EXPECT_EQ(gRowsPerFile, 2);
    ASSERT_EQ(grid->cols(), 4);
    EXPECT_EQ(grid->textMatrix(0, 1), QStringLiteral("Name / Dir"));
    EXPECT_EQ(grid->textMatrix(0, 2), QStringLiteral("Date / Size"));
    EXPECT_EQ(grid->textMatrix(0, 3), QStringLiteral("%"));

    const std::vector<int32_t> rowData = {1, rdContinuation, 2, rdContinuation, rdNoFile};
    for (size_t i = 0; i < rowData.size(); ++i)
        EXPECT_EQ(grid->rowData(static_cast<int>(i) + 1), rowData[i]) << i;
    EXPECT_EQ(grid->textMatrix(1, 1), QStringLiteral("a.jpg"));
    EXPECT_EQ(grid->textMatrix(2, 1), QStringLiteral("   /data/photos"));
    EXPECT_EQ(grid->textMatrix(1, 2), QString::fromStdString(formatShortDate(gFileDates[1])));
    EXPECT_EQ(grid->textMatrix(2, 2), QStringLiteral("42"));
    EXPECT_EQ(grid->textMatrix(1, 3), QStringLiteral(" "));
    EXPECT_EQ(grid->textMatrix(2, 3), QString());
    EXPECT_EQ(grid->cell(2, 0).alignment, toolkit::flexAlignCenterTop);
    EXPECT_TRUE(showsPicture(w, 1, 0, "BigTick1"));
    EXPECT_TRUE(showsPicture(w, 2, 0, "BigTick2"));
    EXPECT_TRUE(showsPicture(w, 3, 0, "BigUnTick1"));
    EXPECT_TRUE(showsPicture(w, 4, 0, "BigUnTick2"));
    // Every cell of an entry carries its colour, the tick cells included.
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(grid->cell(r, c).backColor, grid->cell(1, 1).backColor) << r << c;
}

TEST_F(ResultsWindow, GroupsAlternateTheirColoursFromTheFirstGroupShown) {
    const QColor white(0xFF, 0xFF, 0xFF), grey(0xE0, 0xE0, 0xE0);
    loadFiles({{.name = "a", .match = 4},
               {.name = "b", .match = 4},
               {.name = "c", .match = 6},
               {.name = "d", .match = 6},
               {.name = "e", .match = 7},
               {.name = "f", .match = 7}});
    frmResults* w = open();
    FlexGrid* grid = w->gridMatches;
    const std::vector<QColor> expected = {white, white, grey, grey, white, white};
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(grid->cell(r, 2).backColor, expected[r - 1]) << r;

    // Grouped by directory the key is the directory number.
    loadFiles({{.name = "a", .dir = 3, .match = 1},
               {.name = "b", .dir = 1, .match = 1},
               {.name = "c", .dir = 1, .match = 2},
               {.name = "d", .dir = 3, .match = 2}});
    w->cboGroup->setListIndex(1);
    EXPECT_EQ(gResultsGroupBy, rgDirectory);
    EXPECT_EQ(shownNames(grid), (std::vector<std::string>{"b", "c", "a", "d"}));
    EXPECT_EQ(grid->cell(1, 1).backColor, grey);  // directory 1 is odd
    EXPECT_EQ(grid->cell(3, 1).backColor, white);
    // The duplicates are still those of the sets.
    EXPECT_EQ(gDuplicateCount, 2);
    EXPECT_EQ(w->sbarStatus->panelText(5), QStringLiteral("Duplicates:2"));
    // Also with match numbers far apart (from a hand-edited lists file).
    loadFiles({{.name = "a", .dir = 3, .match = 900000},
               {.name = "b", .dir = 1, .match = 7},
               {.name = "c", .dir = 1, .match = 900000},
               {.name = "d", .dir = 3, .match = 7},
               {.name = "e", .dir = 3, .match = 7}});
    w->cboGroup->setListIndex(1);
    EXPECT_EQ(gDuplicateCount, 3);
}

TEST_F(ResultsWindow, TheFirstGroupShownTakesTheColourOfItsKeysParity) {
    const QColor white(0xFF, 0xFF, 0xFF), grey(0xE0, 0xE0, 0xE0);
    loadPairs(300);  // files 1 and 2 in set 0, 3 and 4 in set 1, ...
    frmResults* w = open();
    FlexGrid* grid = w->gridMatches;
    EXPECT_EQ(grid->cell(1, 1).backColor, white);
    EXPECT_EQ(grid->cell(3, 1).backColor, grey);

    // The same set changes colour when the window starts with it.
    w->basFillGrid(grid, w->vscrGridMatches, "POS", 3);
    EXPECT_EQ(shownFiles(grid).front(), 3);
    EXPECT_EQ(grid->cell(1, 1).backColor, grey);
    EXPECT_EQ(grid->cell(3, 1).backColor, white);
    w->basFillGrid(grid, w->vscrGridMatches, "POS", 4);
    EXPECT_EQ(grid->cell(1, 1).backColor, grey);  // file 4, set 1
    EXPECT_EQ(grid->cell(2, 1).backColor, white);
}

TEST_F(ResultsWindow, KeysPageThroughTheTableOneScreenfulAtATime) {
    loadPairs(300);
    frmResults* w = open();
    FlexGrid* grid = w->gridMatches;
    const auto f = perScreen();
    const auto screen = static_cast<int32_t>(f);
    EXPECT_EQ(gWindowFirst, 1);
    EXPECT_EQ(shownFiles(grid).size(), static_cast<size_t>(screen));
    EXPECT_EQ(shownFiles(grid).front(), 1);
    EXPECT_TRUE(w->vscrGridMatches->isVisible());
    EXPECT_EQ(w->vscrGridMatches->maximum(), 301);
    EXPECT_EQ(w->vscrGridMatches->pageStep(), screen - 1);

    keyUp(w, Qt::Key_PageDown);
    EXPECT_EQ(gWindowFirst, screen + 1);  // the last file of the window before, shown again
    EXPECT_EQ(shownFiles(grid).front(), screen + 1);
    EXPECT_EQ(grid->row(), gVisibleRows);
    EXPECT_EQ(grid->topRow(), 1);  // the grid itself did not scroll
    EXPECT_EQ(grid->rows(), gVisibleRows + 3);

    keyUp(w, Qt::Key_PageUp);
    EXPECT_EQ(gWindowFirst, 1);
    EXPECT_EQ(grid->row(), 1);
    EXPECT_EQ(w->vscrGridMatches->value(), 1);

    keyUp(w, Qt::Key_End);
    EXPECT_EQ(gWindowLast, 300);
    EXPECT_EQ(shownFiles(grid).back(), 300);
    EXPECT_EQ(w->vscrGridMatches->value(), w->vscrGridMatches->maximum());
    EXPECT_EQ(grid->row(), gVisibleRows);
    keyUp(w, Qt::Key_PageDown);  // on the last window it stays
    EXPECT_EQ(gWindowLast, 300);
    EXPECT_EQ(shownFiles(grid).back(), 300);

    keyUp(w, Qt::Key_Home);
    EXPECT_EQ(gWindowFirst, 1);
    EXPECT_EQ(shownFiles(grid).front(), 1);
    EXPECT_EQ(grid->row(), 1);
    EXPECT_EQ(gLastScrollValue, 0);  // keys do not count as moves of the scroll bar

    // Arrow keys move the current cell among the rows held, never the window.
    keyUp(w, Qt::Key_Down);
    EXPECT_EQ(grid->row(), 2);
    EXPECT_EQ(gWindowFirst, 1);
}

// The arrow keys scroll the grid's own rows (down into its spare rows); every kind of rebuild
// after that measures the grid from its first row again and shows a full screen of files, in
// both views, and the paging keys then move by a full screen.
TEST_F(ResultsWindow, ARebuildAfterTheKeysScrolledTheGridShowsAFullScreen) {
    loadPairs(300);
    frmResults* w = open();
    QTRY_VERIFY(!w->tmrLayout.isActive());
    FlexGrid* grid = w->gridMatches;
    struct Screen {
        int16_t visibleRows;
        size_t files;
        int32_t windowLast;
        bool operator==(const Screen&) const = default;
    };
    const auto screen = [grid] {
        return Screen{gVisibleRows, shownFiles(grid).size(), gWindowLast};
    };
    const std::pair<const char*, std::function<void()>> rebuilds[] = {
        {"the help panel's button", [w] { w->cmdSHowHideHelp->click(); }},
        {"a change of grouping",
         [w] { w->cboGroup->setListIndex(gResultsGroupBy == rgMatch ? rgDirectory : rgMatch); }},
        {"the same view chosen again", [w] { w->cboView->setListIndex(gResultsView); }},
        {"the refresh after a filter", [w] { w->basFilterRefresh(); }},
        {"a resize",
         [w] {
             w->resize(w->width() + 30, w->height() + 45);
             QTRY_VERIFY(!w->tmrLayout.isActive());
         }},
        {"a change of view",
         [w] { w->cboView->setListIndex(gResultsView == rvOneLine ? rvTwoLines : rvOneLine); }},
    };
    for (const int16_t view : {rvOneLine, rvTwoLines}) {
        for (const auto& [what, rebuild] : rebuilds) {
            SCOPED_TRACE(std::string(what) + (view == rvOneLine ? ", one line" : ", two lines"));
            w->cboView->setListIndex(view);
            for (int i = 0; i < grid->rows(); ++i) QTest::keyClick(grid, Qt::Key_Down);
            ASSERT_GT(grid->topRow(), 1);  // the grid scrolled its rows
            rebuild();
            EXPECT_EQ(grid->topRow(), 1);
            const Screen shown = screen();
            // As a rebuild of the unscrolled grid of the same size shows it.
            w->basBuildWholeGrid(grid);
            EXPECT_EQ(shown, screen());
            EXPECT_GT(shown.visibleRows, 10);
            EXPECT_GE(shown.files, static_cast<size_t>(perScreen()));

            keyUp(w, Qt::Key_PageDown);
            EXPECT_EQ(gWindowFirst, shown.windowLast);
            keyUp(w, Qt::Key_Home);
        }
    }
}

TEST_F(ResultsWindow, ScrollBarAndWheelMoveTheWindow) {
    loadPairs(300);
    frmResults* w = open();
    QScrollBar* bar = w->vscrGridMatches;
    const auto screen = static_cast<int32_t>(perScreen());

    // The first change after a build counts from 0: a step to 2 is a position.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->value(), 2);
    EXPECT_EQ(gWindowFirst, 2);
    EXPECT_EQ(gLastScrollValue, 2);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(gWindowFirst, 3);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(gWindowFirst, 3 + screen);  // the old last
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(gWindowFirst, 2 + screen);

    // A notch of the wheel over the grid is one step of the scroll bar.
    const QPoint at = w->gridMatches->viewport()->rect().center();
    QWheelEvent down(at, w->gridMatches->viewport()->mapToGlobal(at), QPoint(),
                     QPoint(0, -QWheelEvent::DefaultDeltasPerStep), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->gridMatches->viewport(), &down);
    EXPECT_EQ(gWindowFirst, 3 + screen);
    EXPECT_EQ(w->gridMatches->topRow(), 1);
    // Half notches of a fine-grained wheel: two make one step.
    QWheelEvent half(at, w->gridMatches->viewport()->mapToGlobal(at), QPoint(),
                     QPoint(0, -QWheelEvent::DefaultDeltasPerStep / 2), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->gridMatches->viewport(), &half);
    EXPECT_EQ(gWindowFirst, 3 + screen);
    QApplication::sendEvent(w->gridMatches->viewport(), &half);
    EXPECT_EQ(gWindowFirst, 4 + screen);

    // A position set by dragging the box.
    bar->setValue(151);
    EXPECT_EQ(gWindowFirst, 151);
    bar->setValue(150);  // one less: a step up
    EXPECT_EQ(gWindowFirst, 150);
    EXPECT_EQ(shownFiles(w->gridMatches).front(), 150);
}

TEST_F(ResultsWindow, AboveTheScrollRangeAPositionIsScaledToTheTable) {
    loadPairs(64000);
    frmResults* w = open();
    EXPECT_EQ(w->vscrGridMatches->maximum(), kScrollRangeMax);
    w->vscrGridMatches->setValue(100);
    EXPECT_EQ(gWindowFirst, 200);
    EXPECT_EQ(shownFiles(w->gridMatches).front(), 200);
    keyUp(w, Qt::Key_End);
    EXPECT_EQ(shownFiles(w->gridMatches).back(), 64000);
}

TEST_F(ResultsWindow, AnEmptyTableSaysSoAndDisablesTheControls) {
    loadFiles({});
    frmResults* w = open();
    EXPECT_TRUE(w->labNoDuplicates->isVisible());
    EXPECT_EQ(w->labNoDuplicates->text(), QStringLiteral("No duplicates found"));
    EXPECT_FALSE(w->gridMatches->isVisible());
    EXPECT_FALSE(w->vscrGridMatches->isVisible());
    for (QWidget* c :
         {static_cast<QWidget*>(w->cmdOpenFile), static_cast<QWidget*>(w->cmdOpenDir),
          static_cast<QWidget*>(w->cmdFilter), static_cast<QWidget*>(w->cmdDeleteFile[0]),
          static_cast<QWidget*>(w->cmdDeleteFile[1]), static_cast<QWidget*>(w->cboGroup),
          static_cast<QWidget*>(w->cboView), static_cast<QWidget*>(w->cmdSetDir[0]),
          static_cast<QWidget*>(w->cmdSetDir[1]), static_cast<QWidget*>(w->cmdSetDir[2]),
          static_cast<QWidget*>(w->cmdExport)})
        EXPECT_FALSE(c->isEnabled()) << c->toolTip().toStdString();
    EXPECT_TRUE(w->cmdClose->isEnabled());
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ResultsWindow, ATinyWindowStillShowsOneFilePerFill) {
    loadPairs(10);
    frmResults* w = open();
    // The window keeps a size that shows the whole button panel.
    w->resize(10, 10);
    EXPECT_GE(toolkit::heightOf(w), frmResults::kMinClientHeight - toolkit::kTwipsPerPixel);
    EXPECT_GE(toolkit::topOf(w->cmdClose),
              toolkit::topOf(w->cmdSetDir[0]) + toolkit::heightOf(w->cmdSetDir[0]));

    // A grid too short for a row (as a window manager may force) still fills one file.
    toolkit::setHeight(w->gridMatches, 100);
    w->basBuildWholeGrid(w->gridMatches);
    EXPECT_EQ(gVisibleRows, 1);
    EXPECT_EQ(shownFiles(w->gridMatches), (std::vector<int32_t>{1}));
    keyUp(w, Qt::Key_PageDown);
    EXPECT_EQ(shownFiles(w->gridMatches), (std::vector<int32_t>{2}));
    keyUp(w, Qt::Key_End);
    EXPECT_EQ(shownFiles(w->gridMatches), (std::vector<int32_t>{10}));
    EXPECT_TRUE(messages.messages().empty());
}

// Made smaller than its controls (as a window system without a window manager may do), the
// window lays itself out without a message, with the help panel shown and hidden, and is laid
// out as before once it grows again.
TEST_F(ResultsWindow, LaysOutAtAnySizeWithoutAMessage) {
    loadPairs(40);
    frmResults* w = open();
    const auto settle = [w] { QTRY_VERIFY(!w->tmrLayout.isActive()); };
    for (const bool helpShown : {true, false}) {
        SCOPED_TRACE(helpShown ? "help shown" : "help hidden");
        EXPECT_EQ(w->fraHelp->isVisibleTo(w), helpShown);
        test::expectLaidOutAtEverySize(w, messages, settle);
        EXPECT_EQ(shownFiles(w->gridMatches).front(), 1);
        EXPECT_TRUE(w->gridMatches->isVisible());
        w->cmdShowHideHelp_Click();
    }
}

TEST_F(ResultsWindow, StatusBarShowsProfileFilesDuplicatesAndScanTime) {
    loadPairs(6);
    gElapsedTime = 4;
    frmResults* w = open();
    EXPECT_EQ(w->sbarStatus->panelCount(), 7);
    EXPECT_EQ(w->sbarStatus->panelText(1), QStringLiteral("Profile:MyDocs"));
    EXPECT_EQ(w->sbarStatus->panelText(3), QStringLiteral("Files:6"));
    EXPECT_EQ(w->sbarStatus->panelText(5), QStringLiteral("Duplicates:3"));
    EXPECT_EQ(w->sbarStatus->panelText(7), QStringLiteral("Scan time: 4s"));
    for (int empty : {2, 4, 6}) EXPECT_EQ(w->sbarStatus->panelText(empty), QString());
    gElapsedTime = 3725;
    w->basUpdateStatusBar();
    EXPECT_EQ(w->sbarStatus->panelText(7), QStringLiteral("Scan time: 1h 2m 5s"));
}

TEST_F(ResultsWindow, HelpPanelTextsAndItsButton) {
    loadPairs(4);
    gHelpPanel = false;
    frmResults* w = open();
    EXPECT_TRUE(w->fraHelp->isVisible());  // shown at every opening
    const auto helpShown = [w] { return w->txtHelp->toPlainText().toStdString(); };
    const auto help = [](int id) {
        std::string t = basHelpText(id);
        for (size_t p; (p = t.find("NEWLINE")) != std::string::npos;) t.replace(p, 7, "\n");
        return t;
    };

    QTest::mouseMove(w->cmdAutoResize);
    EXPECT_EQ(helpShown(), help(129));
    // The panel's bare surface and the combos give the general text.
    const std::string general = help(1000 + gHelpState);
    QTest::mouseMove(w->picResultButtons, QPoint(2, toolkit::px(3900)));
    EXPECT_EQ(helpShown(), general);
    QTest::mouseMove(w->cmdAutoResize);
    w->cboGroup->setFocus();
    EXPECT_EQ(helpShown(), general);

    const int gridWidth = w->gridMatches->width();
    w->cmdSHowHideHelp->click();
    EXPECT_FALSE(w->fraHelp->isVisible());
    EXPECT_FALSE(gHelpPanel);
    EXPECT_EQ(w->vscrGridMatches->x() + w->vscrGridMatches->width(), w->cmdSHowHideHelp->x());
    EXPECT_EQ(w->gridMatches->width(), gridWidth + w->fraHelp->width());
    EXPECT_EQ(w->cmdSHowHideHelp->icon().pixmap(16).toImage(),
              w->ImageList1.picture(QStringLiteral("HelpUnhide")).toImage());
    w->cmdSHowHideHelp->click();
    EXPECT_TRUE(w->fraHelp->isVisible());
    EXPECT_TRUE(gHelpPanel);
    EXPECT_EQ(w->gridMatches->width(), gridWidth);
    EXPECT_EQ(w->cmdSHowHideHelp->icon().pixmap(16).toImage(),
              w->ImageList1.picture(QStringLiteral("HelpHide")).toImage());
}

TEST_F(ResultsWindow, ResizesAreLaidOutOnceTheSizeSettles) {
    loadPairs(300);
    frmResults* w = open();
    const int16_t rowsBefore = gVisibleRows;
    w->resize(w->width() + 40, w->height() + 200);
    w->resize(w->width() + 40, w->height() + 200);
    EXPECT_TRUE(w->tmrLayout.isActive());
    EXPECT_EQ(gVisibleRows, rowsBefore);  // not yet
    QTRY_VERIFY(!w->tmrLayout.isActive());
    EXPECT_GT(gVisibleRows, rowsBefore);
    EXPECT_EQ(w->gridMatches->height(), w->picResultButtons->height());
    EXPECT_EQ(w->cmdSHowHideHelp->x() + w->cmdSHowHideHelp->width(), w->width());
    EXPECT_EQ(gWindowFirst, 1);  // rebuilt from the first file

    // The window's "IGNORE" marker makes the next resize only clear it.
    toolkit::setTag(w, QStringLiteral("IGNORE"));
    w->resize(w->width() - 40, w->height());
    EXPECT_FALSE(w->tmrLayout.isActive());
    EXPECT_EQ(toolkit::tagOf(w), QString());

    // Later activations build nothing; restoring from minimized lays out again.
    keyUp(w, Qt::Key_PageDown);
    w->Form_Activate();
    EXPECT_GT(gWindowFirst, 1);
    w->showMinimized();
    EXPECT_FALSE(w->tmrLayout.isActive());
    w->showNormal();
    QTRY_VERIFY(!w->tmrLayout.isActive());
    EXPECT_EQ(gWindowFirst, 1);
}

TEST_F(ResultsWindow, AutomaticWidthsFillTheGridAndCanBeSwitchedOff) {
    loadFiles({{.name = "a", .size = 123456789012, .match = 1},
               {.name = "b", .size = 123456789012, .match = 1}});
    frmResults* w = open();
    FlexGrid* grid = w->gridMatches;
    EXPECT_EQ(toolkit::tagOf(w->cmdAutoResize), QStringLiteral("1"));
    EXPECT_EQ(grid->colWidth(0), w->ImageList1.widthHimetric(QStringLiteral("SimpleTick")));
    int total = 0;
    for (int c = 0; c < grid->cols(); ++c) total += grid->colWidth(c);
    EXPECT_NEAR(total, toolkit::widthOf(grid), 2);
    EXPECT_EQ(grid->colWidth(1), grid->colWidth(2));
    // The widest size shown fits its column.
    EXPECT_GE(grid->colWidth(4), toolkit::textWidth(grid->font(), QStringLiteral("123456789012")));

    w->cmdAutoResize->click();
    EXPECT_EQ(toolkit::tagOf(w->cmdAutoResize), QStringLiteral("0"));
    w->cboView->setListIndex(1);
    w->cboView->setListIndex(0);
    // Off: the widths of the two-line view stay; the columns it did not have get 0.
    EXPECT_EQ(grid->colWidth(3), 0);
    EXPECT_EQ(grid->colWidth(4), 0);
    w->cmdAutoResize->click();
    EXPECT_EQ(toolkit::tagOf(w->cmdAutoResize), QStringLiteral("1"));
}

TEST_F(ResultsWindow, AFileWithoutADirectoryRecordShowsAnEmptyDirectory) {
    loadFiles({{.name = "lost", .dir = 9, .match = 1},
               {.name = "zip", .dir = 3, .match = 1},
               {.name = "ok", .dir = 1, .match = 1}});
    gDirList.setParent(3, 17);  // an archive folder whose archive is not in the table
    frmResults* w = open();
    EXPECT_EQ(shownNames(w->gridMatches), (std::vector<std::string>{"lost", "zip", "ok"}));
    EXPECT_EQ(w->gridMatches->textMatrix(1, 2), QString());
    EXPECT_EQ(w->gridMatches->textMatrix(2, 2), QString());
    EXPECT_EQ(w->gridMatches->textMatrix(3, 2), QStringLiteral("/data/photos"));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ResultsWindow, ClosingDeletesTheTempCopiesSavesTheListsAndShowsTheMainWindow) {
    loadPairs(4);
    const std::string inside = home.write("temp/opened/entry.txt", "x");
    const std::string outside = home.write("elsewhere/keep.txt", "y");
    gFileLocalCopies[1] = inside;
    gFileLocalCopies[2] = outside;  // recorded, but not the program's to delete
    gFileLocalCopies[3] = home.path() + "/temp/gone.txt";
    gFileInfo(fiStatus, 4) = fsDeleted;
    gFileInfo(fiTicked, 3) = 1;
    const std::string profile = read("MyDocs.profile");

    frmResults* w = open();
    w->cmdClose_Click();
    test::deleteDeferred();
    EXPECT_EQ(toolkit::Windows::find<frmResults>(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(inside));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_EQ(gFileLocalCopies[1], inside);  // the path stays recorded

    // The profile is saved after the lists and carries their generation, so the lists are
    // taken when the profile is next chosen.
    const std::string generation = "\"#Generation\",\"" + gListsGeneration + "\"";
    EXPECT_NE(read("MyDocs.files").find(generation), std::string::npos);
    EXPECT_NE(read("MyDocs.dir").find(generation), std::string::npos);
    EXPECT_NE(read("MyDocs.profile").find(gListsGeneration), std::string::npos);
    EXPECT_NE(read("MyDocs.profile"), profile);
    const std::string files = read("MyDocs.files");
    EXPECT_NE(files.find("\"f4\""), std::string::npos);
    EXPECT_TRUE(exists("MyDocs.dir"));
    // The main window comes back and reads the lists from disk.
    frmMain* main = toolkit::Windows::find<frmMain>();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(gNumFiles, 4);
    EXPECT_EQ(gFileInfo(fiStatus, 4), fsDeleted);
    EXPECT_EQ(gFileInfo(fiTicked, 3), 1);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ResultsWindow, PlacedControlsAndMenusWithTheirCaptions) {
    loadPairs(2);
    frmResults* w = open();
    EXPECT_EQ(w->cmdDeleteFile[0]->text(), QStringLiteral("Selected"));
    EXPECT_EQ(w->cmdDeleteFile[1]->text(), QStringLiteral("Ticked"));
    EXPECT_EQ(w->cmdOpenDir->toolTip(), QStringLiteral("Open Container directory"));
    EXPECT_EQ(w->cmdSetDir[2]->toolTip(), QStringLiteral("Open directory match window"));
    EXPECT_EQ(w->cboView->itemText(1), QStringLiteral("2 Lines"));
    EXPECT_EQ(w->cboGroup->itemText(1), QStringLiteral("Directory"));
    EXPECT_EQ(w->mnuDeleteThisSelectedFile->text(), QStringLiteral("Delete this files"));
    EXPECT_EQ(w->mnuRightClickMultpleFile->title(), QStringLiteral("Right Click Mulple File"));
    EXPECT_EQ(w->gridMatches->colWidth(0) > 0, true);
    EXPECT_TRUE(w->cmdClose->isEnabled());
    EXPECT_TRUE(w->cboView->isEnabled());
    EXPECT_TRUE(w->cmdAutoResize->isEnabled());
}

TEST_F(ResultsWindow, ExportWritesTheGroupingShown) {
    loadFiles({{.name = "a", .dir = 1, .match = 0},
               {.name = "b", .dir = 3, .match = 0},
               {.name = "c", .dir = 1, .match = 1},
               {.name = "d", .dir = 3, .match = 1}});
    frmResults* w = open();
    w->cboGroup->setListIndex(rgDirectory);
    ASSERT_TRUE(w->cmdExport->isEnabled());
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = toolkit::Windows::find<frmExportResults>();
        ASSERT_NE(dialog, nullptr);
        opened = dialog->isModal();
        dialog->optOutputFormat->setSelected(frmExportResults::kCsv);
        dialog->txtOutputFilename->setText(QStringLiteral("r.csv"));
        dialog->chkAutoLaunch->setChecked(false);
        dialog->cmdOK_Click();
    });
    w->cmdExport->click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(toolkit::Windows::find<frmExportResults>(), nullptr);
    // The window's directory grouping: the photos directory's files form block 1, with the
    // second marker (its directory number is odd).
    const std::string text = home.read("r.csv");
    std::vector<std::string> lines;
    for (size_t at = 0, end = 0; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Marker,Block#,Name,Directory,Date,Size");
    const std::string photos = ",\"/data/photos\",";
    const std::string zip = ",\"/data/archive.zip >> 2025/june\",";
    const std::vector<std::string> expected = {"\"#\",1,\"a\"" + photos, "\"#\",1,\"c\"" + photos,
                                               "\"\",2,\"b\"" + zip, "\"\",2,\"d\"" + zip};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i + 1].substr(0, expected[i].size()), expected[i]);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_NE(toolkit::Windows::find<frmResults>(), nullptr);  // the results window stays
}

}  // namespace
}  // namespace varnick
