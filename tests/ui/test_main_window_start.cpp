// The main window's Start, the results of the last scan, Exit, the close box and the
// unattended scan of a profile named on the command line.
#include <QTest>

#include "common/api.h"
#include "common/command_line.h"
#include "common/paths.h"
#include "common/results_grid.h"
#include "main_window_fixture.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/status_bar.h"
#include "support/zip_writer.h"
#include "ui/results/frmResults.h"

namespace varnick {
namespace {

using test::MainWindowFixture;

bool holds(const std::string& file, const std::string& text) {
    return file.find(text) != std::string::npos;
}

std::string record(const std::string& key, int index, const std::string& value, const char* type) {
    return key + "\t" + std::to_string(index) + "\t" + value + "\t" + type + "\r";
}

// A free-space figure chosen by the test; records every path asked about.
class FakeDiskSpace final : public DiskSpaceProvider {
  public:
    int64_t freeBytes = 0;
    std::vector<std::string> asked;
    bool query(const std::string& path, int64_t& free, int64_t& total) override {
        asked.push_back(path);
        free = freeBytes;
        total = freeBytes * 2 + 1;
        return true;
    }
};

class MainWindowStart : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        setDiskSpaceProvider(&disk);
        disk.freeBytes = int64_t{1} << 40;
        // "My Dups": two equal files and a third; "Unique": no two alike.
        home.write("tree/dups/a.dat", std::string(100, 'a'));
        home.write("tree/dups/b.dat", std::string(100, 'a'));
        home.write("tree/dups/c.dat", std::string(100, 'c'));
        home.write("tree/unique/a.dat", std::string(100, 'a'));
        home.write("tree/unique/b.dat", std::string(120, 'b'));
        writeProfile({.name = "My Dups", .dirs = {{home.path() + "/tree/dups", "I", "1", true}}});
        writeProfile({.name = "Unique", .dirs = {{home.path() + "/tree/unique", "I", "1", true}}});
    }
    void TearDown() override {
        toolkit::Windows::unload<frmResults>();
        MainWindowFixture::TearDown();
        setDiskSpaceProvider(nullptr);
    }
    static frmMain* mainWindow() { return toolkit::Windows::find<frmMain>(); }
    static frmResults* resultsWindow() { return toolkit::Windows::find<frmResults>(); }
    // The results window once the window system has activated it (its first activation lays
    // it out and fills the grid).
    static frmResults* activeResults() {
        frmResults* results = resultsWindow();
        if (results) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(results));
        }
        return results;
    }
    // Closes the results window, which brings the main window back.
    static frmMain* closeResults() {
        frmResults* results = resultsWindow();
        EXPECT_NE(results, nullptr);
        if (results) results->cmdClose_Click();
        test::deleteDeferred();
        return mainWindow();
    }

    FakeDiskSpace disk;
};

TEST_F(MainWindowStart, StartWithoutAProfileAsksForOne) {
    frmMain* w = showMain();
    const std::string globalBefore = read("global.settings");
    w->cmdStart_Click();
    EXPECT_EQ(messages.prompts(), (std::vector<std::string>{"Must select a profile first"}));
    EXPECT_EQ(read("global.settings"), globalBefore);
    EXPECT_EQ(mainWindow(), w);
}

