// The directory walk: lists the profile's include directories, and every directory below them,
// into the file table and the directory table, through the profile's filters.
//
// What the walk takes: regular files and directories, nothing else. Symbolic links, FIFOs,
// sockets and devices are never listed or followed, so no link can lead the walk in a circle;
// directories on the kernel's pseudo file systems (/proc, /sys, /dev, ...) are passed over. One
// file (device and inode) is listed once per walk, however many include entries, hard links or
// bind mounts reach it: a file must never be reported as its own duplicate, where deleting "the
// copy" would delete the only one. The same holds for an archive's entries: one archive
// (device and inode) lists each of its entries once per walk.
//
// Order: the entries of a directory are listed (files into the file table, sub-directories and
// archives into its child list) before any child is visited; children are walked depth first in
// the order the file system listed them. The walk keeps an explicit stack of directories rather
// than recursing, so a tree of any depth cannot exhaust the call stack.
//
// Depth: below the walk root every directory is opened by its name relative to its parent's
// open descriptor, and every entry is stat'ed relative to its directory, so no path is ever
// handed to the kernel whole: directories whose full path is longer than PATH_MAX are walked
// like any other (Linux paths that deep are ordinary). A directory keeps its descriptor while
// its children are walked. Descriptors are bounded: when more than kMaxOpenDirs are held, the
// shallowest ones are closed, and such a directory is opened again (through ".." of the child
// just finished, checked by device and inode) when the walk comes back to it.
//
// Cost: the loop below runs once per directory entry and is kept free of needless syscalls.
// Hidden names, links and other non-files are dropped on their name and d_type alone; a file is
// stat'ed (relative to its open directory) only once its extension has passed the filter. The
// exclude tests are reduced once per directory to tests on the child's own name, so they cost
// nothing per file; the temp directory is known by its device and inode, which every
// sub-directory's status gives anyway; the pseudo file system test runs only where the device
// number changes (a mount point).
//
// Threads: what the walk costs is the kernel's work of listing directories and reading the
// status of their entries, one after another. Reader threads (ReadAhead) therefore read the
// directories the walk is about to enter: each opens a directory relative to its parent's
// descriptor, reads its whole listing and the status of every entry the walk will look at
// (readEntry, the same function the walk uses on a directory it reads itself), and hands the
// descriptor and the listing over. Everything else stays on the walk's own thread and in the
// order above: the filters that need the tables, every table row, the log, the status reports
// and the Pause and Abort checks, before each entry as without threads. So the tables, their
// numbers and the point where a stop leaves them are those of a walk without threads. The walk
// requests the next few children of each directory being walked once their records exist; a
// reader that has read a directory requests its first sub-directories itself (the walk enters
// the first right after taking the listing, too soon for a request of its own to be read), by
// the rules the walk enters a directory by (excludes, the temp directory; mount points are left
// to the walk), and the walk takes those requests over or gives them up. Requests are bounded,
// and so are the descriptors they hold: a request that is not read in time is taken back and
// the walk reads that directory itself.
// A directory read ahead and changed before the walk reaches it is taken as it was read, as the
// walk takes a listing that changes while it visits the children.
#include "engine/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "common/strings.h"
#include "common/tables.h"
#include "common/unique_fd.h"
#include "engine/file_id_set.h"
#include "engine/progress.h"
#include "engine/run_state.h"
#include "engine/spin_wait.h"
#include "engine/zip.h"
#include "store/log.h"
#include "store/settings_vars.h"

namespace varnick {

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;

// The attribute-mask bit that lets hidden entries (names beginning with ".") into the walk.
constexpr int16_t kHiddenAttribute = 2;
// The extension filter ends at its 32nd slot whatever the list's size.
constexpr int32_t kExtensionSlots = 32;
// Progress: a report at every 50th directory record, and with the details shown before each
// entry while the file count is a multiple of 500.
constexpr int32_t kDirsPerReport = 50;
constexpr int32_t kFilesPerReport = 500;
// configfs has no constant in the kernel's public headers.
constexpr uint32_t kConfigfsMagic = 0x62656570;

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

char upperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

FileId fileIdOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// True when the extension passes the filter slots[0..count): slots are read in order up to the
// first empty one; "*" lets every file pass.
bool extensionInFilter(const std::string* slots, size_t count, const std::string& extension) {
    for (size_t i = 0; i < count; ++i) {
        const std::string& slot = slots[i];
        if (slot.empty()) return false;
        if (slot == "*") return true;
        if (slot.size() == extension.size()) {
            size_t j = 0;
            while (j < slot.size() && slot[j] == upperChar(extension[j])) ++j;
            if (j == slot.size()) return true;
        }
    }
    return false;
}

// What decides, before any table is looked at, whether the walk needs an entry's status. Fixed
// for one walk, and copied so that reader threads never read the settings.
struct EntryFilter {
    bool takeHidden = false;
    bool processZip = false;
    std::vector<std::string> extensions;  // the extension filter's slots

