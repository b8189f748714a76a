// The directory-entry dialog: adding and editing include, exclude and pair entries, the
// checks of their directories, and the file-types and directory-browser dialogs it opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "common/paths.h"
#include "common/tables.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/tree.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"
#include "ui/common/dialog_exchange.h"
#include "ui/setup/frmAddFileType.h"
#include "ui/setup/frmDirTree.h"
#include "ui/setup/frmGetDirName.h"
#include "ui/setup/modDirTree.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using toolkit::Windows;

// Drives the directory-entry dialog frmGetDirName through its controls and click handlers, then
// checks the profile's directory list gProfileDirs. Each test starts from a temporary home that
// serves as the program directory, the default profile with its file types, an empty list of 128
// slots, and directories a, b and c to pick. The dialog reads gDialogValue1 while it loads: -1
// adds a new entry and a slot number edits that entry. The browser and file-types dialogs run
// modally, so tests script them with zero-delay timers that fire inside their event loops.
// deleteDeferred flushes pending deferred deletions, so an unloaded window is really gone before
// the next one loads.
void deleteDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds an entry in field order: directory, kind code, file types, recurse. The tests use "I" for
// include, "E" for exclude, and "1" and "2" for the two members of a pair, which sit in
// consecutive slots.
ProfileDirSpec dirEntry(const std::string& dir, const char* kind, const std::string& types,
                        bool recurse) {
    return ProfileDirSpec{dir, kind, types, recurse};
}

// Shared fixture; messages records every message the dialog shows, so a test can check that none
// appeared or that exactly one did.
class DirectoryDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        gProgramDir = home.path();
        gProfilesDir = home.path() + "/Profiles";
        fs::create_directories(gProfilesDir);
        basDefaultProfile(ssGlobal, "");  // the five default file types
        gProfileName = "P";
        // Redimensioned without keeping entries, so every test starts from empty slots 1 to 128,
        // the size the growth tests count from.
        gProfileDirs.redim(128, false);
        for (const char* d : {"a", "b", "c"}) fs::create_directories(home.path() + "/" + d);
        a = home.path() + "/a";
        b = home.path() + "/b";
        c = home.path() + "/c";
        // The browser lists only the temporary home as a drive, so its tree holds a, b and c.
        setDriveListSource([this] { return std::vector<std::string>{home.path()}; });
    }
    // Unloads any dialog a test left open, including a browser or file-types dialog, then flushes
    // the deletions and restores the real drive list.
    void TearDown() override {
        Windows::unload<frmDirTree>();
        Windows::unload<frmAddFileType>();
        Windows::unload<frmGetDirName>();
        deleteDeferred();
        setDriveListSource(nullptr);
    }
    // Sets the value first because the dialog reads gDialogValue1 while it loads.
    frmGetDirName* open(int32_t value) {
        gDialogValue1 = value;
        return Windows::load<frmGetDirName>();
    }
    bool isOpen() const { return Windows::find<frmGetDirName>() != nullptr; }
    // Selects the whole field before typing, so the keys replace the shown type description
    // instead of adding to it.
    static void type(frmGetDirName* w, const QString& text) {
        w->cboFileTypeList->lineEdit()->selectAll();
        QTest::keyClicks(w->cboFileTypeList->lineEdit(), text);
    }
    // True if any of the three kind options can be clicked: the tests expect them enabled for a
    // new entry and disabled when an entry is edited.
    static bool optionsEnabled(frmGetDirName* w) {
        bool any = false;
        for (int i = 0; i < 3; ++i) any = any || w->optIncludeExclude->option(i)->isEnabled();
        return any;
    }

    test::TestHome home;
    test::ScriptedMessageService messages;
    std::string a, b, c;
};

