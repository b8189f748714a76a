#include "engine/dir_handles.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "common/open_path.h"
#include "common/tables.h"
#include "engine/spin_wait.h"

namespace varnick {

namespace {

// Descriptors of the directories of compared files, so that a file is opened by its name
// relative to its directory: the kernel then resolves one name instead of every component of
// the path, which matters in deep trees where the files of one candidate group lie in many
// different directories, and keeps the cost of an open flat however many directories the tree
// has. A handle is an O_PATH descriptor (no read access needed, nothing read ahead), or the
// descriptor the scan's walk listed the directory with and kept for the pass (beginWalk).
//
// The handles form a bounded cache. A directory is opened when a file of it is first compared,
// relative to its parent's handle where the parent record is a directory (one name to look up),
// unless the walk kept it open, and kept until the pass ends. The bound keeps the handles well
// inside the descriptor limit. Once the cache is full, a file of a directory that is not in it is
// opened through the handle of the directory's parent ("leaf/name", two names to look up): the
// files of a group lie all over the tree and are read in position order, so each group sweeps the
// directories in the same order, and a cache that replaced the handle used longest ago would find
// none of them again (measured: every file cost a directory open and a close). Parents, which are
// fewer and asked for by all their children, always take a slot, replacing one not used lately
// (below). Desktop sessions commonly start programs with a soft limit of 1024 and a far higher hard
// limit; the soft limit is raised as far as the cache needs it (never above the hard limit)
// while the pass runs, and the pass's end puts it back, so nothing started later inherits it.
//
// Helper threads (helper_pool.h) that read a group's files share the cache. A handle the cache
// has is held without a lock: each directory record's slot counts its holders in an atomic, and
// a handle is taken out of the cache only by turning a count of 0 into "none" (kNone), so no
// handle is closed or replaced while someone holds it. Everything else (opening a handle,
// choosing one to close) happens under a short spin lock (spin_wait.h; the only system calls
// inside are the close of a handle that a changed record leaves behind, which is rare, and the
// descriptor limit's when the cache is first sized). Why: every helper acquires and releases a
// handle for every file it opens, and on 100,000 small files in 25,000 directories the lock
// taken for each of them was 8% of the scan's processor time. The handle to close when room is
// needed is chosen as a clock does (second chance): a handle used since the hand last passed it
// is passed once more, so a hit marks a flag instead of reordering a list under the lock.
class DirHandles {
  public:
    // A held handle: of the directory itself (below empty), or of its parent, below being the
    // directory's name. fd -1: none (nothing to release); the caller opens the file by its whole
    // path.
    struct Held {
        int32_t record = 0;
        int fd = -1;
        std::string_view below;
    };

