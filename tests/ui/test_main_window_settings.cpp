// The main window's settings: into the controls and back, the criteria lock, the checks of
// edited values with their messages, the memory label and the temp directory.
#include <QTabBar>
#include <QTest>

#include "common/paths.h"
#include "main_window_fixture.h"
#include "platform/toolkit/tab_strip.h"
#include "support/ui_input.h"

namespace varnick {
namespace {

using test::holds;
using test::MainWindowFixture;

class MainWindowSettings : public MainWindowFixture {
  protected:
    // The states of the three criteria boxes: ticked and enabled.
    static std::string criteria(const frmMain* w) {
        std::string s;
        for (const QCheckBox* box : w->chkMatchingOption) {
            s += box->isChecked() ? 'x' : '-';
            s += box->isEnabled() ? 'e' : 'd';
            s += ' ';
        }
        return s;
    }
};

TEST_F(MainWindowSettings, LoadedCriteriaTickAndLockTheBoxes) {
    const struct {
        const char* saved;
        const char* boxes;  // Name, Content, Size: ticked (x) and enabled (e)
        bool contentOptions;
    } cases[] = {
        {"NCS", "xe xe xd ", true},
        {"CS", "-e xe xd ", true},
        {"C", "-e xe xd ", true},
        {"NS", "xe -d xe ", false},
        {"N", "xe -e -e ", false},
        {"S", "-e -d xe ", false},
        // Read as the scan reads them, ignoring case; none of the letters: content.
        {"cn", "xe xe xd ", true},
        {"s", "-e -d xe ", false},
        {"X", "-e xe xd ", true},
    };
    for (const auto& c : cases)
        writeProfile({.name = std::string("P") + c.saved, .criteria = c.saved});
    frmMain* w = showMain();
    for (const auto& c : cases) {
        choose(w, QStringLiteral("P") + QString::fromLatin1(c.saved));
        EXPECT_EQ(criteria(w), c.boxes) << c.saved;
        EXPECT_EQ(w->chkSlowNetwork->isEnabled(), c.contentOptions) << c.saved;
        EXPECT_EQ(w->txtContentMatchingPercent->isEnabled(), c.contentOptions) << c.saved;
        EXPECT_TRUE(w->cmdStart->isEnabled());
    }
}

TEST_F(MainWindowSettings, CriteriaLockOneAnotherAndStartNeedsOne) {
    writeProfile({.name = "Empty", .criteria = ""});
    frmMain* w = showMain();
    choose(w, "Empty");
    // A profile saved without a criterion is read with the default one, content, which the
    // scan then uses; any change recomputes Start.
    EXPECT_EQ(gMatchingCriteria, "C");
    EXPECT_EQ(criteria(w), "-e xe xd ");
    EXPECT_TRUE(w->chkSlowNetwork->isEnabled());
    EXPECT_TRUE(w->cmdStart->isEnabled());

    QCheckBox* name = w->chkMatchingOption[0];
    QCheckBox* content = w->chkMatchingOption[1];
    QCheckBox* size = w->chkMatchingOption[2];
    content->setChecked(false);
    EXPECT_EQ(criteria(w), "-e -e -e ");
    EXPECT_FALSE(w->chkSlowNetwork->isEnabled());
    EXPECT_FALSE(w->txtContentMatchingPercent->isEnabled());
    EXPECT_FALSE(w->cmdStart->isEnabled());
    size->setChecked(true);
    EXPECT_EQ(criteria(w), "-e -d xe ");
    EXPECT_TRUE(w->cmdStart->isEnabled());
    size->setChecked(false);
    name->setChecked(true);
    EXPECT_EQ(criteria(w), "xe -e -e ");
    EXPECT_TRUE(w->cmdStart->isEnabled());

    // Copied back in the order N, C, S.
    content->setChecked(true);
    ASSERT_TRUE(w->basSaveControlValues(ssProfile));
    EXPECT_EQ(gMatchingCriteria, "NCS");
}

TEST_F(MainWindowSettings, ControlsAreCopiedBackIntoTheSettings) {
    frmMain* w = showMain();
    // With no profile only the global controls are copied.
    w->txtDescription->setText(QStringLiteral("ignored"));
    w->txtNumberOfFileBuffers->setText(QStringLiteral("750"));
    ASSERT_TRUE(w->basSaveControlValues(ssBoth));
    EXPECT_EQ(gNumberOfFileBuffers, 750);
    EXPECT_NE(gProfileDesc, "ignored");

    choose(w, "MyDocs");
    w->txtDescription->setText(QStringLiteral("Docs"));
    w->chkZip->setChecked(true);
    w->chkScanHiddenSystem[1]->setChecked(true);
    w->txtMinimumSize->setText(QStringLiteral("2.5"));  // halves to the even whole number
    w->cboSizeMeasure[0]->setListIndex(1);
    w->txtMaximumSize->setText(QStringLiteral("3.5"));
    w->txtContentMatchingPercent->setText(QStringLiteral("90"));
    w->txtFileBufferSize->setText(QStringLiteral("4096"));
    w->chkTransferLocally->setChecked(false);
    w->txtMaxDiskSpace->setText(QStringLiteral("7"));
    w->cboSizeMeasure[2]->setListIndex(3);
    w->txtTempPath->setText(QStringLiteral("/var/tmp"));
    ASSERT_TRUE(w->basSaveControlValues(ssProfile));
    EXPECT_EQ(gProfileDesc, "Docs");
    EXPECT_TRUE(gProcessZip);
    EXPECT_TRUE(gScanSystemFiles);
    EXPECT_EQ(gMinimumSize, 2);
    EXPECT_EQ(gMinimumSizeMeasure, "KB");
    EXPECT_EQ(gMaximumSize, 4);
    EXPECT_EQ(gContentMatchingPercent, 90);
    EXPECT_EQ(gFileBufferSize, 8192);  // the global part was not asked for
    ASSERT_TRUE(w->basSaveControlValues(ssGlobal));
    EXPECT_EQ(gFileBufferSize, 4096);
    EXPECT_FALSE(gTransferFileLocally);
    EXPECT_EQ(gTransferMaxDiskSpace, 7);
    EXPECT_EQ(gTransferMaxDiskSpaceMeasure, "GB");
    EXPECT_EQ(gTempPath, "/var/tmp");
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(MainWindowSettings, ValidationMessagesRefuseAndKeepTheFocus) {
    frmMain* w = showMain();
    choose(w, "MyDocs");  // Content ticked: the percent box is enabled
    using Handler = void (frmMain::*)(bool&);
    const struct {
        QLineEdit* frmMain::*box;
        Handler validate;
        const char* text;
        const char* message;  // "" = accepted
    } cases[] = {
        {&frmMain::txtFileBufferSize, &frmMain::txtFileBufferSize_Validate, "8k",
         "File buffer size must be numeric"},
        {&frmMain::txtFileBufferSize, &frmMain::txtFileBufferSize_Validate, "255",
         "You must have a file buffer >= 256"},
        {&frmMain::txtFileBufferSize, &frmMain::txtFileBufferSize_Validate, "256", ""},
        {&frmMain::txtFileBufferSize, &frmMain::txtFileBufferSize_Validate, "32768", ""},
        {&frmMain::txtFileBufferSize, &frmMain::txtFileBufferSize_Validate, "32769",
         "You must have a file buffer <  32768"},
        {&frmMain::txtNumberOfFileBuffers, &frmMain::txtNumberOfFileBuffers_Validate, "",
         "Number of buffers must be numeric"},
        {&frmMain::txtNumberOfFileBuffers, &frmMain::txtNumberOfFileBuffers_Validate, "0",
         "You must have a file buffer > 0"},
        {&frmMain::txtNumberOfFileBuffers, &frmMain::txtNumberOfFileBuffers_Validate, "1", ""},
        {&frmMain::txtNumberOfFileBuffers, &frmMain::txtNumberOfFileBuffers_Validate, "100000", ""},
        {&frmMain::txtNumberOfFileBuffers, &frmMain::txtNumberOfFileBuffers_Validate, "100001",
         "You must have a file buffer <  100000"},
        {&frmMain::txtMaxDiskSpace, &frmMain::txtMaxDiskSpace_Validate, "ten",
         "Maximum disk space size must be numeric"},
        {&frmMain::txtMaxDiskSpace, &frmMain::txtMaxDiskSpace_Validate, "-5", ""},
        {&frmMain::txtMaximumSize, &frmMain::txtMaximumSize_Validate, "2 GB",
         "Maximum size must be numeric"},
        {&frmMain::txtMaximumSize, &frmMain::txtMaximumSize_Validate, "0",
         "Maximum size must be greater then 0"},
        {&frmMain::txtMaximumSize, &frmMain::txtMaximumSize_Validate, " 1 ", ""},
        {&frmMain::txtMinimumSize, &frmMain::txtMinimumSize_Validate, "x",
         "Minimum size must be numeric"},
        {&frmMain::txtMinimumSize, &frmMain::txtMinimumSize_Validate, "-1",
         "Minimum size must not be less than 0"},
        {&frmMain::txtMinimumSize, &frmMain::txtMinimumSize_Validate, "0", ""},
    };
    for (const auto& c : cases) {
        messages.clear();
        (w->*c.box)->setText(QString::fromLatin1(c.text));
        bool cancel = false;
        (w->*c.validate)(cancel);
        const bool refused = *c.message != '\0';
        EXPECT_EQ(cancel, refused) << c.text;
        if (refused) {
            ASSERT_EQ(messages.messages().size(), 1u) << c.text;
            EXPECT_EQ(messages.messages()[0].prompt, c.message);
            EXPECT_EQ(messages.messages()[0].style, vbOKOnly);
        } else {
            EXPECT_TRUE(messages.messages().empty()) << c.text;
        }
    }

    // A size measure must be chosen; the focus goes back to the list.
    w->tabMain->setCurrentTab(1);
    messages.clear();
    w->cboSizeMeasure[2]->setListIndex(-1);
    bool cancel = false;
    w->cboSizeMeasure_Validate(2, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(messages.prompts(), (std::vector<std::string>{"Must specify a Size measure"}));
    EXPECT_TRUE(w->cboSizeMeasure[2]->hasFocus());

    // The percent box is checked when it has lost the focus; it takes the focus back.
    const struct {
        const char* text;
        bool refused;
    } percents[] = {{"49", true}, {"50", false}, {"100", false}, {"101", true}, {"", true}};
    w->tabMain->setCurrentTab(0);
    for (const auto& p : percents) {
        w->txtContentMatchingPercent->setText(QStringLiteral("75"));
        w->txtMinimumSize->setFocus();
        messages.clear();
        w->txtContentMatchingPercent->setText(QString::fromLatin1(p.text));
        w->txtContentMatchingPercent_LostFocus();
        EXPECT_EQ(messages.messages().size(), p.refused ? 1u : 0u) << p.text;
        if (p.refused) {
            EXPECT_EQ(messages.messages()[0].prompt,
                      "Content matching percent must be between 50 and 100");
            EXPECT_TRUE(w->txtContentMatchingPercent->hasFocus()) << p.text;
        }
    }
}

TEST_F(MainWindowSettings, RefusedValueKeepsTheFocusAndCancelsTheClickThatTookIt) {
    frmMain* w = showMain();
    choose(w, "MyDocs");
    const std::string profileBefore = read("MyDocs.profile");
    w->txtMinimumSize->setFocus();
    w->txtMinimumSize->setText(QStringLiteral("lots"));

    test::clickThroughWindow(w->cmdStart);
    EXPECT_EQ(messages.prompts(), (std::vector<std::string>{"Minimum size must be numeric"}));
    EXPECT_EQ(QApplication::focusWidget(), w->txtMinimumSize);
    EXPECT_EQ(read("MyDocs.profile"), profileBefore);  // Start did not run
    EXPECT_EQ(toolkit::Windows::find<frmScanStatus>(), nullptr);
}

TEST_F(MainWindowSettings, PercentBoxTakesDigitsOnly) {
    frmMain* w = showMain();
    choose(w, "MyDocs");
    QLineEdit* box = w->txtContentMatchingPercent;
    box->clear();
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("7x5"));
    EXPECT_EQ(box->text(), QStringLiteral("75"));
    QTest::keyClick(box, Qt::Key_Backspace);  // dropped too
    EXPECT_EQ(box->text(), QStringLiteral("75"));
    QTest::keyClicks(box, QStringLiteral("-0.1"));
    EXPECT_EQ(box->text(), QStringLiteral("750"));  // three characters at most
}

TEST_F(MainWindowSettings, MemoryLabelFollowsTheBufferBoxes) {
    frmMain* w = showMain();
    const struct {
        const char* size;
        const char* buffers;
        const char* label;
    } cases[] = {
        {"8192", "500", "3.9MB"},  {"32768", "100000", "3125.0MB"},
        {"256", "1", "0.0MB"},     {"abc", "500", "0.0MB"},  // not a number: unchanged
        {"8192", "0", "3.9MB"},  // 8192 with 500 buffers, then 0 buffers: unchanged
        {"1048576", "3", "3.0MB"},
    };
    for (const auto& c : cases) {
        w->txtFileBufferSize->setText(QString::fromLatin1(c.size));
        w->txtNumberOfFileBuffers->setText(QString::fromLatin1(c.buffers));
        EXPECT_EQ(w->labBufferSizeMB->text(), QString::fromLatin1(c.label))
            << c.size << " " << c.buffers;
    }
}

TEST_F(MainWindowSettings, TempPathLosesItsLastSlashAndAMissingOneIsCreatedOnYes) {
    frmMain* w = showMain();
    w->tabMain->setCurrentTab(1);
    const std::string missing = home.path() + "/cache";
    w->txtTempPath->setText(QString::fromStdString(missing + "/"));
    messages.answer(vbNo);
    w->txtTempPath_LostFocus();
    EXPECT_EQ(w->txtTempPath->text(), QString::fromStdString(missing));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].prompt, "\"" + missing + "\" does not exists. Create it?");
    EXPECT_EQ(messages.messages()[0].style, vbYesNo);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(w->txtTempPath->hasFocus());

