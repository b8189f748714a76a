// The results window's directory filters and pairs, and the directory-components dialog:
// filtering with and without sub-directories, an archive's entries with the directory that
// holds the archive, a lasting exclusion and a pair of directories written into the profile
// and honoured by the next scan, and the dialog's values in and out.
#include <QCheckBox>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <set>

#include "common/results_grid.h"
#include "engine/scan_values.h"
#include "grid_mouse.h"
#include "main_window_fixture.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/status_bar.h"
#include "platform/toolkit/tag.h"
#include "platform/toolkit/twips.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "support/results_files_fixture.h"
#include "support/scan_fixture.h"
#include "ui/common/dialog_exchange.h"
#include "ui/common/results_grid_state.h"
#include "ui/results/frmDirParent.h"
#include "ui/results/frmResults.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::MainWindowFixture;
using test::ResultsTree;
using toolkit::FlexGrid;
using toolkit::Windows;

bool holds(const std::string& file, const std::string& text) {
    return file.find(text) != std::string::npos;
}

std::string record(const std::string& key, int index, const std::string& value, const char* type) {
    return key + "\t" + std::to_string(index) + "\t" + value + "\t" + type + "\r";
}

const std::string kPairMessage =
    "You need to rerun this profile to exclude comparisions between these two directories.\r\n"
    "These exclusions have been saved to the profile.";

// The label of the row that shows text (the last one with it); -1 when none does.
int labelOf(const frmDirParent* d, const QString& text) {
    for (int i = static_cast<int>(d->labDirComponent.size()) - 1; i >= 0; --i)
        if (d->labDirComponent[static_cast<size_t>(i)]->isVisibleTo(d) || i == 0)
            if (d->labDirComponent[static_cast<size_t>(i)]->text() == text) return i;
    return -1;
}

QStringList labelTexts(const frmDirParent* d) {
    QStringList texts;
    for (size_t i = 0; i < d->labDirComponent.size(); ++i)
        if (i == 0 || d->labDirComponent[i]->isVisibleTo(d)) texts << d->labDirComponent[i]->text();
    return texts;
}

// Answers the directory-components dialog that the next handler opens: once the dialog has
// been activated (its row is built then), act does what the user does in it.
void answerDialog(std::function<void(frmDirParent*)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        frmDirParent* d = Windows::find<frmDirParent>();
        ASSERT_NE(d, nullptr) << "no directory-components dialog";
        EXPECT_TRUE(QTest::qWaitFor([d] { return !d->firstActivatePending(); }));
        act(d);
    });
}
void okWithWholePath() {
    answerDialog([](frmDirParent* d) { d->cmdOK->click(); });
}

// ---- The window on a tree of files listed as a scan leaves them -----------------------------

class ResultsFilterWindow : public MainWindowFixture, protected ResultsTree {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        gProfileName = "MyDocs";
        gContentMatchingPercent = 100;
        gMatchByName = false;
        gMatchBySize = gMatchByContent = true;
        treeRoot = home.path() + "/tree";
        fs::create_directories(treeRoot);
    }
    void TearDown() override {
        Windows::unload<frmDirParent>();
        Windows::unload<frmResults>();
        MainWindowFixture::TearDown();
    }

    // Three sets across the tree: one of a and b, one of a/sub and b, one of a2 (a sibling
    // whose name begins with "a") and b.
    void threeSets() {
        const int32_t a = dir("a"), sub = dir("a/sub"), a2 = dir("a2"), b = dir("b");
        file(a, "a-one", "1", 0, 1);
        file(b, "b-one", "1", 0, 1);
        file(sub, "sub-two", "2", 0, 2);
        file(b, "b-two", "2", 0, 2);
        file(a2, "a2-three", "3", 0, 3);
        file(b, "b-three", "3", 0, 3);
    }

    frmResults* open() {
        navigator.showResultsWindow();
        frmResults* w = Windows::find<frmResults>();
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_TRUE(QTest::qWaitFor([w] { return !w->tmrLayout.isActive(); }));
        return w;
    }

    static int rowOf(const FlexGrid* grid, const std::string& name) {
        for (int r = 1; r < grid->rows(); ++r)
            if (grid->rowData(r) >= 0 && gFileNames[grid->rowData(r)] == name) return r;
        return -1;
    }
    // Selects the entry of the file of that name as a click on it does.
    static void select(frmResults* w, const std::string& name, int entries = 1) {
        FlexGrid* grid = w->gridMatches;
        const int r = rowOf(grid, name);
        ASSERT_GE(r, 1) << name;
        grid->setRow(r);
        grid->setCol(1);
        grid->setRowSel(r + entries * gRowsPerFile - 1);
        grid->setColSel(grid->cols() - 1);
    }
    static std::set<std::string> shownNames(const FlexGrid* grid) {
        std::set<std::string> names;
        for (int r = 1; r < grid->rows(); ++r)
            if (grid->rowData(r) >= 0) names.insert(gFileNames[grid->rowData(r)]);
        return names;
    }
    static std::set<std::string> tableNames() {
        std::set<std::string> names;
        for (int32_t f = 1; f <= gNumFiles; ++f) names.insert(gFileNames[f]);
        return names;
    }
};

