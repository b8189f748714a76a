// Content comparison: two files of a pair are read block by block and compared byte for byte.
//
// Contract: the result is the share (0..100) of the first file found equal; 100 only when every
// compared block was equal. Files of different lengths never compare equal (an empty file matches
// only an empty one), so a pair of unequal sizes costs no read at all. A file whose length is no
// longer the one the walk recorded, that a symbolic link has replaced, or that cannot be opened
// or read, is marked unreadable.
//
// Why blocks and not hashes: a pair that differs is usually told apart by its first block, and
// a pair that is equal is read exactly once. The tail check (the last block at step 50) finds
// files that share a long beginning, such as media with equal headers, without reading them
// whole. The block size is what is compared and counted; under it the files are read in large
// sequential chunks.
//
// The comparison of a large group goes through content classes (content_classes.cpp), which
// read their files through the block reader here.
//
// Where a block comes from: the file itself once it is open (sequential reading is never
// interrupted), else the group's block cache, else the file's local copy on fast disk, else the
// file. While at least three files of the group remain, what was read from a slow place is kept
// for the next comparisons of the same file: in the cache while it has free nodes, else appended
// to the local copy when the scan makes local copies and the temp space allows it.
//
// Helper threads (read_pool.h) read files here too: the files of large groups for their content
// classes, and ahead of the pass the small files of the next groups, whole groups of two, and
// whole groups of three or four large files. On a helper a read goes to the file in its own
// location only (never a local copy or an archive; a group of three or four goes through a cache
// of its own that serves what the group's cache would), counts into the helper's own counters
// and logs nothing; the scan's thread applies counts, log lines and unreadable marks when it
// takes the result, where it would have read.
#include "engine/content.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/locale_format.h"
#include "common/message_service.h"
#include "common/open_path.h"
#include "common/paths.h"
#include "common/tables.h"
#include "engine/block_cache.h"
#include "engine/content_classes.h"
#include "engine/progress.h"
#include "engine/read_pool.h"
#include "engine/scan_display.h"
#include "engine/scan_values.h"
#include "engine/zip.h"
#include "store/log.h"
#include "store/temp_files.h"

namespace varnick {

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;

// The first read of a file fetches this much; every further read of the same file four times
// as much, up to the largest chunk. Pairs that differ early stay cheap, equal pairs are read in
// large pieces. The largest chunk is kept small enough that the chunks of both files of a pair
// stay in a core's cache while their blocks are compared: with larger chunks every block was
// compared from main memory right after the kernel had copied it there, which cost more than
// the extra reads save.
constexpr size_t kFirstChunk = 64 * 1024;
constexpr size_t kLargestChunk = 256 * 1024;

// Compared files are opened read-only and without waiting: a name that has become a pipe or a
// device since the walk must not hold the scan on its open (it then fails the regular-file
// check). Reads of regular files are not changed by the flag. A symbolic link is never
// followed: the walk lists no links, so a link in a listed file's place was put there since,
// and the file it leads to is not the one listed; the open fails and the file is unreadable.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;

// The handles of a comparison, kept between comparisons for their buffers: file 1, its copy,
// file 2, its copy.
ContentHandle gHandles[4];

enum class Source { File, Cache, Copy };

// Set on a helper thread that reads for the scan: its reads are counted there, and a read error
// is noted there for the scan's own thread to log, in order.
thread_local ContentReadCounts* tCounts = nullptr;

void countBytes(ssize_t n) {
    if (tCounts != nullptr) {
        tCounts->bytes += n;
    } else {
        gContentBytesRead += n;
    }
}

void countFileRead() {
    if (tCounts != nullptr) {
        ++tCounts->fileReads;
    } else {
        ++gRemoteFileReads;
    }
}

std::string filePath(int32_t file) {
    return basGetFilePathFromFilenum(file);
}

void logReadError(int32_t file) {
    if (tCounts != nullptr) {
        tCounts->readError = true;
    } else {
        basLogMsg("Error reading from file " + filePath(file));
    }
}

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
// Helper threads that read a group's files share the cache: it is used under a short lock (no
// system call inside), and a handle is held, not closed to make room, from its acquire until its
// release.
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

    // A lock for sections of a few table operations: waiting threads spin briefly instead of
    // sleeping in the kernel, which costs more than the sections themselves.
    class SpinLock {
      public:
        void lock() {
            for (int spins = 0; locked_.exchange(true, std::memory_order_acquire);) {
                while (locked_.load(std::memory_order_relaxed)) {
                    if (++spins > 100) {
                        std::this_thread::yield();
                    } else {
#if defined(__x86_64__) || defined(__i386__)
                        __builtin_ia32_pause();
#endif
                    }
                }
            }
        }
        void unlock() {
            locked_.store(false, std::memory_order_release);
        }

      private:
        std::atomic<bool> locked_{false};
    };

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

// Opens a compared file for reading, relative to its directory (or its parent) when that has a
// handle.
int openComparedFile(int32_t file) {
    const int32_t dirNum = gFileDirNums[file];
    const std::string& dir = gDirList[dirNum].Path;
    const std::string& name = gFileNames[file];
    const bool relative = !dir.empty() && dir[0] == '/' && name.find('/') == std::string::npos;
    const DirHandles::Held held = relative ? gDirHandles.acquire(dirNum, dir) : DirHandles::Held{};
    if (held.fd < 0) {
        // A helper thread reports no error through the scan's error handling: whatever goes
        // wrong there has the scan's own thread read the file again.
        return tCounts != nullptr ? basOpenAnyLength(filePath(file), kReadFlags)
                                  : basCompareFileContentOpenFile(filePath(file));
    }
    int fd;
    if (held.below.empty()) {
        fd = ::openat(held.fd, name.c_str(), kReadFlags);
    } else {
        thread_local std::string below;
        below.assign(held.below).append(1, '/').append(name);
        fd = ::openat(held.fd, below.c_str(), kReadFlags);
    }
    gDirHandles.release(held);
    return fd;
}

// The length of the block at offset of a file of size bytes: a block size, less for the last
// block, 0 past the end.
size_t blockLength(int64_t size, int64_t offset, int32_t bs) {
    const int64_t rest = size - offset;
    return rest <= 0 ? 0 : static_cast<size_t>(std::min<int64_t>(rest, bs));
}

bool hasCopy(int32_t file) {
    return !gFileLocalCopies[file].empty() && gFileLocalCopyBlocks(1, file) != -1;
}

// The first n characters of a UTF-8 text; true in cut when characters were left out.
std::string firstCharacters(const std::string& text, size_t n, bool& cut) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count == n) {
            cut = true;
            return text.substr(0, i);
        }
        ++count;
    }
    cut = false;
    return text;
}

