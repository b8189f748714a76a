#include "ui/setup/program_windows.h"

#include <QCoreApplication>

#include "platform/toolkit/form.h"
#include "platform/toolkit/tab_strip.h"
#include "store/settings.h"
#include "ui/results/frmExportResults.h"
#include "ui/setup/frmAddFileType.h"
#include "ui/setup/frmDirTree.h"
#include "ui/setup/frmGetDirName.h"
#include "ui/setup/frmMain.h"
#include "ui/setup/frmScanStatus.h"
#include "ui/setup/frmSplashScreen.h"

namespace varnick {

using toolkit::Windows;

namespace {
std::function<void(int)>& programEnd() {
    static std::function<void(int)> end;
    return end;
}
}  // namespace

void ProgramWindows::showScanWindow() {
    Windows::load<frmScanStatus>()->show();
}

void ProgramWindows::closeScanWindow() {
    Windows::unload<frmScanStatus>();
}

void ProgramWindows::closeMainWindow() {
    Windows::unload<frmMain>();
}

void ProgramWindows::showMainWindow() {
    frmMain* window = Windows::load<frmMain>();
    window->show();
    window->activateWindow();
}

void ProgramWindows::showResultsWindow() {
    showMainWindow();
}

void ProgramStartupWindows::showSplashModal() {
    Windows::load<frmSplashScreen>()->showModal();
}

void ProgramStartupWindows::showMainWindow(const std::string& caption) {
    frmMain* window = Windows::load<frmMain>();
    window->setCaption(QString::fromStdString(caption));
    window->show();
    window->activateWindow();
}

void basEndProgram(int exitCode) {
    if (programEnd()) {
        programEnd()(exitCode);
    } else {
        QCoreApplication::exit(exitCode);
    }
}

void setProgramEnd(std::function<void(int)> end) {
    programEnd() = std::move(end);
}

void registerProgramWindows() {
    Windows::registerFactory(QStringLiteral("frmScanStatus"),
                             [] { return Windows::load<frmScanStatus>(); });
    Windows::registerFactory(QStringLiteral("frmGetDirName"),
                             [] { return Windows::load<frmGetDirName>(); });
    Windows::registerFactory(QStringLiteral("frmAddFileType"),
                             [] { return Windows::load<frmAddFileType>(); });
    Windows::registerFactory(QStringLiteral("frmDirTree"),
                             [] { return Windows::load<frmDirTree>(); });
    Windows::registerFactory(QStringLiteral("frmSplashScreen"),
                             [] { return Windows::load<frmSplashScreen>(); });
    // The export dialog as at its first opening: the export settings' defaults.
    Windows::registerFactory(QStringLiteral("frmExportResults"), [] {
        basDefaultProfile(ssGlobal, "");
        return Windows::load<frmExportResults>();
    });
    // The main window shows the global settings' defaults (in memory only); the second name
    // shows its second tab.
    Windows::registerFactory(QStringLiteral("frmMain"), [] {
        basDefaultProfile(ssGlobal, "");
        return Windows::load<frmMain>();
    });
    Windows::registerFactory(QStringLiteral("frmMainGlobalSettings"), [] {
        basDefaultProfile(ssGlobal, "");
        frmMain* window = Windows::load<frmMain>();
        window->tabMain->setCurrentTab(1);
        return window;
    });
}

}  // namespace varnick
