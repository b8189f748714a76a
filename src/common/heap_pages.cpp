#include "common/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace varnick {

namespace {

// The heap grows by this much beyond each request: four large pages, so that each step is
// advised before most of it is touched. 64 MiB was no faster and held up to 14 MiB more.
constexpr size_t kTopPad = size_t{8} << 20;

bool gSetUp = false;
uintptr_t gAdvisedTo = 0;  // the heap is advised up to here

uintptr_t pageDown(uintptr_t a) {
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    return a & ~(page - 1);
}

}  // namespace

void heapUseLargePages() {
    if (!gSetUp) {
        gSetUp = true;
        ::mallopt(M_TOP_PAD, static_cast<int>(kTopPad));
        // What the heap holds already is in use; what it grows by from here is advised
        // before most of it is touched.
        gAdvisedTo = pageDown(reinterpret_cast<uintptr_t>(::sbrk(0)));
    }
}

void heapAdviseGrowth() {
    if (!gSetUp) return;
    const uintptr_t end = pageDown(reinterpret_cast<uintptr_t>(::sbrk(0)));
    if (end <= gAdvisedTo) return;
    // A hint: without large pages in the kernel it changes nothing.
    ::madvise(reinterpret_cast<void*>(gAdvisedTo), end - gAdvisedTo, MADV_HUGEPAGE);
    gAdvisedTo = end;
}

}  // namespace varnick
