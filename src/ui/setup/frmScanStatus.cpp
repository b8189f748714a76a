/*
 * Builds the scan progress window in twips and keeps it in step with the scan's shared globals.
 * The engine pushes texts through the ScanDisplay setters and calls repaint, which reads gRunState
 * and the file, directory, duplicate and temp-space counters into the status bar and progress bar.
 * Pause, Abort and the close box only write gRunState for the scan to poll. More/Less widens the
 * window past kPicStatusLeft to reveal the detail area, and showValue grows that area when a value
 * outgrows its label. Hovering a tagged status-bar panel shows its help text until Timer1 fires or
 * the pointer moves onto the form.
 */
#include "ui/setup/frmScanStatus.h"

#include <QProgressBar>
#include <QShowEvent>

#include "common/errors.h"
#include "common/tables.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/status_bar.h"
#include "platform/toolkit/twips.h"
#include "store/settings_vars.h"
#include "ui/common/help_texts.h"

namespace varnick {

using toolkit::place;

namespace {

// The error style passed to every trapErrors call in this file.
constexpr TrapStyle kTrap = TrapStyle::Other;

// Panels of the status bar.
enum Panel : int {
    // Panels take odd indices because the constructor turns the even ones, 2 to 10, into spacers.
    pnProfile = 1,
    pnFiles = 3,
    pnDirectories = 5,
    pnDuplicates = 7,
    pnTemp = 9,
    pnProgress = 11,
};
// Equals the highest panel index, since indices start at 1 and the last panel, pnProgress, is 11.
constexpr int kPanelCount = 11;

// Window widths: collapsed the detail area lies beyond the right edge.
constexpr int kPicStatusLeft = 8460;
// The full client width is 8460 + 3255 + 180 = 11895 twips; collapsing sets the width to
// kPicStatusLeft, so everything from picStatus onward lies outside the window.
constexpr int kPicStatusWidth = 3255;
constexpr int kTitleLeft = 180;
constexpr int kClientHeight = 2760 + 315;  // down to the status bar's bottom
// Room right of a detail value within its frame, and right of the frames in the detail area.
constexpr int kValueMargin = 60;
constexpr int kDetailMargin = 120;

// Creates a bold caption placed in twips. For example, a caption 615 wide whose text measures 640
// is widened to 640 plus one pixel, while a shorter text keeps the given width.
QLabel* captionLabel(QWidget* parent, const QString& text, int left, int top, int width,
                     int height) {
    auto* label = new QLabel(text, parent);
    toolkit::setBold(label);
    place(label, left, top, width, height);
    // Widen a caption that this font draws wider than the layout allows, so it is not cut.
    const int needed = toolkit::textWidth(label->font(), text) + toolkit::kTwipsPerPixel;
    if (needed > width) toolkit::setWidth(label, needed);
    return label;
}

// Creates a bordered value label; its text is set later, and showValue may widen the detail ones.
QLabel* valueLabel(QWidget* parent, const QString& text, int left, int top, int width, int height) {
    auto* label = new QLabel(text, parent);
    toolkit::setSingleBorder(label);
    place(label, left, top, width, height);
    return label;
}

// Creates a plain container whose children are placed relative to it, so a whole group can be
// hidden or shown at once.
QWidget* frame(QWidget* parent, int left, int top, int width, int height) {
    auto* f = new QWidget(parent);
    place(f, left, top, width, height);
    return f;
}

QString number(int64_t n) {
    return QString::number(n);
}

}  // namespace

frmScanStatus::frmScanStatus() : Form(QStringLiteral("frmScanStatus")) {
    setBorder(toolkit::Border::FixedSingle, /*minBox=*/true, /*maxBox=*/false);
    Form::setCaption(QStringLiteral("Scanning..."));
    // The window is first sized wide enough for the detail area; formLoad then cuts it back to
    // kPicStatusLeft.
    setClientSize(kPicStatusLeft + kPicStatusWidth + kTitleLeft, kClientHeight);

    fraScanStatusTitle = frame(this, 180, 240, 8115, 315);
    captionLabel(fraScanStatusTitle, QStringLiteral("Status:"), 60, 0, 615, 195);
    labScanStatus = valueLabel(fraScanStatusTitle, QString(), 1080, 0, 6975, 255);
    toolkit::setBackColor(labScanStatus, toolkit::kLightYellow);

    fraScanStatusFiles = frame(this, 180, 480, 8115, 375);
    captionLabel(fraScanStatusFiles, QStringLiteral("File:"), 60, 120, 375, 195);
    labFile1 = valueLabel(fraScanStatusFiles, QString(), 1080, 120, 6975, 255);
    // The current-file row belongs to the details and appears only after More is pressed.
    fraScanStatusFiles->hide();

    QWidget* frame1 = frame(this, 180, 1260, 1035, 315);
    captionLabel(frame1, QStringLiteral("Progress:"), 60, 0, 810, 195);
    // The bar is placed on the form itself, beside frame1, not inside it.
    pbarPercentage = toolkit::makeProgressBar(this);
    place(pbarPercentage, 1260, 1260, 6915, 315);

    cmdPause = new QPushButton(QStringLiteral("Pause"), this);
    place(cmdPause, 2880, 1980, 1035, 315);
    cmdAbort = new QPushButton(QStringLiteral("Abort"), this);
    place(cmdAbort, 4080, 1980, 1035, 315);
    cmdMoreLess = new QPushButton(QStringLiteral("More >>"), this);
    place(cmdMoreLess, 5280, 1980, 1035, 315);
    // Esc and the close box both end in cmdAbort_Click.
    setCancelButton(cmdAbort);
    // No button becomes the default when it has focus, so Enter does not press Pause or Abort.
    for (QPushButton* b : {cmdPause, cmdAbort, cmdMoreLess}) b->setAutoDefault(false);
    connect(cmdPause, &QPushButton::clicked, this, [this] { cmdPause_Click(); });
    connect(cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    connect(cmdMoreLess, &QPushButton::clicked, this, [this] { cmdMoreLess_Click(); });

    // This label is never shown; it only lends its font to measureText.
    labSizer = new QLabel(this);
    place(labSizer, 960, 1920, 885, 195);
    labSizer->hide();

    // The help line for hovered status-bar panels. sbarStatus_MouseMove fills it, and Timer1_Timer
    // or formMouseMove clears it.
    labHelp = new QLabel(this);
    place(labHelp, 60, 2460, 8175, 255);
    toolkit::setBackColor(labHelp, toolkit::kPaleYellow);
    labHelp->hide();

    sbarStatus = new toolkit::StatusBar(kPanelCount, this);
    place(sbarStatus, 0, 2760, kPicStatusLeft + kPicStatusWidth + kTitleLeft, 315);
    sbarStatus->dockBottom();
    for (int spacer : {2, 4, 6, 8, 10}) sbarStatus->setSpacer(spacer);
    sbarStatus->setPanelVisible(pnProgress, false);  // shown once the comparison reports progress
    // Only the x coordinate is used to find the panel under the pointer.
    connect(sbarStatus, &toolkit::StatusBar::mouseMoved, this,
            [this](int x, int) { sbarStatus_MouseMove(x); });

    // The timer repeats, but Timer1_Timer stops it on its first timeout, so each start hides the
    // line once.
    Timer1.setSingleShot(false);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });

