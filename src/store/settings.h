// The settings files: profiles ("<name>.profile") and the global settings ("global.settings").
// Selectors: "PROFILE", "GLOBAL", "" (both), "NEWPROFILE" (save only).
#pragma once

#include <string>

#include "store/settings_vars.h"

namespace varnick {

void basSaveProfile(const std::string& selector);
// False only when the profile file is missing.
bool basLoadProfile(const std::string& selector);
// Sets the defaults of "GLOBAL" or of a "PROFILE" in memory.
void basDefaultProfile(const std::string& kind, const std::string& profileName);

// A profile name that can be made into a file name below the "Profiles" directory: not empty,
// no "/", "\" or control character, not "." or "..".
bool basProfileNameIsSafe(const std::string& name);

}  // namespace varnick