TEST_F(MainWindowStart, StartWritesBothFilesAndRunsANewScanThenTheResultsWindowShowsIt) {
    frmMain* w = showMain();
    choose(w, "My Dups");
    w->txtDescription->setText(QStringLiteral("Before the scan"));
    w->txtNumberOfFileBuffers->setText(QStringLiteral("600"));
    w->cmdStart_Click();

    EXPECT_TRUE(holds(read("My Dups.profile"), record("Desc", 0, "Before the scan", "S")));
    EXPECT_TRUE(holds(read("global.settings"), record("NumberOfFileBuffers", 0, "600", "N")));
    EXPECT_EQ(gStartMode, smNew);
    EXPECT_EQ(gRunMode, rsCompleted);
    EXPECT_EQ(gDuplicateCount, 1);  // one file beside its original
    EXPECT_TRUE(exists("My Dups.files"));
    EXPECT_TRUE(disk.asked.empty());  // slow media is off: no space question

    // A completed scan opens the results window in place of the main window.
    frmResults* results = activeResults();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    EXPECT_EQ(mainWindow(), nullptr);
    EXPECT_EQ(results->sbarStatus->panelText(1), QStringLiteral("Profile:My Dups"));
    // Its grid shows the set that the scan found.
    const toolkit::FlexGrid* grid = results->gridMatches;
    EXPECT_EQ((std::set<QString>{grid->textMatrix(1, 1), grid->textMatrix(2, 1)}),
              (std::set<QString>{QStringLiteral("a.dat"), QStringLiteral("b.dat")}));
    EXPECT_EQ(grid->textMatrix(1, 2), QString::fromStdString(home.path() + "/tree/dups"));
    EXPECT_EQ(grid->rowData(3), rdNoFile);

    // Closing it comes back to a newly loaded main window, read from disk.
    frmMain* back = closeResults();
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, w);
    EXPECT_TRUE(back->isVisible());
    EXPECT_EQ(back->cboProfile->currentText(), QStringLiteral("My Dups"));
    EXPECT_EQ(back->sbarStatus->panelText(9), QStringLiteral("State: Completed"));
    EXPECT_EQ(back->sbarStatus->panelText(7), QStringLiteral("Duplicates: 1"));
    EXPECT_EQ(toolkit::Windows::find<frmScanStatus>(), nullptr);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(ends.empty());
}

TEST_F(MainWindowStart, DiskSpaceQuestionForLocalCopiesOfSlowMedia) {
    const struct {
        bool slow;
        int64_t freeBytes;
        MsgBoxResult answer;
        bool asked;
        bool scanned;
        bool transferAfter;
    } cases[] = {
        {true, 1000, vbCancel, true, false, true},
        {true, 1000, vbOK, true, true, false},
        {true, int64_t{50} * 1024 * 1024, vbOK, false, true, true},  // exactly the limit
        {false, 1000, vbOK, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slow << " " << c.freeBytes << " " << c.answer);
        std::filesystem::remove(profilesDir() + "/My Dups.files");
        frmMain* w = mainWindow() ? mainWindow() : showMain();
        choose(w, "My Dups");
        w->chkSlowNetwork->setChecked(c.slow);
        w->chkTransferLocally->setChecked(true);
        disk.freeBytes = c.freeBytes;
        disk.asked.clear();
        messages.clear();
        messages.answer(c.answer);
        w->cmdStart_Click();

        // Both files were written before the question.
        EXPECT_TRUE(holds(read("My Dups.profile"),
                          record("SlowNetwork", 0, c.slow ? "True" : "False", "B")));
        EXPECT_TRUE(holds(read("global.settings"), record("TransferFileLocally", 0, "True", "B")));
        EXPECT_EQ(messages.messages().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(messages.messages()[0].prompt,
                      "You do not have enough disk space to store files locally. Disable option?");
            EXPECT_EQ(messages.messages()[0].style, vbOKCancel);
        }
        // The free space of the temp path itself.
        if (c.slow) {
            EXPECT_EQ(disk.asked, (std::vector<std::string>{gTempPath}));
        } else {
            EXPECT_TRUE(disk.asked.empty());
        }
        EXPECT_EQ(exists("My Dups.files"), c.scanned);
        EXPECT_EQ(mainWindow() == w, !c.scanned);
        EXPECT_EQ(resultsWindow() != nullptr, c.scanned);
        EXPECT_EQ(gTransferFileLocally, c.transferAfter);
        if (c.scanned) closeResults();
    }
}

TEST_F(MainWindowStart, StartModeComesFromTheChosenOption) {
    writeProfile({.name = "Paused",
                  .dirs = {{home.path() + "/tree/dups", "I", "1", true}},
                  .runMode = rsPaused});
    frmMain* w = showMain();
    choose(w, "Paused");
    EXPECT_TRUE(w->fraStartMode->isVisible());
    EXPECT_TRUE(w->optStartModes[1]->isChecked());

    // No option chosen: the settings are written, nothing starts.
    w->optStartModesGroup->setSelected(-1);
    w->txtDescription->setText(QStringLiteral("Written anyway"));
    w->cmdStart_Click();
    EXPECT_EQ(messages.prompts(),
              (std::vector<std::string>{"Internal error detected when finding start mode"}));
    EXPECT_TRUE(holds(read("Paused.profile"), record("Desc", 0, "Written anyway", "S")));
    EXPECT_EQ(mainWindow(), w);

    // Continue: the driver refuses a pause whose lists it does not have, as continued.
    messages.clear();
    w->optStartModesGroup->setSelected(1);
    w->cmdStart_Click();
    EXPECT_EQ(gStartMode, smContinue);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_NE(messages.messages()[0].prompt.find("cannot be continued"), std::string::npos);
}

