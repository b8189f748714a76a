// The program's windows as the engine and start-up reach them: the window navigator that the
// scan driver uses, the windows that start-up shows, the end of the program, and the table of
// windows that can be loaded by name.
#pragma once

#include <functional>

#include "engine/navigation.h"
#include "engine/startup.h"

namespace varnick {

class ProgramWindows final : public WindowNavigator {
  public:
    void showScanWindow() override;
    void closeScanWindow() override;
    void closeMainWindow() override;
    // Loads the main window, which reads the current profile and its lists from disk, and
    // shows it.
    void showMainWindow() override;
    // Loads the results window, which shows the tables as the scan or the profile left them.
    void showResultsWindow() override;
};

// Start-up's windows: the splash screen modally, then the main window with its caption.
class ProgramStartupWindows final : public StartupWindows {
  public:
    void showSplashModal() override;
    void showMainWindow(const std::string& caption) override;
};

// Ends the program with an exit status: the window event loop returns it. Tests replace the
// ending with setProgramEnd; an empty function restores the event loop's.
void basEndProgram(int exitCode);
void setProgramEnd(std::function<void(int)> end);

// Makes every window of the program loadable by its name (toolkit::Windows::loadByName).
void registerProgramWindows();

}  // namespace varnick