    messages.clear();
    messages.answer(vbYes);
    w->txtTempPath_LostFocus();
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    messages.clear();
    w->txtTempPath_LostFocus();  // exists now: no question
    EXPECT_TRUE(messages.messages().empty());

    // A parent that does not exist: the directory cannot be made.
    w->txtTempPath->setText(QString::fromStdString(home.path() + "/no/such"));
    messages.answer(vbYes);
    w->txtTempPath_LostFocus();
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_NE(messages.messages()[1].prompt.find("txtTempPath_LostFocus"), std::string::npos);

    // The local-copies box takes the working temp directory from the box.
    w->chkTransferLocally->setChecked(!w->chkTransferLocally->isChecked());
    EXPECT_EQ(gTempDir, home.path() + "/no/such");
}

TEST_F(MainWindowSettings, TheTempPathIsStoredAbsoluteWithoutItsLastSlash) {
    frmMain* w = showMain();
    w->tabMain->setCurrentTab(1);
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(home.path());
    std::filesystem::create_directories(home.path() + "/cache");

    // A path typed with a "/" at its end, or "." components, shows as the directory it names.
    w->txtTempPath->setText(QString::fromStdString(home.path() + "/./cache/"));
    w->txtTempPath_LostFocus();
    EXPECT_EQ(w->txtTempPath->text().toStdString(), home.path() + "/cache");
    EXPECT_TRUE(messages.messages().empty());

    // Saved straight from the box (no focus change on the way), and into the file.
    w->txtTempPath->setText(QString::fromStdString(home.path() + "/cache//"));
    ASSERT_TRUE(w->basSaveControlValues(ssGlobal));
    EXPECT_EQ(gTempPath, home.path() + "/cache");
    basSaveProfile(ssGlobal);
    gTempPath = "changed";
    basLoadProfile("GLOBAL");
    EXPECT_EQ(gTempPath, home.path() + "/cache");
    std::filesystem::current_path(cwd);
}

// After Yes, a path that is no usable directory (it names a file, or lies below one) gives the
// procedure-error message and the focus comes back; nothing is made, and no command stores it.
TEST_F(MainWindowSettings, ATempPathThatIsNoDirectoryIsRefusedAfterYes) {
    frmMain* w = showMain();
    w->tabMain->setCurrentTab(1);
    const std::string file = home.write("a-file", "x");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {file, "File already exists(58)."},
        {file + "/sub", "Path not found(76)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string globalBefore = read("global.settings");
        w->txtTempPath->setText(QString::fromStdString(c.path));
        messages.clear();
        messages.answer(vbYes);
        w->cmdStart->setFocus();
        w->txtTempPath_LostFocus();
        EXPECT_EQ(messages.prompts(),
                  (std::vector<std::string>{"\"" + c.path + "\" does not exists. Create it?",
                                            "Procedure error in 'txtTempPath_LostFocus'. Reason:" +
                                                std::string(c.reason)}));
        EXPECT_EQ(QApplication::focusWidget(), w->txtTempPath);
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        messages.clear();
        w->cmdExit_Click();
        EXPECT_TRUE(ends.empty());
        EXPECT_EQ(read("global.settings"), globalBefore);
        ASSERT_EQ(messages.prompts().size(), 1u);
    }
}

// A temp path holding a TAB, CR or LF could not be stored: the box refuses it when it loses
// the focus, without offering to create it.
TEST_F(MainWindowSettings, TempPathWithATabOrALineBreakIsRefused) {
    frmMain* w = showMain();
    w->tabMain->setCurrentTab(1);
    for (const char* name : {"tab\there", "cr\rhere", "lf\nhere"}) {
        const std::string odd = home.path() + "/" + name;
        messages.clear();
        w->txtTempPath->setText(QString::fromStdString(odd));
        w->txtTempPath_LostFocus();
        ASSERT_EQ(messages.messages().size(), 1u) << name;
        EXPECT_EQ(messages.messages()[0].prompt,
                  "Directory " + odd + " cannot be stored: its path holds a tab or a line break");
        EXPECT_EQ(messages.messages()[0].style, vbOKOnly);
        EXPECT_TRUE(w->txtTempPath->hasFocus());
        EXPECT_FALSE(std::filesystem::exists(odd));
    }
}

// Start, a profile change and Exit apply every check of the settings, each with its own
// message; the refused box's tab is shown with the focus in the box, and nothing else happens.
TEST_F(MainWindowSettings, CommandsApplyEveryCheckAndShowTheRefusedBox) {
    writeProfile({.name = "Photos"});
    frmMain* w = showMain();
    choose(w, "MyDocs");  // Content ticked: the percent box is enabled
    const std::string profileBefore = read("MyDocs.profile");
    const std::string globalBefore = read("global.settings");
    const std::string descBefore = gProfileDesc;
    w->txtDescription->setText(QStringLiteral("not to be written"));

    const struct {
        QLineEdit* frmMain::*box;
        const char* text;
        const char* message;
        int tab;
    } cases[] = {
        {&frmMain::txtContentMatchingPercent, "497",
         "Content matching percent must be between 50 and 100", 0},
        {&frmMain::txtContentMatchingPercent, "0",
         "Content matching percent must be between 50 and 100", 0},
        {&frmMain::txtMinimumSize, "-5", "Minimum size must not be less than 0", 0},
        {&frmMain::txtMinimumSize, "99999999999",
         "Minimum size must not be greater than 2147483647", 0},
        {&frmMain::txtMaximumSize, "big", "Maximum size must be numeric", 0},
        {&frmMain::txtMaximumSize, "0", "Maximum size must be greater then 0", 0},
        {&frmMain::txtNumberOfFileBuffers, "0", "You must have a file buffer > 0", 1},
        {&frmMain::txtNumberOfFileBuffers, "", "Number of buffers must be numeric", 1},
        {&frmMain::txtFileBufferSize, "0", "You must have a file buffer >= 256", 1},
        {&frmMain::txtFileBufferSize, "40000", "You must have a file buffer <  32768", 1},
        {&frmMain::txtMaxDiskSpace, "3000000000",
         "Maximum disk space size must not be greater than 2147483647", 1},
        {&frmMain::txtTempPath, "render", "Directory render doesn't exist", 1},
        {&frmMain::txtTempPath, "/tmp/tab\there",
         "Directory /tmp/tab\there cannot be stored: its path holds a tab or a line break", 1},
        // An existing path that is no directory the program can use is never stored.
        {&frmMain::txtTempPath, "/dev/null", "Unable to create temporary directory /dev/null", 1},
        {&frmMain::txtDescription, "two\tparts",
         "Description two\tparts cannot be stored: it holds a tab or a line break", 0},
        {&frmMain::txtDescription, "two\nlines",
         "Description two\nlines cannot be stored: it holds a tab or a line break", 0},
        {&frmMain::txtDescription, "cr\r",
         "Description cr\r cannot be stored: it holds a tab or a line break", 0},
    };
    const auto nothingElseHappened = [&] {
        EXPECT_EQ(gProfileName, "MyDocs");
        EXPECT_EQ(gProfileDesc, descBefore);
        EXPECT_EQ(read("MyDocs.profile"), profileBefore);
        EXPECT_EQ(read("global.settings"), globalBefore);
        EXPECT_FALSE(exists("MyDocs.files"));
        EXPECT_TRUE(ends.empty());
        EXPECT_EQ(toolkit::Windows::find<frmMain>(), w);
        EXPECT_EQ(toolkit::Windows::find<frmScanStatus>(), nullptr);
        EXPECT_EQ(w->cboProfile->currentText(), QStringLiteral("MyDocs"));
    };
    const std::function<void()> actions[] = {
        [&] { w->cmdStart_Click(); }, [&] { choose(w, "Photos"); }, [&] { w->cmdExit_Click(); }};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.message);
        QLineEdit* box = w->*c.box;
        const QString good = box->text();
        for (const auto& act : actions) {
            box->setText(good);
            w->tabMain->setCurrentTab(0);
            w->cmdStart->setFocus();
            box->setText(QString::fromLatin1(c.text));
            messages.clear();
            act();
            EXPECT_EQ(messages.prompts(), (std::vector<std::string>{c.message}));
            EXPECT_EQ(w->tabMain->currentTab(), c.tab);
            EXPECT_EQ(QApplication::focusWidget(), box);
            nothingElseHappened();
        }
        box->setText(good);
    }

    // A size measure must be chosen in each list.
    for (const int list : {1, 2}) {
        for (const auto& act : actions) {
            w->cboSizeMeasure[static_cast<size_t>(list)]->setListIndex(3);
            w->tabMain->setCurrentTab(0);
            w->cmdStart->setFocus();
            w->cboSizeMeasure[static_cast<size_t>(list)]->setListIndex(-1);
            messages.clear();
            act();
            EXPECT_EQ(messages.prompts(),
                      (std::vector<std::string>{"Must specify a Size measure"}));
            EXPECT_EQ(w->tabMain->currentTab(), list == 1 ? 0 : 1);
            EXPECT_EQ(QApplication::focusWidget(), w->cboSizeMeasure[static_cast<size_t>(list)]);
            nothingElseHappened();
        }
        w->cboSizeMeasure[static_cast<size_t>(list)]->setListIndex(3);
    }

    // A refused percent in the disabled box (Content unticked) cannot be mended there: the
    // setting keeps its value, and the rest is written.
    w->txtContentMatchingPercent->setText(QStringLiteral("497"));
    w->chkMatchingOption[1]->setChecked(false);
    ASSERT_FALSE(w->txtContentMatchingPercent->isEnabled());
    messages.clear();
    w->cmdExit_Click();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(ends, (std::vector<int>{0}));
    EXPECT_TRUE(holds(read("MyDocs.profile"), "ContentMatchingPercent\t0\t100\tN\r"));
    EXPECT_TRUE(holds(read("MyDocs.profile"), "Desc\t0\tnot to be written\tS\r"));
}