void showStepStatus(int32_t file1, int64_t step, int32_t bs, int64_t size1) {
    if (gMoreDetails) {
        if (step >= 1000 && step % 1000 == 0) {
            const auto share = static_cast<int64_t>(static_cast<double>(step) * bs / size1 * 100);
            basUpdateStatusFields(
                "Loading / comparing file content (" + std::to_string(share) + "%)", file1, false);
        }
    } else if (step == 10) {
        bool cut = false;
        const std::string name = firstCharacters(gFileNames[file1], 40, cut);
        basUpdateStatusFields("Checking " + name + (cut ? "..." : "") + "  [ Size " +
                                  formatGrouped(gFileSizes[file1]) + " ]",
                              file1, false);
    }
}

// One comparison of a group compared ahead: what basCompareFileContent(file1, file2) found,
// with the reads it counted and the blocks the group's cache served.
struct GroupComparison {
    int32_t file1 = 0;
    int32_t file2 = 0;
    int16_t share = 0;
    int64_t step = 0;
    int64_t shown = 0;
    int32_t unreadable = 0;
    ContentReadCounts counts;
    int64_t cacheReads = 0;
};
// The file2 of a slot that holds a group.
constexpr int32_t kGroupSlot = -1;

// The files read ahead by helpers, in position order, with what each read.
// A slot is a file read whole, a pair (file and file2) compared whole, or a group compared.
struct AheadSlot {
    int32_t file = 0;
    int32_t file2 = 0;  // 0: a file read whole
    bool ok = false;
    bool spent = false;    // serves the pass no more (a pair's result taken, a failed read)
    size_t index = 0;      // its item in the helpers' job
    ContentHandle handle;  // the whole file's bytes (no descriptor), when ok
    ContentReadCounts counts;
    // A pair's comparison: its result, the steps it stood at and showed, the file it could not
    // read (0: none).
    int16_t share = 0;
    int64_t step = 0;
    int64_t shown = 0;
    int32_t unreadable = 0;
    // A group of three or four files compared ahead (file2 kGroupSlot): its files are
    // file..file + count - 1, compared as the pass compares them (below).
    int32_t count = 0;
    int32_t cacheNodes = 0;  // the block cache's size
    std::array<bool, kFewMembers> matched{};     // in a set as the group begins
    std::array<bool, kFewMembers> unreadable0{};  // marked unreadable as the group begins
    std::vector<GroupComparison> comparisons;    // in the pass's order
};
struct ReadAhead {
    std::vector<std::unique_ptr<AheadSlot>> slots;
    size_t used = 0;         // slots of the current read-ahead
    int32_t lastGroup = -1;  // the last group it covers; -1: none under way
    ReadPool* pool = nullptr;
};
ReadAhead gAhead;
// The group compared ahead whose comparisons the pass takes now, and how many it has taken.
AheadSlot* gGroupAhead = nullptr;
size_t gGroupTaken = 0;

// Files (and pairs) read ahead at once: a file holds up to 64 KiB until the read-ahead ends.
constexpr size_t kReadAheadFiles = 128;
// A pair of files larger than this, compared whole, is long work for a helper.
constexpr int64_t kLongPair = int64_t{1} << 20;

bool takeReadAhead(int32_t file, ContentHandle& h);
bool takeOpenAhead(int32_t file, ContentHandle& h);

// The steps of a pair comparison, on whichever thread: read(which, block, out) reads block of
// file1 (which 1) or file2 (2), false when it cannot; onStep(step) comes before each step's
// reads. Gives the share of file1 found equal (100 when all is); step is where it stopped,
// unreadable the file that could not be read (0: none).
template <class Read, class OnStep>
int16_t comparePairSteps(int32_t file1, int32_t file2, int32_t bs, int64_t& step,
                         int32_t& unreadable, Read read, OnStep onStep) {
    const int64_t size1 = gFileSizes[file1];
    bool allEqual = true;
    int16_t found = 0;
    bool tailDone = false;
    std::string_view block1;
    std::string_view block2;
    step = 0;
    unreadable = 0;
    while (step * bs < size1) {
        onStep(step);
        // The tail check comes at step 50 whatever the blocks were read from, so that the
        // result of a pair never depends on the cache or on local copies.
        const bool tail = !tailDone && step >= kContentTailStep;
        // After the tail check every step reads the block one below its number.
        const int64_t block = tail ? -step : (tailDone ? step - 1 : step);
        if (!read(1, block, block1)) {
            unreadable = file1;
            allEqual = false;
            break;
        }
        if (!read(2, block, block2)) {
            unreadable = file2;
            allEqual = false;
            break;
        }
        if (block1 != block2) {
            allEqual = false;
            break;
        }
        const auto share = static_cast<int16_t>(
            std::floor(static_cast<double>(step) * bs / static_cast<double>(size1) * 100));
        if (share > gScanContentMatchingPercent) found = share;
        if (tail) tailDone = true;
        ++step;
    }
    return allEqual ? int16_t{100} : found;
}

// Opens the file in its own location into h for readFromFile; false (h failed, the error
// logged) when it cannot be opened or is no longer the regular file of the recorded length.
bool openToRead(int32_t file, bool tail, size_t len, ContentHandle& h) {
    const int64_t size = gFileSizes[file];
    const int fd = openComparedFile(file);
    struct stat st {};
    // A reader of one block of a longer file (a first look that decides no match) leaves the
    // length to be checked when the file is compared: a directory, pipe or device fails the
    // read, and a shorter file ends before the block does.
    const bool lookOnly = h.firstChunk != 0 && !tail && len < static_cast<size_t>(size);
    if (fd < 0 ||
        (!lookOnly && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != size))) {
        if (fd >= 0) ::close(fd);
        h.failed = true;
        logReadError(file);
        return false;
    }
    // A file that one read takes whole gains nothing from read-ahead advice.
    if (size > static_cast<int64_t>(kFirstChunk)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    h.attach(fd, false);
    h.openedHere = true;
    return true;
}

