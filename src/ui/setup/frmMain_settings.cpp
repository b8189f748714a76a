// The main window: the settings in their controls and back, the criteria lock, the checks of
// the edited values and the temp directory.
#include <sys/stat.h>

#include <QLocale>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "common/tables.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/tab_strip.h"
#include "store/setting_ranges.h"
#include "store/settings.h"
#include "ui/common/dialog_exchange.h"
#include "ui/common/state_options.h"
#include "ui/setup/frmDirTree.h"
#include "ui/setup/frmMain.h"

namespace varnick {

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;
constexpr int32_t kProfileDirSlots = 128;

// The list position of a size measure; a code that is not one of the four stops the caller.
int measureIndex(const std::string& measure) {
    const int index = basSizeMeasureIndex(measure);
    if (index < 0) raise(errInvalidCall);
    return index;
}

// A control's own enabled flag (not its container's).
bool ownEnabled(const QWidget* control) {
    return !control->testAttribute(Qt::WA_ForceDisabled);
}

// ---- Numbers as the window reads them ----------------------------------------------------

// A number as typed: blanks around it, a sign, digits with one decimal sign ("." or the
// locale's), an optional exponent. Plain digits are read exactly.
using TypedNumber = NumberText;

// A typed number in the locale's form (its decimal point) read as a number.
bool readNumber(const QString& typed, TypedNumber& out) {
    std::string text = typed.trimmed().toStdString();
    const QString point = QLocale::system().decimalPoint();
    if (point != QStringLiteral(".") && point.size() == 1 && point.at(0).unicode() < 128) {
        const char localPoint = static_cast<char>(point.at(0).unicode());
        for (char& c : text)
            if (c == localPoint) c = '.';
    }
    return basParseNumber(text, out);
}

bool isNumber(const QLineEdit* box) {
    TypedNumber n;
    return readNumber(box->text(), n);
}

// The text as a whole number (halves to the even one), for the range checks; the caller has
// checked that it is a number.
double wholeValue(const QLineEdit* box) {
    TypedNumber n;
    readNumber(box->text(), n);
    return n.integral ? static_cast<double>(n.whole) : std::nearbyint(n.real);
}

// The text as a whole number of a setting's width: Type mismatch when it is not a number,
// Overflow when it does not fit.
int64_t settingValue(const QLineEdit* box, int64_t low, int64_t high) {
    TypedNumber n;
    if (!readNumber(box->text(), n)) raise(errTypeMismatch);
    return n.toInteger(low, high);
}

int16_t int16Value(const QLineEdit* box) {
    return static_cast<int16_t>(settingValue(box, INT16_MIN, INT16_MAX));
}
int32_t int32Value(const QLineEdit* box) {
    return static_cast<int32_t>(settingValue(box, INT32_MIN, INT32_MAX));
}

QString decimalText(int64_t n) {
    return QString::number(n);
}

// The message that refuses a box's text, or nullptr when its setting accepts it.
const char* refusalOf(const NumberRange& range, const QLineEdit* box) {
    const bool number = isNumber(box);
    return basNumberRefusal(range, number, number ? wholeValue(box) : 0);
}

constexpr const char* kDescriptionWhat = "Description";
// As the scan start says it of a temp path it cannot make a directory.
constexpr const char* kTempPathUnusable = "Unable to create temporary directory ";

// Whether a temp path typed or chosen can be stored: a path that does not exist yet is made at
// the scan start; one that names a file, lies below one, or names a directory the program
// cannot enter never works.
bool tempPathUsable(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return errno == ENOENT;
    return basDirExists(dir);
}

// A validate handler's check: a refused text shows its message, and the focus stays.
void validateBox(const NumberRange& range, const QLineEdit* box, bool& cancel) {
    if (const char* message = refusalOf(range, box)) {
        basMsgBox(message, vbOKOnly);
        cancel = true;
    }
}

}  // namespace