    bool passes(const std::string& extension) const {
        return extensionInFilter(extensions.data(), extensions.size(), extension);
    }
};

enum class EntryKind : uint8_t {
    Skipped,  // ".", "..", a hidden name not taken, a link, FIFO, socket or device
    Other,    // of no listed type, found so only through its status
    Directory,
    File,
};

// Where an entry's status comes from.
enum class StatFrom : uint8_t {
    None,     // not read
    Listing,  // read to learn its type: the entry is of that type
    Fresh,    // read for its values: the entry may have changed type since it was listed
    Failed,   // could not be read (it vanished)
};

// One entry of a directory listing with what the walk needs of it.
struct ListedEntry {
    EntryKind kind = EntryKind::Skipped;
    StatFrom from = StatFrom::None;
    bool typeUnknown = false;  // the listing gave no type and the status could not be read
    bool archive = false;      // a ZIP file while archives are listed
    bool passes = false;       // a file whose extension passes the filter
    std::string name;          // empty for a skipped entry
    struct stat st {};
};

bool statAt(int dirFd, const char* name, struct stat& st) {
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Reads one listed entry of the directory dirFd: its kind, and its status where the walk uses
// it (a directory, an archive, a file whose extension passes the filter). Touches no table, log
// or setting: the walk and its reader threads call it alike.
void readEntry(int dirFd, const char* name, unsigned char type, const EntryFilter& filter,
               ListedEntry& e) {
    e = ListedEntry{};
    if (name[0] == '.') {
        if (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')) return;
        if (!filter.takeHidden) return;
    }
    // Links, FIFOs, sockets and devices are not part of the listing.
    if (type != DT_REG && type != DT_DIR && type != DT_UNKNOWN) return;
    e.name = name;
    if (type == DT_UNKNOWN) {
        if (statAt(dirFd, name, e.st)) {
            e.from = StatFrom::Listing;
            if (S_ISDIR(e.st.st_mode)) {
                type = DT_DIR;
            } else if (S_ISREG(e.st.st_mode)) {
                type = DT_REG;
            } else {
                e.kind = EntryKind::Other;
                return;
            }
        } else {
            // Without its attributes the entry is taken as a file.
            e.typeUnknown = true;
            type = DT_REG;
        }
    }
    const auto fresh = [&] {
        e.from = statAt(dirFd, name, e.st) ? StatFrom::Fresh : StatFrom::Failed;
    };
    if (type == DT_DIR) {
        e.kind = EntryKind::Directory;
        if (e.from == StatFrom::None) fresh();
        return;
    }
    e.kind = EntryKind::File;
    const std::string extension = fileTypeOf(e.name);
    e.archive = filter.processZip && extension == "ZIP";
    if (e.archive) {
        if (e.from != StatFrom::Listing) fresh();
        return;
    }
    e.passes = filter.passes(extension);
    // A file whose length cannot be read is passed over without a word.
    if (e.passes && !e.typeUnknown && e.from == StatFrom::None) fresh();
}

enum class ChildStat { Known, Unknown, Replaced };

// The status of a listed child as the entry holds it. Replaced when the entry is no longer of
// the listed type (changed since listing); Unknown when it could not be read (it vanished).
ChildStat childStat(const ListedEntry& e, mode_t type) {
    switch (e.from) {
        case StatFrom::Listing:
            return ChildStat::Known;
        case StatFrom::Fresh:
            return (e.st.st_mode & S_IFMT) == type ? ChildStat::Known : ChildStat::Replaced;
        default:
            return ChildStat::Unknown;
    }
}

// A directory read by a reader thread: its descriptor and its whole listing.
struct Listing {
    UniqueFd fd;
    std::vector<ListedEntry> entries;
    bool readFailed = false;  // the listing broke off with an error after these entries

    void clear() {
        fd.reset();
        std::vector<ListedEntry>().swap(entries);
    }
};

// Opens the directory name below parentFd (never through a link) and reads its listing with
// readEntry. False when it cannot be opened.
bool readListing(int parentFd, const char* name, const EntryFilter& filter, Listing& out) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    out.fd.reset(fd);
    thread_local std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n < 0) {
            out.readFailed = true;
            break;
        }
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
            out.entries.emplace_back();
            readEntry(fd, d->d_name, d->d_type, filter, out.entries.back());
            at += d->d_reclen;
        }
    }
    return true;
}

bool isSystemDirectoryName(const char* name) {
    return strcasecmp(name, "system volume information") == 0 || strcasecmp(name, "Recycled") == 0;
}

// Held directory descriptors at most; beyond them the shallowest are closed for a while.
constexpr size_t kMaxOpenDirs = 64;
// Directories requested from the reader threads and not yet taken by the walk, at most: each
// holds up to two descriptors (its parent's duplicate and its own), counted within kMaxOpenDirs.
constexpr size_t kReadAheadRequests = 16;
// Reader threads at most: more gain nothing measurable (see bench/RESULTS.md).
constexpr int kMaxReadThreads = 8;

// An exclude entry: a directory passed over by its path.
struct ExcludeRule {
    std::string dir;       // without a "/" at its end
    bool recurse = false;  // the directory and every one below it, else the directory alone
};

// The exclude rules reduced, for the children of one directory, to tests on the child's name.
// A child's path is the parent's path, "/" and its name. A rule with sub-directories whose
// directory contains the parent (basDirContainsPath) holds for every child; otherwise a rule
// holds for a child exactly when its directory is the child's path, since a name holds no "/".
class ChildExcluder {
  public:
    void build(const std::string& parent, const std::string& prefix,
               const std::vector<ExcludeRule>& rules) {
        all_ = false;
        names_.clear();
        for (const ExcludeRule& r : rules) {
            if (r.recurse && basDirContainsPath(r.dir, parent)) {
                all_ = true;
                return;
            }
            if (r.dir.size() > prefix.size() && r.dir.compare(0, prefix.size(), prefix) == 0 &&
                r.dir.find('/', prefix.size()) == std::string::npos)
                names_.push_back(std::string_view(r.dir).substr(prefix.size()));
        }
    }
    bool excludes(std::string_view name) const {
        if (all_) return true;
        for (const std::string_view rest : names_)
            if (name == rest) return true;
        return false;
    }

