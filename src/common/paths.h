// The program's directory and the working directories below it.
#pragma once

#include <string>

namespace varnick {

// The program's directory: $VARNICK_HOME when set; else the executable's directory when it is
// writable; else $XDG_DATA_HOME/varnick (~/.local/share/varnick). Without a trailing "/".
std::string basResolveProgramDir();

extern std::string gProgramDir;
extern std::string gProfilesDir;  // gProgramDir + "/Profiles"
extern std::string gTempDir;      // the working temp directory

}  // namespace varnick
