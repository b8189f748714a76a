#include "engine/helper_pool.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "common/helpers.h"
#include "common/unique_fd.h"
#include "common/vector_state.h"
#include "engine/spin_wait.h"
#include "store/settings_vars.h"

namespace varnick {

// ---- The pool ---------------------------------------------------------------------------------

HelperPool::HelperPool(int threads) {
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

HelperPool::~HelperPool() {
    close();
    stop();
}

void HelperPool::stop() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    nextJob_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void HelperPool::open(Job* job) {
    close();
    job_.store(job);
    opened_.fetch_add(1);
    if (leftOut_.load() > 0) {
        const std::lock_guard<std::mutex> lock(mutex_);
        nextJob_.notify_all();
    }
}

void HelperPool::admit() {
    const std::lock_guard<std::mutex> lock(mutex_);
    opened_.fetch_add(1);
    nextJob_.notify_all();
}

void HelperPool::signal(size_t wakeUp) {
    signals_.fetch_add(1);
    if (wakeUp == 0 || sleeping_.load() == 0) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto sleeping = static_cast<size_t>(sleeping_.load());
    for (size_t k = 0; k < wakeUp && k < sleeping; ++k) wake_.notify_one();
}

void HelperPool::close() {
    job_.store(nullptr);
    if (spinUntil([this] { return active_.load() == 0; })) return;
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return active_.load() == 0; });
}

namespace {

// Gives the calling thread a copy of the process's credentials of its own (the same user,
// groups and capabilities): setting the keep-capabilities flag to what it is makes the kernel
// copy them for this thread alone. Why: every open takes a reference on the opener's
// credentials and every close drops one, and every permission check reads them; threads that
// share one set of credentials pass its counter's cache line from core to core at each open.
// With a set of its own per helper, a scan took 4-5% less processor time on trees of many
// small files (30,000 in 300 directories, 100,000 in 25,250, a copy of /usr/share). Nothing
// changes where the call is refused.
void ownCredentials() {
    const int keep = ::prctl(PR_GET_KEEPCAPS, 0, 0, 0, 0);
    if (keep >= 0) ::prctl(PR_SET_KEEPCAPS, static_cast<unsigned long>(keep), 0, 0, 0);
}

}  // namespace

void HelperPool::run(int helper) {
    clearVectorUpperState();  // a thread starts with its creator's registers
    // Its dozes as short as asked (dozeUntil): with the kernel's default slack of 50 µs a doze
    // of 20 µs may last 70.
    ::prctl(PR_SET_TIMERSLACK, 1000UL);
    ownCredentials();
    uint64_t seen = 0;
    bool slept = false;
    for (;;) {
        // Watches for a signal a while before it sleeps: work follows work closely; briefly
        // after a watch that ended in sleep (spin_wait.h).
        const auto budget = slept ? kShortSpinBudget : kSpinBudget;
        slept = !dozeUntil([&] { return quit_.load() || signals_.load() != seen; }, budget);
        if (slept) {
            std::unique_lock<std::mutex> lock(mutex_);
            sleeping_.fetch_add(1);
            wake_.wait(lock, [&] { return quit_.load() || signals_.load() != seen; });
            sleeping_.fetch_sub(1);
        }
        if (quit_.load()) return;
        // Every signal after this one is new work: a job that had none when this helper left it
        // is looked at again.
        seen = signals_.load();
        // Joins the open job: close() waits for every helper that joined before it cleared it.
        active_.fetch_add(1);
        const uint64_t opened = opened_.load();
        Job* job = job_.load();
        const bool takesPart = job != nullptr && helper < job->helpers();
        if (takesPart) {
            while (job_.load(std::memory_order_relaxed) == job && job->runOne(helper)) {
            }
        }
        leave();
        if (job != nullptr && !takesPart) {
            // A job of fewer helpers than the pool has (the walk's readers): this one sleeps
            // until another job opens instead of watching every signal of this one.
            std::unique_lock<std::mutex> lock(mutex_);
            leftOut_.fetch_add(1);
            nextJob_.wait(lock, [&] { return quit_.load() || opened_.load() != opened; });
            leftOut_.fetch_sub(1);
        }
    }
}

void HelperPool::leave() {
    if (active_.fetch_sub(1) == 1) {
        const std::lock_guard<std::mutex> lock(mutex_);
        idle_.notify_all();
    }
}

// ---- The owner of the helpers -----------------------------------------------------------------