// A click on the other tab checks the box that has the focus, as leaving it does: a refusal
// keeps the page and the focus, and the tab does not change. So no refused value is written.
TEST_F(MainWindowSettings, AnotherTabIsShownOnlyWhenTheFocusedBoxPassesItsCheck) {
    frmMain* w = showMain();
    choose(w, "MyDocs");
    auto* bar = w->tabMain->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    const auto clickTab = [&](int tab) {
        test::clickThroughWindow(bar, Qt::LeftButton, bar->tabRect(tab).center());
    };
    const struct {
        QLineEdit* frmMain::*box;
        const char* bad;
        const char* message;
        const char* good;
    } cases[] = {
        {&frmMain::txtMinimumSize, "-5", "Minimum size must not be less than 0", "5"},
        {&frmMain::txtContentMatchingPercent, "497",
         "Content matching percent must be between 50 and 100", "90"},
        {&frmMain::txtNumberOfFileBuffers, "0", "You must have a file buffer > 0", "10"},
        {&frmMain::txtFileBufferSize, "40000", "You must have a file buffer <  32768", "4096"},
        {&frmMain::txtTempPath, "render", "Directory render doesn't exist", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad);
        QLineEdit* box = w->*c.box;
        const int tab = w->tabMain->tabHolding(box);
        ASSERT_GE(tab, 0);
        w->tabMain->setCurrentTab(tab);
        box->setFocus();
        const QString good = *c.good ? QString::fromLatin1(c.good) : box->text();
        box->setText(QString::fromLatin1(c.bad));
        messages.clear();
        clickTab(1 - tab);
        EXPECT_EQ(messages.prompts(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(w->tabMain->currentTab(), tab);
        EXPECT_TRUE(w->tabMain->page(tab)->isVisible());
        EXPECT_FALSE(w->tabMain->page(1 - tab)->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), box);

        box->setText(good);
        messages.clear();
        clickTab(1 - tab);
        EXPECT_TRUE(messages.messages().empty());
        EXPECT_EQ(w->tabMain->currentTab(), 1 - tab);
        EXPECT_TRUE(w->tabMain->page(1 - tab)->isVisible());
    }

    // The temp-path question: No keeps the page, Yes makes the directory and shows the other.
    const std::string missing = home.path() + "/cache";
    w->tabMain->setCurrentTab(1);
    w->txtTempPath->setFocus();
    w->txtTempPath->setText(QString::fromStdString(missing));
    messages.clear();
    messages.answer(vbNo);
    clickTab(0);
    EXPECT_EQ(messages.prompts(),
              (std::vector<std::string>{"\"" + missing + "\" does not exists. Create it?"}));
    EXPECT_EQ(w->tabMain->currentTab(), 1);
    EXPECT_EQ(QApplication::focusWidget(), w->txtTempPath);
    messages.answer(vbYes);
    clickTab(0);
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    EXPECT_EQ(w->tabMain->currentTab(), 0);

    // A refused percent also drops the click on Start that took the focus: one message, no scan.
    w->txtContentMatchingPercent->setFocus();
    w->txtContentMatchingPercent->setText(QStringLiteral("497"));
    const std::string profileBefore = read("MyDocs.profile");
    messages.clear();
    test::clickThroughWindow(w->cmdStart);
    EXPECT_EQ(messages.prompts(),
              (std::vector<std::string>{"Content matching percent must be between 50 and 100"}));
    EXPECT_EQ(QApplication::focusWidget(), w->txtContentMatchingPercent);
    EXPECT_EQ(read("MyDocs.profile"), profileBefore);
    EXPECT_EQ(toolkit::Windows::find<frmScanStatus>(), nullptr);

    // Mended, the values reach the files.
    w->txtContentMatchingPercent->setText(QStringLiteral("90"));
    messages.clear();
    w->cmdExit_Click();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(holds(read("global.settings"), "FileBufferSize\t0\t4096\tN\r"));
    EXPECT_TRUE(holds(read("global.settings"), "NumberOfFileBuffers\t0\t10\tN\r"));
    EXPECT_TRUE(holds(read("MyDocs.profile"), "MinimumSize\t0\t5\tN\r"));
    EXPECT_TRUE(holds(read("MyDocs.profile"), "ContentMatchingPercent\t0\t90\tN\r"));
}

// The mouse wheel changes a drop-down list only while the list has the focus, and never gives
// it the focus.
TEST_F(MainWindowSettings, TheWheelChangesADropDownListOnlyWithTheFocus) {
    writeProfile({.name = "Photos"});
    frmMain* w = showMain();
    choose(w, "MyDocs");
    w->txtDescription->setFocus();
    messages.clear();
    test::wheelOver(w->cboProfile, 1);  // towards "<New Profile>"
    EXPECT_EQ(gProfileName, "MyDocs");
    test::wheelOver(w->cboProfile, -1);  // towards "Photos"
    EXPECT_EQ(gProfileName, "MyDocs");
    EXPECT_EQ(w->cboProfile->currentText(), QStringLiteral("MyDocs"));
    EXPECT_TRUE(messages.inputBoxes().empty());  // no new-profile prompt
    EXPECT_EQ(QApplication::focusWidget(), w->txtDescription);

    w->tabMain->setCurrentTab(1);
    w->cboSizeMeasure[2]->setListIndex(3);  // GB
    w->txtTempPath->setFocus();
    test::wheelOver(w->cboSizeMeasure[2], 1);
    test::wheelOver(w->cboSizeMeasure[2], 1);
    EXPECT_EQ(w->cboSizeMeasure[2]->currentText(), QStringLiteral("GB"));
    EXPECT_EQ(QApplication::focusWidget(), w->txtTempPath);

    // With the focus the wheel works as usual.
    w->cboSizeMeasure[2]->setFocus();
    test::wheelOver(w->cboSizeMeasure[2], 1);
    EXPECT_EQ(w->cboSizeMeasure[2]->currentText(), QStringLiteral("MB"));
    EXPECT_TRUE(messages.messages().empty());
}

// The temp directory is absolute: a relative text is refused, also when the working directory
// holds such a folder.
TEST_F(MainWindowSettings, ARelativeTempPathIsRefused) {
    frmMain* w = showMain();
    w->tabMain->setCurrentTab(1);
    std::filesystem::create_directory(home.path() + "/render");
    const test::WorkingDirectory working(home.path());
    for (const char* text : {"render", "./render", "", "render/"}) {
        SCOPED_TRACE(text);
        w->txtTempPath->setText(QString::fromLatin1(text));
        w->txtMaxDiskSpace->setFocus();
        messages.clear();
        w->txtTempPath_LostFocus();
        EXPECT_EQ(messages.prompts(),
                  (std::vector<std::string>{"Directory " + std::string(text) + " doesn't exist"}));
        EXPECT_TRUE(w->txtTempPath->hasFocus());
    }
}

}  // namespace
}  // namespace varnick
