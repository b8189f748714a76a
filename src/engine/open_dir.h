// A directory the walk holds open (walk.cpp).
#pragma once

#include <unistd.h>

#include <utility>

namespace varnick::walking {

// A directory held open by the walk: its descriptor, from which its entries are read and its
// children opened, until the walk leaves it.
class OpenDir {
  public:
    OpenDir() = default;
    ~OpenDir() { close(); }
    OpenDir(OpenDir&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    OpenDir& operator=(OpenDir&& o) noexcept {
        if (this != &o) {
            close();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    OpenDir(const OpenDir&) = delete;
    OpenDir& operator=(const OpenDir&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Takes over fd.
    void adopt(int fd) {
        close();
        fd_ = fd;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Gives up the descriptor to the caller.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_ = -1;
};

}  // namespace varnick::walking
