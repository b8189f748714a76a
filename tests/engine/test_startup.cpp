#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/helpers.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/startup.h"
#include "store/log.h"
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
    EXPECT_EQ(gLogFileNum, 1);
    EXPECT_NE(home.read("varnick.log").find(" - Starting varnick\r\n"), std::string::npos);
    EXPECT_EQ(gFileNames.ubound(), 0);
    EXPECT_EQ(gProfileDirs.ubound(), 128);
    EXPECT_TRUE(messages.messages().empty());
}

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
    EXPECT_FALSE(Main());
    ASSERT_EQ(messages.prompts().size(), 1u);
    EXPECT_EQ(messages.prompts()[0], "Procedure error in 'Main'.  Reason: Path not found(76).");
    EXPECT_LT(gLogFileNum, 1);
}

TEST(Startup, CaptionShowsTheRevisionOnlyWhenNotZero) {
    EXPECT_EQ(basProgramCaption(), "Varnick 2.0 - Find Duplicate Files");
    EXPECT_EQ(basProgramCaption(2, 1, 3), "Varnick 2.1.3 - Find Duplicate Files");
}

TEST(Startup, ProgramDirectoryComesFromTheEnvironment) {
    test::TestHome home;
    ::setenv("VARNICK_HOME", (home.path() + "/").c_str(), 1);
    EXPECT_EQ(basResolveProgramDir(), home.path());
    ::unsetenv("VARNICK_HOME");
    ::setenv("XDG_DATA_HOME", "/nonexistent-xdg", 1);
    // The test binary's own directory is writable here, so it wins over the XDG directory.
    EXPECT_NE(basResolveProgramDir(), "");
    ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace varnick
