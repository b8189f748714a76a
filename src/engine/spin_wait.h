// Waiting a short while for another thread without going to sleep.
//
// Why: the scan hands its helper threads work every few dozen microseconds (a directory to
// read, a step of a group, the next groups' files). A thread that sleeps on a condition
// variable or a futex has to be woken by a system call of the thread that hands it the work,
// and on the virtual machines measured each such wake-up cost that thread 10-20 microseconds:
// more than the work it handed out. So a thread that runs out of work first watches for more
// for a bounded time, and only then sleeps; a thread that hands out work to threads that are
// watching makes no system call at all (notifying a condition variable that no thread sleeps on
// is a check of a counter). A helper that watches yields the processor now and then, so that on
// a machine of fewer cores than threads the thread with the work in hand gets to run. The scan's
// own thread, waiting for a helper's result or a reader's listing, yields only where the scan's
// threads outnumber the cores (basWaitYields, helper_pool.h, says why).
//
// A helper watches by spinning only for the first few microseconds, and then dozes: it looks
// again after each short timed sleep (dozeUntil). Spinning costs the whole time in processor
// time; a doze costs a few microseconds of it (the sleep's system call and the timer's wake-up,
// on the helper's own core; 20-25 µs on a virtual machine whose timers are costly, a quarter of
// the doze's length), and the thread that hands out work still makes no system call. With
// helpers that spun for the whole watch, the watches were a fifth of a scan's processor time on
// a copy of /usr/share and of 10,000 small files in 2,525 directories, mostly watches that found
// work after 10-50 microseconds.
#pragma once

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

namespace varnick {

// How long a thread watches for work before it sleeps.
inline constexpr std::chrono::microseconds kSpinBudget{200};
// How long a helper watches when its last watch ended in sleep: where work comes in bursts with
// long gaps between them (the groups of a comparison pass, each followed by the scan thread's
// own work on it), full watches after every burst were processor time spent for nothing (a scan
// of 100,000 small files: of the comparison pass's 1,301 watches, 1,294 ended in sleep, 0.26 s
// of the scan's 1.6 s). A watch that finds work makes the next one full again.
inline constexpr std::chrono::microseconds kShortSpinBudget{20};

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Whether a thread that watches gives its processor away now and then.
enum class Yields { Sometimes, Never };

// The size of the processor's cache line. Values that threads watching for work read over and
// over are kept apart from values other threads write often (locks, counters): each write takes
// the whole line away from every core that holds it, and each watcher then misses in its cache.
inline constexpr std::size_t kCacheLine = 64;

// Calls ready() until it returns true or the budget has passed; ready()'s last answer.
template <class Ready>
bool spinUntil(Ready&& ready, std::chrono::microseconds budget = kSpinBudget,
               Yields yields = Yields::Sometimes) {
    if (ready()) return true;
    const auto end = std::chrono::steady_clock::now() + budget;
    for (unsigned k = 1;; ++k) {
        if (k % 16 == 0) {
            if (yields == Yields::Sometimes) std::this_thread::yield();
            if (std::chrono::steady_clock::now() >= end) return ready();
        } else {
            cpuRelax();
        }
        if (ready()) return true;
    }
}

// How long a helper spins before it dozes, and how long each doze lasts. Measured on bench/
// trees, against spinning throughout: 5 µs of spinning and dozes of 20 µs took 16-19% less
// processor time on j (a copy of /usr/share) and l (10,000 small files in 2,525 directories), 9%
// less on k (100,000 in 25,250), 4-7% less on d (30,000 small files) and the larger trees, for
// the same wall time; dozes of 10 µs took 6% more processor time than those of 20 µs (more
// wake-ups), dozes of 50 µs looked slower on tree j (+9 ms of 0.18 s).
inline constexpr std::chrono::microseconds kSpinBeforeDoze{5};
inline constexpr std::chrono::microseconds kDoze{20};

// As spinUntil, but after kSpinBeforeDoze the thread sleeps kDoze between looks. The caller's
// timer slack lengthens each doze (50 µs by default on Linux): helper threads set theirs to
// 1 µs (helper_pool.cpp).
template <class Ready>
bool dozeUntil(Ready&& ready, std::chrono::microseconds budget) {
    const auto spin = std::min(budget, kSpinBeforeDoze);
    if (spinUntil(ready, spin)) return true;
    const auto end = std::chrono::steady_clock::now() + (budget - spin);
    const struct timespec doze { 0, std::chrono::nanoseconds(kDoze).count() };
    for (;;) {
        ::nanosleep(&doze, nullptr);
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= end) return ready();
    }
}

// A lock for sections of a few table operations that helpers enter whenever a file they open
// has no directory handle yet (the directory handles, dir_handles.cpp): a thread that finds it
// taken watches for it instead of sleeping in the kernel. Measured on bench/ tree b (200,000
// files, 8 helpers), when every open of a file took it: with std::mutex the helpers made about
// 75,000 futex calls on that lock and the comparison took 1.1 s instead of 0.7 s. Sections under it
// must be short and make no system call that may block for long. Everything else waits with
// std::mutex. It watches with its own loop rather than spinUntil: a section is held for a few table
// operations, so it yields only after 100 rounds, where spinUntil yields every 16th (with spinUntil
// tree b made 15% more sched_yield calls and was no faster).
class SpinLock {
  public:
    void lock() {
        while (locked_.exchange(true, std::memory_order_acquire)) {
            for (unsigned k = 1; locked_.load(std::memory_order_relaxed); ++k) {
                if (k > 100) {
                    std::this_thread::yield();
                } else {
                    cpuRelax();
                }
            }
        }
    }
    void unlock() { locked_.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> locked_{false};
};

}  // namespace varnick