    // The handle to open files of directory record dir (whose path is path) through, held until
    // release(). forFile: a file's own directory, which takes no slot from another handle.
    Held acquire(int32_t dir, const std::string& path, bool forFile = true) {
        if (dir < 1) return {};
        if (records_.load(std::memory_order_acquire) == 0) size();
        if (dir >= records_.load(std::memory_order_acquire)) return {};
        const Held cached = holdCached(dir, path);
        if (cached.fd >= 0) return cached;
        bool fits = true;
        {
            const std::lock_guard<SpinLock> lock(lock_);
            const int held = holdOpen(dir, path);
            if (held != -2) return held < 0 ? Held{} : Held{dir, held, {}};
            fits = open_ < capacity_;
        }
        const int32_t parent = gDirList[dir].Parent;
        const std::string_view name =
            parent >= 1 && parent != dir && gDirList[parent].Kind == dkDirectory
                ? childName(gDirList[parent].Path, path)
                : std::string_view();
        // The parent's own handle (asked for as no file's directory, it is never one of its
        // parent's).
        const Held above = name.empty() ? Held{} : acquire(parent, gDirList[parent].Path, false);
        if (above.fd >= 0 && forFile && !fits) return {above.record, above.fd, name};
        // Opened outside the lock, so that helpers opening other directories do not wait.
        int fd;
        if (above.fd >= 0) {
            fd = ::openat(above.fd, std::string(name).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            release(above);
        } else {
            fd = basOpenAnyLength(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd < 0) return {};

        int unwanted = -1;  // closed after the lock is given back
        // The slot's copy of the path, made before the lock is taken; it takes the slot's old
        // one, freed after the lock is given back.
        std::string copy = path;
        Held result;
        {
            const std::lock_guard<SpinLock> lock(lock_);
            // Another thread may have opened it meanwhile.
            const int held = holdOpen(dir, path);
            if (held != -2) {
                unwanted = fd;
                if (held >= 0) result = {dir, held, {}};
            } else if (open_ >= capacity_ && (unwanted = dropUnused()) == -2) {
                unwanted = fd;  // every handle is in use
            } else {
                insert(dir, copy, fd);
                result = {dir, fd, {}};
            }
        }
        if (unwanted >= 0) ::close(unwanted);
        return result;
    }

    void release(const Held& held) {
        if (held.fd < 0) return;
        slots_[static_cast<size_t>(held.record)].holders.fetch_sub(1, std::memory_order_release);
    }

    // Closes every handle and puts back the descriptor limit; the cache is sized again at the
    // next use. No helper thread reads meanwhile. Many handles are closed by a thread of their
    // own while the scan's thread goes on (the end of a pass, then the lists saved): closes do
    // not get faster on more threads (they take one lock of the process's descriptor table),
    // and 8,192 of them, with the paths of 25,000 records freed, took 6 ms of the scan's thread.
    void clear() {
        awaitClosing();
        // What the closer takes over: the descriptors, the slots (their paths) and the limit to
        // put back once the handles above it are closed.
        struct Closing {
            std::vector<int> fds;
            std::unique_ptr<Slot[]> slots;
            std::optional<struct rlimit> limit;
            void run() {
                for (const int fd : fds) ::close(fd);
                slots.reset();
                if (limit) ::setrlimit(RLIMIT_NOFILE, &*limit);
            }
        };
        dropWalked();  // walked directories no pass took
        std::shared_ptr<Closing> work;
        try {
            work = std::make_shared<Closing>();
            const std::lock_guard<SpinLock> lock(lock_);
            work->fds.reserve(static_cast<size_t>(open_));
        } catch (const std::bad_alloc&) {
            work.reset();  // closed here, one by one
        }
        {
            const std::lock_guard<SpinLock> lock(lock_);
            for (const int32_t dir : ring_) {
                if (dir == 0) continue;
                const int fd = slots_[static_cast<size_t>(dir)].fd;
                if (work && work->fds.size() < work->fds.capacity()) {
                    work->fds.push_back(fd);
                } else {
                    ::close(fd);
                }
            }
            if (work) work->slots = std::move(slots_);
            slots_.reset();
            ring_.clear();
            free_.clear();
            records_.store(0, std::memory_order_relaxed);
            open_ = 0;
            hand_ = 0;
            if (raised_) {
                if (work) {
                    work->limit = saved_;
                } else {
                    ::setrlimit(RLIMIT_NOFILE, &saved_);
                }
                raised_ = false;
            }
            capacity_ = 0;
        }
        if (!work) return;
        if (work->fds.size() >= kClosedAside) {
            const std::lock_guard<std::mutex> lock(closingMutex_);
            try {
                closing_ = std::thread([work] { work->run(); });
                return;
            } catch (const std::exception&) {
                // No thread: closed here.
            }
        }
        work->run();
    }

    // Waits until the handles of the last clear() are closed and the limit is back.
    void awaitClosing() {
        const std::lock_guard<std::mutex> lock(closingMutex_);
        if (closing_.joinable()) closing_.join();
    }

    ~DirHandles() { awaitClosing(); }

    // Sizes the cache now (taking over the walked directories) unless it is sized.
    void prepare() {
        if (records_.load(std::memory_order_acquire) == 0) size();
    }

    // The walk of a scan keeps the descriptors of the directories it has walked, up to a bound,
    // for the next comparison pass's handles (saving the pass an open of each directory, and the
    // walk a close): from beginWalk() to endWalk(), on the scan's thread, while no pass runs.
    void beginWalk() {
        struct rlimit limit {};
        size_t room = 0;
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            // Half of the limit, less what the walk holds itself and the program's others.
            const rlim_t half = limit.rlim_cur == RLIM_INFINITY ? kMaxHandles : limit.rlim_cur / 2;
            if (half > kWalkReserve) room = std::min<rlim_t>(half - kWalkReserve, kMaxHandles);
        }
        const std::lock_guard<SpinLock> lock(lock_);
        room = room > walked_.size() ? room - walked_.size() : 0;
        try {
            walked_.reserve(walked_.size() + room);  // keep() makes no allocation
        } catch (const std::bad_alloc&) {
            room = 0;
        }
        walkRoom_.store(room, std::memory_order_relaxed);
    }
    void endWalk() { walkRoom_.store(0, std::memory_order_relaxed); }
    // Whether keep() takes another descriptor now (read by the walk's readers too).
    bool wantsWalked() const { return walkRoom_.load(std::memory_order_relaxed) > 0; }
    // Takes fd, the walked directory of record dir, or closes it when the bound is reached.
    void keep(int32_t dir, int fd) {
        {
            const std::lock_guard<SpinLock> lock(lock_);
            const size_t room = walkRoom_.load(std::memory_order_relaxed);
            if (room > 0 && walked_.size() < walked_.capacity()) {
                walked_.emplace_back(dir, fd);
                walkRoom_.store(room - 1, std::memory_order_relaxed);
                return;
            }
        }
        ::close(fd);
    }
    // Closes the descriptors kept and takes no more in this walk; false when there were none.
    bool dropWalked() {
        std::vector<std::pair<int32_t, int>> walked;
        {
            const std::lock_guard<SpinLock> lock(lock_);
            walked.swap(walked_);
            walkRoom_.store(0, std::memory_order_relaxed);
        }
        for (const auto& [dir, fd] : walked) ::close(fd);
        return !walked.empty();
    }

  private:
    static constexpr int32_t kMaxHandles = 8192;
    // Handles that clear() leaves to a thread of their own, from this many.
    static constexpr size_t kClosedAside = 256;
    // Descriptors left to the walk and the program's others when walked directories are kept.
    static constexpr rlim_t kWalkReserve = 256;
    static constexpr int32_t kNone = -1;  // a slot's holders when it has no handle

    // A directory record's place in the cache. fd, path and ring are written under the lock
    // while holders is kNone, and published by the store that makes it a count.
    struct Slot {
        std::atomic<int32_t> holders{kNone};  // acquired and not yet released; kNone: no handle
        std::atomic<bool> used{false};        // acquired since the clock's hand last passed
        int fd = -1;
        int32_t ring = -1;  // its place on the clock
        std::string path;
    };

    // Sizes the cache for the directory records there are now (they do not change while files
    // are compared; a record added later is opened by its whole path).
    void size() {
        // The handles of the last pass are closed first, and the descriptor limit is back.
        awaitClosing();
        std::vector<std::pair<int32_t, int>> walked;
        {
            const std::lock_guard<SpinLock> lock(lock_);
            if (records_.load(std::memory_order_relaxed) != 0) return;
            const int32_t dirs = std::max(gDirList.ubound(), 0);
            capacity_ = capacity(dirs);
            const int32_t records = capacity_ == 0 ? 1 : dirs + 1;
            slots_ = std::make_unique<Slot[]>(static_cast<size_t>(records));
            ring_.assign(static_cast<size_t>(capacity_), 0);
            free_.resize(static_cast<size_t>(capacity_));
            for (int32_t k = 0; k < capacity_; ++k)
                free_[static_cast<size_t>(k)] = capacity_ - 1 - k;
            // The directories the walk kept open become handles, as far as there is room; they
            // are the first to make room when others are asked for (not used yet).
            walked.swap(walked_);
            for (auto& [dir, fd] : walked) {
                if (dir < 1 || dir >= records || open_ >= capacity_ ||
                    gDirList[dir].Kind != dkDirectory || gDirList[dir].Path.empty() ||
                    slots_[static_cast<size_t>(dir)].holders.load(std::memory_order_relaxed) !=
                        kNone)
                    continue;
                std::string path = gDirList[dir].Path;
                insert(dir, path, fd);
                Slot& s = slots_[static_cast<size_t>(dir)];
                s.used.store(false, std::memory_order_relaxed);
                s.holders.store(0, std::memory_order_relaxed);
                fd = -1;
            }
            records_.store(records, std::memory_order_release);
        }
        for (const auto& [dir, fd] : walked)
            if (fd >= 0) ::close(fd);
    }

    // Without the lock: the handle of dir held for the caller when the cache has it for path.
    Held holdCached(int32_t dir, const std::string& path) {
        Slot& s = slots_[static_cast<size_t>(dir)];
        int32_t n = s.holders.load(std::memory_order_relaxed);
        do {
            if (n == kNone) return {};
        } while (!s.holders.compare_exchange_weak(n, n + 1, std::memory_order_acquire,
                                                  std::memory_order_relaxed));
        if (s.path != path) {
            // The record names another directory now: replaced under the lock.
            s.holders.fetch_sub(1, std::memory_order_release);
            return {};
        }
        markUsed(s);
        return {dir, s.fd, {}};
    }

    static void markUsed(Slot& s) {
        if (!s.used.load(std::memory_order_relaxed)) s.used.store(true, std::memory_order_relaxed);
    }

    // Under the lock: the handle of dir held for the caller when the cache has it; -1 when it
    // has another directory's handle for the record that is in use (the caller opens the file by
    // its path); -2 when it is not there.
    int holdOpen(int32_t dir, const std::string& path) {
        Slot& s = slots_[static_cast<size_t>(dir)];
        int32_t n = s.holders.load(std::memory_order_acquire);
        if (n == kNone) return -2;
        if (s.path == path) {
            // Only the lock's holder turns a count into kNone: it stays a count.
            s.holders.fetch_add(1, std::memory_order_acquire);
            markUsed(s);
            return s.fd;
        }
        // The record names another directory now: its handle is replaced when nobody holds it.
        if (n > 0 || !s.holders.compare_exchange_strong(n, kNone, std::memory_order_acq_rel))
            return -1;
        ::close(drop(dir));  // rare: a record changed during the pass
        return -2;
    }

    // Under the lock: takes a handle that nobody holds out of the cache, passing once more over
    // those used since the hand last passed them; its descriptor, for the caller to close, or -2
    // when every handle is held.
    int dropUnused() {
        for (int32_t step = 0; step < 2 * capacity_; ++step) {
            const int32_t dir = ring_[static_cast<size_t>(hand_)];
            hand_ = hand_ + 1 == capacity_ ? 0 : hand_ + 1;
            if (dir == 0) continue;
            Slot& s = slots_[static_cast<size_t>(dir)];
            if (s.used.exchange(false, std::memory_order_relaxed)) continue;
            int32_t idle = 0;
            if (s.holders.compare_exchange_strong(idle, kNone, std::memory_order_acq_rel))
                return drop(dir);
        }
        return -2;
    }

    // Under the lock, with room on the clock (open_ < capacity_). path takes the slot's old path.
    void insert(int32_t dir, std::string& path, int fd) {
        Slot& s = slots_[static_cast<size_t>(dir)];
        s.ring = free_.back();
        free_.pop_back();
        ring_[static_cast<size_t>(s.ring)] = dir;
        s.fd = fd;
        s.path.swap(path);
        s.used.store(true, std::memory_order_relaxed);
        ++open_;
        s.holders.store(1, std::memory_order_release);
    }

    // The name of a directory of path path inside the directory of path parent; empty when path
    // is not directly inside it.
    static std::string_view childName(const std::string& parent, const std::string& path) {
        if (parent.empty() || path.size() <= parent.size() ||
            path.compare(0, parent.size(), parent) != 0)
            return {};
        size_t from = parent.size();
        if (parent.back() != '/') {
            if (path[from] != '/') return {};
            ++from;
        }
        const std::string_view name = std::string_view(path).substr(from);
        if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
            return {};
        return name;
    }

    // The number of handles the cache may hold: one per directory record up to kMaxHandles,
    // taking at most half of the descriptor limit.
    int32_t capacity(int32_t dirs) {
        const int32_t wanted = std::clamp(dirs, 1, kMaxHandles);
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
        const auto want = static_cast<rlim_t>(2 * wanted);
        if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < want) {
            struct rlimit raised = limit;
            raised.rlim_cur =
                limit.rlim_max == RLIM_INFINITY ? want : std::min(want, limit.rlim_max);
            if (raised.rlim_cur > limit.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
                saved_ = limit;
                raised_ = true;
                limit = raised;
            }
        }
        if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= want) return wanted;
        return static_cast<int32_t>(limit.rlim_cur / 2);
    }

