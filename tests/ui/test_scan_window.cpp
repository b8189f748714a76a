// The scan window: its status bar, caption, details and help line, and Pause and Abort as the
// engine sees them through its event pump.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>

#include "common/tables.h"
#include "engine/navigation.h"
#include "engine/progress.h"
#include "engine/scan_display.h"
#include "engine/scan_driver.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/status_bar.h"
#include "platform/toolkit/twips.h"
#include "store/settings_vars.h"
#include "support/scan_fixture.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"
#include "support/window_sizes.h"
#include "ui/common/help_texts.h"
#include "ui/results/frmResults.h"
#include "ui/setup/frmMain.h"
#include "ui/setup/frmScanStatus.h"
#include "ui/setup/program_windows.h"

namespace varnick {
namespace {

using toolkit::Windows;

void deleteDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A click as the window system queues it: delivered only when the event pump runs.
void postClick(QWidget* button) {
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    QCoreApplication::postEvent(
        button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier));
}

class ScanWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        setWindowNavigator(&windows);
        // The engine's event pump lets the window's queued events run, as the program's does.
        messages.onDoEvents([this](int pass) {
            if (beforePump) beforePump(pass);
            QApplication::processEvents();
        });
        gProfileName = "MyDocs";
        windows.showScanWindow();
        window = Windows::find<frmScanStatus>();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        windows.closeScanWindow();
        deleteDeferred();
        setWindowNavigator(nullptr);
    }
    QString panel(int i) const { return window->sbarStatus->panelText(i); }
    // Counters as the comparison leaves them, then the engine's repaint request.
    void comparing(int32_t current, int32_t files) {
        gRunState = rsComparing;
        gCurrentFileNum = current;
        gNumFiles = files;
        basShowScanProgress();
    }

    test::TestHome home;
    test::ScriptedMessageService messages;
    ProgramWindows windows;
    frmScanStatus* window = nullptr;
    std::function<void(int)> beforePump;
};

TEST_F(ScanWindow, ShowsRegistersAndClosesThroughTheNavigator) {
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(scanDisplay(), window);
    EXPECT_EQ(window->caption(), QStringLiteral("Scanning..."));
    EXPECT_EQ(toolkit::widthOf(window), 8460);  // collapsed: the detail area lies beyond the edge
    EXPECT_EQ(window->cmdMoreLess->text(), QStringLiteral("More >>"));
    EXPECT_FALSE(window->labHelp->isVisible());
    EXPECT_FALSE(window->Timer1.isActive());
    windows.closeScanWindow();
    EXPECT_EQ(scanDisplay(), nullptr);
    EXPECT_EQ(Windows::find<frmScanStatus>(), nullptr);
    window = nullptr;
}

// The window has a fixed size, which a window system without a window manager need not keep:
// at any size nothing is reported, and grown back it is as before.
TEST_F(ScanWindow, AnySizeReportsNothing) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    test::expectLaidOutAtEverySize(window, messages, [] {});
}