// Reads a block of the file in its own location, opening the file at its first use. The file
// must still have the length the walk recorded: anything else means it changed since and its
// content cannot be trusted.
bool readFromFile(int32_t file, bool tail, int64_t offset, size_t len, int32_t bs, ContentHandle& h,
                  std::string_view& out) {
    const int64_t size = gFileSizes[file];
    if (!h.isOpen() && !h.failed && !tail && offset == 0 &&
        (static_cast<int64_t>(len) == size ||
         (h.firstChunk == 0 && size <= static_cast<int64_t>(kFirstChunk)))) {
        // The block is the whole file, or the file fits in the first read anyway: one read
        // that must end exactly at the recorded length tells that it is still the file the
        // walk listed (a directory, pipe or device fails the read), without asking for its
        // status. Later blocks come from that read.
        // The bytes read ahead are the whole file: the block is served from them.
        if (tCounts == nullptr && takeReadAhead(file, h)) return h.read(0, len, out);
        const int fd = openComparedFile(file);
        if (fd >= 0) {
            h.attach(fd, false);
            h.openedHere = true;
            countFileRead();
            if (h.readWhole(static_cast<size_t>(size), out)) {
                out = out.substr(0, len);
                return true;
            }
        }
        h.close();
        h.failed = true;
        logReadError(file);
        return false;
    }
    if (!h.isOpen()) {
        if (h.failed) return false;
        // A file read whole ahead: its bytes stand for the open file (that read checked its
        // length).
        const bool ahead = tCounts == nullptr && takeOpenAhead(file, h);
        if (!ahead && !openToRead(file, tail, len, h)) return false;
    }
    countFileRead();
    const bool ok = tail ? h.readApart(std::max<int64_t>(0, size - bs),
                                       static_cast<size_t>(std::min<int64_t>(size, bs)), out)
                         : h.read(offset, len, out);
    if (!ok) logReadError(file);
    return ok;
}

// True when the file's local copy holds its last block-size bytes (an extracted archive entry
// always does), so that the tail block can be read from there.
bool tailInCopy(int32_t file, int32_t bs) {
    if (!hasCopy(file)) return false;
    const int64_t size = gFileSizes[file];
    const int64_t lastBlock = size > 0 ? (size - 1) / bs : 0;
    const int64_t tailStart = std::max<int64_t>(0, size - bs);
    return gFileLocalCopyBlocks(1, file) <= tailStart / bs &&
           gFileLocalCopyBlocks(2, file) == lastBlock;
}

bool readFromCopy(int32_t file, bool tail, int64_t block, size_t len, int32_t bs, ContentHandle& h,
                  std::string_view& out) {
    if (!h.isOpen()) {
        if (h.failed) return false;
        const int fd = basCompareFileContentOpenFile(gFileLocalCopies[file]);
        if (fd < 0) {
            h.failed = true;
            basLogMsg("Error reading from file " + gFileLocalCopies[file]);
            return false;
        }
        h.attach(fd, false);
        h.holdCopyOf(file);
    }
    ++gLocalFileReads;
    const int64_t first = gFileLocalCopyBlocks(1, file);
    bool ok;
    if (tail) {
        const int64_t size = gFileSizes[file];
        ok = h.readApart(std::max<int64_t>(0, size - bs) - first * bs,
                         static_cast<size_t>(std::min<int64_t>(size, bs)), out);
    } else {
        ok = h.read((block - first) * bs, len, out);
    }
    if (!ok) {
        basLogMsg("Error reading from file " + gFileLocalCopies[file]);
        return false;
    }
    return true;
}

// Archive entries are compared through copies of the whole entry in the temp directory. A copy
// is kept after its comparison, for the next comparisons of the same entry, but only while the
// temp space allows: when an entry does not fit, the copies kept longest are deleted (an entry is
// simply extracted again when it is needed again) until it fits. Copies open in the comparison
// under way are never deleted. So the limit bounds the copies held at once, not the entries a
// group can compare; an entry is refused only when it does not fit beside the copies in use.
struct KeptEntry {
    int32_t file;
    std::string copy;
};
std::deque<KeptEntry> gKeptEntries;  // oldest first

// The files whose local copies are open for reading or writing (a file once per handle).
std::vector<int32_t>& openCopies() {
    static auto* const files = new std::vector<int32_t>();  // never destroyed: handles may
    return *files;                                          // close during exit
}

// True when a handle of the comparison under way reads the file's copy.
bool copyInUse(int32_t file) {
    const std::vector<int32_t>& files = openCopies();
    return std::find(files.begin(), files.end(), file) != files.end();
}

void makeRoomForEntry(int32_t file) {
    const int64_t need = basTempSpaceKBForLength(gFileSizes[file]);
    for (auto it = gKeptEntries.begin();
         gTempSpaceUsedKB + need > gTempSpaceMaxKB && it != gKeptEntries.end();) {
        if (gFileLocalCopies[it->file] != it->copy) {
            it = gKeptEntries.erase(it);  // released since, with its file
        } else if (copyInUse(it->file)) {
            ++it;
        } else {
            basReleaseLocalCopy(it->file);
            it = gKeptEntries.erase(it);
        }
    }
}

bool extractEntry(int32_t file, int32_t bs) {
    const DirRecord& folder = gDirList[gFileDirNums[file]];
    const std::string archive = gDirList[folder.Parent].Path;
    makeRoomForEntry(file);
    const std::string copy = basExtractZipEntry(archive, folder.Path, gFileNames[file], false);
    if (copy.empty()) return false;
    const int64_t size = gFileSizes[file];
    // Like a file in its own location, an entry must still have the length the walk listed:
    // an archive rewritten since holds another entry of that name, whose copy is not kept.
    struct stat st {};
    if (::stat(copy.c_str(), &st) != 0 || st.st_size != size) {
        basLogMsg("Error reading from file " + archive + "/" +
                  (folder.Path.empty() ? "" : folder.Path + "/") + gFileNames[file]);
        basDeleteTempFile(copy);
        return false;
    }
    gFileLocalCopies[file] = copy;
    const int64_t lastBlock = size > 0 ? (size - 1) / bs : 0;
    gFileLocalCopyBlocks(1, file) = 0;
    gFileLocalCopyBlocks(2, file) = static_cast<int32_t>(std::min<int64_t>(lastBlock, INT32_MAX));
    gKeptEntries.push_back({file, copy});
    return true;
}

// A write to the temp area failed: it is logged once, this comparison stops appending to the
// copy, and when the temp area itself is the cause (no space, or no new file can be made) the
// limit drops to what is in use, so that copying stops for every file until space is freed
// (deleting a copy lowers the counter below the limit again; the next scan sets a new limit).
void copyWriteFailed(const std::string& path, ContentHandle& copy, bool tempAreaFull) {
    basLogMsg("Error writting to temp file " + path);
    copy.writeFailed = true;
    if (tempAreaFull) gTempSpaceMaxKB = std::min(gTempSpaceMaxKB, gTempSpaceUsedKB);
}

bool isNoSpace(int err) {
    return err == ENOSPC || err == EDQUOT;
}

