#include "support/test_home.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "engine/reset_state.h"

namespace varnick::test {

namespace fs = std::filesystem;

namespace {

// Removes name below the directory dirFd with everything in it, one name at a time relative to
// open directories, so that trees deeper than any path the kernel takes whole go too.
void removeTreeAt(int dirFd, const char* name) {
    if (::unlinkat(dirFd, name, 0) == 0) return;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    if (DIR* d = ::fdopendir(fd)) {
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        for (const std::string& n : names) removeTreeAt(::dirfd(d), n.c_str());
        ::closedir(d);
    } else {
        ::close(fd);
    }
    ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

}  // namespace

TestHome::TestHome() {
    std::string pattern = (fs::temp_directory_path() / "varnick-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    ::setenv("VARNICK_HOME", path_.c_str(), 1);
    basResetProgramState();
}

TestHome::~TestHome() {
    basResetProgramState();
    std::error_code ec;
    // A test may have taken permissions away; give them back so everything can go.
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
    // A tree deeper than the longest path the kernel takes whole is left by remove_all.
    if (fs::exists(path_, ec)) removeTreeAt(AT_FDCWD, path_.c_str());
    ::unsetenv("VARNICK_HOME");
}

std::string TestHome::write(const std::string& relative, const std::string& content) const {
    const fs::path p = fs::path(path_) / relative;
    fs::create_directories(p.parent_path());
    writeFile(p.string(), content);
    return p.string();
}

std::string TestHome::read(const std::string& relative) const {
    return readFile((fs::path(path_) / relative).string());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> logLinesWithoutTimes(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        const size_t dash = line.find(" - ");
        lines.push_back(dash == std::string::npos ? line : line.substr(dash));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return lines;
}

}  // namespace varnick::test
