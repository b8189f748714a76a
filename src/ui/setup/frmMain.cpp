// The main window: layout, loading, the help panel and the status bar.
#include "ui/setup/frmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "common/command_line.h"
#include "common/errors.h"
#include "common/tables.h"
#include "engine/startup.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/status_bar.h"
#include "platform/toolkit/tab_strip.h"
#include "platform/toolkit/tag.h"
#include "platform/toolkit/twips.h"
#include "platform/toolkit/validation.h"
#include "store/setting_ranges.h"
#include "store/settings_vars.h"
#include "ui/common/help_state.h"
#include "ui/common/help_texts.h"
#include "ui/setup/program_windows.h"

namespace varnick {

using toolkit::place;

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;

// Status-bar panels with texts; the even panels are spacers.
enum Panel : int {
    // Text panels take the odd numbers 1–9. The constructor makes panels 2, 4, 6 and 8 spacers.
    pnProfile = 1,
    pnFiles = 3,
    pnDirectories = 5,
    pnDuplicates = 7,
    pnState = 9,
};
// The StatusBar is created with this many panels, numbered from 1.
constexpr int kPanelCount = 9;

// A label, check box or button whose caption this font draws wider than the layout allows is
// widened so that its caption is not cut.
void fitCaption(QWidget* control, const QString& text, int extraTwips) {
    // Widths are in twips, and extraTwips makes room for anything drawn beside the text. A control
    // is only ever widened, never narrowed.
    const int needed = toolkit::textWidth(control->font(), text) + extraTwips;
    if (needed > toolkit::widthOf(control)) toolkit::setWidth(control, needed);
}

// A label whose right edge matters (it stands just left of its control) grows to the left.
void fitCaptionLeftwards(QWidget* control, const QString& text) {
    const int needed = toolkit::textWidth(control->font(), text) + toolkit::kTwipsPerPixel;
    const int width = toolkit::widthOf(control);
    if (needed <= width) return;
    // Example: width 990 and needed 1100 moves the left edge 110 twips left and sets the width to
    // 1100, so the right edge stays where it was.
    toolkit::setLeft(control, toolkit::leftOf(control) - (needed - width));
    toolkit::setWidth(control, needed);
}

// A hint too long for its place at this font is drawn smaller.
void shrinkToFit(QLabel* label) {
    QFont font = label->font();
    // The font shrinks in 0.5-point steps until the text fits or the size reaches 6 points.
    // Example: from 8 points it stops, at the latest, at 6.0 after four steps. The label gets the
    // final font once.
    while (font.pointSizeF() > 6 &&
           toolkit::textWidth(font, label->text()) + toolkit::kTwipsPerPixel >
               toolkit::widthOf(label)) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    label->setFont(font);
}

enum class Grow { Right, Left };

// Grow picks which edge stays fixed when a caption is too wide: Right widens the label and keeps
// its left edge, Left keeps its right edge.
QLabel* label(QWidget* parent, const QString& text, int left, int top, int width, int height,
              Grow grow = Grow::Right, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(align);
    place(l, left, top, width, height);
    if (grow == Grow::Right) {
        fitCaption(l, text, toolkit::kTwipsPerPixel);
    } else {
        fitCaptionLeftwards(l, text);
    }
    return l;
}

QCheckBox* checkBox(QWidget* parent, const QString& text, int left, int top, int width,
                    int height) {
    auto* c = new QCheckBox(text, parent);
    place(c, left, top, width, height);
    // The 330 twips allow for the check indicator and its gap. A box without a caption
    // (chkSlowNetwork) is not fitted.
    if (!text.isEmpty()) fitCaption(c, text, 330);  // the box and its gap
    return c;
}

QLineEdit* textBox(QWidget* parent, const QString& text, int left, int top, int width, int height) {
    auto* t = new QLineEdit(text, parent);
    place(t, left, top, width, height);
    return t;
}

QPushButton* button(QWidget* parent, const QString& text, int left, int top, int width,
                    int height) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    place(b, left, top, width, height);
    return b;
}