  private:
    bool all_ = false;
    std::vector<std::string_view> names_;
};

// Sub-directories a reader requests itself, at most, from one directory it has read: the first
// ones, which the walk enters right after it has taken the listing.
constexpr size_t kReaderRequestsPerDirectory = 2;
// Requests readers have made and the walk has not taken yet, at most: each holds up to two
// descriptors, beyond kMaxOpenDirs.
constexpr size_t kReaderRequests = 16;

// The rules by which the walk passes over a sub-directory by its name or identity, before any
// table is looked at: the walk applies them, and readers apply them to the sub-directories they
// request (mount points are left to the walk).
struct EnterRules {
    std::vector<ExcludeRule> excludes;
    FileId tempDir;
    bool tempDirKnown = false;

    // Builds excluder for the children of the directory path (prefix: path ending in "/").
    void buildExcluder(const std::string& path, const std::string& prefix,
                       ChildExcluder& excluder) const {
        if (!excludes.empty()) excluder.build(path, prefix, excludes);
    }
    // True for a system directory's name or an excluded child (excluder built for its parent).
    bool passesOverName(const char* name, const ChildExcluder& excluder) const {
        return isSystemDirectoryName(name) || (!excludes.empty() && excluder.excludes(name));
    }
    bool isTempDir(const FileId& id) const { return tempDirKnown && id == tempDir; }
};

// Reader threads that read directories ahead of the walk (see the top of this file). They share
// with the walk only the requests, under one lock. The walk requests the children of the
// directories it lists; a reader that has read a directory requests its first sub-directories
// itself (those the walk will enter, on the same device), so that they are read by the time the
// walk, having taken the listing, enters them: the walk takes such requests over with the
// listing, or gives them up.
class ReadAhead {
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
        State state = State::Queued;
        std::atomic<bool> ended{false};  // no longer Running: watched without the lock
        bool read = false;  // opened and listed
        Listing listing;
        // Requests the reader made for sub-directories of the listing: (entry, request).
        std::vector<std::pair<size_t, std::shared_ptr<Request>>> ahead;
    };

    ReadAhead(int threads, const EntryFilter& filter, EnterRules rules)
        : filter_(filter), rules_(std::move(rules)) {
        for (int i = 0; i < threads; ++i) {
            try {
                threads_.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;  // fewer threads; with none, the walk takes every request back
            }
        }
    }
    ~ReadAhead() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
            for (const auto& r : queue_) r->state = Request::State::Dropped;
            queue_.clear();
            queued_ = 0;
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();  // each finishes the directory in hand
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::shared_ptr<Request> submit(std::shared_ptr<UniqueFd> parent, std::string name,
                                    std::string path, size_t depth, size_t index,
                                    uint64_t dev, bool devKnown) {
        auto r = std::make_shared<Request>();
        r->parent = std::move(parent);
        r->name = std::move(name);
        r->path = std::move(path);
        r->depth = depth;
        r->index = index;
        r->dev = dev;
        r->devKnown = devKnown;
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(r);
            queued_ = queue_.size();
        }
        // A thread watching for requests takes it without being woken (spin_wait.h). One that
        // stops watching counts itself out before it looks at the queue under the lock, so a
        // request pushed while it was counted is seen by it.
        if (watching_.load() == 0) work_.notify_one();
        return r;
    }

    // Waits while a thread reads r. True when r.listing holds the directory; false when it was
    // not read (still queued, it is taken back; or it could not be opened): the walk reads it.
    // With the listing the walk takes over r.ahead: it takes each request or gives it up.
    bool take(Request& r) {
        std::unique_lock lock(mutex_);
        if (r.state == Request::State::Queued) {
            unqueue(r);
            return false;
        }
        if (r.state == Request::State::Running) {
            lock.unlock();
            spinUntil([&] { return r.ended.load(); });
            lock.lock();
        }
        done_.wait(lock, [&] { return r.state != Request::State::Running; });
        readerRequests_ -= r.ahead.size();
        return r.state == Request::State::Done && r.read;
    }

    // Gives r up: a queued request is never read, a listing read is closed (with the requests
    // its reader made).
    void drop(Request& r) {
        const std::lock_guard lock(mutex_);
        dropLocked(r);
    }

  private:
    void dropLocked(Request& r) {
        if (r.state == Request::State::Queued) {
            unqueue(r);
        } else if (r.state == Request::State::Done) {
            r.state = Request::State::Dropped;
            r.listing.clear();
            readerRequests_ -= r.ahead.size();
            for (auto& [entry, a] : r.ahead) dropLocked(*a);
            r.ahead.clear();
        } else {
            r.state = Request::State::Dropped;  // the thread discards what it reads
        }
    }

    void unqueue(Request& r) {
        r.state = Request::State::Dropped;
        std::erase_if(queue_, [&](const std::shared_ptr<Request>& q) { return q.get() == &r; });
        queued_ = queue_.size();
    }

    // Requests for the first sub-directories of r's listing that the walk will enter, as many
    // as the bound leaves room for. Made outside the lock; queued when r is done.
    void requestChildren(const Request& r, std::vector<std::pair<size_t, std::shared_ptr<Request>>>& out) {
        if (!r.devKnown || readerRequests_.load() >= kReaderRequests) return;
        const std::string prefix = r.path.ends_with('/') ? r.path : r.path + "/";
        ChildExcluder excluder;
        rules_.buildExcluder(r.path, prefix, excluder);
        std::shared_ptr<UniqueFd> shared;
        const std::vector<ListedEntry>& entries = r.listing.entries;
        for (size_t i = 0; i < entries.size() && out.size() < kReaderRequestsPerDirectory; ++i) {
            const ListedEntry& e = entries[i];
            if (e.kind != EntryKind::Directory || childStat(e, S_IFDIR) != ChildStat::Known)
                continue;
            const FileId id = fileIdOf(e.st);
            // A mount point is the walk's to judge; the walk enters no excluded directory, nor
            // the temp directory.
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

    void run() {
        for (;;) {
            std::shared_ptr<Request> r;
            // Watches for a request a while before it sleeps: the walk makes them closely.
            watching_.fetch_add(1);
            spinUntil([&] { return stop_.load() || queued_.load() != 0; });
            watching_.fetch_sub(1);
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                // The request the walk comes to first.
                auto best = queue_.begin();
                for (auto q = queue_.begin(); q != queue_.end(); ++q) {
                    if ((*q)->depth > (*best)->depth ||
                        ((*q)->depth == (*best)->depth && (*q)->index < (*best)->index))
                        best = q;
                }
                r = std::move(*best);
                queue_.erase(best);
                queued_ = queue_.size();
                r->state = Request::State::Running;
            }
            // While it runs, the request's listing is this thread's alone.
            bool read = false;
            std::vector<std::pair<size_t, std::shared_ptr<Request>>> ahead;
            try {
                read = readListing(r->parent->get(), r->name.c_str(), filter_, r->listing);
                if (read) requestChildren(*r, ahead);
            } catch (const std::exception&) {
                // Out of memory: the walk reads what is left itself.
                ahead.clear();
            }
            r->parent.reset();
            {
                const std::lock_guard lock(mutex_);
                if (r->state == Request::State::Running) {
                    r->state = Request::State::Done;
                    r->read = read;
                    if (read && !ahead.empty() && !stop_) {
                        for (auto& [entry, a] : ahead) queue_.push_back(a);
                        queued_ = queue_.size();
                        readerRequests_ += ahead.size();
                        r->ahead = std::move(ahead);
                    }
                } else {
                    r->listing.clear();  // given up meanwhile
                }
                r->ended = true;
            }
            done_.notify_all();
            // This thread takes what it queued next, or one that watches; no one is woken.
        }
    }

    EntryFilter filter_;
    EnterRules rules_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::vector<std::shared_ptr<Request>> queue_;
    // Written under mutex_; read without it by threads watching for requests.
    std::atomic<size_t> queued_{0};
    // Requests readers made that the walk has not taken over with their parent's listing.
    // Written under mutex_; read without it by readers deciding whether to make more.
    std::atomic<size_t> readerRequests_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> watching_{0};  // threads watching for requests, not asleep
    std::vector<std::thread> threads_;
};

