// The main window: its load, choosing, creating and deleting profiles, the help panel and the
// status bar; start-up opening to the main window.
#include <QTest>
#include <QWindow>

#include "common/paths.h"
#include "main_window_fixture.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/status_bar.h"
#include "platform/toolkit/tab_strip.h"
#include "platform/toolkit/tag.h"
#include "platform/toolkit/twips.h"
#include "support/window_sizes.h"
#include "ui/common/help_state.h"
#include "ui/common/help_texts.h"

namespace varnick {
namespace {

using test::holds;
using test::MainWindowFixture;
using test::record;
using toolkit::tagOf;

QStringList comboItems(const frmMain* w) {
    QStringList items;
    for (int i = 0; i < w->cboProfile->count(); ++i) items << w->cboProfile->itemText(i);
    return items;
}

class MainWindow : public MainWindowFixture {};

// The main window keeps its size: its window offers a minimize box and a close box but no
// maximize box, and the window system is told that it cannot be resized, also after it was
// minimized and restored.
TEST_F(MainWindow, HasAFixedSizeAndNoMaximizeBox) {
    frmMain* w = showMain();
    ASSERT_NE(w, nullptr);
    for (const char* when : {"shown", "restored"}) {
        SCOPED_TRACE(when);
        ASSERT_NE(w->windowHandle(), nullptr);
        const Qt::WindowFlags flags = w->windowHandle()->flags();
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_EQ(w->windowHandle()->minimumSize(), w->windowHandle()->maximumSize());
        EXPECT_EQ(w->size(), QSize(toolkit::px(11295), toolkit::px(7725)));
        w->showMinimized();
        w->showNormal();
    }
}

TEST_F(MainWindow, LoadsWithNoProfileTheGlobalSettingsAndTheWelcomeText) {
    frmMain* w = showMain();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->caption(), QStringLiteral("Varnick 2.0 - Find Duplicate Files"));
    EXPECT_EQ(comboItems(w), (QStringList{"<New Profile>", "MyDocs"}));
    EXPECT_EQ(w->cboProfile->listIndex(), -1);
    EXPECT_TRUE(gProfileName.empty());
    EXPECT_EQ(w->tabMain->currentTab(), 0);
    EXPECT_FALSE(w->cmdAddList->isEnabled());
    EXPECT_FALSE(w->cmdEditList->isEnabled());
    EXPECT_FALSE(w->cmdDelList->isEnabled());
    EXPECT_FALSE(w->cmdStart->isEnabled());  // no criterion ticked
    EXPECT_FALSE(w->fraStartMode->isVisible());
    EXPECT_EQ(w->cboSizeMeasure[0]->currentText(), QStringLiteral("B"));
    EXPECT_EQ(w->cboSizeMeasure[1]->currentText(), QStringLiteral("GB"));
    EXPECT_EQ(tagOf(w->fraHelp), QStringLiteral("1000"));
    EXPECT_TRUE(w->txtHelp->toPlainText().startsWith(QStringLiteral("Welcome to:")));
    EXPECT_EQ(gHelpState, hsWelcome);

