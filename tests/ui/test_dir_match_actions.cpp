// The directory match window's actions on generated directories: moving files into the other
// directory (the questions, a name taken there, a new sub-directory, a link on the way; the
// copy across file systems is the engine's and tested with it), deleting with a question per
// file, opening through the fake desktop, the selection by mouse and keyboard, and the tables
// after the window has closed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "common/locale_format.h"
#include "engine/file_actions.h"
#include "engine/list_ops.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/twips.h"
#include "store/settings_vars.h"
#include "support/other_file_system.h"
#include "support/results_files_fixture.h"
#include "support/unprivileged.h"
#include "ui/common/dialog_exchange.h"
#include "ui/results/dir_match_actions.h"
#include "ui/results/dir_match_model.h"
#include "ui/results/frmDirMatch.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using test::kOldTime;
using test::modeOf;
using test::modifiedAt;
using test::readFile;
using test::ResultsFilesFixture;
using test::writeFile;
using toolkit::FlexGrid;
using toolkit::Windows;

class DirMatchActions : public ResultsFilesFixture {
  protected:
    void SetUp() override {
        ResultsFilesFixture::SetUp();
        gRunState = rsCompleted;  // as the directory match window runs
        a = dir("a");
        b = dir("b");
    }
    void TearDown() override {
        Windows::unload<frmDirMatch>();
        gRunState = rsIdle;
    }

    // Moves files from directory a to b, as "Move -->" does.
    std::vector<int32_t> moveToB(const std::vector<int32_t>& files) {
        return basMoveDirMatchFiles(files, a, b, gDirList[a].Path);
    }
    std::string at(const std::string& relative) const { return tree() + "/" + relative; }
    static std::string dirOf(int32_t f) { return gDirList[gFileDirNums[f]].Path; }

    int32_t a = 0, b = 0;
};

std::string subDirQuestion(const std::string& sub, const std::string& target) {
    return "The file is being moved from the sub-directory:\r\n  " + sub +
           "\r\nDo you want to move it to the same sub-directory in the destination "
           "directory:\r\n  " +
           target + "\r\n(Answering 'No' will move it to the parent directory.)";
}

// ---- Moves, without the window --------------------------------------------------------------

// Yes keeps the sub-directory: its missing levels are made below the destination, each with a
// record below the one above, and the file gets the record of its new directory; one question
// serves every file of the move. No puts the files into the destination itself.
TEST_F(DirMatchActions, AMoveKeepsTheSubDirectoryOnYesAndDropsItOnNo) {
    for (const MsgBoxResult answer : {vbYes, vbNo}) {
        SCOPED_TRACE(answer == vbYes ? "Yes" : "No");
        const std::string tag = answer == vbYes ? "y" : "n";
        const int32_t deep = dir("a/" + tag + "/x/y");
        const int32_t f = file(deep, "deep.txt", "deep content");
        const int32_t g = file(dir("a/" + tag + "/other"), "other.txt", "other");
        setModified(f, kOldTime);
        ASSERT_EQ(::chmod(path(f).c_str(), 0640), 0);
        const std::string from = path(f);
        messages.clear();
        messages.answer(answer);

        EXPECT_EQ(moveToB({f, g}), (std::vector<int32_t>{f, g}));
        EXPECT_EQ(messages.prompts(),
                  std::vector<std::string>{subDirQuestion(tag + "/x/y", at("b/" + tag + "/x/y"))});
        EXPECT_EQ(messages.messages()[0].style, vbYesNoCancel);
        EXPECT_FALSE(onDisk(from));
        const std::string want = answer == vbYes ? at("b/" + tag + "/x/y") : at("b");
        EXPECT_EQ(dirOf(f), want);
        EXPECT_EQ(readFile(path(f)), "deep content");
        EXPECT_EQ(modifiedAt(path(f)), kOldTime);
        EXPECT_EQ(modeOf(path(f)) & 07777, 0640u);
        EXPECT_EQ(dirOf(g), answer == vbYes ? at("b/" + tag + "/other") : at("b"));
        if (answer == vbYes) {
            const DirRecord& y = gDirList[gFileDirNums[f]];
            const DirRecord& x = gDirList[y.Parent];
            EXPECT_EQ(x.Path, at("b/" + tag + "/x"));
            EXPECT_EQ(gDirList[x.Parent].Path, at("b/" + tag));
            EXPECT_EQ(gDirList[x.Parent].Parent, b);
            EXPECT_FALSE(y.Temporary);
        }
    }
}

