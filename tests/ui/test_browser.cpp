// The directory browser on a generated tree: its drive list, the lazy loading of the tree,
// opening the tree at a given directory, and what the window returns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/toolkit/controls.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/image_list.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/tree.h"
#include "platform/toolkit/twips.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"
#include "ui/common/dialog_exchange.h"
#include "ui/setup/frmDirTree.h"
#include "ui/setup/modDirTree.h"

namespace varnick {
namespace {

namespace fs = std::filesystem;
using toolkit::Tree;
using toolkit::Windows;

// Deletes widgets queued by deleteLater now, so a window unloaded in one case is really gone
// before the next case loads a new one.
void deleteDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(DriveList, RootHomeThenTheMountPointsOfRealFileSystems) {
    // The table mixes pseudo file systems (sysfs, proc, devtmpfs, tmpfs, cgroup2, fuse.portal,
    // autofs), a second "/home" line, a mount point with an octal-escaped space and a line too
    // short to parse. The expected lists keep none of the pseudo mounts, list "/home" once, decode
    // the space and skip the broken line. "/run" (tmpfs) is dropped while "/run/media/user/USB"
    // (ext4) stays.
    const std::string mounts =
        "sysfs /sys sysfs rw,nosuid 0 0\n"
        "proc /proc proc rw 0 0\n"
        "udev /dev devtmpfs rw 0 0\n"
        "/dev/sda1 / ext4 rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
        "/dev/sdb1 /media/user/My\\040Disk vfat rw 0 0\n"
        "/dev/sdc1 /run/media/user/USB ext4 rw 0 0\n"
        "server:/export /mnt/nfs nfs4 rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "portal /home/user/.cache/doc fuse.portal rw 0 0\n"
        "systemd-1 /proc/sys/fs/binfmt_misc autofs rw 0 0\n"
        "broken line\n";
    struct Case {
        std::string home;
        std::vector<std::string> drives;
    };
    // In every list "/" comes first, then the home directory, then mount points in table order. A
    // home that is "/" or is already a mount point adds nothing, an empty home adds nothing, and a
    // trailing slash on home is dropped.
    const Case cases[] = {
        {"/home/user",
         {"/", "/home/user", "/home", "/media/user/My Disk", "/run/media/user/USB", "/mnt/nfs"}},
        {"/home/user/",
         {"/", "/home/user", "/home", "/media/user/My Disk", "/run/media/user/USB", "/mnt/nfs"}},
        {"/", {"/", "/home", "/media/user/My Disk", "/run/media/user/USB", "/mnt/nfs"}},
        {"/home", {"/", "/home", "/media/user/My Disk", "/run/media/user/USB", "/mnt/nfs"}},
        {"", {"/", "/home", "/media/user/My Disk", "/run/media/user/USB", "/mnt/nfs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        EXPECT_EQ(basParseDriveList(mounts, c.home), c.drives);
    }
    // With an empty table, the drives are "/" and the home directory alone.
    EXPECT_EQ(basParseDriveList("", "/root"), (std::vector<std::string>{"/", "/root"}));
}

TEST(DriveList, TheDriveOfAPathIsTheLongestThatHoldsIt) {
    const std::vector<std::string> drives = {"/", "/home/user", "/home"};
    struct Case {
        std::string path;
        int drive;
    };
    // The prefix must end on a component boundary. "/home/username" starts with the characters
    // "/home/user", yet it maps to drive 2 ("/home"). A trailing slash makes no difference, and a
    // relative or empty path gives -1.
    const Case cases[] = {
        {"/home/user/Music", 1},
        {"/home/user", 1},
        {"/home/user/", 1},
        {"/home/username", 2},
        {"/home", 2},
        {"/etc/x", 0},
        {"/", 0},
        {"relative/x", -1},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(basDriveOfPath(drives, c.path), c.drive) << c.path;
}

// A generated tree: visible directories, a hidden one, a symbolic link to a directory (shown
// as a directory), and a file, a link to it and a dangling link, which the browser must not
// show.
class BrowserTree : public ::testing::Test {
  protected:
    void SetUp() override {
        root = home.path() + "/tree";
        // Both "b" and "B" are created, so the file system must be case-sensitive. ".hidden/x"
        // exists only to show that hidden directories are left out.
        for (const char* d : {"a/a1/a11/a111", "a/a2", "b", "B", "c/c1", ".hidden/x"})
            fs::create_directories(root + "/" + d);
        // The link points to "a", so the tree shows the same "a1"/"a2" below "link" as below "a".
        fs::create_directory_symlink(root + "/a", root + "/link");
        home.write("tree/file.txt", "x");
        // A link to a file and a link to nothing; the browser must show neither.
        fs::create_symlink(root + "/file.txt", root + "/filelink");
        fs::create_symlink(root + "/nowhere", root + "/dangling");
    }
    std::string key(const std::string& relative) const {
        // Node keys are absolute paths; an empty relative path names the root itself, with no
        // trailing slash.
        return relative.empty() ? root : root + "/" + relative;
    }
    Tree::Node* node(const Tree& tree, const std::string& relative) const {
        return tree.node(QString::fromStdString(key(relative)));
    }
    static QStringList children(const Tree::Node* n) {
        QStringList names;
        // Sorted so the test does not depend on the order the directory was read in.
        // QStringList::sort is case-sensitive, which puts "B" before "a".
        for (int i = 0; i < n->childCount(); ++i) names << n->child(i)->text(0);
        names.sort();
        return names;
    }

    test::TestHome home;
    test::ScriptedMessageService messages;
    std::string root;
};

TEST_F(BrowserTree, LoadingADriveReadsTwoLevelsAndExpandingReadsTheRest) {
    Tree tree;
    toolkit::ComboBox drive;
    drive.addListItem(QString::fromStdString(root));
    drive.setListIndex(0);
    // An empty path to open at loads the drive's root without expanding or selecting anything.
    basLoadDirList(&tree, &drive, "");

    Tree::Node* top = node(tree, "");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->text(0).toStdString(), root);
    EXPECT_EQ(children(top), QStringList({"B", "a", "b", "c", "link"}));  // nothing hidden
    EXPECT_FALSE(top->isExpanded());
    // Tag "E" marks a node that has sub-directories, as "a" and the root do; "b" has none and
    // carries an empty tag.
    EXPECT_EQ(Tree::tagOf(top), QStringLiteral("E"));
    EXPECT_EQ(children(node(tree, "a")), QStringList({"a1", "a2"}));
    EXPECT_EQ(Tree::tagOf(node(tree, "a")), QStringLiteral("E"));
    EXPECT_EQ(Tree::tagOf(node(tree, "b")), QString());  // no sub-directories
    EXPECT_EQ(node(tree, "a")->child(0)->childCount() + node(tree, "a")->child(1)->childCount(),
              0);  // the second level is not read below
    EXPECT_EQ(node(tree, "a/a1/a11"), nullptr);
    EXPECT_EQ(children(node(tree, "link")), QStringList({"a1", "a2"}));
    // 1 root, 5 children of the root, 3 below "a" and "c", and 2 below "link".
    EXPECT_EQ(tree.nodeCount(), 1 + 5 + 3 + 2);

    // Expanding a node reads up to three levels below it where nodes are still empty.
    basLoadTreeNode(&tree, key("a"), 0, node(tree, "a"));
    EXPECT_NE(node(tree, "a/a1/a11"), nullptr);
    EXPECT_NE(node(tree, "a/a1/a11/a111"), nullptr);
    // "a2" was read again, but it still has no sub-directories, so its tag stays empty.
    EXPECT_EQ(Tree::tagOf(node(tree, "a/a2")), QString());

    // A node that has children is not read again; one without is, whenever it is reached.
    fs::create_directories(root + "/a/a3");
    fs::create_directories(root + "/b/new");
    basLoadTreeNode(&tree, key(""), 0, top);
    EXPECT_EQ(node(tree, "a/a3"), nullptr);
    EXPECT_NE(node(tree, "b/new"), nullptr);
    EXPECT_EQ(Tree::tagOf(node(tree, "b")), QStringLiteral("E"));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(BrowserTree, ADirectoryThatCannotBeListedHasNoChildren) {
    Tree tree;
    toolkit::ComboBox drive;
    // A drive whose directory does not exist: loading must still give a root node, with no error
    // message.
    drive.addListItem(QString::fromStdString(root + "/nothing-here"));
    drive.setListIndex(0);
    basLoadDirList(&tree, &drive, root + "/nothing-here/x");
    ASSERT_EQ(tree.nodeCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 0);
    EXPECT_FALSE(tree.topLevelItem(0)->isExpanded());
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(BrowserTree, TheTreeOpensDownToAGivenPath) {
    struct Case {
        const char* what;
        std::string path;
        bool rootExpanded;
        std::vector<std::string> expanded;  // below the root
        std::string selected;               // "" = none
    };
    // The last component found is selected, not expanded. A trailing slash still selects "a", and
    // "B" selects "B", not "b". With no "A", "A/a1" expands nothing below the root. A path outside
    // the drive leaves even the root closed.
    const Case cases[] = {
        {"a path three levels down", key("a/a1/a11"), true, {"a", "a/a1"}, "a/a1/a11"},
        {"the drive itself", key(""), true, {}, ""},
        {"a trailing slash", key("a") + "/", true, {}, "a"},
        {"names compare exactly", key("B"), true, {}, "B"},
        {"a missing component stops the walk", key("a/zz/a11"), true, {"a"}, ""},
        {"in any case", key("A/a1"), true, {}, ""},
        {"hidden directories are not in the tree", key(".hidden/x"), true, {}, ""},
        {"through a link to a directory", key("link/a1"), true, {"link"}, "link/a1"},
        {"a path on another drive", home.path() + "/elsewhere", false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        // Wires expansion to loading as the window does, so opening the tree down to a path reads
        // each level as it is expanded.
        QObject::connect(&tree, &Tree::expand, [&tree](Tree::Node* n) {
            basLoadTreeNode(&tree, Tree::keyOf(n).toStdString(), 0, n);
        });
        toolkit::ComboBox drive;
        drive.addListItem(QString::fromStdString(root));
        drive.setListIndex(0);
        basLoadDirList(&tree, &drive, c.path);

        EXPECT_EQ(node(tree, "")->isExpanded(), c.rootExpanded);
        std::vector<std::string> expanded;
        // A node may not exist (for example one that was never read), so it is checked before
        // isExpanded.
        for (const char* n : {"a", "a/a1", "a/a1/a11", "b", "B", "c", "link"})
            if (node(tree, n) && node(tree, n)->isExpanded()) expanded.emplace_back(n);
        EXPECT_EQ(expanded, c.expanded);
        const QList<QTreeWidgetItem*> selected = tree.selectedItems();
        if (c.selected.empty()) {
            EXPECT_TRUE(selected.isEmpty());
        } else {
            ASSERT_EQ(selected.size(), 1);
            EXPECT_EQ(Tree::keyOf(selected[0]).toStdString(), key(c.selected));
        }
    }
    EXPECT_TRUE(messages.messages().empty());
}

class BrowserWindow : public BrowserTree {
  protected:
    void SetUp() override {
        BrowserTree::SetUp();
        // Replaces the machine's mount list with two drives, the tree root and its sub-directory
        // "c", so the choice of drive can be tested on the generated tree.
        setDriveListSource([this] { return std::vector<std::string>{root, root + "/c"}; });
    }
    void TearDown() override {
        Windows::unload<frmDirTree>();
        // Deleted before the drive source is cleared, so nothing left over from the window runs
        // without a source.
        deleteDeferred();
        setDriveListSource(nullptr);
    }
    frmDirTree* open(const std::string& text) {
        // The window takes its starting directory from gDialogText and leaves its result there: OK
        // stores the chosen path and Cancel clears it.
        gDialogText = text;
        return Windows::load<frmDirTree>();
    }
    static std::string selectedKey(const frmDirTree* w) {
        const QList<QTreeWidgetItem*> selected = w->treeDir->selectedItems();
        // Empty when nothing, or more than one node, is selected. pathBytes turns the key back
        // into the path's raw bytes.
        return selected.size() == 1 ? toolkit::pathBytes(Tree::keyOf(selected[0])) : std::string();
    }
};

TEST_F(BrowserWindow, OpensAtTheGivenDirectoryOnItsDrive) {
    struct Case {
        std::string given;
        int drive;
        std::string selected;
        std::string returned;  // by OK without a click
    };
    // "c/c1" lies under both drives and picks drive 1 ("root/c"), the longer one. A missing
    // directory selects nothing but is still returned unchanged. An empty text opens at "/" on
    // drive 0, and a trailing slash is kept in what OK returns.
    const Case cases[] = {
        {key("a/a1"), 0, key("a/a1"), key("a/a1")},
        {key("c/c1"), 1, key("c/c1"), key("c/c1")},  // the longest drive that holds it
        {key("a/missing/deeper"), 0, "", key("a/missing/deeper")},  // returned as given
        {"", 0, "", "/"},  // no directory given: "/", on the list's first drive
        {key("b") + "/", 0, key("b"), key("b") + "/"},  // opening at it keeps the text given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        frmDirTree* w = open(c.given);
        EXPECT_EQ(w->caption(), QStringLiteral("Choose directory"));
        EXPECT_EQ(w->drvDrive->listIndex(), c.drive);
        EXPECT_EQ(w->treeDir->topLevelItemCount(), 1);
        EXPECT_EQ(selectedKey(w), c.selected);
        // Shortened to fit when it is too wide, the last component always shown.
        const std::string shown = w->labPath->text().toStdString();
        // The suffix starts at the last '/'; for "/" that is the whole text, so a returned "/"
        // must be shown in full.
        EXPECT_TRUE(shown == c.returned ||
                    (shown.find("...") != std::string::npos &&
                     shown.ends_with(c.returned.substr(c.returned.rfind('/')))))
            << shown;
        // OK unloads the window, which the next check confirms; deleteDeferred then clears it
        // before the next case opens a new one.
        w->cmdOK_Click();
        EXPECT_EQ(gDialogText, c.returned);
        EXPECT_EQ(Windows::find<frmDirTree>(), nullptr);
        deleteDeferred();
    }
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(BrowserWindow, AClickedDirectoryIsReturnedByOk) {
    frmDirTree* w = open(key("a"));
    // Converted to pixels and back, so the expected width goes through the same rounding as the
    // window's.
    EXPECT_EQ(toolkit::widthOf(w), toolkit::twips(toolkit::px(4495)));  // 4275 + 2 x 60 + 100
    Tree::Node* b = node(*w->treeDir, "b");
    w->treeDir_NodeClick(b);
    EXPECT_EQ(w->currentDirectory(), key("b"));
    EXPECT_EQ(w->labPath->text().toStdString(), key("b"));
    // A clicked node shows the "Open" picture as its selected icon; both images are put into one
    // pixel format before they are compared.
    const QImage open = toolkit::programPicture(QStringLiteral("Open")).toImage();
    EXPECT_EQ(b->icon(0).pixmap(16, QIcon::Selected).toImage().convertToFormat(open.format()),
              open);

    // Expanding a node from the tree reads what is below it.
    Tree::Node* a1 = node(*w->treeDir, "a/a1");
    // Goes through the tree's own expansion, not basLoadTreeNode, so this checks the window's
    // wiring reads three levels down.
    w->treeDir->expandItem(a1);
    EXPECT_NE(node(*w->treeDir, "a/a1/a11/a111"), nullptr);

    // The drive's root gives the drive itself.
    w->treeDir_NodeClick(w->treeDir->topLevelItem(0));
    // The root's key has no trailing slash, so OK returns exactly root.
    w->cmdOK_Click();
    EXPECT_EQ(gDialogText, root);
}

TEST_F(BrowserWindow, ADriveChosenShowsItsTreeOpened) {
    frmDirTree* w = open(key("a/a1"));
    // Choosing drive 1 replaces the whole tree with that drive's root, already expanded, and makes
    // the root the current directory.
    w->drvDrive->setListIndex(1);
    ASSERT_EQ(w->treeDir->topLevelItemCount(), 1);
    Tree::Node* top = w->treeDir->topLevelItem(0);
    EXPECT_EQ(Tree::keyOf(top).toStdString(), key("c"));
    EXPECT_TRUE(top->isExpanded());
    EXPECT_EQ(children(top), QStringList({"c1"}));
    EXPECT_EQ(node(*w->treeDir, "a"), nullptr);
    EXPECT_EQ(w->currentDirectory(), key("c"));
    EXPECT_EQ(w->labPath->text().toStdString(), key("c"));

    // The drive shown, chosen again, leaves the tree as it is.
    w->treeDir_NodeClick(node(*w->treeDir, "c/c1"));
    // The list reports a click on the drive already shown; the tree is not reloaded, so "c/c1"
    // stays current.
    emit w->drvDrive->click();
    EXPECT_EQ(w->currentDirectory(), key("c/c1"));
}

TEST_F(BrowserWindow, CancelReturnsNothingAndTheCloseBoxLeavesTheText) {
    frmDirTree* w = open(key("b"));
    // Cancel clears gDialogText, where the directory given was stored.
    w->cmdCancel_Click();
    EXPECT_EQ(gDialogText, "");
    EXPECT_EQ(Windows::find<frmDirTree>(), nullptr);
    deleteDeferred();

    w = open(key("b"));
    w->treeDir_NodeClick(node(*w->treeDir, "c"));
    // The close box neither returns the clicked "c" nor clears the text: gDialogText still holds
    // the directory given.
    w->close();
    EXPECT_EQ(Windows::find<frmDirTree>(), nullptr);
    EXPECT_EQ(gDialogText, key("b"));
}

// A directory whose path holds a TAB, CR or LF is shown, but OK refuses it with a message and
// the window stays open; another directory can then be chosen.
TEST_F(BrowserWindow, OkRefusesAPathWithATabOrALineBreak) {
    // Each name holds one separator character; each round creates its directory, checks it, and
    // removes it at the end.
    for (const char* name : {"tab\there", "cr\rhere", "lf\nhere"}) {
        SCOPED_TRACE(name);
        fs::create_directories(key(std::string("b/") + name));
        messages.clear();
        frmDirTree* w = open(key("b"));
        // "b" had no sub-directories when the window loaded it; expanding reads the new one.
        w->treeDir->expandItem(node(*w->treeDir, "b"));
        Tree::Node* odd = node(*w->treeDir, std::string("b/") + name);
        ASSERT_NE(odd, nullptr);
        w->treeDir_NodeClick(odd);
        // A marker value: a refused OK must leave gDialogText untouched.
        gDialogText = "as given";
        w->cmdOK_Click();
        ASSERT_EQ(messages.prompts().size(), 1u);
        EXPECT_EQ(messages.prompts()[0], "Directory " + key(std::string("b/") + name) +
                                             " cannot be stored: its path holds a tab or a "
                                             "line break");
        EXPECT_EQ(Windows::find<frmDirTree>(), w);
        EXPECT_EQ(gDialogText, "as given");

        w->treeDir_NodeClick(node(*w->treeDir, "c"));
        w->cmdOK_Click();
        EXPECT_EQ(gDialogText, key("c"));
        EXPECT_EQ(Windows::find<frmDirTree>(), nullptr);
        deleteDeferred();
        // Removed so the next round's "b" holds only that round's directory.
        fs::remove(key(std::string("b/") + name));
    }
}

// A directory whose name is not valid UTF-8 is shown, opened at, clicked and returned with its
// bytes as they are.
TEST_F(BrowserWindow, ADirectoryNamedInAnotherEncodingIsReturnedByteForByte) {
    // The file system stores these names as bytes, so the test follows them from opening the
    // window through to OK without converting them.
    const std::string odd = key("a/caf\xE9");
    fs::create_directories(odd + "/sub\xFF");
    frmDirTree* w = open(odd + "/sub\xFF");
    EXPECT_EQ(selectedKey(w), odd + "/sub\xFF");  // opened down to it
    EXPECT_EQ(toolkit::pathBytes(w->labPath->text()).ends_with("/sub\xFF"), true);
    // pathText is the conversion the tree uses for keys, so a node for the raw bytes can be looked
    // up.
    Tree::Node* n = w->treeDir->node(toolkit::pathText(odd));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(toolkit::pathBytes(n->text(0)), "caf\xE9");
    w->treeDir_NodeClick(n);
    EXPECT_EQ(w->currentDirectory(), odd);
    w->cmdOK_Click();
    EXPECT_EQ(gDialogText, odd);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(BrowserWindow, ALongPathIsShortenedToFitItsLabel) {
    std::string deep = root;
    // Eight long components make the path wider than the label at its designed size.
    for (int i = 0; i < 8; ++i) deep += "/a-rather-long-directory-name-" + std::to_string(i);
    fs::create_directories(deep);
    frmDirTree* w = open(deep);
    const std::string shown = w->labPath->text().toStdString();
    EXPECT_NE(shown.find("..."), std::string::npos);
    EXPECT_TRUE(shown.ends_with("/a-rather-long-directory-name-7"));
    w->cmdOK_Click();
    // Only the label is shortened; currentDirectory and OK keep the full path.
    EXPECT_EQ(gDialogText, deep);  // the whole path is returned
}

// The directory shown and returned is the one highlighted, however it was reached: a click,
// typing the start of a name, the arrow keys. Opening the tree at the given directory, or the
// tree taking the focus, changes nothing.
TEST_F(BrowserWindow, TheKeyboardChoosesLikeTheMouse) {
    // A path whose last part is missing: nothing is selected, yet it stays the current directory
    // even once the tree has the focus.
    frmDirTree* w = open(key("a/missing"));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->treeDir->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w->currentDirectory(), key("a/missing"));

    const auto click = [w, this](const std::string& relative) {
        Tree::Node* n = node(*w->treeDir, relative);
        ASSERT_NE(n, nullptr) << relative;
        w->treeDir->scrollToItem(n);
        QTest::mouseClick(w->treeDir->viewport(), Qt::LeftButton, Qt::NoModifier,
                          w->treeDir->visualItemRect(n).center());
    };
    // Type-ahead takes the letters typed within the keyboard interval as one name.
    const int interval = QApplication::keyboardInputInterval();
    // Typing waits 120 ms, longer than the 100 ms interval, so each call starts a new search
    // instead of extending the previous one.
    QApplication::setKeyboardInputInterval(100);
    const auto keys = [w](const QString& text) {
        QTest::qWait(120);
        QTest::keyClicks(w->treeDir, text);
    };
    const auto press = [w](Qt::Key k) { QTest::keyClick(w->treeDir, k); };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string shown;  // below the tree's root
    };
    // Each step starts where the last left off. Right first opens "c" and only then moves into
    // "c1"; Left from "c1" returns to "c". A click on the node already chosen keeps it.
    const Step steps[] = {
        {"a click", [&] { click("b"); }, "b"},
        {"type-ahead", [&] { keys(QStringLiteral("c")); }, "c"},
        {"Right opens it", [&] { press(Qt::Key_Right); }, "c"},
        {"Right again goes in", [&] { press(Qt::Key_Right); }, "c/c1"},
        {"Up", [&] { press(Qt::Key_Up); }, "c"},
        {"Down", [&] { press(Qt::Key_Down); }, "c/c1"},
        {"Left goes out", [&] { press(Qt::Key_Left); }, "c"},
        {"type-ahead of a link", [&] { keys(QStringLiteral("li")); }, "link"},
        {"a click on the node already chosen", [&] { click("link"); }, "link"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // The selection, the current directory and the label must all agree after every step.
        EXPECT_EQ(selectedKey(w), BrowserTree::key(step.shown));
        EXPECT_EQ(w->currentDirectory(), BrowserTree::key(step.shown));
        EXPECT_EQ(toolkit::pathBytes(w->labPath->text()), BrowserTree::key(step.shown));
    }
    // Restored before Return, so the interval changed above does not outlast the steps.
    QApplication::setKeyboardInputInterval(interval);
    QTest::keyClick(w, Qt::Key_Return);  // OK is the default button
    EXPECT_EQ(gDialogText, BrowserTree::key("link"));
    EXPECT_EQ(Windows::find<frmDirTree>(), nullptr);
    EXPECT_TRUE(messages.messages().empty());
}

// The window opens with the keyboard on the tree, its current node the directory given: keys
// typed move through the directories and never change the drive. The drive list takes the
// keyboard by Tab.
TEST_F(BrowserWindow, OpensWithTheKeyboardOnTheTreeAtTheGivenDirectory) {
    struct Case {
        std::string given;
        int drive;
        std::string current;  // the current node at opening
        Qt::Key key;
        std::string after;  // the directory shown after the key
    };
    // Right on "a/a1" only opens it, so the current node stays. Down from the drive itself reaches
    // "B", which sorts before "a". "c/c1" opens on drive 1.
    const Case cases[] = {
        {key("a/a1"), 0, key("a/a1"), Qt::Key_Down, key("a/a2")},
        {key("a/a1"), 0, key("a/a1"), Qt::Key_Up, key("a")},
        {key("a/a1"), 0, key("a/a1"), Qt::Key_Left, key("a")},
        {key("a/a1"), 0, key("a/a1"), Qt::Key_Right, key("a/a1")},  // opens it
        {key("a/a1"), 0, key("a/a1"), Qt::Key_C, key("c")},         // type-ahead
        {key("c/c1"), 1, key("c/c1"), Qt::Key_Up, key("c")},
        {key(""), 0, key(""), Qt::Key_Down, key("B")},  // the drive itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given + " " + QKeySequence(c.key).toString().toStdString());
        frmDirTree* w = open(c.given);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_EQ(QApplication::focusWidget(), w->treeDir);
        ASSERT_NE(w->treeDir->currentItem(), nullptr);
        EXPECT_EQ(toolkit::pathBytes(Tree::keyOf(w->treeDir->currentItem())), c.current);
        // The current directory is the text given, before any key.
        EXPECT_EQ(w->currentDirectory(), c.given);

        QTest::keyClick(QApplication::focusWidget(), c.key);
        // Typing into the tree must not change the drive list.
        EXPECT_EQ(w->drvDrive->listIndex(), c.drive);
        ASSERT_NE(w->treeDir->currentItem(), nullptr);
        EXPECT_EQ(toolkit::pathBytes(Tree::keyOf(w->treeDir->currentItem())), c.after);
        // When the key only opens the node, the current node does not move, so the current
        // directory is not checked.
        if (c.after != c.current) {
            EXPECT_EQ(w->currentDirectory(), c.after);
        }
        EXPECT_EQ(w->treeDir->topLevelItemCount(), 1);

        // Tab reaches the drive list, past the buttons.
        for (int i = 0; i < 3 && QApplication::focusWidget() != w->drvDrive; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), w->drvDrive);
        // Each case opens a new window, so this one is unloaded and deleted first.
        Windows::unload(w);
        deleteDeferred();
    }
    EXPECT_TRUE(messages.messages().empty());
}

// Records the rows whose expand arrow the tree draws.
class ArrowRecorder final : public QProxyStyle {
  public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Only branch indicators drawn for rows that have children are recorded, by the top of the
        // rectangle they are drawn in.
        if (element == PE_IndicatorBranch && (option->state & State_Children))
            arrowTops.push_back(option->rect.top());
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    // Mutable because drawPrimitive is const; cleared by the test before each repaint.
    mutable std::vector<int> arrowTops;
};

// Every folder shown that holds sub-folders shows its expand arrow, also the folders read when
// the user opens their parent, however it is opened.
TEST_F(BrowserWindow, EveryFolderWithSubFoldersShowsItsArrow) {
    // Folders two or more levels below "p", so some are read only when a parent is opened.
    for (const char* d : {"p/Pictures/Photos/2019/jan", "p/Pictures/Photos/2020",
                          "p/Pictures/Holidays/Spain", "p/Pictures/Scans", "p/Music/Rock/Old"})
        fs::create_directories(key(d));
    const auto doubleClick = [](Tree* tree, Tree::Node* n) {
        const QPoint at = tree->visualItemRect(n).center();
        // A plain click comes first, as it does when a user double-clicks.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    const auto rightKey = [](Tree* tree, Tree::Node* n) {
        tree->setCurrentItem(n);
        QTest::keyClick(tree, Qt::Key_Right);
    };
    const auto arrowClick = [](Tree* tree, Tree::Node* n) {
        const QRect r = tree->visualItemRect(n);
        // Half an indentation to the left of the row is where the tree draws that row's expand
        // arrow.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(r.left() - tree->indentation() / 2, r.center().y()));
    };
    const struct {
        const char* how;
        std::function<void(Tree*, Tree::Node*)> open;
    } ways[] = {{"a double click", doubleClick}, {"Right", rightKey}, {"the arrow", arrowClick}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        frmDirTree* w = open(key("p"));
        // Outlives the window, which is deleted at the end of this round.
        const auto recorder = std::make_unique<ArrowRecorder>();
        w->treeDir->setStyle(recorder.get());
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        for (const char* folder : {"p", "p/Pictures", "p/Pictures/Photos", "p/Music"}) {
            SCOPED_TRACE(folder);
            Tree::Node* n = node(*w->treeDir, folder);
            ASSERT_NE(n, nullptr);
            w->treeDir->scrollToItem(n);
            // Lets the scroll finish before the row's position is used for a click.
            QApplication::processEvents();
            way.open(w->treeDir, n);
            QApplication::processEvents();
            ASSERT_TRUE(n->isExpanded());

            recorder->arrowTops.clear();
            // grab forces a full repaint of the viewport, so the recorder holds only the arrows of
            // the rows shown now.
            w->treeDir->viewport()->grab();
            int shown = 0;
            for (QTreeWidgetItemIterator it(w->treeDir); *it; ++it) {
                const QRect r = w->treeDir->visualItemRect(*it);
                if (r.isEmpty()) continue;  // inside a closed folder
                ++shown;
                const bool arrow =
                    std::ranges::find(recorder->arrowTops, r.top()) != recorder->arrowTops.end();
                // A row shows an arrow exactly when its node has children, including nodes read
                // only by this open.
                EXPECT_EQ(arrow, (*it)->childCount() > 0) << Tree::keyOf(*it).toStdString();
            }
            // More than three rows must be shown, so the check covers folders beyond the one just
            // opened.
            EXPECT_GT(shown, 3);
        }
        // Opening "p/Pictures/Photos" reads down to "jan", three levels below "p/Pictures".
        EXPECT_NE(node(*w->treeDir, "p/Pictures/Photos/2019/jan"), nullptr);
        Windows::unload(w);
        deleteDeferred();
    }
}

// A symbolic link to a directory is a directory that can be opened and chosen; the path
// returned goes through the link.
TEST_F(BrowserWindow, ALinkToADirectoryOpensAndIsReturnedAsItsOwnPath) {
    frmDirTree* w = open(key(""));
    Tree::Node* link = node(*w->treeDir, "link");
    ASSERT_NE(link, nullptr);
    w->treeDir->expandItem(link);
    EXPECT_TRUE(link->isExpanded());
    // Expanding the link reads through it, two levels below, as for a real directory.
    EXPECT_NE(node(*w->treeDir, "link/a1/a11"), nullptr);
    EXPECT_EQ(node(*w->treeDir, "filelink"), nullptr);
    EXPECT_EQ(node(*w->treeDir, "dangling"), nullptr);
    w->treeDir_NodeClick(node(*w->treeDir, "link/a1"));
    w->cmdOK_Click();
    // The returned path goes through "link" and is not resolved to "a".
    EXPECT_EQ(gDialogText, key("link/a1"));
    EXPECT_TRUE(messages.messages().empty());
}

}  // namespace
}  // namespace varnick
