// Progress of a scan in the scan window, and the engine's event pump.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace varnick {

// Writes the status line (unless text is empty), the details while they are shown and the
// window is not minimized, and lets pending window events run (basLetEventsRun). fileNum -1 =
// no file.
void basUpdateStatusFields(const std::string& text, int32_t fileNum, bool force);

// Lets pending window events run after a status line was written: every time without a pace;
// with one (basSetEventsPace), when the pace is due, so that the window draws the latest line at
// least once a pace however many lines come.
void basLetEventsRun();

// While the scan window is minimized its caption shows "Scanning..." and the percentage of
// gCurrentFileNum in gNumFiles (only while the file table holds files); otherwise it repaints.
// With a pace set (basSetEventsPace), at most once a pace, and a drawing left out within the
// pace is made when window events next run at the pace (basRunEventsWhenDue); without a pace, at
// every call.
void basShowScanProgress();

// The status line of a long read of file (of size bytes, in blocks of bs) at a step, as a pair
// comparison writes it: with the details shown every 1000th step the share read so far,
// without them at step 10 the file's name and size; each lets pending window events run. In
// between, pending window events run at the pace basSetEventsPace set.
void basShowContentStepStatus(int32_t file, int64_t step, int32_t bs, int64_t size);
// After a comparison's read of steps steps: from 10 steps on (when the read showed status lines)
// the status line says "Scanning duplicates..." again and window events run.
void basShowLongReadEnded(int64_t steps);

// The program with windows lets window events run at least every pace during a long read
// (kWindowEventsPace), whether the details show or not; 0: at every 16th step. Without a pace
// (after basResetProgressState) events run only with the status lines, the same on every run.
inline constexpr std::chrono::milliseconds kWindowEventsPace{40};
void basSetEventsPace(std::chrono::milliseconds pace);
// Lets pending window events run when the pace set is due: in a long read, and while the scan's
// thread waits for a helper, however long the helper takes for its next step.
void basRunEventsWhenDue();
void basResetProgressState();

}  // namespace varnick
