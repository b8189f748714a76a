#include "common/command_line.h"

namespace varnick {

std::string gProgramArguments;
std::string gCommandLine;
bool gAutoStartArmed = false;

void basResetCommandLineState() {
    gProgramArguments.clear();
    gCommandLine.clear();
    gAutoStartArmed = false;
}

}  // namespace varnick
