// The scan's helpers: every item of a job is done exactly once, by a helper or by the thread that
// awaits it, whatever the job's length and however the helpers are (watching for work, asleep,
// busy); a finished job does no more work; an item nobody has begun can be taken back; the
// thread that waits for an item is called back while it waits; a helper that watches for work
// dozes after a moment.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/helper_pool.h"
#include "engine/spin_wait.h"
#include "support/descriptors.h"

namespace varnick {
namespace {

// The descriptor table's slots (FDSize of /proc/self/status).
int descriptorSlots() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("FDSize:", 0) == 0) return std::stoi(line.substr(7));
    }
    return -1;
}

using test::openDescriptors;

// The table grows before the helpers exist, in one step, as far as the hard limit allows, also
// when the soft limit is lower; the soft limit is put back and no descriptor stays open. (A
// table grown while helpers run holds every thread that opens a file.)
TEST(HelperPool, TheDescriptorTableIsGrownBeforeTheHelpersStart) {
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const auto most = [&](int count) {
        return limit.rlim_max == RLIM_INFINITY
                   ? count
                   : static_cast<int>(std::min<rlim_t>(count, limit.rlim_max));
    };
    ASSERT_LT(descriptorSlots(), most(3000)) << "a test process starts with a small table";
    struct rlimit low = limit;
    low.rlim_cur = std::min<rlim_t>(200, limit.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const int open = openDescriptors();
    basReserveDescriptors(3000);
    struct rlimit after {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, low.rlim_cur);
    EXPECT_EQ(openDescriptors(), open);
    EXPECT_GE(descriptorSlots(), most(3000));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    gWalkThreads = 2;
    ASSERT_NE(basHelperPool(), nullptr);
    EXPECT_GE(descriptorSlots(), most(kReservedDescriptors));
    basReleaseHelpers();
    gWalkThreads = 0;
}

// The helpers for each number of cores the process may run on: none on one core; on more, one
// core is left to the scan's own thread (two helpers on two cores, where they still read while
// it compares), up to four readers for the walk and eight helpers for the comparison. The scan's
// thread yields while it waits only where it and the helpers outnumber the cores.
TEST(HelperPool, TheHelpersLeaveACoreToTheScansThread) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) cpus.push_back(c);
    ASSERT_GE(cpus.size(), 1u);
    struct Case {
        int cores, walk, content;
        Yields waits;
    };
    const Case cases[] = {
        {1, 1, 1, Yields::Sometimes}, {2, 2, 2, Yields::Sometimes}, {3, 2, 2, Yields::Never},
        {4, 3, 3, Yields::Never},     {5, 4, 4, Yields::Never},     {8, 4, 7, Yields::Never},
        {9, 4, 8, Yields::Never},     {16, 4, 8, Yields::Never},
    };
    int tried = 0;
    for (const Case& c : cases) {
        if (static_cast<size_t>(c.cores) > cpus.size()) continue;  // more than this machine has
        SCOPED_TRACE(c.cores);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int k = 0; k < c.cores; ++k) CPU_SET(cpus[static_cast<size_t>(k)], &some);
        ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
        basReleaseHelpers();  // the cores are asked again
        EXPECT_EQ(basWalkThreads(), c.walk);
        EXPECT_EQ(basContentThreads(), c.content);
        EXPECT_EQ(basWaitYields(basContentThreads()), c.waits);
        // More helpers than that (a test's or the benchmark's override) outnumber the cores.
        EXPECT_EQ(basWaitYields(c.cores), Yields::Sometimes);
        ++tried;
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    basReleaseHelpers();
    EXPECT_GE(tried, 1);
}

// A helper that watches for work spins only a moment and then dozes: a watch that finds no work
// costs less than half the processor time of a watch that spins throughout (dozes cost 15-26% of
// a watch's length on the machines measured, as each doze's timer costs the thread 20-25 µs on
// some), and work that comes while the helper dozes is seen a doze later, not at the watch's end.
TEST(Watching, AWatchDozesAfterAMomentAndSeesWorkThatComesMeanwhile) {
    using namespace std::chrono;
    const auto threadCpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return nanoseconds(seconds(t.tv_sec)) + nanoseconds(t.tv_nsec);
    };
    const milliseconds watch{40};
    const auto spin0 = threadCpu();
    EXPECT_FALSE(spinUntil([] { return false; }, watch, Yields::Never));
    const auto spinning = threadCpu() - spin0;
    const auto cpu0 = threadCpu();
    const auto t0 = steady_clock::now();
    EXPECT_FALSE(dozeUntil([] { return false; }, watch));
    const auto took = steady_clock::now() - t0;
    const auto cpu = threadCpu() - cpu0;
    EXPECT_GE(took, watch);
    EXPECT_LT(cpu * 2, spinning) << duration_cast<microseconds>(cpu).count() << " µs against "
                                 << duration_cast<microseconds>(spinning).count() << " µs spinning";

    // Work comes 5 ms into a watch of up to half a second.
    std::atomic<bool> work{false};
    const auto t1 = steady_clock::now();
    std::thread producer([&] {
        std::this_thread::sleep_for(milliseconds(5));
        work.store(true);
    });
    EXPECT_TRUE(dozeUntil([&] { return work.load(); }, milliseconds(500)));
    const auto seen = steady_clock::now() - t1;
    producer.join();
    EXPECT_GE(seen, milliseconds(5));
    EXPECT_LT(seen, milliseconds(250));
}

