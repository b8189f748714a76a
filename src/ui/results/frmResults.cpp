// The results window: its controls, loading, activation, layout, closing, the help panel and
// the status bar.
#include "ui/results/frmResults.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QWindowStateChangeEvent>
#include <algorithm>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/results_grid.h"
#include "common/tables.h"
#include "engine/navigation.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/status_bar.h"
#include "platform/toolkit/tag.h"
#include "platform/toolkit/twips.h"
#include "store/lists_files.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "store/temp_files.h"
#include "ui/common/help_texts.h"
#include "ui/common/results_grid_state.h"
#include "ui/results/frmExportResults.h"
#include "ui/results/results_filter.h"

namespace varnick {

using toolkit::place;

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;

// Status-bar panels with texts; the even panels stay empty.
enum Panel : int { pnProfile = 1, pnFiles = 3, pnDuplicates = 5, pnScanTime = 7 };
constexpr int kPanelCount = 7;
constexpr int kStatusBarHeight = 255;

const QColor kHeadingYellow(255, 255, 0);

// Draws a caption in a smaller font where the program's font is too wide for its control.
// margins: pixels of the control's frame and padding (and a drop-down list's arrow).
void fitCaptionFont(QWidget* control, const QString& caption, int margins = 8) {
    QFont font = control->font();
    while (font.pointSizeF() > 6 &&
           QFontMetrics(font).horizontalAdvance(caption) + margins > control->width())
        font.setPointSizeF(font.pointSizeF() - 0.5);
    control->setFont(font);
}

QToolButton* pictureButton(QWidget* parent, const char* picture, const QString& caption, int left,
                           int top, int width, int height) {
    auto* b = new QToolButton(parent);
    const QPixmap pixmap = toolkit::programPicture(QString::fromLatin1(picture));
    b->setIcon(QIcon(pixmap));
    b->setIconSize(pixmap.size());
    place(b, left, top, width, height);
    if (!caption.isEmpty()) {
        // The caption under a smaller picture, in a font small enough to fit the button.
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(16, 16));
        fitCaptionFont(b, caption);
    }
    return b;
}

QPushButton* button(QWidget* parent, const QString& caption, int left, int top, int width,
                    int height) {
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    place(b, left, top, width, height);
    fitCaptionFont(b, caption);
    return b;
}

QLabel* heading(QWidget* parent, const QString& caption, int left, int top, int width, int height) {
    auto* l = new QLabel(caption, parent);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, kHeadingYellow);
    l->setPalette(p);
    place(l, left, top, width, height);
    return l;
}

toolkit::ComboBox* dropDownList(QWidget* parent, int left, int top, int width, int height) {
    auto* c = new toolkit::ComboBox(parent);
    place(c, left, top, width, height);
    return c;
}

// A place or size that the layout computes for a window smaller than its controls (a window
// system need not keep the window's minimum size): nothing goes below 0, so the layout never
// fails and is right again once the window grows.
int clamped(int twips) {
    return std::max(0, twips);
}

}  // namespace

