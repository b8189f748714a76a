/*
 * Builds the export dialog's controls at fixed positions and connects them to its handlers.
 * formLoad fills the controls from the export settings; optOutputFormat_Click keeps the CSV-only
 * controls and the file name's extension in step with the chosen format. cmdDirectoryBrowse_Click
 * passes the current directory to frmDirTree through gDialogText and takes back a non-empty
 * answer. cmdOK_Click checks the directory and every text, writes the export, opens it when asked
 * to, and copies the choices into the settings variables only after the writer reports success.
 * Each early return from OK leaves the settings unchanged and the dialog open.
 */
#include "ui/results/frmExportResults.h"

#include <algorithm>

#include "common/api.h"
#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/paths.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/twips.h"
#include "store/results_export.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "ui/common/dialog_exchange.h"
#include "ui/setup/frmDirTree.h"

namespace varnick {

using toolkit::place;

namespace {

// The trap style of each trapErrors call in this file.
constexpr TrapStyle kTrap = TrapStyle::Other;

// The show value the desktop is asked for (a normal window).
constexpr int32_t kShowDefault = 10;

// Creates a label owned by parent; places and sizes are in twips, the unit that titleCheckBox
// converts sizeHint into before comparing it with width.
QLabel* label(QWidget* parent, const QString& text, int left, int top, int width, int height) {
    auto* l = new QLabel(text, parent);
    place(l, left, top, width, height);
    return l;
}

// Word wrap with top-left alignment lets a sentence of several lines fill its box from the top
// instead of being centred or cut off.
QLabel* italicLabel(QWidget* parent, const QString& text, int left, int top, int width,
                    int height) {
    QLabel* l = label(parent, text, left, top, width, height);
    QFont font = l->font();
    font.setItalic(true);
    l->setFont(font);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLineEdit* textBox(QWidget* parent, int left, int top, int width, int height) {
    auto* box = new QLineEdit(parent);
    place(box, left, top, width, height);
    return box;
}

QCheckBox* checkBox(QWidget* parent, const QString& text, int left, int top, int width,
                    int height) {
    auto* box = new QCheckBox(text, parent);
    place(box, left, top, width, height);
    return box;
}

// A frame whose title line holds a check box instead of a caption.
QGroupBox* frame(QWidget* parent, int left, int top, int width, int height) {
    auto* f = new QGroupBox(parent);
    place(f, left, top, width, height);
    return f;
}

// The check box in a frame's title line: it hides the frame's line behind it, and it takes the
// width that its caption needs in this font.
QCheckBox* titleCheckBox(QGroupBox* frame, const QString& text, int left, int top, int width,
                         int height) {
    // The given width is a minimum: if sizeHint, converted to twips, is wider (say 1900 against
    // 1755), the box grows to 1900; it never shrinks below the given width.
    QCheckBox* box = checkBox(frame, text, left, top, width, height);
    // The filled background covers the frame's border line where it runs behind the caption.
    box->setAutoFillBackground(true);
    toolkit::setWidth(box, std::max(width, toolkit::twips(box->sizeHint().width())));
    return box;
}

// The boxes hold paths (and markers): bytes that are not UTF-8 go in and come out unchanged.
std::string textOf(const QLineEdit* box) {
    return toolkit::pathBytes(box->text());
}

QString qtext(const std::string& s) {
    return toolkit::pathText(s);
}

}  // namespace

frmExportResults::frmExportResults() : Form(QStringLiteral("frmExportResults")) {
    setBorder(toolkit::Border::FixedDialog);
    setCaption(QStringLiteral("Export Results"));
    setClientSize(6645, 5310);

    Label3 = label(this, QStringLiteral("Output format:"), 120, 120, 1455, 315);
    optOutputFormat = new toolkit::OptionGroup(this);
    auto* html = new QRadioButton(QStringLiteral("html"), this);
    place(html, 1740, 120, 735, 315);
    // Added first, so html is option 0 (kHtml) and csv, added next, is option 1 (kCsv).
    optOutputFormat->add(html);
    Label8 = label(this, QStringLiteral("OR"), 2640, 180, 315, 255);
    toolkit::setBold(Label8);
    auto* csv = new QRadioButton(QStringLiteral("csv"), this);
    place(csv, 3240, 120, 915, 315);
    optOutputFormat->add(csv);
    // The option group reports the index of the option clicked, which optOutputFormat_Click uses
    // to pick the extension.
    connect(optOutputFormat, &toolkit::OptionGroup::click, this,
            [this](int index) { optOutputFormat_Click(index); });

    Label1 = label(this, QStringLiteral("Output directory:"), 120, 720, 1455, 315);
    txtOutputDirectory = textBox(this, 1740, 720, 4155, 255);
    cmdDirectoryBrowse = new QPushButton(QStringLiteral("..."), this);
    toolkit::setBold(cmdDirectoryBrowse);
    place(cmdDirectoryBrowse, 6000, 720, 375, 255);
    connect(cmdDirectoryBrowse, &QPushButton::clicked, this,
            [this] { cmdDirectoryBrowse_Click(); });

    Label2 = label(this, QStringLiteral("Output filename:"), 120, 1140, 1395, 255);
    txtOutputFilename = textBox(this, 1740, 1140, 4155, 285);

    fraNumberBlocks = frame(this, 120, 1560, 5775, 855);
    chkNumberBlocks =
        titleCheckBox(fraNumberBlocks, QStringLiteral("Number each block"), 180, 0, 1755, 255);
    Label9 = italicLabel(fraNumberBlocks,
                         QStringLiteral("Each block in the csv file will have a unique number so "
                                        "that the data can be sorted using different criteria "
                                        "and then sorted back into the original order."),
                         240, 240, 5415, 555);

    fraBlockIndicators = frame(this, 120, 2640, 5775, 1395);
    chkUseBlockMarkers = titleCheckBox(fraBlockIndicators, QStringLiteral("Use csv block markers:"),
                                       180, -60, 1995, 375);
    Label5 = italicLabel(fraBlockIndicators,
                         QStringLiteral("To distinguish each block of duplicate files from "
                                        "another block, specify your preferred prefixes for "
                                        "each block."),
                         180, 300, 5535, 435);
    Label4 = label(fraBlockIndicators, QStringLiteral("Block indicators:"), 240, 810, 1455, 315);
    Label6 = label(fraBlockIndicators, QStringLiteral("1"), 1740, 810, 195, 315);
    txtBlockMarker[0] = textBox(fraBlockIndicators, 1980, 810, 675, 315);
    Label7 = label(fraBlockIndicators, QStringLiteral("2"), 3360, 810, 195, 315);
    txtBlockMarker[1] = textBox(fraBlockIndicators, 3600, 810, 675, 315);

    chkAutoLaunch =
        checkBox(this, QStringLiteral("Launch results file automatically"), 2100, 4320, 3135, 315);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    place(cmdOK, 2400, 4800, 975, 375);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(cmdCancel, 3540, 4800, 915, 375);
    // Without autoDefault, a focused button does not take Enter away from the default button set
    // below, so Enter means OK.
    for (QPushButton* b : {cmdDirectoryBrowse, cmdOK, cmdCancel}) b->setAutoDefault(false);
    setDefaultButton(cmdOK);
    setCancelButton(cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

// Life ----------------------------------------------------------------------------------------

void frmExportResults::formLoad() {
    trapErrors("Form_Load", kTrap, [&] {
        // Selecting an option raises its click, which sets the CSV controls and the extension.
        optOutputFormat->setSelected(kHtml);
        // A stored csv is selected after html, so its click runs last and leaves the CSV controls
        // enabled.
        if (gResultsOutputFormat == ofCsv) optOutputFormat->setSelected(kCsv);
        // No stored directory yet: the program's own directory is offered.
        txtOutputDirectory->setText(
            qtext(gResultsOutputDirectory.empty() ? gProgramDir : gResultsOutputDirectory));
        std::string name = gResultsOutputFile.empty() ? "Results." : gResultsOutputFile;
        // The click above changed only the empty box; this name replaces it. A stored name ending
        // in '.' gets the selected format's extension ("Results." with csv gives "Results.csv");
        // any other stored name is shown unchanged.
        if (name.back() == '.') name += optOutputFormat->selected() == kHtml ? "html" : "csv";
        txtOutputFilename->setText(qtext(name));
        chkNumberBlocks->setChecked(gResultsNumberEachBlock);
        chkUseBlockMarkers->setChecked(gResultsBlockMarkers);
        // The stored indicators sit at indexes 1 and 2; the boxes are numbered 0 and 1.
        txtBlockMarker[0]->setText(qtext(gResultsBlockIndicator[1]));
        txtBlockMarker[1]->setText(qtext(gResultsBlockIndicator[2]));
        chkAutoLaunch->setChecked(gResultsLaunch);
        // Centred after every control is filled.
        centreOnScreen();
    });
}

// Handlers ------------------------------------------------------------------------------------

void frmExportResults::optOutputFormat_Click(int index) {
    trapErrors("optOutputFormat_Click", kTrap, [&] {
        // Enabling follows the selected option, while the extension below follows the index passed
        // in.
        const bool csv = optOutputFormat->selected() == kCsv;
        for (QWidget* w : std::initializer_list<QWidget*>{fraBlockIndicators, fraNumberBlocks,
                                                          chkNumberBlocks, chkUseBlockMarkers})
            w->setEnabled(csv);

        std::string name = textOf(txtOutputFilename);
        // An empty box still gets a name, so the extension has something to attach to.
        if (name.empty()) name = "results.";
        const char* extension = index == kHtml ? "html" : "csv";
        // Only the text after the last dot is replaced: "a.b.csv" with html becomes "a.b.html"; a
        // name without a dot gets one, "notes" with csv becoming "notes.csv".
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos) {
            name = name.substr(0, dot + 1) + extension;
        } else {
            name = name + "." + extension;
        }
        txtOutputFilename->setText(qtext(name));
    });
}

void frmExportResults::cmdDirectoryBrowse_Click() {
    trapErrors("cmdDirectoryBrowse_Click", kTrap, [&] {
        // The directory chooser starts from the box's text; an empty answer leaves the box as it
        // was.
        gDialogText = textOf(txtOutputDirectory);
        toolkit::Windows::load<frmDirTree>()->showModal();
        if (!gDialogText.empty()) txtOutputDirectory->setText(qtext(gDialogText));
    });
}

void frmExportResults::cmdOK_Click() {
    trapErrors("cmdOK_Click", kTrap, [&] {
        // One trailing separator goes (the root directory keeps its own).
        std::string directory = textOf(txtOutputDirectory);
        // Only one trailing "/" goes: "/data/" becomes "/data", "/data//" becomes "/data/", and
        // "/" stays "/".
        if (directory.size() > 1 && directory.back() == '/') {
            directory.pop_back();
            txtOutputDirectory->setText(qtext(directory));
        }
        // The directory is absolute: a relative one would be resolved against wherever the
        // program was started, and stored so for every later export.
        if (!basIsAbsolutePath(directory) || !basDirExists(directory)) {
            // The dialog stays open so the directory can be corrected; nothing is written or
            // stored.
            basMsgBox("Directory " + directory + " doesn't exist");
            return;
        }

        ResultsExportRequest request;
        request.html = optOutputFormat->selected() != kCsv;
        request.directory = directory;
        request.fileName = textOf(txtOutputFilename);
        request.numberEachBlock = chkNumberBlocks->isChecked();
        request.blockMarkers = chkUseBlockMarkers->isChecked();
        request.blockIndicators = {textOf(txtBlockMarker[0]), textOf(txtBlockMarker[1])};
        // The choices are kept in the global settings, whose records cannot hold a tab or a
        // line break: such a text is refused before anything is written.
        const auto refused = [](QLineEdit* box, const std::string& message) {
            basMsgBox(message);
            box->setFocus();
            return true;
        };
        // Checked in order directory, file name, then each marker; the first refused text stops
        // the checks, so one message is shown at a time.
        if ((!basPathIsStorable(directory) &&
             refused(txtOutputDirectory, basUnstorablePathMessage(directory))) ||
            (!basTextIsStorable(request.fileName) &&
             refused(txtOutputFilename, basUnstorableTextMessage("File name", request.fileName))))
            return;
        for (size_t i = 0; i < 2; ++i) {
            const std::string& marker = request.blockIndicators[i];
            if (!basTextIsStorable(marker) &&
                refused(txtBlockMarker[i], basUnstorableTextMessage("Block marker", marker)))
                return;
        }
        // The writer sets written through its reference; false keeps the dialog open with the
        // settings untouched.
        bool written = false;
        basOutputResults(request, written);
        if (!written) return;  // the writer has said why

        // Auto launch needs the file to exist at the path built from the request's directory and
        // name.
        const std::string path = basExportFilePath(request.directory, request.fileName);
        if (chkAutoLaunch->isChecked() && basFileExists(path)) {
            // No application for the file's type: the desktop's plain-text application opens
            // it. Whatever happens, the export is done.
            if (basShellExecute(path, kShowDefault, "", "", "open", 0) == "NOASSOC")
                basShellOpenAsPlainText(path);
        }

        // Stored only after a successful write, so a failed export never changes the remembered
        // choices.
        gResultsOutputFormat = request.html ? ofHtml : ofCsv;
        gResultsOutputDirectory = request.directory;
        gResultsOutputFile = request.fileName;
        gResultsNumberEachBlock = request.numberEachBlock;
        gResultsBlockMarkers = request.blockMarkers;
        // Boxes 0 and 1 go back to indexes 1 and 2, mirroring formLoad.
        gResultsBlockIndicator[1] = request.blockIndicators[0];
        gResultsBlockIndicator[2] = request.blockIndicators[1];
        // Stored from the check box even when no launch took place because the file was missing.
        gResultsLaunch = chkAutoLaunch->isChecked();
        // Unloading closes the dialog once the export and its settings are done.
        toolkit::Windows::unload(this);
    });
}

void frmExportResults::cmdCancel_Click() {
    // Cancel stores nothing: the settings keep the values that formLoad read.
    toolkit::Windows::unload(this);
}

}  // namespace varnick