// What one walk remembers across its include entries.
struct WalkSession {
    FileIdSet files;  // files listed so far
    // Archives handed to the archive reader so far, each with the extension filter it was
    // listed under: the reader applies the filter to the archive's entries, so an archive is
    // listed again only for an include entry with another filter.
    std::set<std::pair<FileId, std::string>> archives;
    // The entries added so far from each archive, by its identity: an archive listed again
    // under another filter adds only the entries it did not add before.
    std::map<FileId, std::unordered_set<std::string>> archiveEntries;
    bool mountsRead = false;
    std::vector<uint64_t> devtmpfsDevices;
};

// The session of the running basBuildDirectoryList; a direct call of basScanThisDirectory runs
// a session of its own.
WalkSession* gSession = nullptr;

class SessionScope {
  public:
    explicit SessionScope(WalkSession& s) : previous_(gSession) { gSession = &s; }
    ~SessionScope() { gSession = previous_; }
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;

  private:
    WalkSession* previous_;
};

// devtmpfs reports the magic number of tmpfs, so the mount table tells the two apart. Read once
// per walk, and only when a tmpfs mount point is met.
bool isDevtmpfs(uint64_t dev, WalkSession& session) {
    if (!session.mountsRead) {
        session.mountsRead = true;
        std::ifstream in("/proc/self/mountinfo");
        std::string line;
        // "id parent major:minor root mount-point options [tags] - fstype source options"
        while (std::getline(in, line)) {
            unsigned major = 0, minor = 0;
            if (std::sscanf(line.c_str(), "%*d %*d %u:%u", &major, &minor) != 2) continue;
            const size_t dash = line.find(" - ");
            if (dash == std::string::npos) continue;
            if (line.compare(dash + 3, 9, "devtmpfs ") == 0)
                session.devtmpfsDevices.push_back(static_cast<uint64_t>(makedev(major, minor)));
        }
    }
    for (uint64_t d : session.devtmpfsDevices)
        if (d == dev) return true;
    return false;
}