// A file directly in the half's directory is asked about by its own question: No passes it
// over, Cancel ends the move. Cancel at the sub-directory question moves nothing.
TEST_F(DirMatchActions, QuestionsPassOverAFileOrEndTheMove) {
    const int32_t one = file(a, "one.txt"), two = file(a, "two.txt"), three = file(a, "three.txt");
    messages.answer(vbNo);
    messages.answer(vbYes);
    messages.answer(vbCancel);
    EXPECT_EQ(moveToB({one, two, three}), std::vector<int32_t>{two});
    ASSERT_EQ(messages.messages().size(), 3u);
    EXPECT_EQ(messages.messages()[0].prompt,
              "Are you sure you want to move the file \r\n  one.txt\r\nFrom directory:\r\n  " +
                  at("a") + "\r\nTo directory: \r\n  " + at("b"));
    EXPECT_EQ(messages.messages()[0].title, "Move file");
    EXPECT_EQ(messages.messages()[0].style, vbYesNoCancel);
    EXPECT_EQ(dirOf(one), at("a"));
    EXPECT_EQ(dirOf(two), at("b"));
    EXPECT_EQ(dirOf(three), at("a"));
    EXPECT_TRUE(onDisk(path(three)));

    messages.clear();
    const int32_t inSub = file(dir("a/s"), "s.txt");
    messages.answer(vbCancel);
    EXPECT_TRUE(moveToB({inSub, one}).empty());
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_FALSE(onDisk(at("b/s")));
}

// A name taken at the destination is never replaced: the message, both files as they were,
// and the next file is still moved. So is a file whose place holds something else by now.
TEST_F(DirMatchActions, ANameTakenAtTheDestinationIsNeverReplaced) {
    const int32_t clash = file(a, "same.txt", "mine");
    writeFile(at("b/same.txt"), "theirs");
    const int32_t link = file(a, "link.txt", "data");
    fs::remove(path(link));
    fs::create_symlink(at("b/same.txt"), path(link));
    const int32_t next = file(a, "next.txt", "next");
    for (int i = 0; i < 3; ++i) messages.answer(vbYes);

    EXPECT_EQ(moveToB({clash, link, next}), std::vector<int32_t>{next});
    const auto prompts = messages.prompts();
    ASSERT_EQ(prompts.size(), 5u);
    EXPECT_EQ(prompts[1], "Destination file already exists. Move failed");
    EXPECT_EQ(prompts[3], "Move of file 'link.txt' has failed.\r\nReason: " +
                              notTheScannedFileReason("a symbolic link stands in its place"));
    EXPECT_EQ(readFile(path(clash)), "mine");
    EXPECT_EQ(readFile(at("b/same.txt")), "theirs");
    EXPECT_TRUE(fs::is_symlink(path(link)));
    EXPECT_FALSE(onDisk(at("b/link.txt")));
    EXPECT_EQ(dirOf(clash), at("a"));
    EXPECT_EQ(readFile(path(next)), "next");
}

// A sub-directory that cannot be made (a file stands where one level should be) is reported
// with the reason, and the file stays; a directory that exists without a record gets one.
TEST_F(DirMatchActions, ASubDirectoryThatCannotBeMadeIsReported) {
    const int32_t blocked = file(dir("a/p/q"), "blocked.txt");
    writeFile(at("b/p"), "a file, not a directory");
    messages.answer(vbYes);
    EXPECT_TRUE(moveToB({blocked}).empty());
    EXPECT_EQ(messages.prompts().back(),
              "Move of file 'blocked.txt' has failed.\r\nReason: the directory could not be "
              "created: " +
                  at("b/p") + ": Not a directory");
    EXPECT_EQ(dirOf(blocked), at("a/p/q"));
    EXPECT_TRUE(onDisk(path(blocked)));

    messages.clear();
    const int32_t unrecorded = file(dir("a/r"), "r.txt");
    fs::create_directories(at("b/r"));
    ASSERT_EQ(gDirList.find(at("b/r")), -1);
    messages.answer(vbYes);
    EXPECT_EQ(moveToB({unrecorded}), std::vector<int32_t>{unrecorded});
    EXPECT_EQ(dirOf(unrecorded), at("b/r"));
    EXPECT_EQ(gDirList[gFileDirNums[unrecorded]].Parent, b);
}