// What the controls hold, read whole before any setting changes.
struct frmMain::ControlValues {
    bool profile = false;
    std::string desc;
    bool processZip = false, scanHidden = false, scanSystem = false, slowNetwork = false;
    std::string criteria;
    int16_t percent = 0;
    int32_t minimumSize = 0;
    std::string minimumMeasure;
    int32_t maximumSize = 0;
    std::string maximumMeasure;

    bool global = false;
    int32_t buffers = 0;
    int32_t bufferSize = 0;
    bool transferLocally = false;
    int32_t maxDiskSpace = 0;
    std::string maxDiskMeasure;
    std::string tempPath;
};

void frmMain::readControlValues(const std::string& selector, ControlValues& v) const {
    if (!gProfileName.empty() && (selector == ssProfile || selector == ssBoth)) {
        v.profile = true;
        v.desc = txtDescription->text().toStdString();
        // No command writes a description that the profile file could not hold.
        if (!basTextIsStorable(v.desc))
            throw VbError(errInvalidCall, basUnstorableTextMessage(kDescriptionWhat, v.desc));
        v.processZip = chkZip->isChecked();
        v.scanHidden = chkScanHiddenSystem[0]->isChecked();
        v.scanSystem = chkScanHiddenSystem[1]->isChecked();
        v.slowNetwork = chkSlowNetwork->isChecked();
        if (chkMatchingOption[0]->isChecked()) v.criteria += mcName;
        if (chkMatchingOption[1]->isChecked()) v.criteria += mcContent;
        if (chkMatchingOption[2]->isChecked()) v.criteria += mcSize;
        // A refused percent in a disabled box (Content not ticked) cannot be mended there:
        // the setting keeps its value.
        v.percent = txtContentMatchingPercent->isEnabled() ||
                            !refusalOf(kContentMatchingPercentRange, txtContentMatchingPercent)
                        ? int16Value(txtContentMatchingPercent)
                        : gContentMatchingPercent;
        v.minimumSize = int32Value(txtMinimumSize);
        v.minimumMeasure = cboSizeMeasure[0]->currentText().toStdString();
        v.maximumSize = int32Value(txtMaximumSize);
        v.maximumMeasure = cboSizeMeasure[1]->currentText().toStdString();
    }
    if (selector == ssGlobal || selector == ssBoth) {
        v.global = true;
        v.buffers = int32Value(txtNumberOfFileBuffers);
        v.bufferSize = int32Value(txtFileBufferSize);
        v.transferLocally = chkTransferLocally->isChecked();
        v.maxDiskSpace = int32Value(txtMaxDiskSpace);
        v.maxDiskMeasure = cboSizeMeasure[2]->currentText().toStdString();
        v.tempPath = toolkit::pathBytes(txtTempPath->text());
        // No command writes a temp path that the settings file could not hold.
        if (!basPathIsStorable(v.tempPath))
            throw VbError(errInvalidCall, basUnstorablePathMessage(v.tempPath));
    }
}