    // The detail area starts at kPicStatusLeft, exactly where the collapsed window ends.
    picStatus = frame(this, kPicStatusLeft, 60, kPicStatusWidth, 2655);
    fraScanStatusTimes = frame(picStatus, 60, 120, 3075, 1035);
    captionLabel(fraScanStatusTimes, QStringLiteral("Elapsed Time:"), 120, 0, 1335, 255);
    labElapsedTime =
        valueLabel(fraScanStatusTimes, QStringLiteral("0d 0h 0m 0s"), 1800, 0, 1215, 255);
    captionLabel(fraScanStatusTimes, QStringLiteral("Remaining Time:"), 120, 360, 1455, 255);
    labRemainingTime =
        valueLabel(fraScanStatusTimes, QStringLiteral("0d 0h 0m 0s"), 1800, 360, 1215, 255);
    captionLabel(fraScanStatusTimes, QStringLiteral("Estimated Time:"), 120, 720, 1455, 255);
    labEstimatedTime =
        valueLabel(fraScanStatusTimes, QStringLiteral("0d 0h 0m 0s"), 1800, 720, 1215, 255);
    // The time and read-count frames stay hidden until More is pressed, which matches the
    // collapsed width.
    fraScanStatusTimes->hide();

    fraScanStatusReadStats = frame(picStatus, 60, 1380, 3075, 1095);
    captionLabel(fraScanStatusReadStats, QStringLiteral("Memory buffer Reads:"), 120, 0, 1995, 255);
    labBufferReads = valueLabel(fraScanStatusReadStats, QStringLiteral("0"), 2280, 0, 735, 255);
    captionLabel(fraScanStatusReadStats, QStringLiteral("Disk buffer Reads:"), 120, 360, 1995, 255);
    labLocalFileReads =
        valueLabel(fraScanStatusReadStats, QStringLiteral("0"), 2280, 360, 735, 255);
    captionLabel(fraScanStatusReadStats, QStringLiteral("Actual file Reads:"), 120, 720, 1995, 255);
    labRemoteFileReads =
        valueLabel(fraScanStatusReadStats, QStringLiteral("0"), 2280, 720, 735, 255);
    fraScanStatusReadStats->hide();
}

