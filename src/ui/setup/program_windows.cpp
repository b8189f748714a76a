#include "ui/setup/program_windows.h"

#include "platform/toolkit/form.h"
#include "ui/setup/frmAddFileType.h"
#include "ui/setup/frmDirTree.h"
#include "ui/setup/frmGetDirName.h"
#include "ui/setup/frmScanStatus.h"

namespace varnick {

using toolkit::Windows;

void ProgramWindows::showScanWindow() {
    Windows::load<frmScanStatus>()->show();
}

void ProgramWindows::closeScanWindow() {
    Windows::unload<frmScanStatus>();
}

void ProgramWindows::closeMainWindow() {}

void ProgramWindows::showMainWindow() {}

void ProgramWindows::showResultsWindow() {}

void registerProgramWindows() {
    Windows::registerFactory(QStringLiteral("frmScanStatus"),
                             [] { return Windows::load<frmScanStatus>(); });
    Windows::registerFactory(QStringLiteral("frmGetDirName"),
                             [] { return Windows::load<frmGetDirName>(); });
    Windows::registerFactory(QStringLiteral("frmAddFileType"),
                             [] { return Windows::load<frmAddFileType>(); });
    Windows::registerFactory(QStringLiteral("frmDirTree"),
                             [] { return Windows::load<frmDirTree>(); });
}

}  // namespace varnick