int gWalkThreads = 0;
int gMostWalkThreads = 0;
int gContentThreads = 0;

namespace {

struct Helpers {
    std::unique_ptr<HelperPool> pool;
    std::unique_ptr<HelperItems> items;
    // The cores the process may run on, asked once a phase: the comparison asks for its
    // helpers at every read-ahead, and each question is a system call.
    int cores = 0;
};
Helpers gHelpers;

int usableCores() {
    if (gHelpers.cores == 0) gHelpers.cores = basUsableCores();
    return gHelpers.cores;
}

int helperThreads(int override, int most) {
    if (gSlowNetwork) return 1;
    if (override > 0) return override;
    const int cores = usableCores();
    if (cores < 2) return 1;
    // A core for the scan's own thread; two helpers on two cores, where they still read while
    // the scan's thread compares.
    return std::min(std::max(cores - 1, 2), most);
}

}  // namespace

int basWalkThreads() {
    return helperThreads(gWalkThreads, kMaxWalkHelpers);
}

int basContentThreads() {
    return helperThreads(gContentThreads, kMaxHelpers);
}

int basMostWalkThreads() {
    return helperThreads(gMostWalkThreads > 0 ? gMostWalkThreads : gWalkThreads, kMostWalkHelpers);
}

Yields basWaitYields(int helpers) {
    return helpers + 1 > usableCores() ? Yields::Sometimes : Yields::Never;
}

void basReserveDescriptors(int count) {
    static std::atomic<int> reserved{0};
    if (count <= reserved.load(std::memory_order_relaxed)) return;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // The directory handles may raise the soft limit up to the hard one later: the table is
    // grown that far now, under a soft limit raised for the moment.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < static_cast<rlim_t>(count))
        count = static_cast<int>(limit.rlim_max);
    if (count <= reserved.load(std::memory_order_relaxed)) return;
    const bool raise =
        limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < static_cast<rlim_t>(count);
    if (raise) {
        struct rlimit raised = limit;
        raised.rlim_cur = static_cast<rlim_t>(count);
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) return;
    }
    {
        // The lowest free descriptor from count - 1 on: the table grows to hold it.
        const UniqueFd probe(::open("/", O_PATH | O_CLOEXEC));
        const UniqueFd high(probe.get() < 0 ? -1
                                            : ::fcntl(probe.get(), F_DUPFD_CLOEXEC, count - 1));
        if (high.get() >= 0) reserved.store(count, std::memory_order_relaxed);
    }
    if (raise) ::setrlimit(RLIMIT_NOFILE, &limit);
}

HelperPool* basHelperPool() {
    const int threads = std::max({basWalkThreads(), basMostWalkThreads(), basContentThreads()});
    if (threads < 2) return nullptr;
    if (gHelpers.pool && gHelpers.pool->threads() != threads) basReleaseHelpers();
    if (!gHelpers.pool) {
        basReserveDescriptors(kReservedDescriptors);
        try {
            gHelpers.pool = std::make_unique<HelperPool>(threads);
        } catch (const std::exception&) {
            // No threads (or no memory for them): the scan's thread works alone.
            gHelpers.items.reset();
            gHelpers.pool.reset();
            return nullptr;
        }
    }
    return gHelpers.pool.get();
}

HelperItems* basContentHelpers() {
    const int threads = basContentThreads();
    if (threads < 2) return nullptr;
    HelperPool* pool = basHelperPool();
    if (pool == nullptr) return nullptr;
    if (!gHelpers.items || gHelpers.items->threads() != threads) {
        gHelpers.items.reset();
        gHelpers.items = std::make_unique<HelperItems>(*pool, threads);
    }
    return gHelpers.items.get();
}

void basReleaseHelpers() {
    gHelpers.items.reset();
    gHelpers.pool.reset();
    gHelpers.cores = 0;
}

// ---- Numbered items ---------------------------------------------------------------------------

void HelperItems::start(size_t count, Work work, size_t most, Prefetch prefetch) {
    const size_t batch = std::min(most, count / (4 * static_cast<size_t>(helpers_)));
    if (batch < 2) {
        start(count, std::move(work));
        return;
    }
    batch_ = batch;
    prefetch_ = std::move(prefetch);
    startItems(count, std::move(work), false);
}

void HelperItems::start(size_t count, Work work, bool longItems) {
    batch_ = 1;
    prefetch_ = nullptr;
    startItems(count, std::move(work), longItems);
}

