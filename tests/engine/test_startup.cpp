/*
 * Exercises program startup through Main(): creating the program, profile and temp directories in
 * a test home, opening the log and writing the default results template. On a first start it
 * writes the global settings and a first profile; on a later start it reads existing settings and
 * leaves the file unchanged. Each test creates a TestHome, and a ScriptedMessageService where
 * messages are checked, before calling Main(), because Main works through globals and files there.
 * Further tests cover the failure report, the caption format and how the program directory is
 * taken from the environment.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/api.h"
#include "common/helpers.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/startup.h"
#include "store/log.h"
#include "store/results_export.h"
#include "store/settings.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"

namespace varnick {
namespace {

TEST(Startup, CreatesTheWorkingDirectoriesAndTheLog) {
    test::TestHome home;
    test::ScriptedMessageService messages;
    ASSERT_TRUE(Main());
    EXPECT_EQ(gProgramDir, home.path());
    EXPECT_EQ(gProfilesDir, home.path() + "/Profiles");
    EXPECT_EQ(gTempDir, home.path() + "/temp");
    EXPECT_TRUE(basDirExists(gProfilesDir));
    EXPECT_TRUE(basDirExists(gTempDir));
    // The log is opened under file number 1, so a successful start leaves gLogFileNum at exactly
    // 1.
    EXPECT_EQ(gLogFileNum, 1);
    EXPECT_NE(home.read("varnick.log").find(" - Starting varnick\r\n"), std::string::npos);
    // The results template that ships with the program, for the HTML export.
    EXPECT_EQ(home.read("results_template.html"), basDefaultResultsTemplate());
    EXPECT_FALSE(basDefaultResultsTemplate().empty());
    // Startup leaves the file name list empty, with upper bound 0, and sizes the profile directory
    // list to upper bound 128.
    EXPECT_EQ(gFileNames.ubound(), 0);
    EXPECT_EQ(gProfileDirs.ubound(), 128);
    // An empty message list means a clean start shows the user nothing.
    EXPECT_TRUE(messages.messages().empty());
}

// Builds one settings record: key, index, value and type letter joined by tabs and ended by a
// carriage return. For example, rec("RunMode", 0, "0", "N") gives "RunMode\t0\t0\tN\r". Index 0
// marks a single value, while 1 and up number list entries.
std::string rec(const std::string& key, int index, const std::string& value, const char* type) {
    return key + "\t" + std::to_string(index) + "\t" + value + "\t" + type + "\r";
}

TEST(Startup, FirstStartWritesTheGlobalSettingsAndTheFirstProfile) {
    test::TestHome home;
    test::ScriptedMessageService messages;
    ASSERT_TRUE(Main());
    EXPECT_TRUE(messages.messages().empty());

    // The expected profile is compared as one exact string, so the order of records and every
    // value must match what startup writes.
    const std::string profile =
        rec("Desc", 0, "My Documents", "S") + rec("MatchingCriteria", 0, "C", "S") +
        rec("ProcessZip", 0, "False", "B") + rec("ScanHiddenFiles", 0, "False", "B") +
        rec("ScanSystemFiles", 0, "False", "B") + rec("SlowNetwork", 0, "False", "B") +
        rec("MinimumSize", 0, "32", "N") + rec("MinimumSizeMeasure", 0, "B", "S") +
        rec("MaximumSize", 0, "2", "N") + rec("MaximumSizeMeasure", 0, "GB", "S") +
        rec("ContentMatchingPercent", 0, "100", "N") + rec("RunMode", 0, "0", "N") +
        rec("RestartPointMatchGroup", 0, "0", "N") + rec("RestartPointPrimaryFile", 0, "0", "N") +
        rec("RestartPointSecondaryFile", 0, "0", "N") +
        rec("RestartPointNumDuplicates", 0, "0", "N") + rec("RestartPoint", 0, "0", "N") +
        rec("RestartPointSettings", 0, "", "S") + rec("ElapsedTime", 0, "0", "N") +
        rec("MatchNum", 0, "-1", "N") + rec("NumDuplicates", 0, "-1", "N") +
        rec("Dir", 1, basGetSpecialFolder(5), "S") + rec("IncludeExclude", 1, "I", "S") +
        rec("IncludeExtensions", 1, "1", "S") + rec("RecurseSubDirs", 1, "True", "B");
    // The first profile is written under the Profiles directory as MyDocs.profile.
    EXPECT_EQ(home.read("Profiles/MyDocs.profile"), profile);

    const std::string global =
        rec("NumberOfFileBuffers", 0, "500", "N") + rec("FileBufferSize", 0, "8192", "N") +
        rec("TransferMaxDiskSpace", 0, "50", "N") +
        rec("TransferMaxDiskSpaceMeasure", 0, "MB", "S") +
        rec("TransferFileLocally", 0, "True", "B") +
        rec("TempPath", 0, home.path() + "/temp", "S") + rec("HelpPanel", 0, "False", "B") +
        rec("ResultsOutputFormat", 0, "HTML", "S") +
        rec("ResultsOutputDirectory", 0, home.path(), "S") +
        rec("ResultsOutputFile", 0, "Results.html", "S") +
        rec("ResultsNumberEachBlock", 0, "True", "B") + rec("ResultsBlockMarkers", 0, "True", "B") +
        rec("ResultsBlockIndicator", 1, "", "S") + rec("ResultsBlockIndicator", 2, "#", "S") +
        rec("ResultsLaunch", 0, "True", "B") + rec("FileTypeDescription", 1, "All files", "S") +
        rec("FileTypesList", 1, "*.*", "S") + rec("FileTypeDescription", 2, "Music", "S") +
        rec("FileTypesList", 2, "*.mp3;*.wma;*.ogg;*.aac", "S") +
        rec("FileTypeDescription", 3, "Video", "S") +
        rec("FileTypesList", 3, "*.avi;*.wmv;*.mpg;*.mpeg;*.mov", "S") +
        rec("FileTypeDescription", 4, "Documents", "S") +
        rec("FileTypesList", 4, "*.pdf;*.doc;*.dot;*.xls;*.xlt;*.ppt;*.pps", "S") +
        rec("FileTypeDescription", 5, "Images", "S") +
        rec("FileTypesList", 5, "*.gif;*.tif;*.tiff;*.pcx;*.jpg;*.jpeg;*.bmp", "S") +
        rec("ProfileNameList", 1, "MyDocs", "S") + rec("ProfileDateList", 1, "", "S");
    // The results output directory defaults to the program directory, and the temp path to its
    // temp subdirectory.
    EXPECT_EQ(home.read("Profiles/global.settings"), global);

    EXPECT_TRUE(basDirExists(home.path() + "/temp"));
    // MyDocs is listed and written but not loaded: the current profile name and its first
    // directory entry stay empty.
    EXPECT_EQ(gProfileName, "");
    EXPECT_EQ(gProfileNameList[1], "MyDocs");
    EXPECT_EQ(gProfileDirs[1].Dir, "");
    EXPECT_EQ(gNumberOfFileBuffers, 500);
}

TEST(Startup, LaterStartReadsTheGlobalSettingsAsTheyAre) {
    test::TestHome home;
    test::ScriptedMessageService messages;
    // Only three keys are supplied, so every other setting must keep its built-in default.
    const std::string global = rec("FileBufferSize", 0, "4096", "N") +
                               rec("TempPath", 0, home.path() + "/elsewhere", "S") +
                               rec("ProfileNameList", 2, "Second", "S");
    home.write("Profiles/global.settings", global);
    ASSERT_TRUE(Main());
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(gFileBufferSize, 4096);
    EXPECT_EQ(gTempPath, home.path() + "/elsewhere");
    EXPECT_EQ(gProfileNameList[2], "Second");
    // The default output file here is lowercase "results.html", unlike the "Results.html" that a
    // first start writes to the file.
    EXPECT_EQ(gResultsOutputFile, "results.html");
    EXPECT_EQ(home.read("Profiles/global.settings"), global);  // read, not written
    // With global settings already present, no first profile is created.
    EXPECT_EQ(home.read("Profiles/MyDocs.profile"), "");
    // A temp path read from the settings is not created at startup.
    EXPECT_FALSE(basDirExists(home.path() + "/elsewhere"));
}

// Files already in Profiles and temp must survive startup, so the temp directory is not emptied.
TEST(Startup, ExistingDirectoriesAreUsedAsTheyAre) {
    test::TestHome home;
    home.write("Profiles/keep.profile", "x");
    home.write("temp/TMP1", "y");
    ASSERT_TRUE(Main());
    EXPECT_EQ(home.read("Profiles/keep.profile"), "x");
    EXPECT_EQ(home.read("temp/TMP1"), "y");
}

TEST(Startup, AFailureIsReportedNamingMain) {
    test::TestHome home;
    test::ScriptedMessageService messages;
    // The program directory would lie below a plain file: it cannot be created.
    home.write("file", "x");
    ::setenv("VARNICK_HOME", (home.path() + "/file/varnick").c_str(), 1);
    // Main reports failure by returning false instead of throwing.
    EXPECT_FALSE(Main());
    ASSERT_EQ(messages.prompts().size(), 1u);
    // The prompt names the failing procedure and gives the error text and its number.
    EXPECT_EQ(messages.prompts()[0], "Procedure error in 'Main'.  Reason: Path not found(76).");
    // The failure comes before the log is opened, so no log file number is assigned.
    EXPECT_LT(gLogFileNum, 1);
}

TEST(Startup, CaptionShowsTheRevisionOnlyWhenNotZero) {
    // With no arguments the version is 2.0, and a zero revision is left out of the caption.
    EXPECT_EQ(basProgramCaption(), "Varnick 2.0 - Find Duplicate Files");
    EXPECT_EQ(basProgramCaption(2, 1, 3), "Varnick 2.1.3 - Find Duplicate Files");
}

TEST(Startup, ProgramDirectoryComesFromTheEnvironment) {
    test::TestHome home;
    ::setenv("VARNICK_HOME", (home.path() + "/").c_str(), 1);
    // A trailing slash in VARNICK_HOME is dropped from the resolved directory.
    EXPECT_EQ(basResolveProgramDir(), home.path());
    ::unsetenv("VARNICK_HOME");
    ::setenv("XDG_DATA_HOME", "/nonexistent-xdg", 1);
    // The test binary's own directory is writable here, so it wins over the XDG directory.
    EXPECT_NE(basResolveProgramDir(), "");
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace varnick