// A file is moved or deleted only while it is the file the scan listed: not when a directory
// on its path was swapped for a link (here its own directory, the link leading to a file of the
// same name elsewhere), nor when another file stands in its place. Nothing is touched: not the
// file the link leads to, not the destination.
TEST_F(DirMatchActions, ALinkOnThePathOrAnotherFileIsNeitherMovedNorDeleted) {
    const std::string listedSize = formatGrouped(3000);
    const struct {
        const char* what;
        void (*change)(const std::string& dir, const std::string& file, const std::string& decoy);
        std::string reason;  // after the directory's path
    } cases[] = {
        {"its directory swapped for a link",
         [](const std::string& d, const std::string&, const std::string& decoy) {
             fs::rename(d, d + ".orig");
             fs::create_symlink(decoy, d);
         },
         "a symbolic link stands in place of the directory "},
        {"a smaller file in its place",
         [](const std::string&, const std::string& f, const std::string&) {
             fs::remove(f);
             writeFile(f, "14 bytes here.");
         },
         "its size is now 14 bytes, the scan listed " + listedSize},
        {"a pipe in its place",
         [](const std::string&, const std::string& f, const std::string&) {
             fs::remove(f);
             ::mkfifo(f.c_str(), 0644);
         },
         "a special file stands in its place"},
    };
    int n = 0;
    for (const bool move : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(move ? "move: " : "delete: ") + c.what);
            messages.clear();
            const std::string sub = "c" + std::to_string(n++);
            const int32_t d = dir("a/" + sub);
            ASSERT_EQ(gDirList[d].Parent, a);
            const int32_t f = file(d, "deep.txt", std::string(3000, 's'));
            const std::string listedPath = path(f);
            const std::string decoy = home.path() + "/other/" + sub;
            home.write("other/" + sub + "/deep.txt", "14 bytes here.");
            c.change(gDirList[d].Path, listedPath, decoy);
            const std::string reason = "it is no longer the file that was scanned (" + c.reason +
                                       (c.reason.back() == ' ' ? gDirList[d].Path : std::string()) +
                                       ")";

            if (move) {
                messages.answer(vbNo);  // into b itself
                EXPECT_TRUE(moveToB({f}).empty());
                EXPECT_EQ(messages.prompts().back(),
                          "Move of file 'deep.txt' has failed.\r\nReason: " + reason);
                EXPECT_FALSE(onDisk(at("b/deep.txt")));
                EXPECT_EQ(dirOf(f), gDirList[d].Path);
            } else {
                messages.answer(vbYes);
                EXPECT_TRUE(basDeleteDirMatchFiles({f}).empty());
                EXPECT_EQ(messages.prompts().back(),
                          "Unable to delete file " + listedPath + "\r\nReason: " + reason);
                EXPECT_EQ(gFileInfo(fiStatus, f), fsNormal);
            }
            EXPECT_TRUE(onDisk(listedPath));
            EXPECT_EQ(readFile(decoy + "/deep.txt"), "14 bytes here.");
        }
    }
}

// The destination is reached as the walk reached it too: a directory of the other half that
// was swapped for a link is not written through.
TEST_F(DirMatchActions, AMoveDoesNotWriteThroughALinkAtTheDestination) {
    const int32_t f = file(dir("a/sub"), "x.txt", "x");
    dir("b/sub");
    fs::rename(at("b/sub"), at("b/sub.orig"));
    fs::create_directories(home.path() + "/other/sub");
    fs::create_symlink(home.path() + "/other/sub", at("b/sub"));
    messages.answer(vbYes);  // into the same sub-directory

    EXPECT_TRUE(moveToB({f}).empty());
    EXPECT_EQ(messages.prompts().back(),
              "Move of file 'x.txt' has failed.\r\nReason: a symbolic link stands in place of "
              "the directory " +
                  at("b/sub"));
    EXPECT_TRUE(fs::is_empty(home.path() + "/other/sub"));
    EXPECT_EQ(readFile(path(f)), "x");
}

// ---- Deletes, without the window ------------------------------------------------------------