// What a local copy takes on disk, in KB (0 when it cannot be looked at).
int64_t copySpaceKB(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? basTempSpaceKB(st) : 0;
}

// Appends block `block` to the file's local copy. A copy holds the blocks first..last one
// after the other; only the block after last is appended, so the range always says exactly
// what the copy holds.
void appendToCopy(int32_t file, int32_t block, std::string_view data, int32_t bs,
                  ContentHandle& copy) {
    if (gFileLocalCopies[file].empty()) {
        gFileLocalCopyBlocks(1, file) = -1;
        gFileLocalCopyBlocks(2, file) = -1;
    }
    const int32_t first = gFileLocalCopyBlocks(1, file);
    const int32_t last = gFileLocalCopyBlocks(2, file);
    if (first != -1 && block != last + 1) return;
    const int64_t offset = first == -1 ? 0 : static_cast<int64_t>(block - first) * bs;
    // The copy grows only while what it is then expected to take stays below the limit.
    if (!copy.writable && !gFileLocalCopies[file].empty()) {
        struct stat st {};
        copy.countedKB = ::stat(gFileLocalCopies[file].c_str(), &st) == 0 ? basTempSpaceKB(st) : 0;
    } else if (!copy.writable) {
        copy.countedKB = 0;
    }
    const int64_t growth = std::max<int64_t>(
        0, basTempSpaceKBForLength(offset + static_cast<int64_t>(data.size())) - copy.countedKB);
    if (gTempSpaceUsedKB + growth >= gTempSpaceMaxKB) return;

    if (!copy.writable) {
        copy.close();
        std::string path = gFileLocalCopies[file];
        const bool creating = path.empty();
        const int16_t fd = basOpenTempFile(path);
        if (fd < 0) {
            copyWriteFailed(creating ? gTempDir : path, copy, creating);
            return;
        }
        gFileLocalCopies[file] = path;
        copy.attach(fd, true);
        copy.holdCopyOf(file);
        // Appending continues exactly where the blocks of the range end.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_size != offset) {
            copyWriteFailed(path, copy, false);
            return;
        }
        copy.countedKB = basTempSpaceKB(st);
    }
    if (!copy.write(offset, data)) {
        const int err = errno;
        // Whatever part of the block reached the disk is cut off again.
        if (::ftruncate(copy.fd(), offset) != 0) copy.close();
        copyWriteFailed(gFileLocalCopies[file], copy, isNoSpace(err));
        return;
    }
    // Counted as what the copy now takes on disk, which is what deleting it gives back.
    const int64_t taken = copySpaceKB(copy.fd());
    gTempSpaceUsedKB += taken - copy.countedKB;
    copy.countedKB = taken;
    if (first == -1) gFileLocalCopyBlocks(1, file) = block;
    gFileLocalCopyBlocks(2, file) = block;
}

}  // namespace

void basShowContentStepStatus(int32_t file, int64_t step, int32_t bs, int64_t size) {
    showStepStatus(file, step, bs, size);
}

// ---- ContentHandle -------------------------------------------------------------------------

void ContentHandle::attach(int fd, bool writable) {
    close();
    fd_ = fd;
    this->writable = writable;
}

void ContentHandle::holdCopyOf(int32_t file) {
    if (copyOf_ == file) return;
    forgetCopy();
    copyOf_ = file;
    openCopies().push_back(file);
}

void ContentHandle::forgetCopy() {
    if (copyOf_ == 0) return;
    std::vector<int32_t>& files = openCopies();
    const auto it = std::find(files.begin(), files.end(), copyOf_);
    if (it != files.end()) files.erase(it);
    copyOf_ = 0;
}

void ContentHandle::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    inMemory_ = false;
    whole_.reset();
    wholeSize_ = 0;
    writable = false;
    forgetCopy();
    chunkStart_ = 0;
    chunkLen_ = 0;
    nextChunk_ = 0;
}

void ContentHandle::reset() {
    close();
    failed = openedHere = writable = writeFailed = lengthChecked = keepWhole = false;
    firstChunk = 0;
}

bool ContentHandle::inChunk(int64_t offset, size_t len) const {
    return offset >= chunkStart_ && static_cast<uint64_t>(offset - chunkStart_) + len <= chunkLen_;
}

size_t ContentHandle::nextReadLength(size_t len) {
    const size_t want =
        std::max(len, nextChunk_ == 0 ? (firstChunk == 0 ? kFirstChunk : firstChunk) : nextChunk_);
    nextChunk_ = std::min(want * 4, kLargestChunk);
    return want;
}

bool ContentHandle::read(int64_t offset, size_t len, std::string_view& out) {
    if (inMemory_) return readInMemory(offset, len, out);
    if (inChunk(offset, len)) {
        out = std::string_view(chunk_.data() + (offset - chunkStart_), len);
        return true;
    }
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    const size_t want = nextReadLength(len);
    if (chunk_.size() < want) chunk_.resize(want);
    chunkStart_ = offset;
    chunkLen_ = 0;
    while (chunkLen_ < len) {
        const ssize_t n = ::pread(fd_, chunk_.data() + chunkLen_, want - chunkLen_,
                                  offset + static_cast<int64_t>(chunkLen_));
        if (n < 0) {
            if (errno == EINTR) continue;
            chunkLen_ = 0;
            return false;
        }
        if (n == 0) {
            errno = 0;  // the file ends before the block does
            return false;
        }
        chunkLen_ += static_cast<size_t>(n);
        countBytes(n);
    }
    out = std::string_view(chunk_.data(), len);
    return true;
}

void ContentHandle::handOver(ContentHandle& to) {
    to.close();
    to.fd_ = fd_;
    fd_ = -1;
    to.inMemory_ = inMemory_;
    to.whole_ = std::move(whole_);
    to.wholeSize_ = wholeSize_;
    to.writable = writable;
    // Moved, not swapped: a handle that hands over keeps no buffer, so handles that wait with
    // what they read hold no more than that.
    to.chunk_ = std::move(chunk_);
    chunk_ = std::vector<char>();
    to.chunkStart_ = chunkStart_;
    to.chunkLen_ = chunkLen_;
    to.nextChunk_ = nextChunk_;
    close();
}

