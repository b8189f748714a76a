/*
 * Implements the shared path, size, time and directory helpers. The bas functions that can fail
 * run their body through trapErrors with the modMain message style, so a raised error shows the
 * procedure-error message and the function returns what its result held when the error came.
 * basCreateDirectories keeps the directory table in step with the levels it creates, and
 * basFindDirInList is its look-up.
 */
#include "common/helpers.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/tables.h"

namespace varnick {

namespace {
constexpr TrapStyle kMain = TrapStyle::ModMain;

// Only ASCII a to z change; other bytes, including those of multi-byte characters, pass through.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
}  // namespace

std::string basGetFileType(const std::string& fileName) {
    std::string result;
    trapErrors("basGetFileType", kMain, [&] {
        // An empty name raises Invalid call, which the trap reports; the caller gets an empty
        // type.
        if (fileName.empty()) raise(errInvalidCall);
        result = fileTypeOf(fileName);
    });
    return result;
}

std::string fileTypeOf(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return {};
    // Cut at the last dot: 'a.tar.gz' gives 'GZ', 'name.' gives empty, and the extension is capped
    // at 99 characters.
    return upper(std::string(fileName.substr(dot + 1, 99)));
}

void basGetFilePath(const std::string& path, std::string& name, std::string& directory) {
    name.clear();
    directory.clear();
    trapErrors("basGetFilePath", kMain, [&] {
        if (path.empty()) raise(errInvalidCall);
        const size_t sep = path.rfind('/');
        // Without a '/' the whole path is the name and the directory stays empty; '/x' gives name
        // 'x' and an empty directory, 'a/b/' an empty name.
        if (sep == std::string::npos) {
            name = path;
            return;
        }
        name = path.substr(sep + 1, 999);
        directory = path.substr(0, sep);
    });
}

int64_t basConvertSize(int32_t amount, const std::string& unit) {
    // Widened first: 2 GB is 2147483648 bytes, beyond 32 bits.
    const int64_t a = amount;
    if (unit == "KB") return a * 1024;
    if (unit == "MB") return a * 1024 * 1024;
    if (unit == "GB") return a * 1024 * 1024 * 1024;
    return a;
}

std::string basDateToDuration(DateTime start, DateTime end, int64_t seconds) {
    std::string text;
    trapErrors("basDateToDuration", kMain, [&] {
        if (seconds == 0) seconds = start.secondsUntil(end);
        const int64_t s = seconds % 60;
        const int64_t m = (seconds / 60) % 60;
        const int64_t h = (seconds / 60 / 60) % 24;
        const int64_t d = seconds / 60 / 60 / 24;
        text = std::to_string(s) + "s";
        // Each unit is shown once any larger one is non-zero: 3600 gives '1h 0m 0s', 90061 gives
        // '1d 1h 1m 1s'.
        if (m + h + d != 0) text = std::to_string(m) + "m " + text;
        if (h + d != 0) text = std::to_string(h) + "h " + text;
        if (d != 0) text = std::to_string(d) + "d " + text;
    });
    return text;
}

void basMakeDirectory(const std::string& path) {
    // EEXIST is accepted whatever kind of entry holds the name.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) raiseErrno(errno);
}

bool basDirExists(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // A directory without search permission counts as absent.
    return ::access(path.c_str(), X_OK) == 0;
}

bool basIsPlainName(const std::string& name) {
    // The set is built with an explicit length, since a plain literal would end at its NUL and
    // leave NUL out.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

bool basFileExists(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    // stat follows symbolic links, so a link to a file counts and a dangling link does not.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string basBuildFullFilePath(double targetWidth, const std::string& directory,
                                 const std::string& name, const TextMeasure& measure) {
    std::string result;
    trapErrors("basBuildFullFilePath", kMain, [&] {
        const std::string full = name.empty() ? directory : directory + "/" + name;
        if (measure(full) < targetWidth) {
            result = full;
            return;
        }
        // Components: every "/" ends the one before it, except a "/" at the very end, which
        // stays with the last component. Paths of any depth are taken.
        std::vector<std::string> parts;
        std::string current;
        for (size_t i = 0; i < full.size(); ++i) {
            // A leading '/' yields an empty first component, which keeps the root slash when the
            // parts are joined again.
            if (full[i] == '/' && i + 1 < full.size()) {
                parts.push_back(std::move(current));
                current.clear();
            } else {
                current += full[i];
            }
        }
        parts.push_back(std::move(current));

        const int count = static_cast<int>(parts.size());
        std::vector<double> width(parts.size());
        std::vector<bool> removed(parts.size(), false);
        // The width as measured: the kept components' widths, and "..." for every removed one.
        double kept = 0;
        int removedCount = 0;
        for (int i = 0; i < count; ++i) {
            // Each component is measured with its '/' and rounded to a whole unit.
            width[i] = std::nearbyint(measure(parts[i] + "/"));
            kept += width[i];
        }
        const double ellipsis = measure(".../");
        const auto remove = [&](int i) {
            if (removed[i]) return;  // the middle one is met twice
            removed[i] = true;
            kept -= width[i];
            ++removedCount;
        };

        // Remove components from the middle outwards (mid, mid+1, mid-1, ...) until it fits;
        // the first and the last component always stay.
        const int mid = (count + 1) / 2 - 1;
        // Example: '/a/b/c/d' splits into '', a, b, c, d; mid is 2, so b goes first, then c, then
        // a; with b and c removed the text is '/a/.../d'. Removed components stay contiguous
        // around mid, which is why one '...' stands for them all.
        int k = 0;
        // The loop ends when the next pair would reach the first or the last component.
        while (mid - k >= 1 && mid + k + 1 < count) {
            if (kept + removedCount * ellipsis <= targetWidth) break;
            if (!removed[mid + k]) {
                remove(mid + k);
            } else {
                remove(mid - k);
                ++k;
            }
        }

        bool ellipsisWritten = false;
        for (int i = 0; i < count; ++i) {
            if (removed[i]) {
                if (ellipsisWritten) continue;
                ellipsisWritten = true;
                if (i > 0) result += '/';
                result += "...";
                continue;
            }
            if (i > 0) result += '/';
            result += parts[i];
        }
    });
    return result;
}

int16_t basRoundUp(float value) {
    int16_t result = 0;
    trapErrors("basRoundUp", kMain, [&] {
        const double v = value;
        // Ceiling by hand: 2.1 gives 3, -2.5 gives -2, 4.0 stays 4; 32767.5 gives 32768 and raises
        // Overflow.
        const double c = std::floor(v) == v ? v : std::floor(v) + 1;
        // Written so that not a number fails the test too: it has no 16-bit value.
        if (!(c >= std::numeric_limits<int16_t>::min() && c <= std::numeric_limits<int16_t>::max()))
            raise(errOverflow);
        result = static_cast<int16_t>(c);
    });
    return result;
}

bool basCreateDirectories(const std::string& base, const std::string& relative, bool addToTable,
                          int32_t parent, int32_t& newRecord, std::string* reason) {
    bool failed = false;
    const auto fail = [&](const std::string& why) {
        failed = true;
        if (reason) *reason = why;
    };
    trapErrors("basCreateDirectories", kMain, [&] {
        std::string path = base;
        if (!path.empty() && path.back() == '/') path.pop_back();
        // One leading '/' is dropped so relative is read below base; a base of '/' is trimmed to
        // empty and levels are then rebuilt as '/level'.
        std::string rest = relative.substr(!relative.empty() && relative[0] == '/' ? 1 : 0, 9999);

        std::vector<std::string> levels;
        // The '<=' lets the text after the last '/' be read too; 'a//./b/' yields the levels a and
        // b.
        for (size_t start = 0; start <= rest.size();) {
            size_t end = rest.find('/', start);
            if (end == std::string::npos) end = rest.size();
            std::string part = rest.substr(start, end - start);
            // ".." would leave the base; "." and empty parts name the same level again.
            if (part == "..") {
                fail("the sub-directory " + relative + " leads out of " + base);
                return;
            }
            if (!part.empty() && part != ".") levels.push_back(std::move(part));
            start = end + 1;
        }
        if (base.empty() && !levels.empty()) {
            fail("no directory to create " + relative + " in");  // the levels would be at the root
            return;
        }

        int32_t currentParent = parent;
        for (const std::string& level : levels) {
            path += "/";
            path += level;
            if (::mkdir(path.c_str(), 0777) == 0) {
                if (addToTable) {
                    bool found = false;
                    const int32_t rec = basAddDirToList(path, "D", currentParent, found);
                    // The record's temporary flag follows whether gRunState is rsIdle at the
                    // moment of creation.
                    gDirList.setTemporary(rec, gRunState == rsIdle);
                    currentParent = rec;
                    newRecord = rec;
                }
                continue;
            }
            int err = errno;
            if (err == EEXIST) {
                // Only a directory is a level that exists (a file of that name is not).
                struct stat st {};
                if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                    if (addToTable) {
                        const int32_t rec = basFindDirInList(path);
                        // Only a found record with an index above 0 becomes the parent of the next
                        // level; otherwise the previous parent carries on.
                        if (rec > 0) currentParent = rec;
                    }
                    continue;
                }
                // stat is asked again to tell an entry that is not a directory (ENOTDIR) from one
                // stat cannot reach, whose own errno is then reported.
                err = ::stat(path.c_str(), &st) == 0 ? ENOTDIR : errno;
            }
            fail(path + ": " + std::strerror(err));
            return;
        }
    });
    return failed;
}

bool basDirContainsPath(const std::string& dir, const std::string& path) {
    size_t len = dir.size();
    while (len > 0 && dir[len - 1] == '/') --len;
    if (len == 0) return !dir.empty();  // "/" (or "//"): every path
    // Trailing '/'s are ignored, so '/data/' compares as '/data'; '/data/x' lies below it while
    // '/database' does not, as the character after the prefix must be '/'.
    return path.size() >= len && path.compare(0, len, dir, 0, len) == 0 &&
           (path.size() == len || path[len] == '/');
}

// '//' becomes '/', '/a//' becomes '/a'.
std::string basTrimDirPath(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string basAbsoluteDirPath(const std::string& path) {
    if (path.empty()) return path;
    std::string whole;
    if (path[0] != '/') {
        std::error_code ec;
        // The error_code overload does not throw; when it fails, whole stays empty.
        whole = std::filesystem::current_path(ec).string();
    }
    whole += '/';
    whole += path;
    std::string result;
    result.reserve(whole.size());
    // Example: 'a/./b//' in /home/u gives '/home/u/a/b'; '..' parts are copied like any other.
    for (size_t start = 0; start < whole.size();) {
        size_t end = whole.find('/', start);
        if (end == std::string::npos) end = whole.size();
        const std::string_view part(whole.data() + start, end - start);
        if (!part.empty() && part != ".") {
            result += '/';
            result += part;
        }
        start = end + 1;
    }
    // The result is empty only when every component was empty or '.', and then it is the root.
    return result.empty() ? "/" : result;
}

int32_t basFindDirInList(const std::string& path) {
    int32_t result = -1;
    // Any error from the table look-up is reported and leaves -1.
    trapErrors("basFindDirInList", kMain, [&] { result = gDirList.find(path); });
    return result;
}

int basUsableCores() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // When the affinity cannot be read, one core is assumed.
    return ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? std::max(CPU_COUNT(&cpus), 1) : 1;
}

}  // namespace varnick