frmScanStatus::~frmScanStatus() {
    // Unregisters only while this window is still the registered display, so a display registered
    // later is left in place.
    if (scanDisplay() == this) setScanDisplay(nullptr);
}

// Life ----------------------------------------------------------------------------------------

void frmScanStatus::formLoad() {
    trapErrors("Form_Load", kTrap, [&] {
        // Stops any help timer left running, then collapses to kPicStatusLeft before centring, so
        // the window centres at its collapsed width.
        Timer1.stop();
        toolkit::setWidth(this, kPicStatusLeft);
        centreOnScreen();
    });
    // From here on, scanDisplay() gives the engine this window.
    setScanDisplay(this);
}

void frmScanStatus::formQueryUnload(bool& cancel) {
    // The user cannot close the window while a scan may still write to it: the close box asks
    // for an abort, as the Abort button does, and the scan driver closes the window.
    cancel = true;
    // When Abort is already disabled because a pause or abort was requested, the close box does
    // nothing further.
    if (cmdAbort->isEnabled()) cmdAbort_Click();
}

void frmScanStatus::formUnload() {
    // Stops the help timer and, like the destructor, drops the registration only if this window
    // still holds it.
    Timer1.stop();
    if (scanDisplay() == this) setScanDisplay(nullptr);
}

// Drawing -------------------------------------------------------------------------------------

void frmScanStatus::showEvent(QShowEvent* event) {
    // The base show runs first. Spontaneous show events come from the window system, for example
    // on restore, and do not queue a paint.
    Form::showEvent(event);
    // A window that is shown is painted at the next pass of the event pump, by then with the
    // run state that the scan has set (the walk's, with Pause disabled).
    if (!event->spontaneous())
        QMetaObject::invokeMethod(
            this, [this] { Form_Paint(); }, Qt::QueuedConnection);
}

void frmScanStatus::Form_Paint() {
    trapErrors("Form_Paint", kTrap, [&] {
        // Pause is disabled only while the file list is being built.
        cmdPause->setEnabled(gRunState != rsBuildingList);
        basUpdateStatusBar();
    });
}