// The directory of the selected file or one above it, with its sub-directories: sets left
// with one member go as well; the sibling a2 stays. The display only: the profile is unchanged.
TEST_F(ResultsFilterWindow, FilterFileTakesADirectoryAndItsSubDirectoriesOut) {
    threeSets();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    const std::string profileBefore = read("MyDocs.profile");
    select(w, "sub-two");

    std::string offered;
    QStringList labels;
    answerDialog([&](frmDirParent* d) {
        offered = d->selectedPath();
        labels = labelTexts(d);
        EXPECT_TRUE(d->chkSubDirectories->isChecked());
        EXPECT_FALSE(d->chkMakePermanent->isChecked());
        QTest::mouseClick(d->labDirComponent[static_cast<size_t>(labelOf(d, "a"))], Qt::LeftButton);
        d->cmdOK->click();
    });
    w->mnuFilterDirectory->trigger();

    EXPECT_EQ(offered, treeRoot + "/a/sub");
    EXPECT_EQ(labels.first(), QStringLiteral("/"));
    EXPECT_EQ(labels.last(), QStringLiteral("sub"));
    EXPECT_EQ(labels.join(QString()).toStdString(), treeRoot + "/a/sub");
    EXPECT_EQ(tableNames(), (std::set<std::string>{"a2-three", "b-three"}));
    EXPECT_EQ(shownNames(w->gridMatches), tableNames());
    EXPECT_EQ(w->sbarStatus->panelText(3), QStringLiteral("Files:2"));
    EXPECT_EQ(w->sbarStatus->panelText(5), QStringLiteral("Duplicates:1"));
    EXPECT_EQ(read("MyDocs.profile"), profileBefore);
    EXPECT_EQ(Windows::find<frmDirParent>(), nullptr);
    EXPECT_EQ(messages.beeps(), 0);
}

// Without sub-directories only the files of the directory itself go; the Filter menu's first
// item does the same as "Filter File" and names the directory in its caption.
TEST_F(ResultsFilterWindow, WithoutSubDirectoriesOnlyTheDirectoryItselfGoes) {
    threeSets();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    select(w, "a-one");
    w->cmdFilter_Click();
    EXPECT_EQ(w->mnuFilter[0]->text().toStdString(),
              "Exclude all files from the display based on directory " + treeRoot + "/a");
    EXPECT_TRUE(w->mnuFilterMain->isVisible());
    w->mnuFilterMain->hide();

    // In the two-line view one file's entry, both its rows, is one file selected.
    w->cboView->setListIndex(rvTwoLines);
    ASSERT_EQ(gRowsPerFile, 2);
    select(w, "a-one");
    answerDialog([](frmDirParent* d) {
        d->chkSubDirectories->click();
        d->cmdOK->click();
    });
    w->mnuFilter[0]->trigger();
    EXPECT_EQ(messages.beeps(), 0);
    EXPECT_EQ(tableNames(), (std::set<std::string>{"sub-two", "b-two", "a2-three", "b-three"}));
    EXPECT_EQ(shownNames(w->gridMatches), tableNames());
    EXPECT_EQ(w->sbarStatus->panelText(5), QStringLiteral("Duplicates:2"));
}

// Every entry of an archive belongs to the directory that holds the archive: filtering that
// directory takes them out with its ordinary files; nothing is left.
TEST_F(ResultsFilterWindow, AnArchivesEntriesGoWithTheDirectoryHoldingTheArchive) {
    const int32_t z = dir("z"), b = dir("b");
    const int32_t folder = archiveFolder(z, "songs.zip", {{"inner/e1", "e"}}, "inner");
    entry(folder, "e1", 1, 0, 1);
    file(b, "e1-copy", "e", 0, 1);
    file(z, "plain", "p", 0, 2);
    file(b, "plain-copy", "p", 0, 2);
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    select(w, "e1");

    std::string offered;
    answerDialog([&](frmDirParent* d) {
        offered = d->selectedPath();
        d->cmdOK->click();
    });
    w->mnuFilterDirectory->trigger();
    EXPECT_EQ(offered, treeRoot + "/z");
    EXPECT_EQ(gNumFiles, 0);
    EXPECT_TRUE(w->labNoDuplicates->isVisible());
    EXPECT_FALSE(w->gridMatches->isVisible());
    EXPECT_FALSE(w->cmdFilter->isEnabled());
    EXPECT_EQ(w->sbarStatus->panelText(3), QStringLiteral("Files:0"));
}

