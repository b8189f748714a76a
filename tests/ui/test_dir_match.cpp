// The directory match: the table of the match window and how its halves line up (groups,
// "Show All", deleted files, a sibling whose name continues the chosen directory's), loading
// two directories again and removing what the load added, and the results window's buttons
// with the match window on generated directories, including Abort during the load.
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "engine/list_ops.h"
#include "engine/scan_values.h"
#include "main_window_fixture.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/tag.h"
#include "platform/toolkit/twips.h"
#include "store/settings_vars.h"
#include "support/results_files_fixture.h"
#include "support/scripted_messages.h"
#include "support/window_sizes.h"
#include "ui/common/dialog_exchange.h"
#include "ui/common/results_grid_state.h"
#include "ui/results/dir_match_model.h"
#include "ui/results/frmDirMatch.h"
#include "ui/results/frmDirParent.h"
#include "ui/results/frmResults.h"
#include "ui/setup/frmScanStatus.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::MainWindowFixture;
using test::ResultsTree;
using test::writeFile;
using toolkit::FlexGrid;
using toolkit::Windows;

using Rows = std::vector<std::pair<QString, QString>>;

// The file and directory tables, compared whole.
struct Tables {
    std::vector<std::tuple<std::string, int32_t, int64_t, int32_t, int32_t, int32_t, int32_t>>
        files;
    std::vector<DirRecord> dirs;
    friend bool operator==(const Tables&, const Tables&) = default;
};
Tables tables() {
    Tables t;
    for (int32_t f = 1; f <= gNumFiles; ++f)
        t.files.emplace_back(gFileNames[f], gFileDirNums[f], gFileSizes[f], gFileInfo(fiStatus, f),
                             gFileInfo(fiMatchNum, f), gFileInfo(fiTemporary, f),
                             gFileInfo(fiTicked, f));
    for (int32_t d = 1; d <= gNumDirs; ++d) t.dirs.push_back(gDirList[d]);
    return t;
}

// The profile's walk settings for the load: sizes 2 to 1000 bytes, no hidden files.
void walkSettings() {
    gMinimumSize = 2;
    gMinimumSizeMeasure = "B";
    gMaximumSize = 1000;
    gMaximumSizeMeasure = "B";
    gScanHiddenFiles = false;
    gScanSystemFiles = false;
    gProcessZip = false;
}

// ---- The table and the layout, on tables in memory -----------------------------------------

class DirMatchTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gRunState = rsCompleted;
        gDirList.redim(16, false);
        gNumDirs = 0;
        basRedimFilesArrays(0, false);
        gNumFiles = 0;
    }
    void TearDown() override { gRunState = rsIdle; }

    static int32_t dir(const std::string& path) {
        bool found = false;
        return basAddDirToList(path, "D", -1, found);
    }
    static int32_t file(const std::string& name, int32_t d, int64_t size, int32_t match) {
        const int32_t f =
            basAddFileToList(name, d, size, DateTime::fromCivil({2026, 1, 2, 3, 4, 5}));
        gFileInfo(fiMatchNum, f) = match;
        return f;
    }
    static void group() { basSetupMatchGroupInfo("MATCHNUM", smNone); }
    // Each row's (file name, half, group, count in both, group size).
    static std::vector<std::tuple<std::string, int32_t, int32_t, int32_t, int32_t>> rows(
        const DirMatchTable& t) {
        std::vector<std::tuple<std::string, int32_t, int32_t, int32_t, int32_t>> out;
        for (int32_t r = 1; r <= t.count(); ++r) {
            const DirMatchRow& row = t.rows[static_cast<size_t>(r)];
            out.emplace_back(gFileNames[row.file], row.half, row.group, row.countBoth,
                             row.groupSize);
        }
        return out;
    }
};