// Jobs of many lengths one after another, the results awaited in order as the pass does: short
// jobs that wake no sleeping helper, and long ones that do; items taken one at a time, or up
// to 3 or 8 at a time and prepared together (batch 0: the job without batches).
TEST(HelperItems, EveryItemOfEveryJobIsDoneOnceAndAwaitedInOrder) {
    for (const size_t batch : {size_t{0}, size_t{3}, size_t{8}}) {
        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, batch " + std::to_string(batch));
            HelperPool helpers(threads);
            HelperItems pool(helpers, threads);
            const std::vector<size_t> lengths = {1, 2, 5, 31, 32, 33, 200, 1, 64, 3, 1000, 7};
            for (int round = 0; round < 20; ++round) {
                for (const size_t count : lengths) {
                    std::unique_ptr<std::atomic<int>[]> times(new std::atomic<int>[count]);
                    std::unique_ptr<std::atomic<int>[]> by(new std::atomic<int>[count]);
                    // The helper whose preparation covered the item, while it prepared it.
                    std::unique_ptr<std::atomic<int>[]> prepared(new std::atomic<int>[count]);
                    for (size_t k = 0; k < count; ++k) times[k] = 0, by[k] = -1, prepared[k] = -1;
                    // Preparations begun and not ended, by helper; a count outside 0..1 is wrong.
                    std::vector<std::atomic<int>> open(static_cast<size_t>(threads) + 1);
                    std::atomic<int> wrong{0};
                    // A short job is taken one item at a time, so that each helper still has
                    // four batches to take; it is prepared by nobody.
                    const size_t taken =
                        std::min(batch, count / (4 * static_cast<size_t>(threads)));
                    const bool batched = taken >= 2;
                    const auto work = [&](size_t item, int helper) {
                        times[item].fetch_add(1);
                        by[item] = helper;
                        if (helper < threads && batched &&
                            (prepared[item].load() != helper ||
                             open[static_cast<size_t>(helper)].load() != 1))
                            wrong.fetch_add(1);
                    };
                    if (batch == 0) {
                        pool.start(count, work);
                    } else {
                        pool.start(count, work, batch, [&](size_t first, size_t n, int helper) {
                            std::atomic<int>& o = open[static_cast<size_t>(helper)];
                            if (o.fetch_add(n == 0 ? -1 : 1) != (n == 0 ? 1 : 0))
                                wrong.fetch_add(1);
                            if (!batched || n > taken) wrong.fetch_add(1);
                            for (size_t k = first; k < first + n; ++k) prepared[k] = helper;
                        });
                    }
                    for (size_t k = 0; k < count; ++k) {
                        ASSERT_TRUE(pool.await(k)) << "item " << k << " of " << count;
                        // Done before await returned, by a helper or by this thread.
                        ASSERT_EQ(times[k].load(), 1) << k;
                        ASSERT_GE(by[k].load(), 0);
                        ASSERT_LE(by[k].load(), threads);
                    }
                    pool.finish();
                    for (size_t k = 0; k < count; ++k) ASSERT_EQ(times[k].load(), 1) << k;
                    ASSERT_EQ(wrong.load(), 0) << count << " items";
                    for (const std::atomic<int>& o : open) ASSERT_EQ(o.load(), 0);
                }
            }
        }
    }
}