frmResults::frmResults() : Form(QStringLiteral("frmResults")) {
    setBorder(toolkit::Border::Sizable, /*minBox=*/true, /*maxBox=*/true);
    Form::setCaption(QStringLiteral("Scan Results"));
    setClientSize(kClientWidth, kClientHeight);
    setMinimumSize(toolkit::px(kMinClientWidth), toolkit::px(kMinClientHeight));

    ImageList1 = toolkit::ImageList{"BigTick1",   "On",        "Off",        "HelpUnhide",
                                    "HelpHide",   "BigTick2",  "BigUnTick1", "SimpleTick",
                                    "BigUnTick2", "SmallTick", "SmallUnTick"};

    buildButtonPanel();

    gridMatches = new toolkit::FlexGrid(this);
    place(gridMatches, 1200, 60, 7515, 7455);
    gridMatches->setScrollBars(toolkit::flexScrollBarNone);
    gridMatches->setFixedCols(0);
    // A click on the header is taken for a sort, not a selection: selecting every file shown
    // would let "Selected" delete every copy of every set.
    gridMatches->setHeaderClicksSelect(false);
    gridMatches->installEventFilter(this);
    gridMatches->viewport()->installEventFilter(this);

    vscrGridMatches = new QScrollBar(Qt::Vertical, this);
    place(vscrGridMatches, 8700, 60, 255, 7455);
    // Moves while the box is dragged are not answered; the release is.
    vscrGridMatches->setTracking(false);
    vscrGridMatches->setSingleStep(1);

    fraHelp = new QFrame(this);
    fraHelp->setFrameShape(QFrame::NoFrame);
    toolkit::setBackColor(fraHelp, toolkit::kLightYellow);
    place(fraHelp, 8940, 60, 2175, 7455);
    Label23 = new QLabel(QStringLiteral("Help"), fraHelp);
    Label23->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    toolkit::setBold(Label23);
    place(Label23, 600, 60, 915, 255);
    txtHelp = new QPlainTextEdit(fraHelp);
    txtHelp->setFrameShape(QFrame::NoFrame);
    txtHelp->setReadOnly(true);
    toolkit::setBackColor(txtHelp, toolkit::kLightYellow);
    place(txtHelp, 120, 420, 1935, 6915);

    cmdSHowHideHelp = pictureButton(this, "HelpUnhide", QString(), 11160, 2880, 195, 1035);

    sbarStatus = new toolkit::StatusBar(kPanelCount, this);
    place(sbarStatus, 0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
    sbarStatus->dockBottom();
    for (int spacer : {2, 4, 6}) sbarStatus->setSpacer(spacer);

    labNoDuplicates = new QLabel(QStringLiteral("No duplicates found"), this);
    labNoDuplicates->setAlignment(Qt::AlignCenter);
    {
        QFont f = labNoDuplicates->font();
        f.setPointSize(18);
        labNoDuplicates->setFont(f);
    }
    place(labNoDuplicates, 1800, 4320, 6075, 375);
    labNoDuplicates->hide();

    labSizer = new QLabel(this);
    labSizer->hide();

    buildMenus();

    tmrLayout.setSingleShot(true);
    tmrLayout.setInterval(kLayoutSettleMs);
    connect(&tmrLayout, &QTimer::timeout, this, [this] {
        if (!isLoaded() || isMinimized()) return;
        // The tables hold a directory match's temporary entries: the layout waits for its end.
        if (mbDirMatchBusy) {
            mbLayoutDeferred = true;
            return;
        }
        basPositionFormObjects();
        picResultButtons->repaint();
    });

    connectHandlers();
    connectHelp();
}

void frmResults::buildButtonPanel() {
    picResultButtons = new QWidget(this);
    picResultButtons->setAutoFillBackground(true);
    {
        QPalette p = picResultButtons->palette();
        p.setColor(QPalette::Window, p.color(QPalette::Dark));
        picResultButtons->setPalette(p);
    }
    place(picResultButtons, 60, 60, 1095, 7455);
    // The panel's bare surface shows the general help text (its controls, added below, carry
    // their own).
    toolkit::onMouseMove(picResultButtons, [this](int, int) { showHelp(-1); });

    QWidget* panel = picResultButtons;
    cmdOpenFile = pictureButton(panel, "OpenFile", QString(), 60, 120, 915, 435);
    cmdOpenFile->setToolTip(QStringLiteral("Open file"));
    cmdOpenDir = pictureButton(panel, "OpenDir", QString(), 60, 600, 915, 435);
    cmdOpenDir->setToolTip(QStringLiteral("Open Container directory"));
    cmdDeleteFile[0] =
        pictureButton(panel, "DeleteSelected", QStringLiteral("Selected"), 60, 1080, 915, 555);
    cmdDeleteFile[0]->setToolTip(QStringLiteral("Delete selected file(s)"));
    cmdDeleteFile[1] =
        pictureButton(panel, "DeleteTicked", QStringLiteral("Ticked"), 60, 1680, 915, 555);
    cmdDeleteFile[1]->setToolTip(QStringLiteral("Delete selected file(s)"));
    cmdFilter = pictureButton(panel, "Filter", QStringLiteral("Filter"), 60, 2280, 915, 495);
    cmdAutoResize = pictureButton(panel, "On", QStringLiteral("Auto resize"), 60, 2820, 915, 555);
    cmdExport = button(panel, QStringLiteral("Export results"), 60, 3420, 915, 495);

    Label22 = heading(panel, QStringLiteral("View"), 60, 4080, 915, 255);
    cboView = dropDownList(panel, 60, 4380, 915, 315);
    Label24 = heading(panel, QStringLiteral("Group by"), 60, 4860, 915, 255);
    cboGroup = dropDownList(panel, 60, 5160, 915, 315);
    Label1 = heading(panel, QStringLiteral("Dir Match"), 60, 5640, 915, 255);
    // The longest entries of the two lists fit beside their arrows.
    fitCaptionFont(cboView, QStringLiteral("2 Lines"), 28);
    fitCaptionFont(cboGroup, QStringLiteral("Directory"), 28);

    cmdSetDir[0] = button(panel, QStringLiteral("1"), 60, 6000, 255, 375);
    cmdSetDir[0]->setToolTip(QStringLiteral("Set Directory 1"));
    cmdSetDir[1] = button(panel, QStringLiteral("2"), 360, 6000, 255, 375);
    cmdSetDir[1]->setToolTip(QStringLiteral("Set Directory 2"));
    cmdSetDir[2] = pictureButton(panel, "DirMatch", QString(), 660, 6000, 315, 375);
    cmdSetDir[2]->setToolTip(QStringLiteral("Open directory match window"));

    cmdClose = button(panel, QStringLiteral("Close"), 60, 6900, 915, 375);

    for (QWidget* w : picResultButtons->findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(w)) w->setFocusPolicy(Qt::TabFocus);
    }
    cboView->installEventFilter(this);
    cboGroup->installEventFilter(this);
}