TEST_F(ScanWindow, StatusBarFollowsTheCounters) {
    gNumDirs = 12;
    gDuplicateCount = 4;
    window->pbarPercentage->setValue(7);
    window->setCaption("Scanning...42%");

    // No files yet: the count only; the caption and the progress bar stay.
    comparing(1, 0);
    EXPECT_EQ(panel(1), QStringLiteral("Profile:MyDocs"));
    EXPECT_EQ(panel(3), QStringLiteral("Files:0"));
    EXPECT_EQ(panel(5), QStringLiteral("Directories:12"));
    EXPECT_EQ(panel(7), QStringLiteral("Duplicates:4"));
    EXPECT_EQ(window->caption(), QStringLiteral("Scanning...42%"));
    EXPECT_EQ(window->pbarPercentage->value(), 7);

    // During the walk: the plain count, Pause disabled, no progress panel.
    gRunState = rsBuildingList;
    gNumFiles = 250;
    gCurrentFileNum = 0;
    basShowScanProgress();
    EXPECT_EQ(panel(3), QStringLiteral("Files:250"));
    EXPECT_FALSE(window->cmdPause->isEnabled());
    EXPECT_FALSE(window->sbarStatus->panelVisible(11));
    EXPECT_EQ(window->caption(), QStringLiteral("Scanning..."));

    // Before the comparison reaches its first file no negative count is shown.
    comparing(0, 5);
    EXPECT_EQ(panel(3), QStringLiteral("Files:5"));
    EXPECT_TRUE(window->cmdPause->isEnabled());

    const struct {
        int32_t current, files;
        const char* filesText;
        const char* progress;
        int bar;
    } cases[] = {
        {1, 3, "Files:0 / 3", "Progress:33%", 33},
        {3, 3, "Files:2 / 3", "Progress:100%", 100},
        {29, 100, "Files:28 / 100", "Progress:29%", 29},  // integer arithmetic: 29, not 28
    };
    for (const auto& c : cases) {
        comparing(c.current, c.files);
        EXPECT_EQ(panel(3), QString::fromLatin1(c.filesText));
        EXPECT_EQ(panel(11), QString::fromLatin1(c.progress));
        EXPECT_TRUE(window->sbarStatus->panelVisible(11));
        EXPECT_EQ(window->pbarPercentage->value(), c.bar);
    }
    gRunState = rsBuildingList;  // once shown, the progress panel stays
    basShowScanProgress();
    EXPECT_TRUE(window->sbarStatus->panelVisible(11));

    const char* tags[] = {"150", "", "161", "", "163", "", "164", "", "", "", "162"};
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(window->sbarStatus->panelTag(i), QString::fromLatin1(tags[i - 1])) << i;
}

TEST_F(ScanWindow, TempPanelShowsOnlyWithLocalCopiesOrArchives) {
    comparing(1, 4);
    EXPECT_FALSE(window->sbarStatus->panelVisible(9));
    gProcessZip = true;
    gTempSpaceMaxKB = 0;
    basShowScanProgress();
    EXPECT_TRUE(window->sbarStatus->panelVisible(9));
    EXPECT_EQ(panel(9), QString());  // no limit: the previous (initially empty) text
    EXPECT_EQ(window->sbarStatus->panelTag(9), QStringLiteral("165"));
    gTempSpaceMaxKB = 200;
    gTempSpaceUsedKB = 58;
    basShowScanProgress();
    EXPECT_EQ(panel(9), QStringLiteral("Temp:29%"));
    gProcessZip = false;
    gTransferFileLocally = true;
    gTempSpaceMaxKB = 0;
    basShowScanProgress();
    EXPECT_EQ(panel(9), QStringLiteral("Temp:29%"));
}

TEST_F(ScanWindow, MinimizedWindowShowsTheProgressInItsCaption) {
    gMoreDetails = true;
    gRunState = rsComparing;
    gNumFiles = 100;
    gCurrentFileNum = 29;
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());
    basShowScanProgress();
    EXPECT_EQ(window->caption(), QStringLiteral("Scanning...29%"));
    // Minimized, a progress report changes the status line only.
    basRedimFilesArrays(1, false);
    gFileNames[1] = "a.txt";
    basUpdateStatusFields("Searching for duplicates...", 1, false);
    EXPECT_EQ(window->labScanStatus->text(), QStringLiteral("Searching for duplicates..."));
    EXPECT_EQ(window->labFile1->text(), QString());
    EXPECT_EQ(scanDisplay(), window);  // still registered while minimized

    window->showNormal();
    basShowScanProgress();
    EXPECT_EQ(window->caption(), QStringLiteral("Scanning..."));
}

