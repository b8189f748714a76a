#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/tables.h"
#include "engine/progress.h"
#include "engine/scan_display.h"
#include "engine/scan_values.h"
#include "support/fake_scan_display.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"

namespace varnick {
namespace {

class Progress : public ::testing::Test {
  protected:
    void SetUp() override {
        setClock(&clock);
        setScanDisplay(&display);
        gScanStartTime = clock.now();
        bool found = false;
        basAddDirToList("/data/music", "D", -1, found);
        basRedimFilesArrays(0, false);
        gRunState = rsBuildingList;
        for (int i = 0; i < 100; ++i) basAddFileToList("song.mp3", 1, 10, DateTime());
    }
    void TearDown() override {
        basResetProgressState();
        setScanDisplay(nullptr);
        setClock(nullptr);
    }
    test::TestHome home;
    test::ScriptedMessageService messages;
    ManualClock clock{DateTime::fromCivil({2026, 1, 1, 10, 0, 0})};
    test::FakeScanDisplay display;
};

TEST_F(Progress, WithDetailsHiddenOnlyTheStatusLineChanges) {
    gMoreDetails = false;
    basUpdateStatusFields("Building file list...  ", 5, false);
    basUpdateStatusFields("", -1, false);
    EXPECT_EQ(display.status, "Building file list...  ");
    EXPECT_EQ(display.detailWrites, 0);
    EXPECT_EQ(messages.pumps(), 2);  // events run on every call
}

TEST_F(Progress, MinimizedWindowKeepsItsDetails) {
    gMoreDetails = true;
    display.minimized = true;
    basUpdateStatusFields("Searching for duplicates...", 20, true);
    EXPECT_EQ(display.status, "Searching for duplicates...");
    EXPECT_EQ(display.detailWrites, 0);
}

TEST_F(Progress, DetailsShowFileTimesAndCounters) {
    gMoreDetails = true;
    gRunState = rsComparing;
    gBufferReads = 7;
    gLocalFileReads = 8;
    gRemoteFileReads = 9;
    gEstimatedFinishTime = gScanStartTime.plusSeconds(300);
    clock.advance(60);
    basUpdateStatusFields("Searching for duplicates...", 20, false);
    EXPECT_EQ(display.file, "/data/music/song.mp3");
    EXPECT_EQ(display.elapsed, "1m 0s");
    // Remaining time against the previous estimate, then the estimate renewed: 60 s for 20 of
    // 100 files makes 300 s in all.
    EXPECT_EQ(display.remaining, "4m 0s");
    EXPECT_EQ(display.estimated, "5m 0s");
    EXPECT_EQ(gEstimatedFinishTime, gScanStartTime.plusSeconds(300));
    EXPECT_EQ(display.bufferReads, "7");
    EXPECT_EQ(display.localReads, "8");
    EXPECT_EQ(display.remoteReads, "9");

    clock.advance(60);  // 120 s for 40 files: 300 s again; remaining measured against 300
    basUpdateStatusFields("", 40, false);
    EXPECT_EQ(display.remaining, "3m 0s");
    EXPECT_EQ(display.status, "Searching for duplicates...");
}

TEST_F(Progress, EstimateWaitsForTheTenthFileAndIsEmptyWhileBuilding) {
    gMoreDetails = true;
    gRunState = rsComparing;
    display.remaining = "kept";
    display.estimated = "kept too";
    basUpdateStatusFields("", 9, false);
    EXPECT_EQ(display.remaining, "kept");
    EXPECT_EQ(display.estimated, "kept too");
    gRunState = rsBuildingList;
    basUpdateStatusFields("", -1, false);
    EXPECT_EQ(display.remaining, "");
    EXPECT_EQ(display.estimated, "");
}

TEST_F(Progress, LongPathsAreShortenedToTheLabel) {
    gMoreDetails = true;
    display.fileWidth = 12;
    bool found = false;
    const int32_t dir = basAddDirToList("/a/bbbbbbbb/cccccccc/d", "D", -1, found);
    gFileDirNums[1] = dir;
    basUpdateStatusFields("", 1, false);
    EXPECT_EQ(display.file, "/.../d/song.mp3");
}

TEST_F(Progress, AFileOfAnyDepthIsShownWithoutAnError) {
    gMoreDetails = true;
    display.fileWidth = 40;
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "/level" + std::to_string(i);
    bool found = false;
    gFileDirNums[1] = basAddDirToList(deep, "D", -1, found);
    for (int update = 0; update < 3; ++update) basUpdateStatusFields("", 1, false);
    EXPECT_EQ(display.file, "/.../level199/song.mp3");
    EXPECT_TRUE(messages.prompts().empty());
}

TEST_F(Progress, MinimizedCaptionShowsThePercentage) {
    gCurrentFileNum = 29;
    display.minimized = true;
    basShowScanProgress();
    EXPECT_EQ(display.caption, "Scanning...29%");
    EXPECT_EQ(display.repaints, 0);
    display.minimized = false;
    basShowScanProgress();
    EXPECT_EQ(display.repaints, 1);
    // With an empty file table a minimized caption is left alone.
    display.minimized = true;
    display.caption = "Scanning";
    gNumFiles = 0;
    basShowScanProgress();
    EXPECT_EQ(display.caption, "Scanning");
}

TEST_F(Progress, WithAPaceTheProgressIsDrawnOnceAPace) {
    // A pace no call of the test reaches: only the first call of each pace draws.
    basSetEventsPace(std::chrono::hours{1});
    for (int dir = 0; dir < 100; ++dir) basShowScanProgress();
    EXPECT_EQ(display.repaints, 1);
    display.minimized = true;
    gCurrentFileNum = 29;
    basShowScanProgress();
    EXPECT_EQ(display.caption, "");
    // A pace set anew starts with a drawing; without a pace every call draws.
    basSetEventsPace(std::chrono::hours{1});
    basShowScanProgress();
    EXPECT_EQ(display.caption, "Scanning...29%");
    display.minimized = false;
    basResetProgressState();
    for (int dir = 0; dir < 3; ++dir) basShowScanProgress();
    EXPECT_EQ(display.repaints, 4);
}

// The last report of a walk falls within the pace, and then the first pair compared is long: the
// report left out (the run state that enables Pause, the counts) is drawn when the pair's read
// next lets events run at the pace, not only at the next report after the pair.
TEST_F(Progress, AProgressLeftOutWithinThePaceIsDrawnWhenEventsNextRun) {
    const auto pace = std::chrono::milliseconds{300};
    basSetEventsPace(pace);
    basShowScanProgress();
    ASSERT_EQ(display.repaints, 1);
    basShowScanProgress();
    EXPECT_EQ(display.repaints, 1);
    std::this_thread::sleep_for(pace + std::chrono::milliseconds{10});
    basRunEventsWhenDue();
    EXPECT_EQ(display.repaints, 2);
    EXPECT_EQ(messages.pumps(), 1);
    // Nothing left out: events run at the pace without a drawing.
    std::this_thread::sleep_for(pace + std::chrono::milliseconds{10});
    basRunEventsWhenDue();
    EXPECT_EQ(display.repaints, 2);
    EXPECT_EQ(messages.pumps(), 2);
    // Minimized, the caption left out is the one written.
    display.minimized = true;
    gNumFiles = 100;
    gCurrentFileNum = 10;
    basShowScanProgress();
    gCurrentFileNum = 57;
    basShowScanProgress();
    EXPECT_EQ(display.caption, "Scanning...10%");
    std::this_thread::sleep_for(pace + std::chrono::milliseconds{10});
    basRunEventsWhenDue();
    EXPECT_EQ(display.caption, "Scanning...57%");
}

TEST_F(Progress, WithAPaceEveryStatusLineIsWrittenAndEventsRunOnceAPace) {
    basSetEventsPace(std::chrono::hours{1});
    for (int file = 1; file <= 100; ++file)
        basUpdateStatusFields("Checking song" + std::to_string(file), -1, false);
    EXPECT_EQ(display.status, "Checking song100");
    EXPECT_EQ(messages.pumps(), 1);
    basResetProgressState();
    for (int file = 1; file <= 3; ++file) basUpdateStatusFields("Checking", -1, false);
    EXPECT_EQ(messages.pumps(), 4);
}

TEST_F(Progress, HeadlessScanStillRunsTheEventPump) {
    setScanDisplay(nullptr);
    basUpdateStatusFields("Initializing...", -1, false);
    basShowScanProgress();
    EXPECT_EQ(messages.pumps(), 1);
}

}  // namespace
}  // namespace varnick