// One question per file; Yes deletes and marks it, No keeps it; a file that cannot be deleted
// (here something else stands in its place now) is reported and stays unmarked.
TEST_F(DirMatchActions, DeleteAsksForEachFileAndReportsAFailure) {
    const int32_t yes = file(a, "yes.txt"), no = file(a, "no.txt"), replaced = file(a, "r.txt");
    fs::remove(path(replaced));
    fs::create_directory(path(replaced));
    for (const MsgBoxResult answer : {vbYes, vbNo, vbYes}) messages.answer(answer);

    EXPECT_EQ(basDeleteDirMatchFiles({yes, no, replaced}), std::vector<int32_t>{yes});
    const auto shown = messages.messages();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].prompt, "Are you sure you want to delete the file: \r\n  " + path(yes));
    EXPECT_EQ(shown[0].title, "Delete file");
    EXPECT_EQ(shown[0].style, vbYesNo);
    EXPECT_EQ(shown[3].prompt, "Unable to delete file " + path(replaced) + "\r\nReason: " +
                                   notTheScannedFileReason("a directory stands in its place"));
    EXPECT_FALSE(onDisk(path(yes)));
    EXPECT_EQ(gFileInfo(fiStatus, yes), fsDeleted);
    EXPECT_TRUE(onDisk(path(no)));
    EXPECT_EQ(gFileInfo(fiStatus, no), fsNormal);
    EXPECT_TRUE(fs::is_directory(path(replaced)));
    EXPECT_EQ(gFileInfo(fiStatus, replaced), fsNormal);
}

// Deleted by a user without privileges (root deletes in a read-only directory).
TEST_F(DirMatchActions, ADeleteRefusedByTheSystemGivesItsReason) {
    const int32_t d = dir("locked");
    const int32_t f = file(d, "stuck.txt");
    test::giveToUnprivileged(home.path(), gDirList[d].Path);
    ASSERT_EQ(::chmod(gDirList[d].Path.c_str(), 0555), 0);
    messages.answer(vbYes);
    const std::string result = test::runUnprivileged([&] {
        const bool none = basDeleteDirMatchFiles({f}).empty();
        return std::string(none ? "none deleted" : "deleted") + ", status " +
               std::to_string(gFileInfo(fiStatus, f)) + "\n" + messages.prompts().back();
    });
    EXPECT_EQ(result, "none deleted, status " + std::to_string(fsNormal) +
                          "\nUnable to delete file " + path(f) + "\r\nReason: Permission denied");
    EXPECT_TRUE(onDisk(path(f)));
    ::chmod(gDirList[d].Path.c_str(), 0755);
}

// ---- The window -----------------------------------------------------------------------------

class DirMatchWindowActions : public DirMatchActions {
  protected:
    // Two sets across a and b, a file of a in a sub-directory, and one the scan dropped:
    //   row 1: one-a | one-b      row 2: two-a |        row 3: separator
    //   row 4: sub/three-a | three-b                     row 5: only-a (Show All)
    void SetUp() override {
        DirMatchActions::SetUp();
        oneA = file(a, "one-a", "11", 0, 1);
        twoA = file(a, "two-a", "11", 0, 1);
        oneB = file(b, "one-b", "11", 0, 1);
        threeA = file(dir("a/sub"), "three-a", "333", 0, 2);
        threeB = file(b, "three-b", "333", 0, 2);
        basSetupMatchGroupInfo("MATCHNUM", smNone);
        onlyA = file(a, "only-a", "4444", 0, kNoMatch);
        gDialogValue1 = a;
        gDialogValue2 = b;
    }

    frmDirMatch* open() {
        frmDirMatch* m = Windows::load<frmDirMatch>();
        m->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m));
        m->Form_Activate();
        return m;
    }
    // A mouse click on a grid cell.
    static void click(frmDirMatch* m, int row, int col) {
        FlexGrid* g = m->griddir;
        int x = 0;
        for (int c = 0; c < col; ++c) x += g->colWidth(c);
        const QPoint p(toolkit::px(x + g->colWidth(col) / 2),
                       toolkit::px(g->rowPos(row) + g->rowHeight(row) / 2));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    }
    // Which buttons are enabled: open, delete, move of the left half, then of the right.
    static std::string buttons(const frmDirMatch* m) {
        std::string s;
        for (size_t i = 0; i < 2; ++i) {
            s += m->cmdOpen[i]->isEnabled() ? "O" : "-";
            s += m->cmdDelete[i]->isEnabled() ? "D" : "-";
            s += m->cmdMove[i]->isEnabled() ? "M" : "-";
        }
        return s;
    }
    static std::string shown(const frmDirMatch* m) {
        if (m->picFileDetails->isVisibleTo(m)) return "details";
        if (m->labFileDetailsMessage[1]->isVisibleTo(m)) return "multiple";
        return "click";
    }

    int32_t oneA = 0, twoA = 0, oneB = 0, threeA = 0, threeB = 0, onlyA = 0;
};

