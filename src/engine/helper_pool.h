// The helper threads of a scan, and the one written contract of every thread in the program.
//
// THREADS
// - The scan's thread is the window's thread. A scan runs inside a window event (Start, the
//   unattended run, the directory match's load), and the scan lets window events run inside it
//   (basDoEvents, called by basUpdateStatusFields and at the points the comparison names; with
//   the program's pace, at most once a pace, progress.h): only there do clicks on Pause and
//   Abort arrive, and they only set gRunState. The tables, the log,
//   the settings, the windows, every status line, and every check of Pause and Abort
//   (basCheckRunState) belong to this thread alone.
// - Helper threads (HelperPool, below): made at the first work of a walk or a comparison pass
//   and ended with the pass (basReleaseHelpers), or with the scan when it stops after its walk,
//   so that no helper outlives the scan it serves. The walk's helpers sleep through the sorting
//   that follows it and read for the comparison: on one of the virtual machines measured, each
//   thread made and ended cost about 0.2 ms of processor time. They
//   do work the scan's thread hands out through one job at a time (HelperPool::Job): reading
//   directories ahead of the walk (walk_readers.h), reading files and comparing them ahead of
//   the comparison pass (read_ahead.h, content_classes.h). With slow media, or on one core,
//   there are none and the scan's thread does everything.
// - The handles' closer (dir_handles.cpp): made at the end of a comparison pass that held many
//   directory handles, it closes them (and frees what recorded them) while the scan's thread
//   goes on, and puts the descriptor limit back; it touches nothing else. It is joined before
//   the handles are used again and at the end of the scan (basAwaitDirHandlesClosed).
// - The save's flushers (flushTogether, replacing_file.h): at the end of a scan, once the scan's
//   thread has written the new lists files and profile, each but the last is written out and
//   flushed to disk on a thread of its own, touching nothing but that file; all are joined
//   before any file is put in place, on the scan's thread.
//
// WHAT HELPERS MAY TOUCH
// - Read without a lock: the file table's names, sizes and directory numbers (gFileNames,
//   gFileSizes, gFileDirNums), the directory table's paths, kinds and parents (gDirList), and
//   the values a scan fixes at its start (gScanFileBufferSize, gScanContentMatchingPercent,
//   gFileTypesList through the walk's filter). No table a helper reads is resized or rewritten
//   while helpers run: the walk's readers read no table (the walk adds rows on its own thread),
//   and the comparison pass adds no row and only marks files (gFileInfo's match number and
//   status) that no helper's work in hand reads.
// - Written: only what the job gave the helper (a result slot, a listing, a counter of its
//   own) and the shared caches that say so (the directory handles: a handle the cache has is
//   held through an atomic count, and the cache changes under its own spin lock: spin_wait.h
//   says why that one lock spins). A directory reader asks the handles, through an atomic,
//   whether the walk still keeps walked directories' descriptors, and then leaves its listing's
//   descriptor to the walk instead of closing it.
// - Never: the log, a message box, a status line, the block cache, local copies, archive
//   extraction, gRunState. What a helper would have logged or counted is kept with its result
//   and applied by the scan's thread when it takes the result, where a scan on one thread
//   would have done it.
//
// WAITING, PAUSE AND ABORT
// - The scan's thread takes results in the order a scan on one thread makes them. When it needs
//   a result a helper has not finished, it waits, and while it waits it shows the status lines
//   of the steps the helper has reached (and so lets window events run) as a scan on one thread
//   shows them while it reads: the same lines in the same order (HelperItems::await and its
//   progress). Besides, a long read on this thread and every wait for a helper or a directory
//   reader let window events run at the pace the program sets (basRunEventsWhenDue, progress.h),
//   with the details shown or hidden, however long the helper takes for its next step; without
//   windows no pace is set and events run only with the status lines.
// - Work nobody has begun when the scan's thread needs it is done by that thread itself; while
//   it waits for an item of a job of small items (taken in batches), it does later items nobody
//   has begun, one at a time, as a helper would (HelperItems::awaitUntil).
// - Pause and Abort are checked only by the scan's thread, at the points a scan on one thread
//   checks them: in the walk before every entry, after every sub-directory and include entry; in
//   the comparison before every group and every primary, and every 64 files while a large
//   group's classes are read. A stop makes the helpers finish the work in hand and take no more;
//   results not taken are dropped, so the scan stands where a scan on one thread stands.
//
// Why helpers at all: a scan's time goes to system calls (open, read, stat, getdents) made one
// after another; several threads making them at once use the machine's cores and the storage's
// queue. Why one pool: walk and comparison never run at once, and one set of threads with one
// way of waiting for work is one thing to reason about.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/spin_wait.h"