// Groups line up block by block: each group's halves start on one row, the next group starts
// below the longer half after a separator; a group with no file in either directory adds
// nothing; deleted files are left out and counted only in the group's size; "Show All" rows
// follow without a separator, each half sorted by size, equal sizes in table order.
TEST_F(DirMatchTableTest, GroupsAlignBlockByBlockAndShowAllFollowsSortedBySize) {
    const int32_t d1 = dir("/m/one"), d2 = dir("/m/two"), other = dir("/m/other");
    file("a1", d1, 10, 1);
    file("a2", d1, 10, 1);
    file("a3", d2, 10, 1);
    file("b1", other, 20, 2);  // a group in neither directory
    file("b2", other, 20, 2);
    file("c1", d2, 30, 3);  // only the right half
    file("c2", d2, 30, 3);
    const int32_t deleted = file("c3", d1, 30, 3);
    gFileInfo(fiStatus, deleted) = fsDeleted;
    group();
    file("x-big", d1, 500, kNoMatch);  // appended after the groups, as the load does
    file("y-small", d2, 5, kNoMatch);
    file("x-small", d1, 7, kNoMatch);
    file("x-tie", d1, 7, kNoMatch);
    file("z-other", other, 1, kNoMatch);

    const DirMatchTable t = basBuildDirMatchTable("/m/one", "/m/two", true);
    using Row = std::tuple<std::string, int32_t, int32_t, int32_t, int32_t>;
    const std::vector<Row> expected = {
        {"a1", 0, 1, 3, 3},       {"a2", 0, 1, 3, 3},     {"a3", 1, 1, 3, 3},
        {"c1", 1, 3, 2, 3},       {"c2", 1, 3, 2, 3},     {"y-small", 1, -1, 0, 0},
        {"x-small", 0, -1, 0, 0}, {"x-tie", 0, -1, 0, 0}, {"x-big", 0, -1, 0, 0},
    };
    EXPECT_EQ(rows(t), expected);
    EXPECT_EQ(t.firstShowAll, 6);

    const DirMatchLayout l = basLayoutDirMatchRows(t);
    // Rows: a1|a3, a2|-, separator, -|c1, -|c2, then Show All: x-small|y-small, x-tie, x-big.
    EXPECT_EQ(l.gridRow, (std::vector<int32_t>{0, 1, 2, 1, 4, 5, 6, 6, 7, 8}));
    EXPECT_EQ(l.separators, (std::vector<int32_t>{3}));
    EXPECT_EQ(l.rows, 9);
    EXPECT_EQ(l.rowMap[0], (std::vector<int32_t>{0, 1, 2, 0, 0, 0, 7, 8, 9}));
    EXPECT_EQ(l.rowMap[1], (std::vector<int32_t>{0, 3, 0, 0, 4, 5, 6, 0, 0}));

    // Without "Show All" the groups alone.
    const DirMatchTable groupsOnly = basBuildDirMatchTable("/m/one", "/m/two", false);
    EXPECT_EQ(groupsOnly.count(), 5);
    EXPECT_EQ(groupsOnly.firstShowAll, -1);
    EXPECT_EQ(basLayoutDirMatchRows(groupsOnly).rows, 6);
}

// A directory whose name continues the chosen one's (/m/data2 beside /m/data) is not under it;
// directory 2 inside directory 1 takes its files to the right, counting them twice; the same
// directory twice puts everything right; archive folders are under no directory.
TEST_F(DirMatchTableTest, SidesFollowWholePathComponents) {
    const int32_t data = dir("/m/data"), sibling = dir("/m/data2"), inner = dir("/m/data/in"),
                  deep = dir("/m/data/a/b");
    gDirList.set(++gNumDirs, DirRecord{"m/data", dkZipFolder, data, false});
    const int32_t zipFolder = gNumDirs;
    file("p", data, 10, 1);
    file("q", inner, 10, 1);
    file("r", sibling, 10, 1);
    file("s", deep, 10, 1);
    file("t", zipFolder, 10, 1);
    group();

    const DirMatchTable t = basBuildDirMatchTable("/m/data", "/m/data/in", true);
    using Row = std::tuple<std::string, int32_t, int32_t, int32_t, int32_t>;
    EXPECT_EQ(rows(t), (std::vector<Row>{{"p", 0, 1, 4, 5}, {"q", 1, 1, 4, 5}, {"s", 0, 1, 4, 5}}));
    EXPECT_EQ(basDirMatchSubDir(gDirList[deep].Path, "/m/data"), "a/b");

    const DirMatchTable same = basBuildDirMatchTable("/m/data", "/m/data", true);
    for (int32_t r = 1; r <= same.count(); ++r)
        EXPECT_EQ(same.rows[static_cast<size_t>(r)].half, kRightHalf);
}

