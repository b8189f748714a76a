#include <gtest/gtest.h>

#include "common/datetime.h"
#include "common/errors.h"
#include "common/paths.h"
#include "store/log.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"

namespace varnick {
namespace {

TEST(Log, OpenLogTakesLinesAndClosedLogShowsBoxes) {
    test::TestHome home;
    test::ScriptedMessageService messages;
    ManualClock clock(DateTime::fromCivil({2026, 12, 13, 9, 5, 7}));
    setClock(&clock);
    gProgramDir = home.path();
    home.write("varnick.log", "old content\r\n");

    basOpenLog();
    EXPECT_EQ(gLogFileNum, 1);
    EXPECT_EQ(home.read("varnick.log"), "");  // emptied on opening
    basLogMsg("first");
    basLogMsg("second");
    const std::string log = home.read("varnick.log");
    EXPECT_NE(log.find(" - first\r\n"), std::string::npos);
    EXPECT_NE(log.find("09:05:07 - second\r\n"), std::string::npos);
    EXPECT_EQ(log.find("old"), std::string::npos);
    EXPECT_TRUE(messages.messages().empty());

    basCloseLog();
    EXPECT_LT(gLogFileNum, 1);
    basLogMsg("now a box");
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].prompt, "now a box");
    EXPECT_EQ(messages.messages()[0].style, vbOKOnly);
    EXPECT_EQ(messages.messages()[0].title, "Varnick");
    EXPECT_EQ(home.read("varnick.log"), log);
    setClock(nullptr);
}

TEST(Log, OpeningInAMissingDirectoryRaisesTheFileError) {
    test::TestHome home;
    gProgramDir = home.path() + "/missing";
    try {
        basOpenLog();
        FAIL() << "opened";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), errFileNotFound);
    }
    EXPECT_LT(gLogFileNum, 1);
}

}  // namespace
}  // namespace varnick