TEST_F(ScanWindow, MoreShowsTheDetailsAndLessHidesThem) {
    gMoreDetails = true;  // left over: the window still opens collapsed
    QTest::mouseClick(window->cmdMoreLess, Qt::LeftButton);
    EXPECT_EQ(toolkit::widthOf(window), 8460 + 3255 + 180);
    EXPECT_EQ(window->cmdMoreLess->text(), QStringLiteral("<< Less"));
    EXPECT_TRUE(gMoreDetails);
    for (QWidget* f :
         {window->fraScanStatusFiles, window->fraScanStatusTimes, window->fraScanStatusReadStats})
        EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(window->sbarStatus->width(), window->width());  // the status bar stays docked

    // With the details shown a progress report fills them.
    basRedimFilesArrays(1, false);
    gFileNames[1] = "report.doc";
    gDirList.redim(1, false);
    gNumDirs = 1;
    gDirList.set(1, DirRecord{"/home/user", dkDirectory, -1, false});
    gFileDirNums[1] = 1;
    gNumFiles = 1;
    gBufferReads = 17;
    basUpdateStatusFields("Comparing", 1, false);
    EXPECT_EQ(window->labFile1->text(), QStringLiteral("/home/user/report.doc"));
    EXPECT_EQ(window->labBufferReads->text(), QStringLiteral("17"));

    QTest::mouseClick(window->cmdMoreLess, Qt::LeftButton);
    EXPECT_EQ(toolkit::widthOf(window), 8460);
    EXPECT_FALSE(gMoreDetails);
    for (QWidget* f :
         {window->fraScanStatusFiles, window->fraScanStatusTimes, window->fraScanStatusReadStats})
        EXPECT_FALSE(f->isVisible());
}

// The current file's path reaches its label with its bytes as they are, valid UTF-8 or not.
TEST_F(ScanWindow, TheCurrentFileShowsAPathInAnotherEncodingWhole) {
    QTest::mouseClick(window->cmdMoreLess, Qt::LeftButton);
    basRedimFilesArrays(1, false);
    gFileNames[1] = "r\xE9sum\xE9.doc";
    gDirList.redim(1, false);
    gNumDirs = 1;
    gDirList.set(1, DirRecord{"/home/caf\xE9", dkDirectory, -1, false});
    gFileDirNums[1] = 1;
    gNumFiles = 1;
    basUpdateStatusFields("Comparing", 1, false);
    EXPECT_EQ(toolkit::pathBytes(window->labFile1->text()), "/home/caf\xE9/r\xE9sum\xE9.doc");
}

TEST_F(ScanWindow, DetailValuesAreNeverCut) {
    QTest::mouseClick(window->cmdMoreLess, Qt::LeftButton);  // details shown
    const auto wholeInWindow = [this](QLabel* label) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_GE(label->width(), label->sizeHint().width());
        const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
        EXPECT_LE(inWindow.right(), window->width() - 1);
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
        EXPECT_TRUE(window->picStatus->rect().contains(label->parentWidget()->geometry()));
    };
    // Short values keep the window's own widths.
    window->setBufferReads("2719");
    window->setElapsedTime("0d 0h 1m 5s");
    EXPECT_EQ(toolkit::widthOf(window->labBufferReads), 735);
    EXPECT_EQ(toolkit::widthOf(window), 8460 + 3255 + 180);

    window->setBufferReads("2719372");
    window->setLocalFileReads("9223372036854775807");
    window->setRemoteFileReads("123456789012");
    window->setElapsedTime("1d 23h 59m 59s");
    window->setRemainingTime("10000d 23h 59m 59s");
    window->setEstimatedTime("10001d 23h 59m 59s");
    for (QLabel* l : {window->labBufferReads, window->labLocalFileReads, window->labRemoteFileReads,
                      window->labElapsedTime, window->labRemainingTime, window->labEstimatedTime})
        wholeInWindow(l);
    EXPECT_EQ(window->labLocalFileReads->text(), QStringLiteral("9223372036854775807"));
    const int expanded =
        toolkit::leftOf(window->picStatus) + toolkit::widthOf(window->picStatus) + 180;
    EXPECT_GT(expanded, 8460 + 3255 + 180);
    EXPECT_EQ(toolkit::widthOf(window), expanded);
    EXPECT_EQ(window->sbarStatus->width(), window->width());

    // Folded and shown again, the details keep their room.
    QTest::mouseClick(window->cmdMoreLess, Qt::LeftButton);
    EXPECT_EQ(toolkit::widthOf(window), 8460);
    gMoreDetails = true;  // a value written while the window is folded widens nothing
    window->setRemoteFileReads("12345678901234");
    EXPECT_EQ(toolkit::widthOf(window), 8460);
    QTest::mouseClick(window->cmdMoreLess, Qt::LeftButton);
    EXPECT_EQ(toolkit::widthOf(window),
              toolkit::leftOf(window->picStatus) + toolkit::widthOf(window->picStatus) + 180);
    wholeInWindow(window->labRemoteFileReads);
}

