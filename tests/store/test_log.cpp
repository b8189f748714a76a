#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The lines of the loads that a scan runs with (its profile with its lists, the global
// settings) survive the emptying of the log at the scan's start: written again once, after it.
TEST(Log, TheLinesOfTheLastLoadOfEachSourceSurviveTheNextOpening) {
    test::TestHome home;
    test::ScriptedMessageService messages;
    gProgramDir = home.path();
    basOpenLog();  // start-up
    basLogMsg("Starting");
    {
        const LogLoadLines keep(LogLoadLines::Global);
        basLogMsg("global value");
    }
    {
        const LogLoadLines keep(LogLoadLines::Profile);
        basLogMsg("first profile");
    }
    {
        // Another profile chosen: its load replaces the first one's lines; a load nested in it
        // (the settings inside the profile selection) belongs to it.
        const LogLoadLines keep(LogLoadLines::Profile);
        basLogMsg("second profile");
        const LogLoadLines inner(LogLoadLines::Profile);
        basLogMsg("its settings");
    }
    basLogMsg("not from a load");
    EXPECT_TRUE(messages.messages().empty());

    basOpenLog();  // a scan starts
    basLogMsg("scanning");
    const auto lines = [&] {
        std::vector<std::string> out;
        const std::string log = home.read("varnick.log");
        for (size_t pos = 0, end; (end = log.find("\r\n", pos)) != std::string::npos; pos = end + 2)
            out.push_back(log.substr(log.find(" - ", pos) + 3, end - log.find(" - ", pos) - 3));
        return out;
    };
    EXPECT_EQ(lines(), (std::vector<std::string>{"global value", "second profile", "its settings",
                                                 "scanning"}));

    // Written once: the next scan's log has only its own loads. A load while no log is open
    // shows its lines as boxes and still keeps them.
    basCloseLog();
    {
        const LogLoadLines keep(LogLoadLines::Profile);
        basLogMsg("loaded between scans");
    }
    EXPECT_EQ(messages.prompts(), (std::vector<std::string>{"loaded between scans"}));
    basOpenLog();
    EXPECT_EQ(lines(), (std::vector<std::string>{"loaded between scans"}));
    basCloseLog();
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
