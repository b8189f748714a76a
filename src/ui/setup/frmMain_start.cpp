// The main window: Start, the results of the last scan, Exit, and the unattended scan of a
// profile named on the command line.
#include <QPointer>

#include "common/api.h"
#include "common/command_line.h"
#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "engine/navigation.h"
#include "engine/scan_driver.h"
#include "store/lists_files.h"
#include "store/log.h"
#include "store/settings.h"
#include "ui/setup/frmMain.h"
#include "ui/setup/frmScanStatus.h"
#include "ui/setup/program_windows.h"

namespace varnick {

namespace {
constexpr TrapStyle kTrap = TrapStyle::Other;
}  // namespace

void frmMain::Form_Activate() {
    if (!mAutoStart) return;
    mAutoStart = false;
    if (gCommandLine.empty()) return;
    trapErrors("Form_Activate", kTrap, [&] {
        QPointer<frmMain> self(this);
        showMinimized();
        gProfileName = gCommandLine;
        gStartMode = smNew;
        // A name without a profile file (or one that cannot be a file name in the profiles
        // directory) leaves the window minimized with no profile current.
        if (!basProcessProfileSelection()) {
            gProfileName.clear();
            basUpdateStatusBar();  // shown only while a profile is current
            return;
        }
        // A setting the scan cannot use ends the run, with the reason in the log: nobody is
        // there to answer a box.
        if (const std::string refusal = basScanSettingsRefusal(); !refusal.empty()) {
            basLogMsg(refusal);
            basEndProgram(1);
            return;
        }
        // A new scan without copying the controls, without writing the settings first and
        // without the disk-space question. The scan driver closes this window and shows the
        // next one itself.
        gUnattendedScan = true;
        basStartScan();
        gUnattendedScan = false;
        if (gDuplicateCount == 0) {
            basEndProgram(0);
            return;
        }
        // Found duplicates: the program goes on as after Start. The window that the driver
        // showed is shown normally; this one is restored only when the scan never took it away.
        if (self && self->isLoaded()) self->showNormal();
    });
}

void frmMain::cmdStart_Click() {
    trapErrors("cmdStart_Click", kTrap, [&] {
        if (gProfileName.empty()) {
            basMsgBox("Must select a profile first", vbOKOnly);
            return;
        }
        if (!basSaveControlValues(ssBoth)) return;
        basSaveProfile(ssBoth);

        if (gTransferFileLocally && gSlowNetwork) {
            // The free space of the file system that holds the temp path itself.
            basGetDiskSpace(gTempPath, "FREEBYTES");
            const int64_t needed =
                basConvertSize(gTransferMaxDiskSpace, gTransferMaxDiskSpaceMeasure);
            if (needed > gFreeBytes) {
                if (basMsgBox("You do not have enough disk space to store files locally. "
                              "Disable option?",
                              vbOKCancel) != vbOK)
                    return;
                gTransferFileLocally = false;  // in memory; the file keeps it until next written
            }
        }

        gStartMode = smNone;
        for (QRadioButton* option : optStartModes) {
            if (!option->isChecked()) continue;
            const QString caption = option->text().toUpper();
            if (caption == QLatin1String("NEW")) gStartMode = smNew;
            if (caption == QLatin1String("CONTINUE")) gStartMode = smContinue;
        }
        if (gStartMode == smNone) {
            basMsgBox("Internal error detected when finding start mode", vbOKOnly);
            return;
        }
        basStartScan();
    });
}

void frmMain::cmdViewPreviousResults_Click() {
    trapErrors("cmdViewPreviousResults_Click", kTrap, [&] {
        if (gProfileName.empty() || gRunMode != rsCompleted) return;
        // Nothing is copied or saved: the main window reloads the profile when it returns.
        WindowNavigator* navigator = windowNavigator();
        toolkit::Windows::unload(this);
        if (navigator) navigator->showResultsWindow();
    });
}

void frmMain::cmdExit_Click() {
    trapErrors("cmdExit_Click", kTrap, [&] {
        // Every setting must pass its checks before anything is closed or written.
        if (!checkSettingControls(ssBoth)) return;
        toolkit::Windows::unload<frmScanStatus>();
        // The results window saves its lists when it unloads.
        toolkit::Windows::unload(toolkit::Windows::findByName(QStringLiteral("frmResults")));

        if (!gProfileName.empty()) {
            if (!basSaveControlValues(ssProfile)) return;
            // The lists first: the profile then carries their generation.
            basSaveFilesList();
            basSaveDirsList();
            basSaveProfile(ssProfile);
        }
        if (!basSaveControlValues(ssGlobal)) return;
        basSaveProfile(ssGlobal);

        toolkit::Windows::unload(this);
        basEndProgram(0);
    });
}

}  // namespace varnick