namespace varnick {

// The threads of the scan's helpers, and how they wait for work: a helper that runs out of
// work watches for more for a short while, spinning a moment and then dozing (spin_wait.h: work
// follows work closely, and the thread that hands it to a helper that watches makes no system
// call), then sleeps until a producer wakes it. A producer wakes sleeping helpers only for work
// that repays the wake-up: the job says how many it wants (wake). A helper that the open job leaves
// out (Job::helpers) sleeps until the next job opens.
class HelperPool {
  public:
    // Work that helpers take from while it is open. Called by helpers without the pool's lock.
    class Job {
      public:
        virtual ~Job() = default;
        // Does one piece of work on helper `helper` (0..threads - 1); false when none is there
        // to take now.
        virtual bool runOne(int helper) = 0;
        // Helpers numbered this or above take no work from the job.
        virtual int helpers() const = 0;
    };

    explicit HelperPool(int threads);
    ~HelperPool();
    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;

    int threads() const { return static_cast<int>(threads_.size()); }

    // Opens job (the scan's thread; one job at a time). The job must stay valid until close().
    void open(Job* job);
    // Tells the helpers that work is there: those that watch take it; up to wakeUp sleeping
    // ones are woken for it.
    void signal(size_t wakeUp);
    // Closes the open job: no helper takes work from it any more, and none is in it on return.
    void close();
    // The open job takes more helpers than it did (its helpers() grew): those it left out join
    // it at the next signal.
    void admit();

  private:
    void run(int helper);
    void leave();
    // Ends and joins the threads.
    void stop();

