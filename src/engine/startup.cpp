/*
 * Starts the program. Main creates the program directory if needed and opens the log in order to
 * log the start. It then creates the Profiles and temp folders and the results template, builds
 * the tables and loads the global settings. Only after all that does it show any window. Windows
 * are reached only through the pointer that setStartupWindows stores, so with none set Main shows
 * nothing. basProgramCaption builds the main window's title from the identity constants or from
 * given version numbers.
 */
#include "engine/startup.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/block_cache.h"
#include "identity.h"
#include "store/log.h"
#include "store/results_export.h"
#include "store/settings.h"

namespace varnick {

namespace {
StartupWindows* gStartupWindows = nullptr;
}  // namespace

void setStartupWindows(StartupWindows* windows) {
    gStartupWindows = windows;
}

std::string basProgramCaption(int major, int minor, int revision) {
    std::string caption =
        std::string(identity::kTitle) + " " + std::to_string(major) + "." + std::to_string(minor);
    // A zero revision is left out: (2, 1, 0) gives "2.1" and (2, 1, 3) gives "2.1.3", each
    // followed by " - " and the description.
    if (revision != 0) caption += "." + std::to_string(revision);
    return caption + " - " + identity::kDescription;
}

std::string basProgramCaption() {
    return basProgramCaption(identity::kVersionMajor, identity::kVersionMinor,
                             identity::kVersionRevision);
}

bool Main() {
    return trapErrors("Main", TrapStyle::ModMain, [] {
        gProgramDir = basResolveProgramDir();
        if (!basDirExists(gProgramDir)) {
            std::error_code ec;
            std::filesystem::create_directories(gProgramDir, ec);
            // A failed creation is raised as its errno value, and the surrounding trapErrors deals
            // with it.
            if (ec) raiseErrno(ec.value());
        }

        basOpenLog();
        basLogMsg(std::string("Starting ") + identity::kExeName);

        gTempDir = gProgramDir + "/temp";
        gProfilesDir = gProgramDir + "/Profiles";
        gTempSpaceUsedKB = 0;
        if (!basDirExists(gProfilesDir)) basMakeDirectory(gProfilesDir);
        if (!basDirExists(gTempDir)) basMakeDirectory(gTempDir);
        basEnsureResultsTemplate();

        basInitTables();
        basSizeBlockCache(0);
        basInitSettingsTables();

        // Reads "global.settings"; on the first start writes it and the first profile.
        basLoadProfile(ssGlobal);

        if (gStartupWindows) {
            gStartupWindows->showSplashModal();
            gStartupWindows->showMainWindow(basProgramCaption());
        }
    });
}

}  // namespace varnick
