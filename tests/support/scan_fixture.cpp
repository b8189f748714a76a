/*
 * Prepares the globals of a profile named "Test" whose only scanned directory is the tree below
 * the test home, then runs headless scans through basStartScan in new or continue mode. SetUp
 * installs the manual clock and fake navigator and TearDown removes them, so both live only as
 * long as the fixture. After a scan, duplicateSets reads the file table's match numbers, and
 * savedListsWithoutGeneration reads the profile's saved lists files.
 */
#include "support/scan_fixture.h"

#include <sys/stat.h>

#include <map>

#include "common/paths.h"
#include "common/tables.h"
#include "engine/navigation.h"
#include "engine/scan_driver.h"
#include "store/lists_files.h"
#include "store/settings.h"

namespace varnick::test {

SetsOfPaths duplicateSets() {
    std::map<int32_t, std::set<std::string>> byNumber;
    for (int32_t i = 1; i <= gNumFiles; ++i) {
        const int32_t m = gFileInfo(fiMatchNum, i);
        // Entries with a negative match number belong to no set; for example, match numbers 1, 1,
        // 2 over three files give one set of two paths.
        if (m >= 0) byNumber[m].insert(basGetDirnameFromFilenum(i) + "/" + gFileNames[i]);
    }
    SetsOfPaths sets;
    for (auto& [number, paths] : byNumber)
        if (paths.size() > 1) sets.insert(paths);
    return sets;
}

std::string savedListsWithoutGeneration() {
    std::string out;
    for (const char* extension : {".files", ".dir"}) {
        const std::string text = readFile(gProfilesDir + "/" + gProfileName + extension);
        // With no newline, find gives npos and npos + 1 wraps to 0, so the whole text is kept; an
        // unreadable file adds nothing.
        out += text.substr(text.find('\n') + 1);
    }
    return out;
}

void ScanFixture::SetUp() {
    setClock(&clock);
    setWindowNavigator(&navigator);
    gProgramDir = home.path();
    gProfilesDir = home.path() + "/Profiles";
    ::mkdir(gProfilesDir.c_str(), 0777);
    ::mkdir(tree().c_str(), 0777);
    gTempPath = home.path() + "/temp";
    gTempDir = gTempPath;

    gProfileName = "Test";
    gProfileNameList[1] = "Test";
    gMatchingCriteria = "C";
    gMinimumSize = 0;
    gMinimumSizeMeasure = "B";
    gMaximumSize = 2;
    gMaximumSizeMeasure = "GB";
    gContentMatchingPercent = 100;
    gMatchNum = -1;
    gNumberOfFileBuffers = 500;
    gFileBufferSize = 8192;
    gTransferMaxDiskSpace = 50;
    gTransferMaxDiskSpaceMeasure = "MB";
    gTransferFileLocally = true;
    gProfileDirs[1] = ProfileDirSpec{tree(), "I", "*.*", true};
}

void ScanFixture::TearDown() {
    setWindowNavigator(nullptr);
    setClock(nullptr);
}

void ScanFixture::file(const std::string& relative, const std::string& content) {
    home.write("tree/" + relative, content);
}

void ScanFixture::scanNew() {
    gStartMode = smNew;
    basStartScan();
}

void ScanFixture::reloadAndContinue(const std::function<void()>& change) {
    ASSERT_TRUE(basLoadProfile("PROFILE"));
    // The lists load into arrays of 5000 first; afterwards the arrays are resized to the counts
    // loaded, and the >= 1 checks leave an empty list's arrays as they are.
    basRedimFilesArrays(5000, false);
    basLoadFilesList();
    basLoadDirsList();
    if (gNumDirs >= 1) gDirList.redim(gNumDirs, true);
    if (gNumFiles >= 1) basRedimFilesArrays(gNumFiles, true);
    // Running after the reload lets the change override what was just loaded before the scan
    // continues.
    if (change) change();
    gStartMode = smContinue;
    basStartScan();
}

}  // namespace varnick::test