    // Under the lock, holders already kNone: takes the handle of dir off the clock; its
    // descriptor, for the caller to close.
    int drop(int32_t dir) {
        Slot& s = slots_[static_cast<size_t>(dir)];
        ring_[static_cast<size_t>(s.ring)] = 0;
        free_.push_back(s.ring);
        s.ring = -1;
        const int fd = s.fd;
        s.fd = -1;
        --open_;
        return fd;
    }

    // Slots of records 0..records_ - 1 (0: not sized yet); set under the lock, and reset only by
    // clear(), when no helper reads. Read at every acquire: on a cache line apart from what the
    // lock guards and from other variables (kCacheLine).
    alignas(kCacheLine) std::atomic<int32_t> records_{0};
    std::unique_ptr<Slot[]> slots_;
    // Under the lock.
    alignas(kCacheLine) SpinLock lock_;
    int32_t capacity_ = 0;
    int32_t open_ = 0;
    std::vector<int32_t> ring_;  // the clock: the record of each place (0: free)
    std::vector<int32_t> free_;  // free places on the clock
    int32_t hand_ = 0;
    bool raised_ = false;
    struct rlimit saved_ {};
    // The thread that closes the handles of the last clear(), while it runs.
    std::mutex closingMutex_;
    std::thread closing_;
    // Descriptors of walked directories, by record, for the next size() (under the lock), and
    // how many more the walk may keep.
    std::vector<std::pair<int32_t, int>> walked_;
    std::atomic<size_t> walkRoom_{0};
};

DirHandles gDirHandles;

}  // namespace

