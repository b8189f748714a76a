// The file-types dialog: types and their patterns added, edited and deleted in the table, and
// the types that cannot be deleted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "common/paths.h"
#include "common/tables.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/form.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"
#include "ui/common/dialog_exchange.h"
#include "ui/setup/frmAddFileType.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using toolkit::Windows;

// Delivers every pending deferred-delete event at once, so objects scheduled with deleteLater are
// destroyed before the next case opens another dialog; the tests call it after each unload.
void deleteDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Collects the item texts in list order; an empty list gives an empty QStringList, which the cases
// compare with their expected patterns.
QStringList lines(const toolkit::ListBox* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Each test gets a fresh test home, a profile directory inside it and the default global file
// types in slots 1 to 5; TearDown unloads any dialog a test left open.
class FileTypes : public ::testing::Test {
  protected:
    void SetUp() override {
        gProgramDir = home.path();
        gProfilesDir = home.path() + "/Profiles";
        // The profile directory is created here so that saveProfile can write profiles into it.
        fs::create_directories(gProfilesDir);
        basDefaultProfile(ssGlobal, "");  // All files, Music, Video, Documents, Images
    }
    void TearDown() override {
        // Unloading here, then flushing deletions, also clears away the dialog of a test that
        // stopped on a failed assertion before its own unload.
        Windows::unload<frmAddFileType>();
        deleteDeferred();
    }
    // The dialog reads its starting type from gDialogValue1, and the tests later read the same
    // global back as the type the dialog returns on Close or Esc.
    frmAddFileType* open(int32_t type) {
        gDialogValue1 = type;
        return Windows::load<frmAddFileType>();
    }
    // A saved profile whose directory list holds these file types.
    void saveProfile(int32_t slot, const std::string& name,
                     const std::vector<std::string>& includeExtensions) {
        // Directory entries start at index 1, one include entry per types string, and an exclude
        // entry follows the last one. For example, {"*.txt", "4"} gives entry 1 "*.txt", entry 2
        // "4" and entry 3 the exclusion. Putting the name into gProfileNameList at the slot is
        // what lets the delete check find this profile.
        gProfileName = name;
        gProfileDirs.redim(128, false);
        int32_t i = 1;
        for (const std::string& types : includeExtensions)
            gProfileDirs[i++] = ProfileDirSpec{home.path(), ieInclude, types, true};
        gProfileDirs[i] = ProfileDirSpec{home.path() + "/x", ieExclude, "", false};
        basSaveProfile(ssProfile);
        gProfileNameList[slot] = name;
    }
    // Matches on item data, the type number, not on position, because positions shift once a type
    // is deleted; when nothing matches, the selection is left as it was.
    void select(frmAddFileType* w, int32_t type) {
        for (int i = 0; i < w->lstDescription->count(); ++i)
            if (w->lstDescription->listItemData(i) == type) w->lstDescription->setListIndex(i);
    }

    test::TestHome home;
    test::ScriptedMessageService messages;
};

TEST_F(FileTypes, OpensAtTheTypeGivenAndShowsItsPatterns) {
    struct Case {
        int32_t given;
        int line;
        QStringList patterns;
    };
    const Case cases[] = {
        {2, 1, {"*.MP3", "*.WMA", "*.OGG", "*.AAC"}},
        {1, 0, {"*.*"}},
        {-1, -1, {}},
        {42, 0, {"*.*"}},  // a type not listed: the first line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        frmAddFileType* w = open(c.given);
        EXPECT_EQ(lines(w->lstDescription),
                  QStringList({"All files", "Music", "Video", "Documents", "Images"}));
        EXPECT_EQ(w->lstDescription->listIndex(), c.line);
        EXPECT_EQ(lines(w->lstFileExtensions), c.patterns);
        Windows::unload(w);
        deleteDeferred();
    }
    // Types above 10 are not listed.
    gFileTypeDescriptions[11] = "Eleventh";
    gFileTypesList[11] = "*.e";
    // Opening at -1 selects no line, so only the line count is checked.
    frmAddFileType* w = open(-1);
    EXPECT_EQ(w->lstDescription->count(), 5);
}

// Esc closes the dialog as Close does, returning the selected type (-1 for none), whichever
// control has the keyboard; the close box leaves the value as the caller set it.
TEST_F(FileTypes, EscClosesLikeCloseFromEveryControl) {
    using Control = QWidget* (*)(frmAddFileType*);
    // The control is reached through a function because the widgets exist only after the dialog is
    // loaded.
    struct Case {
        int32_t given;
        const char* what;
        Control control;
        int32_t returned;
    };
    const Case cases[] = {
        {3, "descriptions", [](frmAddFileType* w) -> QWidget* { return w->lstDescription; }, 3},
        {3, "patterns", [](frmAddFileType* w) -> QWidget* { return w->lstFileExtensions; }, 3},
        {2, "Close", [](frmAddFileType* w) -> QWidget* { return w->cmdClose; }, 2},
        {2, "a button",
         [](frmAddFileType* w) -> QWidget* {
             return w->cmdAddorDelete[frmAddFileType::kDeletePattern];
         },
         2},
        {-1, "no type", [](frmAddFileType* w) -> QWidget* { return w->cmdClose; }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frmAddFileType* w = open(c.given);
        // The window must be shown and active for setFocus to take, and for the Esc key to go
        // through the dialog's real key handling.
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QWidget* control = c.control(w);
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        // Overwriting the value after opening lets the test tell whether Esc wrote a return value:
        // for the case with no type, -1 comes back instead of 99.
        gDialogValue1 = 99;
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_EQ(Windows::find<frmAddFileType>(), nullptr);
        EXPECT_EQ(gDialogValue1, c.returned);
        deleteDeferred();
    }

    // Closing the window itself leaves the 99 untouched and shows no message, unlike Esc or Close.
    frmAddFileType* w = open(3);
    gDialogValue1 = 99;
    w->close();
    EXPECT_EQ(Windows::find<frmAddFileType>(), nullptr);
    EXPECT_EQ(gDialogValue1, 99);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(FileTypes, AddsATypeInTheFirstFreeSlotAndAsksForItsName) {
    // Slot 6 has a pattern but no description, so it counts as free; taking the slot clears its
    // pattern.
    gFileTypesList[6] = "*.old";  // left in a free slot
    messages.input("Scans");
    frmAddFileType* w = open(-1);
    w->cmdAddorDelete_Click(frmAddFileType::kAddType);
    EXPECT_EQ(messages.inputPrompts(), std::vector<std::string>{"Enter new Description"});
    EXPECT_EQ(gFileTypeDescriptions[6], "Scans");
    EXPECT_EQ(gFileTypesList[6], "");
    EXPECT_EQ(w->lstDescription->listIndex(), 5);
    EXPECT_EQ(w->lstDescription->item(5)->text(), QStringLiteral("Scans"));
    EXPECT_EQ(w->lstDescription->listItemData(5), 6);
    EXPECT_TRUE(lines(w->lstFileExtensions).isEmpty());

    // Cancelling the name keeps "New Item".
    w->cmdAddorDelete_Click(frmAddFileType::kAddType);
    EXPECT_EQ(gFileTypeDescriptions[7], "New Item");
    EXPECT_EQ(w->lstDescription->item(6)->text(), QStringLiteral("New Item"));

    // A full table grows by 50 slots, both lists alike.
    for (int32_t i = 1; i <= 50; ++i)
        if (gFileTypeDescriptions[i].empty()) gFileTypeDescriptions[i] = "T";
    messages.input("Fifty-one");
    w->cmdAddorDelete_Click(frmAddFileType::kAddType);
    EXPECT_EQ(gFileTypeDescriptions.ubound(), 100);
    EXPECT_EQ(gFileTypesList.ubound(), 100);
    EXPECT_EQ(gFileTypeDescriptions[51], "Fifty-one");
    EXPECT_EQ(w->lstDescription->listItemData(w->lstDescription->listIndex()), 51);
    w->cmdClose_Click();
    // Close returns the type that is selected, here the one just added.
    EXPECT_EQ(gDialogValue1, 51);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(FileTypes, TheAllFilesTypeAndTypesOfSavedProfilesAreNotDeleted) {
    // A directory entry whose types field is "4" links type 4 to profile Pictures.
    saveProfile(3, "Pictures", {"*.txt", "4"});
    saveProfile(1, "Other", {"*.doc", " 2.6 "});  // read as the walk reads it: type 3
    // The current profile uses type 5 without having been saved with it.
    gProfileDirs[1] = ProfileDirSpec{home.path(), ieInclude, "5", true};

    struct Case {
        int32_t type;
        std::string refusal;  // "" = deleted
    };
    // The order matters: the refusals come first, and the deletions of 5 and 2 follow; each case
    // picks its type through select.
    const Case cases[] = {
        {1, "Can't delete the 'All files' file type"},
        {4, "Can't delete file type as it's linked to profile 'Pictures'"},
        {3, "Can't delete file type as it's linked to profile 'Other'"},
        {5, ""},
        {2, ""},
    };
    frmAddFileType* w = open(-1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        messages.clear();
        select(w, c.type);
        // The patterns are captured before the delete, to show that deleting a type leaves the
        // pattern list on screen as it was.
        const QStringList shown = lines(w->lstFileExtensions);
        const std::string description = gFileTypeDescriptions[c.type];
        const int count = w->lstDescription->count();
        w->cmdAddorDelete_Click(frmAddFileType::kDeleteType);
        if (!c.refusal.empty()) {
            EXPECT_EQ(messages.prompts(), std::vector<std::string>{c.refusal});
            EXPECT_EQ(gFileTypeDescriptions[c.type], description);
            EXPECT_EQ(w->lstDescription->count(), count);
        } else {
            EXPECT_TRUE(messages.messages().empty());
            EXPECT_EQ(gFileTypeDescriptions[c.type], "");
            EXPECT_EQ(gFileTypesList[c.type], "");
            EXPECT_EQ(w->lstDescription->count(), count - 1);
            EXPECT_EQ(w->lstDescription->listIndex(), -1);
            EXPECT_EQ(lines(w->lstFileExtensions), shown);  // left as it was
        }
    }
    // Nothing selected: nothing happens.
    messages.clear();
    // After the last deletion no line is selected, so this delete does nothing and shows no
    // message.
    w->cmdAddorDelete_Click(frmAddFileType::kDeleteType);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(FileTypes, AProfileFileThatCannotBeReadStopsTheDelete) {
    // A profile name with no file behind it makes the check fail. The error is reported, and the
    // type and its line stay.
    gProfileNameList[2] = "Gone";  // listed, but its file is missing
    frmAddFileType* w = open(3);
    w->cmdAddorDelete_Click(frmAddFileType::kDeleteType);
    ASSERT_EQ(messages.prompts().size(), 1u);
    // Only the procedure name in the error prompt is checked.
    EXPECT_NE(messages.prompts()[0].find("Procedure error in 'cmdAddorDelete_Click'"),
              std::string::npos);
    EXPECT_EQ(gFileTypeDescriptions[3], "Video");
    EXPECT_EQ(w->lstDescription->count(), 5);
}

TEST_F(FileTypes, PatternsAreAddedEditedAndDeleted) {
    struct Case {
        std::string answer;
        QString line;  // the new last line
        std::string stored;
    };
    const std::string images = "*.gif;*.tif;*.tiff;*.pcx;*.jpg;*.jpeg;*.bmp";
    // A rebuild writes the lines as shown: upper-cased, the new one as typed.
    const std::string shown = "*.GIF;*.TIF;*.TIFF;*.PCX;*.JPG;*.JPEG;*.BMP";
    const Case cases[] = {
        {".png", "*.png", shown + ";*.png"},
        {"png", "*.png", shown + ";*.png"},
        {"*.png", "*.png", shown + ";*.png"},
        {"*.Webp", "*.Webp", shown + ";*.Webp"},  // the case typed, until shown again
        {"", "*.???", images},                    // Cancel: the line stays, nothing stored
        {"*", "*.???", images},                   // nothing left: as Cancel
        {"*.", "*.???", images},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The stored list is reset for each case because every add that is accepted rebuilds it
        // from the lines shown.
        gFileTypesList[5] = images;
        frmAddFileType* w = open(5);
        messages.input(c.answer);
        w->cmdAddorDelete_Click(frmAddFileType::kAddPattern);
        EXPECT_EQ(messages.inputPrompts().back(), "Enter new file type");
        // Eight lines: the seven image patterns plus the line just added.
        EXPECT_EQ(w->lstFileExtensions->count(), 8);
        EXPECT_EQ(w->lstFileExtensions->item(7)->text(), c.line);
        EXPECT_EQ(gFileTypesList[5], c.stored);
        Windows::unload(w);
        deleteDeferred();
    }

    // A cancelled "*.???" joins the patterns at the next rebuild of the type.
    frmAddFileType* w = open(2);
    w->cmdAddorDelete_Click(frmAddFileType::kAddPattern);
    w->lstFileExtensions->setListIndex(1);
    w->cmdAddorDelete_Click(frmAddFileType::kDeletePattern);
    EXPECT_EQ(gFileTypesList[2], "*.MP3;*.OGG;*.AAC;*.???");

    // Editing a line by double click.
    messages.input("flac");
    w->lstFileExtensions->setListIndex(0);
    w->lstFileExtensions_DblClick();
    EXPECT_EQ(gFileTypesList[2], "*.flac;*.OGG;*.AAC;*.???");

    // The patterns of type 1 cannot be deleted, but added to.
    select(w, 1);
    w->lstFileExtensions->setListIndex(0);
    w->cmdAddorDelete_Click(frmAddFileType::kDeletePattern);
    EXPECT_EQ(messages.prompts().back(), "Can't delete the 'All files' file type");
    EXPECT_EQ(gFileTypesList[1], "*.*");
    messages.input("txt");
    w->cmdAddorDelete_Click(frmAddFileType::kAddPattern);
    EXPECT_EQ(gFileTypesList[1], "*.*;*.txt");
}

// After type 4 is deleted, no type is selected. Adding, editing and deleting a pattern then change
// neither the lines nor the stored table, and ask no questions; Close returns -1.
TEST_F(FileTypes, PatternsNeedASelectedType) {
    frmAddFileType* w = open(4);
    select(w, 4);
    w->cmdAddorDelete_Click(frmAddFileType::kDeleteType);  // type 4 is not in use
    ASSERT_EQ(w->lstDescription->listIndex(), -1);
    const QStringList shown = lines(w->lstFileExtensions);
    // The table is copied so that the whole array can be compared afterwards.
    const VbArray<std::string> before = gFileTypesList;

    messages.input("png");
    w->cmdAddorDelete_Click(frmAddFileType::kAddPattern);
    w->lstFileExtensions->setListIndex(0);
    w->lstFileExtensions_DblClick();
    w->cmdAddorDelete_Click(frmAddFileType::kDeletePattern);
    EXPECT_EQ(lines(w->lstFileExtensions), shown);
    EXPECT_EQ(gFileTypesList.vec(), before.vec());
    EXPECT_TRUE(messages.inputPrompts().empty());
    w->cmdClose_Click();
    EXPECT_EQ(gDialogValue1, -1);
}

TEST_F(FileTypes, DescriptionsAreEditedByDoubleClick) {
    // Type 1 cannot be deleted, but its description can be renamed.
    frmAddFileType* w = open(1);
    messages.input("Everything");
    w->lstDescription_DblClick();
    EXPECT_EQ(gFileTypeDescriptions[1], "Everything");
    EXPECT_EQ(w->lstDescription->item(0)->text(), QStringLiteral("Everything"));

    select(w, 2);
    // No answer is queued here, so the description stays "Music"; the prompt is still recorded,
    // which makes two prompts in all.
    w->lstDescription_DblClick();  // Cancel
    EXPECT_EQ(gFileTypeDescriptions[2], "Music");
    EXPECT_EQ(messages.inputPrompts(),
              std::vector<std::string>({"Enter new Description", "Enter new Description"}));
    w->cmdClose_Click();
    EXPECT_EQ(gDialogValue1, 2);
    EXPECT_EQ(Windows::find<frmAddFileType>(), nullptr);
}

// A description or pattern holding a TAB or a line break could not be stored in the global
// settings: it is refused with its message, as a directory path is, and nothing changes.
TEST_F(FileTypes, ATextWithATabOrALineBreakIsRefused) {
    // Each case tries the same text first as the description of type 2, then as its first pattern;
    // both prompts are expected in that order.
    for (const char* odd : {"A\tB", "A\nB", "A\rB"}) {
        SCOPED_TRACE(odd);
        frmAddFileType* w = open(2);
        messages.clear();
        messages.input(odd);
        w->lstDescription_DblClick();
        EXPECT_EQ(gFileTypeDescriptions[2], "Music");
        EXPECT_EQ(w->lstDescription->item(1)->text(), QStringLiteral("Music"));

        messages.input(std::string("*.") + odd);
        w->lstFileExtensions->setListIndex(0);
        w->lstFileExtensions_DblClick();
        // The stored list stays lower-case and the line keeps its upper-cased display, showing
        // that the refused edit changed neither.
        EXPECT_EQ(gFileTypesList[2], "*.mp3;*.wma;*.ogg;*.aac");
        EXPECT_EQ(w->lstFileExtensions->item(0)->text(), QStringLiteral("*.MP3"));
        EXPECT_EQ(
            messages.prompts(),
            (std::vector<std::string>{"File type description " + std::string(odd) +
                                          " cannot be stored: it holds a tab or a line break",
                                      "File type *." + std::string(odd) +
                                          " cannot be stored: it holds a tab or a line break"}));
        Windows::unload(w);
        deleteDeferred();
    }
}

}  // namespace
}  // namespace varnick