// A scan paused from the main window continues only with the settings it ran with: unchanged,
// Continue completes it with the sets of an uninterrupted scan; with Content ticked instead
// of Name, Continue is refused and only a new scan is offered.
TEST_F(MainWindowStart, ContinueRunsOnlyWithTheSettingsOfThePause) {
    for (const char* d : {"x", "y", "z"}) {
        // Above the profile's minimum size of 32 bytes; equal names, other contents.
        home.write(std::string("tree/names/") + d + "/same.txt", std::string(100, *d));
        home.write(std::string("tree/names/") + d + "/also.txt", std::string(200, *d));
    }
    writeProfile({.name = "Names",
                  .dirs = {{home.path() + "/tree/names", "I", "1", true}},
                  .criteria = "N"});
    const auto pausedScan = [this] {
        frmMain* w = showMain();
        choose(w, "Names");
        w->optStartModesGroup->setSelected(0);
        messages.onDoEvents([](int) {
            if (gRunState == rsComparing) gRunState = rsPauseRequested;
        });
        w->cmdStart_Click();
        messages.onDoEvents(nullptr);
        EXPECT_EQ(gRunMode, rsPaused);
        frmMain* back = mainWindow();
        EXPECT_TRUE(back && back->fraStartMode->isVisible() && back->optStartModes[1]->isChecked());
        return back;
    };

    frmMain* w = showMain();
    choose(w, "Names");
    w->cmdStart_Click();
    ASSERT_EQ(gRunMode, rsCompleted);
    const int32_t uninterrupted = gDuplicateCount;
    ASSERT_EQ(uninterrupted, 4);  // two names, each in three directories

    w = pausedScan();
    ASSERT_NE(w, nullptr);
    w->cmdStart_Click();
    EXPECT_TRUE(messages.messages().empty()) << messages.prompts()[0];
    EXPECT_EQ(gRunMode, rsCompleted);
    EXPECT_EQ(gDuplicateCount, uninterrupted);

    w = pausedScan();
    ASSERT_NE(w, nullptr);
    toolkit::setCheckValue(w->chkMatchingOption[0], 0);
    toolkit::setCheckValue(w->chkMatchingOption[1], 1);
    w->cmdStart_Click();
    EXPECT_EQ(messages.prompts(), (std::vector<std::string>{
                                      "The paused scan cannot be continued: the profile's "
                                      "settings changed since it was paused. Start a new scan."}));
    EXPECT_EQ(gStartMode, smContinue);
    EXPECT_EQ(gRunMode, rsAborted);
    frmMain* back = mainWindow();
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->fraStartMode->isVisible());
    EXPECT_TRUE(back->optStartModes[0]->isChecked());
}

