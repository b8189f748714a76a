#include "engine/file_ring.h"

#include <fcntl.h>
#include <liburing.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

namespace varnick {

namespace {

std::atomic<bool> gRefuseRings{false};

// The calling thread's ring: one registered descriptor slot (slot 0), which each request opens
// the file into and closes again.
class ThreadRing {
  public:
    ThreadRing() = default;
    ThreadRing(const ThreadRing&) = delete;
    ThreadRing& operator=(const ThreadRing&) = delete;
    ~ThreadRing() {
        if (state_ == State::Ready) io_uring_queue_exit(&ring_);
    }

    bool ready() {
        if (state_ == State::Untried) state_ = setUp() ? State::Ready : State::Refused;
        return state_ == State::Ready;
    }

    RingRead readFile(int dirFd, const char* name, int flags, char* out, size_t want) {
        io_uring_sqe* open = io_uring_get_sqe(&ring_);
        io_uring_sqe* read = io_uring_get_sqe(&ring_);
        io_uring_sqe* close = io_uring_get_sqe(&ring_);
        if (open == nullptr || read == nullptr || close == nullptr) return {};  // never: idle
        // Hard links: the read follows the open and the close the read, whatever each gave (a
        // read that gives less than asked, as it does at the end of every file read whole,
        // counts as a failure to a plain link, which would leave the slot open).
        io_uring_prep_openat_direct(open, dirFd, name, flags & ~O_CLOEXEC, 0, 0);
        open->flags |= IOSQE_IO_HARDLINK;
        open->user_data = kOpen;
        if (size_ < want) {
            buffer_ = std::make_unique_for_overwrite<char[]>(want);
            size_ = want;
        }
        io_uring_prep_read(read, 0, buffer_.get(), static_cast<unsigned>(want), 0);
        read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
        read->user_data = kRead;
        io_uring_prep_close_direct(close, 0);
        close->user_data = kClose;
        // One call submits the three and waits for them.
        int submitted = io_uring_submit_and_wait(&ring_, 3);
        while (submitted == -EINTR) submitted = io_uring_submit_and_wait(&ring_, 3);
        if (submitted != 3) {
            // Not taken by the kernel: the thread reads without its ring from now on.
            io_uring_queue_exit(&ring_);
            state_ = State::Refused;
            return {};
        }
        RingRead result;
        result.done = true;
        result.got = -ECANCELED;
        for (int seen = 0; seen < 3;) {
            io_uring_cqe* cqe = nullptr;
            const int r = io_uring_wait_cqe(&ring_, &cqe);
            if (r == -EINTR) continue;
            if (r < 0) {
                // Requests in flight and no way to wait for them (never seen): the ring is given
                // up, and its buffer left to the kernel for good rather than freed under a read.
                io_uring_queue_exit(&ring_);
                state_ = State::Refused;
                static_cast<void>(buffer_.release());
                size_ = 0;
                result.got = -EIO;
                return result;
            }
            if (cqe->user_data == kOpen && cqe->res < 0) result.openError = -cqe->res;
            if (cqe->user_data == kRead) result.got = cqe->res;
            io_uring_cqe_seen(&ring_, cqe);
            ++seen;
        }
        if (result.got > 0) std::memcpy(out, buffer_.get(), static_cast<size_t>(result.got));
        return result;
    }

  private:
    enum class State { Untried, Ready, Refused };
    static constexpr uint64_t kOpen = 1;
    static constexpr uint64_t kRead = 2;
    static constexpr uint64_t kClose = 3;

    bool setUp() {
        // Completions are run when this thread waits for them, never in between: the thread
        // that submits is the only one that waits.
        io_uring_params params{};
        params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
        if (io_uring_queue_init_params(4, &ring_, &params) != 0) {
            params = io_uring_params{};
            if (io_uring_queue_init_params(4, &ring_, &params) != 0) return false;
        }
        if (io_uring_register_files_sparse(&ring_, 1) != 0) {
            io_uring_queue_exit(&ring_);
            return false;
        }
        return true;
    }

    State state_ = State::Untried;
    io_uring ring_{};
    // What the reads read into: the ring's own, so that no read in flight outlives it.
    std::unique_ptr<char[]> buffer_;
    size_t size_ = 0;
};

}  // namespace

RingRead basRingReadFile(int dirFd, const char* name, int flags, char* out, size_t want) {
    if (gRefuseRings.load(std::memory_order_relaxed)) return {};
    thread_local ThreadRing ring;
    if (!ring.ready()) return {};
    return ring.readFile(dirFd, name, flags, out, want);
}

void basRefuseRingsForTests(bool refuse) {
    gRefuseRings.store(refuse, std::memory_order_relaxed);
}

}  // namespace varnick