bool ContentHandle::readWhole(size_t size, std::string_view& out) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    // One byte more than the file should hold: getting it means the file has grown.
    const size_t want = size + 1;
    // True when buffer got exactly size bytes (errno 0 when the file holds more or fewer).
    const auto readInto = [&](char* buffer) {
        size_t got = 0;
        while (got < want) {
            const ssize_t n =
                ::pread(fd_, buffer + got, want - got, static_cast<int64_t>(got));
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
            countBytes(n);
            // A regular file gives less than asked only at its end.
            if (got < want) break;
        }
        if (got != size) errno = 0;
        return got == size;
    };
    if (keepWhole) {
        // Into memory of its own (not zeroed first: every byte handed out is read), to be
        // shared; the descriptor is closed at once.
        std::shared_ptr<char[]> bytes = std::make_shared_for_overwrite<char[]>(want);
        if (!readInto(bytes.get())) return false;
        ::close(fd_);
        fd_ = -1;
        whole_ = std::move(bytes);
        wholeSize_ = size;
        inMemory_ = true;
        chunkStart_ = 0;
        chunkLen_ = size;
        nextChunk_ = 0;
        out = std::string_view(whole_.get(), size);
        return true;
    }
    if (chunk_.size() < want) chunk_.resize(want);
    chunkStart_ = 0;
    chunkLen_ = 0;
    if (!readInto(chunk_.data())) return false;
    chunkLen_ = size;
    out = std::string_view(chunk_.data(), size);
    return true;
}

void ContentHandle::shareBytesWith(ContentHandle& to, bool asReadWhole) const {
    to.close();
    to.whole_ = whole_;
    to.wholeSize_ = wholeSize_;
    to.inMemory_ = true;
    to.chunkStart_ = 0;
    to.chunkLen_ = asReadWhole ? wholeSize_ : 0;
    to.nextChunk_ = 0;
}

bool ContentHandle::readInMemory(int64_t offset, size_t len, std::string_view& out) {
    const int64_t size = static_cast<int64_t>(wholeSize_);
    if (offset < 0 || offset > size) {
        errno = EINVAL;
        return false;
    }
    if (!inChunk(offset, len)) {
        // What the descriptor's read-ahead would read now, and count.
        const size_t want = nextReadLength(len);
        const size_t n = std::min<size_t>(want, static_cast<size_t>(size - offset));
        countBytes(static_cast<ssize_t>(n));
        chunkStart_ = offset;
        chunkLen_ = n;
        if (n < len) {
            chunkLen_ = 0;
            errno = 0;  // the file ends before the block does
            return false;
        }
    }
    out = std::string_view(whole_.get() + offset, len);
    return true;
}

bool ContentHandle::readApart(int64_t offset, size_t len, std::string_view& out) {
    if (inMemory_) {
        // Counted as the read from the file it stands for.
        if (offset < 0 || static_cast<uint64_t>(offset) + len > wholeSize_) {
            errno = 0;
            return false;
        }
        out = std::string_view(whole_.get() + offset, len);
        countBytes(static_cast<ssize_t>(len));
        return true;
    }
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (apart_.size() < len) apart_.resize(len);
    size_t got = 0;
    while (got < len) {
        const ssize_t n =
            ::pread(fd_, apart_.data() + got, len - got, offset + static_cast<int64_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = 0;
            return false;
        }
        got += static_cast<size_t>(n);
        countBytes(n);
    }
    out = std::string_view(apart_.data(), len);
    return true;
}

bool ContentHandle::write(int64_t offset, std::string_view data) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    chunkLen_ = 0;
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done,
                                   offset + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// ---- Operations ------------------------------------------------------------------------------

int basCompareFileContentOpenFile(const std::string& path) {
    int result = -1;
    trapErrors("basCompareFileContentOpenFile", kMain, [&] {
        // Read-only: the compared files are never written through this descriptor.
        result = basOpenAnyLength(path, kReadFlags);
    });
    return result;
}

namespace {

// Whether the group's block cache serves and keeps a block (and, where it has no room, the
// file's local copy takes it): not a tail block, nor one past the 32 bits that cache chains and
// copy ranges count blocks in, and only while more than two of the group's files have yet to
// finish as primary.
bool keptForGroup(int64_t block, int32_t remaining) {
    return block >= 0 && block <= INT32_MAX && remaining > 2;
}

}  // namespace

void basCompareFileContentReadBlock(int32_t file, int64_t block, std::string_view& buffer,
                                    bool& error, ContentHandle& fileHandle,
                                    ContentHandle& copyHandle, int32_t remaining) {
    const bool trapped = !trapErrors("basCompareFileContentReadBlock", kMain, [&] {
        const int32_t bs = gScanFileBufferSize;
        if (bs <= 0) raise(errInvalidCall);
        const bool tail = block < 0;
        const int64_t number = tail ? -block : block;
        const int64_t offset = number * bs;
        const size_t len = blockLength(gFileSizes[file], offset, bs);

        if (!copyHandle.lengthChecked && !gFileLocalCopies[file].empty()) {
            copyHandle.lengthChecked = true;
            struct stat st {};
            if (::stat(gFileLocalCopies[file].c_str(), &st) != 0)
                basLogMsg("Error getting file length from file " + gFileLocalCopies[file]);
        }

        Source source = Source::File;
        int32_t node = -1;
        if (fileHandle.isOpen()) {
            if (!readFromFile(file, tail, offset, len, bs, fileHandle, buffer)) {
                error = true;
                return;
            }
        } else if (keptForGroup(block, remaining) &&
                   (node = basLLFindBlock(file, static_cast<int32_t>(number))) != -1) {
            buffer = gFileBuffers[node];
            ++gBufferReads;
            source = Source::Cache;
        } else {
            if (gDirList[gFileDirNums[file]].Kind == dkZipFolder &&
                gFileLocalCopies[file].empty() && !extractEntry(file, bs)) {
                error = true;
                return;
            }
            const bool inCopy = tail ? tailInCopy(file, bs)
                                     : hasCopy(file) && gFileLocalCopyBlocks(1, file) <= number &&
                                           number <= gFileLocalCopyBlocks(2, file);
            if (inCopy) {
                if (!readFromCopy(file, tail, number, len, bs, copyHandle, buffer)) {
                    error = true;
                    return;
                }
                source = Source::Copy;
            } else if (!readFromFile(file, tail, offset, len, bs, fileHandle, buffer)) {
                error = true;
                return;
            }
        }

        if (!keptForGroup(block, remaining) || source == Source::Cache) return;
        const auto blockNumber = static_cast<int32_t>(number);
        if (basLLWriteBuffer(file, blockNumber, buffer) != -1) return;
        if (source != Source::File || !gTransferLocallyActive || copyHandle.writeFailed) return;
        appendToCopy(file, blockNumber, buffer, bs, copyHandle);
    });
    if (trapped) error = true;
}

void basCountReadsOnThisThread(ContentReadCounts* counts) {
    tCounts = counts;
}