    std::vector<std::thread> threads_;
    // What watching helpers read, written only by a signal, a job's opening and closing, and
    // the end (kCacheLine).
    alignas(kCacheLine) std::atomic<uint64_t> signals_{0};  // a change means new work
    std::atomic<Job*> job_{nullptr};
    std::atomic<bool> quit_{false};
    std::atomic<uint64_t> opened_{0};  // counts the jobs opened
    // Written by every helper that joins or leaves a job.
    alignas(kCacheLine) std::atomic<int> active_{0};  // helpers in the job
    alignas(kCacheLine) std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::atomic<int> sleeping_{0};     // helpers asleep on wake_
    std::condition_variable nextJob_;  // helpers the open job leaves out sleep on it
    std::atomic<int> leftOut_{0};      // and count here (Job::helpers)
};

// The helpers of the scan (made at first use, with basHelperThreads() threads); nullptr when
// the scan's thread works alone (slow media, one core, threads that could not be made).
HelperPool* basHelperPool();
// Ends the helpers: at the end of a comparison pass and of a scan, and at a reset.
void basReleaseHelpers();

// Threads at most: for the comparison more gain nothing measurable (bench/). The walk begins
// with half as many readers, takes up to kMostWalkHelpers while its readers fall behind, and
// down to two while they only watch for work (ReaderCount, walk_readers.h): where the walk's own
// thread paces it (directories of many files, chains of directories) more readers only watch for
// work (tree j: 20% more processor time for the same walk; b: 30%). Where the directories are
// many and small, six readers walked faster than four on one virtual machine (100,000 files in
// 25,250 directories: 0.135 s against 0.172 s, the same processor time), but not on another,
// whose threads pay more for every sleep and wake-up: there six took 10-20% more processor time
// for the same walk or a slower one (0.19 s against 0.16 s). So the walk steps up no further
// than its usual count.
inline constexpr int kMaxHelpers = 8;
inline constexpr int kMaxWalkHelpers = 4;
inline constexpr int kMostWalkHelpers = 4;

// How the scan's thread watches while it waits for a helper's result or a reader's listing
// (spin_wait.h): it yields now and then only when it and the helpers of the job outnumber the
// cores the process may run on, so that a helper with the work in hand gets a core. Elsewhere a
// yield can only give the core to another program, which on a busy machine kept the scan's
// thread off it for that program's time slice at every wait: 10,000 small files while 8 other
// programs kept every core busy took 0.55 s yielding and 0.23 s without (one fewer helper, so
// that none is left without a core).
Yields basWaitYields(int helpers);

// Grows the process's descriptor table, once, so that descriptors below count (at most the
// descriptor limit) fit in it. Why: the kernel grows the table of a process of several threads
// by waiting for every processor to pass a quiescent point, and every thread that opens or
// closes a file meanwhile waits too: on the virtual machines measured each growth (64, 128, ...
// 4096 descriptors, as the directory handles fill) held all helpers for 5-15 ms, which was half
// of a scan of 10,000 small files. A table grown before the threads start, or grown once in one
// step, never shrinks. The helper pool reserves kReservedDescriptors before it makes its threads.
// count is taken down to the hard descriptor limit; the soft one is raised that far for the
// moment of the growth and put back (the directory handles may raise it later, and then find the
// table grown).
void basReserveDescriptors(int count);
// The descriptors a scan may hold at most: the directory handles' cache (up to 8192 handles,
// at most half of the limit) and as many again.
inline constexpr int kReservedDescriptors = 16384;
// Set by tests and the benchmark: the threads that read directories for the walk
// (gWalkThreads, its usual count; gMostWalkThreads while its readers fall behind, else as many;
// two while they watch) and files for the comparison (gContentThreads); 0: basHelperThreads' own
// count.
extern int gWalkThreads;
extern int gMostWalkThreads;
extern int gContentThreads;
// The threads the walk and the comparison read with, in one order of overrides: 1 with slow
// media (reading several places of one slow disk at once only moves its head back and forth);
// else the override when set; else one per core the process may run on but the one the scan's
// own thread runs on (two on two cores, none on one), at most kMaxWalkHelpers for the walk and
// kMaxHelpers for the comparison. The pool has as many threads as the larger of
// the two; the helpers a job leaves out sleep until the next job opens.
int basWalkThreads();
int basContentThreads();
// The readers the walk may take while its readers fall behind: gMostWalkThreads, else
// gWalkThreads when set, else as basWalkThreads with kMostWalkHelpers.
int basMostWalkThreads();

// Numbered work on the helper pool: the scan's thread hands out items 0..count - 1 and takes
// their results in that order; helpers take the items lowest first. An item that no helper has
// begun when the scan's thread needs it is done by that thread (await) or taken back for it to
// do its own way (claim).
class HelperItems final : public HelperPool::Job {
  public:
    // work(item, helper): does item on helper number helper, or on the thread that awaits it
    // (helper number threads()).
    using Work = std::function<void(size_t item, int helper)>;
    // While the scan's thread waits for an item, it calls this now and then (about every
    // kWaitSlice), and once more when the item is done: it shows the status lines of the steps
    // the helper has reached.
    using Waiting = std::function<void()>;
    static constexpr std::chrono::milliseconds kWaitSlice{5};

    HelperItems(HelperPool& pool, int helpers)
        : pool_(pool), helpers_(helpers), waitYields_(basWaitYields(helpers)) {}
    ~HelperItems() override { finish(); }
    HelperItems(const HelperItems&) = delete;
    HelperItems& operator=(const HelperItems&) = delete;

    // The thread that awaits items is helper number threads().
    int threads() const { return helpers_; }

    // prefetch(first, n, helper): a helper is about to do items first..first + n - 1 (those the
    // awaiting thread has not taken meanwhile), and may prepare them together; called with n 0
    // once they are done.
    using Prefetch = std::function<void(size_t first, size_t n, int helper)>;