// The window over such a table: separator rows dark and low, "Show All" rows grey reading
// 0(0), the separator column grey, sub-directories below each half's directory; closing puts
// the sort order back as it was at opening.
TEST_F(DirMatchTableTest, TheWindowDrawsTheRowsAndPutsTheSortOrderBack) {
    const int32_t d1 = dir("/m/one"), deep = dir("/m/one/x/y"), d2 = dir("/m/two");
    file("a", d1, 10, 1);
    file("a", d2, 10, 1);
    file("b", deep, 20, 2);
    file("b", d2, 20, 2);
    group();
    file("c", d2, 5, kNoMatch);
    gFilePointerArray.redim(5, false);
    const int32_t order[] = {0, 5, 4, 3, 2, 1};
    for (int32_t p = 0; p <= 5; ++p) gFilePointerArray[p] = order[p];
    const std::vector<int32_t> pointers = gFilePointerArray.vec();
    gDialogValue1 = d1;
    gDialogValue2 = d2;

    frmDirMatch* m = Windows::load<frmDirMatch>();
    const FlexGrid* g = m->griddir;
    ASSERT_EQ(g->rows(), 5);  // header, a|a, separator, b|b, -|c
    EXPECT_EQ(g->textMatrix(3, 1), QStringLiteral("x/y"));
    EXPECT_EQ(g->textMatrix(3, 7), QString());
    EXPECT_EQ(g->textMatrix(1, 10), QStringLiteral("2(2)"));
    EXPECT_EQ(g->textMatrix(4, 10), QStringLiteral("0(0)"));
    EXPECT_EQ(g->textMatrix(4, 0), QString());
    EXPECT_EQ(g->rowHeight(2), 50);
    for (int c = 0; c < 11; ++c) {
        EXPECT_EQ(g->cell(2, c).backColor, frmDirMatch::kSeparatorBack) << c;
        EXPECT_EQ(g->cell(4, c).backColor,
                  c == 5 ? frmDirMatch::kSeparatorColumnBack : frmDirMatch::kShowAllBack)
            << c;
        EXPECT_EQ(g->cell(1, c).backColor,
                  c == 5 ? frmDirMatch::kSeparatorColumnBack : frmDirMatch::kGroupBack)
            << c;
    }
    EXPECT_EQ(m->mGridRowMap[1][4], 5);
    gFilePointerArray.redim(0, false);
    Windows::unload(m);
    EXPECT_EQ(gFilePointerArray.vec(), pointers);
    gFilePointerArray.redim(0, false);
}

// A size column is as wide as the longest size shown: nine digits and more are not cut, and
// the columns follow the rows when "Show All" takes some away or brings them back.
TEST_F(DirMatchTableTest, TheSizeColumnsFitTheLongestSizeShown) {
    const int32_t d1 = dir("/m/one"), d2 = dir("/m/two");
    file("a", d1, 200000000, 1);
    file("a", d2, 200000000, 1);
    group();
    file("big", d2, 123456789012, kNoMatch);  // a "Show All" row
    gDialogValue1 = d1;
    gDialogValue2 = d2;
    frmDirMatch* m = Windows::load<frmDirMatch>();
    m->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m));
    const FlexGrid* g = m->griddir;
    // What the grid needs to draw a text whole: its width and the margins at both edges.
    const auto needed = [g](const char* text) {
        return toolkit::textWidth(g->font(), QString::fromLatin1(text)) + 6 * 15;
    };
    ASSERT_EQ(g->textMatrix(2, 8), QStringLiteral("123456789012"));
    EXPECT_GE(g->colWidth(2), needed("200000000"));
    EXPECT_GE(g->colWidth(8), needed("123456789012"));

    m->chkShowAll->click();
    ASSERT_EQ(g->rows(), 2);
    EXPECT_GE(g->colWidth(8), needed("200000000"));
    EXPECT_LT(g->colWidth(8), needed("123456789012"));
    m->chkShowAll->click();
    EXPECT_GE(g->colWidth(8), needed("123456789012"));
    Windows::unload(m);
}

// Made smaller than its minimum (as a window system without a window manager may do), the
// window lays itself out without a message and is laid out as before once it grows again.
TEST_F(DirMatchTableTest, LaysOutAtAnySizeWithoutAMessage) {
    test::ScriptedMessageService messages;
    const int32_t d1 = dir("/m/one"), d2 = dir("/m/two");
    for (int i = 0; i < 30; ++i) {
        file("f" + std::to_string(i), d1, 10 + i, i);
        file("f" + std::to_string(i), d2, 10 + i, i);
    }
    group();
    gDialogValue1 = d1;
    gDialogValue2 = d2;
    frmDirMatch* m = Windows::load<frmDirMatch>();
    m->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m));
    test::expectLaidOutAtEverySize(m, messages, [] {});
    Windows::unload(m);
}