void basTakeReadCounts(const ContentReadCounts& counts, int32_t file) {
    gRemoteFileReads += counts.fileReads;
    gContentBytesRead += counts.bytes;
    if (counts.readError) logReadError(file);
}

bool basReadsFromFileOnly(int32_t file) {
    return gDirList[gFileDirNums[file]].Kind != dkZipFolder && gFileLocalCopies[file].empty();
}

bool basReadPlainBlock(int32_t file, int64_t block, std::string_view& out, ContentHandle& h) {
    const int32_t bs = gScanFileBufferSize;
    if (bs <= 0) return false;
    const bool tail = block < 0;
    const int64_t offset = (tail ? -block : block) * bs;
    return readFromFile(file, tail, offset, blockLength(gFileSizes[file], offset, bs), bs, h, out);
}

namespace {

AheadSlot* findSlot(int32_t file, int32_t file2) {
    if (gAhead.lastGroup < 0) return nullptr;
    const auto end = gAhead.slots.begin() + static_cast<ptrdiff_t>(gAhead.used);
    const auto it = std::lower_bound(gAhead.slots.begin(), end, file,
                                     [](const auto& slot, int32_t f) { return slot->file < f; });
    if (it == end || (*it)->file != file || (*it)->file2 != file2) return nullptr;
    return it->get();
}

// The slot of a file (file2 0) or pair read ahead, waited for; nullptr when there is none, when
// it has served all it can, or when the helper could not do it: the pass then does the work
// itself. A file's bytes serve every read of it the pass makes while the read-ahead lasts (for
// its content class, the byte confirmation of its class, each comparison of a small group), a
// pair's result its one comparison.
AheadSlot* takeSlot(int32_t file, int32_t file2) {
    AheadSlot* found = findSlot(file, file2);
    if (found == nullptr || found->spent) return nullptr;
    AheadSlot& slot = *found;
    if (file2 != 0) slot.spent = true;
    if (!gAhead.pool->await(slot.index) || !slot.ok) {
        slot.spent = true;
        return nullptr;
    }
    return &slot;
}

// A file of at most 64 KiB read ahead, taken where the pass would open it and read it whole:
// counted as that read, each time.
bool takeReadAhead(int32_t file, ContentHandle& h) {
    AheadSlot* slot = takeSlot(file, 0);
    if (slot == nullptr) return false;  // read here, as if nothing had been read ahead
    basTakeReadCounts(slot->counts, file);
    slot->handle.shareBytesWith(h, true);
    h.openedHere = true;
    return true;
}

// A file read ahead, taken where the pass would open it: its bytes then serve the reads the pass
// makes through h, each counted as the read from the file it stands for.
bool takeOpenAhead(int32_t file, ContentHandle& h) {
    AheadSlot* slot = takeSlot(file, 0);
    if (slot == nullptr) return false;
    slot->handle.shareBytesWith(h, false);
    h.openedHere = true;
    return true;
}

// What a comparison made on a helper owes the pass where the pass takes it: the status lines
// of the steps it showed, its counts, the log line of the file it could not read (0: none).
void takeComparedAhead(int32_t file1, int64_t shown, const ContentReadCounts& counts,
                       int32_t unreadable) {
    const int32_t bs = gScanFileBufferSize;
    for (int64_t s = 0; s < shown; ++s) showStepStatus(file1, s, bs, gFileSizes[file1]);
    basTakeReadCounts(counts, unreadable);
}

// The comparison of a pair compared ahead, made the pass's own: the status lines of its steps,
// its counts, the log line of a file it could not read. False when it was not compared ahead.
bool takePairAhead(int32_t file1, int32_t file2, int16_t& share, int64_t& step,
                   int32_t& unreadable) {
    AheadSlot* found = takeSlot(file1, file2);
    if (found == nullptr) return false;
    const AheadSlot& slot = *found;
    takeComparedAhead(file1, slot.shown, slot.counts, slot.unreadable);
    share = slot.share;
    step = slot.step;
    unreadable = slot.unreadable;
    return true;
}

// The next comparison of the group compared ahead, made the pass's own as takePairAhead makes
// a pair's, with the blocks the group's cache served. False when there is no such group or the
// pass asks for another pair than the helper compared next (the pass then compares the rest of
// the group itself).
bool takeGroupComparison(int32_t file1, int32_t file2, int16_t& share, int64_t& step,
                         int32_t& unreadable) {
    if (gGroupAhead == nullptr) return false;
    const std::vector<GroupComparison>& done = gGroupAhead->comparisons;
    if (gGroupTaken >= done.size() || done[gGroupTaken].file1 != file1 ||
        done[gGroupTaken].file2 != file2) {
        gGroupAhead = nullptr;
        return false;
    }
    const GroupComparison& c = done[gGroupTaken++];
    takeComparedAhead(file1, c.shown, c.counts, c.unreadable);
    gBufferReads += c.cacheReads;
    share = c.share;
    step = c.step;
    unreadable = c.unreadable;
    return true;
}

// The block cache as one group's comparisons on a helper see it: which blocks the group's cache
// would hold, by the same rules (block_cache.h: a file's chain holds its blocks from 0 on
// without gaps, a block is added only as the next of its chain and while a node is free,
// nothing is evicted, a file's nodes come back when it has finished as primary), so that it
// serves exactly the blocks the group's cache would serve. It keeps no bytes: a block it serves
// is read again from the file, uncounted (the page cache holds it), so that the helpers need no
// block cache of their own.
class GroupCache {
  public:
    void start(int32_t nodes, int32_t first) {
        first_ = first;
        free_ = nodes;
        kept_.fill(0);
    }
    bool holds(int32_t file, int64_t block) const {
        return block >= 0 && block < kept_[index(file)];
    }
    void add(int32_t file, int64_t block) {
        int32_t& kept = kept_[index(file)];
        if (free_ > 0 && block == kept) {
            ++kept;
            --free_;
        }
    }
    void remove(int32_t file) {
        free_ += std::exchange(kept_[index(file)], 0);
        again_[index(file)].reset();
    }
    // A block the cache holds, read again from the file, uncounted. False when it cannot be
    // read any more: the file changed while its group was compared.
    bool readAgain(int32_t file, int64_t block, std::string_view& out) {
        ContentReadCounts uncounted;
        ContentReadCounts* const counts = tCounts;
        tCounts = &uncounted;
        const bool ok = basReadPlainBlock(file, block, out, again_[index(file)]);
        tCounts = counts;
        return ok;
    }
    // Closes the files read again, as the group's comparisons end.
    void end() {
        for (ContentHandle& h : again_) h.reset();
    }

