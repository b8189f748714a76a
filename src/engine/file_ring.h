// Reading small files whole in one request to the kernel, on the helper threads that read the
// files of a group.
//
// Why: a helper that reads a small file opens it, reads it and closes it, three system calls;
// the open and the close each take the process's descriptor table lock, which every helper
// shares. On 100,000 files of 16-200 bytes with seven helpers, those three calls were 60% of the
// helpers' time, a fifth of it waiting for that lock (one thread read them at 3.5 µs a file,
// seven at 1 µs). Through the kernel's submission ring (io_uring) the open, the read and the
// close of several files go in one request, with descriptors of the ring's own that are never in
// the process's table. Measured with seven threads on such files: one file a request read them a
// fifth faster than the three calls, with a quarter less processor time; eight a request, 40%
// faster with a third less.
//
// Each thread that asks has a ring of its own, made at its first request and kept until the
// thread ends (or basCloseThreadRing). Where the kernel has no ring or refuses one (an older
// kernel, a sandbox that forbids it), every request says so and the caller reads the files as
// before.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace varnick {

// Files one request reads at most.
inline constexpr size_t kRingFiles = 8;

// A file to read: the name below the directory dirFd, opened with flags (O_CLOEXEC is left out:
// the ring's descriptors are in no table), read from its start once for want bytes.
struct RingFile {
    int dirFd = -1;
    const char* name = nullptr;
    int flags = 0;
    size_t want = 0;
};

// What the read of one file gave.
struct RingRead {
    bool done = false;              // false: this thread has no ring, nothing was done
    int openError = 0;              // errno of an open that failed (nothing was read then)
    ssize_t got = 0;                // the bytes the read gave (a regular file gives fewer than
                                    // asked only at its end), or -errno
    std::shared_ptr<char[]> bytes;  // want bytes, the first got of them read
};

// Reads count files (at most kRingFiles) in one request: each opened, read once and closed.
void basRingReadFiles(const RingFile* files, size_t count, RingRead* results);

// Ends the calling thread's ring, if it has one (its descriptor is closed): the scan's own
// thread, which reads through its ring when it does a helper's item itself, ends it with the
// comparison pass. A later request makes it anew.
void basCloseThreadRing();

// Tests: requests from now on are refused as on a kernel without rings, until told otherwise.
void basRefuseRingsForTests(bool refuse);

}  // namespace varnick
