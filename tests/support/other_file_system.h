// The file calls of the program (common/file_calls.h) as they meet another file system or a
// failing disk, installed for the fake's lifetime. A rename between two directories answers
// EXDEV, as between file systems; the naming of a copy in its own directory renames, or refuses
// RENAME_NOREPLACE (EINVAL) as some file systems do. Writes, flushes and removals can be made
// to fail, writes to make no progress, and a hook runs before every write and flush.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/file_calls.h"

namespace varnick::test {

class OtherFileSystem final : public FileCalls {
  public:
    OtherFileSystem() { setFileCalls(this); }
    ~OtherFileSystem() override { setFileCalls(nullptr); }
    OtherFileSystem(const OtherFileSystem&) = delete;
    OtherFileSystem& operator=(const OtherFileSystem&) = delete;

    int renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName) override {
        if (fromDir == toDir) {
            namings.emplace_back(fromName, toName);
            if (!noReplaceRefused)
                return FileCalls::renameNoReplace(fromDir, fromName, toDir, toName);
            errno = EINVAL;
            return -1;
        }
        ++renames;
        errno = EXDEV;
        return -1;
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        ++writes;
        if (onWrite) onWrite();
        if (writeError != 0 && writesBeforeError-- <= 0) {
            errno = writeError;
            return -1;
        }
        if (writesTakeNothing) return 0;
        return FileCalls::write(fd, data, size);
    }
    int fsync(int fd) override {
        struct stat st {};
        const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        if (!directory && onFileFlush) onFileFlush();
        if (!directory && fileFlushError) {
            if (const int err = fileFlushError(fd); err != 0) {
                errno = err;
                return -1;
            }
        }
        if (directory && onDirectoryFlush) onDirectoryFlush(pathOf(fd));
        if (directory && directoryFlushError != 0) {
            errno = directoryFlushError;
            return -1;
        }
        return FileCalls::fsync(fd);
    }
    int unlinkAt(int dir, const char* name) override {
        const auto it = unlinkErrorIn.find(pathOf(dir));
        if (it != unlinkErrorIn.end()) {
            errno = it->second;
            return -1;
        }
        return FileCalls::unlinkAt(dir, name);
    }

    // The path of an open directory.
    static std::string pathOf(int dir) {
        char buffer[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(dir);
        const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

    // Counted atomically: the files of a save are written and flushed on threads of their own.
    std::atomic<int> renames{0};
    std::atomic<int> writes{0};
    // The copies named in their directory: (temporary name, final name).
    std::vector<std::pair<std::string, std::string>> namings;
    bool noReplaceRefused = false;
    // Called at every write, before it.
    std::function<void()> onWrite;
    int writeError = 0;
    std::atomic<int> writesBeforeError{0};
    // Every write answers 0: it takes nothing and reports no error.
    bool writesTakeNothing = false;
    // Called when a file (not a directory) is flushed, before it. Files may be flushed on
    // several threads at once: the hook must allow for it.
    std::function<void()> onFileFlush;
    // The errno with which the flush of the file open as fd fails, 0 for none; asked as
    // onFileFlush is.
    std::function<int(int fd)> fileFlushError;
    // Called when a directory is flushed (with its path), before it.
    std::function<void(const std::string&)> onDirectoryFlush;
    int directoryFlushError = 0;
    // Removals in these directories (by path) fail with the errno.
    std::map<std::string, int> unlinkErrorIn;
};

}  // namespace varnick::test