// A directory whose name is not valid UTF-8 comes back from the dialog byte for byte: the filter
// takes its files out, and a pair with it is written into the profile as it is on disk.
TEST_F(ResultsFilterWindow, ANameInAnotherEncodingIsFilteredAndPairedByteForByte) {
    const std::string latin = "caf\xE9";
    const int32_t c = dir(latin), b = dir("b");
    file(c, "c-one", "1", 0, 1);
    file(b, "b-one", "1", 0, 1);
    file(b, "b-two", "2", 0, 2);
    file(c, "c-two", "2", 0, 2);
    frmResults* w = open();
    ASSERT_NE(w, nullptr);

    select(w, "c-one");
    okWithWholePath();
    w->mnuFilterTwoDirs[0]->trigger();
    select(w, "b-one");
    okWithWholePath();
    w->mnuFilterTwoDirs[1]->trigger();
    EXPECT_EQ(messages.prompts(), (std::vector<std::string>{kPairMessage}));
    EXPECT_TRUE(holds(read("MyDocs.profile"), "\t" + treeRoot + "/" + latin + "\tS\r"));

    std::string offered;
    select(w, "c-one");
    answerDialog([&](frmDirParent* d) {
        offered = d->selectedPath();
        d->cmdOK->click();
    });
    w->mnuFilterDirectory->trigger();
    EXPECT_EQ(offered, treeRoot + "/" + latin);
    EXPECT_EQ(tableNames(), std::set<std::string>{});
}

// Cancel and the close box choose nothing: the results stay as they were.
TEST_F(ResultsFilterWindow, CancelAndTheCloseBoxChangeNothing) {
    threeSets();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    const std::set<std::string> before = tableNames();
    const std::string profileBefore = read("MyDocs.profile");

    select(w, "a-one");
    answerDialog([](frmDirParent* d) {
        d->chkMakePermanent->click();
        d->cmdCancel->click();
    });
    w->mnuFilterDirectory->trigger();
    EXPECT_EQ(tableNames(), before);

    select(w, "a-one");
    answerDialog([](frmDirParent* d) {
        d->chkMakePermanent->click();
        d->close();
    });
    w->mnuFilterDirectory->trigger();
    EXPECT_EQ(tableNames(), before);
    EXPECT_EQ(shownNames(w->gridMatches), before);
    EXPECT_EQ(read("MyDocs.profile"), profileBefore);
    EXPECT_EQ(Windows::find<frmDirParent>(), nullptr);
}

// A refused filter beeps and opens no dialog: more than one file selected, or a current row
// that shows no file.
TEST_F(ResultsFilterWindow, RefusedSelectionsBeep) {
    threeSets();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    const std::set<std::string> before = tableNames();

    select(w, "a-one", 2);
    w->mnuFilterDirectory->trigger();
    EXPECT_EQ(messages.beeps(), 1);

    FlexGrid* grid = w->gridMatches;
    int empty = grid->rows() - 1;
    ASSERT_EQ(grid->rowData(empty), rdNoFile);
    grid->setRow(empty);
    w->mnuFilterDirectory->trigger();
    w->cmdFilter_Click();
    w->mnuFilterTwoDirs[0]->trigger();
    EXPECT_EQ(messages.beeps(), 4);
    EXPECT_FALSE(w->mnuFilterMain->isVisible());
    EXPECT_TRUE(messages.messages().empty());  // no procedure-error message
    EXPECT_EQ(tableNames(), before);
}

// A pair: directory 1, then directory 2; with the permanence box left greyed the pair is
// written into the profile with the message, the display stays and both items are cleared.
TEST_F(ResultsFilterWindow, APairIsWrittenIntoTheProfileAndTheItemsAreCleared) {
    threeSets();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    const auto captions = [w] {
        return std::pair{w->mnuFilterTwoDirs[0]->text(), w->mnuFilterTwoDirs[1]->text()};
    };
    EXPECT_EQ(captions(),
              std::pair(QStringLiteral("Set Directory 1"), QStringLiteral("Set Directory 2")));

    select(w, "a-one");
    int subDirsIn = -1, permanentIn = -1;
    answerDialog([&](frmDirParent* d) {
        subDirsIn = toolkit::checkValue(d->chkSubDirectories);
        permanentIn = toolkit::checkValue(d->chkMakePermanent);
        d->cmdOK->click();
    });
    w->mnuFilterTwoDirs[0]->trigger();
    EXPECT_EQ(subDirsIn, 0);    // no pair yet: sub-directories unticked
    EXPECT_EQ(permanentIn, 2);  // greyed
    EXPECT_EQ(w->mnuFilterTwoDirs[0]->text().toStdString(), treeRoot + "/a");
    EXPECT_TRUE(messages.messages().empty());

    select(w, "b-one");
    answerDialog([](frmDirParent* d) {
        d->chkSubDirectories->click();
        d->cmdOK->click();
    });
    w->mnuFilterTwoDirs[1]->trigger();

    EXPECT_EQ(messages.prompts(), (std::vector<std::string>{kPairMessage}));
    const std::string profile = read("MyDocs.profile");
    int32_t slot = 1;
    while (!gProfileDirs[slot].Dir.empty() && gProfileDirs[slot].IncludeExclude != iePairFirst)
        ++slot;
    EXPECT_EQ(gProfileDirs[slot], (ProfileDirSpec{treeRoot + "/a", iePairFirst, "", true}));
    EXPECT_EQ(gProfileDirs[slot + 1], (ProfileDirSpec{treeRoot + "/b", iePairSecond, "", true}));
    EXPECT_TRUE(holds(profile, record("Dir", slot, treeRoot + "/a", "S") +
                                   record("IncludeExclude", slot, "1", "S")));
    EXPECT_TRUE(holds(profile, record("Dir", slot + 1, treeRoot + "/b", "S") +
                                   record("IncludeExclude", slot + 1, "2", "S")));
    EXPECT_TRUE(w->mbPairSubDirs);
    EXPECT_TRUE(w->mbPairPermanent);
    EXPECT_EQ(captions(),
              std::pair(QStringLiteral("Set Directory 1"), QStringLiteral("Set Directory 2")));
    EXPECT_EQ(gNumFiles, 6);  // the display is unchanged

    // The next pair starts with the sub-directories choice of the last one.
    select(w, "a-one");
    answerDialog([&](frmDirParent* d) {
        subDirsIn = toolkit::checkValue(d->chkSubDirectories);
        d->cmdCancel->click();
    });
    w->mnuFilterTwoDirs[0]->trigger();
    EXPECT_EQ(subDirsIn, 1);
    EXPECT_EQ(captions().first, QStringLiteral("Set Directory 1"));  // Cancel changed nothing
}