void frmScanStatus::basUpdateStatusBar() {
    // Each panel gets its text and a tag; sbarStatus_MouseMove passes the tag's number to
    // basHelpText.
    trapErrors("basUpdateStatusBar", kTrap, [&] {
        sbarStatus->setPanelText(pnProfile,
                                 QStringLiteral("Profile:") + QString::fromStdString(gProfileName));
        sbarStatus->setPanelTag(pnProfile, QStringLiteral("150"));

        // Before the comparison has reached its first file (number below 1) the count of
        // files done is not known: the plain file count is shown, never a negative count.
        if (gCurrentFileNum < 1 || gNumFiles == 0) {
            sbarStatus->setPanelText(pnFiles, QStringLiteral("Files:") + number(gNumFiles));
        } else if (gRunState != rsBuildingList && gRunState != rsIdle) {
            // The Files panel shows files finished, one less than the current number. With
            // gCurrentFileNum 26 of 200, it reads "Files:25 / 200" and Progress reads 26 * 100 /
            // 200 = 13%.
            sbarStatus->setPanelText(pnFiles, QStringLiteral("Files:") +
                                                  number(gCurrentFileNum - 1) +
                                                  QStringLiteral(" / ") + number(gNumFiles));
            // The count is widened to 64 bits so that multiplying by 100 cannot overflow int.
            const int64_t percent = int64_t{gCurrentFileNum} * 100 / gNumFiles;
            sbarStatus->setPanelText(pnProgress,
                                     QStringLiteral("Progress:") + number(percent) + '%');
            // Once shown, the Progress panel is not hidden again here; an idle or list-building
            // state only leaves its last text in place.
            sbarStatus->setPanelVisible(pnProgress, true);
        } else {
            sbarStatus->setPanelText(pnFiles, QStringLiteral("Files:") + number(gNumFiles));
        }
        sbarStatus->setPanelTag(pnFiles, QStringLiteral("161"));
        sbarStatus->setPanelTag(pnProgress, QStringLiteral("162"));

        sbarStatus->setPanelText(pnDirectories, QStringLiteral("Directories:") + number(gNumDirs));
        sbarStatus->setPanelTag(pnDirectories, QStringLiteral("163"));
        sbarStatus->setPanelText(pnDuplicates,
                                 QStringLiteral("Duplicates:") + number(gDuplicateCount));
        sbarStatus->setPanelTag(pnDuplicates, QStringLiteral("164"));

        // The temp panel appears only when files are copied locally or zip files are processed.
        if (gTransferFileLocally || gProcessZip) {
            // With no positive maximum, the percentage is skipped and the panel keeps its earlier
            // text, which avoids dividing by zero. For example, 512 KB used of 2048 gives
            // Temp:25%.
            if (gTempSpaceMaxKB > 0) {
                const int64_t percent = gTempSpaceUsedKB * 100 / gTempSpaceMaxKB;
                sbarStatus->setPanelText(pnTemp, QStringLiteral("Temp:") + number(percent) + '%');
            }
            sbarStatus->setPanelVisible(pnTemp, true);
            sbarStatus->setPanelTag(pnTemp, QStringLiteral("165"));
        } else {
            sbarStatus->setPanelVisible(pnTemp, false);
        }

        // With no files, the caption and the bar are left as they are.
        if (gNumFiles < 1) return;
        // Overwrites any caption the engine set through setCaption on every update that has files.
        Form::setCaption(QStringLiteral("Scanning..."));
        // The bar moves only for a file number from 1 to gNumFiles, so 200 of 200 gives 100.
        if (gCurrentFileNum >= 1 && gCurrentFileNum <= gNumFiles)
            pbarPercentage->setValue(static_cast<int>(int64_t{gCurrentFileNum} * 100 / gNumFiles));
    });
}

// Buttons -------------------------------------------------------------------------------------

void frmScanStatus::cmdPause_Click() {
    trapErrors("cmdPause_Click", kTrap, [&] {
        // This is only a request; the scan polls gRunState and decides when to pause.
        gRunState = rsPauseRequested;
        // Disabling Abort here also makes the close box do nothing, as formQueryUnload shows.
        cmdAbort->setEnabled(false);
    });
}

void frmScanStatus::cmdAbort_Click() {
    trapErrors("cmdAbort_Click", kTrap, [&] {
        // The scan sees the request on its next poll of gRunState; disabling Abort stops a second
        // click or close from repeating it.
        gRunState = rsAbortRequested;
        cmdAbort->setEnabled(false);
    });
}

void frmScanStatus::cmdMoreLess_Click() {
    trapErrors("cmdMoreLess_Click", kTrap, [&] {
        // The button text records the expanded state. showValue tests the same string, so both
        // texts must stay exactly as written.
        if (cmdMoreLess->text() == QLatin1String("More >>")) {
            // expandedWidth includes any widening that showValue gave picStatus.
            toolkit::setWidth(this, expandedWidth());
            cmdMoreLess->setText(QStringLiteral("<< Less"));
            gMoreDetails = true;
        } else {
            toolkit::setWidth(this, kPicStatusLeft);
            cmdMoreLess->setText(QStringLiteral("More >>"));
            gMoreDetails = false;
        }
        // The three detail frames follow gMoreDetails, which mirrors the state for other code that
        // reads the shared flag.
        fraScanStatusFiles->setVisible(gMoreDetails);
        fraScanStatusTimes->setVisible(gMoreDetails);
        fraScanStatusReadStats->setVisible(gMoreDetails);
    });
}

// Help line -----------------------------------------------------------------------------------