// A click shows the clicked file and enables its half's buttons; the keys that move the
// current cell do the same, into the other half (the separator column counts as the right)
// and onto empty halves, so the buttons never act on rows the user did not select.
TEST_F(DirMatchWindowActions, ButtonsAndDetailsFollowTheCurrentCellByMouseAndKeyboard) {
    frmDirMatch* m = open();
    EXPECT_EQ(buttons(m), "------");
    EXPECT_EQ(shown(m), "click");

    click(m, 4, 1);
    EXPECT_EQ(buttons(m), "ODM---");
    EXPECT_EQ(shown(m), "details");
    EXPECT_EQ(m->labFileName->text(), QStringLiteral("three-a"));
    EXPECT_TRUE(m->labDirectory->text().endsWith(QStringLiteral("/a/sub")));
    EXPECT_EQ(m->labSize->text(), QStringLiteral("3"));
    EXPECT_EQ(m->labCount1->text(), QStringLiteral("2"));
    EXPECT_EQ(m->labCount2->text(), QStringLiteral("2"));
    EXPECT_EQ(m->griddir->colSel(), 4);

    QTest::keyClick(m->griddir, Qt::Key_Up);  // the separator row
    EXPECT_EQ(buttons(m), "------");
    EXPECT_EQ(shown(m), "click");
    QTest::keyClick(m->griddir, Qt::Key_Up);  // row 2: two-a, nothing on the right
    EXPECT_EQ(buttons(m), "ODM---");
    for (int i = 0; i < 5; ++i) QTest::keyClick(m->griddir, Qt::Key_Right);
    EXPECT_EQ(m->griddir->col(), 5);
    EXPECT_EQ(buttons(m), "------");
    EXPECT_EQ(shown(m), "click");
    QTest::keyClick(m->griddir, Qt::Key_Up);  // row 1: one-b
    EXPECT_EQ(buttons(m), "---ODM");
    EXPECT_EQ(m->labFileName->text(), QStringLiteral("one-b"));

    // "Show All" unticked while its row is current: no row is current any more, and the
    // buttons follow.
    click(m, 5, 0);
    EXPECT_EQ(buttons(m), "ODM---");
    m->chkShowAll->click();
    EXPECT_EQ(m->griddir->row(), 0);
    EXPECT_EQ(buttons(m), "------");
    m->chkShowAll->click();

    // A click in the separator column takes the right half.
    click(m, 4, 5);
    EXPECT_EQ(m->griddir->col(), 6);
    EXPECT_EQ(m->labFileName->text(), QStringLiteral("three-b"));
    EXPECT_EQ(buttons(m), "---ODM");
    // Delete of the half that is not selected does nothing.
    m->cmdDelete_Click(0);
    EXPECT_EQ(messages.beeps(), 1);
    EXPECT_TRUE(messages.messages().empty());
}

// A click on the header row selects nothing: before any file was chosen every button stays
// disabled and Delete beeps; after a file was chosen its half, its details and its buttons stay
// as they were.
TEST_F(DirMatchWindowActions, AHeaderClickSelectsNothing) {
    frmDirMatch* m = open();
    for (int col = 0; col < m->griddir->cols(); ++col) click(m, 0, col);
    EXPECT_EQ(m->griddir->row(), 0);
    EXPECT_EQ(m->griddir->rowSel(), 0);
    EXPECT_EQ(buttons(m), "------");
    m->cmdDelete_Click(0);
    m->cmdMove_Click(1);
    EXPECT_EQ(messages.beeps(), 2);

    click(m, 4, 1);
    ASSERT_EQ(buttons(m), "ODM---");
    const auto cells = [m] {
        const FlexGrid* g = m->griddir;
        return std::vector<int>{g->row(), g->rowSel(), g->col(), g->colSel()};
    };
    const std::vector<int> chosen = cells();
    ASSERT_EQ(chosen, (std::vector<int>{4, 4, 0, 4}));
    for (int col = 0; col < m->griddir->cols(); ++col) click(m, 0, col);
    EXPECT_EQ(cells(), chosen);
    EXPECT_EQ(buttons(m), "ODM---");
    EXPECT_EQ(shown(m), "details");
    EXPECT_EQ(m->labFileName->text(), QStringLiteral("three-a"));
    EXPECT_TRUE(messages.prompts().empty());
}