bool isPseudoFileSystem(const struct statfs& fs, uint64_t dev, WalkSession& session) {
    switch (static_cast<uint32_t>(fs.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEVPTS_SUPER_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case kConfigfsMagic:
        case BPF_FS_MAGIC:
        case PSTOREFS_MAGIC:
            return true;
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
            return isDevtmpfs(dev, session);
        default:
            return false;
    }
}

// The extension filter in force, as one text: the key under which an archive was listed.
std::string filterSignature() {
    std::string s;
    const int32_t last = std::min(kExtensionSlots, gExtensionList.ubound());
    for (int32_t i = 1; i <= last && !gExtensionList[i].empty(); ++i) s += gExtensionList[i] + ";";
    return s;
}

struct Child {
    int32_t record = 0;
    FileId id;
    bool idKnown = false;
    std::shared_ptr<ReadAhead::Request> request;  // read ahead by a reader thread
};

// A directory held open by the walk: the listing stream while it is read, and its descriptor,
// from which its children are opened, until the walk leaves it.
class OpenDir {
  public:
    OpenDir() = default;
    ~OpenDir() { close(); }
    OpenDir(OpenDir&& o) noexcept
        : dir_(std::exchange(o.dir_, nullptr)), fd_(std::exchange(o.fd_, -1)) {}
    OpenDir& operator=(OpenDir&& o) noexcept {
        if (this != &o) {
            close();
            dir_ = std::exchange(o.dir_, nullptr);
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    OpenDir(const OpenDir&) = delete;
    OpenDir& operator=(const OpenDir&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    DIR* stream() const { return dir_; }
    // Takes over fd; with stream its entries can be read. False (fd closed) when the stream
    // could not be made.
    bool adopt(int fd, bool stream) {
        close();
        if (stream) {
            dir_ = ::fdopendir(fd);
            if (!dir_) {
                ::close(fd);
                return false;
            }
        }
        fd_ = fd;
        return true;
    }
    void close() {
        if (dir_) {
            ::closedir(dir_);  // closes fd_ too
        } else if (fd_ >= 0) {
            ::close(fd_);
        }
        dir_ = nullptr;
        fd_ = -1;
    }

  private:
    DIR* dir_ = nullptr;
    int fd_ = -1;
};

struct DirFrame {
    std::string path;
    size_t nameStart = 0;  // where the directory's own name begins in path
    int32_t number = -1;
    FileId id;
    bool idKnown = false;
    bool root = false;
    bool listed = false;
    std::vector<Child> children;
    size_t next = 0;
    size_t requested = 0;  // children before this one have been requested (or need not be)
    std::weak_ptr<UniqueFd> shared;  // the duplicate of dir's descriptor that requests hold
    std::shared_ptr<ReadAhead::Request> request;  // this directory, read ahead
    OpenDir dir;
};

// Opens a directory for listing: by its path for a walk root (a link named there is followed),
// below it by its name relative to its parent, never through a link. -1 with errno on failure.
int openDirectory(int parentFd, const char* nameOrPath, bool root) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (root ? 0 : O_NOFOLLOW);
    return root ? ::open(nameOrPath, flags) : ::openat(parentFd, nameOrPath, flags);
}

// Opens a directory whose device and inode are known, or -1: the open descriptor is checked to
// be that directory, so a directory renamed or replaced meanwhile is never taken for it.
int openKnownDirectory(int at, const char* path, int flags, FileId id) {
    const int fd = ::openat(at, path, flags | O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && fileIdOf(st) == id) return fd;
    ::close(fd);
    return -1;
}

// One call of basScanThisDirectory: a walk root and everything below it.
class Walker {
  public:
    explicit Walker(WalkSession& session) : session_(session) {
        for (int32_t i = 1; i <= gProfileDirs.ubound(); ++i) {
            const ProfileDirSpec& e = gProfileDirs[i];
            if (e.Dir.empty()) break;
            if (e.IncludeExclude == ieExclude)
                rules_.excludes.push_back({basTrimDirPath(e.Dir), e.RecurseSubDirs});
        }
        filter_.takeHidden = (gScanAttributes & kHiddenAttribute) != 0;
        filter_.processZip = gProcessZip;
        const int32_t last = std::min(kExtensionSlots, gExtensionList.ubound());
        for (int32_t i = 1; i <= last; ++i) filter_.extensions.push_back(gExtensionList[i]);
        threads_ = basWalkThreads();
        // The temp directory is known by what it is, not by how its path is written.
        struct stat st {};
        if (!gTempDir.empty() && ::stat(gTempDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            rules_.tempDir = fileIdOf(st);
            rules_.tempDirKnown = true;
        }
    }

    void start(const std::string& path, int32_t dirNum) {
        DirFrame root;
        root.path = path;
        root.number = dirNum;
        root.root = true;
        stack_.push_back(std::move(root));
    }

    // One step of the walk: lists the directory on top of the stack, visits its next child,
    // or leaves it. False once the walk is done.
    bool step();
    // Leaves the directory on top of the stack (also after an error in it).
    void leave();

  private:
    void list(DirFrame& f);
    void addDirectory(DirFrame& f, int fd, const std::string& prefix, const ListedEntry& e);
    void addArchive(DirFrame& f, const std::string& prefix, const ListedEntry& e);
    void listArchive(const std::string& archive, int32_t record, const Child& child);
    // Takes one entry of the directory of frame f, whose descriptor is fd; ahead, when given,
    // is the request a reader made for the entry.
    void take(DirFrame& f, int fd, const std::string& prefix, const ListedEntry& e,
              std::shared_ptr<ReadAhead::Request> ahead = nullptr);
    // Requests the next children of frame k from the reader threads.
    void readAhead(size_t k);
    // Gives up the request furthest ahead of a frame below frame k. False when there is none.
    bool giveUpRequestBelow(size_t k);
    // Gives up the requests of frame k.
    void giveUpRequests(DirFrame& f);
    // Opens the directory of frame f; EMFILE is met by closing held descriptors.
    int open(const DirFrame& f);
    // Closes held descriptors, shallowest first, down to the bound (never the top two).
    void closeSome(size_t keep);
    // Opens frame k (whose descriptor was closed) again; childFd, when not -1, is the
    // descriptor of the child just finished. False when it cannot be opened any more.
    bool reopen(size_t k, int childFd);

    WalkSession& session_;
    EntryFilter filter_;
    int threads_ = 1;
    std::unique_ptr<ReadAhead> readers_;  // started when the first directory can be requested
    size_t requests_ = 0;                 // requests made and not yet taken or given up
    EnterRules rules_;
    ChildExcluder excluder_;
    // Directories entered below this root: a bind mount that shows a directory a second time
    // (or inside itself) is not walked again.
    FileIdSet entered_;
    std::vector<DirFrame> stack_;
    size_t openDirs_ = 0;
};

int Walker::open(const DirFrame& f) {
    const size_t depth = stack_.size() - 1;
    const int parentFd = f.root ? AT_FDCWD : stack_[depth - 1].dir.fd();
    const char* name = f.root ? f.path.c_str() : f.path.c_str() + f.nameStart;
    for (;;) {
        const int fd = openDirectory(parentFd, name, f.root);
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
        // Out of descriptors: give up requests and held descriptors (the parent's is kept)
        // and try again.
        const size_t before = openDirs_ + requests_;
        for (DirFrame& g : stack_) giveUpRequests(g);
        closeSome(openDirs_ > 1 ? openDirs_ - 1 : 0);
        if (openDirs_ + requests_ == before) {
            errno = EMFILE;
            return -1;
        }
    }
}

void Walker::closeSome(size_t keep) {
    // The top frame and its parent are in use; the others wait for their children.
    const size_t last = stack_.size() >= 2 ? stack_.size() - 2 : 0;
    for (size_t k = 0; k < last && openDirs_ > keep; ++k) {
        if (!stack_[k].dir.isOpen()) continue;
        stack_[k].dir.close();
        --openDirs_;
    }
}

bool Walker::reopen(size_t k, int childFd) {
    DirFrame& f = stack_[k];
    int fd = -1;
    if (f.idKnown) {
        // Through the child just left: one name, whatever the depth.
        if (childFd >= 0) fd = openKnownDirectory(childFd, "..", 0, f.id);
        // Else by its path, while that is short enough to be handed to the kernel.
        if (fd < 0 && f.path.size() < PATH_MAX)
            fd = openKnownDirectory(AT_FDCWD, f.path.c_str(), f.root ? 0 : O_NOFOLLOW, f.id);
    }
    if (fd < 0) return false;
    f.dir.adopt(fd, false);
    ++openDirs_;
    return true;
}

bool Walker::step() {
    if (stack_.empty()) return false;
    DirFrame& f = stack_.back();
    if (!f.listed) {
        f.listed = true;
        list(f);
        return true;
    }
    // A stop request ends this level before its next child, and so every level above.
    if (f.next >= f.children.size() || !basCheckRunState()) {
        leave();
        return true;
    }
    Child child = std::move(f.children[f.next++]);
    const DirRecord& rec = gDirList[child.record];
    if (rec.Kind == dkDirectory) {
        readAhead(stack_.size() - 1);
        DirFrame next;
        next.path = rec.Path;
        next.nameStart = f.path.ends_with('/') ? f.path.size() : f.path.size() + 1;
        next.number = child.record;
        next.id = child.id;
        next.idKnown = child.idKnown;
        next.request = std::move(child.request);
        stack_.push_back(std::move(next));
    } else if (rec.Kind == dkZipFile) {
        listArchive(rec.Path, child.record, child);
    }
    return true;
}

void Walker::leave() {
    if (stack_.empty()) return;
    DirFrame& f = stack_.back();
    const size_t depth = stack_.size() - 1;
    giveUpRequests(f);
    // The parent's descriptor was given up while this directory was walked: it is taken again
    // from here, so that the parent can go on with its children and in turn hand its own
    // descriptor to its parent.
    if (depth > 0 && !stack_[depth - 1].dir.isOpen() && !reopen(depth - 1, f.dir.fd())) {
        DirFrame& parent = stack_[depth - 1];
        if (parent.next < parent.children.size()) {
            basLogMsg("Error reading directory " + parent.path);
            parent.next = parent.children.size();
        }
    }
    if (f.dir.isOpen()) --openDirs_;
    stack_.pop_back();
}

void Walker::list(DirFrame& f) {
    if (f.number != -1 && f.number % kDirsPerReport == 0) basUpdateStatusFields("", -1, false);
    basShowScanProgress();

    if (f.number == -1) {
        bool found = false;
        f.number = basAddDirToList(f.path, std::string(1, dkDirectory), -1, found);
    }

    // A directory read ahead comes with its descriptor; else it is opened here.
    const std::shared_ptr<ReadAhead::Request> request = std::move(f.request);
    const Listing* listing = nullptr;
    if (request) {
        --requests_;
        if (readers_->take(*request)) listing = &request->listing;
    }
    const int fd = listing ? request->listing.fd.release() : open(f);
    if (fd < 0 || !f.dir.adopt(fd, listing == nullptr)) {
        basLogMsg("Error reading directory " + f.path);
        return;
    }
    ++openDirs_;
    // Requests hold descriptors too: the walk's own give way to them.
    const size_t held = kMaxOpenDirs - (threads_ > 1 ? 2 * kReadAheadRequests : 0);
    if (openDirs_ > held) closeSome(held);

    if (!f.idKnown) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            f.id = fileIdOf(st);
            f.idKnown = true;
        }
    }
    if (f.root) {
        struct statfs fs {};
        if (::fstatfs(fd, &fs) == 0 && isPseudoFileSystem(fs, f.id.dev, session_)) return;
        if (f.idKnown) entered_.insert(f.id);
    }

    const std::string prefix = f.path.ends_with('/') ? f.path : f.path + "/";
    rules_.buildExcluder(f.path, prefix, excluder_);

    // Pause and Abort are asked before every entry and once more at the end of the listing,
    // whoever read it.
    if (listing) {
        // The requests the reader made for sub-directories: each is taken over by the child
        // its entry becomes, or given up.
        auto ahead = std::move(request->ahead);
        size_t nextAhead = 0;
        const auto giveUpAhead = [&] {
            for (; nextAhead < ahead.size(); ++nextAhead) readers_->drop(*ahead[nextAhead].second);
        };
        const std::vector<ListedEntry>& entries = listing->entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!basCheckRunState()) {
                giveUpAhead();
                return;
            }
            std::shared_ptr<ReadAhead::Request> a;
            if (nextAhead < ahead.size() && ahead[nextAhead].first == i)
                a = std::move(ahead[nextAhead++].second);
            take(f, fd, prefix, entries[i], std::move(a));
        }
        if (basCheckRunState() && listing->readFailed)
            basLogMsg("Error reading directory " + f.path);
    } else {
        DIR* const dir = f.dir.stream();
        ListedEntry e;
        while (basCheckRunState()) {
            errno = 0;
            const struct dirent* d = ::readdir(dir);
            if (!d) {
                if (errno != 0) basLogMsg("Error reading directory " + f.path);
                break;
            }
            readEntry(fd, d->d_name, d->d_type, filter_, e);
            take(f, fd, prefix, e);
        }
    }
    if (basCheckRunState()) readAhead(stack_.size() - 1);
}

