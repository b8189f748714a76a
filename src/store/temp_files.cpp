// Temporary files of a scan: local copies of files on slow media and extracted archive entries,
// all below the one temp directory gTempDir.
#include "store/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "common/errors.h"
#include "common/paths.h"
#include "common/tables.h"
#include "store/log.h"

namespace varnick {

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;

std::string realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// When path names an entry below the temp directory, leaves the part after gTempDir + "/" in
// rest and returns true. The text must start with the temp directory and a separator, hold no
// empty, "." or ".." component, and the folder holding the entry must really lie inside the temp
// directory (a symbolic link inside it cannot lead outside).
bool tempRelative(const std::string& path, std::string& rest) {
    const std::string& dir = gTempDir;
    if (dir.empty() || path.size() <= dir.size() + 1 || path.compare(0, dir.size(), dir) != 0 ||
        path[dir.size()] != '/')
        return false;
    rest = path.substr(dir.size() + 1);
    size_t start = 0;
    for (;;) {
        const size_t end = rest.find('/', start);
        const std::string_view part(rest.data() + start,
                                    (end == std::string::npos ? rest.size() : end) - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const std::string realDir = realPath(dir);
    if (realDir.empty()) return false;
    const std::string realParent = realPath(path.substr(0, path.rfind('/')));
    if (realParent.empty()) return false;
    return realParent == realDir || (realParent.size() > realDir.size() &&
                                     realParent.compare(0, realDir.size(), realDir) == 0 &&
                                     realParent[realDir.size()] == '/');
}

// A descriptor fits the 16-bit result; a process with more open files than that is refused
// rather than handing out a truncated number.
int16_t narrowDescriptor(int fd) {
    if (fd > INT16_MAX) {
        ::close(fd);
        raise(errPathFileAccess);
    }
    return static_cast<int16_t>(fd);
}

}  // namespace

int64_t basTempSpaceKB(const struct stat& st) {
    return st.st_blocks <= 0 ? 0 : (static_cast<int64_t>(st.st_blocks) * 512 + 1023) / 1024;
}

int64_t basTempAllocationUnit() {
    // Asked once per directory.
    static std::string unitDir;
    static int64_t unit = 4096;
    if (unitDir != gTempDir) {
        unitDir = gTempDir;
        struct statvfs fs {};
        unit = ::statvfs(gTempDir.c_str(), &fs) == 0 && fs.f_frsize > 0
                   ? static_cast<int64_t>(fs.f_frsize)
                   : 4096;
    }
    return unit;
}

int64_t basTempSpaceKBForLength(int64_t bytes) {
    if (bytes <= 0) return 0;
    const int64_t unit = basTempAllocationUnit();
    const int64_t allocated = (bytes - 1) / unit * unit + unit;
    return (allocated + 1023) / 1024;
}

int16_t basOpenTempFile(std::string& path) {
    int16_t result = -1;
    trapErrors("basOpenTempFile", kMain, [&] {
        if (path.empty()) {
            if (gTempDir.empty()) raise(errPathNotFound);
            // O_EXCL makes "the name is free" and "the file is ours" one step: an existing file
            // of that name is never opened, whatever it is.
            for (;;) {
                const std::string candidate = gTempDir + "/TMP" + std::to_string(gTempFileCounter);
                ++gTempFileCounter;
                const int fd =
                    ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd >= 0) {
                    result = narrowDescriptor(fd);
                    path = candidate;
                    return;
                }
                if (errno != EEXIST) raiseErrno(errno);
            }
        }
        std::string rest;
        if (!tempRelative(path, rest)) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) raiseErrno(errno);
            raise(errPathFileAccess);
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) raiseErrno(errno);
        result = narrowDescriptor(fd);
    });
    return result;
}

void basDeleteTempFile(const std::string& path) {
    trapErrors("basDeleteTempFile", kMain, [&] {
        std::string rest;
        if (!tempRelative(path, rest)) return;
        while (!rest.empty()) {
            const std::string full = gTempDir + "/" + rest;
            struct stat st {};
            if (::lstat(full.c_str(), &st) == 0) {
                if (S_ISDIR(st.st_mode)) {
                    // Fails while the folder still holds something; that is logged and left.
                    if (::rmdir(full.c_str()) != 0) basLogMsg("Error deleting directory " + full);
                } else if (::unlink(full.c_str()) == 0) {
                    // Only a file that is really gone gives its space back.
                    if (S_ISREG(st.st_mode)) gTempSpaceUsedKB -= basTempSpaceKB(st);
                } else {
                    const int err = errno;
                    basLogMsg("Unable to delete temp file " + full +
                              ". Reason=" + errorDescription(errorNumberFromErrno(err)));
                }
            }
            const size_t cut = rest.rfind('/');
            rest = cut == std::string::npos ? std::string() : rest.substr(0, cut);
        }
    });
}

}  // namespace varnick
