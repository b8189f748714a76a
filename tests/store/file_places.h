// What a save or an export may find at the path it writes: a table of places, each made in a
// directory of its own, and a way to act as an unprivileged user while the tests run as root.
//
// The places are made only below the test's own directory. The device is a node made there
// (the null device's numbers) and reached through a link beside the path, so that a save that
// wrongly wrote through it would still write nothing outside the test's directory.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_home.h"
#include "support/unprivileged.h"

namespace varnick::test {

inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

// Gives a file made for the unprivileged user to it (only root can; otherwise the files are
// the running user's own already).
inline void giveToUnprivileged(const std::string& path) {
    if (runningAsRoot()) {
        ASSERT_EQ(::lchown(path.c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0);
    }
}

// One place. make() builds it in the empty directory dir (owned by the unprivileged user) and
// returns the path to write; asUser runs the write in the unprivileged child, otherwise in this
// process (as root in CI); refusal is the errno of a refused write, 0 when the file is written.
struct FilePlace {
    const char* what;
    std::function<std::string(const std::string& dir)> make;
    bool asUser;
    int refusal;
    bool needsRoot = false;  // made or meaningful only when the tests run as root
};

inline std::string placeFile(const std::string& dir, const char* name, mode_t mode) {
    const std::string path = dir + "/" + name;
    writeFile(path, "old content");
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    giveToUnprivileged(path);
    return path;
}

inline std::string placeLink(const std::string& dir, const std::string& target) {
    const std::string path = dir + "/out.txt";
    std::filesystem::create_symlink(target, path);
    giveToUnprivileged(path);
    return path;
}

inline const std::vector<FilePlace>& filePlaces() {
    static const std::vector<FilePlace> places = {
        {"nothing there yet", [](const std::string& d) { return d + "/out.txt"; }, true, 0},
        {"a regular file", [](const std::string& d) { return placeFile(d, "out.txt", 0640); }, true,
         0},
        {"a read-only file of the user",
         [](const std::string& d) { return placeFile(d, "out.txt", 0444); }, true, EACCES},
        {"another user's file in the user's directory",
         [](const std::string& d) {
             const std::string path = placeFile(d, "out.txt", 0644);
             EXPECT_EQ(::chown(path.c_str(), 0, 0), 0);
             return path;
         },
         true, EACCES, true},
        {"a read-only file, as root (root can write it)",
         [](const std::string& d) { return placeFile(d, "out.txt", 0444); }, false, 0, true},
        {"a FIFO",
         [](const std::string& d) {
             const std::string path = d + "/out.txt";
             EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
             return path;
         },
         false, EOPNOTSUPP},
        {"a directory",
         [](const std::string& d) {
             std::filesystem::create_directory(d + "/out.txt");
             return d + "/out.txt";
         },
         false, EISDIR},
        {"a socket",
         [](const std::string& d) {
             const std::string path = d + "/out.txt";
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             path.copy(addr.sun_path, sizeof addr.sun_path - 1);
             EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << path;
             ::close(s);
             return path;
         },
         false, EOPNOTSUPP},
        {"a character device, through a link",
         [](const std::string& d) {
             const std::string node = d + "/null";
             EXPECT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             return placeLink(d, "null");
         },
         false, EOPNOTSUPP, true},
        {"a link to a regular file",
         [](const std::string& d) {
             placeFile(d, "real.txt", 0600);
             return placeLink(d, "real.txt");
         },
         true, 0},
        {"a link to a read-only file",
         [](const std::string& d) {
             placeFile(d, "real.txt", 0444);
             return placeLink(d, "real.txt");
         },
         true, EACCES},
        {"a dangling link", [](const std::string& d) { return placeLink(d, "new.txt"); }, true, 0},
    };
    return places;
}

// The directory of one place: owned by the unprivileged user and reachable by it (the test's
// directory above it is made searchable).
inline std::string makePlaceDirectory(const std::string& home, size_t index) {
    EXPECT_EQ(::chmod(home.c_str(), 0711), 0);
    const std::string dir = home + "/place" + std::to_string(index);
    std::filesystem::create_directory(dir);
    EXPECT_EQ(::chmod(dir.c_str(), 0755), 0);
    giveToUnprivileged(dir);
    return dir;
}

// What a directory holds, as a text to compare: each entry with its kind, mode and owner, a
// link's target, a regular file's content.
inline std::string describeDirectory(const std::string& dir) {
    std::vector<std::string> lines;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string path = e.path().string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        std::string line = e.path().filename().string() + " " + std::to_string(st.st_mode) + " " +
                           std::to_string(st.st_uid);
        if (S_ISLNK(st.st_mode)) line += " -> " + std::filesystem::read_symlink(path).string();
        if (S_ISREG(st.st_mode)) line += " " + readFile(path);
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// Makes each place that can be made here in a directory of its own below home and calls
// check(place, dir, path, before) with the path to write and what the directory held before.
inline void forEachFilePlace(
    const std::string& home,
    const std::function<void(const FilePlace&, const std::string& dir, const std::string& path,
                             const std::string& before)>& check) {
    const std::vector<FilePlace>& places = filePlaces();
    for (size_t i = 0; i < places.size(); ++i) {
        const FilePlace& place = places[i];
        SCOPED_TRACE(place.what);
        if (place.needsRoot && !runningAsRoot()) continue;
        const std::string dir = makePlaceDirectory(home, i);
        const std::string path = place.make(dir);
        check(place, dir, path, describeDirectory(dir));
    }
}

}  // namespace varnick::test