// A job of small items taken in batches: while the item it awaits is in a helper's hands, the
// awaiting thread does later items nobody has begun, one at a time and prepared as a helper's
// (it is helper number threads()), instead of only watching.
TEST(HelperItems, TheAwaitingThreadDoesLaterItemsWhileTheOneItAwaitsIsInHand) {
    constexpr int kThreads = 2;
    constexpr size_t kCount = 256;
    HelperPool helpers(kThreads);
    HelperItems pool(helpers, kThreads);
    std::unique_ptr<std::atomic<int>[]> by(new std::atomic<int>[kCount]);
    for (size_t k = 0; k < kCount; ++k) by[k] = -1;
    std::atomic<size_t> done{0};
    std::atomic<int> largestPreparedByAwaiting{0};
    const auto work = [&](size_t item, int helper) {
        by[item] = helper;
        // The first item is held until every item outside its batch of 8 is done (10 s at
        // most, if that never comes); the others take a little while each.
        const auto until =
            std::chrono::steady_clock::now() +
            (item == 0 ? std::chrono::microseconds(10'000'000) : std::chrono::microseconds(100));
        while (std::chrono::steady_clock::now() < until && (item != 0 || done.load() < kCount - 8))
            std::this_thread::yield();
        done.fetch_add(1);
    };
    pool.start(kCount, work, 8, [&](size_t, size_t n, int helper) {
        if (helper == kThreads)
            largestPreparedByAwaiting =
                std::max(largestPreparedByAwaiting.load(), static_cast<int>(n));
    });
    // Item 0 is a helper's as soon as one takes the first batch.
    while (by[0].load() < 0) std::this_thread::yield();
    ASSERT_LT(by[0].load(), kThreads);
    ASSERT_TRUE(pool.await(0));
    size_t mine = 0;
    for (size_t k = 0; k < kCount; ++k) {
        ASSERT_TRUE(pool.await(k));
        if (by[k].load() == kThreads) ++mine;
    }
    pool.finish();
    EXPECT_GT(mine, 0u);
    EXPECT_EQ(largestPreparedByAwaiting.load(), 1);
}

// A job finished half way: the items in hand are done when finish returns, none is begun after
// it, and an item nobody took is reported as not done.
TEST(HelperItems, FinishEndsAJobHalfWay) {
    for (const size_t batch : {size_t{0}, size_t{4}}) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        HelperPool helpers(4);
        HelperItems pool(helpers, 4);
        constexpr size_t kCount = 100000;
        std::atomic<size_t> begun{0};
        std::atomic<size_t> ended{0};
        const auto work = [&](size_t, int) {
            begun.fetch_add(1);
            volatile int spin = 0;
            for (int k = 0; k < 2000; ++k) spin = spin + k;
            ended.fetch_add(1);
        };
        if (batch == 0) {
            pool.start(kCount, work);
        } else {
            pool.start(kCount, work, batch, [](size_t, size_t, int) {});
        }
        ASSERT_TRUE(pool.await(10));
        pool.finish();
        const size_t after = begun.load();
        EXPECT_EQ(ended.load(), after);  // nothing left in hand
        EXPECT_LT(after, kCount);
        EXPECT_FALSE(pool.await(kCount - 1));
        EXPECT_EQ(begun.load(), after);  // nor begun since
        // The pool takes the next job as usual.
        std::atomic<int> done{0};
        pool.start(40, [&](size_t, int) { done.fetch_add(1); });
        for (size_t k = 0; k < 40; ++k) ASSERT_TRUE(pool.await(k));
        pool.finish();
        EXPECT_EQ(done.load(), 40);
    }
}

// An item that no helper has begun is given back to the thread that asks for it: no helper does
// it then, and the job's other items are done as usual. One in a helper's hands is not.
TEST(HelperItems, AnItemNobodyHasBegunCanBeTakenBack) {
    HelperPool helpers(2);
    HelperItems pool(helpers, 2);
    constexpr size_t kCount = 64;
    std::unique_ptr<std::atomic<int>[]> times(new std::atomic<int>[kCount]);
    for (size_t k = 0; k < kCount; ++k) times[k] = 0;
    std::atomic<bool> release{false};
    pool.start(kCount, [&](size_t item, int) {
        times[item].fetch_add(1);
        if (item == 0)
            while (!release.load()) std::this_thread::yield();
    });
    // Item 0 is in a helper's hands (or this thread's): it cannot be taken back.
    while (times[0].load() == 0) std::this_thread::yield();
    EXPECT_FALSE(pool.claim(0));
    const bool tookLast = pool.claim(kCount - 1);
    release = true;
    for (size_t k = 0; k + 1 < kCount; ++k) ASSERT_TRUE(pool.await(k));
    pool.finish();
    if (tookLast) {
        EXPECT_EQ(times[kCount - 1].load(), 0);
    } else {
        EXPECT_EQ(times[kCount - 1].load(), 1);
    }
    for (size_t k = 0; k + 1 < kCount; ++k) EXPECT_EQ(times[k].load(), 1) << k;
}

// While the thread that awaits an item waits for a helper, it is called back now and then (to
// show the helper's progress and let window events run), and once more when the item is done.
TEST(HelperItems, TheWaitingThreadIsCalledBackWhileItWaits) {
    HelperPool helpers(2);
    HelperItems pool(helpers, 2);
    std::atomic<bool> begun{false};
    std::atomic<bool> release{false};
    pool.start(
        1,
        [&](size_t, int) {
            begun = true;
            while (!release.load()) std::this_thread::yield();
        },
        true);
    while (!begun.load()) std::this_thread::yield();
    int calls = 0;
    ASSERT_TRUE(pool.await(0, [&] {
        if (++calls == 5) release = true;
    }));
    pool.finish();
    EXPECT_GE(calls, 6);  // five while it waited, one when the item was done
}

