// The program's windows as the engine and start-up reach them: the window navigator that the
// scan driver uses, and the table of windows that can be loaded by name.
#pragma once

#include "engine/navigation.h"

namespace varnick {

class ProgramWindows final : public WindowNavigator {
  public:
    void showScanWindow() override;
    void closeScanWindow() override;
    // The main and results windows are added with those windows; until then these do nothing.
    void closeMainWindow() override;
    void showMainWindow() override;
    void showResultsWindow() override;
};

// Makes every window of the program loadable by its name (toolkit::Windows::loadByName).
void registerProgramWindows();

}  // namespace varnick