// A pair whose profile could not be saved is not reported as saved: the save's own message
// says why.
// A long directory shows shortened in its middle in the Filter menu's first item and in a
// pair item, so the menus stay narrow; the pair item's tag, which the pair is made of, keeps
// the whole path.
TEST_F(ResultsFilterWindow, ALongDirectoryIsShortenedInMenuCaptionsOnly) {
    std::string deep = "deep";
    for (int i = 0; i < 12; ++i) deep += "/a-rather-long-directory-name-" + std::to_string(i);
    const int32_t d = dir(deep), b = dir("b");
    file(d, "x-one", "1", 0, 1);
    file(b, "b-one", "1", 0, 1);
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* name;
        std::string directory;
        bool shortened;
    };
    const Case cases[] = {{"x-one", treeRoot + "/" + deep, true},
                          {"b-one", treeRoot + "/b", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(w, c.name);
        w->cmdFilter_Click();
        w->mnuFilterMain->hide();
        const QString prefix =
            QStringLiteral("Exclude all files from the display based on directory ");
        ASSERT_TRUE(w->mnuFilter[0]->text().startsWith(prefix));
        const QString filterDir = w->mnuFilter[0]->text().mid(prefix.size());
        EXPECT_EQ(toolkit::pathBytes(filterDir).find("...") != std::string::npos, c.shortened);
        EXPECT_LE(toolkit::textWidth(w->mnuFilterMain->font(), filterDir), 6000);

        okWithWholePath();
        w->mnuFilterTwoDirs[0]->trigger();
        QAction* item = w->mnuFilterTwoDirs[0];
        EXPECT_EQ(toolkit::pathBytes(toolkit::tagOf(item)), c.directory);
        const std::string caption = toolkit::pathBytes(item->text());
        if (c.shortened) {
            EXPECT_NE(caption.find("..."), std::string::npos) << caption;
            EXPECT_TRUE(caption.ends_with("/a-rather-long-directory-name-11")) << caption;
            EXPECT_LE(toolkit::textWidth(w->mnuFilterTwoDirsMenu->font(), item->text()), 6000);
        } else {
            EXPECT_EQ(caption, c.directory);
        }
        w->mnuFilterTwoDirs[2]->trigger();  // "Clear selection"
    }
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ResultsFilterWindow, APairWhoseProfileCannotBeSavedIsNotReportedAsSaved) {
    threeSets();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    // The profile file's place is taken by a directory: it cannot be replaced.
    fs::remove(profilesDir() + "/MyDocs.profile");
    fs::create_directory(profilesDir() + "/MyDocs.profile");

    select(w, "a-one");
    okWithWholePath();
    w->mnuFilterTwoDirs[0]->trigger();
    select(w, "b-one");
    okWithWholePath();
    w->mnuFilterTwoDirs[1]->trigger();
    ASSERT_EQ(messages.prompts().size(), 1u);
    EXPECT_NE(messages.prompts()[0], kPairMessage);
    EXPECT_NE(messages.prompts()[0].find("basSaveProfile"), std::string::npos)
        << messages.prompts()[0];
    EXPECT_EQ(w->mnuFilterTwoDirs[0]->text(), QStringLiteral("Set Directory 1"));
}

