#include "ui/results/results_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/api.h"
#include "common/errors.h"
#include "common/helpers.h"
#include "common/locale_format.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "engine/zip.h"

namespace varnick {

namespace {

constexpr TrapStyle kForm = TrapStyle::Other;

// The show value every open of the results window passes: the system's default way of showing.
constexpr int32_t kShowDefault = 10;

bool isGone(int err) {
    return err == ENOENT || err == ENOTDIR;
}

void reportDeleteFailure(const std::string& path, const std::string& reason) {
    basMsgBox("Unable to delete file " + path + "\r\nReason: " + reason, vbOKOnly);
}

bool containsNoCase(const std::string& text, const std::string& lowerNeedle) {
    std::string lowered = text;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered.find(lowerNeedle) != std::string::npos;
}

// The record of a file's directory; raises the subscript error for a number outside the table.
const DirRecord& dirOf(int32_t f) {
    return gDirList[gFileDirNums[f]];
}

}  // namespace

int basOpenWalkedDirectory(int32_t d, int lastFlags, std::string& linkAt) {
    linkAt.clear();
    constexpr int kFlags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (d < 1 || d > gNumDirs) {
        errno = ENOENT;
        return -1;
    }
    // The top of the chain: each record's parent holds it, up to the directory the walk began
    // in. A chain that is broken (a parent that does not hold its child) ends where it breaks.
    int32_t top = d;
    for (int32_t hops = 0; hops < gNumDirs; ++hops) {
        const int32_t up = gDirList[top].Parent;
        if (up < 1 || up > gNumDirs || up == top || gDirList[up].Kind != dkDirectory ||
            !basDirContainsPath(gDirList[up].Path, gDirList[top].Path))
            break;
        top = up;
    }
    const std::string& path = gDirList[d].Path;
    std::string base = gDirList[top].Path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (top == d || path.size() <= base.size())
        return ::open(path.c_str(), lastFlags | O_DIRECTORY | O_CLOEXEC);

    int at = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return -1;
    // Closes the handle reached so far and fails with err.
    const auto fail = [&at](int err) {
        ::close(at);
        errno = err;
        return -1;
    };
    size_t pos = base == "/" ? 1 : base.size() + 1;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(pos, end - pos);
        const size_t next = path.find_first_not_of('/', end);
        const bool last = next == std::string::npos;
        if (!name.empty()) {
            if (!basIsPlainName(name)) return fail(EINVAL);
            const int fd = ::openat(at, name.c_str(), (last ? lastFlags : O_PATH) | kFlags);
            if (fd < 0) {
                const int err = errno;
                struct stat st {};
                if ((err == ENOTDIR || err == ELOOP) &&
                    ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode)) {
                    linkAt = path.substr(0, end);
                    return fail(ELOOP);
                }
                return fail(err);
            }
            ::close(at);
            at = fd;
        }
        if (last) break;
        pos = next;
    }
    return at;
}

ListedFilePlace::ListedFilePlace(int32_t f) : file_(f) {
    const DirRecord& dir = dirOf(f);
    name_ = gFileNames[f];
    path_ = basGetFilePathFromFilenum(f);
    if (dir.Kind == dkZipFolder) {
        error_ = EINVAL;
        return;
    }
    if (!basIsPlainName(name_)) {
        state_ = State::NotTheScannedFile;
        change_ = "its name leads out of its directory";
        return;
    }
    std::string linkAt;
    dirFd_ = basOpenWalkedDirectory(gFileDirNums[f], O_PATH, linkAt);
    if (dirFd_ < 0 && !linkAt.empty()) {
        state_ = State::NotTheScannedFile;
        change_ = "a symbolic link stands in place of the directory " + linkAt;
        return;
    }
    if (dirFd_ < 0 || ::fstatat(dirFd_, name_.c_str(), &st_, AT_SYMLINK_NOFOLLOW) != 0) {
        error_ = errno;
        state_ = isGone(error_) ? State::Gone : State::Failed;
        return;
    }
    change_ = changeFromListed(st_);
    state_ = change_.empty() ? State::Regular : State::NotTheScannedFile;
}

ListedFilePlace::~ListedFilePlace() {
    if (dirFd_ >= 0) ::close(dirFd_);
}

std::string ListedFilePlace::reason() const {
    return notTheScannedFileReason(change_);
}

std::string ListedFilePlace::changeFromListed(const struct stat& st) const {
    if (S_ISLNK(st.st_mode)) return "a symbolic link stands in its place";
    if (S_ISDIR(st.st_mode)) return "a directory stands in its place";
    if (!S_ISREG(st.st_mode)) return "a special file stands in its place";
    if (static_cast<int64_t>(st.st_size) != gFileSizes[file_])
        return "its size is now " + formatGrouped(static_cast<int64_t>(st.st_size)) +
               " bytes, the scan listed " + formatGrouped(gFileSizes[file_]);
    const DateTime modified = DateTime::fromUnixLocal(st.st_mtime);
    if (modified != gFileDates[file_])
        return "it was modified at " + formatGeneralDate(modified) + ", the scan listed " +
               formatGeneralDate(gFileDates[file_]);
    return {};
}