TEST_F(MainWindowStart, PreviousResultsOnlyAfterACompletedScan) {
    writeProfile({.name = "Done", .runMode = rsCompleted, .files = {"a.jpg"}});
    writeProfile({.name = "Stopped", .runMode = rsAborted});
    frmMain* w = showMain();
    w->cmdViewPreviousResults_Click();  // no profile
    EXPECT_EQ(mainWindow(), w);
    choose(w, "Stopped");
    w->cmdViewPreviousResults_Click();
    EXPECT_EQ(mainWindow(), w);

    choose(w, "Done");
    w->txtDescription->setText(QStringLiteral("dropped"));
    const std::string saved = read("Done.profile");
    w->cmdViewPreviousResults_Click();
    EXPECT_EQ(mainWindow(), nullptr);
    frmResults* results = activeResults();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    EXPECT_EQ(results->gridMatches->textMatrix(1, 1), QStringLiteral("a.jpg"));
    EXPECT_EQ(read("Done.profile"), saved);

    frmMain* back = closeResults();
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, w);
    // Closing saves the lists and then the profile with their new generation stamp and their
    // count of duplicates (none: one file; the profile said "not counted"), and nothing else of
    // it changes (the description typed before stays unsaved).
    const auto withoutGeneration = [](std::string profile) {
        const size_t at = profile.find("ListsGeneration\t");
        if (at != std::string::npos) profile.erase(at, profile.find('\r', at) + 1 - at);
        return profile;
    };
    std::string expected = withoutGeneration(saved);
    const std::string uncounted = "NumDuplicates\t0\t-1\tN\r";
    ASSERT_NE(expected.find(uncounted), std::string::npos);
    expected.replace(expected.find(uncounted), uncounted.size(), "NumDuplicates\t0\t0\tN\r");
    EXPECT_EQ(withoutGeneration(read("Done.profile")), expected);
    EXPECT_NE(read("Done.profile").find("ListsGeneration\t0\t" + gListsGeneration + "\tS\r"),
              std::string::npos);
    EXPECT_NE(back->txtDescription->text(), QStringLiteral("dropped"));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(MainWindowStart, ExitClosesTheOtherWindowsAndSavesWhatItShould) {
    frmMain* w = showMain();
    choose(w, "My Dups");
    w->cmdStart_Click();  // lists to save
    w = closeResults();
    ASSERT_NE(w, nullptr);
    navigator.showScanWindow();
    navigator.showResultsWindow();
    std::filesystem::remove(profilesDir() + "/My Dups.files");
    std::filesystem::remove(profilesDir() + "/My Dups.dir");
    w->txtDescription->setText(QStringLiteral("At exit"));
    w->txtNumberOfFileBuffers->setText(QStringLiteral("700"));

    w->cmdExit_Click();
    EXPECT_EQ(toolkit::Windows::find<frmResults>(), nullptr);
    EXPECT_EQ(toolkit::Windows::find<frmScanStatus>(), nullptr);
    EXPECT_EQ(mainWindow(), nullptr);
    EXPECT_TRUE(holds(read("My Dups.profile"), record("Desc", 0, "At exit", "S")));
    EXPECT_TRUE(holds(read("My Dups.files"), "\"a.dat\""));
    EXPECT_TRUE(exists("My Dups.dir"));
    EXPECT_TRUE(holds(read("global.settings"), record("NumberOfFileBuffers", 0, "700", "N")));
    EXPECT_EQ(ends, (std::vector<int>{0}));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(MainWindowStart, ExitWithoutAProfileWritesOnlyTheGlobalSettings) {
    frmMain* w = showMain();
    const std::set<std::string> filesBefore = profileFiles();
    const std::string myDocs = read("MyDocs.profile");
    w->txtFileBufferSize->setText(QStringLiteral("4096"));
    w->cmdExit_Click();
    EXPECT_EQ(profileFiles(), filesBefore);
    EXPECT_EQ(read("MyDocs.profile"), myDocs);
    EXPECT_TRUE(holds(read("global.settings"), record("FileBufferSize", 0, "4096", "N")));
    EXPECT_EQ(ends, (std::vector<int>{0}));
}

TEST_F(MainWindowStart, CloseBoxSavesNothingAndEndsWhenNoOtherWindowIsOpen) {
    frmMain* w = showMain();
    choose(w, "MyDocs");
    const std::string profile = read("MyDocs.profile");
    const std::string global = read("global.settings");
    w->txtDescription->setText(QStringLiteral("never saved"));
    w->txtNumberOfFileBuffers->setText(QStringLiteral("42"));

    // Another window open: the program goes on.
    navigator.showScanWindow();
    w->close();
    EXPECT_EQ(mainWindow(), nullptr);
    EXPECT_TRUE(ends.empty());
    navigator.closeScanWindow();

    w = showMain();
    w->close();
    EXPECT_EQ(ends, (std::vector<int>{0}));
    EXPECT_EQ(read("MyDocs.profile"), profile);
    EXPECT_EQ(read("global.settings"), global);
    EXPECT_FALSE(exists("MyDocs.files"));
    EXPECT_TRUE(messages.messages().empty());
}

class UnattendedRun : public MainWindowStart {
  protected:
    // Start-up with a command line: the main window's first activation runs the scan.
    frmMain* startWith(const std::string& commandLine) {
        gProgramArguments = commandLine;
        navigator.showMainWindow();
        frmMain* w = mainWindow();
        EXPECT_TRUE(w && w->mAutoStart);
        w->Form_Activate();
        return w;
    }
};

TEST_F(UnattendedRun, FoundDuplicatesGoOnAsAfterStartAndRunOncePerRun) {
    // Slow media with too little space: the unattended run does not ask.
    gProfileName = "My Dups";
    basLoadProfile(ssProfile);
    gSlowNetwork = true;
    basSaveProfile(ssProfile);
    gProfileName.clear();
    disk.freeBytes = 0;
    const std::string global = read("global.settings");

    frmMain* first = startWith("My Dups");
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(gDuplicateCount, 1);  // one file beside its original
    EXPECT_EQ(gRunMode, rsCompleted);
    EXPECT_EQ(read("global.settings"), global);  // no saves before the scan

    // The window the driver showed is shown normally: the results of the scan.
    EXPECT_EQ(mainWindow(), nullptr);
    frmResults* results = resultsWindow();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    EXPECT_FALSE(results->isMinimized());

    // Closed, it brings back the main window with the profile; no second one.
    frmMain* back = closeResults();
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, first);
    EXPECT_TRUE(back->isVisible());
    EXPECT_FALSE(back->isMinimized());
    EXPECT_EQ(back->cboProfile->currentText(), QStringLiteral("My Dups"));
    EXPECT_FALSE(back->mAutoStart);
    int mainWindows = 0;
    for (QWidget* t : QApplication::topLevelWidgets()) {
        auto* m = qobject_cast<frmMain*>(t);
        if (m && m->isLoaded()) ++mainWindows;
    }
    EXPECT_EQ(mainWindows, 1);

    // Loaded again later in the run: no second scan.
    std::filesystem::remove(profilesDir() + "/My Dups.files");
    navigator.closeMainWindow();
    test::deleteDeferred();
    navigator.showMainWindow();
    frmMain* again = mainWindow();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->mAutoStart);
    again->Form_Activate();
    EXPECT_FALSE(exists("My Dups.files"));
    EXPECT_TRUE(ends.empty());
}

