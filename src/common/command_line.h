// The program's command line: a profile name to scan unattended.
#pragma once

#include <string>

namespace varnick {

// The command line as the program received it: its arguments, after the window system has
// taken its own options, joined with one blank. Set once by the entry point.
extern std::string gProgramArguments;

// The command line as the main window last read it; a non-empty text names a profile.
extern std::string gCommandLine;

// The unattended scan has been armed in this run: it runs at most once per run, however often
// the main window is loaded again.
extern bool gAutoStartArmed;

// The unattended scan of the command line's profile is running: nobody is there to answer a
// box, so what would stop the scan with one (a refused start, the "Temp directory Full" box)
// goes to the log instead.
extern bool gUnattendedScan;

void basResetCommandLineState();

// The arguments after the program's name, joined with one blank, byte for byte as the system
// handed them over: a profile name need not be UTF-8, and no decoding may change it.
std::string basJoinArguments(int argc, const char* const* argv);

}  // namespace varnick
