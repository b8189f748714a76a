// Reading a small file whole in one request to the kernel, on the helper threads that read the
// files of a group.
//
// Why: a helper that reads a small file opens it, reads it and closes it, three system calls;
// the open and the close each take the process's descriptor table lock, which every helper
// shares. On 100,000 files of 16-200 bytes with seven helpers, those three calls were 60% of the
// helpers' time, a fifth of it waiting for that lock (one thread read them at 3.5 µs a file,
// seven at 1 µs). Through the kernel's submission ring (io_uring) the open, the read and the
// close go in one request, with a descriptor of the ring's own that is never in the process's
// table: seven threads then read such files about a fifth faster, with a quarter less
// processor time.
//
// Each thread that asks has a ring of its own, made at its first request and kept until the
// thread ends. Where the kernel has no ring or refuses one (an older kernel, a sandbox that
// forbids it), every request says so and the caller reads the file as before.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace varnick {

// What a read through the ring gave.
struct RingRead {
    bool done = false;  // false: this thread has no ring, nothing was done
    int openError = 0;  // errno of an open that failed (nothing was read then)
    ssize_t got = 0;    // the bytes the read gave, or -errno
};

// Reads the file name below the directory dirFd from its start: opened with flags (O_CLOEXEC is
// left out: the ring's descriptor is in no table), read once for want bytes into out (a regular
// file gives fewer only at its end), and closed.
RingRead basRingReadFile(int dirFd, const char* name, int flags, char* out, size_t want);

// Tests: requests from now on are refused as on a kernel without rings, until told otherwise.
void basRefuseRingsForTests(bool refuse);

}  // namespace varnick