TEST_F(ScanWindow, StatusPanelHelpShowsForFiveSeconds) {
    comparing(1, 3);
    gDuplicateCount = 0;
    basShowScanProgress();
    toolkit::StatusBar* bar = window->sbarStatus;
    auto moveTo = [&](int xTwips) { QTest::mouseMove(bar, QPoint(toolkit::px(xTwips), 5)); };

    moveTo(bar->panelLeft(4) + bar->panelWidth(4) / 2);  // a spacer
    EXPECT_FALSE(window->labHelp->isVisible());
    moveTo(bar->panelLeft(5));  // exactly on a boundary
    EXPECT_FALSE(window->labHelp->isVisible());

    moveTo(bar->panelLeft(5) + 30);
    EXPECT_TRUE(window->labHelp->isVisible());
    EXPECT_EQ(window->labHelp->text(),
              QStringLiteral("Help: Total number of directories scanned."));
    EXPECT_TRUE(window->Timer1.isActive());
    EXPECT_EQ(window->Timer1.interval(), frmScanStatus::kHelpShownMs);
    EXPECT_EQ(frmScanStatus::kHelpShownMs, 5000);
    window->Timer1_Timer();  // the five seconds are over
    EXPECT_FALSE(window->labHelp->isVisible());
    EXPECT_FALSE(window->Timer1.isActive());

    moveTo(bar->panelLeft(1) + 30);
    EXPECT_EQ(window->labHelp->text(),
              QStringLiteral("Help: ") + QString::fromStdString(basHelpText(150)));
    QTest::mouseMove(window, QPoint(3, 3));  // the window's bare surface hides it at once
    EXPECT_FALSE(window->labHelp->isVisible());
    EXPECT_TRUE(window->Timer1.isActive());
}

TEST_F(ScanWindow, PauseClickedInsideTheEventPump) {
    comparing(5, 20);
    postClick(window->cmdPause);
    EXPECT_EQ(gRunState, rsComparing);  // queued: nothing happens between two pumps
    basUpdateStatusFields("Searching for duplicates...", 5, false);
    EXPECT_EQ(gRunState, rsPauseRequested);
    EXPECT_FALSE(window->cmdAbort->isEnabled());
    EXPECT_EQ(window->labScanStatus->text(), QStringLiteral("Searching for duplicates..."));
}

TEST_F(ScanWindow, PauseIsDisabledDuringTheWalk) {
    gRunState = rsBuildingList;
    basShowScanProgress();
    postClick(window->cmdPause);
    basUpdateStatusFields("Building file list...  ", -1, false);
    EXPECT_EQ(gRunState, rsBuildingList);
    EXPECT_TRUE(window->cmdAbort->isEnabled());
}

