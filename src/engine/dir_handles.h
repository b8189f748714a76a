// Descriptors of the directories of compared files: a compared file is opened by its name
// relative to its directory (see dir_handles.cpp for the cache's rules and why).
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <string>

#include "engine/file_ring.h"

namespace varnick {

// How compared files are opened: read-only and without waiting (a name that has become a pipe
// or a device since the walk must not hold the scan on its open; it then fails the regular-file
// check; reads of regular files are not changed by the flag), and never through a symbolic link
// (the walk lists no links, so a link in a listed file's place was put there since, and the file
// it leads to is not the one listed: the open fails and the file is unreadable).
inline constexpr int kContentReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;

// Opens a compared file for reading, relative to its directory (or its parent) when that has a
// handle; by its whole path else. Its descriptor, or -1. On a helper (onHelper) a failure is
// reported to no one: the scan's own thread reads the file again and reports it.
int basOpenComparedFile(int32_t file, bool onHelper);

// On a helper: reads count compared files (at most kRingFiles) from their start in one request
// through the thread's ring (file_ring.h), each relative to its directory (or its parent), wants
// bytes each. A file whose directory has no handle, or all of them when the thread has no ring,
// is not read (done false): the caller opens it with basOpenComparedFile.
void basRingReadComparedFiles(const int32_t* files, const size_t* wants, size_t count,
                              RingRead* results);

// Opens a file for reading by its path; its descriptor, or -1 when it cannot be opened (the
// error trap's way: no message).
int basCompareFileContentOpenFile(const std::string& path);

// Closes every handle and puts back the descriptor limit; the cache is sized again at its next
// use. Called when a comparison pass ends, while no helper reads. Many handles are closed by a
// thread of their own meanwhile (the handles' closer, helper_pool.h), until the cache is used
// again or basAwaitDirHandlesClosed.
void basCloseDirHandles();
// Waits until the handles closed last are closed and the descriptor limit is back: at the end
// of a scan, before anything the program starts could inherit the raised limit.
void basAwaitDirHandlesClosed();

// The walk of a scan keeps the descriptors of the directories it walked (instead of closing
// them) for the handles of the comparison pass that follows, which then opens none of those
// directories again: up to a bound within half of the descriptor limit, from
// basBeginKeepingWalkedDirectories to basEndKeepingWalkedDirectories (the scan's thread; the
// walk's readers may ask basWalkedDirectoriesWanted). The first use of the handles takes them
// over as far as there is room; basCloseDirHandles closes what no pass took.
void basBeginKeepingWalkedDirectories();
void basEndKeepingWalkedDirectories();
// Sizes the handles' cache for a comparison pass (the scan's thread, before the pass's helpers
// read): it takes over the walked directories here, not on the helper that opens a file first
// while the others wait for the cache.
void basPrepareDirHandles();
// Whether basKeepWalkedDirectory keeps another descriptor now.
bool basWalkedDirectoriesWanted();
// Takes fd, the descriptor of the walked directory of directory record `record`: kept, or closed
// when the bound is reached.
void basKeepWalkedDirectory(int32_t record, int fd);
// Closes the kept descriptors and keeps no more in this walk (the walk out of descriptors);
// false when none were kept.
bool basDropWalkedDirectories();

}  // namespace varnick
