// The main window's guidance step: which general help text its help panel shows.
#pragma once

#include <cstdint>

namespace varnick {

enum HelpState : int16_t {
    hsWelcome = 0,
    hsSelectDirectories = 1,
    hsChooseScanOptions = 2,
    hsStartScan = 3,
    hsResultsAvailable = 4,
};

// Set by the main window, read when a help panel asks for the general text.
extern int16_t gHelpState;

void basResetHelpState();

}  // namespace varnick