namespace {

// The handle a compared file is opened through, held, and its name there (name, or below
// holding "leaf/name"); no handle (fd -1) when the file is opened by its whole path.
struct ComparedFileAt {
    DirHandles::Held held;
    const char* name = nullptr;
    std::string below;

    explicit ComparedFileAt(int32_t file) {
        const int32_t dirNum = gFileDirNums[file];
        const std::string& dir = gDirList[dirNum].Path;
        const std::string& n = gFileNames[file];
        const bool relative = !dir.empty() && dir[0] == '/' && n.find('/') == std::string::npos;
        if (relative) held = gDirHandles.acquire(dirNum, dir);
        if (held.fd < 0) return;
        name = n.c_str();
        if (!held.below.empty()) {
            below.assign(held.below).append(1, '/').append(n);
            name = below.c_str();
        }
    }
    ~ComparedFileAt() { gDirHandles.release(held); }
    ComparedFileAt(const ComparedFileAt&) = delete;
    ComparedFileAt& operator=(const ComparedFileAt&) = delete;
};

}  // namespace

int basOpenComparedFile(int32_t file, bool onHelper) {
    const ComparedFileAt at(file);
    if (at.held.fd >= 0) return ::openat(at.held.fd, at.name, kContentReadFlags);
    // A helper thread reports no error through the scan's error handling: whatever goes wrong
    // there has the scan's own thread read the file again.
    return onHelper ? basOpenAnyLength(basGetFilePathFromFilenum(file), kContentReadFlags)
                    : basCompareFileContentOpenFile(basGetFilePathFromFilenum(file));
}