// The list is rebuilt when "Show All" changes: the current cell that the rebuild keeps is not
// a selection of the user's, so Delete and Move beep and touch nothing until the user chooses
// rows again, by a click or the keys; Shift with the keys selects several rows.
TEST_F(DirMatchWindowActions, DeleteAndMoveActOnlyOnRowsTheUserChoseSinceTheRebuild) {
    frmDirMatch* m = open();
    click(m, 4, 0);
    m->chkShowAll->click();
    ASSERT_EQ(m->griddir->row(), 4);
    m->cmdDelete[0]->click();
    m->cmdMove[0]->click();
    EXPECT_EQ(messages.beeps(), 2);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(onDisk(path(threeA)));

    QTest::keyClick(m->griddir, Qt::Key_Up);
    QTest::keyClick(m->griddir, Qt::Key_Down);
    messages.answer(vbNo);
    m->cmdDelete[0]->click();
    EXPECT_EQ(messages.prompts(),
              std::vector<std::string>{"Are you sure you want to delete the file: \r\n  " +
                                       path(threeA)});
    // Nothing changed: the same rows stay the user's selection.
    messages.answer(vbNo);
    m->cmdDelete[0]->click();
    EXPECT_EQ(messages.prompts().size(), 2u);

    click(m, 1, 0);
    QTest::keyClick(m->griddir, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(m->griddir->row(), 1);
    EXPECT_EQ(m->griddir->rowSel(), 2);
    EXPECT_EQ(shown(m), "multiple");
    for (int i = 0; i < 2; ++i) messages.answer(vbNo);
    m->cmdDelete[0]->click();
    EXPECT_EQ(messages.prompts().size(), 4u);
    EXPECT_EQ(messages.prompts().back(),
              "Are you sure you want to delete the file: \r\n  " + path(twoA));
    EXPECT_EQ(messages.beeps(), 2);
}

// The selection counts the files of its half, not its rows: Shift with the arrows from a file
// onto a separator row or an empty half still selects that one file (its details, Open), and
// only a second file makes "Multiple files selected".
TEST_F(DirMatchWindowActions, ASelectionCountsFilesNotRows) {
    struct Case {
        const char* what;
        int row, col;
        Qt::Key key;
        int presses;
        const char* shown;
        const char* buttons;
        const char* name;  // in the details, for one file
    };
    const Case cases[] = {
        {"onto the separator", 2, 0, Qt::Key_Down, 1, "details", "ODM---", "two-a"},
        {"over it to the next group", 2, 0, Qt::Key_Down, 2, "multiple", "-DM---", ""},
        {"onto an empty half", 1, 6, Qt::Key_Down, 1, "details", "---ODM", "one-b"},
        {"to the next group's file", 1, 6, Qt::Key_Down, 3, "multiple", "----DM", ""},
        {"up onto the separator", 4, 0, Qt::Key_Up, 1, "details", "ODM---", "three-a"},
        {"up to a file", 4, 0, Qt::Key_Up, 2, "multiple", "-DM---", ""},
    };
    frmDirMatch* m = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        click(m, c.row, c.col);
        for (int i = 0; i < c.presses; ++i) QTest::keyClick(m->griddir, c.key, Qt::ShiftModifier);
        EXPECT_EQ(m->griddir->row(), c.row);
        EXPECT_EQ(m->griddir->rowSel(),
                  c.key == Qt::Key_Down ? c.row + c.presses : c.row - c.presses);
        EXPECT_EQ(shown(m), c.shown);
        EXPECT_EQ(buttons(m), c.buttons);
        if (*c.name) {
            EXPECT_EQ(m->labFileName->text(), QString::fromLatin1(c.name));
        }
    }

    // The one file so selected is opened, and Delete asks for it alone.
    click(m, 2, 0);
    QTest::keyClick(m->griddir, Qt::Key_Down, Qt::ShiftModifier);
    m->cmdOpen[0]->click();
    EXPECT_EQ(desktop.urls, std::vector<std::string>{shellFileUrl(path(twoA))});
    messages.answer(vbNo);
    m->cmdDelete[0]->click();
    EXPECT_EQ(
        messages.prompts(),
        std::vector<std::string>{"Are you sure you want to delete the file: \r\n  " + path(twoA)});
    EXPECT_EQ(messages.beeps(), 0);
}