void Walker::take(DirFrame& f, int fd, const std::string& prefix, const ListedEntry& e,
                  std::shared_ptr<ReadAhead::Request> ahead) {
    if (ahead && e.kind != EntryKind::Directory) readers_->drop(*ahead);
    if (e.kind == EntryKind::Skipped) return;
    if (gMoreDetails && gNumFiles % kFilesPerReport == 0) basUpdateStatusFields("", -1, false);
    if (e.typeUnknown) basLogMsg("Error reading directory entry " + prefix + e.name);
    switch (e.kind) {
        case EntryKind::Directory:
            if (ahead) {
                // Taken over by the child the entry becomes, else given up.
                // Within the walk's bound of requests, as the walk's own.
                const size_t children = f.children.size();
                addDirectory(f, fd, prefix, e);
                if (f.children.size() > children &&
                    (requests_ < kReadAheadRequests || giveUpRequestBelow(stack_.size() - 1))) {
                    f.children.back().request = std::move(ahead);
                    f.requested = std::max(f.requested, f.children.size());
                    ++requests_;
                } else {
                    readers_->drop(*ahead);
                }
            } else {
                addDirectory(f, fd, prefix, e);
            }
            // Read ahead from the first child on, while the rest of a long listing is taken.
            readAhead(stack_.size() - 1);
            return;
        case EntryKind::File:
            break;
        default:
            return;
    }
    if (e.archive) {
        addArchive(f, prefix, e);
        return;
    }
    if (!e.passes || e.typeUnknown || e.from == StatFrom::Failed) return;
    if (!S_ISREG(e.st.st_mode)) return;
    const int64_t size = e.st.st_size;
    if (size < gMinSizeBytes || size > gMaxSizeBytes) return;
    if (!session_.files.insert(fileIdOf(e.st))) return;
    basAddFileToList(e.name, f.number, size, DateTime::fromUnixLocal(e.st.st_mtime));
}