// A pair whose permanence box was cleared is forgotten; "Clear selection" between the two
// choices completes no pair.
TEST_F(ResultsFilterWindow, APairNotPermanentOrClearedLeavesTheProfileAlone) {
    threeSets();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    const std::string profileBefore = read("MyDocs.profile");

    select(w, "a-one");
    okWithWholePath();
    w->mnuFilterTwoDirs[0]->trigger();
    select(w, "b-one");
    answerDialog([](frmDirParent* d) {
        d->chkMakePermanent->click();  // greyed: ticked
        d->chkMakePermanent->click();  // then cleared
        EXPECT_EQ(toolkit::checkValue(d->chkMakePermanent), 0);
        d->cmdOK->click();
    });
    w->mnuFilterTwoDirs[1]->trigger();
    EXPECT_FALSE(w->mbPairPermanent);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(w->mnuFilterTwoDirs[0]->text(), QStringLiteral("Set Directory 1"));
    EXPECT_TRUE(toolkit::tagOf(w->mnuFilterTwoDirs[0]).isEmpty());

    select(w, "a-one");
    okWithWholePath();
    w->mnuFilterTwoDirs[0]->trigger();
    w->mnuFilterTwoDirs[2]->trigger();  // "Clear selection"
    EXPECT_EQ(w->mnuFilterTwoDirs[0]->text(), QStringLiteral("Set Directory 1"));
    select(w, "b-one");
    okWithWholePath();
    w->mnuFilterTwoDirs[1]->trigger();
    EXPECT_EQ(w->mnuFilterTwoDirs[1]->text().toStdString(), treeRoot + "/b");
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(read("MyDocs.profile"), profileBefore);
}

// ---- The directory-components dialog on its own ---------------------------------------------

class DirParentDialog : public MainWindowFixture {
  protected:
    void TearDown() override {
        Windows::unload<frmDirParent>();
        MainWindowFixture::TearDown();
    }
    // Loads the dialog with the exchange values and shows it until it is activated.
    static frmDirParent* show(const std::string& path, int32_t subDirs, int32_t permanent) {
        gDialogText = path;
        gDialogValue1 = subDirs;
        gDialogValue2 = permanent;
        frmDirParent* d = Windows::load<frmDirParent>();
        d->show();
        d->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([d] { return !d->firstActivatePending(); }));
        return d;
    }
    static bool bold(const frmDirParent* d, int label) {
        return d->labDirComponent[static_cast<size_t>(label)]->font().bold();
    }
};

TEST_F(DirParentDialog, ComponentsSelectThePathUpToThemAndOkReturnsIt) {
    frmDirParent* d = show("/data/photos", 1, 0);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Choose directory components"));
    EXPECT_EQ(labelTexts(d), (QStringList{"/", "data", "/", "photos"}));
    EXPECT_EQ(d->selectedPath(), "/data/photos");
    EXPECT_TRUE(bold(d, 0) && bold(d, 1) && bold(d, 3));
    EXPECT_FALSE(bold(d, 2));  // a separator is never bold
    const int frameRight = toolkit::leftOf(d->Shape1) + toolkit::widthOf(d->Shape1);
    const QLabel* last = d->labDirComponent[3];
    // The frame ends 10 twips beyond the last label selected (to the pixel).
    EXPECT_NEAR(frameRight, toolkit::leftOf(last) + toolkit::widthOf(last) + 10,
                toolkit::kTwipsPerPixel);

    const struct {
        int label;
        const char* path;
    } clicks[] = {{1, "/data"}, {2, "/data"}, {0, "/"}, {3, "/data/photos"}, {1, "/data"}};
    for (const auto& c : clicks) {
        QTest::mouseClick(d->labDirComponent[static_cast<size_t>(c.label)], Qt::LeftButton);
        EXPECT_EQ(d->selectedPath(), c.path) << c.label;
    }
    EXPECT_TRUE(bold(d, 1));
    EXPECT_FALSE(bold(d, 3));

    d->chkMakePermanent->click();
    d->cmdOK->click();
    EXPECT_EQ(gDialogText, "/data");
    EXPECT_EQ(gDialogValue1, 1);
    EXPECT_EQ(gDialogValue2, 1);
    EXPECT_EQ(Windows::find<frmDirParent>(), nullptr);
}

// The root alone, a path ending with "/" and a relative path: joining the labels gives the
// path back, and choosing the root gives "/", never the empty text of Cancel.
TEST_F(DirParentDialog, PathsOfEveryShapeSplitIntoComponents) {
    const struct {
        const char* path;
        QStringList labels;
    } cases[] = {
        {"/", {"/"}},
        {"/data/", {"/", "data", "/", ""}},
        {"data/a&b <b>x", {"data", "/", "a&b <b>x"}},
        {"//x", {"/", "", "/", "x"}},
    };
    for (const auto& c : cases) {
        frmDirParent* d = show(c.path, 1, 1);
        EXPECT_EQ(labelTexts(d), c.labels) << c.path;
        EXPECT_EQ(d->selectedPath(), c.path);
        QTest::mouseClick(d->labDirComponent[0], Qt::LeftButton);
        d->cmdOK->click();
        EXPECT_EQ(gDialogText, c.labels.first().toStdString()) << c.path;
        test::deleteDeferred();
    }
}