  private:
    size_t index(int32_t file) const { return static_cast<size_t>(file - first_); }
    int32_t first_ = 0;
    int32_t free_ = 0;
    std::array<int32_t, kFewMembers> kept_{};
    std::array<ContentHandle, kFewMembers> again_;
};

// The group's bytes changed while a helper compared it: the pass compares it itself.
struct GroupChanged {};

// A block of a group's file read as basCompareFileContentReadBlock reads a file that is read
// where it lies: from the cache while the comparison has not opened the file, else from the
// file, kept in the cache while more than two of the group's files have yet to finish as
// primary.
bool readGroupBlock(int32_t file, int64_t block, std::string_view& out, ContentHandle& h,
                    GroupCache& cache, int32_t remaining, int64_t& cacheReads) {
    if (!h.isOpen() && keptForGroup(block, remaining) && cache.holds(file, block)) {
        if (!cache.readAgain(file, block, out)) throw GroupChanged{};
        ++cacheReads;
        return true;
    }
    if (!basReadPlainBlock(file, block, out, h)) return false;
    if (keptForGroup(block, remaining)) cache.add(file, block);
    return true;
}

// A helper's part of the read-ahead for a group of three or four: the pass's loop over its
// primaries and their free secondaries (compare.cpp), each pair compared as
// basCompareFileContent compares it, with the group's cache; the results, counts and steps are
// kept in order for the pass to take.
void compareGroupOnHelper(AheadSlot& slot) {
    thread_local GroupCache cache;
    thread_local ContentHandle handles[2];
    struct Closer {
        ~Closer() {
            handles[0].reset();
            handles[1].reset();
            cache.end();
        }
    } closer;
    const int32_t bs = gScanFileBufferSize;
    const int32_t first = slot.file;
    const int32_t last = first + slot.count - 1;
    std::array<bool, kFewMembers> matched = slot.matched;
    std::array<bool, kFewMembers> unreadable = slot.unreadable0;
    const auto at = [&](int32_t f) { return static_cast<size_t>(f - first); };
    const auto nextFree = [&](int32_t f) {
        for (++f; f <= last; ++f)
            if (!matched[at(f)]) return f;
        return 0;
    };
    slot.comparisons.clear();
    int32_t remaining = slot.count;
    cache.start(remaining > 2 ? slot.cacheNodes : 0, first);
    for (int32_t p = first; p <= last; ++p) {
        bool primaryUnreadable = false;
        for (int32_t s = nextFree(p); s != 0 && !primaryUnreadable; s = nextFree(s)) {
            GroupComparison& c = slot.comparisons.emplace_back();
            c.file1 = p;
            c.file2 = s;
            basCountReadsOnThisThread(&c.counts);
            handles[0].reset();
            handles[1].reset();
            c.share = comparePairSteps(
                p, s, bs, c.step, c.unreadable,
                [&](int which, int64_t block, std::string_view& out) {
                    return readGroupBlock(which == 1 ? p : s, block, out, handles[which - 1],
                                          cache, remaining, c.cacheReads);
                },
                [&](int64_t step) { c.shown = step + 1; });
            basCountReadsOnThisThread(nullptr);
            if (c.unreadable != 0) unreadable[at(c.unreadable)] = true;
            primaryUnreadable = unreadable[at(p)];
            if (c.share >= gScanContentMatchingPercent) matched[at(s)] = true;
        }
        if (remaining > 2) {
            cache.remove(p);
            --remaining;
        }
    }
}

// A helper's part of the read-ahead: a file read whole, a pair or a group compared.
void readAheadOnHelper(AheadSlot& slot) {
    const int32_t bs = gScanFileBufferSize;
    if (slot.file2 == kGroupSlot) {
        try {
            compareGroupOnHelper(slot);
            slot.ok = true;
        } catch (...) {
            basCountReadsOnThisThread(nullptr);
            slot.ok = false;
        }
        return;
    }
    basCountReadsOnThisThread(&slot.counts);
    try {
        slot.handle.reset();
        if (slot.file2 == 0) {
            // Read whole into memory of its own, closed here: the pass shares the bytes.
            slot.handle.keepWhole = true;
            std::string_view out;
            slot.ok = readFromFile(slot.file, false, 0, blockLength(gFileSizes[slot.file], 0, bs),
                                   bs, slot.handle, out);
        } else {
            thread_local ContentHandle handles[2];
            handles[0].reset();
            handles[1].reset();
            slot.shown = 0;
            slot.share = comparePairSteps(
                slot.file, slot.file2, bs, slot.step, slot.unreadable,
                [&](int which, int64_t block, std::string_view& out) {
                    return basReadPlainBlock(which == 1 ? slot.file : slot.file2, block, out,
                                             handles[which - 1]);
                },
                [&](int64_t s) { slot.shown = s + 1; });
            handles[0].reset();
            handles[1].reset();
            slot.ok = true;
        }
    } catch (...) {
        slot.ok = false;
    }
    basCountReadsOnThisThread(nullptr);
    if (!slot.ok) slot.handle.reset();
}

}  // namespace

bool basReadAheadHolds(int32_t file) {
    return findSlot(file, 0) != nullptr;
}

void basEndReadAhead() {
    gGroupAhead = nullptr;
    if (gAhead.lastGroup < 0) return;
    gAhead.pool->finish();
    for (size_t k = 0; k < gAhead.used; ++k) gAhead.slots[k]->handle.reset();
    gAhead.used = 0;
    gAhead.lastGroup = -1;
}

bool basUseGroupAhead(int32_t first) {
    gGroupAhead = nullptr;
    gGroupTaken = 0;
    if (first <= 0) return false;
    AheadSlot* slot = takeSlot(first, kGroupSlot);
    if (slot == nullptr) return false;
    gGroupAhead = slot;
    return true;
}