TEST(DirMatchSubDir, IsThePathBelowTheHalfsDirectory) {
    const struct {
        const char* path;
        const char* half;
        const char* sub;
    } cases[] = {
        {"/m/data", "/m/data", ""},     {"/m/data/a/b", "/m/data", "a/b"},
        {"/m/data/a", "/m/data/", "a"}, {"/m/data2/x", "/m/data", ""},
        {"/x/y", "/", "x/y"},           {"/m/d/e", "/m/d", "e"},
    };
    for (const auto& c : cases) EXPECT_EQ(basDirMatchSubDir(c.path, c.half), c.sub) << c.path;
    // A long sub-directory is kept whole.
    const std::string longSub(150, 'n');
    EXPECT_EQ(basDirMatchSubDir("/m/" + longSub, "/m"), longSub);
}

// ---- Loading two directories again and removing what it added ------------------------------

class DirMatchLoad : public test::ResultsFilesFixture {
  protected:
    void SetUp() override {
        ResultsFilesFixture::SetUp();
        walkSettings();
        gRunState = rsCompleted;
    }
    void TearDown() override { gRunState = rsIdle; }
};

// The load adds the files that the tables do not hold (within the profile's size limits, no
// hidden ones), never the sibling's, and marks them temporary; removing the temporary entries
// gives back the tables as they were, also when a file of the scan was moved meanwhile into a
// directory that the load added and when a record was added behind the temporary ones.
TEST_F(DirMatchLoad, AddsOnlyWhatIsMissingAndRemovingRestoresTheTables) {
    const int32_t a = dir("a"), b = dir("b"), sibling = dir("a2");
    file(a, "same", "xx", 0, 1);
    file(b, "same", "xx", 0, 1);
    file(sibling, "same", "xx", 0, 1);
    writeFile(tree() + "/a/extra", "12345");
    fs::create_directories(tree() + "/a/new");
    writeFile(tree() + "/a/new/deeper", "123");
    writeFile(tree() + "/a/tiny", "1");
    writeFile(tree() + "/a/.hidden", "hidden");
    writeFile(tree() + "/a2/sibling-only", "sibling");
    writeFile(tree() + "/b/big", std::string(2000, 'b'));
    basSetupMatchGroupInfo("MATCHNUM", smNone);
    const Tables before = tables();

    gRunState = rsIdle;
    basLoadDirMatchDirectories(a, b);
    gRunState = rsCompleted;
    std::map<std::string, int32_t> added;
    for (int32_t f = 4; f <= gNumFiles; ++f)
        added[basGetFilePathFromFilenum(f)] = gFileInfo(fiTemporary, f);
    EXPECT_EQ(added, (std::map<std::string, int32_t>{{tree() + "/a/extra", 1},
                                                     {tree() + "/a/new/deeper", 1}}));
    const int32_t newDir = gDirList.find(tree() + "/a/new");
    ASSERT_GT(newDir, 0);
    EXPECT_TRUE(gDirList[newDir].Temporary);

    // As moves of the match window leave them: a scan file in the loaded directory, another in
    // a record made behind the temporary ones.
    gFileDirNums[1] = newDir;
    bool found = false;
    const int32_t made = basAddDirToList(tree() + "/b/made", "D", b, found);
    gFileDirNums[2] = made;

    basDropTemporaryEntries();
    EXPECT_EQ(gNumFiles, 3);
    EXPECT_EQ(gDirList[gFileDirNums[1]].Path, tree() + "/a/new");
    EXPECT_EQ(gDirList[gFileDirNums[2]].Path, tree() + "/b/made");
    EXPECT_EQ(gDirList[gFileDirNums[3]].Path, tree() + "/a2");
    // Back as before the moves: exactly the tables of before.
    gFileDirNums[1] = a;
    gFileDirNums[2] = b;
    for (int32_t d = gNumDirs; d > 3; --d) gDirList.setTemporary(d, true);
    basRemoveDirsByCriteria("TEMPORARY");
    EXPECT_EQ(tables(), before);
}

