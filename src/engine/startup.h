// Start-up of the program.
#pragma once

#include <string>

namespace varnick {

// The windows that start-up shows; registered by the window layer. Without one, start-up
// shows nothing and the program ends after it.
class StartupWindows {
  public:
    virtual ~StartupWindows() = default;
    virtual void showSplashModal() = 0;
    // Loads the main window with this caption and shows it (not modal).
    virtual void showMainWindow(const std::string& caption) = 0;
};
void setStartupWindows(StartupWindows* windows);

// The main window's caption: title, version and description ("Varnick 2.0 - Find Duplicate
// Files"; the revision appears only when it is not 0).
std::string basProgramCaption(int major, int minor, int revision);
std::string basProgramCaption();

// The entry point's work: log, directories, tables, global settings, splash, main window.
// Returns false when start-up failed (the error has been shown).
bool Main();

}  // namespace varnick
