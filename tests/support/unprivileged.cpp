/*
 * Runs a test body in a forked child and carries the text it returns back to the parent through a
 * pipe. When the parent is root, the child first drops to the fixed unprivileged user and group.
 * The parent reads until the pipe closes, then reaps the child and turns an exit by signal, or a
 * non-zero status without its own "child failed: " text, into such a text. giveToUnprivileged
 * hands a tree to that user beforehand and opens search permission above it.
 */
#include "support/unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

namespace varnick::test {

namespace {

namespace fs = std::filesystem;

// Stops quietly on an error or a zero-length write, so the parent receives a shorter text.
void writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Groups are changed before the user, since after setuid the process may no longer change them;
// the final geteuid check confirms the switch.
bool dropPrivileges() {
    return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedGroup) == 0 &&
           ::setuid(kUnprivilegedUser) == 0 && ::geteuid() == kUnprivilegedUser;
}

}  // namespace

std::string runUnprivileged(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::string("child failed: pipe: ") + std::strerror(errno);
    // What stdio holds would otherwise be written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::string("child failed: fork: ") + std::strerror(errno);
    }
    if (pid == 0) {
        ::close(fds[0]);
        int status = 0;
        if (::geteuid() == 0 && !dropPrivileges()) {
            writeAll(fds[1], std::string("child failed: could not drop privileges: ") +
                                 std::strerror(errno));
            status = 2;
        } else {
            try {
                writeAll(fds[1], body());
            } catch (const std::exception& e) {
                writeAll(fds[1], std::string("child failed: exception: ") + e.what());
                status = 3;
            }
        }
        // _exit skips atexit handlers and static destructors, so anything the body left in stdio
        // is flushed here.
        std::fflush(nullptr);
        ::_exit(status);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the child's write end is closed, which happens when it exits.
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status))
        return "child failed: ended by signal " + std::to_string(WTERMSIG(status));
    // A text that already starts with "child failed: " came from the child's own failure path and
    // is kept unchanged.
    if (WEXITSTATUS(status) != 0 && out.rfind("child failed: ", 0) != 0)
        return "child failed: exit status " + std::to_string(WEXITSTATUS(status)) + ": " + out;
    return out;
}

void giveToUnprivileged(const std::string& top, const std::string& path) {
    if (::geteuid() != 0) return;
    // Example: top "/t" and path "/t/a/b" give "a/b", so "/t" and "/t/a" gain other-execute but
    // "/t/a/b" does not.
    const fs::path below = fs::path(path).lexically_relative(top);
    fs::path dir = top;
    for (const fs::path& part : below) {
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            ::chmod(dir.c_str(), (st.st_mode & 07777) | S_IXOTH);
        dir /= part;
    }
    ::lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedGroup);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        ::lchown(it->path().c_str(), kUnprivilegedUser, kUnprivilegedGroup);
}

}  // namespace varnick::test