// A path much wider than the window: the window keeps its size and stays on the screen, the
// row scrolls sideways with the end of the path in view at first, and every component can be
// brought into view and clicked there.
TEST_F(DirParentDialog, EveryComponentOfALongPathCanBeReachedAndClicked) {
    std::string path;
    std::vector<std::string> prefixes;
    for (int i = 0; i < 14; ++i) {
        path += "/component-number-" + std::to_string(i);
        prefixes.push_back(path);
    }
    frmDirParent* d = show(path, 1, 1);
    EXPECT_EQ(d->width(), toolkit::px(10215));
    const QRect screen = d->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(d->frameGeometry())) << d->frameGeometry().x();
    QScrollArea* band = d->picComponents;
    QApplication::processEvents();  // the band lays its scroll bar out
    EXPECT_TRUE(band->horizontalScrollBar()->isVisible());
    EXPECT_EQ(d->selectedPath(), path);

    // Where a label shows in the window; empty when the band does not show it.
    const auto shownAt = [d, band](const QLabel* label) {
        const QRect inBand(label->mapTo(band->viewport(), QPoint()), label->size());
        const QRect shown = inBand & band->viewport()->rect();
        return QRect(band->viewport()->mapTo(d, shown.topLeft()), shown.size());
    };
    const QLabel* last = d->labDirComponent.back();
    EXPECT_EQ(shownAt(last).size(), last->size());  // the end of the path is in view
    EXPECT_TRUE(shownAt(d->labDirComponent[1]).isEmpty());

    // Component i is label 2i + 1 (after the root label "/"), beyond the window's edge at first.
    for (size_t i = 0; i < prefixes.size(); ++i) {
        SCOPED_TRACE(i);
        QLabel* label = d->labDirComponent[2 * i + 1];
        ASSERT_EQ(label->text().toStdString(), "component-number-" + std::to_string(i));
        band->ensureWidgetVisible(label);
        const QRect shown = shownAt(label);
        ASSERT_EQ(shown.size(), label->size());
        EXPECT_TRUE(d->rect().contains(shown));
        EXPECT_EQ(d->childAt(shown.center()), label);
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(d->selectedPath(), prefixes[i]);
    }
    // The frame follows the selection to the last label selected.
    EXPECT_NEAR(toolkit::leftOf(d->Shape1) + toolkit::widthOf(d->Shape1),
                toolkit::leftOf(last) + toolkit::widthOf(last) + 10, toolkit::kTwipsPerPixel);
    d->cmdOK->click();
    EXPECT_EQ(gDialogText, path);
}

// The boxes' values in and out: -1 for both hides them and OK returns them as designed
// (ticked); a greyed box comes back as 2 unless clicked; Cancel and the close box give the
// empty text, 0 and 0.
TEST_F(DirParentDialog, BoxValuesInAndOutCancelAndTheCloseBox) {
    frmDirParent* d = show("/a/b", -1, -1);
    EXPECT_FALSE(d->chkSubDirectories->isVisible());
    EXPECT_FALSE(d->chkMakePermanent->isVisible());
    d->cmdOK->click();
    EXPECT_EQ(gDialogText, "/a/b");
    EXPECT_EQ(gDialogValue1, 1);
    EXPECT_EQ(gDialogValue2, 1);
    test::deleteDeferred();

    d = show("/a/b", 0, 2);
    EXPECT_TRUE(d->chkSubDirectories->isVisible());
    EXPECT_FALSE(d->chkSubDirectories->isChecked());
    EXPECT_EQ(d->chkMakePermanent->checkState(), Qt::PartiallyChecked);
    d->cmdOK->click();
    EXPECT_EQ(gDialogValue1, 0);
    EXPECT_EQ(gDialogValue2, 2);
    test::deleteDeferred();

    d = show("/a/b", -1, 0);  // one -1: that box as designed, both shown
    EXPECT_TRUE(d->chkSubDirectories->isVisible());
    EXPECT_TRUE(d->chkSubDirectories->isChecked());
    d->cmdCancel->click();
    EXPECT_EQ(gDialogText, "");
    EXPECT_EQ(gDialogValue1, 0);
    EXPECT_EQ(gDialogValue2, 0);
    test::deleteDeferred();

    d = show("/a/b", 1, 1);
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_EQ(gDialogText, "");
    test::deleteDeferred();

    d = show("/a/b", 1, 1);
    d->close();  // the close box
    EXPECT_EQ(gDialogText, "");
    EXPECT_EQ(gDialogValue1, 0);
    EXPECT_EQ(gDialogValue2, 0);
    EXPECT_EQ(Windows::find<frmDirParent>(), nullptr);
}

// ---- A lasting exclusion and a pair, and the next scan -----------------------------------------