    // The global settings of the first start.
    EXPECT_EQ(w->txtNumberOfFileBuffers->text(), QStringLiteral("500"));
    EXPECT_EQ(w->txtFileBufferSize->text(), QStringLiteral("8192"));
    EXPECT_TRUE(w->chkTransferLocally->isChecked());
    EXPECT_EQ(w->txtMaxDiskSpace->text(), QStringLiteral("50"));
    EXPECT_EQ(w->cboSizeMeasure[2]->currentText(), QStringLiteral("MB"));
    EXPECT_EQ(w->txtTempPath->text(), QString::fromStdString(home.path() + "/temp"));
    EXPECT_EQ(w->labBufferSizeMB->text(), QStringLiteral("3.9MB"));
    EXPECT_EQ(gTempDir, home.path() + "/temp");
    EXPECT_TRUE(messages.messages().empty());
}

// Before any profile is chosen: the directory grid shows its columns and headers, empty; the
// status bar is hidden; the profile list's face is light yellow.
TEST_F(MainWindow, LooksBeforeAnyProfileIsChosen) {
    frmMain* w = showMain();
    toolkit::FlexGrid* grid = w->gridList;
    ASSERT_EQ(grid->cols(), 4);
    EXPECT_EQ(grid->rows(), 1);
    const char* headers[] = {" ", "Directory", "Recurse", "File Types"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(grid->textMatrix(0, c), QString::fromLatin1(headers[c])) << c;
        EXPECT_GT(grid->colWidth(c), 0) << c;
    }
    int widths = 0;
    for (int c = 0; c < 4; ++c) widths += grid->colWidth(c);
    EXPECT_LE(widths, toolkit::widthOf(grid));  // no sideways scroll bar
    EXPECT_TRUE(w->sbarStatus->isHidden());

    // The face of the profile list, drawn, is the light yellow itself.
    w->cboProfile->setListIndex(-1);
    const QImage face = w->cboProfile->grab().toImage();
    const QRect field = w->cboProfile->rect().adjusted(4, 4, -30, -4);
    int yellow = 0, pixels = 0;
    for (int y = field.top(); y <= field.bottom(); ++y)
        for (int x = field.left(); x <= field.right(); ++x, ++pixels)
            yellow += QColor(face.pixel(x, y)) == toolkit::kLightYellow ? 1 : 0;
    EXPECT_GT(yellow, pixels * 9 / 10);
}

// The window has a fixed size, which a window system without a window manager need not keep:
// at any size nothing is reported, and grown back it is as before.
TEST_F(MainWindow, AnySizeReportsNothing) {
    frmMain* w = showMain();
    ASSERT_NE(w, nullptr);
    test::expectLaidOutAtEverySize(w, messages, [] {});
}

TEST_F(MainWindow, ChoosingAProfileShowsItsSettingsItsListsAndItsState) {
    writeProfile({.name = "Photos",
                  .desc = "Holiday pictures",
                  .dirs = {{"/data", "I", "5", true}, {"/data/old", "E", "", false}},
                  .criteria = "NS",
                  .runMode = rsCompleted,
                  .duplicates = 1,
                  .files = {"a.jpg", "b.jpg"}});
    frmMain* w = showMain();
    const int pumpsBefore = messages.pumpsExcludingInput();
    choose(w, "Photos");

    EXPECT_EQ(gProfileName, "Photos");
    EXPECT_EQ(w->txtDescription->text(), QStringLiteral("Holiday pictures"));
    EXPECT_TRUE(w->chkMatchingOption[0]->isChecked());
    EXPECT_FALSE(w->chkMatchingOption[1]->isChecked());
    EXPECT_TRUE(w->chkMatchingOption[2]->isChecked());
    EXPECT_FALSE(w->chkMatchingOption[1]->isEnabled());  // Size alone locks Content
    EXPECT_TRUE(w->cmdStart->isEnabled());
    EXPECT_TRUE(w->cmdAddList->isEnabled());

    // The directory list in the grid.
    ASSERT_EQ(w->gridList->rows(), 3);
    EXPECT_EQ(w->gridList->textMatrix(1, 1), QStringLiteral("/data"));
    EXPECT_EQ(w->gridList->textMatrix(1, 2), QStringLiteral("YES"));
    EXPECT_EQ(w->gridList->textMatrix(1, 3), QStringLiteral("Images"));
    EXPECT_EQ(w->gridList->textMatrix(2, 2), QStringLiteral("No"));
    EXPECT_EQ(w->gridList->textMatrix(2, 3), QString());

    // The lists of the last scan, read while user input stays queued.
    EXPECT_EQ(gNumFiles, 2);
    EXPECT_EQ(gFileNames[2], "b.jpg");
    EXPECT_EQ(gNumDirs, 1);
    EXPECT_EQ(gDuplicateCount, 1);
    EXPECT_GT(messages.pumpsExcludingInput(), pumpsBefore);

    EXPECT_TRUE(w->sbarStatus->isVisible());
    EXPECT_EQ(w->sbarStatus->panelText(1), QStringLiteral("Profile: Photos"));
    EXPECT_EQ(w->sbarStatus->panelText(3), QStringLiteral("Files: 2"));
    EXPECT_EQ(w->sbarStatus->panelText(5), QStringLiteral("Directories: 1"));
    EXPECT_EQ(w->sbarStatus->panelText(7), QStringLiteral("Duplicates: 1"));
    EXPECT_EQ(w->sbarStatus->panelText(9), QStringLiteral("State: Completed"));
    EXPECT_EQ(gHelpState, hsResultsAvailable);
    EXPECT_EQ(tagOf(w->fraHelp), QStringLiteral("1004"));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(MainWindow, ChoosingAnyItemFirstWritesTheProfileLeftAndReloadsFromDisk) {
    writeProfile({.name = "Photos", .files = {"a.jpg", "b.jpg"}});
    frmMain* w = showMain();
    choose(w, "MyDocs");
    EXPECT_EQ(gNumFiles, 0);
    w->txtDescription->setText(QStringLiteral("Edited"));
    // Lists written for MyDocs meanwhile are read when it is chosen again. They carry no
    // generation stamp, as MyDocs's profile carries none.
    writeProfile({.name = "Other", .files = {"x", "y", "z"}});
    for (const char* list : {".files", ".dir"}) {
        const std::string text = read(std::string("Other") + list);
        test::writeFile(profilesDir() + "/MyDocs" + list, text.substr(text.find("\r\n") + 2));
    }

    choose(w, "MyDocs");
    EXPECT_TRUE(holds(read("MyDocs.profile"), record("Desc", 0, "Edited", "S")));
    EXPECT_EQ(w->txtDescription->text(), QStringLiteral("Edited"));
    EXPECT_EQ(gNumFiles, 3);

    w->txtDescription->setText(QStringLiteral("Left for Photos"));
    choose(w, "Photos");
    EXPECT_TRUE(holds(read("MyDocs.profile"), record("Desc", 0, "Left for Photos", "S")));
    EXPECT_EQ(gNumFiles, 2);
    EXPECT_EQ(gFileNames[1], "a.jpg");
}

TEST_F(MainWindow, NewProfileIsAskedForUntilItsNameIsFreeAndThenSelected) {
    frmMain* w = showMain();
    choose(w, "MyDocs");
    w->txtDescription->setText(QStringLiteral("Left behind"));
    const std::string globalBefore = read("global.settings");

    messages.input("My:Docs?");  // becomes MyDocs: exists (any case)
    messages.input("mu<si>c");   // becomes music
    choose(w, "<New Profile>");

    // The profile left was written before the prompt.
    EXPECT_TRUE(holds(read("MyDocs.profile"), record("Desc", 0, "Left behind", "S")));
    ASSERT_EQ(messages.inputBoxes().size(), 2u);
    for (const auto& box : messages.inputBoxes()) {
        EXPECT_EQ(box.prompt, "Enter new profile name");
        EXPECT_EQ(box.title, "Profile Name");
        EXPECT_EQ(box.defaultText, "Untitled");
    }
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].prompt, "List already exists");
    EXPECT_EQ(messages.messages()[0].title, "Error");