    // Hands items 0..count - 1 to the helpers and returns at once. The work and what it reads
    // must stay valid until finish(). longItems: each item may take long (a comparison of large
    // files): every sleeping helper is woken for it; else one per kItemsPerWake items.
    void start(size_t count, Work work, bool longItems = false);
    // The same, a helper taking several items at a time and preparing them together
    // (prefetch): up to `most`, fewer in a short job, so that each helper still has four batches
    // to take and the work stays evenly shared; one item at a time, with no preparation, where
    // that leaves fewer than two.
    void start(size_t count, Work work, size_t most, Prefetch prefetch);
    // Waits until item is done; true then. An item no helper has begun (the helpers may be busy,
    // or asleep for a short job) is done by the calling thread, as is any item before it that
    // nobody began. False after finish() for an item nobody did.
    bool await(size_t item, const Waiting& waiting = {});
    // The same, but returns as soon as reached() holds (a helper has published a part of the
    // item's result; it calls wakeWaiter then), or when the item is done. True unless the item
    // was not done and will not be.
    bool awaitUntil(size_t item, const std::function<bool()>& reached, const Waiting& waiting);
    // Called by a helper that has published a part of item's result: wakes the scan's thread if
    // it sleeps for the item.
    void wakeWaiter(size_t item);
    // Takes item back when no helper has begun it: true, and it will not be done (the caller
    // does the work its own way). False when a helper has it or is done with it.
    bool claim(size_t item);
    // Stops handing out items and returns when the items in hand are done.
    void finish();

    bool runOne(int helper) override;
    int helpers() const override { return helpers_; }

  private:
    // A job of fewer items than this wakes no sleeping helper; a longer one one for each
    // kItemsPerWake items.
    static constexpr size_t kItemsPerWake = 32;

    // Gives item to the first that asks: a helper, the awaiting thread, or claim.
    bool take(size_t item) { return !taken_[item].exchange(1, std::memory_order_acq_rel); }
    void markDone(size_t item);
    void startItems(size_t count, Work work, bool longItems);
    // Does the next `batch` items nobody has begun (prepared together) on helper `helper`;
    // false when there were none.
    bool runBatch(int helper, size_t batch);

    // Fixed while a job runs, read by every helper at every item.
    HelperPool& pool_;
    const int helpers_;
    const Yields waitYields_;  // how the awaiting thread watches
    bool open_ = false;
    std::atomic<bool> stopped_{true};
    Work work_;
    Prefetch prefetch_;
    size_t batch_ = 1;
    size_t count_ = 0;
    std::unique_ptr<std::atomic<uint32_t>[]> taken_;  // 1 once someone has it
    std::unique_ptr<std::atomic<uint32_t>[]> done_;   // 1 when done
    size_t size_ = 0;
    // Moved on by every helper that takes items (kCacheLine).
    alignas(kCacheLine) std::atomic<size_t> next_{0};
    // The item the scan's thread sleeps for (+1; 0: none), and its wake-up.
    alignas(kCacheLine) std::atomic<size_t> sleeper_{0};
    std::mutex mutex_;
    std::condition_variable doneWake_;
};

// Work of fewer items than this is done by the scan's own thread: handing it out costs more
// than it gains.
inline constexpr size_t kContentHelpersFrom = 16;

// The numbered work of the comparison pass on the helpers (made with the pool); nullptr when
// the scan's thread reads alone.
HelperItems* basContentHelpers();

// Finishes the work handed out when it goes out of scope, also when an error leaves the scope:
// the helpers must be done with what the work refers to before it is gone.
class FinishWork {
  public:
    explicit FinishWork(HelperItems* items) : items_(items) {}
    ~FinishWork() {
        if (items_ != nullptr) items_->finish();
    }
    FinishWork(const FinishWork&) = delete;
    FinishWork& operator=(const FinishWork&) = delete;

  private:
    HelperItems* items_;
};

}  // namespace varnick
