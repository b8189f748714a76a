#include "ui/setup/program_windows.h"

#include <QCoreApplication>
#include <iterator>

#include "common/tables.h"
#include "engine/list_ops.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/tab_strip.h"
#include "store/settings.h"
#include "store/settings_vars.h"
#include "ui/common/dialog_exchange.h"
#include "ui/results/frmDirMatch.h"
#include "ui/results/frmDirParent.h"
#include "ui/results/frmExportResults.h"
#include "ui/results/frmResults.h"
#include "ui/setup/frmAddFileType.h"
#include "ui/setup/frmDirTree.h"
#include "ui/setup/frmGetDirName.h"
#include "ui/setup/frmMain.h"
#include "ui/setup/frmScanStatus.h"
#include "ui/setup/frmSplashScreen.h"

namespace varnick {

using toolkit::Windows;

namespace {
std::function<void(int)>& programEnd() {
    static std::function<void(int)> end;
    return end;
}

// A small result in memory, for drawing the results window: three sets in two directories,
// one file ticked and one deleted.
void loadSampleResults() {
    gProfileName = "Sample";
    gElapsedTime = 75;
    gDirList.redim(2, false);
    gDirList.set(1, DirRecord{"/home/user/Pictures", dkDirectory, -1, false});
    gDirList.set(2, DirRecord{"/home/user/Pictures/Backup 2025", dkDirectory, 1, false});
    gNumDirs = 2;
    struct SampleFile {
        const char* name;
        int32_t dir;
        int64_t size;
        int32_t match;
        int32_t ticked;
        int32_t status;
    };
    const SampleFile files[] = {
        {"holiday-001.jpg", 1, 2483211, 0, 0, fsNormal},
        {"holiday-001.jpg", 2, 2483211, 0, 1, fsNormal},
        {"holiday-002.jpg", 1, 3018456, 1, 0, fsNormal},
        {"holiday-002 (copy).jpg", 1, 3018456, 1, 0, fsDeleted},
        {"holiday-002.jpg", 2, 3018456, 1, 0, fsNormal},
        {"notes.txt", 1, 1204, 2, 0, fsNormal},
        {"notes.txt", 2, 1204, 2, 0, fsNormal},
    };
    const auto n = static_cast<int32_t>(std::size(files));
    basRedimFilesArrays(n, false);
    for (int32_t i = 1; i <= n; ++i) {
        const SampleFile& f = files[i - 1];
        gFileNames[i] = f.name;
        gFileDirNums[i] = f.dir;
        gFileSizes[i] = f.size;
        gFileDates[i] = DateTime::fromCivil({2025, 8, 10 + i, 9, 30, 0});
        gFileInfo(fiMatchNum, i) = f.match;
        gFileInfo(fiTicked, i) = f.ticked;
        gFileInfo(fiStatus, i) = f.status;
    }
    gNumFiles = n;
    gDuplicateCount = 4;
}
// The sample result with a few more files of its two directories that belong to no set, as
// the directory match's load appends them, grouped by set: directory 1 is the pictures
// directory, directory 2 its backup below it.
void loadSampleDirMatch() {
    loadSampleResults();
    basSetupMatchGroupInfo("MATCHNUM", smNone);
    struct Extra {
        const char* name;
        int32_t dir;
        int64_t size;
    };
    const Extra extras[] = {
        {"holiday-003.jpg", 1, 2811004}, {"readme.txt", 2, 310}, {"holiday-004.jpg", 1, 1950220}};
    for (const Extra& e : extras) {
        const int32_t f =
            basAddFileToList(e.name, e.dir, e.size, DateTime::fromCivil({2025, 9, 1, 8, 0, 0}));
        gFileInfo(fiTemporary, f) = 1;
    }
    gDialogValue1 = 1;
    gDialogValue2 = 2;
}
}  // namespace

void ProgramWindows::showScanWindow() {
    Windows::load<frmScanStatus>()->show();
}

void ProgramWindows::closeScanWindow() {
    Windows::unload<frmScanStatus>();
}

void ProgramWindows::closeMainWindow() {
    Windows::unload<frmMain>();
}

void ProgramWindows::showMainWindow() {
    frmMain* window = Windows::load<frmMain>();
    window->show();
    window->activateWindow();
}

void ProgramWindows::showResultsWindow() {
    frmResults* window = Windows::load<frmResults>();
    window->show();
    window->activateWindow();
}

void ProgramStartupWindows::showSplashModal() {
    Windows::load<frmSplashScreen>()->showModal();
}

void ProgramStartupWindows::showMainWindow(const std::string& caption) {
    frmMain* window = Windows::load<frmMain>();
    window->setCaption(QString::fromStdString(caption));
    window->show();
    window->activateWindow();
}

void basEndProgram(int exitCode) {
    if (programEnd()) {
        programEnd()(exitCode);
    } else {
        QCoreApplication::exit(exitCode);
    }
}

void setProgramEnd(std::function<void(int)> end) {
    programEnd() = std::move(end);
}

void registerProgramWindows() {
    Windows::registerFactory(QStringLiteral("frmScanStatus"),
                             [] { return Windows::load<frmScanStatus>(); });
    Windows::registerFactory(QStringLiteral("frmGetDirName"),
                             [] { return Windows::load<frmGetDirName>(); });
    Windows::registerFactory(QStringLiteral("frmAddFileType"),
                             [] { return Windows::load<frmAddFileType>(); });
    Windows::registerFactory(QStringLiteral("frmDirTree"),
                             [] { return Windows::load<frmDirTree>(); });
    // The results window shows a small result held in memory; closing it saves nothing.
    Windows::registerFactory(QStringLiteral("frmResults"), [] {
        loadSampleResults();
        frmResults* window = Windows::load<frmResults>();
        window->mSampleOnly = true;
        window->basPositionFormObjects();
        return window;
    });
    // The directory-components dialog with a sample path, its row built as at its first
    // activation.
    Windows::registerFactory(QStringLiteral("frmDirParent"), [] {
        gDialogText = "/home/user/Music/Albums";
        gDialogValue1 = 1;
        gDialogValue2 = 0;
        frmDirParent* window = Windows::load<frmDirParent>();
        window->Form_Activate();
        return window;
    });
    // The directory match window over the sample result, laid out as at its first activation.
    Windows::registerFactory(QStringLiteral("frmDirMatch"), [] {
        loadSampleDirMatch();
        frmDirMatch* window = Windows::load<frmDirMatch>();
        window->Form_Activate();
        return window;
    });
    Windows::registerFactory(QStringLiteral("frmSplashScreen"),
                             [] { return Windows::load<frmSplashScreen>(); });
    // The export dialog as at its first opening: the export settings' defaults.
    Windows::registerFactory(QStringLiteral("frmExportResults"), [] {
        basDefaultProfile(ssGlobal, "");
        return Windows::load<frmExportResults>();
    });
    // The main window shows the global settings' defaults (in memory only); the second name
    // shows its second tab.
    Windows::registerFactory(QStringLiteral("frmMain"), [] {
        basDefaultProfile(ssGlobal, "");
        return Windows::load<frmMain>();
    });
    Windows::registerFactory(QStringLiteral("frmMainGlobalSettings"), [] {
        basDefaultProfile(ssGlobal, "");
        frmMain* window = Windows::load<frmMain>();
        window->tabMain->setCurrentTab(1);
        return window;
    });
}

}  // namespace varnick