QPushButton* pictureButton(QWidget* parent, const char* picture, int left, int top, int width,
                           int height) {
    auto* b = button(parent, QString(), left, top, width, height);
    const QPixmap pixmap = toolkit::programPicture(QString::fromLatin1(picture));
    b->setIcon(QIcon(pixmap));
    // The icon size is set to the picture's own size so that the picture is not scaled.
    b->setIconSize(pixmap.size());
    return b;
}

QGroupBox* frame(QWidget* parent, const QString& caption, int left, int top, int width,
                 int height) {
    auto* f = new QGroupBox(caption, parent);
    place(f, left, top, width, height);
    return f;
}

toolkit::ComboBox* dropDownList(QWidget* parent, int left, int top, int width, int height) {
    auto* c = new toolkit::ComboBox(parent);
    place(c, left, top, width, height);
    return c;
}

void setItalic(QWidget* control) {
    QFont f = control->font();
    f.setItalic(true);
    control->setFont(f);
}

// Mouse moves over a container's own surface (not over its controls) call handler.
class SurfaceMoves final : public QObject {
  public:
    SurfaceMoves(QWidget* surface, std::function<void()> handler)
        : QObject(surface), handler_(std::move(handler)) {
        // Mouse tracking makes moves arrive with no button held, which is when help should follow
        // the pointer.
        surface->setMouseTracking(true);
        surface->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != QEvent::MouseMove) return false;
        handler_();
        // The move is consumed only when no button is held, so drags still reach the surface's own
        // handling.
        return static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton;
    }

  private:
    std::function<void()> handler_;
};

// Any value not listed shows as "Unknown", and rsIdle shows as "Finished".
const char* runModeText(int16_t runMode) {
    switch (runMode) {
        case rsIdle:
            return "Finished";
        case rsPaused:
            return "Paused";
        case rsAborted:
            return "Aborted";
        case rsCompleted:
            return "Completed";
        default:
            return "Unknown";
    }
}

// Typed characters reach a key-press handler first, which may drop them (keyAscii 0).
class KeyPressFilter final : public QObject {
  public:
    KeyPressFilter(QWidget* control, std::function<void(int&)> handler)
        : QObject(control), handler_(std::move(handler)) {
        control->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        int keyAscii = 0;
        // Backspace becomes 8 and a printable character becomes its code. Example: typing "a"
        // passes 97; if the handler sets it to 0, returning true drops the key.
        if (key->key() == Qt::Key_Backspace) {
            keyAscii = 8;
        } else if (!key->text().isEmpty() && key->text().at(0).isPrint()) {
            keyAscii = key->text().at(0).unicode();
        } else {
            return false;  // not a typed character (arrows, Delete, shortcuts)
        }
        handler_(keyAscii);
        return keyAscii == 0;
    }

  private:
    std::function<void(int&)> handler_;
};

}  // namespace

// connectHandlers and connectHelp run last because they wire controls that the tab builders and
// the help panel create first.
frmMain::frmMain() : Form(QStringLiteral("frmMain")) {
    setBorder(toolkit::Border::FixedSingle, /*minBox=*/true, /*maxBox=*/false);
    Form::setCaption(QString::fromStdString(basProgramCaption()));
    setClientSize(11295, 7725);

    ImageList1 = toolkit::ImageList{"SmallPlus", "ExcludeTwoTop", "ExcludeTwoBottom", "SmallMinus"};

    tabMain = new toolkit::TabStrip(this);
    place(tabMain, 120, 180, 8835, 7095);
    buildProfileTab(tabMain->addTab(QStringLiteral("Profile Settings"),
                                    QIcon(toolkit::programPicture(QStringLiteral("TabProfile")))));
    buildGlobalTab(tabMain->addTab(QStringLiteral("Global Settings"),
                                   QIcon(toolkit::programPicture(QStringLiteral("TabGlobal")))));

    fraHelp = new QFrame(this);
    fraHelp->setFrameShape(QFrame::NoFrame);
    toolkit::setBackColor(fraHelp, toolkit::kPaleYellow);
    place(fraHelp, 8940, 480, 2175, 6795);
    Label23 = new QLabel(QStringLiteral("Help"), fraHelp);
    Label23->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    {
        QFont f = Label23->font();
        f.setBold(true);
        f.setUnderline(true);
        Label23->setFont(f);
    }
    place(Label23, 600, 60, 915, 255);
    txtHelp = new QPlainTextEdit(fraHelp);
    txtHelp->setFrameShape(QFrame::NoFrame);
    toolkit::setBackColor(txtHelp, toolkit::kPaleYellow);
    place(txtHelp, 120, 660, 1935, 5895);

    labSizer = new QLabel(this);
    place(labSizer, 9780, 120, 555, 195);
    labSizer->hide();

    sbarStatus = new toolkit::StatusBar(kPanelCount, this);
    place(sbarStatus, 0, 7470, 11295, 255);
    // Docked at the bottom of the client area, below the tab strip and the help panel.
    sbarStatus->dockBottom();
    for (int spacer : {2, 4, 6, 8}) sbarStatus->setSpacer(spacer);

    connectHandlers();
    connectHelp();
}

