#include "store/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/file_calls.h"

namespace varnick {

namespace {

// Links followed before giving up, as the kernel does.
constexpr int kMaxLinks = 40;

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names once every symbolic link in its place is followed; the path itself
// when it is no link (also when nothing exists there yet). Empty, with errno set, for a loop.
std::string followLinks(std::string path) {
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string dest(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), dest.data(), dest.size());
        if (n < 0) return path;
        if (static_cast<size_t>(n) == dest.size()) {  // changed while it was read
            errno = ENAMETOOLONG;
            return {};
        }
        dest.resize(static_cast<size_t>(n));
        if (dest.empty()) {
            errno = ENOENT;
            return {};
        }
        path = dest[0] == '/' ? dest : directoryOf(path) + "/" + dest;
    }
    errno = ELOOP;
    return {};
}

// Whether target may be replaced: nothing is there yet, or a regular file that this process
// could open for writing. The rule is what open(O_WRONLY) on the file would allow, so the
// owner's read-only file is refused, while root may replace it as it could write it. Anything
// else (a directory, a FIFO, a device, a socket) is never replaced. False, with errno set
// (EISDIR for a directory, EOPNOTSUPP for any other kind), when it may not.
bool mayReplace(const std::string& target, struct stat& st, bool& exists) {
    exists = false;
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
    exists = true;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EOPNOTSUPP;
        return false;
    }
    return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

// Flushes the directory's entries to disk; errors are ignored (the files themselves are whole
// either way).
void syncDirectory(const std::string& directory) {
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fileCalls().fsync(dirFd);
        ::close(dirFd);
    }
}

// The thread's open batches, and the directories they still have to flush, in the order of
// their first rename.
struct PendingSyncs {
    int depth = 0;
    std::vector<std::string> directories;
};
thread_local PendingSyncs tPendingSyncs;

}  // namespace

DirectorySyncBatch::DirectorySyncBatch() {
    ++tPendingSyncs.depth;
}

DirectorySyncBatch::~DirectorySyncBatch() {
    if (--tPendingSyncs.depth > 0) return;
    std::vector<std::string> directories;
    directories.swap(tPendingSyncs.directories);
    for (const std::string& d : directories) syncDirectory(d);
}

int createTemporaryFile(int dirFd, const std::string& prefix, mode_t mode, std::string& name) {
    // One counter for every kind of temporary file of the process.
    static std::atomic<unsigned> counter{0};
    const std::string base =
        prefix + std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = base + std::to_string(++counter);
        const int fd = ::openat(dirFd, candidate.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            name = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

long temporaryNameOwner(std::string_view entry) {
    if (!entry.starts_with(kTemporaryPrefix)) return -1;
    const std::string_view rest = entry.substr(kTemporaryPrefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return -1;
    long pid = 0;
    const auto r = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (r.ec != std::errc{} || r.ptr != rest.data() + dash || pid <= 0) return -1;
    for (const char c : rest.substr(dash + 1))
        if (c < '0' || c > '9') return -1;
    return pid;
}

void removeEndedTemporaries(const std::string& directory) {
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    removeEndedTemporariesAt(dirFd);
    ::close(dirFd);
}

void removeEndedTemporariesAt(int dirFd) {
    // A listing of its own: readdir must not move the caller's descriptor.
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    const uid_t user = ::geteuid();
    while (const dirent* e = ::readdir(dir)) {
        const long pid = temporaryNameOwner(e->d_name);
        if (pid < 0) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // it runs
        struct stat st {};
        if (::fstatat(listFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == user)
            ::unlinkat(listFd, e->d_name, 0);
    }
    ::closedir(dir);
}

bool ReplacingFile::open(const std::string& path) {
    discard();
    std::string target = followLinks(path);
    if (target.empty()) return false;

    // The mode of the file being replaced; a new file gets what open() gives it.
    struct stat old {};
    bool replacing = false;
    if (!mayReplace(target, old, replacing)) return false;

    const std::string directory = directoryOf(target);
    removeEndedTemporaries(directory);
    std::string temp;
    const int fd =
        createTemporaryFile(AT_FDCWD, directory == "/" ? "/" : directory + "/", 0666, temp);
    if (fd < 0) return false;
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = err;
        return false;
    }
    fd_ = fd;
    temp_ = std::move(temp);
    target_ = std::move(target);
    buf_.clear();
    return true;
}

bool ReplacingFile::flush() {
    if (const int err = writeAll(fd_, buf_.data(), buf_.size()); err != 0) {
        errno = err;
        return false;
    }
    buf_.clear();
    return true;
}

bool ReplacingFile::flushToDisk() {
    if (!flushed_) {
        if (fd_ < 0) {
            errno = EBADF;
            return false;
        }
        bool ok = flush() && fileCalls().fsync(fd_) == 0;
        int err = ok ? 0 : errno;
        if (::close(std::exchange(fd_, -1)) != 0 && ok) {
            ok = false;
            err = errno;
        }
        flushed_ = true;
        flushError_ = ok ? 0 : (err != 0 ? err : EIO);
    } else if (!buf_.empty() && flushError_ == 0) {
        flushError_ = EBADF;  // written after the flush: that content would be lost
    }
    errno = flushError_;
    return flushError_ == 0;
}

bool ReplacingFile::commit() {
    if (!isOpen()) {
        errno = EBADF;
        return false;
    }
    bool ok = flushToDisk();
    int err = errno;
    // What is in the file's place now must still be replaceable (it may have changed during the
    // writing).
    struct stat now {};
    bool exists = false;
    if (ok && !mayReplace(target_, now, exists)) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        discard();
        errno = err != 0 ? err : EIO;
        return false;
    }
    temp_.clear();
    flushed_ = false;
    // Make the rename itself durable (now, or at the end of the batch); the new file is
    // complete either way.
    std::string directory = directoryOf(target_);
    if (tPendingSyncs.depth == 0) {
        syncDirectory(directory);
    } else if (std::find(tPendingSyncs.directories.begin(), tPendingSyncs.directories.end(),
                         directory) == tPendingSyncs.directories.end()) {
        tPendingSyncs.directories.push_back(std::move(directory));
    }
    return true;
}

void ReplacingFile::discard() {
    const int err = errno;
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    buf_.clear();
    flushed_ = false;
    flushError_ = 0;
    errno = err;
}

void flushTogether(const std::vector<ReplacingFile*>& files) {
    if (files.empty()) return;
    std::vector<std::thread> flushers;
    flushers.reserve(files.size() - 1);
    size_t next = 0;
    for (; next + 1 < files.size(); ++next) {
        ReplacingFile* file = files[next];
        try {
            flushers.emplace_back([file] { file->flushToDisk(); });
        } catch (const std::system_error&) {
            break;  // no thread to be had: the rest on this one
        }
    }
    for (; next < files.size(); ++next) files[next]->flushToDisk();
    for (std::thread& t : flushers) t.join();
}

}  // namespace varnick