TEST_F(ScanWindow, AbortByButtonEscOrCloseBox) {
    const std::vector<std::function<void(frmScanStatus*)>> ways = {
        [](frmScanStatus* w) { postClick(w->cmdAbort); },
        [](frmScanStatus* w) {
            QCoreApplication::postEvent(
                w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        },
        [](frmScanStatus* w) { w->close(); },
    };
    for (size_t i = 0; i < ways.size(); ++i) {
        comparing(2, 10);
        ways[i](window);
        basUpdateStatusFields("", 2, false);
        EXPECT_EQ(gRunState, rsAbortRequested) << i;
        EXPECT_FALSE(window->cmdAbort->isEnabled()) << i;
        // The window stays until the scan driver closes it: the engine may still write to it.
        EXPECT_EQ(Windows::find<frmScanStatus>(), window) << i;
        EXPECT_TRUE(window->isVisible()) << i;
        windows.closeScanWindow();
        deleteDeferred();
        windows.showScanWindow();
        window = Windows::find<frmScanStatus>();
    }
    // A click on Pause after Abort still asks for a pause.
    comparing(2, 10);
    window->cmdAbort_Click();
    window->cmdPause_Click();
    EXPECT_EQ(gRunState, rsPauseRequested);
}

// A scan started with the windows registered shows the scan window for its whole run.
class ScanWithWindow : public test::ScanFixture {
  protected:
    void SetUp() override {
        ScanFixture::SetUp();
        setWindowNavigator(&windows);
        messages.onDoEvents([this](int pass) {
            if (onPump) onPump(pass);
            QApplication::processEvents();
            if (afterPump) afterPump(pass);
        });
    }
    void TearDown() override {
        // The end of a scan shows the main window again, or the results window after a
        // completed scan (whose closing shows the main window); a window left open would take
        // the next tests' mouse.
        Windows::unload<frmResults>();
        Windows::unload<frmMain>();
        deleteDeferred();
        ScanFixture::TearDown();
    }
    // A tree of sets of equal files, large enough for many pump passes.
    void generatedTree() {
        for (int set = 0; set < 40; ++set)
            for (int copy = 0; copy < 3; ++copy)
                file("d" + std::to_string(copy) + "/f" + std::to_string(set) + ".dat",
                     std::string(100 + set, static_cast<char>('a' + set % 26)));
    }

    ProgramWindows windows;
    std::function<void(int)> onPump;
    std::function<void(int)> afterPump;
};

TEST_F(ScanWithWindow, WindowIsShownDuringTheScanAndClosedAtItsEnd) {
    generatedTree();
    bool sawWindow = false;
    int walkPumps = 0, pauseEnabledInWalk = 0;
    afterPump = [&](int) {
        frmScanStatus* w = Windows::find<frmScanStatus>();
        if (!w) return;
        sawWindow = sawWindow || (w->isVisible() && scanDisplay() == w);
        // The first paint comes in the pump, with the walk's run state: only Abort can stop it.
        if (gRunState == rsBuildingList) {
            ++walkPumps;
            if (w->cmdPause->isEnabled()) ++pauseEnabledInWalk;
            EXPECT_EQ(w->sbarStatus->panelText(1), QStringLiteral("Profile:Test"));
        }
    };
    gRunState = rsPaused;  // as a paused scan leaves it
    scanNew();
    EXPECT_TRUE(sawWindow);
    EXPECT_GT(walkPumps, 0);
    EXPECT_EQ(pauseEnabledInWalk, 0);
    EXPECT_EQ(Windows::find<frmScanStatus>(), nullptr);
    EXPECT_EQ(scanDisplay(), nullptr);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ScanWithWindow, AbortClickedDuringTheScanStopsIt) {
    generatedTree();
    onPump = [&](int pass) {
        if (pass != 1) return;
        if (frmScanStatus* w = Windows::find<frmScanStatus>()) postClick(w->cmdAbort);
    };
    scanNew();
    EXPECT_EQ(gRunState, rsAborted);
    EXPECT_EQ(gRunMode, rsAborted);
    EXPECT_EQ(Windows::find<frmScanStatus>(), nullptr);
}

TEST_F(ScanWithWindow, PausedByAClickThenContinuedToTheSameSets) {
    generatedTree();
    // The sets of an uninterrupted scan, without windows.
    setWindowNavigator(nullptr);
    scanNew();
    const test::SetsOfPaths expected = test::duplicateSets();
    ASSERT_EQ(expected.size(), 40u);
    setWindowNavigator(&windows);

    bool clicked = false;
    onPump = [&](int) {
        frmScanStatus* w = Windows::find<frmScanStatus>();
        if (!clicked && w && gRunState == rsComparing && gCurrentFileNum > 10) {
            postClick(w->cmdPause);
            clicked = true;
        }
    };
    scanNew();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(gRunMode, rsPaused);
    EXPECT_EQ(Windows::find<frmScanStatus>(), nullptr);

    onPump = nullptr;
    reloadAndContinue();
    EXPECT_EQ(gRunMode, rsCompleted);
    EXPECT_EQ(test::duplicateSets(), expected);
}

}  // namespace
}  // namespace varnick