void frmResults::buildMenus() {
    mnuFilterMain = new QMenu(QStringLiteral("Filter"), this);
    mnuFilter[0] = mnuFilterMain->addAction(
        QStringLiteral("Exclude all files from the display based on directory %"));
    mnuFilterTwoDirsMenu =
        mnuFilterMain->addMenu(QStringLiteral("Exclude comparison between two directories"));
    mnuFilter[1] = mnuFilterTwoDirsMenu->menuAction();
    const char* twoDirs[3] = {"Set Directory 1", "Set Directory 2", "Clear selection"};
    for (int i = 0; i < 3; ++i)
        mnuFilterTwoDirs[static_cast<size_t>(i)] =
            mnuFilterTwoDirsMenu->addAction(QString::fromLatin1(twoDirs[i]));

    mnuRightClickSingleFile = new QMenu(QStringLiteral("Right Click Single File"), this);
    mnuOpenFile = mnuRightClickSingleFile->addAction(QStringLiteral("Open file"));
    mnuOpenDirectory =
        mnuRightClickSingleFile->addAction(QStringLiteral("Open container Directory"));
    mnuDeleteThisSelectedFile =
        mnuRightClickSingleFile->addAction(QStringLiteral("Delete this files"));
    mnuDeleteTickedFiles =
        mnuRightClickSingleFile->addAction(QStringLiteral("Delete all Ticked files"));
    mnuFilterDirectory = mnuRightClickSingleFile->addAction(QStringLiteral("Filter File"));

    mnuRightClickMultpleFile = new QMenu(QStringLiteral("Right Click Mulple File"), this);
    mnuDeleteAllSelectedFiles =
        mnuRightClickMultpleFile->addAction(QStringLiteral("Delete all Selected Files"));
}

