// Waiting a short while for another thread without going to sleep.
//
// Why: the scan hands its helper threads work every few dozen microseconds (a directory to
// read, a step of a group, the next groups' files). A thread that sleeps on a condition
// variable or a futex has to be woken by a system call of the thread that hands it the work,
// and on the virtual machines measured each such wake-up cost that thread 10-20 microseconds:
// more than the work it handed out. So a thread that runs out of work first watches for more
// for a bounded time, and only then sleeps; a thread that hands out work to threads that are
// watching makes no system call at all (notifying a condition variable that no thread sleeps on
// is a check of a counter). While it watches it yields the processor now and then, so that on a
// machine of fewer cores than threads the thread with the work in hand gets to run.
#pragma once

#include <chrono>
#include <thread>

namespace varnick {

// How long a thread watches for work before it sleeps.
inline constexpr std::chrono::microseconds kSpinBudget{200};

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Calls ready() until it returns true or the budget has passed; ready()'s last answer.
template <class Ready>
bool spinUntil(Ready&& ready, std::chrono::microseconds budget = kSpinBudget) {
    if (ready()) return true;
    const auto end = std::chrono::steady_clock::now() + budget;
    for (unsigned k = 1;; ++k) {
        if (k % 16 == 0) {
            std::this_thread::yield();
            if (std::chrono::steady_clock::now() >= end) return ready();
        } else {
            cpuRelax();
        }
        if (ready()) return true;
    }
}

}  // namespace varnick