// Esc closes the window as Close does, from the grid or a button, and puts the sort order back.
TEST_F(DirMatchWindowActions, EscClosesTheWindowLikeClose) {
    for (const bool fromGrid : {true, false}) {
        SCOPED_TRACE(fromGrid ? "the grid" : "a button");
        gFilePointerArray.redim(0, false);
        frmDirMatch* m = open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m));
        click(m, 1, 0);
        QWidget* control = fromGrid ? static_cast<QWidget*>(m->griddir) : m->cmdDelete[0];
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        gFilePointerArray.redim(2, false);  // an order taken after the window opened
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_EQ(Windows::find<frmDirMatch>(), nullptr);
        EXPECT_EQ(gFilePointerArray.ubound(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(messages.messages().empty());
}

// A selection dragged upward over three rows acts as the downward one: "Multiple files
// selected", no Open, and Delete asks for each file shown in the left half of those rows, top
// to bottom; after the delete the list no longer shows them and nothing stays selected.
TEST_F(DirMatchWindowActions, AnUpwardSelectionDeletesLikeTheDownwardOne) {
    frmDirMatch* m = open();
    m->griddir->setRow(4);
    m->griddir->setCol(0);
    m->griddir->setRowSel(1);
    m->griddir_Click();
    EXPECT_EQ(shown(m), "multiple");
    EXPECT_EQ(buttons(m), "-DM---");
    m->cmdOpen_Click(0);
    EXPECT_EQ(messages.beeps(), 1);
    EXPECT_TRUE(desktop.urls.empty());

    for (const MsgBoxResult answer : {vbYes, vbNo, vbYes}) messages.answer(answer);
    m->cmdDelete[0]->click();
    EXPECT_EQ(messages.prompts(),
              (std::vector<std::string>{
                  "Are you sure you want to delete the file: \r\n  " + path(oneA),
                  "Are you sure you want to delete the file: \r\n  " + path(twoA),
                  "Are you sure you want to delete the file: \r\n  " + path(threeA)}));
    EXPECT_EQ(gFileInfo(fiStatus, oneA), fsDeleted);
    EXPECT_EQ(gFileInfo(fiStatus, twoA), fsNormal);
    EXPECT_EQ(gFileInfo(fiStatus, threeA), fsDeleted);
    EXPECT_EQ(m->griddir->textMatrix(1, 0), QStringLiteral("two-a"));
    EXPECT_EQ(m->griddir->textMatrix(3, 6), QStringLiteral("three-b"));
    EXPECT_EQ(m->griddir->textMatrix(3, 0), QString());
    EXPECT_EQ(m->griddir->row(), 0);
    EXPECT_EQ(buttons(m), "------");
}

// "Move -->" on a file in a sub-directory: after Yes it shows in the right half of its group,
// its Sub-Dir cell naming its new place; "Open file" hands the current file to the desktop.
TEST_F(DirMatchWindowActions, MoveShowsTheFileInTheOtherHalfAndOpenUsesTheDesktop) {
    frmDirMatch* m = open();
    click(m, 4, 0);
    messages.answer(vbYes);
    m->cmdMove[0]->click();
    EXPECT_EQ(messages.prompts(), std::vector<std::string>{subDirQuestion("sub", at("b/sub"))});
    EXPECT_EQ(readFile(at("b/sub/three-a")), "333");
    EXPECT_EQ(m->griddir->textMatrix(4, 0), QString());
    EXPECT_EQ(m->griddir->textMatrix(4, 6), QStringLiteral("three-a"));
    EXPECT_EQ(m->griddir->textMatrix(4, 7), QStringLiteral("sub"));
    EXPECT_EQ(m->griddir->textMatrix(5, 6), QStringLiteral("three-b"));
    EXPECT_EQ(buttons(m), "------");

    click(m, 4, 6);
    m->cmdOpen[1]->click();
    EXPECT_EQ(desktop.urls, std::vector<std::string>{shellFileUrl(at("b/sub/three-a"))});
    fs::remove(at("b/sub/three-a"));
    m->cmdOpen[1]->click();
    EXPECT_EQ(messages.prompts().back(), "Can't open file '" + at("b/sub/three-a") + "'");
}

// While a move copies a file across file systems the window is disabled (it takes no other
// command and does not close) and window events go on being handled; it is enabled again for
// what follows.
TEST_F(DirMatchWindowActions, TheWindowIsDisabledWhileAMoveCopies) {
    frmDirMatch* m = open();
    test::OtherFileSystem other;
    bool enabledDuringCopy = true, closedDuringCopy = true;
    int pumpsBeforeCopy = -1;
    other.onWrite = [&] {
        if (pumpsBeforeCopy >= 0) return;
        pumpsBeforeCopy = messages.pumps();
        enabledDuringCopy = m->isEnabled();
        m->close();
        closedDuringCopy = !m->isVisible();
    };
    click(m, 4, 0);
    messages.answer(vbYes);
    m->cmdMove[0]->click();
    EXPECT_EQ(readFile(at("b/sub/three-a")), "333");
    EXPECT_FALSE(enabledDuringCopy);
    EXPECT_FALSE(closedDuringCopy);
    EXPECT_GT(messages.pumps(), pumpsBeforeCopy);
    EXPECT_TRUE(m->isEnabled());
    EXPECT_TRUE(m->isVisible());
}

// The tables after the window has closed and the temporary entries are gone, as the results
// window then shows them: a moved file of the scan in its new directory (one that only the
// load had a record of, kept with it), a deleted one marked deleted; a moved file that the
// load added leaves the table but stays moved on disk.
TEST_F(DirMatchWindowActions, TheTablesAfterTheWindowHasClosed) {
    gMinimumSize = 1;
    gMinimumSizeMeasure = "B";
    gMaximumSize = 1000;
    gMaximumSizeMeasure = "B";
    gScanHiddenFiles = false;
    // Files on disk that the scan did not list: in a directory it had no record of, too.
    writeFile(at("a/loaded.txt"), "loaded");
    fs::create_directories(at("b/sub"));
    gRunState = rsIdle;
    basLoadDirMatchDirectories(a, b);
    gRunState = rsCompleted;
    ASSERT_GT(gDirList.find(at("b/sub")), 0);
    ASSERT_TRUE(gDirList[gDirList.find(at("b/sub"))].Temporary);

    frmDirMatch* m = open();
    click(m, 4, 0);  // sub/three-a into b/sub, which the load recorded
    messages.answer(vbYes);
    m->cmdMove[0]->click();
    click(m, 1, 6);  // one-b
    messages.answer(vbYes);
    m->cmdDelete[1]->click();
    int loadedRow = 0;
    for (int r = 1; r < m->griddir->rows(); ++r)
        if (m->griddir->textMatrix(r, 0) == QStringLiteral("loaded.txt")) loadedRow = r;
    ASSERT_GT(loadedRow, 0);
    click(m, loadedRow, 0);
    messages.answer(vbYes);
    m->cmdMove[0]->click();
    EXPECT_TRUE(onDisk(at("b/loaded.txt")));
    Windows::unload<frmDirMatch>();

    basDropTemporaryEntries();
    EXPECT_EQ(gNumFiles, 6);
    EXPECT_EQ(path(threeA), at("b/sub/three-a"));
    EXPECT_FALSE(gDirList[gFileDirNums[threeA]].Temporary);
    EXPECT_EQ(gFileInfo(fiStatus, oneB), fsDeleted);
    for (int32_t f = 1; f <= gNumFiles; ++f) EXPECT_NE(gFileNames[f], "loaded.txt");
    for (int32_t d = 1; d <= gNumDirs; ++d) EXPECT_FALSE(gDirList[d].Temporary);
}

}  // namespace
}  // namespace varnick
