// A directory the walk holds open (walk.cpp).
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <utility>

namespace varnick::walking {

// A directory held open by the walk: the listing stream while it is read, and its descriptor,
// from which its children are opened, until the walk leaves it.
class OpenDir {
  public:
    OpenDir() = default;
    ~OpenDir() { close(); }
    OpenDir(OpenDir&& o) noexcept
        : dir_(std::exchange(o.dir_, nullptr)), fd_(std::exchange(o.fd_, -1)) {}
    OpenDir& operator=(OpenDir&& o) noexcept {
        if (this != &o) {
            close();
            dir_ = std::exchange(o.dir_, nullptr);
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    OpenDir(const OpenDir&) = delete;
    OpenDir& operator=(const OpenDir&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    DIR* stream() const { return dir_; }
    // Takes over fd; with stream its entries can be read. False (fd closed) when the stream
    // could not be made.
    bool adopt(int fd, bool stream) {
        close();
        if (stream) {
            dir_ = ::fdopendir(fd);
            if (!dir_) {
                ::close(fd);
                return false;
            }
        }
        fd_ = fd;
        return true;
    }
    void close() {
        if (dir_) {
            ::closedir(dir_);  // closes fd_ too
        } else if (fd_ >= 0) {
            ::close(fd_);
        }
        dir_ = nullptr;
        fd_ = -1;
    }

  private:
    DIR* dir_ = nullptr;
    int fd_ = -1;
};

}  // namespace varnick::walking
