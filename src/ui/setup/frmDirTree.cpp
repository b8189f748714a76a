#include "ui/setup/frmDirTree.h"

#include <QSignalBlocker>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/tree.h"
#include "platform/toolkit/twips.h"
#include "store/settings.h"
#include "ui/common/dialog_exchange.h"
#include "ui/setup/modDirTree.h"

namespace varnick {

using toolkit::place;

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;

// The directory the window opens at when it is given none.
constexpr const char* kDefaultDirectory = "/";

constexpr int kTreeLeft = 60;
constexpr int kTreeWidth = 4275;
constexpr int kClientHeight = 5910;

}  // namespace

frmDirTree::frmDirTree()
    : Form(QStringLiteral("frmDirTree")), ImageList1{"Close", "Drive", "Open"} {
    setBorder(toolkit::Border::FixedSingle);
    setCaption(QStringLiteral("Choose directory"));
    setClientSize(kTreeWidth + 2 * kTreeLeft + 100, kClientHeight);

    drvDrive = new toolkit::ComboBox(this);
    place(drvDrive, kTreeLeft, 120, kTreeWidth, 315);
    for (const std::string& drive : basDriveList()) drvDrive->addListItem(toolkit::pathText(drive));
    {
        const QSignalBlocker block(drvDrive);
        drvDrive->setCurrentIndex(drvDrive->count() > 0 ? 0 : -1);
    }
    connect(drvDrive, &toolkit::ComboBox::click, this, [this] { drvDrive_Change(); });

    treeDir = new toolkit::Tree(this);
    place(treeDir, kTreeLeft, 480, kTreeWidth, 4275);
    treeDir->setImageList(&ImageList1);
    connect(treeDir, &toolkit::Tree::expand, this,
            [this](QTreeWidgetItem* node) { treeDir_Expand(node); });
    connect(treeDir, &toolkit::Tree::nodeClick, this,
            [this](QTreeWidgetItem* node) { treeDir_NodeClick(node); });

    labPath = new QLabel(this);
    toolkit::setBold(labPath);
    place(labPath, kTreeLeft, 4860, kTreeWidth, 195);

    labSizer = new QLabel(this);
    toolkit::setBold(labSizer);  // measures in labPath's font
    place(labSizer, 5220, 5340, 105, 255);
    labSizer->hide();

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    place(cmdOK, 2160, 5220, 1215, 495);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(cmdCancel, 720, 5220, 1215, 495);
    for (QPushButton* b : {cmdOK, cmdCancel}) b->setAutoDefault(false);
    setDefaultButton(cmdOK);
    setCancelButton(cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

// Life ----------------------------------------------------------------------------------------

void frmDirTree::formLoad() {
    trapErrors("Form_Load", kTrap, [&] {
        treeDir->setImageList(&ImageList1);
        mDir = gDialogText.empty() ? std::string(kDefaultDirectory) : gDialogText;
        showPath();

        // The drive that holds the directory; the list keeps its drive when none does. The
        // tree is loaded once, below, for whichever drive the list then shows.
        std::vector<std::string> drives;
        for (int i = 0; i < drvDrive->count(); ++i)
            drives.push_back(toolkit::pathBytes(drvDrive->itemText(i)));
        const int drive = basDriveOfPath(drives, mDir);
        if (drive >= 0) {
            const QSignalBlocker block(drvDrive);
            drvDrive->setCurrentIndex(drive);
        }
        mDrive = toolkit::pathBytes(drvDrive->currentText());
        basLoadDirList(treeDir, drvDrive, mDir);
        // The keyboard starts on the tree, at the directory given (the current node): keys typed
        // there move through the directories. The drive list takes it only by Tab or a click, so
        // that no key changes the drive and loses the directory the window was opened at.
        treeDir->setFocus();
        centreOnScreen();
    });
}

void frmDirTree::formActivate() {
    trapErrors("Form_Activate", kTrap, [&] {
        toolkit::setWidth(this, toolkit::widthOf(treeDir) + 2 * toolkit::leftOf(treeDir) + 100);
    });
}

void frmDirTree::formUnload() {
    trapErrors("Form_Unload", kTrap, [&] {
        if (treeDir->nodeCount() > 0) treeDir->clearNodes();
    });
}

// Handlers ------------------------------------------------------------------------------------

void frmDirTree::drvDrive_Change() {
    trapErrors("drvDrive_Change", kTrap, [&] {
        const std::string drive = toolkit::pathBytes(drvDrive->currentText());
        if (drive == mDrive) return;  // the drive shown was chosen again
        mDrive = drive;
        if (treeDir->nodeCount() > 0) treeDir->clearNodes();
        mDir = drive;
        basLoadDirList(treeDir, drvDrive, mDir);
        showPath();
    });
}

void frmDirTree::treeDir_Expand(QTreeWidgetItem* node) {
    trapErrors("treeDir_Expand", kTrap, [&] {
        basLoadTreeNode(treeDir, toolkit::pathBytes(toolkit::Tree::keyOf(node)), 0, node);
    });
}

void frmDirTree::treeDir_NodeClick(QTreeWidgetItem* node) {
    trapErrors("treeDir_NodeClick", kTrap, [&] {
        // A node's key is its full path.
        mDir = toolkit::pathBytes(toolkit::Tree::keyOf(node));
        treeDir->setSelectedImage(node, QStringLiteral("Open"));
        showPath();
    });
}

void frmDirTree::cmdOK_Click() {
    // A directory that a settings file could not hold is never returned.
    if (!basPathIsStorable(mDir)) {
        basMsgBox(basUnstorablePathMessage(mDir));
        return;
    }
    gDialogText = mDir;
    toolkit::Windows::unload(this);
}

void frmDirTree::cmdCancel_Click() {
    trapErrors("cmdCancel_Click", kTrap, [&] {
        gDialogText.clear();
        if (treeDir->nodeCount() > 0) treeDir->clearNodes();
        toolkit::Windows::unload(this);
    });
}

void frmDirTree::showPath() {
    labPath->setText(toolkit::fittedPathText(labSizer->font(), toolkit::widthOf(labPath), mDir));
}

}  // namespace varnick
