#include "engine/dir_handles.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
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
// has. A handle is an O_PATH descriptor (no read access needed, nothing read ahead).
//
// The handles form a bounded cache. A directory is opened when a file of it is first compared,
// relative to its parent's handle where the parent record is a directory (one name to look up),
// and kept until the pass ends. The bound keeps the handles well inside the descriptor limit.
// Once the cache is full, a file of a directory that is not in it is opened through the handle
// of the directory's parent ("leaf/name", two names to look up): the files of a group lie all
// over the tree and are read in position order, so each group sweeps the directories in the same
// order, and a cache that replaced the handle used longest ago would find none of them again
// (measured: every file cost a directory open and a close). Parents, which are fewer and asked
// for by all their children, always take a slot, replacing the handle used longest ago.
// Desktop sessions commonly start programs with a soft limit of 1024 and a far higher hard
// limit; the soft limit is raised as far as the cache needs it (never above the hard limit)
// while the pass runs, and the pass's end puts it back, so nothing started later inherits it.
//
// Helper threads (helper_pool.h) that read a group's files share the cache: it is used under a
// short spin lock (spin_wait.h; the only system calls inside are the close of a handle that a
// changed record leaves behind, which is rare, and the descriptor limit's when the cache is first
// sized), and a handle is held, not closed to make room, from its acquire until its release.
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
        bool fits = true;
        {
            const std::lock_guard<SpinLock> lock(lock_);
            if (capacity_ < 0) capacity_ = capacity(gDirList.ubound());
            if (dir < 1 || capacity_ == 0) return {};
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
                insert(dir, path, fd);
                result = {dir, fd, {}};
            }
        }
        if (unwanted >= 0) ::close(unwanted);
        return result;
    }

    void release(const Held& held) {
        if (held.fd < 0) return;
        const std::lock_guard<SpinLock> lock(lock_);
        --byDir_[static_cast<size_t>(held.record)].holders;
    }

    // Closes every handle and puts back the descriptor limit; the cache is sized again at the
    // next use. No helper thread reads meanwhile.
    void clear() {
        const std::lock_guard<SpinLock> lock(lock_);
        while (oldest_ != 0) ::close(drop(oldest_));
        if (raised_) {
            ::setrlimit(RLIMIT_NOFILE, &saved_);
            raised_ = false;
        }
        capacity_ = -1;
    }

  private:
    static constexpr int32_t kMaxHandles = 8192;

    // Under the lock: the handle of dir held for the caller when the cache has it; -1 when it
    // has another directory's handle for the record that is in use (the caller opens the file by
    // its path); -2 when it is not there.
    int holdOpen(int32_t dir, const std::string& path) {
        const auto d = static_cast<size_t>(dir);
        if (d >= byDir_.size() || byDir_[d].fd < 0) return -2;
        Entry& e = byDir_[d];
        if (e.path == path) {
            moveToFront(dir);
            ++e.holders;
            return e.fd;
        }
        // The record names another directory now: its handle is replaced.
        if (e.holders > 0) return -1;
        ::close(drop(dir));  // rare: a record changed during the pass
        return -2;
    }

    // Under the lock: takes the handle used longest ago that nobody holds out of the cache; its
    // descriptor, for the caller to close, or -2 when every handle is held.
    int dropUnused() {
        int32_t unused = oldest_;
        while (unused != 0 && byDir_[static_cast<size_t>(unused)].holders > 0)
            unused = byDir_[static_cast<size_t>(unused)].newer;
        return unused == 0 ? -2 : drop(unused);
    }

    void insert(int32_t dir, const std::string& path, int fd) {
        const auto d = static_cast<size_t>(dir);
        if (d >= byDir_.size()) byDir_.resize(std::max(d + 1, byDir_.size() * 2));
        Entry& e = byDir_[d];
        e.fd = fd;
        e.path = path;
        e.holders = 1;
        e.newer = 0;
        e.older = newest_;
        if (newest_ != 0) byDir_[static_cast<size_t>(newest_)].newer = dir;
        newest_ = dir;
        if (oldest_ == 0) oldest_ = dir;
        ++open_;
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

    void unlink(int32_t dir) {
        Entry& e = byDir_[static_cast<size_t>(dir)];
        if (e.newer != 0) {
            byDir_[static_cast<size_t>(e.newer)].older = e.older;
        } else {
            newest_ = e.older;
        }
        if (e.older != 0) {
            byDir_[static_cast<size_t>(e.older)].newer = e.newer;
        } else {
            oldest_ = e.newer;
        }
        e.newer = e.older = 0;
    }

    void moveToFront(int32_t dir) {
        if (newest_ == dir) return;
        unlink(dir);
        Entry& e = byDir_[static_cast<size_t>(dir)];
        e.older = newest_;
        if (newest_ != 0) byDir_[static_cast<size_t>(newest_)].newer = dir;
        newest_ = dir;
        if (oldest_ == 0) oldest_ = dir;
    }

    // Takes the handle of dir out of the cache; its descriptor, for the caller to close.
    int drop(int32_t dir) {
        Entry& e = byDir_[static_cast<size_t>(dir)];
        unlink(dir);
        const int fd = e.fd;
        e.fd = -1;
        e.holders = 0;
        --open_;
        return fd;
    }

    struct Entry {
        int fd = -1;
        std::string path;
        int32_t holders = 0;  // acquired and not yet released
        int32_t newer = 0;    // the record used next after this one (0: none)
        int32_t older = 0;    // the record used last before this one (0: none)
    };
    int32_t capacity_ = -1;
    int32_t open_ = 0;
    int32_t newest_ = 0;
    int32_t oldest_ = 0;
    bool raised_ = false;
    struct rlimit saved_ {};
    std::vector<Entry> byDir_;
    SpinLock lock_;
};

DirHandles gDirHandles;

}  // namespace

int basOpenComparedFile(int32_t file, bool onHelper) {
    const int32_t dirNum = gFileDirNums[file];
    const std::string& dir = gDirList[dirNum].Path;
    const std::string& name = gFileNames[file];
    const bool relative = !dir.empty() && dir[0] == '/' && name.find('/') == std::string::npos;
    const DirHandles::Held held = relative ? gDirHandles.acquire(dirNum, dir) : DirHandles::Held{};
    if (held.fd < 0) {
        // A helper thread reports no error through the scan's error handling: whatever goes
        // wrong there has the scan's own thread read the file again.
        return onHelper ? basOpenAnyLength(basGetFilePathFromFilenum(file), kContentReadFlags)
                        : basCompareFileContentOpenFile(basGetFilePathFromFilenum(file));
    }
    int fd;
    if (held.below.empty()) {
        fd = ::openat(held.fd, name.c_str(), kContentReadFlags);
    } else {
        thread_local std::string below;
        below.assign(held.below).append(1, '/').append(name);
        fd = ::openat(held.fd, below.c_str(), kContentReadFlags);
    }
    gDirHandles.release(held);
    return fd;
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

}  // namespace varnick