void frmResults::connectHandlers() {
    connect(cboGroup, &toolkit::ComboBox::click, this, [this] { cboGroup_Click(); });
    connect(cboView, &toolkit::ComboBox::click, this, [this] { cboView_Click(); });
    connect(cmdAutoResize, &QToolButton::clicked, this, [this] { cmdAutoResize_Click(); });
    connect(vscrGridMatches, &QScrollBar::valueChanged, this, [this] { vscrGridMatches_Change(); });
    connect(gridMatches, &toolkit::FlexGrid::keyUp, this,
            [this](int key, int shift) { gridMatches_KeyUp(key, shift); });
    connect(gridMatches, &toolkit::FlexGrid::click, this, [this] { gridMatches_Click(); });
    connect(gridMatches, &toolkit::FlexGrid::mouseDown, this,
            [this](int b, int s, int x, int y) { gridMatches_MouseDown(b, s, x, y); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(cmdSHowHideHelp, &QToolButton::clicked, this, [this] { cmdShowHideHelp_Click(); });

    connect(cmdOpenFile, &QToolButton::clicked, this, [this] { cmdOpenFile_Click(); });
    connect(cmdOpenDir, &QToolButton::clicked, this, [this] { cmdOpenDir_Click(); });
    for (int i = 0; i < 2; ++i)
        connect(cmdDeleteFile[static_cast<size_t>(i)], &QToolButton::clicked, this,
                [this, i] { cmdDeleteFile_Click(i); });
    connect(cmdFilter, &QToolButton::clicked, this, [this] { cmdFilter_Click(); });
    connect(cmdExport, &QPushButton::clicked, this, [this] { cmdExport_Click(); });
    for (int i = 0; i < 3; ++i)
        connect(cmdSetDir[static_cast<size_t>(i)], &QAbstractButton::clicked, this,
                [this, i] { cmdSetDir_Click(i); });

    connect(mnuFilter[0], &QAction::triggered, this, [this] { mnuFilter_Click(0); });
    for (int i = 0; i < 3; ++i)
        connect(mnuFilterTwoDirs[static_cast<size_t>(i)], &QAction::triggered, this,
                [this, i] { mnuFilterTwoDirs_Click(i); });
    connect(mnuOpenFile, &QAction::triggered, this, [this] { mnuOpenFile_Click(); });
    connect(mnuOpenDirectory, &QAction::triggered, this, [this] { mnuOpenDirectory_Click(); });
    connect(mnuDeleteThisSelectedFile, &QAction::triggered, this,
            [this] { mnuDeleteThisSelectedFile_Click(); });
    connect(mnuDeleteTickedFiles, &QAction::triggered, this,
            [this] { mnuDeleteTickedFiles_Click(); });
    connect(mnuFilterDirectory, &QAction::triggered, this, [this] { mnuFilterDirectory_Click(); });
    connect(mnuDeleteAllSelectedFiles, &QAction::triggered, this,
            [this] { mnuDeleteAllSelectedFiles_Click(); });
}

// Help panel ----------------------------------------------------------------------------------

void frmResults::showHelp(int16_t helpId) {
    // The help handlers ignore every error: a failing step is skipped.
    try {
        basDisplayHelp(1, helpId, fraHelp, txtHelp);
    } catch (...) {
    }
}

void frmResults::connectHelp() {
    const std::pair<QWidget*, int16_t> helpIds[] = {
        {cmdOpenFile, 124},  {cmdOpenDir, 125},    {cmdDeleteFile[0], 126}, {cmdDeleteFile[1], 127},
        {cmdFilter, 128},    {cmdAutoResize, 129}, {cmdSetDir[0], 143},     {cmdSetDir[1], 143},
        {cmdSetDir[2], 143}, {cmdSHowHideHelp, 0},
    };
    for (const auto& [control, id] : helpIds) {
        const int16_t helpId = id;
        toolkit::onMouseMove(control, [this, helpId](int, int) { showHelp(helpId); });
    }
}

// Loading, activation, resizing ---------------------------------------------------------------

void frmResults::Form_Load() {
    trapErrors("Form_Load", kTrap, [&] {
        cboView->clearList();
        cboView->addListItem(QStringLiteral("1 Line"));
        cboView->addListItem(QStringLiteral("2 Lines"));
        cboGroup->clearList();
        cboGroup->addListItem(QStringLiteral("Match"));
        cboGroup->addListItem(QStringLiteral("Directory"));

        // Choosing the first entries builds no grid: their click handlers see the marker.
        {
            const toolkit::IgnoreNext ignore(cboView);
            cboView->setListIndex(0);
        }
        {
            const toolkit::IgnoreNext ignore(cboGroup);
            cboGroup->setListIndex(0);
        }
        gResultsView = static_cast<int16_t>(cboView->listIndex());
        gResultsGroupBy = static_cast<int16_t>(cboGroup->listIndex());

        gridMatches->setColWidth(0, ImageList1.widthHimetric(QStringLiteral("SmallTick")) + 100);

        const QPixmap unhide = ImageList1.picture(QStringLiteral("HelpUnhide"));
        cmdSHowHideHelp->setIcon(QIcon(unhide));
        cmdAutoResize->setIcon(QIcon(ImageList1.picture(QStringLiteral("On"))));
        toolkit::setTag(cmdAutoResize, QStringLiteral("1"));

        mFirstActivate = true;
    });
}

void frmResults::Form_Activate() {
    if (toolkit::takeIgnore(this)) return;
    if (!mFirstActivate || mbDirMatchBusy) return;
    trapErrors("Form_Activate", kTrap, [&] {
        mFirstActivate = false;
        // The first activation lays the window out at once; a resize still settling is
        // covered by it.
        tmrLayout.stop();
        basPositionFormObjects();
    });
}

void frmResults::Form_Resize() {
    if (toolkit::takeIgnore(this)) return;
    trapErrors("Form_Resize", kTrap, [&] {
        if (isMinimized()) return;
        // One layout and rebuild once the size has settled, not one per resize event.
        tmrLayout.start();
    });
}

void frmResults::changeEvent(QEvent* event) {
    Form::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isLoaded()) return;
    // Restoring a minimized window lays it out again, as a resize does; the size itself
    // need not change.
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if ((change->oldState() & Qt::WindowMinimized) && !isMinimized()) Form_Resize();
}

// Layout --------------------------------------------------------------------------------------

void frmResults::basPositionFormObjects() {
    trapErrors("basPositionFormObjects", kTrap, [&] {
        if (isMinimized()) return;
        using namespace toolkit;
        const int sw = widthOf(this);
        const int sh = heightOf(this);
        const auto g = static_cast<int16_t>(topOf(picResultButtons));

        setLeft(cmdSHowHideHelp, clamped(sw - widthOf(cmdSHowHideHelp)));
        setLeft(fraHelp, clamped(sw - widthOf(fraHelp) - widthOf(cmdSHowHideHelp)));
        cmdSHowHideHelp->setIcon(
            QIcon(ImageList1.picture(fraHelp->isVisibleTo(this) ? QStringLiteral("HelpHide")
                                                                : QStringLiteral("HelpUnhide"))));
        setLeft(vscrGridMatches,
                clamped((fraHelp->isVisibleTo(this) ? leftOf(fraHelp) : leftOf(cmdSHowHideHelp)) -
                        widthOf(vscrGridMatches)));
        setWidth(gridMatches, clamped(leftOf(vscrGridMatches) - leftOf(gridMatches)));
        setWidth(labNoDuplicates, widthOf(gridMatches) + widthOf(vscrGridMatches));
        setTop(labNoDuplicates, sh / 2);
        setHeight(picResultButtons, clamped(sh - heightOf(sbarStatus) - 2 * g));
        setHeight(gridMatches, heightOf(picResultButtons));
        setHeight(vscrGridMatches, heightOf(gridMatches));
        setHeight(fraHelp, heightOf(vscrGridMatches));
        setTop(cmdSHowHideHelp, clamped(sh / 2 - heightOf(cmdSHowHideHelp) / 2));
        setTop(cmdClose, clamped(heightOf(picResultButtons) - heightOf(cmdClose) - 2 * g));

        basBuildWholeGrid(gridMatches);
    });
}

// Help panel button ---------------------------------------------------------------------------

void frmResults::cmdShowHideHelp_Click() {
    trapErrors("cmdShowHideHelp_Click", kTrap, [&] {
        const bool show = !fraHelp->isVisibleTo(this);
        fraHelp->setVisible(show);
        gHelpPanel = show;
        cmdSHowHideHelp->setIcon(QIcon(
            ImageList1.picture(show ? QStringLiteral("HelpHide") : QStringLiteral("HelpUnhide"))));
        basPositionFormObjects();
        if (gridMatches->isVisible()) gridMatches->setFocus();
    });
}

// Status bar ----------------------------------------------------------------------------------

void frmResults::basUpdateStatusBar() {
    trapErrors("basUpdateStatusBar", kTrap, [&] {
        sbarStatus->setPanelText(pnProfile,
                                 QStringLiteral("Profile:") + QString::fromStdString(gProfileName));
        sbarStatus->setPanelText(pnFiles, QStringLiteral("Files:") + QString::number(gNumFiles));
        sbarStatus->setPanelText(pnDuplicates,
                                 QStringLiteral("Duplicates:") + QString::number(gDuplicateCount));
        sbarStatus->setPanelText(
            pnScanTime, QStringLiteral("Scan time: ") + QString::fromStdString(basDateToDuration(
                                                            DateTime(), DateTime(), gElapsedTime)));
    });
}

// Closing -------------------------------------------------------------------------------------

void frmResults::cmdExport_Click() {
    trapErrors("cmdExport_Click", kTrap,
               [&] { toolkit::Windows::load<frmExportResults>()->showModal(); });
}

void frmResults::cmdClose_Click() {
    trapErrors("cmdClose_Click", kTrap, [&] { toolkit::Windows::unload(this); });
}

void frmResults::Form_Unload() {
    tmrLayout.stop();
    if (mSampleOnly) return;
    trapErrors("Form_Unload", kTrap, [&] {
        // The copies still recorded: archive entries extracted to be opened, and any other.
        // basDeleteTempFile touches nothing outside the temp directory.
        for (int32_t f = 1; f <= gNumFiles; ++f) {
            const std::string& copy = gFileLocalCopies[f];
            if (!copy.empty() && basFileExists(copy)) basDeleteTempFile(copy);
        }
        // The lists and the profile are one generation: the profile, saved last, carries the
        // stamp of the lists just written, so the next load takes them, and their count of
        // duplicates: the files filtered out or deleted here are no longer counted.
        gNumDuplicates = basCountDuplicatesByMatch();
        basSaveFilesList();
        basSaveDirsList();
        if (!gProfileName.empty()) basSaveProfile(ssProfile);
    });
    // The main window comes back whatever happened above.
    trapErrors("Form_Unload", kTrap, [&] {
        if (WindowNavigator* navigator = windowNavigator()) navigator->showMainWindow();
    });
}

// Keys and wheel over the grid ----------------------------------------------------------------

bool frmResults::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == cboView || watched == cboGroup) && event->type() == QEvent::FocusIn) {
        showHelp(0);
        return false;
    }
    if (gridMatches && (watched == gridMatches || watched == gridMatches->viewport()))
        return gridKeyOrWheel(event);
    return Form::eventFilter(watched, event);
}

