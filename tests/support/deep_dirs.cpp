/*
 * Builds and tears down directory chains too deep to name by one path, working only through
 * directory descriptors: each level is created and opened relative to the one above it.
 * makeDeepDirs hands back the deepest descriptor so writeFileAt can place files there, and
 * removeDeep clears such a tree bottom-up from a parent descriptor.
 */
#include "support/deep_dirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace varnick::test {

std::string makeDeepDirs(const std::string& base, const std::string& component, int levels,
                         int& fd) {
    fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << base;
    std::string path = base;
    // The fd >= 0 guard stops descending after any failed open, leaving fd negative for the
    // caller.
    for (int level = 0; level < levels && fd >= 0; ++level) {
        EXPECT_EQ(::mkdirat(fd, component.c_str(), 0755), 0);
        const int next = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        EXPECT_GE(fd, 0);
        path += "/" + component;
    }
    return path;
}

void writeFileAt(int dirFd, const std::string& name, const std::string& content) {
    const int out = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // On failure ASSERT returns from this function, so nothing is written.
    ASSERT_GE(out, 0) << name;
    EXPECT_EQ(::write(out, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(out);
}

void removeDeep(int parent, const char* name) {
    // O_NOFOLLOW keeps a symlink from being descended; when name is not a directory the open fails
    // and only the final unlinkat runs.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        DIR* d = ::fdopendir(fd);
        // Names are collected before any removal so the directory does not change while readdir
        // walks it.
        std::vector<std::string> entries;
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") entries.push_back(n);
        }
        for (const std::string& n : entries) {
            // A plain unlink is tried first; if it fails, the entry is treated as a directory and
            // removed recursively.
            if (::unlinkat(fd, n.c_str(), 0) != 0) removeDeep(fd, n.c_str());
        }
        ::closedir(d);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace varnick::test