bool frmMain::checkSettingControls(const std::string& selector) {
    const auto refuse = [this](QWidget* control, const std::string& message) {
        basMsgBox(message, vbOKOnly);
        const int tab = tabMain->tabHolding(control);
        if (tab >= 0) tabMain->setCurrentTab(tab);
        control->setFocus();
        return false;
    };
    const auto number = [&](QLineEdit* box, const NumberRange& range) {
        const char* message = refusalOf(range, box);
        return message ? refuse(box, message) : true;
    };
    const auto measure = [&](toolkit::ComboBox* list) {
        return list->listIndex() >= 0 ? true : refuse(list, kNoSizeMeasureMessage);
    };
    bool ok = true;
    const bool ran = trapErrors("checkSettingControls", kTrap, [&] {
        if (!gProfileName.empty() && (selector == ssProfile || selector == ssBoth)) {
            const std::string desc = txtDescription->text().toStdString();
            if (!basTextIsStorable(desc)) {
                ok = refuse(txtDescription, basUnstorableTextMessage(kDescriptionWhat, desc));
                return;
            }
            ok = (!txtContentMatchingPercent->isEnabled() ||
                  number(txtContentMatchingPercent, kContentMatchingPercentRange)) &&
                 number(txtMinimumSize, kMinimumSizeRange) && measure(cboSizeMeasure[0]) &&
                 number(txtMaximumSize, kMaximumSizeRange) && measure(cboSizeMeasure[1]);
            if (!ok) return;
        }
        if (selector == ssGlobal || selector == ssBoth) {
            ok = number(txtNumberOfFileBuffers, kNumberOfFileBuffersRange) &&
                 number(txtFileBufferSize, kFileBufferSizeRange) &&
                 number(txtMaxDiskSpace, kTransferMaxDiskSpaceRange) && measure(cboSizeMeasure[2]);
            const std::string tempPath = toolkit::pathBytes(txtTempPath->text());
            if (ok && !basIsAbsolutePath(tempPath))
                ok = refuse(txtTempPath, "Directory " + tempPath + " doesn't exist");
            if (ok && !basPathIsStorable(tempPath))
                ok = refuse(txtTempPath, basUnstorablePathMessage(tempPath));
            if (ok && !tempPathUsable(basAbsoluteDirPath(tempPath)))
                ok = refuse(txtTempPath, kTempPathUnusable + basAbsoluteDirPath(tempPath));
        }
    });
    return ran && ok;
}

bool frmMain::basSaveControlValues(const std::string& selector) {
    if (!checkSettingControls(selector)) return false;
    return trapErrors("basSaveControlValues", kTrap, [&] {
        ControlValues v;
        readControlValues(selector, v);
        if (v.profile) {
            gProfileDesc = v.desc;
            gProcessZip = v.processZip;
            gScanHiddenFiles = v.scanHidden;
            gScanSystemFiles = v.scanSystem;
            gSlowNetwork = v.slowNetwork;
            gMatchingCriteria = v.criteria;
            gContentMatchingPercent = v.percent;
            gMinimumSize = v.minimumSize;
            gMinimumSizeMeasure = v.minimumMeasure;
            gMaximumSize = v.maximumSize;
            gMaximumSizeMeasure = v.maximumMeasure;
        }
        if (v.global) {
            gNumberOfFileBuffers = v.buffers;
            gFileBufferSize = v.bufferSize;
            gTransferFileLocally = v.transferLocally;
            gTransferMaxDiskSpace = v.maxDiskSpace;
            gTransferMaxDiskSpaceMeasure = v.maxDiskMeasure;
            gTempPath = basAbsoluteDirPath(v.tempPath);
        }
    });
}

void frmMain::basUpdateProfileObjects(const std::string& name) {
    trapErrors("basUpdateProfileObjects", kTrap, [&] {
        const bool enabled = !name.empty();
        for (QWidget* w :
             {static_cast<QWidget*>(txtDescription), static_cast<QWidget*>(fraWhatToScan),
              static_cast<QWidget*>(chkZip), static_cast<QWidget*>(chkScanHiddenSystem[0]),
              static_cast<QWidget*>(chkScanHiddenSystem[1])})
            w->setEnabled(enabled);
        for (QCheckBox* box : chkMatchingOption) box->setEnabled(enabled);
        for (QCheckBox* box : chkMatchingOption) toolkit::setCheckValue(box, 0);
        for (QWidget* w :
             {static_cast<QWidget*>(cmdDeleteProfile), static_cast<QWidget*>(cmdStart),
              static_cast<QWidget*>(fraStartMode), static_cast<QWidget*>(cboSizeMeasure[0]),
              static_cast<QWidget*>(cboSizeMeasure[1]), static_cast<QWidget*>(txtMinimumSize),
              static_cast<QWidget*>(txtMaximumSize)})
            w->setEnabled(enabled);

        if (enabled) {
            txtDescription->setText(QString::fromStdString(gProfileDesc));
            chkZip->setChecked(gProcessZip);
            chkScanHiddenSystem[0]->setChecked(gScanHiddenFiles);
            chkScanHiddenSystem[1]->setChecked(gScanSystemFiles);
            chkSlowNetwork->setChecked(gSlowNetwork);
            // Each tick runs the criteria lock: ticking Content ticks and locks Size on the way.
            const char* letters[3] = {mcName, mcContent, mcSize};
            for (size_t i = 0; i < 3; ++i)
                if (gMatchingCriteria.find(letters[i]) != std::string::npos)
                    toolkit::setCheckValue(chkMatchingOption[i], 1);
            txtContentMatchingPercent->setText(decimalText(gContentMatchingPercent));
            txtMinimumSize->setText(decimalText(gMinimumSize));
            cboSizeMeasure[0]->setListIndex(measureIndex(gMinimumSizeMeasure));
            txtMaximumSize->setText(decimalText(gMaximumSize));
            cboSizeMeasure[1]->setListIndex(measureIndex(gMaximumSizeMeasure));
        } else {
            gProfileDirs.redim(kProfileDirSlots, false);
            txtDescription->clear();
        }
        basUpdateDirGrid();
        basUpdateStateOptions(fraStartMode, optStartModes[0], optStartModes[1]);
    });
}

