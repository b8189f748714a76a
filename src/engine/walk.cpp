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
// Threads: reader threads (walk_readers.h) read the directories the walk is about to enter.
// Everything else stays on the walk's own thread and in the order above: the filters that need
// the tables, every table row, the log, the status reports and the Pause and Abort checks, before
// each entry as without threads. So the tables, their numbers and the point where a stop leaves
// them are those of a walk without threads (the contract of every thread: helper_pool.h).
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
#include <array>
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
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/datetime.h"
#include "common/errors.h"
#include "common/helpers.h"
#include "common/number_text.h"
#include "common/paths.h"
#include "common/strings.h"
#include "common/tables.h"
#include "common/unique_fd.h"
#include "engine/dir_handles.h"
#include "engine/file_id_set.h"
#include "engine/helper_pool.h"
#include "engine/open_dir.h"
#include "engine/progress.h"
#include "engine/run_state.h"
#include "engine/scan_values.h"
#include "engine/walk_listing.h"
#include "engine/walk_readers.h"
#include "engine/zip.h"
#include "store/log.h"
#include "store/settings_vars.h"

namespace varnick {

namespace {

using namespace walking;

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

// Held directory descriptors at most; beyond them the shallowest are closed for a while.
constexpr size_t kMaxOpenDirs = 64;
// The walk's own listing buffer, as large as the C library's directory streams take.
constexpr size_t kListBufferBytes = 32 * 1024;
// Directories requested from the reader threads and not yet taken by the walk: the walk keeps
// this many requested ahead. Beyond it a request not yet begun in a shallower directory (whose
// children the walk comes to last) makes room; requests already read are kept, since giving
// them up would have the directory read again when the walk comes back to it, up to
// kMaxReadAheadRequests. Beyond that, the request furthest ahead in the shallowest directory
// makes room: one read whole is set aside (DirectoryReaders::park: its descriptor is closed, its
// listing kept, and the directory opened again when the walk comes to it), any other is given
// up. Each request holds up to two descriptors (its parent's duplicate and its own), counted
// within kMaxOpenDirs; one set aside holds none and is not counted.
//
// Why set aside: in a tree of many directories of many sub-directories each (100,000 files in
// 25,000 directories, 100 below each of 250), the requests for the next directories of the top
// level were read long before the walk came to them, and were given up to make room for the
// sub-directories of the one it was in: each of those directories was read 3 times on average,
// up to 10, with the status of every one of its 100 entries.
constexpr size_t kReadAheadRequests = 16;
constexpr size_t kMaxReadAheadRequests = 24;
// Requests go to the readers at least this many at a time while more than kReadAheadRequests -
// kSubmitBatch are still ahead of the walk: each hand-over takes the readers' lock and signals
// them, and in a tree of many small directories the walk hands one over for nearly every
// directory it enters.
constexpr size_t kSubmitBatch = 4;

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
    std::shared_ptr<DirectoryReaders::Request> request;  // read ahead by a reader thread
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
    std::shared_ptr<DirectoryReaders::Request> request;  // this directory, read ahead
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
    errno = ESTALE;  // another directory now: not a want of descriptors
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
              std::shared_ptr<DirectoryReaders::Request> ahead = nullptr);
    // Requests the next children of frame k from the reader threads.
    void readAhead(size_t k);
    // Makes room for a request of frame k: gives up a request of a frame below it that no
    // reader has begun; else, within kMaxReadAheadRequests, gives up none; else the request
    // furthest ahead of the shallowest frame. False when there is no room.
    bool makeRoomBelow(size_t k);
    // Gives up the requests of frame k.
    void giveUpRequests(DirFrame& f);
    // Opens the directory of frame f; EMFILE is met by closing held descriptors.
    int open(const DirFrame& f);
    // Calls open() until it gives a descriptor or fails otherwise than for want of descriptors,
    // giving up requests and held descriptors in between while that frees any.
    template <class Open>
    int withDescriptors(Open open);
    // Closes held descriptors, shallowest first, down to the bound (never the top two).
    void closeSome(size_t keep);
    // Opens frame k (whose descriptor was closed) again; childFd, when not -1, is the
    // descriptor of the child just finished. False when it cannot be opened any more.
    bool reopen(size_t k, int childFd);