class FilterAndRescan : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Above the profile's smallest size (32 bytes).
        const std::string k(100, 'k'), g(100, 'g'), p(100, 'p');
        home.write("tree/keep/k1.dat", k);
        home.write("tree/keep/k2.dat", k);
        home.write("tree/gone/g1.dat", g);
        home.write("tree/gone/deeper/g2.dat", g);
        home.write("tree/keep/g3.dat", g);
        home.write("tree/one/p.dat", p);
        home.write("tree/two/p.dat", p);
        writeProfile({.name = "Tree", .dirs = {{tree(), "I", "1", true}}});
    }
    void TearDown() override {
        Windows::unload<frmDirParent>();
        Windows::unload<frmResults>();
        MainWindowFixture::TearDown();
    }
    std::string tree() const { return home.path() + "/tree"; }
    std::string at(const std::string& relative) const { return tree() + "/" + relative; }

    // Runs a new scan of "Tree" from the main window; returns the results window it opens.
    frmResults* scan() {
        frmMain* m = showMain();
        if (!m) return nullptr;
        choose(m, "Tree");
        m->cmdStart_Click();
        frmResults* w = Windows::find<frmResults>();
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_TRUE(QTest::qWaitFor([w] { return !w->tmrLayout.isActive(); }));
        return w;
    }
    static void close(frmResults* w) {
        w->cmdClose_Click();
        test::deleteDeferred();
    }
    static void select(frmResults* w, const std::string& path) {
        FlexGrid* grid = w->gridMatches;
        for (int r = 1; r < grid->rows(); ++r) {
            const int32_t f = grid->rowData(r);
            if (f >= 0 && basGetFilePathFromFilenum(f) == path) {
                test::clickCell(grid, r, 1);  // the user's own selection, as Delete needs
                return;
            }
        }
        ADD_FAILURE() << path << " is not shown";
    }
    static bool walked(const std::string& dir) { return gDirList.find(dir) > 0; }
};

TEST_F(FilterAndRescan, ALastingExclusionIsSavedAndTheNextScanDoesNotWalkTheDirectory) {
    frmResults* w = scan();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(gNumFiles, 7);
    select(w, at("gone/g1.dat"));
    answerDialog([](frmDirParent* d) {
        d->chkMakePermanent->click();
        d->cmdOK->click();
    });
    w->mnuFilterDirectory->trigger();

    // The display loses the directory and the set left with one member (g3).
    EXPECT_EQ(test::duplicateSets(), (test::SetsOfPaths{{at("keep/k1.dat"), at("keep/k2.dat")},
                                                        {at("one/p.dat"), at("two/p.dat")}}));
    // The profile file holds the exclusion at once, in the slot after the include entry.
    EXPECT_TRUE(holds(read("Tree.profile"), record("Dir", 2, at("gone"), "S") +
                                                record("IncludeExclude", 2, "E", "S") +
                                                record("IncludeExtensions", 2, "", "S") +
                                                record("RecurseSubDirs", 2, "True", "B")));
    EXPECT_TRUE(messages.messages().empty());
    close(w);

    w = scan();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(walked(at("gone")));
    EXPECT_FALSE(walked(at("gone/deeper")));
    EXPECT_TRUE(walked(at("keep")));
    EXPECT_EQ(test::duplicateSets(), (test::SetsOfPaths{{at("keep/k1.dat"), at("keep/k2.dat")},
                                                        {at("one/p.dat"), at("two/p.dat")}}));
}

// A directory whose path holds a line break cannot be kept in the profile file: a pair with it
// is refused, and a lasting exclusion of it filters the display all the same and reports only
// that it was not kept; the profile stays savable, so that closing the window still writes
// lists and profile as one generation.
TEST_F(FilterAndRescan, ALastingExclusionOfAnUnstorablePathFiltersButIsNotKept) {
    const std::string odd = at("odd\nname");
    home.write("tree/odd\nname/k3.dat", std::string(100, 'k'));
    frmResults* w = scan();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(gNumFiles, 8);
    const std::string profileBefore = read("Tree.profile");

    select(w, odd + "/k3.dat");
    okWithWholePath();
    w->mnuFilterTwoDirs[0]->trigger();
    select(w, at("keep/k1.dat"));
    okWithWholePath();
    w->mnuFilterTwoDirs[1]->trigger();
    EXPECT_EQ(messages.prompts(), (std::vector<std::string>{basUnstorablePathMessage(odd)}));
    EXPECT_EQ(read("Tree.profile"), profileBefore);
    EXPECT_EQ(w->mnuFilterTwoDirs[0]->text(), QStringLiteral("Set Directory 1"));

    select(w, odd + "/k3.dat");
    answerDialog([](frmDirParent* d) {
        d->chkMakePermanent->click();
        d->cmdOK->click();
    });
    w->mnuFilterDirectory->trigger();
    EXPECT_EQ(messages.prompts().size(), 2u);
    EXPECT_EQ(messages.prompts().back(),
              basUnstorablePathMessage(odd) +
                  ".\r\nIts files are taken out of the results shown, but the exclusion is not "
                  "kept in the profile.");
    EXPECT_EQ(test::duplicateSets(),
              (test::SetsOfPaths{{at("gone/deeper/g2.dat"), at("gone/g1.dat"), at("keep/g3.dat")},
                                 {at("keep/k1.dat"), at("keep/k2.dat")},
                                 {at("one/p.dat"), at("two/p.dat")}}));
    EXPECT_EQ(read("Tree.profile"), profileBefore);

    close(w);
    const std::string profile = read("Tree.profile");
    const std::string files = read("Tree.files");
    const size_t at = profile.find("ListsGeneration\t0\t");
    ASSERT_NE(at, std::string::npos);
    const std::string stamp = profile.substr(at + 18, profile.find('\t', at + 18) - at - 18);
    EXPECT_EQ(files.substr(0, files.find('\n')), "\"#Generation\",\"" + stamp + "\"\r")
        << "the lists were saved without their profile";
    EXPECT_EQ(messages.prompts().size(), 2u);
}

