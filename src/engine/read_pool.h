// Helper threads that read files for the comparison pass.
//
// Contract: the scan's own thread hands out a numbered list of work and takes the results in the
// list's order; the helpers only read files and fill in results of their own. An item no helper
// has taken when the scan's thread needs it is done by that thread, the same way (into the
// item's result, as helper number threads()), so that it never waits for a helper to wake.
// Everything else (the tables, the log, the windows, status lines, pause and abort) stays with
// the scan's thread, which applies each result where the single-threaded pass would have done
// the work. A stop makes the helpers finish the item in hand and take no more; results not yet
// taken are then dropped, so the scan stands where the single-threaded pass would stand.
//
// Why: a scan of many small files spends its time in system calls (open, read, close) made one
// after another; several threads making them at once use the machine's cores and the storage's
// queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace varnick {

class ReadPool {
  public:
    // work(item, helper): does item on helper number helper (0..threads - 1), or on the thread
    // that awaits it (helper number threads()), when no helper had taken it yet.
    using Work = std::function<void(size_t item, int helper)>;

    explicit ReadPool(int threads);
    ~ReadPool();
    ReadPool(const ReadPool&) = delete;
    ReadPool& operator=(const ReadPool&) = delete;

    int threads() const { return static_cast<int>(threads_.size()); }

    // Hands items 0..count - 1 to the helpers, lowest first, and returns at once. The work
    // function and what it reads must stay valid until finish(). longItems: each item may take
    // long (a comparison of large files), so every sleeping helper is woken for it.
    void start(size_t count, Work work, bool longItems = false);
    // Waits until item is done; true then. An item no helper has taken yet (the helpers may be
    // busy, or asleep for a short job) is done by the calling thread, and so is any item before
    // it nobody took. False after finish() for an item nobody took.
    bool await(size_t item);
    // Stops handing out items and returns when the items in hand are done.
    void finish();

  private:
    // A job of fewer items than this wakes no sleeping helper; a longer one one for each
    // kItemsPerWake items.
    static constexpr size_t kItemsPerWake = 32;

    void run(int helper);
    void leave();
    // Ends and joins the threads.
    void stop();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    // The job: set while no helper is in it (stopped_), then opened by a new generation.
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> stopped_{true};
    std::atomic<bool> quit_{false};
    std::atomic<int> active_{0};    // helpers in the job
    std::atomic<int> sleeping_{0};  // helpers asleep on wake_
    Work work_;
    size_t count_ = 0;
    std::atomic<size_t> next_{0};
    std::unique_ptr<std::atomic<uint32_t>[]> done_;  // 1 when done
    size_t doneSize_ = 0;
};

// Finishes the work handed out to a pool when it goes out of scope, also when an error leaves
// the scope: the helpers must be done with what the work refers to before it is gone.
class FinishWork {
  public:
    explicit FinishWork(ReadPool* pool) : pool_(pool) {}
    ~FinishWork() {
        if (pool_ != nullptr) pool_->finish();
    }
    FinishWork(const FinishWork&) = delete;
    FinishWork& operator=(const FinishWork&) = delete;

  private:
    ReadPool* pool_;
};

}  // namespace varnick