void frmMain::basUpdateGlobalObjects(bool load) {
    trapErrors("basUpdateGlobalObjects", kTrap, [&] {
        if (load) {
            txtNumberOfFileBuffers->setText(decimalText(gNumberOfFileBuffers));
            txtFileBufferSize->setText(decimalText(gFileBufferSize));
            chkTransferLocally->setChecked(gTransferFileLocally);
            txtMaxDiskSpace->setText(decimalText(gTransferMaxDiskSpace));
            cboSizeMeasure[2]->setListIndex(measureIndex(gTransferMaxDiskSpaceMeasure));
            txtTempPath->setText(toolkit::pathText(gTempPath));
        }
        gTempDir = basAbsoluteDirPath(toolkit::pathBytes(txtTempPath->text()));
        basUpdateBufferSizeMB();
    });
}

void frmMain::basUpdateBufferSizeMB() {
    trapErrors("basUpdateBufferSizeMB", kTrap, [&] {
        if (!isNumber(txtFileBufferSize) || !isNumber(txtNumberOfFileBuffers)) return;
        const double size = wholeValue(txtFileBufferSize);
        const double buffers = wholeValue(txtNumberOfFileBuffers);
        if (size < 1 || buffers < 1) return;
        QString mb = QString::number(size / 1024 / 1024 * buffers, 'f', 1);
        mb.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
        labBufferSizeMB->setText(mb + QStringLiteral("MB"));
    });
}

// Criteria lock -------------------------------------------------------------------------------

void frmMain::chkMatchingOption_Click(int index) {
    trapErrors("chkMatchingOption_Click", kTrap, [&] {
        QCheckBox* content = chkMatchingOption[1];
        QCheckBox* size = chkMatchingOption[2];
        // While Content holds Size ticked, Size's own changes do nothing.
        if (index == 2 && !ownEnabled(size)) return;
        if (index == 1) {
            const bool c = content->isChecked();
            size->setEnabled(!c);
            chkSlowNetwork->setEnabled(c);
            txtContentMatchingPercent->setEnabled(c);
            toolkit::setCheckValue(size, toolkit::checkValue(content));
        } else if (index == 2) {
            content->setEnabled(!size->isChecked());
        }
        int ticked = 0;
        for (QCheckBox* box : chkMatchingOption) ticked += toolkit::checkValue(box);
        cmdStart->setEnabled(ticked > 0);
        refreshHelpState();
    });
}

void frmMain::chkTransferLocally_Click() {
    basUpdateGlobalObjects(false);
}

// Checks of the edited values -----------------------------------------------------------------

void frmMain::txtContentMatchingPercent_KeyPress(int& keyAscii) {
    if (keyAscii < '0' || keyAscii > '9') keyAscii = 0;
}

void frmMain::txtContentMatchingPercent_LostFocus() {
    trapErrors("txtContentMatchingPercent_LostFocus", kTrap, [&] {
        if (const char* message =
                refusalOf(kContentMatchingPercentRange, txtContentMatchingPercent)) {
            basMsgBox(message, vbOKOnly);
            txtContentMatchingPercent->setFocus();
        }
    });
}