// Once the results window closes, the main window counts the duplicates of the lists it saved:
// the sets as filtered, without the files deleted.
TEST_F(FilterAndRescan, TheMainWindowCountsTheDuplicatesLeftWhenTheResultsClose) {
    frmResults* w = scan();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(gDuplicateCount, 4);  // k1 k2, g1 g2 g3, p p
    select(w, at("gone/g1.dat"));
    okWithWholePath();
    w->mnuFilterDirectory->trigger();  // for the display only
    select(w, at("keep/k2.dat"));
    messages.answer(vbYes);
    w->cmdDeleteFile[0]->click();
    ASSERT_FALSE(fs::exists(at("keep/k2.dat")));
    close(w);

    frmMain* m = Windows::find<frmMain>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sbarStatus->panelText(7), QStringLiteral("Duplicates: 1"));
    // Chosen again later, the profile says the same.
    choose(m, "MyDocs");
    choose(m, "Tree");
    EXPECT_EQ(m->sbarStatus->panelText(7), QStringLiteral("Duplicates: 1"));
}

// One count of duplicates: a file deleted in the results window keeps its place, its group and
// its struck-through name, and the panel may keep its number until the next rebuild; from then
// on the file is no duplicate, in every grouping, when the window is opened again and in the
// main window.
TEST_F(FilterAndRescan, ADeletedFileIsNoLongerCountedAsADuplicate) {
    frmResults* w = scan();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->sbarStatus->panelText(5), QStringLiteral("Duplicates:4"));  // k, g, g, p
    select(w, at("gone/g1.dat"));
    messages.answer(vbYes);
    w->cmdDeleteFile[0]->click();
    ASSERT_FALSE(fs::exists(at("gone/g1.dat")));
    select(w, at("one/p.dat"));
    messages.answer(vbYes);
    w->cmdDeleteFile[0]->click();
    ASSERT_FALSE(fs::exists(at("one/p.dat")));
    EXPECT_EQ(w->sbarStatus->panelText(5), QStringLiteral("Duplicates:4"));

    const auto shownStruck = [&w](const std::string& path) {
        const FlexGrid* grid = w->gridMatches;
        for (int r = 1; r < grid->rows(); ++r) {
            const int32_t f = grid->rowData(r);
            if (f >= 0 && basGetFilePathFromFilenum(f) == path)
                return grid->cell(r, 1).strikeThrough;
        }
        return false;
    };
    // Rebuilt in either grouping: the same files in the same groups, two duplicates fewer.
    for (const int group : {1, 0}) {
        SCOPED_TRACE(group);
        w->cboGroup->setListIndex(group);
        EXPECT_EQ(w->sbarStatus->panelText(5), QStringLiteral("Duplicates:2"));
        EXPECT_EQ(gNumFiles, 7);
        EXPECT_TRUE(shownStruck(at("gone/g1.dat")));
        EXPECT_TRUE(shownStruck(at("one/p.dat")));
    }
    EXPECT_EQ(gNumMatchGroups, 3);
    close(w);

    frmMain* m = Windows::find<frmMain>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sbarStatus->panelText(7), QStringLiteral("Duplicates: 2"));
    m->cmdViewPreviousResults_Click();
    test::deleteDeferred();
    w = Windows::find<frmResults>();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->tmrLayout.isActive(); }));
    EXPECT_EQ(w->sbarStatus->panelText(5), QStringLiteral("Duplicates:2"));
    EXPECT_TRUE(shownStruck(at("gone/g1.dat")));
    close(w);
    m = Windows::find<frmMain>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sbarStatus->panelText(7), QStringLiteral("Duplicates: 2"));
}

TEST_F(FilterAndRescan, APairIsNoLongerComparedByTheNextScan) {
    frmResults* w = scan();
    ASSERT_NE(w, nullptr);
    select(w, at("one/p.dat"));
    okWithWholePath();
    w->mnuFilterTwoDirs[0]->trigger();
    select(w, at("two/p.dat"));
    okWithWholePath();
    w->mnuFilterTwoDirs[1]->trigger();
    EXPECT_EQ(messages.prompts(), (std::vector<std::string>{kPairMessage}));
    EXPECT_EQ(gNumFiles, 7);  // the display is unchanged
    close(w);

    w = scan();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(walked(at("one")));
    EXPECT_EQ(
        test::duplicateSets(),
        (test::SetsOfPaths{{at("keep/k1.dat"), at("keep/k2.dat")},
                           {at("gone/g1.dat"), at("gone/deeper/g2.dat"), at("keep/g3.dat")}}));
}

}  // namespace
}  // namespace varnick