    // Created with the defaults, listed, selected, and its name ready to be edited as the
    // description.
    EXPECT_EQ(gProfileName, "music");
    EXPECT_TRUE(exists("music.profile"));
    const std::string profile = read("music.profile");
    // Written again from the controls when it was selected: Content holds Size ticked.
    EXPECT_TRUE(holds(profile, record("MatchingCriteria", 0, "CS", "S")));
    EXPECT_TRUE(holds(profile, record("MinimumSize", 0, "32", "N")));
    EXPECT_FALSE(holds(profile, "Dir\t"));
    EXPECT_NE(read("global.settings"), globalBefore);
    EXPECT_TRUE(holds(read("global.settings"), record("ProfileNameList", 2, "music", "S")));
    EXPECT_EQ(comboItems(w), (QStringList{"<New Profile>", "MyDocs", "music"}));
    EXPECT_EQ(w->cboProfile->currentText(), QStringLiteral("music"));
    EXPECT_TRUE(tagOf(w->cboProfile).isEmpty());
    EXPECT_EQ(w->txtDescription->text(), QStringLiteral("music"));
    EXPECT_EQ(w->txtDescription->selectedText(), QStringLiteral("music"));
    EXPECT_TRUE(w->txtDescription->hasFocus());
    EXPECT_TRUE(w->txtDescription->isEnabled());
    EXPECT_EQ(gHelpState, hsSelectDirectories);
}

