/*
 * Defines the program's shared directory strings and picks the program directory. The choices are
 * tried in order: an environment override, the executable's location, then a home-based fallback.
 * Trailing slashes are trimmed from environment values.
 */
#include "common/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace varnick {

std::string gProgramDir;
std::string gProfilesDir;
std::string gTempDir;

namespace {
std::string withoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}
}  // namespace

std::string basResolveProgramDir() {
    if (const char* home = std::getenv("VARNICK_HOME"); home && *home)
        return withoutTrailingSlash(home);
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::string dir = exe.parent_path().string();
        // The executable's directory counts only when it is both writable and searchable.
        if (!dir.empty() && ::access(dir.c_str(), W_OK | X_OK) == 0) return dir;
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return withoutTrailingSlash(xdg) + "/varnick";
    const char* homeDir = std::getenv("HOME");
    // Without HOME the fallback is built under "/tmp".
    return std::string(homeDir && *homeDir ? homeDir : "/tmp") + "/.local/share/varnick";
}

}  // namespace varnick
