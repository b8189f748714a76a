#include "engine/file_ring.h"

#include <fcntl.h>
#include <liburing.h>

#include <atomic>
#include <cerrno>

namespace varnick {

namespace {

std::atomic<bool> gRefuseRings{false};

// liburing maps and unmaps a ring's memory with system calls of its own, which the thread
// sanitizer does not see: a ring made where one that a thread has ended lay looks to it like
// memory that two threads write without order (seen when a thread's ring ends as another's
// begins). Under the sanitizer every ring's end is ordered before every later ring's start.
#if defined(__SANITIZE_THREAD__)
#define VARNICK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VARNICK_TSAN 1
#endif
#endif
#ifdef VARNICK_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
char gRingsHandedOver;
void ringMemoryBegins() {
    __tsan_acquire(&gRingsHandedOver);
}
void ringMemoryEnds() {
    __tsan_release(&gRingsHandedOver);
}
#else
void ringMemoryBegins() {}
void ringMemoryEnds() {}
#endif

// The calling thread's ring, with a registered descriptor slot for each file of a request: the
// file is opened into it and closed again by the same request.
class ThreadRing {
  public:
    ThreadRing() = default;
    ThreadRing(const ThreadRing&) = delete;
    ThreadRing& operator=(const ThreadRing&) = delete;
    ~ThreadRing() {
        if (state_ == State::Ready) exitRing();
    }

    bool ready() {
        if (state_ == State::Untried) state_ = setUp() ? State::Ready : State::Refused;
        return state_ == State::Ready;
    }

    // Ends the ring (its descriptor is closed); the next request makes it anew.
    void close() {
        if (state_ == State::Ready) exitRing();
        if (state_ != State::Refused) state_ = State::Untried;
    }

    void read(const RingFile* files, size_t count, RingRead* results) {
        for (size_t k = 0; k < count; ++k) {
            const RingFile& f = files[k];
            RingRead& r = results[k];
            r = RingRead{};
            r.bytes = std::make_shared_for_overwrite<char[]>(f.want);
            const auto slot = static_cast<unsigned>(k);
            // Hard links: the read follows the open and the close the read, whatever each gave
            // (a read that gives less than asked, as it does at the end of every file read
            // whole, counts as a failure to a plain link, which would leave the slot open).
            io_uring_sqe* open = io_uring_get_sqe(&ring_);
            io_uring_prep_openat_direct(open, f.dirFd, f.name, f.flags & ~O_CLOEXEC, 0, slot);
            open->flags |= IOSQE_IO_HARDLINK;
            open->user_data = tag(k, kOpen);
            io_uring_sqe* read = io_uring_get_sqe(&ring_);
            io_uring_prep_read(read, static_cast<int>(slot), r.bytes.get(),
                               static_cast<unsigned>(f.want), 0);
            read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
            read->user_data = tag(k, kRead);
            io_uring_sqe* close = io_uring_get_sqe(&ring_);
            io_uring_prep_close_direct(close, slot);
            close->user_data = tag(k, kClose);
        }
        const auto all = static_cast<unsigned>(3 * count);
        // One call submits them all and waits for them.
        int submitted = io_uring_submit_and_wait(&ring_, all);
        while (submitted == -EINTR) submitted = io_uring_submit_and_wait(&ring_, all);
        if (submitted != static_cast<int>(all)) {
            // Not taken whole by the kernel: this thread reads without its ring from now on.
            giveUp(results, count);
            for (size_t k = 0; k < count; ++k) results[k] = RingRead{};
            return;
        }
        for (size_t k = 0; k < count; ++k) {
            results[k].done = true;
            results[k].got = -ECANCELED;
        }
        for (unsigned seen = 0; seen < all;) {
            io_uring_cqe* cqe = nullptr;
            const int e = io_uring_wait_cqe(&ring_, &cqe);
            if (e == -EINTR) continue;
            if (e < 0) {
                // Requests in flight and no way to wait for them (never seen): the ring is given
                // up, and what they read into left to the kernel for good.
                giveUp(results, count);
                for (size_t k = 0; k < count; ++k) results[k] = RingRead{true, EIO, -EIO, {}};
                return;
            }
            RingRead& r = results[cqe->user_data >> 2];
            const uint64_t op = cqe->user_data & 3;
            if (op == kOpen && cqe->res < 0) r.openError = -cqe->res;
            if (op == kRead) r.got = cqe->res;
            io_uring_cqe_seen(&ring_, cqe);
            ++seen;
        }
    }

  private:
    enum class State { Untried, Ready, Refused };
    static constexpr uint64_t kOpen = 1;
    static constexpr uint64_t kRead = 2;
    static constexpr uint64_t kClose = 3;
    static uint64_t tag(size_t file, uint64_t op) {
        return (static_cast<uint64_t>(file) << 2) | op;
    }

    bool setUp() {
        // Completions are run when this thread waits for them, never in between: the thread
        // that submits is the only one that waits.
        constexpr unsigned kEntries = 4 * kRingFiles;
        io_uring_params params{};
        params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
        if (io_uring_queue_init_params(kEntries, &ring_, &params) != 0) {
            params = io_uring_params{};
            if (io_uring_queue_init_params(kEntries, &ring_, &params) != 0) return false;
        }
        ringMemoryBegins();
        if (io_uring_register_files_sparse(&ring_, kRingFiles) != 0) {
            exitRing();
            return false;
        }
        return true;
    }

    void exitRing() {
        ringMemoryEnds();
        io_uring_queue_exit(&ring_);
    }

    // Ends the ring; the buffers of the reads are kept for good, since the kernel may still
    // write into them.
    void giveUp(RingRead* results, size_t count) {
        exitRing();
        state_ = State::Refused;
        for (size_t k = 0; k < count; ++k) {
            static_cast<void>(new std::shared_ptr<char[]>(std::move(results[k].bytes)));
        }
    }

    State state_ = State::Untried;
    io_uring ring_{};
};

ThreadRing& threadRing() {
    thread_local ThreadRing ring;
    return ring;
}

}  // namespace

void basRingReadFiles(const RingFile* files, size_t count, RingRead* results) {
    if (count == 0) return;
    ThreadRing& ring = threadRing();
    if (count > kRingFiles || gRefuseRings.load(std::memory_order_relaxed) || !ring.ready()) {
        for (size_t k = 0; k < count; ++k) results[k] = RingRead{};
        return;
    }
    ring.read(files, count, results);
}

void basCloseThreadRing() {
    threadRing().close();
}

void basRefuseRingsForTests(bool refuse) {
    gRefuseRings.store(refuse, std::memory_order_relaxed);
}

}  // namespace varnick
