#include "engine/read_pool.h"

#include <utility>

#include "engine/spin_wait.h"

namespace varnick {

ReadPool::ReadPool(int threads) {
    threads_.reserve(static_cast<size_t>(threads));
    try {
        for (int k = 0; k < threads; ++k) threads_.emplace_back([this, k] { run(k); });
    } catch (...) {
        // A thread that could not be started: the ones that were are ended before the error
        // goes on (a joinable thread must not be destroyed).
        stop();
        throw;
    }
}

ReadPool::~ReadPool() {
    finish();
    stop();
}

void ReadPool::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void ReadPool::start(size_t count, Work work, bool longItems) {
    finish();
    if (doneSize_ < count) {
        done_ = std::make_unique<std::atomic<uint32_t>[]>(count);
        doneSize_ = count;
    }
    for (size_t k = 0; k < count; ++k) done_[k].store(0, std::memory_order_relaxed);
    work_ = std::move(work);
    count_ = count;
    next_.store(0);
    // The job is open once both are set: a helper that sees the stop cleared sees the new
    // generation too (see run).
    generation_.fetch_add(1);
    stopped_.store(false);
    // Helpers that watch for work take it at once. Helpers asleep cost a system call each to
    // wake; they are woken only for jobs long enough to repay it, one for every kItemsPerWake
    // items (every one for long items), and the scan's own thread does what no helper has taken
    // when it needs it.
    const size_t wanted = longItems ? count : count / kItemsPerWake;
    if (wanted > 0 && sleeping_.load() > 0) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (size_t k = 0; k < wanted && k < static_cast<size_t>(sleeping_.load()); ++k)
            wake_.notify_one();
    }
}

bool ReadPool::await(size_t item) {
    for (;;) {
        if (const uint32_t state = done_[item].load(std::memory_order_acquire); state != 0)
            return state == 1;
        size_t next = next_.load();
        if (next > item) break;  // in a helper's hands
        if (stopped_.load()) return false;
        // Not taken yet: the scan's thread does it (and any item before it nobody took).
        if (next_.compare_exchange_weak(next, next + 1)) {
            work_(next, threads());
            done_[next].store(1, std::memory_order_release);
        }
    }
    spinUntil([&] { return done_[item].load(std::memory_order_acquire) != 0; });
    uint32_t state = done_[item].load(std::memory_order_acquire);
    while (state == 0) {
        done_[item].wait(0, std::memory_order_acquire);
        state = done_[item].load(std::memory_order_acquire);
    }
    return state == 1;
}

void ReadPool::finish() {
    stopped_.store(true);
    if (spinUntil([this] { return active_.load() == 0; })) return;
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return active_.load() == 0; });
}

void ReadPool::run(int helper) {
    uint64_t seen = 0;
    for (;;) {
        // Watches for the next job a while before it sleeps: jobs follow each other closely.
        if (!spinUntil([&] { return quit_.load() || generation_.load() != seen; })) {
            std::unique_lock<std::mutex> lock(mutex_);
            sleeping_.fetch_add(1);
            wake_.wait(lock, [&] { return quit_.load() || generation_.load() != seen; });
            sleeping_.fetch_sub(1);
        }
        if (quit_.load()) return;
        const uint64_t generation = generation_.load();
        // Joins the job, unless it is finished or another has begun meanwhile: finish() waits
        // for every helper that joined before it stopped the job, and start() clears the stop
        // only after it has set up the next one.
        active_.fetch_add(1);
        if (stopped_.load() || generation_.load() != generation) {
            leave();
            if (generation_.load() == generation) seen = generation;  // finished: wait for the next
            continue;
        }
        while (!stopped_.load(std::memory_order_relaxed)) {
            const size_t item = next_.fetch_add(1);
            if (item >= count_) break;
            work_(item, helper);
            done_[item].store(1, std::memory_order_release);
            done_[item].notify_all();
        }
        seen = generation;
        leave();
    }
}

void ReadPool::leave() {
    if (active_.fetch_sub(1) == 1) {
        const std::lock_guard<std::mutex> lock(mutex_);
        idle_.notify_all();
    }
}

}  // namespace varnick