TEST_F(UnattendedRun, NoDuplicateEndsTheProgramWithStatusZero) {
    startWith("Unique");
    EXPECT_EQ(gDuplicateCount, 0);
    EXPECT_EQ(gRunMode, rsCompleted);
    EXPECT_TRUE(exists("Unique.files"));  // the driver saved the lists and the profile
    EXPECT_EQ(ends, (std::vector<int>{0}));
    EXPECT_TRUE(messages.messages().empty());
}

// The name keeps the bytes the system handed over: one that is not UTF-8 names its profile.
TEST_F(UnattendedRun, ANameNotInUtf8NamesItsProfile) {
    const char* argv[] = {"varnick", "caf\xE9", "Docs"};
    EXPECT_EQ(basJoinArguments(3, argv), "caf\xE9 Docs");
    EXPECT_EQ(basJoinArguments(1, argv), "");

    const std::string name = basJoinArguments(3, argv);
    writeProfile({.name = name, .dirs = {{home.path() + "/tree/unique", "I", "1", true}}});
    startWith(name);
    EXPECT_EQ(gProfileName, name);
    EXPECT_TRUE(exists(name + ".files"));  // scanned, and its lists saved under its name
    EXPECT_EQ(ends, (std::vector<int>{0}));
    EXPECT_TRUE(messages.messages().empty());
}

