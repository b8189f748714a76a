// The main window's settings: into the controls and back, the criteria lock, the checks of
// edited values with their messages, the memory label and the temp directory.
#include <QTest>

#include "common/paths.h"
#include "main_window_fixture.h"
#include "platform/toolkit/tab_strip.h"
#include "support/ui_input.h"

namespace varnick {
namespace {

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
        {"NCS", "xe xe xd ", true}, {"CS", "-e xe xd ", true}, {"C", "-e xe xd ", true},
        {"NS", "xe -d xe ", false}, {"N", "xe -e -e ", false}, {"S", "-e -d xe ", false},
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
    // Start is enabled after a load even with no criterion saved; any change recomputes it.
    EXPECT_EQ(criteria(w), "-e -e -e ");
    EXPECT_TRUE(w->cmdStart->isEnabled());

    QCheckBox* name = w->chkMatchingOption[0];
    QCheckBox* content = w->chkMatchingOption[1];
    QCheckBox* size = w->chkMatchingOption[2];
    content->setChecked(true);
    EXPECT_EQ(criteria(w), "-e xe xd ");
    EXPECT_TRUE(w->chkSlowNetwork->isEnabled());
    EXPECT_TRUE(w->cmdStart->isEnabled());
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

    // A relative path typed into the box shows as the directory it names.
    w->txtTempPath->setText(QStringLiteral("./cache/"));
    w->txtTempPath_LostFocus();
    EXPECT_EQ(w->txtTempPath->text().toStdString(), home.path() + "/cache");
    EXPECT_TRUE(messages.messages().empty());

    // Saved straight from the box (no focus change on the way), and into the file.
    w->txtTempPath->setText(QStringLiteral("cache//"));
    ASSERT_TRUE(w->basSaveControlValues(ssGlobal));
    EXPECT_EQ(gTempPath, home.path() + "/cache");
    basSaveProfile(ssGlobal);
    gTempPath = "changed";
    basLoadProfile("GLOBAL");
    EXPECT_EQ(gTempPath, home.path() + "/cache");
    std::filesystem::current_path(cwd);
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

TEST_F(MainWindowSettings, TextThatDoesNotReadStopsTheCopyBeforeAnythingIsWritten) {
    writeProfile({.name = "Photos"});
    frmMain* w = showMain();
    choose(w, "MyDocs");
    const std::string profileBefore = read("MyDocs.profile");
    const std::string globalBefore = read("global.settings");
    const std::string descBefore = gProfileDesc;
    w->txtDescription->setText(QStringLiteral("not to be written"));

    const struct {
        QLineEdit* frmMain::*box;
        const char* text;
        const char* reason;
    } cases[] = {
        {&frmMain::txtMaximumSize, "big", "Type mismatch"},
        {&frmMain::txtMinimumSize, "99999999999", "Overflow"},
        {&frmMain::txtMaxDiskSpace, "3000000000", "Overflow"},
        {&frmMain::txtNumberOfFileBuffers, "", "Type mismatch"},
        {&frmMain::txtTempPath, "/tmp/tab\there", "cannot be stored"},
    };
    for (const auto& c : cases) {
        QLineEdit* box = w->*c.box;
        const QString good = box->text();
        box->setText(QString::fromLatin1(c.text));

        // Start, a profile change and Exit.
        const std::function<void()> actions[] = {[&] { w->cmdStart_Click(); },
                                                 [&] { choose(w, "Photos"); },
                                                 [&] { w->cmdExit_Click(); }};
        for (const auto& act : actions) {
            messages.clear();
            act();
            ASSERT_EQ(messages.messages().size(), 1u) << c.text;
            EXPECT_NE(messages.messages()[0].prompt.find(c.reason), std::string::npos)
                << messages.messages()[0].prompt;
            EXPECT_EQ(gProfileName, "MyDocs");
            EXPECT_EQ(gProfileDesc, descBefore);
            EXPECT_EQ(read("MyDocs.profile"), profileBefore);
            EXPECT_EQ(read("global.settings"), globalBefore);
            EXPECT_FALSE(exists("MyDocs.files"));
            EXPECT_TRUE(ends.empty());
            EXPECT_EQ(toolkit::Windows::find<frmMain>(), w);
            EXPECT_EQ(w->cboProfile->currentText(), QStringLiteral("MyDocs"));
        }
        box->setText(good);
    }
}

}  // namespace
}  // namespace varnick
