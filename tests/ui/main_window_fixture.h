// A program directory after a first start (global settings and the profile "MyDocs"), the
// main window loaded and shown through the navigator, and profiles written to disk as a scan
// would leave them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/tables.h"
#include "engine/navigation.h"
#include "engine/startup.h"
#include "platform/toolkit/form.h"
#include "store/lists_files.h"
#include "store/settings.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"
#include "ui/setup/frmMain.h"
#include "ui/setup/frmScanStatus.h"
#include "ui/setup/frmSplashScreen.h"
#include "ui/setup/program_windows.h"

namespace varnick::test {

// One record of a settings file, and whether a file's bytes hold a text.
inline std::string record(const std::string& key, int index, const std::string& value,
                          const char* type) {
    return key + "\t" + std::to_string(index) + "\t" + value + "\t" + type + "\r";
}
inline bool holds(const std::string& file, const std::string& text) {
    return file.find(text) != std::string::npos;
}

inline void deleteDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class MainWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        setStartupWindows(nullptr);
        setWindowNavigator(&navigator);
        setProgramEnd([this](int code) { ends.push_back(code); });
        ASSERT_TRUE(Main());  // first start: "global.settings" and "MyDocs"
        messages.clear();
    }
    void TearDown() override {
        toolkit::Windows::unload<frmMain>();
        toolkit::Windows::unload<frmScanStatus>();
        toolkit::Windows::unload<frmSplashScreen>();
        deleteDeferred();
        setWindowNavigator(nullptr);
        setStartupWindows(nullptr);
        setProgramEnd({});
    }

    // Loads and shows the main window as the scan driver does, and makes it active.
    frmMain* showMain() {
        navigator.showMainWindow();
        frmMain* w = toolkit::Windows::find<frmMain>();
        if (w) {
            w->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        }
        return w;
    }

    // Chooses a combo item by its text, as the user does.
    static void choose(frmMain* w, const QString& item) {
        const int i = w->cboProfile->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(i, 0) << item.toStdString();
        w->cboProfile->setListIndex(i);
    }

    std::string profilesDir() const { return home.path() + "/Profiles"; }
    std::string read(const std::string& file) const { return home.read("Profiles/" + file); }
    bool exists(const std::string& file) const {
        return std::filesystem::exists(profilesDir() + "/" + file);
    }
    std::set<std::string> profileFiles() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(profilesDir()))
            names.insert(e.path().filename().string());
        return names;
    }

    // A profile as a finished scan leaves it: its settings file, listed in "global.settings",
    // and, with files, lists of one directory holding them.
    struct ProfileSpec {
        std::string name{};
        std::string desc{};
        std::vector<ProfileDirSpec> dirs{};
        std::string criteria = "C";
        int16_t runMode = rsIdle;
        int32_t duplicates = -1;
        std::vector<std::string> files{};
        std::string filesDir = "/data";
    };
    void writeProfile(const ProfileSpec& p) {
        const std::string keep = gProfileName;
        gProfileName = p.name;
        bool listed = false;
        for (int32_t i = 1; i <= kMaxProfiles; ++i)
            listed = listed || gProfileNameList[i] == p.name;
        if (listed) {
            basDefaultProfile(ssProfile, p.name);
        } else {
            basSaveProfile(ssNewProfile);
        }
        gProfileDesc = p.desc;
        gProfileDirs.redim(128, false);
        for (size_t i = 0; i < p.dirs.size(); ++i)
            gProfileDirs[static_cast<int32_t>(i + 1)] = p.dirs[i];
        gMatchingCriteria = p.criteria;
        gRunMode = p.runMode;
        gNumDuplicates = p.duplicates;
        if (!p.files.empty()) {
            gDirList.redim(1, false);
            gDirList.set(1, DirRecord{p.filesDir, dkDirectory, -1, false});
            gNumDirs = 1;
            const auto n = static_cast<int32_t>(p.files.size());
            basRedimFilesArrays(n, false);
            for (int32_t i = 1; i <= n; ++i) {
                gFileNames[i] = p.files[static_cast<size_t>(i - 1)];
                gFileDirNums[i] = 1;
                gFileSizes[i] = 10;
                gFileDates[i] = DateTime::fromCivil({2026, 1, 2, 3, 4, 5});
                gFileInfo(fiMatchNum, i) = 1;
            }
            gNumFiles = n;
            basSaveFilesList();
            basSaveDirsList();
        }
        // After the lists: the profile carries their generation.
        basSaveProfile(ssBoth);
        basRedimFilesArrays(0, false);
        gNumFiles = 0;
        gDirList.redim(0, false);
        gNumDirs = 0;
        basDefaultProfile(ssProfile, "");
        gProfileName = keep;
    }

    TestHome home;
    ScriptedMessageService messages;
    ProgramWindows navigator;
    std::vector<int> ends;  // exit statuses of basEndProgram
};

}  // namespace varnick::test