void frmMain::buildProfileTab(QWidget* page) {
    fraProfile = frame(page, QStringLiteral("Profile:"), 180, 480, 8415, 735);
    cboProfile = dropDownList(fraProfile, 300, 225, 2115, 315);
    toolkit::setBackColor(cboProfile, toolkit::kLightYellow);
    txtDescription = textBox(fraProfile, QString(), 2640, 240, 4755, 285);
    cmdDeleteProfile = pictureButton(fraProfile, "DeleteProfile", 7500, 225, 375, 315);
    cmdDeleteProfile->setToolTip(QStringLiteral("Delete current profile"));
    cmdViewPreviousResults = pictureButton(fraProfile, "ViewResults", 7920, 225, 375, 315);

    fraWhatToScan = frame(page, QStringLiteral("What to Scan:"), 180, 1440, 8415, 2535);
    gridList = new toolkit::FlexGrid(fraWhatToScan);
    place(gridList, 240, 240, 7335, 1575);
    cmdAddList = button(fraWhatToScan, QStringLiteral("Add"), 7680, 300, 495, 375);
    cmdEditList = button(fraWhatToScan, QStringLiteral("Edit"), 7680, 840, 495, 375);
    cmdDelList = button(fraWhatToScan, QStringLiteral("Del"), 7680, 1380, 495, 375);
    chkZip = checkBox(fraWhatToScan, QStringLiteral("Scan inside zip files"), 300, 1980, 1695, 255);
    chkZip->setChecked(true);
    // Hidden files are scanned by default and system files are not.
    chkScanHiddenSystem[0] =
        checkBox(fraWhatToScan, QStringLiteral("Scan hidden files"), 3120, 1980, 1755, 255);
    chkScanHiddenSystem[0]->setChecked(true);
    chkScanHiddenSystem[1] =
        checkBox(fraWhatToScan, QStringLiteral("Scan system files"), 6000, 1980, 1575, 255);

    fraScanOptions = frame(page, QStringLiteral("Scan Options:"), 180, 4200, 6975, 2655);
    labMatching = label(fraScanOptions, QStringLiteral("Match on:"), 240, 360, 735, 255);
    const char* criteria[3] = {"Name", "Content", "Size"};
    // The three boxes are stacked 360 twips apart, with tops at 360, 720 and 1080.
    for (int i = 0; i < 3; ++i)
        chkMatchingOption[static_cast<size_t>(i)] = checkBox(
            fraScanOptions, QString::fromLatin1(criteria[i]), 1320, 360 + 360 * i, 975, 255);
    // Growing left, right-aligned, keeps the caption's right edge at 5175, just left of
    // txtMinimumSize at 5280.
    Label71 = label(fraScanOptions, QStringLiteral("Only compare files greater than:"), 2940, 390,
                    2235, 195, Grow::Left, Qt::AlignRight | Qt::AlignTop);
    txtMinimumSize = textBox(fraScanOptions, QStringLiteral("1"), 5280, 345, 735, 285);
    cboSizeMeasure[0] = dropDownList(fraScanOptions, 6120, 330, 675, 315);
    Label20 = label(fraScanOptions, QStringLiteral("and less than:"), 4185, 750, 990, 195,
                    Grow::Left, Qt::AlignRight | Qt::AlignTop);
    txtMaximumSize = textBox(fraScanOptions, QStringLiteral("2"), 5280, 705, 735, 285);
    cboSizeMeasure[1] = dropDownList(fraScanOptions, 6120, 690, 675, 315);
    labMatchingPercent = label(fraScanOptions, QStringLiteral("Matching Percent:"), 3840, 1080,
                               1395, 255, Grow::Left);
    txtContentMatchingPercent =
        textBox(fraScanOptions, QStringLiteral("100"), 5280, 1065, 495, 285);
    // Three characters are enough for the largest percentage, "100".
    txtContentMatchingPercent->setMaxLength(3);
    Label11 = label(fraScanOptions, QStringLiteral("%"), 5820, 1080, 255, 255);
    Label4 = label(fraScanOptions, QStringLiteral("Optimize for slow media:"), 3480, 1440, 1695,
                   255, Grow::Left);
    // The box has no caption of its own; Label4 to its left gives its text.
    chkSlowNetwork = checkBox(fraScanOptions, QString(), 5280, 1440, 255, 255);

    fraStartMode = frame(page, QStringLiteral("Start modes:"), 7260, 4200, 1335, 1155);
    fraStartMode->hide();
    // The group's parent is the form, not fraStartMode; only the buttons sit in the hidden frame.
    optStartModesGroup = new toolkit::OptionGroup(this);
    const char* modes[2] = {"New", "Continue"};
    for (int i = 0; i < 2; ++i) {
        auto* option = new QRadioButton(QString::fromLatin1(modes[i]), fraStartMode);
        place(option, 180, 360 + 360 * i, 975, 255);
        fitCaption(option, option->text(), 330);
        optStartModes[static_cast<size_t>(i)] = option;
        optStartModesGroup->add(option);
    }

    cmdStart = button(page, QStringLiteral("Start"), 7260, 5520, 1335, 555);
    {
        QFont f = cmdStart->font();
        f.setBold(true);
        f.setPointSize(12);
        cmdStart->setFont(f);
    }
    cmdExit = button(page, QStringLiteral("Exit"), 7260, 6300, 1335, 555);
}