// ---- The results window's buttons and the match window ---------------------------------------

void answerDialog(std::function<void(frmDirParent*)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        frmDirParent* d = Windows::find<frmDirParent>();
        ASSERT_NE(d, nullptr) << "no directory-components dialog";
        EXPECT_TRUE(QTest::qWaitFor([d] { return !d->firstActivatePending(); }));
        act(d);
    });
}

// Runs act in the match window once it is open, then closes it.
void inMatchWindow(std::function<void(frmDirMatch*)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        frmDirMatch* m = nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&m] { return (m = Windows::find<frmDirMatch>()) != nullptr; }));
        if (!m) return;
        EXPECT_TRUE(QTest::qWaitFor([m] { return m->isVisible(); }));
        act(m);
        m->cmdClose->click();
    });
}

class DirMatchWindow : public MainWindowFixture, protected ResultsTree {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        gProfileName = "MyDocs";
        gContentMatchingPercent = 100;
        gMatchByName = false;
        gMatchBySize = gMatchByContent = true;
        walkSettings();
        treeRoot = home.path() + "/tree";
        fs::create_directories(treeRoot);
        gRunState = rsCompleted;  // as a scan leaves it
    }
    void TearDown() override {
        Windows::unload<frmDirMatch>();
        Windows::unload<frmDirParent>();
        Windows::unload<frmResults>();
        MainWindowFixture::TearDown();
    }

    // Sets across /tree/a, /tree/b and the sibling /tree/a2, and files the scan dropped.
    void sets() {
        a = dir("a");
        b = dir("b");
        const int32_t a2 = dir("a2"), sub = dir("a/sub");
        file(a, "one-a", "11", 0, 1);
        file(b, "one-b", "11", 0, 1);
        file(sub, "two-a", "222", 0, 2);
        file(b, "two-b", "222", 0, 2);
        file(a2, "three-a2", "3333", 0, 3);
        file(b, "three-b", "3333", 0, 3);
        writeFile(treeRoot + "/a/only-a", "aaaaa");
        writeFile(treeRoot + "/b/only-b", "bbbbbb");
        writeFile(treeRoot + "/a2/only-a2", "sibling");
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
    static void select(frmResults* w, const std::string& name) {
        FlexGrid* grid = w->gridMatches;
        for (int r = 1; r < grid->rows(); ++r) {
            if (grid->rowData(r) >= 0 && gFileNames[grid->rowData(r)] == name) {
                grid->setRow(r);
                grid->setCol(1);
                grid->setColSel(grid->cols() - 1);
                return;
            }
        }
        ADD_FAILURE() << name;
    }
    // Chooses the directory of the named file, cut at the component componentText.
    void choose(frmResults* w, int index, const std::string& name, const QString& component) {
        select(w, name);
        answerDialog([component](frmDirParent* d) {
            for (size_t i = d->labDirComponent.size(); i-- > 0;) {
                if (d->labDirComponent[i]->text() == component) {
                    QTest::mouseClick(d->labDirComponent[i], Qt::LeftButton);
                    break;
                }
            }
            d->cmdOK->click();
        });
        w->cmdSetDir_Click(index);
    }
    // The window over sets(), directory 1 chosen from the file file1 cut at component1, and
    // directory 2 from file2 cut at component2.
    frmResults* openWithPair(const std::string& file1, const QString& component1,
                             const std::string& file2, const QString& component2) {
        sets();
        frmResults* w = open();
        if (!w) return nullptr;
        choose(w, 0, file1, component1);
        choose(w, 1, file2, component2);
        return w;
    }
    // Each listed grid row's (left name, right name), separators as "---".
    static std::vector<std::pair<QString, QString>> gridRows(const frmDirMatch* m) {
        std::vector<std::pair<QString, QString>> out;
        for (int r = 1; r < m->griddir->rows(); ++r) {
            if (m->griddir->cell(r, 0).backColor == frmDirMatch::kSeparatorBack) {
                out.emplace_back(QStringLiteral("---"), QStringLiteral("---"));
            } else {
                out.emplace_back(m->griddir->textMatrix(r, 0), m->griddir->textMatrix(r, 6));
            }
        }
        return out;
    }

    int32_t a = 0, b = 0;
};

