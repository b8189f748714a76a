// Large pages for the heap while a scan builds its tables.
//
// A scan's tables, listings and buffers grow from nothing to tens or hundreds of megabytes, and
// every 4 KiB page of that is mapped on its first touch by a page fault. In a virtual machine a
// fault is dear (several microseconds), and the faults fall on the scan's own thread, the one
// every other waits for: on a tree of 60,000 files they were a fifth of the walk's time. The
// heap is therefore grown in large steps and given to the kernel as eligible for 2 MiB pages
// (where transparent huge pages are enabled "always" or "madvise"; elsewhere the advice does
// nothing), so that one fault maps 512 pages.
//
// Cost: the resident set rounds up to whole large pages (a scan holds up to a few MiB more at
// its peak). Blocks large enough to be mapped on their own are left as they are.
#pragma once

namespace varnick {

// Sets the heap up for large pages: from here on it grows in large steps, each advised by
// heapAdviseGrowth. Called as a scan starts; later calls change nothing.
void heapUseLargePages();

// Advises the part of the heap grown since the last call. Cheap (no system call unless the heap
// grew): called where a scan's tables grow.
void heapAdviseGrowth();

}  // namespace varnick