void frmScanStatus::sbarStatus_MouseMove(int x) {
    trapErrors("sbarStatus_MouseMove", kTrap, [&] {
        // Zero means no panel was hit, since panels are numbered from 1.
        int hit = 0;
        for (int i = 1; i <= sbarStatus->panelCount(); ++i) {
            const int left = sbarStatus->panelLeft(i);
            // The comparisons are strict, so a pointer exactly on a panel edge hits no panel. If
            // two panels match, the later one wins.
            if (left < x && x < left + sbarStatus->panelWidth(i)) hit = i;
        }
        // Spacers and untagged panels show no help, and any current help line stays.
        if (hit == 0 || sbarStatus->panelTag(hit).isEmpty()) return;
        labHelp->setText(QStringLiteral("Help: ") +
                         QString::fromStdString(basHelpText(sbarStatus->panelTag(hit).toInt())));
        labHelp->show();
        // Each hover restarts the countdown, so the line stays kHelpShownMs after the last hover.
        Timer1.start(kHelpShownMs);
    });
}

void frmScanStatus::Timer1_Timer() {
    trapErrors("Timer1_Timer", kTrap, [&] {
        // The timer is stopped first, so it hides the line once and stays idle until the next
        // hover.
        Timer1.stop();
        labHelp->setText(QString());
        labHelp->hide();
    });
}

void frmScanStatus::formMouseMove(int, int) {
    trapErrors("Form_MouseMove", kTrap, [&] {
        // Moving onto the form itself clears the help line at once, without waiting for Timer1.
        labHelp->setText(QString());
        labHelp->hide();
    });
}

// Scan display --------------------------------------------------------------------------------

void frmScanStatus::setCaption(const std::string& caption) {
    Form::setCaption(QString::fromStdString(caption));
}

void frmScanStatus::setScanStatus(const std::string& text) {
    // Paths go through pathText before being displayed, as do the current file and measured texts.
    labScanStatus->setText(toolkit::pathText(text));
}

void frmScanStatus::setCurrentFile(const std::string& text) {
    labFile1->setText(toolkit::pathText(text));
}

double frmScanStatus::currentFileWidth() const {
    // Returns the label's inner width less the margin on both sides, converted to twips so it
    // compares directly with measureText.
    return toolkit::twips(labFile1->contentsRect().width() - 2 * labFile1->margin());
}

double frmScanStatus::measureText(const std::string& text) const {
    // Measures with the hidden labSizer's font, in the same unit as currentFileWidth.
    return toolkit::textWidth(labSizer->font(), toolkit::pathText(text));
}

int frmScanStatus::expandedWidth() const {
    // Adds the title frame's left offset after the detail area's right edge, mirroring that
    // margin. Before any widening this is 8460 + 3255 + 180 = 11895.
    return toolkit::leftOf(picStatus) + toolkit::widthOf(picStatus) +
           toolkit::leftOf(fraScanStatusTitle);
}

void frmScanStatus::showValue(QLabel* label, const std::string& text) {
    label->setText(QString::fromStdString(text));
    // A value is never cut: a label too narrow for its text widens to the right, and its
    // frame, the detail area and the expanded window make room for it, keeping their margins.
    const int needed = label->sizeHint().width();
    // A text that fits leaves every size untouched; widening never shrinks anything back.
    if (needed <= label->width()) return;
    label->resize(needed, label->height());
    QWidget* frame = label->parentWidget();
    // Widths here are in pixels, so the twip margins go through px first.
    const int frameWidth = label->x() + label->width() + toolkit::px(kValueMargin);
    if (frameWidth > frame->width()) frame->resize(frameWidth, frame->height());
    const int areaWidth = frame->x() + frame->width() + toolkit::px(kDetailMargin);
    if (areaWidth > picStatus->width()) picStatus->resize(areaWidth, picStatus->height());
    // The window itself widens only while expanded; when collapsed, the next More picks up the new
    // expandedWidth.
    const bool expanded = cmdMoreLess->text() != QLatin1String("More >>");
    if (expanded && toolkit::widthOf(this) < expandedWidth())
        toolkit::setWidth(this, expandedWidth());
}

void frmScanStatus::setElapsedTime(const std::string& text) {
    // All six detail setters go through showValue, so any of them may widen the detail area.
    showValue(labElapsedTime, text);
}

void frmScanStatus::setRemainingTime(const std::string& text) {
    showValue(labRemainingTime, text);
}

void frmScanStatus::setEstimatedTime(const std::string& text) {
    showValue(labEstimatedTime, text);
}

void frmScanStatus::setBufferReads(const std::string& text) {
    showValue(labBufferReads, text);
}

void frmScanStatus::setLocalFileReads(const std::string& text) {
    showValue(labLocalFileReads, text);
}

void frmScanStatus::setRemoteFileReads(const std::string& text) {
    showValue(labRemoteFileReads, text);
}

}  // namespace varnick
