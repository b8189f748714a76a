#include "engine/file_actions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/api.h"
#include "common/errors.h"
#include "common/file_calls.h"
#include "common/helpers.h"
#include "common/locale_format.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "common/unique_fd.h"
#include "engine/zip.h"
#include "store/replacing_file.h"

namespace varnick {

namespace {

constexpr TrapStyle kForm = TrapStyle::Other;
const char* const kCrLf = "\r\n";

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

// ---- Moves ----------------------------------------------------------------------------------

namespace {

// What the steps of a move answer, besides an errno, when the source's name no longer holds
// the file that was looked up, or the file changed while it was copied.
constexpr int kReplaced = -1;
// The copy across file systems moves the content in pieces of this size.
constexpr size_t kCopyBuffer = 1 << 20;

void reportNameTaken() {
    basMsgBox("Destination file already exists. Move failed", vbOKOnly);
}

// Lets the window show itself busy during a copy (see setMoveCopyBusyHandler).
std::function<void(bool)> gCopyBusy;

class CopyBusy {
  public:
    CopyBusy() {
        if (gCopyBusy) gCopyBusy(true);
    }
    ~CopyBusy() {
        if (gCopyBusy) gCopyBusy(false);
    }
    CopyBusy(const CopyBusy&) = delete;
    CopyBusy& operator=(const CopyBusy&) = delete;
};

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What changed in a file between its status when its copy began and its status now; "" when
// nothing did. The status change time moves with every write and cannot be set back by a user,
// and both times are compared to the nanosecond: a write that keeps the size and puts the
// modification time back is seen as well.
std::string changeSinceCopyBegan(const struct stat& atStart, const struct stat& now) {
    if (now.st_dev != atStart.st_dev || now.st_ino != atStart.st_ino)
        return "another file stands in its place";
    if (now.st_size != atStart.st_size || !sameTime(now.st_mtim, atStart.st_mtim) ||
        !sameTime(now.st_ctim, atStart.st_ctim))
        return "it was changed while it was copied";
    return {};
}

// Copies the first size bytes of from into the new, empty file to: only the extents that hold
// data, found with SEEK_DATA and SEEK_HOLE, so that a sparse file stays sparse; where the file
// system cannot tell, every byte. The length is set last, so a hole at the end stays one too.
// 0, the errno, or kReplaced when the file ended early (it was cut while it was copied).
int copyExtents(int from, int to, off_t size) {
    std::vector<char> buffer(kCopyBuffer);
    bool extentsKnown = true;
    off_t at = 0;
    while (at < size) {
        off_t data = at, end = size;
        if (extentsKnown) {
            data = ::lseek(from, at, SEEK_DATA);
            if (data < 0 && errno == ENXIO) break;  // nothing but a hole is left
            if (data >= 0) end = ::lseek(from, data, SEEK_HOLE);
            if (data < 0 || end < 0) {
                if (errno != EINVAL && errno != EOPNOTSUPP) return errno;
                extentsKnown = false;  // the file system cannot tell: every byte from here
                data = at;
                end = size;
            }
            end = std::min(end, size);
            if (data >= size) break;
        }
        if (::lseek(to, data, SEEK_SET) < 0) return errno;
        while (data < end) {
            const size_t want = static_cast<size_t>(std::min<off_t>(end - data, kCopyBuffer));
            const ssize_t n = ::pread(from, buffer.data(), want, data);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) return kReplaced;
            if (const int err = writeAll(to, buffer.data(), static_cast<size_t>(n)); err != 0)
                return err;
            data += n;
            basDoEvents();  // the window repaints; it takes no command while busy
        }
        at = end;
    }
    return ::ftruncate(to, size) == 0 ? 0 : errno;
}

// A copy made at the destination: its directory, name, path (for messages) and inode.
struct MadeCopy {
    int dir = -1;
    std::string name;
    std::string path;
    ino_t inode = 0;
};

// Removes a copy again (only while its name still holds it). "" when it is gone; otherwise
// the message part that names the copy, which then stays whole under its real name.
std::string removeCopy(const MadeCopy& copy) {
    struct stat st {};
    if (::fstatat(copy.dir, copy.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
    } else if (st.st_ino != copy.inode) {
        return {};  // another file took the name since: it is not ours to remove
    } else if (fileCalls().unlinkAt(copy.dir, copy.name.c_str()) == 0) {
        return {};
    }
    const int err = errno;
    return std::string(kCrLf) + "The copy at '" + copy.path + "' could not be removed (" +
           std::strerror(err) + "): it stays there.";
}

// Copies the regular file of place into the directory of copy under the place's name (never
// over an existing one), with its owner (where the process may give it), mode and times. The
// content goes to a temporary name first, is flushed to the disk, and is given the final name
// only when whole; the new entry is flushed too. 0 when the copy is complete, with the source's
// status when its copy began in copied; otherwise the errno, with no copy left behind (EEXIST:
// the name was taken; kReplaced: the source is no longer the file, changed tells how) or, when
// a named copy could not be removed again, copyLeft naming it.
int copyAcross(const ListedFilePlace& place, MadeCopy& copy, struct stat& copied,
               std::string& changed, std::string& copyLeft) {
    const UniqueFd from(
        ::openat(place.dirFd(), place.name().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (from.get() < 0) return errno;
    struct stat& st = copied;
    if (::fstat(from.get(), &st) != 0) return errno;
    changed = place.changeSinceCheck(st);
    if (!changed.empty()) return kReplaced;

    std::string temp;
    const int fd = createTemporaryFile(copy.dir, "", 0600, temp);
    if (fd < 0) return errno;
    UniqueFd to(fd);

    const CopyBusy busy;
    int err = copyExtents(from.get(), to.get(), st.st_size);
    if (err == kReplaced) changed = "it was changed while it was copied";
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // The owner first (a change of owner clears the set-id bits); only a privileged process
    // may give the copy another owner, and an ordinary one owns what it moves anyway.
    if (err == 0 && ::fchown(to.get(), st.st_uid, st.st_gid) != 0 && errno != EPERM) err = errno;
    if (err == 0 && ::fchmod(to.get(), st.st_mode & 07777) != 0) err = errno;
    if (err == 0 && ::futimens(to.get(), times) != 0) err = errno;
    if (err == 0 && fileCalls().fsync(to.get()) != 0) err = errno;
    struct stat made {};
    if (err == 0 && ::fstat(to.get(), &made) != 0) err = errno;
    copy.inode = made.st_ino;
    const int closeErr = to.reset();
    if (err == 0) err = closeErr;
    if (err == 0) err = renameWithoutReplacing(copy.dir, temp.c_str(), copy.dir, copy.name.c_str());
    if (err != 0) {
        ::unlinkat(copy.dir, temp.c_str(), 0);
        return err;
    }
    // The new entry itself must be on the disk before the source goes.
    if (fileCalls().fsync(copy.dir) != 0 && errno != EINVAL && errno != EBADF) {
        err = errno;
        copyLeft = removeCopy(copy);
    }
    return err;
}

}  // namespace

bool SweptDirectories::firstTime(int dirFd) {
    struct stat st {};
    if (::fstat(dirFd, &st) != 0) return false;
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(seen_.begin(), seen_.end(), id) != seen_.end()) return false;
    seen_.push_back(id);
    return true;
}

bool basMoveListedFile(int32_t f, int32_t toRecord, SweptDirectories& swept) {
    const ListedFilePlace place(f);
    const std::string& name = place.name();
    switch (place.state()) {
        case ListedFilePlace::State::Regular:
            break;
        case ListedFilePlace::State::Gone:
            basReportMoveFailure(name, std::strerror(ENOENT));
            return false;
        case ListedFilePlace::State::Failed:
            basReportMoveFailure(name, std::strerror(place.error()));
            return false;
        case ListedFilePlace::State::NotTheScannedFile:
            basReportMoveFailure(name, place.reason());
            return false;
    }

    // The destination is reached as the walk reached it, too. Read access lets the directory
    // be flushed after a copy; a handle for names suffices else.
    std::string linkAt;
    int toFd = basOpenWalkedDirectory(toRecord, O_RDONLY, linkAt);
    if (toFd < 0 && errno == EACCES) toFd = basOpenWalkedDirectory(toRecord, O_PATH, linkAt);
    const UniqueFd to(toFd);
    if (to.get() < 0) {
        basReportMoveFailure(
            name, linkAt.empty() ? std::string(std::strerror(errno))
                                 : "a symbolic link stands in place of the directory " + linkAt);
        return false;
    }
    struct stat st {};
    if (::fstatat(to.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        reportNameTaken();
        return false;
    }
    if (errno != ENOENT) {
        basReportMoveFailure(name, std::strerror(errno));
        return false;
    }
    if (swept.firstTime(to.get())) removeEndedTemporariesAt(to.get());

    const int err = renameWithoutReplacing(place.dirFd(), name.c_str(), to.get(), name.c_str());
    if (err == EEXIST) {
        reportNameTaken();
        return false;
    }
    if (err != 0 && err != EXDEV) {
        basReportMoveFailure(name, std::strerror(err));
        return false;
    }
    if (err == EXDEV) {
        // Another file system: copy, then remove.
        MadeCopy made{to.get(), name, gDirList[toRecord].Path + "/" + name};
        struct stat copied {};
        std::string changed, copyLeft;
        const int copyErr = copyAcross(place, made, copied, changed, copyLeft);
        if (copyErr == EEXIST) {
            reportNameTaken();
            return false;
        }
        if (copyErr == kReplaced) {
            basReportMoveFailure(name, notTheScannedFileReason(changed));
            return false;
        }
        if (copyErr != 0) {
            basReportMoveFailure(name, std::strerror(copyErr) + copyLeft);
            return false;
        }
        // The source goes only while its name still holds the file that was copied, unchanged.
        // When it is gone already (removed or renamed by another program meanwhile) the copy is
        // all that is left of it at the source's name: it stays, and the file is moved.
        struct stat now {};
        int removeErr = 0;
        if (::fstatat(place.dirFd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) removeErr = errno;
        } else if (changed = changeSinceCopyBegan(copied, now); !changed.empty()) {
            removeErr = kReplaced;
        } else if (fileCalls().unlinkAt(place.dirFd(), name.c_str()) != 0) {
            removeErr = errno;
        }
        if (removeErr != 0) {
            const std::string stays = removeCopy(made);
            if (removeErr == kReplaced) {
                basReportMoveFailure(
                    name, notTheScannedFileReason(changed) + ". It is kept as it is" +
                              (stays.empty() ? ", and its copy was removed." : "." + stays));
            } else {
                basMsgBox("Unable to delete original file. Move aborted!. Reason: " +
                              std::string(std::strerror(removeErr)) + stays,
                          vbOKOnly);
            }
            return false;
        }
    }
    gFileDirNums[f] = toRecord;
    return true;
}

void basReportMoveFailure(const std::string& name, const std::string& reason) {
    basMsgBox("Move of file '" + name + "' has failed." + kCrLf + "Reason: " + reason, vbOKOnly);
}

void setMoveCopyBusyHandler(std::function<void(bool)> busy) {
    gCopyBusy = std::move(busy);
}

int32_t basDirRecordFor(const std::string& path, int32_t parent) {
    const int32_t existing = basFindDirInList(path);
    if (existing > 0) return existing;
    std::string name, above;
    basGetFilePath(path, name, above);
    const int32_t aboveRecord = above.empty() ? -1 : basFindDirInList(above);
    bool found = false;
    return basAddDirToList(path, "D", aboveRecord > 0 ? aboveRecord : parent, found);
}

}  // namespace varnick