void Walker::readAhead(size_t k) {
    DirFrame& f = stack_[k];
    if (threads_ <= 1 || !f.dir.isOpen()) return;
    f.requested = std::max(f.requested, f.next);
    const size_t end = std::min(f.children.size(), f.next + kReadAheadRequests);
    std::shared_ptr<UniqueFd> shared = f.shared.lock();
    const size_t nameStart = f.path.ends_with('/') ? f.path.size() : f.path.size() + 1;
    for (; f.requested < end; ++f.requested) {
        Child& c = f.children[f.requested];
        const DirRecord& rec = gDirList[c.record];
        if (c.request || rec.Kind != dkDirectory) continue;
        if (requests_ >= kReadAheadRequests && !giveUpRequestBelow(k)) return;
        if (!shared) {
            const int dup = ::fcntl(f.dir.fd(), F_DUPFD_CLOEXEC, 0);
            if (dup < 0) return;
            shared = std::make_shared<UniqueFd>(dup);
            f.shared = shared;
        }
        if (!readers_)
            readers_ = std::make_unique<ReadAhead>(threads_, filter_, rules_);
        c.request = readers_->submit(shared, rec.Path.substr(nameStart), rec.Path, k + 1,
                                     f.requested, c.id.dev, c.idKnown);
        ++requests_;
    }
}

bool Walker::giveUpRequestBelow(size_t k) {
    // The shallowest directory's children are the ones the walk comes to last.
    for (size_t j = 0; j < k; ++j) {
        DirFrame& g = stack_[j];
        while (g.requested > g.next) {
            Child& c = g.children[--g.requested];
            if (!c.request) continue;
            readers_->drop(*c.request);
            c.request.reset();
            --requests_;
            return true;
        }
    }
    return false;
}

void Walker::giveUpRequests(DirFrame& f) {
    for (; f.requested > f.next; --f.requested) {
        Child& c = f.children[f.requested - 1];
        if (!c.request) continue;
        readers_->drop(*c.request);
        c.request.reset();
        --requests_;
    }
}

