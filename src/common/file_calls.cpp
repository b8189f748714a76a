/*
 * Forwards each file call to the system through a replaceable table, so the shared loops below
 * reach the disk through whatever setFileCalls installed. writeAll and the first rename attempt of
 * renameWithoutReplacing go through that table.
 */
#include "common/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace varnick {

namespace {

FileCalls gRealCalls;
FileCalls* gCalls = &gRealCalls;

}  // namespace

ssize_t FileCalls::write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

int FileCalls::fsync(int fd) {
    return ::fsync(fd);
}

int FileCalls::renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName) {
    return ::renameat2(fromDir, fromName, toDir, toName, RENAME_NOREPLACE);
}

int FileCalls::unlinkAt(int dir, const char* name) {
    return ::unlinkat(dir, name, 0);
}

FileCalls& fileCalls() {
    return *gCalls;
}

void setFileCalls(FileCalls* calls) {
    gCalls = calls ? calls : &gRealCalls;
}

// Loops until every byte is taken: a short write advances data and shrinks size, and EINTR retries
// the same call.
int writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = gCalls->write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int renameWithoutReplacing(int fromDir, const char* fromName, int toDir, const char* toName) {
    if (gCalls->renameNoReplace(fromDir, fromName, toDir, toName) == 0) return 0;
    const int err = errno;
    // EINVAL or ENOSYS mean the flag itself is refused, so only those fall back to link and
    // unlink; EEXIST and every other error is returned as it is.
    if (err != EINVAL && err != ENOSYS) return err;
    if (::linkat(fromDir, fromName, toDir, toName, 0) != 0) return errno;
    ::unlinkat(fromDir, fromName, 0);
    return 0;
}

}  // namespace varnick
