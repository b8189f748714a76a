#include "engine/progress.h"

#include "common/heap_pages.h"

#include <chrono>
#include <cmath>

#include "common/helpers.h"
#include "common/locale_format.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "common/vector_state.h"
#include "engine/scan_display.h"
#include "engine/scan_values.h"

namespace varnick {

namespace {

using EventsClock = std::chrono::steady_clock;

// Steps of a long read between two looks at the clock.
constexpr int64_t kStepsPerClockLook = 16;
// How often a long read lets window events run beside its status lines; none until the program
// sets a pace, so that a scan without windows runs the same events on every run.
constexpr auto kNoPace = std::chrono::milliseconds::max();
std::chrono::milliseconds gEventsPace = kNoPace;
EventsClock::time_point gEventsDue;  // when a long read next lets window events run
// With a pace set, the scan window's progress is drawn at most once a pace: drawing it for every
// directory of a walk cost more than the walk (its texts are laid out anew each time). A drawing
// left out within the pace is made when window events next run at the pace: else what the last
// report changed (the counts, Pause enabled once the walk is over) would not show until the next
// report, which a long comparison can hold back for minutes.
EventsClock::time_point gProgressDue;
bool gProgressPending = false;

void drawProgress(ScanDisplay& display, EventsClock::time_point now) {
    gProgressPending = false;
    if (gEventsPace != kNoPace) gProgressDue = now + gEventsPace;
    if (display.isMinimized()) {
        if (gNumFiles >= 1) {
            const int64_t percent = static_cast<int64_t>(gCurrentFileNum) * 100 / gNumFiles;
            display.setCaption("Scanning..." + std::to_string(percent) + "%");
        }
    } else {
        display.repaint();
    }
    clearVectorUpperState();
}

void eventsRan() {
    if (gEventsPace != kNoPace) gEventsDue = EventsClock::now() + gEventsPace;
}

// The first n characters of a UTF-8 text; true in cut when characters were left out.
std::string firstCharacters(const std::string& text, size_t n, bool& cut) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count == n) {
            cut = true;
            return text.substr(0, i);
        }
        ++count;
    }
    cut = false;
    return text;
}

}  // namespace

void basShowContentStepStatus(int32_t file1, int64_t step, int32_t bs, int64_t size1) {
    if (gMoreDetails) {
        if (step >= 1000 && step % 1000 == 0) {
            const auto share = static_cast<int64_t>(static_cast<double>(step) * bs / size1 * 100);
            basUpdateStatusFields(
                "Loading / comparing file content (" + std::to_string(share) + "%)", file1, false);
        }
    } else if (step == 10) {
        bool cut = false;
        const std::string name = firstCharacters(gFileNames[file1], 40, cut);
        basUpdateStatusFields("Checking " + name + (cut ? "..." : "") + "  [ Size " +
                                  formatGrouped(gFileSizes[file1]) + " ]",
                              file1, false);
    }
    // Between its status lines (with the details hidden a pair of large files has one, at step
    // 10) the read lets window events run at the pace set, so the window repaints and answers
    // Pause and Abort; the texts shown are those above.
    if (step != 0 && step % kStepsPerClockLook == 0) basRunEventsWhenDue();
}

void basShowLongReadEnded(int64_t steps) {
    if (steps < 10) return;
    if (ScanDisplay* display = scanDisplay()) display->setScanStatus("Scanning duplicates...");
    clearVectorUpperState();
    basLetEventsRun();
}

void basRunEventsWhenDue() {
    if (gEventsPace == kNoPace) return;
    const EventsClock::time_point now = EventsClock::now();
    if (now < gEventsDue) return;
    if (gProgressPending) {
        gProgressPending = false;  // also when the window has gone meanwhile
        if (ScanDisplay* display = scanDisplay()) drawProgress(*display, now);
    }
    basDoEvents();
    eventsRan();
}

void basSetEventsPace(std::chrono::milliseconds pace) {
    gEventsPace = pace;
    gEventsDue = EventsClock::time_point();
    gProgressDue = EventsClock::time_point();
    gProgressPending = false;
}

void basResetProgressState() {
    basSetEventsPace(kNoPace);
}

void basUpdateStatusFields(const std::string& text, int32_t fileNum, bool force) {
    ScanDisplay* display = scanDisplay();
    trapErrors("basUpdateStatusFields", TrapStyle::ModMain, [&] {
        if (!display) return;
        if (!text.empty()) display->setScanStatus(text);
        if (display->isMinimized()) return;
        if (!force && !gMoreDetails) return;

        if (fileNum != -1) {
            display->setCurrentFile(basBuildFullFilePath(
                display->currentFileWidth(), basGetDirnameFromFilenum(fileNum), gFileNames[fileNum],
                [display](const std::string& s) { return display->measureText(s); }));
        }
        const DateTime now = basNow();
        display->setElapsedTime(basDateToDuration(gScanStartTime, now, 0));

        if (gRunState == rsBuildingList) {
            display->setRemainingTime("");
            display->setEstimatedTime("");
        } else if (fileNum > 9) {
            // The time per file is taken as constant: after n of N files and E seconds the
            // whole scan takes E * N / n. The remaining time is shown against the previous
            // estimate, then the estimate is renewed.
            display->setRemainingTime(basDateToDuration(now, gEstimatedFinishTime, 0));
            const double elapsed = static_cast<double>(gScanStartTime.secondsUntil(now));
            const auto total = static_cast<int64_t>(
                std::nearbyint(elapsed / fileNum * static_cast<double>(gNumFiles)));
            gEstimatedFinishTime = gScanStartTime.plusSeconds(total);
            display->setEstimatedTime(basDateToDuration(gScanStartTime, gEstimatedFinishTime, 0));
        }
        display->setBufferReads(std::to_string(gBufferReads));
        display->setLocalFileReads(std::to_string(gLocalFileReads));
        display->setRemoteFileReads(std::to_string(gRemoteFileReads));
    });
    clearVectorUpperState();  // after the window's code
    basLetEventsRun();
}

void basLetEventsRun() {
    // With a pace, the lines written in between are laid out and drawn together: drawing each
    // of them cost a scan of many files or directories more than its work.
    if (gEventsPace != kNoPace) {
        basRunEventsWhenDue();
        return;
    }
    basDoEvents();
}

void basShowScanProgress() {
    // The scan's tables grow between reports.
    heapAdviseGrowth();
    ScanDisplay* display = scanDisplay();
    if (!display) return;
    EventsClock::time_point now{};  // looked at only with a pace
    if (gEventsPace != kNoPace) {
        now = EventsClock::now();
        if (now < gProgressDue) {
            gProgressPending = true;
            return;
        }
    }
    drawProgress(*display, now);
}

}  // namespace varnick
