/*
 * Defines the command-line state, its reset to the starting values, and the join of raw arguments.
 */
#include "common/command_line.h"

namespace varnick {

std::string gProgramArguments;
std::string gCommandLine;
bool gAutoStartArmed = false;
bool gUnattendedScan = false;

void basResetCommandLineState() {
    gProgramArguments.clear();
    gCommandLine.clear();
    gAutoStartArmed = false;
    gUnattendedScan = false;
}

std::string basJoinArguments(int argc, const char* const* argv) {
    std::string joined;
    // Index 0, the program's name, is skipped; argc below 2 gives "".
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += ' ';
        joined += argv[i];
    }
    return joined;
}

}  // namespace varnick