void Walker::addDirectory(DirFrame& f, int fd, const std::string& prefix, const ListedEntry& e) {
    const char* name = e.name.c_str();
    if (rules_.passesOverName(name, excluder_)) return;

    const struct stat& st = e.st;
    const ChildStat state = childStat(e, S_IFDIR);
    if (state == ChildStat::Replaced) return;
    const bool idKnown = state == ChildStat::Known;
    // A directory that vanished keeps its record; its own listing will report it.
    const FileId id = idKnown ? fileIdOf(st) : FileId{};
    if (idKnown) {
        if (rules_.isTempDir(id)) return;
        if (!f.idKnown || id.dev != f.id.dev) {
            // A mount point: its file system, through a handle of its own (no path is used).
            const int at = ::openat(fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (at >= 0) {
                struct statfs fs {};
                const bool pseudo =
                    ::fstatfs(at, &fs) == 0 && isPseudoFileSystem(fs, id.dev, session_);
                ::close(at);
                if (pseudo) return;
            }
        }
        if (!entered_.insert(id)) return;
    }
    bool found = false;
    const int32_t record =
        basAddDirToList(prefix + name, std::string(1, dkDirectory), f.number, found);
    f.children.push_back({record, id, idKnown, nullptr});
}

void Walker::addArchive(DirFrame& f, const std::string& prefix, const ListedEntry& e) {
    const std::string& name = e.name;
    const struct stat& st = e.st;
    const ChildStat state = childStat(e, S_IFREG);
    if (state == ChildStat::Replaced) return;
    const bool idKnown = state == ChildStat::Known;
    if (idKnown && !session_.archives.emplace(fileIdOf(st), filterSignature()).second) return;
    bool found = false;
    const int32_t record =
        basAddDirToList(prefix + name, std::string(1, dkZipFile), f.number, found);
    f.children.push_back({record, idKnown ? fileIdOf(st) : FileId{}, idKnown, nullptr});
}

void Walker::listArchive(const std::string& archive, int32_t record, const Child& child) {
    // The entries this archive has added in this walk, so that none is added twice.
    std::unordered_set<std::string> ownEntries;
    std::unordered_set<std::string>& entries =
        child.idKnown ? session_.archiveEntries[child.id] : ownEntries;
    struct Gate {
        explicit Gate(std::unordered_set<std::string>& e) { gZipWalkEntries = &e; }
        ~Gate() { gZipWalkEntries = nullptr; }
        Gate(const Gate&) = delete;
        Gate& operator=(const Gate&) = delete;
    } gate(entries);
    basScanThisZip(archive, record);
}

}  // namespace

void basBuildDirectoryList() {
    trapErrors("basBuildDirectoryList", kMain, [&] {
        basUpdateStatusFields("Building file list...  ", -1, false);
        WalkSession session;
        const SessionScope scope(session);
        for (int32_t i = 1; i <= gProfileDirs.ubound(); ++i) {
            const ProfileDirSpec entry = gProfileDirs[i];
            if (entry.Dir.empty()) break;
            if (entry.IncludeExclude == ieInclude) {
                std::string dir = entry.Dir;
                // One trailing separator goes; the root "/" stays itself.
                if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
                basBuildExtensionList(entry.IncludeExtensions, gExtensionList);
                basScanThisDirectory(dir, -1);
            }
            if (!basCheckRunState()) break;
        }
        if (gNumDirs >= 1) gDirList.redim(gNumDirs, true);
    });
}

void basBuildExtensionList(const std::string& fileTypes, VbArray<std::string>& list) {
    trapErrors("basBuildExtensionList", kMain, [&] {
        // A number selects an entry of the file-type table; one outside the table selects no
        // type: an empty filter.
        std::string patterns = fileTypes;
        if (const std::optional<int32_t> slot = basFileTypeNumber(fileTypes)) {
            patterns = (*slot >= 0 && *slot <= gFileTypesList.ubound()) ? gFileTypesList[*slot]
                                                                        : std::string();
        }
        for (int32_t i = 0; i <= list.ubound(); ++i) list[i].clear();
        for (int32_t k = 1;; ++k) {
            std::string token = basField(patterns, ";", k);
            if (token.starts_with('*')) token = token.substr(1, 999);
            if (token.starts_with('.')) token = token.substr(1, 999);
            if (token.empty()) break;
            list[k] = upper(std::move(token));
        }
    });
}

bool basValidateExtension(const std::string& extension) {
    const int32_t last = std::min(kExtensionSlots, gExtensionList.ubound());
    if (last < 1) return false;
    return extensionInFilter(&gExtensionList[1], static_cast<size_t>(last), extension);
}

int gWalkThreads = 0;

int basWalkThreads() {
    if (gWalkThreads > 0) return gWalkThreads;
    // Slow media: directories are read one after another, as the files' contents are (reading
    // several at once only moves one disk's head back and forth).
    if (gSlowNetwork) return 1;
    return std::min(basUsableCores(), kMaxReadThreads);
}

void basScanThisDirectory(const std::string& path, int32_t dirNum) {
    WalkSession own;
    WalkSession& session = gSession ? *gSession : own;
    std::optional<Walker> walker;
    if (!trapErrors("basScanThisDirectory", kMain, [&] {
            walker.emplace(session);
            walker->start(path, dirNum);
        }))
        return;

    // Each directory's work runs under its own trap: an error ends that directory's walk, and
    // its parent goes on with its next child.
    bool more = true;
    while (more) {
        if (!trapErrors("basScanThisDirectory", kMain, [&] { more = walker->step(); }))
            trapErrors("basScanThisDirectory", kMain, [&] { walker->leave(); });
    }
}

}  // namespace varnick
