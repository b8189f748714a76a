// The system calls through which the program writes, flushes, renames and removes what it
// puts into the user's places (saves, exports, moves, extracted archive entries), and the
// loops over them that every writer shares. Tests install their own calls to stand for another
// file system, a full or failing disk, or a write that makes no progress.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace varnick {

class FileCalls {
  public:
    virtual ~FileCalls() = default;
    // Each answers as the system call does (-1 with errno set on failure).
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int fsync(int fd);
    // renameat2 with RENAME_NOREPLACE.
    virtual int renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName);
    // unlinkat of a file (not a directory).
    virtual int unlinkAt(int dir, const char* name);
};

// The calls in use: the real ones unless a test installed others.
FileCalls& fileCalls();
// Installs calls (not owned); nullptr restores the real ones.
void setFileCalls(FileCalls* calls);

// Writes all of data to fd; 0, or the errno of the write that failed. A write that takes
// nothing (returns 0) is a failure (EIO): retrying it would loop for ever.
int writeAll(int fd, const char* data, size_t size);

// Gives the file fromName in fromDir the name toName in toDir, never replacing an entry that
// has that name: renamed with RENAME_NOREPLACE, or, where the file system does not take the
// flag, linked under the new name (a link is never made over an existing name) and unlinked
// under the old one. 0 or the errno: EEXIST when the name is taken, EXDEV across file systems.
int renameWithoutReplacing(int fromDir, const char* fromName, int toDir, const char* toName);

}  // namespace varnick