void frmMain::buildGlobalTab(QWidget* page) {
    fraFileTypes = frame(page, QStringLiteral("File Types:"), 180, 480, 8415, 1095);
    cmdEditFileTypes = button(fraFileTypes, QStringLiteral("Edit file types"), 360, 360, 2175, 375);

    fraPerformance = frame(page, QStringLiteral("Performance:"), 180, 1800, 8415, 3135);
    chkTransferLocally = checkBox(
        fraPerformance, QStringLiteral("For slow media, transfer file locally if required"), 240,
        360, 4095, 195);
    Label6 = label(fraPerformance, QStringLiteral("Store local files in:"), 240, 660, 2295, 255);
    txtTempPath = textBox(fraPerformance, QString(), 3360, 660, 4335, 285);
    cmdBrowse = button(fraPerformance, QStringLiteral("..."), 7800, 660, 375, 285);
    toolkit::setBold(cmdBrowse);
    labMaxDiskSpace = label(fraPerformance, QStringLiteral("Maximum disk space for local files:"),
                            240, 1080, 2535, 255);
    txtMaxDiskSpace = textBox(fraPerformance, QString(), 3360, 1065, 855, 285);
    cboSizeMeasure[2] = dropDownList(fraPerformance, 4320, 1080, 675, 315);
    labMaxDiskSpaceHelp =
        new QLabel(QStringLiteral("Includes temporary usage for zip extractions"), fraPerformance);
    setItalic(labMaxDiskSpaceHelp);
    place(labMaxDiskSpaceHelp, 5160, 1110, 3195, 195);
    // Shrinking runs after place, since it measures against the label's placed width.
    shrinkToFit(labMaxDiskSpaceHelp);
    labDiskReadCheckSize =
        label(fraPerformance, QStringLiteral("Disk read chunk size:"), 240, 1500, 2895, 255);
    txtFileBufferSize = textBox(fraPerformance, QStringLiteral("8192"), 3360, 1485, 855, 285);
    Label18 =
        new QLabel(QStringLiteral("For local hard drives 8192 is recommended."), fraPerformance);
    setItalic(Label18);
    place(Label18, 5040, 1500, 3315, 195);
    shrinkToFit(Label18);
    Label1 = label(fraPerformance, QStringLiteral("Memory allocation for buffered files"), 240,
                   2040, 4095, 195);
    {
        QFont f = Label1->font();
        f.setBold(true);
        f.setUnderline(true);
        Label1->setFont(f);
    }
    labFileComparisionBuffers =
        label(fraPerformance, QStringLiteral("File comparision buffers:"), 240, 2340, 3075, 255);
    txtNumberOfFileBuffers = textBox(fraPerformance, QStringLiteral("500"), 3360, 2340, 855, 285);
    Label19 = label(fraPerformance, QStringLiteral("Total memory usage:"), 240, 2700, 2895, 255);
    labBufferSizeMB = label(fraPerformance, QString(), 3360, 2700, 855, 255);
}