void HelperItems::startItems(size_t count, Work work, bool longItems) {
    finish();
    if (size_ < count) {
        taken_ = std::make_unique<std::atomic<uint32_t>[]>(count);
        done_ = std::make_unique<std::atomic<uint32_t>[]>(count);
        size_ = count;
    }
    for (size_t k = 0; k < count; ++k) {
        taken_[k].store(0, std::memory_order_relaxed);
        done_[k].store(0, std::memory_order_relaxed);
    }
    work_ = std::move(work);
    count_ = count;
    next_.store(0);
    stopped_.store(false);
    pool_.open(this);
    open_ = true;
    // Helpers that watch take the items at once; sleeping ones are woken only for jobs long
    // enough to repay the wake-up (every one for long items), and the scan's own thread does what
    // no helper has begun when it needs it.
    pool_.signal(longItems ? count : count / kItemsPerWake);
}

bool HelperItems::runOne(int helper) {
    return runBatch(helper, batch_);
}

bool HelperItems::runBatch(int helper, size_t batch) {
    while (!stopped_.load(std::memory_order_relaxed)) {
        const size_t first = next_.fetch_add(batch);
        if (first >= count_) return false;
        const size_t n = std::min(batch, count_ - first);
        if (prefetch_) prefetch_(first, n, helper);
        bool did = false;
        for (size_t item = first; item < first + n; ++item) {
            if (stopped_.load(std::memory_order_relaxed)) break;
            if (!take(item)) continue;  // the scan's thread has it
            work_(item, helper);
            markDone(item);
            did = true;
        }
        if (prefetch_) prefetch_(first, 0, helper);
        if (did) return true;
    }
    return false;
}

void HelperItems::markDone(size_t item) {
    // Sequentially consistent, as is the waiter's mark (sleeper_): either the waiter sees the
    // item done, or this thread sees the waiter and wakes it.
    done_[item].store(1);
    // The scan's thread may sleep for it: wake it (it wakes by itself within a slice anyway).
    wakeWaiter(item);
}

bool HelperItems::claim(size_t item) {
    return item < count_ && !stopped_.load() && take(item);
}

bool HelperItems::await(size_t item, const Waiting& waiting) {
    return awaitUntil(item, nullptr, waiting);
}

bool HelperItems::awaitUntil(size_t item, const std::function<bool()>& reached,
                             const Waiting& waiting) {
    // Items nobody has begun, up to this one, are done here, lowest first.
    for (size_t next = next_.load(); next <= item; next = next_.load()) {
        if (stopped_.load()) break;
        if (!next_.compare_exchange_weak(next, next + 1)) continue;
        if (take(next)) {
            work_(next, helpers_);
            done_[next].store(1, std::memory_order_release);
        }
    }
    const auto isDone = [&] { return done_[item].load() != 0; };
    const auto ready = [&] { return isDone() || (reached && reached()); };
    // Not begun by anyone and the job finished: never done.
    if (!ready() && stopped_.load() && taken_[item].load() == 0) return false;
    // A job of small items (helpers take them in batches): while the item is not done, this
    // thread takes the next item nobody has begun, as the helper it is, instead of watching: one
    // more reader where the helpers set the pace, and no processor time spent watching. One at a
    // time, as it does an item nobody began before the one it waits for: the window's events
    // wait for one file's read at most.
    while (batch_ > 1 && !ready() && runBatch(helpers_, 1)) {
        if (waiting) waiting();
    }
    if (!spinUntil(ready, kSpinBudget, waitYields_)) {
        for (;;) {
            if (waiting) waiting();
            std::unique_lock<std::mutex> lock(mutex_);
            sleeper_.store(item + 1);
            doneWake_.wait_for(lock, kWaitSlice, ready);
            sleeper_.store(0);
            if (ready()) break;
            // A finished job leaves an item nobody began undone.
            if (stopped_.load() && taken_[item].load() == 0) return false;
        }
    }
    if (waiting) waiting();
    return true;
}

void HelperItems::wakeWaiter(size_t item) {
    if (sleeper_.load() != item + 1) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    doneWake_.notify_all();
}

void HelperItems::finish() {
    if (!open_) return;
    stopped_.store(true);
    // Items taken before the stop are finished by their helpers before close() returns.
    pool_.close();
    open_ = false;
}

}  // namespace varnick
