// The steps of a pair comparison, the same on whichever thread runs it, and how a helper that
// runs long reads publishes the steps it has reached for the scan's thread to show.
//
// Steps: a pair comparison reads its files in steps; step b reads block b, except that a file of
// more than kContentTailStep blocks has its tail block (its last block-size bytes) read at that
// step and block b - 1 at every later step. The tail check finds files that share a long
// beginning, such as media with equal headers, without reading them whole; it comes at its step
// whatever the blocks were read from, so that the result of a pair never depends on the cache or
// on local copies.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/tables.h"
#include "engine/block_reader.h"
#include "engine/scan_values.h"

namespace varnick {

// The steps of a pair comparison, on whichever thread: read(which, block, out) reads block of
// file1 (which 1) or file2 (2), false when it cannot; onStep(step) comes before each step's
// reads. Gives the share of file1 found equal (100 when all is); step is where it stopped,
// unreadable the file that could not be read (0: none).
template <class Read, class OnStep>
int16_t comparePairSteps(int32_t file1, int32_t file2, int32_t bs, int64_t& step,
                         int32_t& unreadable, Read read, OnStep onStep) {
    const int64_t size1 = gFileSizes[file1];
    bool allEqual = true;
    int16_t found = 0;
    bool tailDone = false;
    std::string_view block1;
    std::string_view block2;
    step = 0;
    unreadable = 0;
    while (step * bs < size1) {
        onStep(step);
        // The tail check comes at step 50 whatever the blocks were read from, so that the
        // result of a pair never depends on the cache or on local copies.
        const bool tail = !tailDone && step >= kContentTailStep;
        // After the tail check every step reads the block one below its number.
        const int64_t block = tail ? -step : (tailDone ? step - 1 : step);
        if (!read(1, block, block1)) {
            unreadable = file1;
            allEqual = false;
            break;
        }
        if (!read(2, block, block2)) {
            unreadable = file2;
            allEqual = false;
            break;
        }
        if (block1 != block2) {
            allEqual = false;
            break;
        }
        const auto share = static_cast<int16_t>(
            std::floor(static_cast<double>(step) * bs / static_cast<double>(size1) * 100));
        if (share > gScanContentMatchingPercent) found = share;
        if (tail) tailDone = true;
        ++step;
    }
    return allEqual ? int16_t{100} : found;
}

// The steps of long reads a helper makes for one result (a pair comparison, a file's
// fingerprints), published as it makes them: the scan's thread shows their status lines while
// it waits for the result, as a scan on one thread shows them while it reads, and shows none
// twice. The scan's thread makes it fresh (reset) before the helper may begin; the helper then
// writes it (begin, step) while the scan's thread reads it (showNew).
class StepProgress {
  public:
    // Long reads of one result at most.
    static constexpr size_t kRanges = 4;

    StepProgress() = default;
    // Copied only while no helper works on it (a table of results made ready for a job).
    StepProgress(const StepProgress& o) { *this = o; }
    StepProgress& operator=(const StepProgress& o) {
        from_ = o.from_;
        start_ = o.start_;
        ranges_.store(o.ranges_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        count_.store(o.count_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        shown_ = o.shown_;
        return *this;
    }

    void reset() {
        ranges_.store(0, std::memory_order_relaxed);
        count_.store(0, std::memory_order_relaxed);
        shown_ = 0;
    }
    // The helper's side: a long read begins at step from (a further one beyond kRanges is not
    // published); the next step begins (its status line comes before its reads).
    void begin(int64_t from) {
        const uint32_t k = ranges_.load(std::memory_order_relaxed);
        if (k >= kRanges) return;
        from_[k] = from;
        start_[k] = count_.load(std::memory_order_relaxed);
        ranges_.store(k + 1, std::memory_order_release);
    }
    void step() {
        if (ranges_.load(std::memory_order_relaxed) == 0) return;
        count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    // The scan's thread's side: show(step) for each step published and not shown yet, in order.
    template <class Show>
    void showNew(Show show) {
        const int64_t count = count_.load(std::memory_order_acquire);
        const uint32_t ranges = ranges_.load(std::memory_order_acquire);
        for (; shown_ < count; ++shown_) {
            uint32_t k = 0;
            while (k + 1 < ranges && start_[k + 1] <= shown_) ++k;
            show(from_[k] + (shown_ - start_[k]));
        }
    }

  private:
    std::array<int64_t, kRanges> from_{};
    std::array<int64_t, kRanges> start_{};  // the count of steps published before each range
    std::atomic<uint32_t> ranges_{0};
    std::atomic<int64_t> count_{0};
    int64_t shown_ = 0;  // the scan's thread's
};

}  // namespace varnick