std::string ListedFilePlace::changeSinceCheck(const struct stat& now) const {
    if (now.st_dev != st_.st_dev || now.st_ino != st_.st_ino)
        return "another file stands in its place";
    return changeFromListed(now);
}

std::string notTheScannedFileReason(const std::string& change) {
    return "it is no longer the file that was scanned (" + change + ")";
}

void basDeleteFileFromGrid(int32_t lFile, bool& bDeleted) {
    bDeleted = false;
    trapErrors("basDeleteFileFromGrid", kForm, [&] {
        if (dirOf(lFile).Kind == dkZipFolder) {
            basMsgBox("Unable to delete from a zip file", vbOKOnly);
            return;
        }
        // The name is looked at and unlinked relative to one handle of its directory, so that
        // the entry checked is the entry deleted.
        const ListedFilePlace place(lFile);
        switch (place.state()) {
            case ListedFilePlace::State::Gone:
                return;
            case ListedFilePlace::State::Failed:
                reportDeleteFailure(place.path(), std::strerror(place.error()));
                return;
            case ListedFilePlace::State::NotTheScannedFile:
                reportDeleteFailure(place.path(), place.reason());
                return;
            case ListedFilePlace::State::Regular:
                break;
        }
        if (::unlinkat(place.dirFd(), place.name().c_str(), 0) != 0) {
            const int err = errno;
            if (!isGone(err)) reportDeleteFailure(place.path(), std::strerror(err));
            return;
        }
        gFileInfo(fiStatus, lFile) = fsDeleted;
        gFileInfo(fiTicked, lFile) = 0;
        bDeleted = true;
    });
}

int32_t basCountTickedFiles() {
    int32_t count = 0;
    for (int32_t f = 1; f <= gNumFiles; ++f)
        if (gFileInfo(fiTicked, f) == 1) ++count;
    return count;
}

std::vector<int32_t> basDeleteTickedFiles() {
    std::vector<int32_t> deleted;
    trapErrors("basDeleteFile", kForm, [&] {
        const int32_t count = basCountTickedFiles();
        if (count == 0) {
            basMsgBox("Nothing selected", vbOKOnly);
            return;
        }
        if (basMsgBox("Delete all " + std::to_string(count) + " selected files?", vbYesNo,
                      "Delete warning") != vbYes)
            return;
        for (int32_t f = 1; f <= gNumFiles; ++f) {
            if (gFileInfo(fiTicked, f) != 1) continue;
            bool done = false;
            basDeleteFileFromGrid(f, done);
            if (done) deleted.push_back(f);
        }
    });
    return deleted;
}

void basOpenListedFile(int32_t f) {
    trapErrors("basOpenFile", kForm, [&] {
        const DirRecord& dir = dirOf(f);
        std::string path;
        if (dir.Kind != dkZipFolder) {
            path = basGetFilePathFromFilenum(f);
        } else if (!gFileLocalCopies[f].empty() && basFileExists(gFileLocalCopies[f])) {
            path = gFileLocalCopies[f];
        } else {
            // No copy yet, or the one recorded is gone (the window's closing deletes it but
            // keeps its path, which the lists file carries into the next session).
            const DirRecord& archive = gDirList[dir.Parent];
            gUzMessages.clear();  // a refusal before the library runs must not find old text
            path = basExtractZipEntry(archive.Path, dir.Path, gFileNames[f], true);
            if (path.empty() && containsNoCase(gUzMessages, "incorrect password"))
                basMsgBox("Can not launch file as the Zip file requires a password", vbOKOnly);
            gFileLocalCopies[f] = path;
        }
        if (path.empty()) return;

        if (basFileExists(path)) {
            if (basShellExecute(path, kShowDefault, "", "", "open", 0) == "NOASSOC")
                basMsgBox("This file has no associated application", vbOKOnly);
        } else {
            basMsgBox("Can't open file '" + path + "'", vbOKOnly);
        }
    });
}

void basOpenListedFolder(int32_t f, uintptr_t ownerWindow) {
    trapErrors("basOpenDir", kForm, [&] {
        const DirRecord& dir = dirOf(f);
        std::string folder = dir.Path;
        if (dir.Kind == dkZipFolder) {
            // Two levels up: the archive's record, then the directory that holds the archive.
            const DirRecord& archive = gDirList[dir.Parent];
            if (archive.Parent >= 1 && archive.Parent <= gNumDirs) {
                folder = gDirList[archive.Parent].Path;
            } else {
                std::string name;
                basGetFilePath(archive.Path, name, folder);
            }
        }
        basShellExecute("\"" + folder + "\"", kShowDefault, "", "", "explore", ownerWindow);
    });
}

}  // namespace varnick