void frmMain::txtFileBufferSize_Change() {
    basUpdateBufferSizeMB();
}

void frmMain::txtNumberOfFileBuffers_Change() {
    basUpdateBufferSizeMB();
}

void frmMain::txtFileBufferSize_Validate(bool& cancel) {
    trapErrors("txtFileBufferSize_Validate", kTrap,
               [&] { validateBox(kFileBufferSizeRange, txtFileBufferSize, cancel); });
}

void frmMain::txtNumberOfFileBuffers_Validate(bool& cancel) {
    trapErrors("txtNumberOfFileBuffers_Validate", kTrap,
               [&] { validateBox(kNumberOfFileBuffersRange, txtNumberOfFileBuffers, cancel); });
}

void frmMain::txtMaxDiskSpace_Validate(bool& cancel) {
    trapErrors("txtMaxDiskSpace_Validate", kTrap,
               [&] { validateBox(kTransferMaxDiskSpaceRange, txtMaxDiskSpace, cancel); });
}

void frmMain::txtMaximumSize_Validate(bool& cancel) {
    trapErrors("txtMaximumSize_Validate", kTrap,
               [&] { validateBox(kMaximumSizeRange, txtMaximumSize, cancel); });
}

void frmMain::txtMinimumSize_Validate(bool& cancel) {
    trapErrors("txtMinimumSize_Validate", kTrap,
               [&] { validateBox(kMinimumSizeRange, txtMinimumSize, cancel); });
}

void frmMain::cboSizeMeasure_Validate(int index, bool& cancel) {
    trapErrors("cboSizeMeasure_Validate", kTrap, [&] {
        toolkit::ComboBox* list = cboSizeMeasure[static_cast<size_t>(index)];
        if (list->listIndex() >= 0) return;
        basMsgBox(kNoSizeMeasureMessage, vbOKOnly);
        list->setFocus();
        cancel = true;
    });
}

// Temp directory ------------------------------------------------------------------------------

void frmMain::cmdBrowse_Click() {
    trapErrors("cmdBrowse_Click", kTrap, [&] {
        gDialogText = toolkit::pathBytes(txtTempPath->text());
        toolkit::Windows::load<frmDirTree>()->showModal();
        // No check here: the box is checked when it next loses the focus.
        if (!gDialogText.empty())
            txtTempPath->setText(toolkit::pathText(basAbsoluteDirPath(gDialogText)));
    });
}

void frmMain::txtTempPath_LostFocus() {
    trapErrors("txtTempPath_LostFocus", kTrap, [&] {
        const std::string typed = toolkit::pathBytes(txtTempPath->text());
        // The temp directory is absolute: a relative text would depend on the directory the
        // program was started in.
        if (!basIsAbsolutePath(typed)) {
            basMsgBox("Directory " + typed + " doesn't exist", vbOKOnly);
            txtTempPath->setFocus();
            return;
        }
        // The path as it will be stored: without "/" at its end, "." or empty components.
        const std::string dir = basAbsoluteDirPath(typed);
        if (typed != dir) txtTempPath->setText(toolkit::pathText(dir));
        if (!basPathIsStorable(dir)) {
            basMsgBox(basUnstorablePathMessage(dir), vbOKOnly);
            txtTempPath->setFocus();
            return;
        }
        if (basDirExists(dir)) return;
        if (basMsgBox("\"" + dir + "\" does not exists. Create it?", vbYesNo) == vbNo) {
            txtTempPath->setFocus();
            return;
        }
        // A path that names a file, or a directory the program cannot enter, is no temp
        // directory even after Yes: the error is reported and the focus comes back.
        try {
            basMakeDirectory(dir);
            if (!basDirExists(dir)) {
                struct stat st {};
                const bool file = ::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
                raiseErrno(file ? EEXIST : EACCES);
            }
        } catch (...) {
            txtTempPath->setFocus();
            throw;
        }
    });
}

}  // namespace varnick