// The user chooses /tree/a from a file in /tree/a/sub and /tree/b, and opens the match: the
// window lines the sets up, the sibling /tree/a2 stays out, "Show All" adds the files the scan
// dropped in grey and unticking it drops them; closing gives back the tables, the sort order
// and the grid's window as they were, and both buttons are free again.
TEST_F(DirMatchWindow, ChoosesTwoDirectoriesAndShowsThemSideBySide) {
    frmResults* w = openWithPair("two-a", QStringLiteral("a"), "one-b", QStringLiteral("b"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(toolkit::tagOf(w->cmdSetDir[0]).toInt(), a);
    EXPECT_EQ(w->cmdSetDir[0]->toolTip().toStdString(), "Directory " + treeRoot + "/a");
    EXPECT_TRUE(w->cmdSetDir[1]->font().bold());
    const Tables before = tables();
    const int32_t windowFirst = gWindowFirst;
    const std::vector<int32_t> pointers = gFilePointerArray.vec();

    Rows withAll, groupsOnly;
    QString subDir, dups, heading;
    QColor showAllBack;
    inMatchWindow([&](frmDirMatch* m) {
        EXPECT_EQ(m->windowTitle(), QStringLiteral("Directory Match"));
        EXPECT_TRUE(m->chkShowAll->isChecked());
        withAll = gridRows(m);
        subDir = m->griddir->textMatrix(3, 1);
        dups = m->griddir->textMatrix(1, 4);
        heading = m->labDirName[0]->text();
        showAllBack = m->griddir->cell(6, 0).backColor;
        for (auto* button : {m->cmdOpen[0], m->cmdMove[1], m->cmdDelete[0]})
            EXPECT_FALSE(button->isEnabled());
        m->chkShowAll->click();
        groupsOnly = gridRows(m);
    });
    w->cmdSetDir_Click(2);

    // The set of the sibling /tree/a2 shows its file of /tree/b alone.
    const Rows groups = {
        {"one-a", "one-b"}, {"---", "---"}, {"two-a", "two-b"}, {"---", "---"}, {"", "three-b"}};
    Rows all = groups;
    all.emplace_back("only-a", "only-b");
    EXPECT_EQ(withAll, all);
    EXPECT_EQ(groupsOnly, groups);
    EXPECT_EQ(subDir, QStringLiteral("sub"));
    EXPECT_EQ(dups, QStringLiteral("2(2)"));
    EXPECT_EQ(heading.toStdString(), treeRoot + "/a");
    EXPECT_EQ(showAllBack, frmDirMatch::kShowAllBack);

    EXPECT_EQ(tables(), before);
    EXPECT_EQ(gFilePointerArray.vec(), pointers);
    EXPECT_EQ(gWindowFirst, windowFirst);
    EXPECT_EQ(gRunState, rsCompleted);
    EXPECT_EQ(Windows::find<frmScanStatus>(), nullptr);
    for (int i = 0; i < 2; ++i) {
        QAbstractButton* button = w->cmdSetDir[static_cast<size_t>(i)];
        EXPECT_EQ(toolkit::tagOf(button), QString());
        EXPECT_EQ(button->toolTip(), QStringLiteral("Set Directory %1").arg(i + 1));
        EXPECT_FALSE(button->font().bold());
    }
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(toolkit::tagOf(w), QString());
    EXPECT_TRUE(messages.prompts().empty());
}

// The results grid is refilled when the match window closes: what the user had selected
// before is gone, and "Selected" deletes nothing until the user selects again.
TEST_F(DirMatchWindow, SelectedAfterTheReturnFromTheMatchDeletesNothing) {
    frmResults* w = openWithPair("one-a", QStringLiteral("a"), "one-b", QStringLiteral("b"));
    ASSERT_NE(w, nullptr);
    FlexGrid* grid = w->gridMatches;
    int row = -1;
    for (int r = 1; r < grid->rows(); ++r)
        if (grid->rowData(r) >= 0 && gFileNames[grid->rowData(r)] == "two-b") row = r;
    ASSERT_GT(row, 0);
    int x = 0;
    for (int c = 0; c < 2; ++c) x += grid->colWidth(c);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      QPoint(toolkit::px(x) - 10, toolkit::px(grid->rowPos(row)) + 5));
    ASSERT_EQ(grid->row(), row);

    inMatchWindow([](frmDirMatch*) {});
    w->cmdSetDir_Click(2);
    w->cmdDeleteFile[0]->click();
    w->mnuDeleteThisSelectedFile->trigger();
    EXPECT_EQ(messages.beeps(), 2);
    for (const char* name : {"a/one-a", "b/one-b", "a/sub/two-a", "b/two-b", "b/three-b"})
        EXPECT_TRUE(onDisk(treeRoot + "/" + name)) << name;
}

// Abort during the load (at the status of directory 2): directory 1 was read, directory 2 not;
// the window still opens with what was read, and the state ends completed. While the load
// runs, the results window takes no input and cannot be closed.
TEST_F(DirMatchWindow, AbortDuringTheLoadOpensWithWhatWasRead) {
    sets();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    choose(w, 0, "one-a", QStringLiteral("a"));
    choose(w, 1, "one-b", QStringLiteral("b"));
    const Tables before = tables();

    bool enabled = true, closed = true;
    QString status;
    messages.onDoEvents([&](int pass) {
        if (pass != 3) return;  // 1 preparing, 2 directory 1, 3 directory 2
        if (frmScanStatus* scan = Windows::find<frmScanStatus>())
            status = scan->labScanStatus->text();
        enabled = w->isEnabled();
        closed = w->close();
        gRunState = rsAbortRequested;  // what the scan window's Abort does
    });
    Rows shown;
    inMatchWindow([&](frmDirMatch* m) { shown = gridRows(m); });
    w->cmdSetDir_Click(2);
    messages.onDoEvents({});

    EXPECT_EQ(status.toStdString(), "Scanning directory  " + treeRoot + "/b");
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(closed);
    EXPECT_EQ(Windows::find<frmScanStatus>(), nullptr);
    EXPECT_EQ(Windows::find<frmResults>(), w);
    EXPECT_EQ(shown, (Rows{{"one-a", "one-b"},
                           {"---", "---"},
                           {"two-a", "two-b"},
                           {"---", "---"},
                           {"", "three-b"},
                           {"only-a", ""}}));
    EXPECT_EQ(gRunState, rsCompleted);
    EXPECT_EQ(tables(), before);
}

// A file inside an archive offers the directory that holds the archive.
TEST_F(DirMatchWindow, AnArchiveEntryOffersTheDirectoryHoldingTheArchive) {
    a = dir("a");
    b = dir("b");
    const int32_t folder = archiveFolder(a, "pack.zip", {{"in/doc.txt", "12345"}}, "in");
    entry(folder, "doc.txt", 5, 0, 1);
    file(b, "doc.txt", "12345", 0, 1);
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    select(w, "doc.txt");
    ASSERT_EQ(gFileDirNums[w->gridMatches->rowData(w->gridMatches->row())], folder);
    std::string offered;
    answerDialog([&offered](frmDirParent* d) {
        offered = d->selectedPath();
        d->cmdOK->click();
    });
    w->cmdSetDir_Click(1);
    EXPECT_EQ(offered, treeRoot + "/a");
    EXPECT_EQ(toolkit::tagOf(w->cmdSetDir[1]).toInt(), a);
}

// Refusals: a component above the scan's directories gives the message and keeps the button's
// choice; Cancel keeps it; the play button with one directory chosen gives its message and
// loads nothing.
TEST_F(DirMatchWindow, RefusedChoicesAndAMissingDirectoryChangeNothing) {
    sets();
    frmResults* w = open();
    ASSERT_NE(w, nullptr);
    choose(w, 0, "one-a", QStringLiteral("a"));
    choose(w, 0, "one-a", QStringLiteral("tree"));
    EXPECT_EQ(messages.prompts(), (std::vector<std::string>{
                                      "The directory you have choosen was not part of the original "
                                      "duplicate scan selection. Please try again."}));
    select(w, "one-b");
    answerDialog([](frmDirParent* d) { d->cmdCancel->click(); });
    w->cmdSetDir_Click(0);
    EXPECT_EQ(toolkit::tagOf(w->cmdSetDir[0]).toInt(), a);

    messages.clear();
    w->cmdSetDir_Click(2);
    EXPECT_EQ(messages.prompts(),
              (std::vector<std::string>{
                  "You must set both directories before you can open the Directory match window"}));
    EXPECT_EQ(Windows::find<frmScanStatus>(), nullptr);
    EXPECT_EQ(Windows::find<frmDirMatch>(), nullptr);
}

}  // namespace
}  // namespace varnick
