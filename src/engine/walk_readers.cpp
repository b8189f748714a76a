#include "engine/walk_readers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>

#include "engine/dir_handles.h"
#include "engine/progress.h"
#include "engine/scan_values.h"
#include "engine/spin_wait.h"

namespace varnick::walking {

namespace {

// How long the walk sleeps at most before it looks again at a request it waits for (a reader
// that publishes wakes it at once).
constexpr std::chrono::milliseconds kWaitSlice{5};

// Tries for the readers' lock before a thread sleeps on it in the kernel.
constexpr int kLockTries = 100;

// Takes the readers' lock. Its sections are a few operations on the queue and a request, and
// the threads come for it together: every reader watching for work when the walk submits a
// request, the reader that ends one when the walk takes it. A thread that finds the lock taken
// tries again for a moment instead of sleeping at once: with the lock taken as a plain mutex, a
// scan of 10,000 small files in 2,525 directories made 7,700 futex calls on it, three a
// directory, and as many sleeps and wake-ups.
std::unique_lock<std::mutex> lockReaders(std::mutex& m) {
    std::unique_lock<std::mutex> lock(m, std::try_to_lock);
    for (int k = 0; !lock.owns_lock() && k < kLockTries; ++k) {
        cpuRelax();
        lock.try_lock();
    }
    if (!lock.owns_lock()) lock.lock();
    return lock;
}

}  // namespace

DirectoryReaders::DirectoryReaders(HelperPool& pool, int threads, int most,
                                   const EntryFilter& filter, EnterRules rules)
    : pool_(pool),
      count_(threads, std::min(most, pool.threads())),
      helpers_(count_.now()),
      waitYields_(basWaitYields(count_.most())),
      filter_(filter),
      rules_(std::move(rules)) {
    pool_.open(this);
}

DirectoryReaders::~DirectoryReaders() {
    {
        const auto lock = lockReaders(mutex_);
        stop_ = true;
        for (const auto& r : queue_) r->state = Request::State::Dropped;
        queue_.clear();
        setQueued(false);
    }
    pool_.close();  // each reader finishes the directory in hand
    gDirectoryListings += listingsRead_;
}

std::shared_ptr<DirectoryReaders::Request> DirectoryReaders::request(
    std::shared_ptr<UniqueFd> parent, std::string name, std::string path, size_t depth,
    size_t index, uint64_t dev, bool devKnown) {
    auto r = std::make_shared<Request>();
    r->parent = std::move(parent);
    r->name = std::move(name);
    r->path = std::move(path);
    r->depth = depth;
    r->index = index;
    r->dev = dev;
    r->devKnown = devKnown;
    return r;
}

void DirectoryReaders::submit(std::span<const std::shared_ptr<Request>> requests) {
    if (requests.empty()) return;
    {
        const auto lock = lockReaders(mutex_);
        queue_.insert(queue_.end(), requests.begin(), requests.end());
        setQueued(true);
    }
    pool_.signal(requests.size());
}

DirectoryReaders::Taken DirectoryReaders::take(Request& r) {
    auto lock = lockReaders(mutex_);
    const int readers = count_.taken(queue_.size());
    const int before = helpers_.load(std::memory_order_relaxed);
    if (readers != before) {
        helpers_.store(readers, std::memory_order_relaxed);
        if (readers > before) pool_.admit();
    }
    if (r.state == Request::State::Queued) {
        unqueue(r);
        return Taken::No;
    }
    if (r.state == Request::State::Running) {
        // Taken while it is read: the reader makes no requests of its own for it.
        r.streamed = true;
        lock.unlock();
        const auto ready = [&] { return r.ended.load() || r.listing.isOpen(); };
        if (!spinUntil(ready, kSpinBudget, waitYields_)) {
            walkWaitsFor_.store(&r);
            lock.lock();
            while (!ready()) walkWake_.wait_for(lock, kWaitSlice);
            lock.unlock();
            walkWaitsFor_.store(nullptr);
        }
        lock = lockReaders(mutex_);
        if (r.state == Request::State::Running) return Taken::Streamed;
    }
    readerRequests_ -= countedAhead(r);
    return r.state == Request::State::Done && r.read ? Taken::Whole : Taken::No;
}

void DirectoryReaders::waitForEntries(Request& r, size_t have) {
    const auto ready = [&] { return r.listing.complete() || r.listing.ready() > have; };
    if (spinUntil(ready, kSpinBudget, waitYields_)) return;
    walkWaitsFor_.store(&r);
    for (;;) {
        {
            auto lock = lockReaders(mutex_);
            if (walkWake_.wait_for(lock, kWaitSlice, ready)) break;
        }
        // A directory that takes long to read (a slow share) keeps the window answering.
        basRunEventsWhenDue();
    }
    walkWaitsFor_.store(nullptr);
}

void DirectoryReaders::wakeWalk(const Request& r) {
    if (walkWaitsFor_.load() != &r) return;
    const auto lock = lockReaders(mutex_);
    walkWake_.notify_all();
}

void DirectoryReaders::drop(Request& r) {
    const auto lock = lockReaders(mutex_);
    dropLocked(r);
}

bool DirectoryReaders::dropIfQueued(Request& r) {
    const auto lock = lockReaders(mutex_);
    if (r.state != Request::State::Queued) return false;
    unqueue(r);
    return true;
}

bool DirectoryReaders::park(Request& r) {
    const auto lock = lockReaders(mutex_);
    return parkLocked(r);
}

bool DirectoryReaders::parkLocked(Request& r) {
    if (r.state != Request::State::Done || !r.read || r.streamed) return false;
    r.listing.fd.reset();
    // The requests its reader made: those read whole are set aside with it (and count no
    // more), those being read stay (their reading is not thrown away), the others are given up.
    std::erase_if(r.ahead, [&](const auto& entry) {
        Request& a = *entry.second;
        if (a.state == Request::State::Running) return false;
        --readerRequests_;
        if (parkLocked(a)) return false;
        dropLocked(a);
        return true;
    });
    r.parked = true;
    return true;
}

size_t DirectoryReaders::countedAhead(const Request& r) {
    return static_cast<size_t>(std::count_if(r.ahead.begin(), r.ahead.end(),
                                             [](const auto& a) { return !a.second->parked; }));
}

bool DirectoryReaders::awaitReading() {
    auto lock = lockReaders(mutex_);
    if (reading_ == 0) return false;
    while (reading_ > 0) walkWake_.wait_for(lock, kWaitSlice);
    return true;
}

void DirectoryReaders::dropLocked(Request& r) {
    if (r.state == Request::State::Queued) {
        unqueue(r);
    } else if (r.state == Request::State::Done) {
        r.state = Request::State::Dropped;
        r.listing.clear();
        readerRequests_ -= countedAhead(r);
        for (auto& [entry, a] : r.ahead) dropLocked(*a);
        r.ahead.clear();
    } else if (r.state == Request::State::Running) {
        r.state = Request::State::Dropped;  // the reader discards what it reads
    }
}

void DirectoryReaders::unqueue(Request& r) {
    r.state = Request::State::Dropped;
    std::erase_if(queue_, [&](const std::shared_ptr<Request>& q) { return q.get() == &r; });
    setQueued(!queue_.empty());
}

void DirectoryReaders::requestChildren(
    const Request& r, std::vector<std::pair<size_t, std::shared_ptr<Request>>>& out) {
    if (!r.devKnown || readerRequests_.load() >= kReaderRequests) return;
    const std::string prefix = r.path.ends_with('/') ? r.path : r.path + "/";
    ChildExcluder excluder;
    rules_.buildExcluder(r.path, prefix, excluder);
    std::shared_ptr<UniqueFd> shared;
    Listing::Cursor cursor = r.listing.begin();
    for (size_t i = 0; i < r.listing.size() && out.size() < kReaderRequestsPerDirectory; ++i) {
        const ListedEntry& e = cursor.next();
        if (e.kind != EntryKind::Directory || childStat(e, S_IFDIR) != ChildStat::Known) continue;
        const FileId id = fileIdOf(e.st);
        // A mount point is the walk's to judge; the walk enters no excluded directory, nor the
        // temp directory.
        if (id.dev != r.dev || rules_.passesOverName(e.name.c_str(), excluder) ||
            rules_.isTempDir(id))
            continue;
        if (!shared) {
            const int dup = ::fcntl(r.listing.fd.get(), F_DUPFD_CLOEXEC, 0);
            if (dup < 0) return;
            shared = std::make_shared<UniqueFd>(dup);
        }
        auto a = std::make_shared<Request>();
        a->parent = shared;
        a->name = e.name;
        a->path = prefix + e.name;
        a->depth = r.depth + 1;
        a->index = out.size();
        a->dev = id.dev;
        a->devKnown = true;
        out.emplace_back(i, std::move(a));
    }
}

bool DirectoryReaders::runOne(int helper) {
    // A reader beyond those the walk takes now leaves the job.
    if (helper >= helpers()) return false;
    // Every reader watching comes when a request is submitted, and one takes it: the others
    // see the queue empty without taking the lock. A request is queued before the signal that
    // brings the readers is given, so a reader that comes for it sees it here.
    if (!anyQueued_.load(std::memory_order_relaxed)) return false;
    std::shared_ptr<Request> r;
    {
        const auto lock = lockReaders(mutex_);
        if (stop_ || queue_.empty()) return false;
        // The request the walk comes to first.
        auto best = queue_.begin();
        for (auto q = queue_.begin(); q != queue_.end(); ++q) {
            if ((*q)->depth > (*best)->depth ||
                ((*q)->depth == (*best)->depth && (*q)->index < (*best)->index))
                best = q;
        }
        r = std::move(*best);
        queue_.erase(best);
        setQueued(!queue_.empty());
        r->state = Request::State::Running;
        r->begun.store(true, std::memory_order_relaxed);
        ++reading_;
    }
    // While it runs, the request's listing is this reader's; the walk reads only the entries
    // published (and, once published, the descriptor) when it takes the request meanwhile.
    bool read = false;
    std::vector<std::pair<size_t, std::shared_ptr<Request>>> ahead;
    try {
        read = readListing(r->parent->get(), r->name.c_str(), filter_, r->listing,
                           [&] { wakeWalk(*r); });
    } catch (const std::exception&) {
        // Out of memory: the walk reads what is left itself.
        read = false;
    }
    r->parent.reset();
    bool wantsRequests = false;
    {
        const auto lock = lockReaders(mutex_);
        if (read) ++listingsRead_;
        wantsRequests = read && !r->streamed && r->state == Request::State::Running && !stop_;
    }
    if (wantsRequests) {
        try {
            requestChildren(*r, ahead);
        } catch (const std::exception&) {
            ahead.clear();
        }
    }
    bool queued = false;
    int unneeded = -1;  // the directory's descriptor, closed below when the walk needs it not
    {
        const auto lock = lockReaders(mutex_);
        if (r->state == Request::State::Running) {
            r->state = Request::State::Done;
            r->read = read;
            // A directory without sub-directories whose identity the walk knows: the walk
            // takes its entries and never uses its descriptor, so this reader closes it (each
            // close costs the walk's thread a few microseconds, and it paces the walk), unless
            // the walk keeps the descriptors of walked directories (a scan's walk, while it
            // has room for more).
            if (read && !r->streamed && r->devKnown && r->listing.directories == 0 &&
                !basWalkedDirectoriesWanted()) {
                unneeded = r->listing.fd.release();
                r->listing.descriptorClosed = true;
            }
            if (!ahead.empty() && !r->streamed && !stop_) {
                for (auto& [entry, a] : ahead) queue_.push_back(a);
                setQueued(true);
                readerRequests_ += ahead.size();
                r->ahead = std::move(ahead);
                queued = true;
            }
        } else if (!r->streamed) {
            r->listing.clear();  // given up meanwhile
        }
        // What the reader still holds is given back before it counts as ended: a walk out of
        // descriptors waits for that (awaitReading) and then tries once more.
        ahead.clear();
        r->listing.end();
        r->ended = true;
        --reading_;
        walkWake_.notify_all();
    }
    if (unneeded >= 0) ::close(unneeded);
    // This reader takes what it queued next, or one that watches: no one is woken.
    if (queued) pool_.signal(0);
    return true;
}

}  // namespace varnick::walking