void frmMain::connectHandlers() {
    connect(cboProfile, &toolkit::ComboBox::click, this, [this] { cboProfile_Click(); });
    connect(cmdDeleteProfile, &QPushButton::clicked, this, [this] { cmdDeleteProfile_Click(); });
    connect(cmdViewPreviousResults, &QPushButton::clicked, this,
            [this] { cmdViewPreviousResults_Click(); });
    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });

    connect(cmdAddList, &QPushButton::clicked, this, [this] { cmdAddList_Click(); });
    connect(cmdEditList, &QPushButton::clicked, this, [this] { cmdEditList_Click(); });
    connect(cmdDelList, &QPushButton::clicked, this, [this] { cmdDelList_Click(); });
    connect(cmdEditFileTypes, &QPushButton::clicked, this, [this] { cmdEditFileTypes_Click(); });
    connect(gridList, &toolkit::FlexGrid::click, this, [this] { gridList_Click(); });
    connect(gridList, &toolkit::FlexGrid::dblClick, this, [this] { gridList_DblClick(); });

    // Each index wires one matching box and one size-unit list. cboSizeMeasure[2], on the Global
    // tab, gets its validate handler here too.
    for (int i = 0; i < 3; ++i) {
        connect(chkMatchingOption[static_cast<size_t>(i)], &QCheckBox::toggled, this,
                [this, i] { chkMatchingOption_Click(i); });
        toolkit::setValidateHandler(
            cboSizeMeasure[static_cast<size_t>(i)],
            [this, i](bool& cancel) { cboSizeMeasure_Validate(i, cancel); });
    }
    connect(chkTransferLocally, &QCheckBox::toggled, this, [this] { chkTransferLocally_Click(); });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });

    // The filter is parented to the text box, so it is deleted with that box.
    new KeyPressFilter(txtContentMatchingPercent,
                       [this](int& keyAscii) { txtContentMatchingPercent_KeyPress(keyAscii); });
    toolkit::setLostFocusHandler(txtContentMatchingPercent,
                                 [this] { txtContentMatchingPercent_LostFocus(); });
    connect(txtFileBufferSize, &QLineEdit::textChanged, this,
            [this] { txtFileBufferSize_Change(); });
    toolkit::setValidateHandler(txtFileBufferSize,
                                [this](bool& cancel) { txtFileBufferSize_Validate(cancel); });
    connect(txtNumberOfFileBuffers, &QLineEdit::textChanged, this,
            [this] { txtNumberOfFileBuffers_Change(); });
    toolkit::setValidateHandler(txtNumberOfFileBuffers,
                                [this](bool& cancel) { txtNumberOfFileBuffers_Validate(cancel); });
    toolkit::setValidateHandler(txtMaxDiskSpace,
                                [this](bool& cancel) { txtMaxDiskSpace_Validate(cancel); });
    toolkit::setValidateHandler(txtMaximumSize,
                                [this](bool& cancel) { txtMaximumSize_Validate(cancel); });
    toolkit::setValidateHandler(txtMinimumSize,
                                [this](bool& cancel) { txtMinimumSize_Validate(cancel); });
    toolkit::setLostFocusHandler(txtTempPath, [this] { txtTempPath_LostFocus(); });
}

// Help panel ----------------------------------------------------------------------------------

void frmMain::showHelp(int16_t helpId) {
    // The mouse-move help ignores every error: a failing step is skipped.
    try {
        // Help id 1 with helpId shows one control's text, and -1 asks for the general text.
        basDisplayHelp(1, helpId, fraHelp, txtHelp);
    } catch (...) {
    }
}

