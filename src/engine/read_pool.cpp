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

void ReadPool::start(size_t count, Work work) {
    finish();
    if (doneSize_ < count) {
        done_ = std::make_unique<std::atomic<uint32_t>[]>(count);
        doneSize_ = count;
    }
    for (size_t k = 0; k < count; ++k) done_[k].store(0, std::memory_order_relaxed);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        work_ = std::move(work);
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        stop_.store(false, std::memory_order_relaxed);
        busy_.store(static_cast<int>(threads_.size()));
        generation_.fetch_add(1);
    }
    wake_.notify_all();
}

bool ReadPool::await(size_t item) {
    spinUntil([&] { return done_[item].load(std::memory_order_acquire) != 0; });
    uint32_t state = done_[item].load(std::memory_order_acquire);
    while (state == 0) {
        done_[item].wait(0, std::memory_order_acquire);
        state = done_[item].load(std::memory_order_acquire);
    }
    return state == 1;
}

void ReadPool::finish() {
    stop_.store(true, std::memory_order_relaxed);
    if (spinUntil([this] { return busy_.load() == 0; })) return;
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return busy_ == 0; });
}

void ReadPool::run(int helper) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        // Watches for the next job a while before it sleeps: jobs follow each other closely.
        lock.unlock();
        spinUntil([&] { return quit_.load() || generation_.load() != seen; });
        lock.lock();
        wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        lock.unlock();
        while (!stop_.load(std::memory_order_relaxed)) {
            const size_t item = next_.fetch_add(1, std::memory_order_relaxed);
            if (item >= count_) break;
            work_(item, helper);
            done_[item].store(1, std::memory_order_release);
            done_[item].notify_all();
        }
        lock.lock();
        // Items nobody will do are marked given up, so that nothing waits on them. The count
        // of busy helpers drops last: finish() may return as soon as it reads 0.
        if (busy_.load() == 1) {
            const size_t from = std::min(next_.load(std::memory_order_relaxed), count_);
            for (size_t k = from; k < count_; ++k) {
                done_[k].store(2, std::memory_order_release);
                done_[k].notify_all();
            }
        }
        if (busy_.fetch_sub(1) == 1) idle_.notify_all();
    }
}

}  // namespace varnick