TEST_F(DirectoryDialog, AddsEachKindOfEntry) {
    // One row per kind: what to set in the dialog and the two slots it should fill. slot2 stays
    // empty except for a pair.
    struct Case {
        const char* what;
        int kind;
        std::string first, second;
        bool recurse;
        int typeItem;      // item of the type combo chosen; -1 types the patterns
        QString patterns;  // typed
        ProfileDirSpec slot1, slot2;
    };
    const Case cases[] = {
        {"include with a type",
         frmGetDirName::kInclude,
         a,
         "",
         true,
         1,
         "",
         dirEntry(a, "I", "2", true),
         {}},
        {"include with patterns",
         frmGetDirName::kInclude,
         a,
         "",
         false,
         -1,
         "*.txt;*.md",
         dirEntry(a, "I", "*.txt;*.md", false),
         {}},
        {"exclude", frmGetDirName::kExclude, b, "", false, 3, "", dirEntry(b, "E", "", false), {}},
        {"pair", frmGetDirName::kPair, a, b, true, 0, "", dirEntry(a, "1", "", true),
         dirEntry(b, "2", "", true)},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // Each case starts from an empty list, so every new entry lands in slot 1.
        gProfileDirs.redim(128, false);
        frmGetDirName* w = open(-1);
        EXPECT_TRUE(optionsEnabled(w));
        EXPECT_EQ(w->cboFileTypeList->listIndex(), 0);  // a new entry starts at the first type
        // Only a pair shows the second directory box, and only an include shows the type list and
        // its edit button; the next three checks follow that.
        w->optIncludeExclude->setSelected(t.kind);
        EXPECT_EQ(w->fraDir2->isHidden(), t.kind != frmGetDirName::kPair);
        EXPECT_EQ(w->cboFileTypeList->isHidden(), t.kind != frmGetDirName::kInclude);
        EXPECT_EQ(w->cmdEditTypes->isHidden(), t.kind != frmGetDirName::kInclude);
        w->txtDirectory[0]->setText(QString::fromStdString(t.first));
        w->txtDirectory[1]->setText(QString::fromStdString(t.second));
        w->chkScanSubdir->setChecked(t.recurse);
        if (t.typeItem >= 0) {
            w->cboFileTypeList->setListIndex(t.typeItem);
        } else {
            type(w, t.patterns);
            EXPECT_EQ(w->cboFileTypeList->listIndex(), -1);  // typing leaves no item selected
        }
        // OK saves, closes and resets gDialogValue1 to -1 after an add; the list keeps its 128
        // slots because slot 1 was free.
        w->cmdOK_Click();
        EXPECT_FALSE(isOpen());
        EXPECT_EQ(gDialogValue1, -1);
        // Combo item 1 stores type number "2", and the exclude case picked item 3 but still stores
        // no types, because only an include keeps them.
        EXPECT_EQ(gProfileDirs[1], t.slot1);
        EXPECT_EQ(gProfileDirs[2], t.slot2);
        EXPECT_EQ(gProfileDirs.ubound(), 128);
        deleteDeferred();
    }
    // No case may show a message, since every directory given exists.
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(DirectoryDialog, ANewEntryTakesTheFirstFreeSlotAndGrowsAFullList) {
    gProfileDirs[1] = dirEntry(a, "I", "1", true);
    gProfileDirs[3] = dirEntry(c, "E", "", false);
    frmGetDirName* w = open(-1);
    // Slot 2 is the first empty one, so the exclude takes it and leaves slot 3 alone.
    w->optIncludeExclude->setSelected(frmGetDirName::kExclude);
    w->txtDirectory[0]->setText(QString::fromStdString(b));
    w->cmdOK_Click();
    // Recurse comes out true although the test never ticked it: the box starts ticked for a new
    // entry.
    EXPECT_EQ(gProfileDirs[2], dirEntry(b, "E", "", true));
    EXPECT_EQ(gProfileDirs[3], dirEntry(c, "E", "", false));
    deleteDeferred();

    // Slots 1 to 128 used: the list grows to 193 and the entry takes 129.
    for (int32_t i = 1; i <= 128; ++i) gProfileDirs[i] = dirEntry(a, "I", "1", true);
    w = open(-1);
    // Kind and type are left as the dialog opens them: include with the first listed type, stored
    // as "1".
    w->txtDirectory[0]->setText(QString::fromStdString(c));
    w->cmdOK_Click();
    EXPECT_EQ(gProfileDirs.ubound(), 193);
    EXPECT_EQ(gProfileDirs[129], dirEntry(c, "I", "1", true));
    EXPECT_EQ(gProfileDirs[128], dirEntry(a, "I", "1", true));
    deleteDeferred();

    // A pair in the last slot grows the list for its second member.
    gProfileDirs.redim(128, false);
    // Only slot 128 is free now.
    for (int32_t i = 1; i <= 127; ++i) gProfileDirs[i] = dirEntry(a, "I", "1", true);
    w = open(-1);
    w->optIncludeExclude->setSelected(frmGetDirName::kPair);
    w->txtDirectory[0]->setText(QString::fromStdString(b));
    w->txtDirectory[1]->setText(QString::fromStdString(c));
    // Member 1 fits in slot 128, but member 2 needs slot 129, which exists only after the list
    // grows to 193.
    w->cmdOK_Click();
    EXPECT_EQ(gProfileDirs.ubound(), 193);
    EXPECT_EQ(gProfileDirs[128], dirEntry(b, "1", "", true));
    EXPECT_EQ(gProfileDirs[129], dirEntry(c, "2", "", true));
}

TEST_F(DirectoryDialog, EditsShowTheEntryAndKeepItsKind) {
    gProfileDirs[1] = dirEntry(a, "I", "2", false);
    gProfileDirs[2] = dirEntry(b, "I", "*.txt;*.md", true);
    gProfileDirs[3] = dirEntry(c, "E", "", true);
    gProfileDirs[4] = dirEntry(a, "1", "", false);
    gProfileDirs[5] = dirEntry(b, "2", "kept", false);
    gProfileDirs[6] = dirEntry(c, "I", "42", true);  // a type the combo does not list

    // Each case opens one slot. For a pair, secondSlot names member 2's slot, and member 1 is read
    // from the slot just before it.
    struct Case {
        const char* what;
        int32_t slot;
        int kind;
        QString first, second;
        int typeItem;  // -1: no item, the patterns in the field
        QString field;
        std::string newFirst;
        ProfileDirSpec expectFirst;
        int32_t secondSlot;
        ProfileDirSpec expectSecond;
    };
    const QString qa = QString::fromStdString(a), qb = QString::fromStdString(b),
                  qc = QString::fromStdString(c);
    // Stored type 2 shows as item 1, "Music". Type 42 has no item, so the dialog falls back to
    // item 0, "All files", and saving then writes type "1".
    const Case cases[] = {
        {"include with a type",
         1,
         frmGetDirName::kInclude,
         qa,
         "",
         1,
         "Music",
         c,
         dirEntry(c, "I", "2", false),
         0,
         {}},
        {"include with patterns",
         2,
         frmGetDirName::kInclude,
         qb,
         "",
         -1,
         "*.txt;*.md",
         b,
         dirEntry(b, "I", "*.txt;*.md", true),
         0,
         {}},
        {"exclude",
         3,
         frmGetDirName::kExclude,
         qc,
         "",
         0,
         "All files",
         a,
         dirEntry(a, "E", "", true),
         0,
         {}},
        {"pair from its first member", 4, frmGetDirName::kPair, qa, qb, 0, "All files", c,
         dirEntry(c, "1", "", false), 5, dirEntry(b, "2", "kept", false)},
        {"pair from its second member", 5, frmGetDirName::kPair, qa, qb, 0, "All files", c,
         dirEntry(c, "1", "", false), 5, dirEntry(b, "2", "kept", false)},
        {"a type not listed: the first item",
         6,
         frmGetDirName::kInclude,
         qc,
         "",
         0,
         "All files",
         c,
         dirEntry(c, "I", "1", true),
         0,
         {}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        // The list is restored after each case, so every case edits the same six entries.
        const VbArray<ProfileDirSpec> before = gProfileDirs;
        frmGetDirName* w = open(t.slot);
        EXPECT_EQ(w->optIncludeExclude->selected(), t.kind);
        // Editing keeps the kind: all three options are disabled.
        EXPECT_FALSE(optionsEnabled(w));
        EXPECT_EQ(w->txtDirectory[0]->text(), t.first);
        EXPECT_EQ(w->txtDirectory[1]->text(), t.second);
        EXPECT_EQ(w->fraDir2->isHidden(), t.kind != frmGetDirName::kPair);
        EXPECT_EQ(w->cboFileTypeList->isHidden(), t.kind != frmGetDirName::kInclude);
        EXPECT_EQ(w->chkScanSubdir->isChecked(), gProfileDirs[t.slot].RecurseSubDirs);
        if (t.kind == frmGetDirName::kInclude) {
            EXPECT_EQ(w->cboFileTypeList->listIndex(), t.typeItem);
            EXPECT_EQ(w->cboFileTypeList->currentText(), t.field);
        }

        // Only the first directory changes. Types, recurse and the pair's member 2, including its
        // "kept" types, must come back as stored.
        w->txtDirectory[0]->setText(QString::fromStdString(t.newFirst));
        w->cmdOK_Click();
        EXPECT_FALSE(isOpen());
        EXPECT_EQ(gDialogValue1, t.slot);  // left as it was after a save
        // A pair edited from either member writes member 1 at secondSlot - 1. Opened at slot 4 or
        // at slot 5, both cases expect c in slot 4 and slot 5 unchanged.
        const int32_t first = t.secondSlot ? t.secondSlot - 1 : t.slot;
        EXPECT_EQ(gProfileDirs[first], t.expectFirst);
        if (t.secondSlot) {
            EXPECT_EQ(gProfileDirs[t.secondSlot], t.expectSecond);
        }
        deleteDeferred();
        gProfileDirs = before;
    }
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(DirectoryDialog, PatternsTypedAsAListedTypeStoreThatTypesNumber) {
    // Typed text equal to a listed type's patterns stores that type's number instead. The match is
    // exact, so another order or another letter case keeps the text.
    struct Case {
        QString typed;
        std::string stored;
    };
    const Case cases[] = {
        {"*.mp3;*.wma;*.ogg;*.aac", "2"},
        {"*.wma;*.mp3;*.ogg;*.aac", "*.wma;*.mp3;*.ogg;*.aac"},  // another order: the text
        {"*.*", "1"},
        {"*.MP3;*.wma;*.ogg;*.aac", "*.MP3;*.wma;*.ogg;*.aac"},  // character for character
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.typed.toStdString());
        // Empty list each time, so the entry is always in slot 1.
        gProfileDirs.redim(128, false);
        frmGetDirName* w = open(-1);
        w->txtDirectory[0]->setText(QString::fromStdString(a));
        type(w, t.typed);
        w->cmdOK_Click();
        EXPECT_EQ(gProfileDirs[1].IncludeExtensions, t.stored);
        deleteDeferred();
    }
}

TEST_F(DirectoryDialog, ADirectoryThatDoesNotExistKeepsTheDialogOpen) {
    const std::string missing = home.path() + "/missing";
    // offending is the box the message must name and the focus must reach: 0 for the first box, 1
    // for the second.
    struct Case {
        int kind;
        std::string first, second;
        int offending;
    };
    // A path that passes through an existing directory still fails where its end does not exist.
    const Case cases[] = {
        {frmGetDirName::kInclude, missing, "", 0},
        {frmGetDirName::kExclude, home.path() + "/a/../nothing", "", 0},
        {frmGetDirName::kPair, a, missing, 1},
        {frmGetDirName::kPair, missing, a, 0},
        {frmGetDirName::kPair, a, "", 1},  // the second directory of a pair is required
        // Relative directories, although the working directory holds them.
        {frmGetDirName::kInclude, "a", "", 0},
        {frmGetDirName::kExclude, "./b", "", 0},
        {frmGetDirName::kPair, a, "c", 1},
    };
    // One stored entry lets each check show that a refused save leaves the whole list untouched.
    gProfileDirs[1] = dirEntry(c, "I", "1", true);
    const VbArray<ProfileDirSpec> before = gProfileDirs;
    // With home as the working directory the relative cases would resolve, so their refusal shows
    // that a relative path is refused even when it exists from there.
    const test::WorkingDirectory working(home.path());  // where "a", "b" and "c" are
    for (const Case& t : cases) {
        SCOPED_TRACE(t.first + " / " + t.second);
        messages.clear();
        frmGetDirName* w = open(-1);
        w->optIncludeExclude->setSelected(t.kind);
        w->txtDirectory[0]->setText(QString::fromStdString(t.first));
        w->txtDirectory[1]->setText(QString::fromStdString(t.second));
        w->cmdOK_Click();
        // Exactly one message, naming the offending text as typed; for the pair with an empty
        // second box, the name in the message is empty.
        ASSERT_EQ(messages.prompts().size(), 1u);
        const std::string& bad = t.offending ? t.second : t.first;
        EXPECT_EQ(messages.prompts()[0], "Directory " + bad + " doesn't exist");
        EXPECT_TRUE(isOpen());
        // Focus moves to the box that failed, so the user can correct it there.
        EXPECT_EQ(w->focusWidget(), w->txtDirectory[static_cast<size_t>(t.offending)]);
        EXPECT_EQ(gProfileDirs.vec(), before.vec());
        // Unloaded by hand because a failed OK leaves the dialog open.
        Windows::unload(w);
        deleteDeferred();
    }
    // A file is not a directory.
    const std::string file = home.write("a/file.txt", "x");
    frmGetDirName* w = open(-1);
    w->txtDirectory[0]->setText(QString::fromStdString(file));
    w->cmdOK_Click();
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(gProfileDirs.vec(), before.vec());
}

// Existing directories whose paths hold a TAB, CR or LF: a settings file could not hold them,
// so the dialog refuses them with a message and stays open.
TEST_F(DirectoryDialog, ADirectoryPathWithATabOrALineBreakIsRefused) {
    const VbArray<ProfileDirSpec> before = gProfileDirs;
    // Each name is created as a real directory, so the existence check passes and only the tab or
    // line-break check can refuse it.
    for (const char* name : {"tab\there", "cr\rhere", "lf\nhere"}) {
        const std::string odd = home.path() + "/" + name;
        fs::create_directories(odd);
        // Box 0 is tested as an include with the odd path first; box 1 as a pair with a valid
        // first box, so the odd second box is the only fault.
        for (const int offending : {0, 1}) {
            SCOPED_TRACE(std::string(name) + " in box " + std::to_string(offending));
            messages.clear();
            frmGetDirName* w = open(-1);
            w->optIncludeExclude->setSelected(offending ? frmGetDirName::kPair
                                                        : frmGetDirName::kInclude);
            w->txtDirectory[0]->setText(QString::fromStdString(offending ? a : odd));
            w->txtDirectory[1]->setText(QString::fromStdString(odd));
            w->cmdOK_Click();
            ASSERT_EQ(messages.prompts().size(), 1u);
            EXPECT_EQ(
                messages.prompts()[0],
                "Directory " + odd + " cannot be stored: its path holds a tab or a line break");
            EXPECT_TRUE(isOpen());
            EXPECT_EQ(w->focusWidget(), w->txtDirectory[static_cast<size_t>(offending)]);
            EXPECT_EQ(gProfileDirs.vec(), before.vec());
            Windows::unload(w);
            deleteDeferred();
        }
    }
}

// Typed patterns holding a TAB or a line break could not be stored in the profile either.
TEST_F(DirectoryDialog, TypedPatternsWithATabOrALineBreakAreRefused) {
    const VbArray<ProfileDirSpec> before = gProfileDirs;
    for (const char* odd : {"*.a\t*.b", "*.a\n*.b", "*.a\r*.b"}) {
        SCOPED_TRACE(odd);
        messages.clear();
        frmGetDirName* w = open(-1);
        w->txtDirectory[0]->setText(QString::fromStdString(a));
        w->cboFileTypeList->setListIndex(-1);  // no listed type: the patterns as typed
        // Set directly rather than typed, so the control characters reach the field unchanged.
        w->cboFileTypeList->lineEdit()->setText(QString::fromLatin1(odd));
        w->cmdOK_Click();
        // Exactly one message, quoting the patterns as they were set.
        EXPECT_EQ(messages.prompts(),
                  (std::vector<std::string>{"File types " + std::string(odd) +
                                            " cannot be stored: it holds a tab or a line break"}));
        EXPECT_TRUE(isOpen());
        EXPECT_EQ(gProfileDirs.vec(), before.vec());
        Windows::unload(w);
        deleteDeferred();
    }
}

TEST_F(DirectoryDialog, CancelAndAnEmptyDirectoryChangeNothing) {
    gProfileDirs[1] = dirEntry(a, "I", "1", true);
    const VbArray<ProfileDirSpec> before = gProfileDirs;

    frmGetDirName* w = open(1);
    // An empty directory is not an error: OK closes with no message, stores nothing and resets
    // gDialogValue1 to -1, as Cancel does.
    w->txtDirectory[0]->setText(QString());
    w->cmdOK_Click();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(gDialogValue1, -1);
    deleteDeferred();

    w = open(1);
    w->txtDirectory[0]->setText(QString::fromStdString(b));
    // Cancel discards the new text and also resets gDialogValue1.
    w->cmdCancel_Click();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(gDialogValue1, -1);
    deleteDeferred();

    // The close box saves nothing and leaves the value as the caller set it.
    w = open(1);
    w->txtDirectory[0]->setText(QString::fromStdString(b));
    w->close();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(gDialogValue1, 1);
    // Across all three closings, slot 1 still holds its entry.
    EXPECT_EQ(gProfileDirs.vec(), before.vec());
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(DirectoryDialog, ChangingTheKindOfANewEntryResetsTheFileType) {
    frmGetDirName* w = open(-1);
    // Item 3 is chosen, then the kind is switched away and back, which must return the type to
    // item 0.
    w->cboFileTypeList->setListIndex(3);
    w->optIncludeExclude->setSelected(frmGetDirName::kExclude);
    w->optIncludeExclude->setSelected(frmGetDirName::kInclude);
    EXPECT_EQ(w->cboFileTypeList->listIndex(), 0);
    EXPECT_EQ(w->cboFileTypeList->currentText(), QStringLiteral("All files"));
}

TEST_F(DirectoryDialog, BrowseOpensTheBrowserAtTheBoxesDirectory) {
    frmGetDirName* w = open(-1);
    w->txtDirectory[0]->setText(QString::fromStdString(a));
    std::string openedAt;
    // cmdBrowse_Click returns only when the browser closes, so this zero-delay timer fires inside
    // it. It records where the browser opened, picks c and confirms.
    QTimer::singleShot(0, [&] {
        frmDirTree* browser = Windows::find<frmDirTree>();
        ASSERT_NE(browser, nullptr);
        openedAt = browser->currentDirectory();
        browser->treeDir_NodeClick(browser->treeDir->node(QString::fromStdString(c)));
        browser->cmdOK_Click();
    });
    w->cmdBrowse_Click(0);
    // The browser opened at the box's text, and its choice replaced that text.
    EXPECT_EQ(openedAt, a);
    EXPECT_EQ(w->txtDirectory[0]->text().toStdString(), c);

    // Cancel leaves the box alone.
    QTimer::singleShot(0, [] { Windows::find<frmDirTree>()->cmdCancel_Click(); });
    w->cmdBrowse_Click(0);
    EXPECT_EQ(w->txtDirectory[0]->text().toStdString(), c);

    // The second box has its own button.
    w->optIncludeExclude->setSelected(frmGetDirName::kPair);
    QTimer::singleShot(0, [&] {
        frmDirTree* browser = Windows::find<frmDirTree>();
        browser->treeDir_NodeClick(browser->treeDir->node(QString::fromStdString(b)));
        browser->cmdOK_Click();
    });
    // Button 1 fills only the second box; the first keeps c.
    w->cmdBrowse_Click(1);
    EXPECT_EQ(w->txtDirectory[1]->text().toStdString(), b);
    EXPECT_EQ(w->txtDirectory[0]->text().toStdString(), c);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(DirectoryDialog, TheFileTypesDialogChoosesTheType) {
    frmGetDirName* w = open(-1);
    w->cboFileTypeList->setListIndex(2);  // Video, type 3

    // The type chosen there is selected here.
    int openedWith = 0;
    // The file-types dialog also runs inside the call. It opens on the type this dialog passes,
    // and its choice comes back when it closes.
    QTimer::singleShot(0, [&] {
        frmAddFileType* types = Windows::find<frmAddFileType>();
        ASSERT_NE(types, nullptr);
        // The type number of its selected row, expected to be 3, the type of combo item 2.
        openedWith = types->lstDescription->listItemData(types->lstDescription->listIndex());
        types->lstDescription->setListIndex(3);  // Documents, type 4
        types->cmdClose_Click();
    });
    w->cmdEditTypes_Click();
    EXPECT_EQ(openedWith, 3);
    // The combo re-selects by type number: item 3 carries type 4.
    EXPECT_EQ(w->cboFileTypeList->listIndex(), 3);
    EXPECT_EQ(w->cboFileTypeList->listItemData(3), 4);

    // A type deleted there (the close box keeps the value this dialog passed): no selection.
    QTimer::singleShot(0, [] {
        frmAddFileType* types = Windows::find<frmAddFileType>();
        // Deletes the selected type, the number 4 that this dialog passed in.
        types->cmdAddorDelete_Click(frmAddFileType::kDeleteType);
        types->close();
    });
    w->cmdEditTypes_Click();
    // Type 4's description is emptied, the combo drops to four items, and with the passed type
    // gone nothing is selected.
    EXPECT_EQ(gFileTypeDescriptions[4], "");
    EXPECT_EQ(w->cboFileTypeList->count(), 4);
    EXPECT_EQ(w->cboFileTypeList->listIndex(), -1);

    // Typed patterns: the dialog opens with no type; left with none, the first item.
    type(w, QStringLiteral("*.txt"));
    bool openedWithNone = false;
    QTimer::singleShot(0, [&] {
        frmAddFileType* types = Windows::find<frmAddFileType>();
        openedWithNone = types->lstDescription->listIndex() == -1;
        types->cmdClose_Click();
    });
    w->cmdEditTypes_Click();
    EXPECT_TRUE(openedWithNone);
    // Closed with nothing chosen, the combo goes back to its first item.
    EXPECT_EQ(w->cboFileTypeList->listIndex(), 0);
    EXPECT_TRUE(messages.messages().empty());
}

}  // namespace
}  // namespace varnick
