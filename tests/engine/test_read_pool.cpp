// The helper pool of the comparison pass: every item of a job is done exactly once, by a helper
// or by the thread that awaits it, whatever the job's length and however the helpers are
// (watching for work, asleep, busy); a finished job does no more work.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "engine/read_pool.h"

namespace varnick {
namespace {

// Jobs of many lengths one after another, the results awaited in order as the pass does: short
// jobs that wake no sleeping helper, and long ones that do.
TEST(ReadPool, EveryItemOfEveryJobIsDoneOnceAndAwaitedInOrder) {
    for (const int threads : {1, 2, 8}) {
        ReadPool pool(threads);
        const std::vector<size_t> lengths = {1, 2, 5, 31, 32, 33, 200, 1, 64, 3, 1000, 7};
        for (int round = 0; round < 20; ++round) {
            for (const size_t count : lengths) {
                std::unique_ptr<std::atomic<int>[]> times(new std::atomic<int>[count]);
                std::unique_ptr<std::atomic<int>[]> by(new std::atomic<int>[count]);
                for (size_t k = 0; k < count; ++k) times[k] = 0, by[k] = -1;
                pool.start(count, [&](size_t item, int helper) {
                    times[item].fetch_add(1);
                    by[item] = helper;
                });
                for (size_t k = 0; k < count; ++k) {
                    ASSERT_TRUE(pool.await(k))
                        << threads << " threads, item " << k << " of " << count;
                    // Done before await returned, by a helper or by this thread.
                    ASSERT_EQ(times[k].load(), 1) << k;
                    ASSERT_GE(by[k].load(), 0);
                    ASSERT_LE(by[k].load(), threads);
                }
                pool.finish();
                for (size_t k = 0; k < count; ++k) ASSERT_EQ(times[k].load(), 1) << k;
            }
        }
    }
}

// A job finished half way: the items in hand are done when finish returns, none is begun after
// it, and an item nobody took is reported as not done.
TEST(ReadPool, FinishEndsAJobHalfWay) {
    ReadPool pool(4);
    constexpr size_t kCount = 100000;
    std::atomic<size_t> begun{0};
    std::atomic<size_t> ended{0};
    pool.start(kCount, [&](size_t, int) {
        begun.fetch_add(1);
        volatile int spin = 0;
        for (int k = 0; k < 2000; ++k) spin = spin + k;
        ended.fetch_add(1);
    });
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

}  // namespace
}  // namespace varnick