void frmMain::connectHelp() {
    // Several controls share a text: both size limits use 105, both start modes 106, and the temp
    // path and its browse button 121.
    const std::pair<QWidget*, int16_t> helpIds[] = {
        {chkMatchingOption[0], 101},
        {chkMatchingOption[1], 102},
        {chkMatchingOption[2], 103},
        {chkSlowNetwork, 104},
        {txtMinimumSize, 105},
        {txtMaximumSize, 105},
        {optStartModes[0], 106},
        {optStartModes[1], 106},
        {chkZip, 107},
        {txtContentMatchingPercent, 108},
        {txtDescription, 110},
        {cmdAddList, 111},
        {cmdEditList, 112},
        {cmdDelList, 113},
        {cmdDeleteProfile, 114},
        {cmdViewPreviousResults, 115},
        {cmdExit, 116},
        {cmdEditFileTypes, 118},
        {chkTransferLocally, 119},
        {txtMaxDiskSpace, 120},
        {txtTempPath, 121},
        {cmdBrowse, 121},
        {txtNumberOfFileBuffers, 122},
        {txtFileBufferSize, 123},
        {cmdStart, 133},
        {chkScanHiddenSystem[0], 140},
        {chkScanHiddenSystem[1], 141},
        {gridList, 142},
    };
    for (const auto& [control, id] : helpIds) {
        const int16_t helpId = id;
        // Each lambda captures its own copy of the id.
        toolkit::onMouseMove(control, [this, helpId](int, int) { showHelp(helpId); });
    }
    // The bare surfaces ask for the general text.
    for (QWidget* surface :
         {static_cast<QWidget*>(fraProfile), static_cast<QWidget*>(fraWhatToScan),
          static_cast<QWidget*>(fraScanOptions)})
        new SurfaceMoves(surface, [this] { showHelp(-1); });
    // Moves over the tab strip itself show the general text, like the bare frame surfaces.
    connect(tabMain, &toolkit::TabStrip::mouseMoved, this, [this](int, int) { showHelp(-1); });
    connect(sbarStatus, &toolkit::StatusBar::mouseMoved, this,
            [this](int x, int) { sbarStatus_MouseMove(x); });
}

void frmMain::formMouseMove(int, int) {
    showHelp(-1);
}

void frmMain::basDetermineHelpState(int16_t& state) {
    // The first matching test wins. Example: a profile, three grid rows, Name ticked and gNumFiles
    // 0 give hsStartScan. With files counted, only rsCompleted gives hsResultsAvailable; any other
    // run mode falls back to hsWelcome.
    trapErrors("basDetermineHelpState", kTrap, [&] {
        int ticked = 0;
        // ticked is the sum of the three check values, so 0 means that all three read 0.
        for (QCheckBox* box : chkMatchingOption) ticked += toolkit::checkValue(box);
        if (gProfileName.empty()) {
            state = hsWelcome;
        } else if (gridList->rows() < 2) {
            state = hsSelectDirectories;
        } else if (ticked == 0) {
            state = hsChooseScanOptions;
        } else if (gNumFiles == 0) {
            state = hsStartScan;
        } else {
            state = gRunMode == rsCompleted ? hsResultsAvailable : hsWelcome;
        }
    });
}

void frmMain::refreshHelpState() {
    // Starting from the current state means that an error trapped in basDetermineHelpState leaves
    // the state unchanged.
    int16_t state = gHelpState;
    basDetermineHelpState(state);
    gHelpState = state;
    basDisplayHelp(gHelpState, -1, fraHelp, txtHelp);
}

// Status bar ----------------------------------------------------------------------------------