    WalkSession& session_;
    EntryFilter filter_;
    int threads_ = 1;
    std::unique_ptr<DirectoryReaders>
        readers_;          // started when the first directory can be requested
    size_t requests_ = 0;  // requests made and not yet taken or given up
    EnterRules rules_;
    ChildExcluder excluder_;
    ListedEntry ownEntry_;          // an entry the walk read itself (listed or read anew)
    std::vector<char> listBuffer_;  // the listing of a directory the walk reads itself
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
    return withDescriptors([&] { return openDirectory(parentFd, name, f.root); });
}

template <class Open>
int Walker::withDescriptors(Open open) {
    for (;;) {
        const int fd = open();
        if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
        // Out of descriptors: the walked directories kept for the comparison go first.
        if (basDropWalkedDirectories()) continue;
        // Then requests and held descriptors (the top two frames' are kept), and try again.
        const size_t before = openDirs_ + requests_;
        for (DirFrame& g : stack_) giveUpRequests(g);
        closeSome(openDirs_ > 1 ? openDirs_ - 1 : 0);
        // Directories being read hold descriptors until their readers end.
        if (openDirs_ + requests_ == before && !(readers_ && readers_->awaitReading())) {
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
        if (childFd >= 0)
            fd = withDescriptors([&] { return openKnownDirectory(childFd, "..", 0, f.id); });
        // Else by its path, while that is short enough to be handed to the kernel.
        if (fd < 0 && f.path.size() < PATH_MAX)
            fd = withDescriptors([&] {
                return openKnownDirectory(AT_FDCWD, f.path.c_str(), f.root ? 0 : O_NOFOLLOW, f.id);
            });
    }
    if (fd < 0) return false;
    f.dir.adopt(fd);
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
    if (f.dir.isOpen()) {
        --openDirs_;
        // A scan's walk keeps it for the comparison pass that follows, while it has room.
        if (f.number >= 1 && basWalkedDirectoriesWanted())
            basKeepWalkedDirectory(f.number, f.dir.release());
    }
    stack_.pop_back();
}

void Walker::list(DirFrame& f) {
    if (f.number != -1 && f.number % kDirsPerReport == 0) basUpdateStatusFields("", -1, false);
    basShowScanProgress();

    if (f.number == -1) {
        bool found = false;
        f.number = basAddDirToList(f.path, std::string(1, dkDirectory), -1, found);
    }

    // A directory read ahead comes with its descriptor; else it is opened here. One that its
    // reader still reads comes entry by entry; its descriptor stays the reader's until it is
    // done, and the walk works with a duplicate.
    const std::shared_ptr<DirectoryReaders::Request> request = std::move(f.request);
    DirectoryReaders::Taken taken = DirectoryReaders::Taken::No;
    if (request) {
        if (!request->parked) --requests_;
        taken = readers_->take(*request);
    }
    Listing* listing = taken == DirectoryReaders::Taken::No ? nullptr : &request->listing;
    int fd = -1;
    bool withoutDescriptor = false;
    if (taken == DirectoryReaders::Taken::Whole && request->parked) {
        // Set aside while the walk was elsewhere: opened again, its listing stands only while
        // the name still leads to the directory that was read; else it is read anew.
        const int parentFd = stack_[stack_.size() - 2].dir.fd();
        const char* name = f.path.c_str() + f.nameStart;
        fd = withDescriptors([&] { return openKnownDirectory(parentFd, name, O_NOFOLLOW, f.id); });
        if (fd < 0) {
            listing = nullptr;
            fd = open(f);
        }
    } else if (taken == DirectoryReaders::Taken::Whole && listing->descriptorClosed) {
        // Its reader closed the descriptor: no entry needs it. The walk goes through the
        // entries without one; this directory is known by its identity already.
        withoutDescriptor = f.idKnown && !f.root;
        if (!withoutDescriptor) {
            listing = nullptr;
            fd = open(f);
        }
    } else if (taken == DirectoryReaders::Taken::Whole) {
        fd = listing->fd.release();
    } else if (taken == DirectoryReaders::Taken::Streamed) {
        fd = ::fcntl(listing->fd.get(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
            // Out of descriptors: the reader's own becomes the walk's once the whole listing
            // is read (the reader touches it no more).
            readers_->waitForEntries(*request, SIZE_MAX);
            fd = listing->fd.release();
        }
    } else {
        fd = open(f);
    }
    if (!withoutDescriptor) {
        if (fd < 0) {
            basLogMsg("Error reading directory " + f.path);
            return;
        }
        f.dir.adopt(fd);
        ++openDirs_;
        // Requests hold descriptors too: the walk's own give way to them.
        const size_t held = kMaxOpenDirs - (threads_ > 1 ? 2 * kMaxReadAheadRequests : 0);
        if (openDirs_ > held) closeSome(held);
    }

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
        // The requests the reader made for sub-directories (a listing read whole): each is
        // taken over by the child its entry becomes, or given up.
        auto ahead = std::move(request->ahead);
        size_t nextAhead = 0;
        const auto giveUpAhead = [&] {
            for (; nextAhead < ahead.size(); ++nextAhead) readers_->drop(*ahead[nextAhead].second);
        };
        Listing::Cursor entries = listing->begin();
        for (size_t i = 0;; ++i) {
            // A streamed listing: the entries come as the reader publishes them.
            if (i >= listing->ready() && !listing->complete())
                readers_->waitForEntries(*request, i);
            if (i >= listing->ready()) break;
            if (!basCheckRunState()) {
                giveUpAhead();
                return;
            }
            std::shared_ptr<DirectoryReaders::Request> a;
            if (nextAhead < ahead.size() && ahead[nextAhead].first == i)
                a = std::move(ahead[nextAhead++].second);
            take(f, fd, prefix, entries.nextRead(fd, filter_, ownEntry_), std::move(a));
        }
        if (basCheckRunState() && listing->readFailed)
            basLogMsg("Error reading directory " + f.path);
    } else {
        ++gDirectoryListings;
        // Read straight into the walk's own buffer: a directory stream would cost three more
        // calls per directory (the status and the flags of a descriptor the walk knows).
        if (listBuffer_.empty()) listBuffer_.resize(kListBufferBytes);
        size_t at = 0;
        size_t end = 0;
        while (basCheckRunState()) {
            if (at == end) {
                const long n = readDirectoryEntries(fd, listBuffer_);
                if (n < 0) basLogMsg("Error reading directory " + f.path);
                if (n <= 0) break;
                at = 0;
                end = static_cast<size_t>(n);
            }
            unsigned char type = 0;
            const char* name = directoryEntryAt(listBuffer_, at, type);
            readEntry(fd, name, type, filter_, ownEntry_);
            take(f, fd, prefix, ownEntry_);
        }
    }
    if (basCheckRunState()) readAhead(stack_.size() - 1);
}

void Walker::take(DirFrame& f, int fd, const std::string& prefix, const ListedEntry& e,
                  std::shared_ptr<DirectoryReaders::Request> ahead) {
    if (ahead && e.kind != EntryKind::Directory) readers_->drop(*ahead);
    if (e.kind == EntryKind::Skipped) return;
    if (gMoreDetails && gNumFiles % kFilesPerReport == 0) basUpdateStatusFields("", -1, false);
    if (e.typeUnknown) basLogMsg("Error reading directory entry " + prefix + e.name);
    switch (e.kind) {
        case EntryKind::Directory:
            if (ahead) {
                // Taken over by the child the entry becomes, else given up: within the walk's
                // bound of requests, as the walk's own. Beyond it, one read whole is set aside
                // (it then holds no descriptor), one that a reader has begun is kept all the
                // same (it holds its descriptors already, within the readers' bound), and only
                // one nobody has begun is given up: no reading is thrown away.
                const size_t children = f.children.size();
                addDirectory(f, fd, prefix, e);
                const auto kept = [&] {
                    if (f.children.size() == children) return false;
                    if (ahead->parked) return true;
                    const bool room =
                        requests_ < kReadAheadRequests || makeRoomBelow(stack_.size() - 1);
                    if (!room && f.children.back().idKnown && readers_->park(*ahead)) return true;
                    if (!room && !ahead->begun.load()) return false;
                    ++requests_;
                    return true;
                };
                if (kept()) {
                    f.children.back().request = std::move(ahead);
                    f.requested = std::max(f.requested, f.children.size());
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
    // While many requests are still ahead of the walk, more wait until a few can go together.
    if (f.requested + kSubmitBatch > end && end < f.children.size()) return;
    std::array<std::shared_ptr<DirectoryReaders::Request>, kReadAheadRequests> batch;
    size_t made = 0;
    std::shared_ptr<UniqueFd> shared = f.shared.lock();
    const size_t nameStart = f.path.ends_with('/') ? f.path.size() : f.path.size() + 1;
    for (; f.requested < end; ++f.requested) {
        Child& c = f.children[f.requested];
        const DirRecord& rec = gDirList[c.record];
        if (c.request || rec.Kind != dkDirectory) continue;
        if (requests_ >= kReadAheadRequests && !makeRoomBelow(k)) break;
        if (!shared) {
            const int dup = ::fcntl(f.dir.fd(), F_DUPFD_CLOEXEC, 0);
            if (dup < 0) break;
            shared = std::make_shared<UniqueFd>(dup);
            f.shared = shared;
        }
        if (!readers_) {
            HelperPool* pool = basHelperPool();
            if (pool == nullptr) break;
            readers_ = std::make_unique<DirectoryReaders>(*pool, threads_, basMostWalkThreads(),
                                                          filter_, rules_);
        }
        c.request = DirectoryReaders::request(shared, rec.Path.substr(nameStart), rec.Path, k + 1,
                                              f.requested, c.id.dev, c.idKnown);
        batch[made++] = c.request;
        ++requests_;
    }
    if (made > 0) readers_->submit(std::span(batch.data(), made));
}

bool Walker::makeRoomBelow(size_t k) {
    // The shallowest directory's children are the ones the walk comes to last; of each frame's
    // requests, the one furthest ahead.
    for (size_t j = 0; j < k; ++j) {
        DirFrame& g = stack_[j];
        for (size_t i = g.requested; i > g.next; --i) {
            Child& c = g.children[i - 1];
            if (!c.request || c.request->begun.load(std::memory_order_relaxed) ||
                !readers_->dropIfQueued(*c.request))
                continue;
            c.request.reset();
            --requests_;
            return true;
        }
    }
    if (requests_ < kMaxReadAheadRequests) return true;
    // One read whole is set aside, in the same order (a directory opened again is known to be
    // the one read only by its identity); else one whose reader has ended is given up. One
    // still being read is left to its reader: giving it up would throw its reading away.
    for (size_t j = 0; j < k; ++j) {
        DirFrame& g = stack_[j];
        for (size_t i = g.requested; i > g.next; --i) {
            Child& c = g.children[i - 1];
            if (c.request && !c.request->parked && c.idKnown && readers_->park(*c.request)) {
                --requests_;
                return true;
            }
        }
    }
    for (size_t j = 0; j < k; ++j) {
        DirFrame& g = stack_[j];
        for (size_t i = g.requested; i > g.next; --i) {
            Child& c = g.children[i - 1];
            if (!c.request || c.request->parked || !c.request->ended.load()) continue;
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
        const bool counted = !c.request->parked;
        readers_->drop(*c.request);
        c.request.reset();
        if (counted) --requests_;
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
    gDirectoryListings = 0;
    DateTime::forgetLocalOffsets();
    trapErrors("basBuildDirectoryList", kMain, [&] {
        basUpdateStatusFields("Building file list...  ", -1, false);
        WalkSession session;
        // Only the content comparison opens files through the directories' handles.
        if (gMatchByContent) basBeginKeepingWalkedDirectories();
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
    basEndKeepingWalkedDirectories();
    walking::releaseListingChunks();
    // The helpers stay: they sleep through the sorting that follows and read for the comparison
    // (helper_pool.h); the comparison pass, or the scan's end, ends them.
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