// Jobs of another kind on the same threads: a job hands out work as it comes (as the walk's
// readers take requests) and is closed; the numbered items that follow are all done.
TEST(HelperPool, JobsOfEveryKindRunOnTheSameThreads) {
    HelperPool helpers(4);
    struct Queue final : HelperPool::Job {
        std::atomic<int> left{0};
        std::atomic<int> done{0};
        bool runOne(int) override {
            int n = left.load();
            while (n > 0 && !left.compare_exchange_weak(n, n - 1)) {
            }
            if (n <= 0) return false;
            done.fetch_add(1);
            return true;
        }
        int helpers() const override { return 4; }
    } queue;
    helpers.open(&queue);
    for (int round = 0; round < 50; ++round) {
        queue.left.fetch_add(3);
        helpers.signal(1);
        while (queue.done.load() < 3 * (round + 1)) std::this_thread::yield();
    }
    helpers.close();
    EXPECT_EQ(queue.done.load(), 150);

    HelperItems items(helpers, 4);
    std::atomic<int> done{0};
    items.start(100, [&](size_t, int) { done.fetch_add(1); });
    for (size_t k = 0; k < 100; ++k) ASSERT_TRUE(items.await(k));
    items.finish();
    EXPECT_EQ(done.load(), 100);
}

// A job of fewer helpers than the pool (the walk's readers) leaves the others asleep; the next
// job opened has every helper: four pieces of work that each wait for four different helpers
// all end.
// A job of pieces for the helpers numbered below n: each piece records who took it; with
// waitForAll a piece is done only once all four helpers have taken one (5 s at most).
struct Pieces final : HelperPool::Job {
    explicit Pieces(int helpers) : n(helpers) {}
    std::atomic<int> n;
    std::atomic<int> left{0};
    std::atomic<int> done{0};
    std::atomic<unsigned> who{0};  // a bit for each helper that took a piece
    bool waitForAll = false;
    bool runOne(int helper) override {
        if (helper >= n.load()) return false;
        int k = left.load();
        while (k > 0 && !left.compare_exchange_weak(k, k - 1)) {
        }
        if (k <= 0) return false;
        // The job may have shrunk between the look at n and the take: a helper beyond it puts
        // the piece back (the take orders this look after the shrink that came before the piece)
        // for the next signal.
        if (helper >= n.load()) {
            left.fetch_add(1);
            return false;
        }
        who.fetch_or(1u << helper);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waitForAll && who.load() != 0xFu && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        done.fetch_add(1);
        return true;
    }
    int helpers() const override { return n.load(); }
};

TEST(HelperPool, HelpersLeftOutOfAJobTakePartInTheNext) {
    HelperPool helpers(4);
    Pieces one(1);
    helpers.open(&one);
    for (int round = 0; round < 20; ++round) {
        one.left.fetch_add(1);
        helpers.signal(4);
        while (one.done.load() < round + 1) std::this_thread::yield();
    }
    helpers.close();
    EXPECT_EQ(one.who.load(), 1u);

    Pieces all(4);
    all.waitForAll = true;
    all.left = 4;
    helpers.open(&all);
    helpers.signal(4);
    while (all.done.load() < 4) std::this_thread::yield();
    helpers.close();
    EXPECT_EQ(all.who.load(), 0xFu);
}

// A job that takes more helpers while it is open (admit) has the helpers it left out join it;
// one that takes fewer again has those beyond leave it (they take no more of its work).
TEST(HelperPool, AJobThatTakesMoreHelpersIsJoinedByThoseItLeftOut) {
    HelperPool helpers(4);
    Pieces job(1);
    const auto rounds = [&](int count) {
        for (int round = 0; round < count; ++round) {
            const int before = job.done.load();
            job.left.fetch_add(1);
            // Signalled again until done: a piece put back by a helper the job left out waits
            // for a signal, as work a producer adds does.
            while (job.done.load() < before + 1) {
                helpers.signal(4);
                std::this_thread::yield();
            }
        }
    };
    helpers.open(&job);
    rounds(20);
    EXPECT_EQ(job.who.load(), 1u);

    // Four pieces that each wait for all four helpers: done only when every helper joined.
    job.n = 4;
    helpers.admit();
    job.waitForAll = true;
    const int before = job.done.load();
    job.left = 4;
    helpers.signal(4);
    while (job.done.load() < before + 4) std::this_thread::yield();
    EXPECT_EQ(job.who.load(), 0xFu);

    job.waitForAll = false;
    job.n = 1;
    job.who = 0;
    rounds(20);
    helpers.close();
    EXPECT_EQ(job.who.load(), 1u);
}

}  // namespace
}  // namespace varnick
