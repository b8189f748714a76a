/*
 * Opens a path of any length by walking it in pieces shorter than PATH_MAX. Each piece is opened
 * as an O_PATH directory relative to the descriptor of the pieces before it, and each earlier
 * descriptor is closed once the next one exists. Only the rest of the path gets the caller's
 * flags.
 */
#include "common/open_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace varnick {

int basOpenAnyLength(const std::string& path, int flags) {
    if (path.size() < PATH_MAX) return ::open(path.c_str(), flags);
    int dirFd = AT_FDCWD;
    size_t begin = 0;
    while (path.size() - begin >= PATH_MAX) {
        // The longest piece that ends at a separator and fits.
        const size_t cut = path.rfind('/', begin + PATH_MAX - 2);
        if (cut == std::string::npos || cut < begin) {
            if (dirFd != AT_FDCWD) ::close(dirFd);
            errno = ENAMETOOLONG;
            return -1;
        }
        const std::string piece = cut == begin ? std::string("/") : path.substr(begin, cut - begin);
        const int next = ::openat(dirFd, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirFd != AT_FDCWD) ::close(dirFd);
        if (next < 0) return -1;
        dirFd = next;
        begin = cut + 1;
        while (begin < path.size() && path[begin] == '/') ++begin;
    }
    const int fd = ::openat(dirFd, begin < path.size() ? path.c_str() + begin : ".", flags);
    // close may overwrite errno, so openat's error is saved and restored for the caller.
    const int err = errno;
    if (dirFd != AT_FDCWD) ::close(dirFd);
    errno = err;
    return fd;
}

}  // namespace varnick