void frmMain::basUpdateStatusBar() {
    trapErrors("basUpdateStatusBar", kTrap, [&] {
        // Without a profile the bar is hidden, but its panels are still filled.
        sbarStatus->setVisible(!gProfileName.empty());
        const auto text = [](const char* caption, const std::string& value) {
            return QString::fromLatin1(caption) + QString::fromStdString(value);
        };
        sbarStatus->setPanelText(pnProfile, text("Profile: ", gProfileName));
        // Each tag is the panel's help id, which sbarStatus_MouseMove reads back.
        sbarStatus->setPanelTag(pnProfile, QStringLiteral("150"));
        sbarStatus->setPanelText(pnFiles, text("Files: ", std::to_string(gNumFiles)));
        sbarStatus->setPanelTag(pnFiles, QStringLiteral("151"));
        sbarStatus->setPanelText(pnDirectories, text("Directories: ", std::to_string(gNumDirs)));
        sbarStatus->setPanelTag(pnDirectories, QStringLiteral("152"));
        sbarStatus->setPanelText(
            pnDuplicates,
            text("Duplicates: ", gDuplicateCount == -1 ? "?" : std::to_string(gDuplicateCount)));
        sbarStatus->setPanelTag(pnDuplicates, QStringLiteral("153"));
        sbarStatus->setPanelText(pnState, text("State: ", runModeText(gRunMode)));
        sbarStatus->setPanelTag(pnState, QStringLiteral("154"));
    });
}

void frmMain::sbarStatus_MouseMove(int x) {
    trapErrors("sbarStatus_MouseMove", kTrap, [&] {
        int hit = 0;
        // The last panel whose open interval holds x wins, and an x exactly on an edge hits none.
        // Example: panel 3 at left 2000, width 1500, and x 2500 shows help 151. Spacers have no
        // tag and show nothing.
        for (int i = 1; i <= sbarStatus->panelCount(); ++i) {
            const int left = sbarStatus->panelLeft(i);
            if (left < x && x < left + sbarStatus->panelWidth(i)) hit = i;
        }
        if (hit == 0 || sbarStatus->panelTag(hit).isEmpty()) return;
        basDisplayHelp(1, static_cast<int16_t>(sbarStatus->panelTag(hit).toInt()), fraHelp,
                       txtHelp);
    });
}

// Loading -------------------------------------------------------------------------------------

void frmMain::formLoad() {
    trapErrors("Form_Load", kTrap, [&] {
        for (toolkit::ComboBox* list : cboSizeMeasure) {
            // Clearing first keeps a second load from listing each unit twice.
            list->clearList();
            for (const char* m : kSizeMeasures) list->addListItem(QString::fromLatin1(m));
        }
        basUpdateGlobalObjects(true);

        // Every box is unticked, and then every click handler runs explicitly, because unticking a
        // box that is already clear raises no toggled signal and its dependent controls would not
        // be updated.
        for (QCheckBox* box : chkMatchingOption) toolkit::setCheckValue(box, 0);
        for (int i = 0; i < 3; ++i) chkMatchingOption_Click(i);

        // The lower limit starts on unit index 0 and the upper on index 3 of kSizeMeasures.
        cboSizeMeasure[0]->setListIndex(0);
        cboSizeMeasure[1]->setListIndex(3);

        // The directory grid shows its columns and headers before any profile is chosen.
        basUpdateDirGrid();
        // All three list buttons start disabled.
        cmdDelList->setEnabled(false);
        cmdAddList->setEnabled(false);
        cmdEditList->setEnabled(false);

        basUpdateProfileCombo();
        tabMain->setCurrentTab(0);
        toolkit::setTag(fraHelp, QString());

        // Loaded again during the run: the current profile, its lists and the status bar come
        // from disk.
        if (!gProfileName.empty()) {
            selectCurrentProfileItem();
            basProcessProfileSelection();
        } else {
            sbarStatus->setVisible(false);  // shown only while a profile is current
        }

        gMoreDetails = false;
        gHelpState = hsWelcome;
        basDisplayHelp(gHelpState, -1, fraHelp, txtHelp);

        gCommandLine = gProgramArguments;
        // gAutoStartArmed outlives this window, so command-line auto start is armed only on the
        // first load; a later load leaves mAutoStart false.
        if (!gCommandLine.empty() && !gAutoStartArmed) {
            gAutoStartArmed = true;
            mAutoStart = true;
        }
    });
}

void frmMain::closeEvent(QCloseEvent* event) {
    // The close box saves nothing; the program ends when no other window of it is open.
    Form::closeEvent(event);
    // If the base close left the window loaded, the close was refused and nothing ends.
    if (isLoaded()) return;
    // The program ends only when no other loaded, visible Form remains.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* other = qobject_cast<toolkit::Form*>(w);
        if (other && other != this && other->isLoaded() && other->isVisible()) return;
    }
    basEndProgram(0);
}

}  // namespace varnick