TEST_F(MainWindow, RefusedNewNamesAreAskedAgainAndCancelLeavesNoProfile) {
    frmMain* w = showMain();
    choose(w, "MyDocs");
    w->txtDescription->setText(QStringLiteral("Still shown"));
    const std::set<std::string> filesBefore = profileFiles();
    const std::string globalBefore = read("global.settings");
    const QString helpBefore = tagOf(w->fraHelp);
    // One byte more than leaves room for the profile's file names (also as two-byte letters).
    const std::string tooLong(basMaxProfileNameBytes() + 1, 'n');
    std::string tooLongLetters;
    while (tooLongLetters.size() <= basMaxProfileNameBytes()) tooLongLetters += "\xC3\xA4";

    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {tooLong.c_str(), "Invalid profile name"},
        {tooLongLetters.c_str(), "Invalid profile name"},
        {"???", "Invalid profile name"},     // empty once stripped
        {"a\x01z", "Invalid profile name"},  // a control character
        {".", "Invalid profile name"},
        {"\"..\"", "Invalid profile name"},  // ".." once stripped
        {"MYDOCS", "List already exists"},
    };
    for (const auto& c : cases) messages.input(c.typed);
    choose(w, "<New Profile>");  // the last prompt is cancelled (no answer left)

    ASSERT_EQ(messages.messages().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(messages.messages()[i].prompt, cases[i].message) << cases[i].typed;
        EXPECT_EQ(messages.messages()[i].title, "Error");
    }
    EXPECT_EQ(messages.inputBoxes().size(), std::size(cases) + 1);

    // Nothing was created; no profile is current; the window still shows the profile left,
    // which was written before the prompt.
    EXPECT_TRUE(gProfileName.empty());
    EXPECT_EQ(profileFiles(), filesBefore);
    EXPECT_EQ(read("global.settings"), globalBefore);
    EXPECT_TRUE(holds(read("MyDocs.profile"), record("Desc", 0, "Still shown", "S")));
    EXPECT_EQ(w->txtDescription->text(), QStringLiteral("Still shown"));
    EXPECT_EQ(tagOf(w->fraHelp), helpBefore);
    EXPECT_TRUE(w->sbarStatus->isHidden());
}

TEST_F(MainWindow, FullProfileListRefusesANewProfileBeforeAnythingIsWritten) {
    for (int32_t i = 2; i <= kMaxProfiles; ++i) gProfileNameList[i] = "P" + std::to_string(i);
    basSaveProfile(ssGlobal);
    frmMain* w = showMain();
    const std::set<std::string> filesBefore = profileFiles();
    const std::string globalBefore = read("global.settings");

    messages.input("Another");
    choose(w, "<New Profile>");
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_NE(messages.messages()[0].prompt.find("full"), std::string::npos);
    EXPECT_TRUE(messages.inputBoxes().empty());
    EXPECT_TRUE(gProfileName.empty());
    EXPECT_EQ(profileFiles(), filesBefore);
    EXPECT_EQ(read("global.settings"), globalBefore);
}