void basRingReadComparedFiles(const int32_t* files, const size_t* wants, size_t count,
                              RingRead* results) {
    std::optional<ComparedFileAt> at[kRingFiles];
    RingFile asked[kRingFiles];
    size_t index[kRingFiles];
    size_t n = 0;
    for (size_t k = 0; k < count && k < kRingFiles; ++k) {
        results[k] = RingRead{};
        at[k].emplace(files[k]);
        if (at[k]->held.fd < 0) continue;
        asked[n] = RingFile{at[k]->held.fd, at[k]->name, kContentReadFlags, wants[k]};
        index[n++] = k;
    }
    RingRead got[kRingFiles];
    basRingReadFiles(asked, n, got);
    for (size_t j = 0; j < n; ++j) results[index[j]] = std::move(got[j]);
}

int basCompareFileContentOpenFile(const std::string& path) {
    int result = -1;
    trapErrors("basCompareFileContentOpenFile", TrapStyle::ModMain,
               [&] { result = basOpenAnyLength(path, kContentReadFlags); });
    return result;
}

void basCloseDirHandles() {
    gDirHandles.clear();
}

void basAwaitDirHandlesClosed() {
    gDirHandles.awaitClosing();
}

void basPrepareDirHandles() {
    gDirHandles.prepare();
}

void basBeginKeepingWalkedDirectories() {
    gDirHandles.beginWalk();
}

void basEndKeepingWalkedDirectories() {
    gDirHandles.endWalk();
}

bool basWalkedDirectoriesWanted() {
    return gDirHandles.wantsWalked();
}

void basKeepWalkedDirectory(int32_t record, int fd) {
    gDirHandles.keep(record, fd);
}

bool basDropWalkedDirectories() {
    return gDirHandles.dropWalked();
}

}  // namespace varnick