bool frmResults::gridKeyOrWheel(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift with the arrows and the paging keys selects whole files within the rows shown.
        if ((key->modifiers() & Qt::ShiftModifier) && gridMatches_ShiftKeyDown(key->key())) {
            if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)
                mShiftPageKey = key->key();
            return true;
        }
        // The grid holds one screenful: paging keys move the window when they are released
        // (gridMatches_KeyUp), never the grid's own rows.
        switch (key->key()) {
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                return true;
            default:
                return false;
        }
    }
    if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The release of a paging key that extended the selection moves no window, whether
        // Shift is still held or not.
        if (mShiftPageKey != 0 && key->key() == mShiftPageKey) {
            if (!key->isAutoRepeat()) mShiftPageKey = 0;
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::Wheel) {
        // The grid has no scroll bar of its own: a notch of the wheel is a step of
        // vscrGridMatches.
        // Fine-grained wheels report parts of a notch: they add up to whole notches.
        mWheelRest += static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int notches = mWheelRest / QWheelEvent::DefaultDeltasPerStep;
        mWheelRest -= notches * QWheelEvent::DefaultDeltasPerStep;
        if (notches != 0 && vscrGridMatches->isVisible()) {
            const auto action = notches > 0 ? QAbstractSlider::SliderSingleStepSub
                                            : QAbstractSlider::SliderSingleStepAdd;
            for (int i = 0; i < std::abs(notches); ++i) vscrGridMatches->triggerAction(action);
        }
        return true;
    }
    return false;
}

}  // namespace varnick