TEST_F(MainWindow, DeletingAProfileRemovesItsThreeFilesAfterOk) {
    writeProfile({.name = "Photos",
                  .dirs = {{"/data", "I", "1", true}},
                  .runMode = rsCompleted,
                  .files = {"a.jpg", "b.jpg"}});
    frmMain* w = showMain();
    choose(w, "Photos");
    const std::string globalBefore = read("global.settings");

    messages.answer(vbCancel);
    w->cmdDeleteProfile_Click();
    ASSERT_EQ(messages.prompts(), (std::vector<std::string>{"Delete profile 'Photos'"}));
    EXPECT_EQ(messages.messages()[0].style & 7, vbOKCancel);
    EXPECT_TRUE(exists("Photos.profile") && exists("Photos.files") && exists("Photos.dir"));
    EXPECT_EQ(gProfileName, "Photos");

    test::writeFile(profilesDir() + "/Photos.files.damaged", "kept");
    messages.answer(vbOK);
    w->cmdDeleteProfile_Click();
    EXPECT_FALSE(exists("Photos.profile") || exists("Photos.files") || exists("Photos.dir"));
    EXPECT_FALSE(exists("Photos.files.damaged"));
    EXPECT_TRUE(gProfileName.empty());
    for (int32_t i = 0; i <= kMaxProfiles; ++i) EXPECT_NE(gProfileNameList[i], "Photos");
    EXPECT_EQ(comboItems(w), (QStringList{"<New Profile>", "MyDocs"}));
    EXPECT_EQ(w->cboProfile->listIndex(), -1);
    EXPECT_FALSE(w->txtDescription->isEnabled());
    EXPECT_TRUE(w->txtDescription->text().isEmpty());
    EXPECT_FALSE(w->cmdStart->isEnabled());
    EXPECT_FALSE(w->gridList->isEnabled());
    EXPECT_EQ(w->gridList->rows(), 1);
    EXPECT_FALSE(w->cmdDeleteProfile->isEnabled());
    // The profile list reaches "global.settings" at its next write; the status bar keeps
    // the deleted profile's counts until another profile is chosen.
    EXPECT_EQ(read("global.settings"), globalBefore);
    EXPECT_EQ(w->sbarStatus->panelText(3), QStringLiteral("Files: 2"));
    EXPECT_TRUE(w->sbarStatus->isHidden());  // no profile is current

    // With no profile current the button does nothing.
    messages.clear();
    w->cmdDeleteProfile_Click();
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(MainWindow, AProfileWithoutItsFileEmptiesTheTablesSoNoOtherListsAreSavedUnderIt) {
    writeProfile({.name = "Photos", .desc = "Photos shown", .files = {"a.jpg", "b.jpg"}});
    gProfileNameList[3] = "Ghost";  // listed, but its file was removed outside the program
    basSaveProfile(ssGlobal);
    frmMain* w = showMain();
    choose(w, "Photos");
    ASSERT_EQ(gNumFiles, 2);

    choose(w, "Ghost");
    EXPECT_EQ(gProfileName, "Ghost");
    EXPECT_EQ(gNumFiles, 0);
    EXPECT_EQ(gNumDirs, 0);
    EXPECT_EQ(w->txtDescription->text(), QStringLiteral("Photos shown"));  // controls stay
    EXPECT_EQ(w->sbarStatus->panelText(1), QStringLiteral("Profile: Ghost"));
    EXPECT_EQ(w->sbarStatus->panelText(3), QStringLiteral("Files: 0"));

    basSaveFilesList();
    basSaveDirsList();
    EXPECT_FALSE(holds(read("Ghost.files"), "a.jpg"));
    EXPECT_FALSE(holds(read("Ghost.dir"), "/data"));
}

TEST_F(MainWindow, HelpStateFollowsTheNextStep) {
    frmMain* w = showMain();
    const struct {
        const char* profile;
        int dirs;
        const char* criteria;
        int32_t files;
        int16_t runMode;
        int16_t state;
    } cases[] = {
        {"", 1, "S", 2, rsCompleted, hsWelcome},
        {"P", 0, "S", 2, rsCompleted, hsSelectDirectories},
        {"P", 1, "", 2, rsCompleted, hsChooseScanOptions},
        {"P", 1, "S", 0, rsCompleted, hsStartScan},
        {"P", 2, "NCS", 2, rsCompleted, hsResultsAvailable},
        {"P", 1, "S", 2, rsPaused, hsWelcome},
    };
    for (const auto& c : cases) {
        gProfileName = c.profile;
        gProfileDirs.redim(128, false);
        for (int i = 1; i <= c.dirs; ++i)
            gProfileDirs[i] = {"/d" + std::to_string(i), "I", "1", true};
        gMatchingCriteria = c.criteria;
        gMinimumSizeMeasure = "B";
        gMaximumSizeMeasure = "GB";
        gNumFiles = c.files;
        gRunMode = c.runMode;
        w->basUpdateProfileObjects(c.profile);
        int16_t state = -1;
        w->basDetermineHelpState(state);
        EXPECT_EQ(state, c.state) << c.profile << c.dirs << c.criteria << c.files;
        EXPECT_EQ(gHelpState, c.state);
        EXPECT_EQ(tagOf(w->fraHelp), QString::number(1000 + c.state));
    }
    gNumFiles = 0;
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(MainWindow, StatusBarShowsTheProfilesCountsAndState) {
    frmMain* w = showMain();
    gProfileName = "Photos";
    gNumFiles = 12;
    gNumDirs = 3;
    const struct {
        int32_t duplicates;
        int16_t runMode;
        const char* duplicatesText;
        const char* stateText;
    } cases[] = {
        {-1, rsIdle, "Duplicates: ?", "State: Finished"},
        {0, rsComparing, "Duplicates: 0", "State: Unknown"},
        {7, rsPaused, "Duplicates: 7", "State: Paused"},
        {7, rsAborted, "Duplicates: 7", "State: Aborted"},
        {7, rsCompleted, "Duplicates: 7", "State: Completed"},
        {7, rsBuildingList, "Duplicates: 7", "State: Unknown"},
    };
    for (const auto& c : cases) {
        gDuplicateCount = c.duplicates;
        gRunMode = c.runMode;
        w->basUpdateStatusBar();
        EXPECT_EQ(w->sbarStatus->panelText(7), QString::fromLatin1(c.duplicatesText));
        EXPECT_EQ(w->sbarStatus->panelText(9), QString::fromLatin1(c.stateText));
    }
    EXPECT_TRUE(w->sbarStatus->isVisible());
    EXPECT_EQ(w->sbarStatus->panelText(1), QStringLiteral("Profile: Photos"));
    EXPECT_EQ(w->sbarStatus->panelText(3), QStringLiteral("Files: 12"));
    EXPECT_EQ(w->sbarStatus->panelText(5), QStringLiteral("Directories: 3"));
    const char* tags[] = {"150", "", "151", "", "152", "", "153", "", "154"};
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(w->sbarStatus->panelTag(i), QString::fromLatin1(tags[i - 1])) << i;
    for (int spacer : {2, 4, 6, 8}) EXPECT_TRUE(w->sbarStatus->panelText(spacer).isEmpty());

    gProfileName.clear();
    w->basUpdateStatusBar();
    EXPECT_FALSE(w->sbarStatus->isVisible());
    gNumFiles = gNumDirs = 0;
}

TEST_F(MainWindow, HelpPanelExplainsTheControlUnderTheMouse) {
    frmMain* w = showMain();
    choose(w, "MyDocs");  // a profile with a directory, Content ticked, no files: state 3

    QTest::mouseMove(w->txtMinimumSize, w->txtMinimumSize->rect().center());
    EXPECT_EQ(tagOf(w->fraHelp), QStringLiteral("105"));
    EXPECT_TRUE(w->txtHelp->toPlainText().startsWith(QStringLiteral("In these fields")));
    // The same text is not loaded again (the panel keeps what it shows).
    w->txtHelp->setPlainText(QStringLiteral("kept"));
    QTest::mouseMove(w->txtMaximumSize, w->txtMaximumSize->rect().center());
    EXPECT_EQ(w->txtHelp->toPlainText(), QStringLiteral("kept"));

    // The profile combo box has no help.
    QTest::mouseMove(w->cboProfile, w->cboProfile->rect().center());
    EXPECT_EQ(tagOf(w->fraHelp), QStringLiteral("105"));

    QTest::mouseMove(w->cmdStart, w->cmdStart->rect().center());
    EXPECT_EQ(tagOf(w->fraHelp), QStringLiteral("133"));
    // A frame's bare surface asks for the general text of the help state.
    QTest::mouseMove(w->fraWhatToScan,
                     QPoint(w->fraWhatToScan->width() - 3, w->fraWhatToScan->height() - 3));
    EXPECT_EQ(tagOf(w->fraHelp), QStringLiteral("1003"));
    QTest::mouseMove(w->gridList, w->gridList->rect().center());
    EXPECT_EQ(tagOf(w->fraHelp), QStringLiteral("142"));

    // Status panels: the panel under the mouse, nothing over a spacer or on a boundary.
    toolkit::StatusBar* bar = w->sbarStatus;
    w->sbarStatus_MouseMove(bar->panelLeft(9) + bar->panelWidth(9) / 2);
    EXPECT_EQ(w->txtHelp->toPlainText(), QStringLiteral("Current profile state."));
    w->sbarStatus_MouseMove(bar->panelLeft(2) + bar->panelWidth(2) / 2);
    EXPECT_EQ(tagOf(w->fraHelp), QStringLiteral("154"));
    w->sbarStatus_MouseMove(bar->panelLeft(3));
    EXPECT_EQ(tagOf(w->fraHelp), QStringLiteral("154"));
    QTest::mouseMove(bar, QPoint(toolkit::px(bar->panelLeft(3) + bar->panelWidth(3) / 2), 5));
    EXPECT_EQ(tagOf(w->fraHelp), QStringLiteral("151"));
}

TEST_F(MainWindow, LoadedAgainItReselectsTheCurrentProfileFromDiskWithoutWritingIt) {
    writeProfile({.name = "Photos", .desc = "Before", .files = {"a.jpg"}});
    frmMain* w = showMain();
    choose(w, "Photos");
    navigator.closeMainWindow();  // as a scan does
    test::deleteDeferred();

    // Changed on disk meanwhile (as the scan driver saves the profile and its lists).
    writeProfile({.name = "Photos", .desc = "After", .files = {"a.jpg", "b.jpg", "c.jpg"}});
    gProfileName = "Photos";
    const std::string saved = read("Photos.profile");

    w = showMain();
    EXPECT_EQ(w->cboProfile->currentText(), QStringLiteral("Photos"));
    EXPECT_TRUE(tagOf(w->cboProfile).isEmpty());
    EXPECT_EQ(w->txtDescription->text(), QStringLiteral("After"));
    EXPECT_EQ(gNumFiles, 3);
    EXPECT_EQ(w->sbarStatus->panelText(3), QStringLiteral("Files: 3"));
    EXPECT_EQ(read("Photos.profile"), saved);
    EXPECT_EQ(gHelpState, hsWelcome);
    EXPECT_EQ(tagOf(w->fraHelp), QStringLiteral("1000"));

    // The next choice of the user is processed (no marker was left behind).
    choose(w, "MyDocs");
    EXPECT_EQ(gProfileName, "MyDocs");
}

TEST_F(MainWindow, StartUpShowsTheSplashThenOpensToTheMainWindow) {
    frmSplashScreen::setTimerInterval(0);
    ProgramStartupWindows startup;
    setStartupWindows(&startup);
    ASSERT_TRUE(Main());
    frmSplashScreen::setTimerInterval(3000);
    EXPECT_EQ(toolkit::Windows::find<frmSplashScreen>(), nullptr);  // closed by its timer
    frmMain* w = toolkit::Windows::find<frmMain>();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->caption(), QStringLiteral("Varnick 2.0 - Find Duplicate Files"));
    EXPECT_TRUE(gProfileName.empty());
}

}  // namespace
}  // namespace varnick