void basReadAheadFrom(int32_t group) {
    if (gAhead.lastGroup >= group) return;  // still under way
    basEndReadAhead();
    const int32_t bs = gScanFileBufferSize;
    if (bs <= 0 || !gMatchByContent || gTransferLocallyActive) return;
    if (group < 1 || group > gNumMatchGroups) return;
    const auto readWhole = [](int32_t f) {
        const int64_t size = gFileSizes[f];
        return size > 0 && size <= static_cast<int64_t>(kFirstChunk) && basReadsFromFileOnly(f);
    };
    // Files of one size, each read where it lies and too large to be read whole ahead.
    const auto comparedAsGroup = [](int32_t first, int32_t count) {
        const int64_t size = gFileSizes[first];
        if (size <= static_cast<int64_t>(kFirstChunk)) return false;
        for (int32_t f = first; f < first + count; ++f)
            if (gFileSizes[f] != size || !basReadsFromFileOnly(f)) return false;
        return true;
    };
    ReadPool* pool = nullptr;
    size_t used = 0;  // slots
    size_t held = 0;  // files the slots hold
    int32_t g = group;
    for (; g <= gNumMatchGroups && held < kReadAheadFiles; ++g) {
        const int32_t first = gMatchGroupInfo(mgFirstFile, g);
        const int32_t count = gMatchGroupInfo(mgFileCount, g);
        if (count >= static_cast<int32_t>(kContentHelpersFrom)) {
            // A large group is read ahead only whole (its reads are then served from memory);
            // else its own reading is handed out, which ends the read-ahead: it stops before.
            if (held + static_cast<size_t>(count) > kReadAheadFiles) break;
            bool whole = true;
            for (int32_t f = first; f < first + count && whole; ++f)
                whole = gFileSizes[f] == 0 || readWhole(f);
            if (!whole) break;
        }
        if (pool == nullptr && (pool = basContentHelpers()) == nullptr) return;
        if (count < 2) continue;
        const auto add = [&](int32_t file, int32_t file2) {
            if (used == gAhead.slots.size()) gAhead.slots.push_back(std::make_unique<AheadSlot>());
            AheadSlot& slot = *gAhead.slots[used];
            slot.index = used++;
            ++held;
            slot.file = file;
            slot.file2 = file2;
            slot.ok = slot.spent = false;
            slot.counts = ContentReadCounts{};
        };
        // A group of two is one comparison, made whole ahead: its files may be of any size.
        const int32_t second = first + 1;
        if (count == 2 && gFileSizes[first] > 0 && gFileSizes[first] == gFileSizes[second] &&
            basReadsFromFileOnly(first) && basReadsFromFileOnly(second)) {
            add(first, second);
            continue;
        }
        // A later group of three or four files too large to be read whole is compared whole
        // ahead, as the pass compares it from its first primary on (whether the pass takes it
        // so is the pass's to tell: basUseGroupAhead).
        if (g > group && count >= 3 && count <= kFewMembers &&
            gFileInfo(fiMatchNum, first) == kNoMatch && comparedAsGroup(first, count)) {
            add(first, kGroupSlot);
            AheadSlot& slot = *gAhead.slots[used - 1];
            slot.count = count;
            slot.cacheNodes = std::max(gFileBuffers.ubound(), 0);
            for (int32_t i = 0; i < count; ++i) {
                slot.matched[static_cast<size_t>(i)] = gFileInfo(fiMatchNum, first + i) != kNoMatch;
                slot.unreadable0[static_cast<size_t>(i)] =
                    gFileInfo(fiStatus, first + i) == fsUnreadable;
            }
            held += static_cast<size_t>(count) - 1;
            continue;
        }
        for (int32_t f = first; f < first + count; ++f) {
            if (readWhole(f)) add(f, 0);
        }
    }
    if (used == 0) return;
    gAhead.used = used;
    gAhead.lastGroup = g - 1;
    gAhead.pool = pool;
    // A pair of large files compared whole is long work: every helper may be needed for it.
    const bool longItems = std::any_of(
        gAhead.slots.begin(), gAhead.slots.begin() + static_cast<ptrdiff_t>(used),
        [](const auto& slot) { return slot->file2 != 0 && gFileSizes[slot->file] > kLongPair; });
    pool->start(
        used, [](size_t k, int) { readAheadOnHelper(*gAhead.slots[k]); }, longItems);
}

int16_t basCompareFileContent(int32_t file1, int32_t file2, int32_t& remaining) {
    int16_t result = 0;
    ContentHandle& h1 = gHandles[0];
    ContentHandle& c1 = gHandles[1];
    ContentHandle& h2 = gHandles[2];
    ContentHandle& c2 = gHandles[3];
    const auto closeAll = [&] {
        for (ContentHandle& h : gHandles) h.reset();
    };
    const bool ok = trapErrors("basCompareFileContent", kMain, [&] {
        closeAll();
        const int32_t bs = gScanFileBufferSize;
        if (bs <= 0) raise(errInvalidCall);
        const int64_t size1 = gFileSizes[file1];
        // Equal content needs equal length: an empty file matches only an empty file, and a
        // file is never the duplicate of a longer one that merely begins with it.
        if (size1 != gFileSizes[file2]) return;

        int64_t step = 0;
        int32_t unreadable = 0;
        if (!takeGroupComparison(file1, file2, result, step, unreadable) &&
            !takePairAhead(file1, file2, result, step, unreadable)) {
            result = comparePairSteps(
                file1, file2, bs, step, unreadable,
                [&](int which, int64_t block, std::string_view& out) {
                    bool error = false;
                    basCompareFileContentReadBlock(which == 1 ? file1 : file2, block, out, error,
                                                   which == 1 ? h1 : h2, which == 1 ? c1 : c2,
                                                   remaining);
                    return !error;
                },
                [&](int64_t s) { showStepStatus(file1, s, bs, size1); });
        }
        if (unreadable != 0) gFileInfo(fiStatus, unreadable) = fsUnreadable;
        closeAll();
        if (step >= 10) {
            if (ScanDisplay* display = scanDisplay())
                display->setScanStatus("Scanning duplicates...");
            basDoEvents();
        }
    });
    if (!ok) {
        closeAll();
        result = 0;
    }
    return result;
}

void basReleaseLocalCopy(int32_t file) {
    std::string& copy = gFileLocalCopies[file];
    if (copy.empty()) return;
    // A copy lies in the temp directory only when its path continues with a separator after
    // the directory's name.
    const bool inTempDir = !gTempDir.empty() && copy.size() > gTempDir.size() &&
                           copy.compare(0, gTempDir.size(), gTempDir) == 0 &&
                           copy[gTempDir.size()] == '/';
    if (!inTempDir) {
        basMsgBox("Internal error. Local file buffer not in expected temp dir");
        return;
    }
    if (basFileExists(copy)) {
        basDeleteTempFile(copy);
    } else {
        basLogMsg("Unable to delete temp file" + copy + "because the file is missing");
    }
    copy.clear();
    gFileLocalCopyBlocks(1, file) = -1;
    gFileLocalCopyBlocks(2, file) = -1;
}

void basReleaseDirHandles() {
    basEndReadAhead();  // its helpers open files through the handles
    gDirHandles.clear();
    gKeptEntries.clear();
}

void basResetContentState() {
    basEndReadAhead();
    for (ContentHandle& h : gHandles) h.reset();
    gDirHandles.clear();
    gKeptEntries.clear();
    basSizeBlockCache(0);
}

}  // namespace varnick
