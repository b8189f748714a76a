// Reader threads that read directories ahead of the walk: a job on the scan's helpers
// (helper_pool.h, whose contract this follows).
//
// What the walk costs is the kernel's work of listing directories and reading the status of
// their entries, one after another. Readers therefore read the directories the walk is about to
// enter: each opens a directory relative to its parent's descriptor, reads its listing and the
// status of every entry the walk will look at (readEntry, the same function the walk uses on a
// directory it reads itself), and hands the descriptor and the listing over. The walk requests
// the next few children of each directory it lists once their records exist; the reader of a
// directory requests its first sub-directories itself (the walk enters the first right after
// taking the listing, too soon for a request of its own to be read), by the rules the walk
// enters a directory by (excludes, the temp directory; mount points are left to the walk), and
// the walk takes those requests over with the listing or gives them up. Requests are bounded,
// and so are the descriptors they hold: a request not begun in time is taken back and the walk
// reads that directory itself.
//
// A directory the walk comes to while its reader still reads it is taken entry by entry as the
// reader publishes them (streamed): the walk checks Pause and Abort, adds rows and shows its
// status lines at each entry as it would reading the directory itself, instead of waiting for
// the whole listing. The reader publishes each part of a listing by name before it reads the
// status of its entries, from the last; the walk reads the status of the entries it comes to
// that the reader has not begun (walk_listing.h) instead of waiting for them. Such a directory's
// reader requests no sub-directories (the walk requests them as it takes the entries), and keeps
// its own descriptor until it is done (the walk works with a duplicate).
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/unique_fd.h"
#include "engine/helper_pool.h"
#include "engine/walk_listing.h"

namespace varnick::walking {

// Requests readers have made and the walk has not taken yet: a reader makes no more once this
// many wait. Each holds up to two descriptors, beyond the walk's own bound. The bound is looked
// at before a reader makes its (up to kReaderRequestsPerDirectory) requests, and readers may look
// at once, so the count can pass it by that many per reader thread: at most kReaderRequests +
// kReaderRequestsPerDirectory * kMaxHelpers requests wait.
inline constexpr size_t kReaderRequests = 16;
// Sub-directories a reader requests itself, at most, from one directory it has read: the first
// ones, which the walk enters right after it has taken the listing.
inline constexpr size_t kReaderRequestsPerDirectory = 2;

// How many readers the walk reads with: it begins with `usual` and steps between the fewest
// (kFewest, or `usual` when that is fewer), `usual` and `most` by what the walk finds when it
// takes a request. After kWindow takes in a row, it steps up when at least a step's `behind` of
// them found kQueued or more requests waiting that no reader had begun (every reader busy, more
// work waiting), and down when at most its `caughtUp` did (the readers watch for work more than
// they read).
//
// Measured on the trees of bench/, the share of takes that found 4 or more requests waiting:
// - with four readers: 1-2% in trees of directories of a hundred files and more (b, f, g, h),
//   where the walk's own thread sets the pace; 20-21% in d and j; 49-54% in trees of many small
//   directories (k, l), where six readers walked faster than four for the same processor time
//   on one machine and not on another (basMostWalkThreads, helper_pool.h, keeps to four);
// - with two: 4-11% in b, f, g and h, 47-49% in d and j, 91-93% in k and l. Two readers instead
//   of four spent 7-14% less processor time on b, f, g and h for walks 0-7% longer, but made d
//   12% and k 27% longer.
// Hence the steps: from `usual` down to the fewest only when hardly a take of a window found
// requests waiting, and up again at a third of a window; from `usual` to `most` at three
// quarters, down again at a quarter.
class ReaderCount {
  public:
    static constexpr size_t kWindow = 64;
    static constexpr size_t kQueued = 4;
    static constexpr int kFewest = 2;
    struct Step {
        size_t behind;    // takes of a window that move the count up past the step,
        size_t caughtUp;  // and down below it
    };
    static constexpr Step kFromFewest{24, 2};  // between the fewest and `usual`
    static constexpr Step kToMost{48, 16};     // between `usual` and `most`

    ReaderCount(int usual, int most)
        : fewest_(std::min(usual, kFewest)),
          usual_(usual),
          most_(std::max(usual, most)),
          now_(usual_) {}
    int most() const { return most_; }
    int now() const { return now_; }
    // The walk takes a request while `queued` requests wait that no reader has begun: the
    // readers to read with from now on.
    int taken(size_t queued) {
        if (most_ == fewest_) return now_;
        if (queued >= kQueued) ++behind_;
        if (++taken_ == kWindow) {
            now_ = afterWindow();
            taken_ = behind_ = 0;
        }
        return now_;
    }

  private:
    const int fewest_;
    const int usual_;
    const int most_;
    int now_;
    size_t taken_ = 0;   // in the current window,
    size_t behind_ = 0;  // and of those, taken with kQueued waiting