// The scan's start empties the log, but not of what the load of its profile and lists said:
// an unattended run leaves those lines for the user to read.
TEST_F(UnattendedRun, TheLogKeepsWhatTheLoadOfTheProfileSaid) {
    home.write("Profiles/Unique.profile", read("Unique.profile") +
                                              record("MatchNum", 0, "99999999999", "N") +
                                              record("Dir", 2, "/x\ny", "S"));
    home.write("Profiles/Unique.dir", "1,\"/data\",\"D\",-1\r\n");
    home.write("Profiles/Unique.files", "\"f\",1,10,,-2,0,0,\"\"\r\nbroken\r\n");
    startWith("Unique");
    EXPECT_EQ(ends, (std::vector<int>{0}));
    EXPECT_TRUE(messages.messages().empty()) << messages.prompts().front();
    const std::string log = home.read("varnick.log");
    for (const std::string& line :
         {std::string("Config setting MatchNum value \"99999999999\" is out of range, default -1 "
                      "used"),
          std::string("Config setting Dir slot 2 holds a tab or a line break, ignored"),
          "Files list '" + profilesDir() +
              "/Unique.files', line 2: not a file record. Line "
              "dropped"})
        EXPECT_TRUE(holds(log, " - " + line + "\r\n")) << line << "\n" << log;
    // The profile was written back whole, without the dropped entry.
    EXPECT_TRUE(holds(read("Unique.profile"), "MatchNum\t0\t-1\tN\r"));
    EXPECT_FALSE(holds(read("Unique.profile"), "Dir\t2\t"));
}

// A setting that the scan cannot use (whatever put it in memory) ends the unattended run at once:
// the reason goes to the log, no box waits for an answer, nothing is scanned, and the program
// ends with status 1.
TEST_F(UnattendedRun, ASettingTheScanCannotUseEndsTheRunWithItsReasonInTheLog) {
    gFileBufferSize = 100;  // below the smallest block the box accepts
    startWith("My Dups");
    EXPECT_EQ(ends, (std::vector<int>{1}));
    EXPECT_TRUE(messages.messages().empty()) << messages.prompts().front();
    EXPECT_FALSE(exists("My Dups.files"));
    EXPECT_TRUE(holds(home.read("varnick.log"),
                      " - Setting FileBufferSize has the value \"100\", which a scan cannot use. "
                      "The scan is not started.\r\n"))
        << home.read("varnick.log");
}

// Archive entries that cannot be extracted under a temp limit below one allocation unit: the
// unattended run says so in the log, shows no box, and finishes its scan.
TEST_F(UnattendedRun, ATempLimitBelowOneAllocationUnitIsLoggedWithoutABox) {
    home.write("tree/zipped/a.dat", std::string(100, 'a'));
    home.write("tree/zipped/b.dat", std::string(100, 'a'));
    test::writeZip(home.path() + "/tree/zipped/pair.zip",
                   {{"x.txt", std::string(100, 'z')}, {"y.txt", std::string(100, 'z')}});
    writeProfile({.name = "Zipped", .dirs = {{home.path() + "/tree/zipped", "I", "1", true}}});
    gProfileName = "Zipped";
    ASSERT_TRUE(basLoadProfile(ssProfile));
    gProcessZip = true;
    basSaveProfile(ssProfile);
    gProfileName.clear();
    gTransferMaxDiskSpace = 1;
    gTransferMaxDiskSpaceMeasure = "KB";

    startWith("Zipped");
    EXPECT_TRUE(messages.messages().empty()) << messages.prompts().front();
    EXPECT_EQ(gRunMode, rsCompleted);
    EXPECT_EQ(gDuplicateCount, 1);  // the two files outside the archive
    EXPECT_TRUE(holds(home.read("varnick.log"),
                      "Temp directory Full. File not extracted from Zip or compared. The temp "
                      "space limit of 1 KB is below one allocation unit"))
        << home.read("varnick.log");
}

TEST_F(UnattendedRun, ANameWithoutAProfileLeavesTheWindowMinimizedWithNoProfile) {
    for (const char* name : {"Missing", "tree/dups", "../Profiles/Unique", ".."}) {
        SCOPED_TRACE(name);
        gAutoStartArmed = false;  // a new run of the program
        const std::set<std::string> filesBefore = profileFiles();
        frmMain* w = startWith(name);
        EXPECT_EQ(mainWindow(), w);
        EXPECT_TRUE(w->isMinimized());
        EXPECT_TRUE(gProfileName.empty());
        EXPECT_EQ(w->cboProfile->listIndex(), -1);
        EXPECT_TRUE(w->sbarStatus->isHidden());  // shown only while a profile is current
        EXPECT_EQ(profileFiles(), filesBefore);
        EXPECT_TRUE(ends.empty());
        EXPECT_TRUE(messages.messages().empty());
        navigator.closeMainWindow();
        test::deleteDeferred();
    }
}

}  // namespace
}  // namespace varnick