    int afterWindow() const {
        // One step up and one down from the count now (the count itself at either end), with
        // the step each crosses.
        const int up = now_ < usual_ ? usual_ : most_;
        const int down = now_ > usual_ ? usual_ : fewest_;
        const Step& stepUp = now_ < usual_ ? kFromFewest : kToMost;
        const Step& stepDown = now_ > usual_ ? kToMost : kFromFewest;
        if (up != now_ && behind_ >= stepUp.behind) return up;
        if (down != now_ && behind_ <= stepDown.caughtUp) return down;
        return now_;
    }
};

class DirectoryReaders final : public HelperPool::Job {
  public:
    struct Request {
        enum class State { Queued, Running, Done, Dropped };
        std::shared_ptr<UniqueFd> parent;  // a duplicate of the parent's descriptor
        std::string name;
        std::string path;  // the directory's whole path, as its record holds it
        size_t depth = 0;  // the walk comes to deeper requests first,
        size_t index = 0;  // and to those of one directory in their order
        uint64_t dev = 0;  // the directory's device, when devKnown
        bool devKnown = false;
        State state = State::Queued;     // under the readers' lock
        bool streamed = false;           // under the lock: the walk takes it while it is read
        std::atomic<bool> ended{false};  // no longer Running: watched without the lock
        std::atomic<bool> begun{false};  // a reader took it: looked at without the lock
        bool read = false;               // opened and listed
        // Read whole and set aside by the walk (park): its descriptor is given back, its listing
        // kept. The walk's own mark, which no reader looks at.
        bool parked = false;
        Listing listing;
        // Requests the reader made for sub-directories of the listing: (entry, request).
        std::vector<std::pair<size_t, std::shared_ptr<Request>>> ahead;
    };

    // How the walk gets a request: not read (it reads the directory itself), read whole (the
    // listing and its descriptor are the walk's), or streamed (entries come while the reader
    // reads; the descriptor stays the reader's).
    enum class Taken { No, Whole, Streamed };

    // Reads with as many helpers as ReaderCount(threads, most) gives (take).
    DirectoryReaders(HelperPool& pool, int threads, int most, const EntryFilter& filter,
                     EnterRules rules);
    ~DirectoryReaders() override;
    DirectoryReaders(const DirectoryReaders&) = delete;
    DirectoryReaders& operator=(const DirectoryReaders&) = delete;

    // A request for a directory, not yet handed to the readers.
    static std::shared_ptr<Request> request(std::shared_ptr<UniqueFd> parent, std::string name,
                                            std::string path, size_t depth, size_t index,
                                            uint64_t dev, bool devKnown);
    // Hands requests to the readers, in their order, under one lock and with one signal.
    void submit(std::span<const std::shared_ptr<Request>> requests);
    // Takes r for the walk. With Whole the walk takes over r.ahead: each request it takes or
    // gives up.
    Taken take(Request& r);
    // For a streamed request: returns once entries beyond the first `have` are ready or the
    // listing is complete.
    void waitForEntries(Request& r, size_t have);
    // Gives r up: a queued request is never read, a listing read is closed (with the requests
    // its reader made), one being read is discarded by its reader.
    void drop(Request& r);
    // Gives r up only while no reader has begun it; true when it did.
    bool dropIfQueued(Request& r);
    // Sets aside a request whose listing was read whole: its directory's descriptor is closed
    // while the listing stays for the walk, which opens the directory again when it comes to
    // it. Of the requests its reader made, those read whole are set aside with it, those being
    // read stay, the others are given up. False (nothing done) for any other request.
    bool park(Request& r);
    // Waits until no reader reads a directory, so that what the dropped ones held is given
    // back. False when none was reading.
    bool awaitReading();

    bool runOne(int helper) override;
    int helpers() const override { return helpers_.load(std::memory_order_relaxed); }

  private:
    void dropLocked(Request& r);
    bool parkLocked(Request& r);
    // The requests r's reader made that count among readerRequests_ (all but those set aside).
    static size_t countedAhead(const Request& r);
    void unqueue(Request& r);
    // Requests for the first sub-directories of r's listing that the walk will enter, as many
    // as the bound leaves room for. Made outside the lock; queued when r is done.
    void requestChildren(const Request& r,
                         std::vector<std::pair<size_t, std::shared_ptr<Request>>>& out);
    // Wakes the walk when it sleeps for r.
    void wakeWalk(const Request& r);
    // Sets anyQueued_ under mutex_, writing it only when it changes.
    void setQueued(bool any) {
        if (anyQueued_.load(std::memory_order_relaxed) != any)
            anyQueued_.store(any, std::memory_order_relaxed);
    }

    // Read by readers watching for work, seldom written.
    HelperPool& pool_;
    ReaderCount count_;         // under mutex_
    std::atomic<int> helpers_;  // the readers now: those beyond leave at their next request
    const Yields waitYields_;   // how the walk watches while it waits for a reader
    EntryFilter filter_;
    EnterRules rules_;
    // Written at every request, under the lock (kCacheLine).
    alignas(kCacheLine) std::mutex mutex_;
    std::condition_variable walkWake_;  // the walk sleeps on it for a request or its entries
    std::vector<std::shared_ptr<Request>> queue_;
    // Requests readers made that the walk has not taken over with their parent's listing, nor
    // set aside. Written under mutex_; read without it by readers deciding whether to make more.
    std::atomic<size_t> readerRequests_{0};
    bool stop_ = false;
    size_t reading_ = 0;        // requests readers have taken and not ended, under mutex_
    int64_t listingsRead_ = 0;  // under mutex_; added to gDirectoryListings at the end
    // !queue_.empty(), written under mutex_ when it changes; read by watching readers.
    alignas(kCacheLine) std::atomic<bool> anyQueued_{false};
    alignas(kCacheLine) std::atomic<const Request*> walkWaitsFor_{nullptr};
};

}  // namespace varnick::walking
