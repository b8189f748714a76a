#include "ui/results/dir_match_actions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "common/unique_fd.h"
#include "store/replacing_file.h"
#include "ui/results/dir_match_model.h"
#include "ui/results/results_files.h"

namespace varnick {

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;
const char* const kCrLf = "\r\n";
// What the steps of a move answer, besides an errno, when the source's name no longer holds
// the file that was looked up.
constexpr int kReplaced = -1;
// The copy across file systems moves the content in pieces of this size.
constexpr size_t kCopyBuffer = 1 << 20;

MoveSystemCalls gRealCalls;
MoveSystemCalls* gCalls = &gRealCalls;

void reportMoveFailure(const std::string& name, const std::string& reason) {
    basMsgBox("Move of file '" + name + "' has failed." + kCrLf + "Reason: " + reason, vbOKOnly);
}

void reportNameTaken() {
    basMsgBox("Destination file already exists. Move failed", vbOKOnly);
}

// Writes all of data; 0 or the errno.
int writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = gCalls->write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// The temporary names of copies across file systems: the prefix, the process number, "-" and
// a number. A copy is written under such a name in the destination directory and gets its
// final name only when whole.
constexpr std::string_view kCopyPrefix = ".varnick-move-";

// The process number of a temporary copy's name, or -1 when the entry is not such a name.
long copyNameOwner(std::string_view entry) {
    if (entry.substr(0, kCopyPrefix.size()) != kCopyPrefix) return -1;
    const std::string_view rest = entry.substr(kCopyPrefix.size());
    long pid = 0;
    const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (r.ec != std::errc{} || pid <= 0 || r.ptr == rest.data() + rest.size() || *r.ptr != '-')
        return -1;
    const std::string_view number = rest.substr(static_cast<size_t>(r.ptr - rest.data()) + 1);
    if (number.empty()) return -1;
    for (const char c : number)
        if (c < '0' || c > '9') return -1;
    return pid;
}

// Removes the temporary copies that moves of ended processes left in directory dir (the program
// ended during the copy); those of running processes stay, as does anything not a regular file
// of this user. This process makes one copy at a time and never leaves its own: any of its
// number is left by an ended process of the same number.
void removeLeftoverCopies(int dir) {
    removeReplacingTempsAt(dir, copyNameOwner, true);
}

// Gives the copy temp in directory dir the name `name`, never replacing a file there: renamed
// with RENAME_NOREPLACE, or, where the file system does not take that flag, linked under the
// name and unlinked under the temporary one. 0 or the errno (EEXIST: the name was taken).
int nameCopy(int dir, const std::string& temp, const std::string& name) {
    if (gCalls->renameNoReplace(dir, temp.c_str(), dir, name.c_str()) == 0) return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS) return err;
    if (::linkat(dir, temp.c_str(), dir, name.c_str(), 0) != 0) return errno;
    ::unlinkat(dir, temp.c_str(), 0);
    return 0;
}

// The destination directories (device, inode) cleared of leftover copies during the current
// call of basMoveDirMatchFiles: each is listed once per call, not once per file.
std::vector<std::pair<dev_t, ino_t>> gClearedDirs;

// Removes the leftover copies in destination dir at its first move of the current call.
void clearLeftoverCopiesOnce(int dir) {
    struct stat st {};
    if (::fstat(dir, &st) != 0) return;
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(gClearedDirs.begin(), gClearedDirs.end(), id) != gClearedDirs.end()) return;
    gClearedDirs.push_back(id);
    removeLeftoverCopies(dir);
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

// Copies the regular file of place into directory toDir under the place's name (never over an
// existing one), with its owner (where the process may give it), mode and times. The content
// goes to a temporary name first, is flushed to the disk, and is given the final name only when
// whole; the new entry is flushed too. 0 when the copy is complete; otherwise the errno, with
// no copy left behind (EEXIST: the name was taken; kReplaced: the source is no longer the file,
// changed tells how).
int copyAcross(const ListedFilePlace& place, int toDir, std::string& changed) {
    const UniqueFd from(
        ::openat(place.dirFd(), place.name().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (from.get() < 0) return errno;
    struct stat st {};
    if (::fstat(from.get(), &st) != 0) return errno;
    changed = place.changeSinceCheck(st);
    if (!changed.empty()) return kReplaced;

    static unsigned counter = 0;
    const std::string base = std::string(kCopyPrefix) + std::to_string(::getpid()) + "-";
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = base + std::to_string(++counter);
        fd = ::openat(toDir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return errno;
    UniqueFd to(fd);

    const CopyBusy busy;
    int err = 0;
    std::vector<char> buffer(kCopyBuffer);
    for (;;) {
        const ssize_t n = ::read(from.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) break;
        err = writeAll(to.get(), buffer.data(), static_cast<size_t>(n));
        if (err != 0) break;
        basDoEvents();  // the window repaints; it takes no command while busy
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // The owner first (a change of owner clears the set-id bits); only a privileged process
    // may give the copy another owner, and an ordinary one owns what it moves anyway.
    if (err == 0 && ::fchown(to.get(), st.st_uid, st.st_gid) != 0 && errno != EPERM) err = errno;
    if (err == 0 && ::fchmod(to.get(), st.st_mode & 07777) != 0) err = errno;
    if (err == 0 && ::futimens(to.get(), times) != 0) err = errno;
    if (err == 0 && ::fsync(to.get()) != 0) err = errno;
    const int closeErr = to.reset();
    if (err == 0) err = closeErr;
    if (err == 0) err = nameCopy(toDir, temp, place.name());
    if (err != 0) {
        ::unlinkat(toDir, temp.c_str(), 0);
        return err;
    }
    // The new entry itself must be on the disk before the source goes.
    if (::fsync(toDir) != 0 && errno != EINVAL && errno != EBADF) {
        err = errno;
        ::unlinkat(toDir, place.name().c_str(), 0);
    }
    return err;
}

// A directory and a path below it joined by one "/".
std::string joinPath(const std::string& dir, const std::string& below) {
    return !dir.empty() && dir.back() == '/' ? dir + below : dir + "/" + below;
}

// The question for a file in a sub-directory of its half's directory.
std::string subDirQuestion(const std::string& sub, const std::string& dstBase) {
    return std::string("The file is being moved from the sub-directory:") + kCrLf + "  " + sub +
           kCrLf +
           "Do you want to move it to the same sub-directory in the destination directory:" +
           kCrLf + "  " + joinPath(dstBase, sub) + kCrLf +
           "(Answering 'No' will move it to the parent directory.)";
}

// The question for a file directly in its half's directory.
std::string fileQuestion(const std::string& name, const std::string& srcBase,
                         const std::string& dstBase) {
    return std::string("Are you sure you want to move the file ") + kCrLf + "  " + name + kCrLf +
           "From directory:" + kCrLf + "  " + srcBase + kCrLf + "To directory: " + kCrLf + "  " +
           dstBase;
}

const DirRecord& record(int32_t d) {
    if (d < 1 || d > gNumDirs) raise(errSubscript);
    return gDirList[d];
}

}  // namespace

int MoveSystemCalls::renameNoReplace(int fromDir, const char* fromName, int toDir,
                                     const char* toName) {
    return ::renameat2(fromDir, fromName, toDir, toName, RENAME_NOREPLACE);
}

ssize_t MoveSystemCalls::write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}

int MoveSystemCalls::unlinkSource(int dir, const char* name) {
    return ::unlinkat(dir, name, 0);
}

void setMoveSystemCalls(MoveSystemCalls* calls) {
    gCalls = calls ? calls : &gRealCalls;
}

bool basMoveListedFile(int32_t f, int32_t toRecord) {
    const ListedFilePlace place(f);
    const std::string& name = place.name();
    switch (place.state()) {
        case ListedFilePlace::State::Regular:
            break;
        case ListedFilePlace::State::Gone:
            reportMoveFailure(name, std::strerror(ENOENT));
            return false;
        case ListedFilePlace::State::Failed:
            reportMoveFailure(name, std::strerror(place.error()));
            return false;
        case ListedFilePlace::State::NotTheScannedFile:
            reportMoveFailure(name, place.reason());
            return false;
    }

    // The destination is reached as the walk reached it, too. Read access lets the directory
    // be flushed after a copy; a handle for names suffices else.
    std::string linkAt;
    int toFd = basOpenWalkedDirectory(toRecord, O_RDONLY, linkAt);
    if (toFd < 0 && errno == EACCES) toFd = basOpenWalkedDirectory(toRecord, O_PATH, linkAt);
    const UniqueFd to(toFd);
    if (to.get() < 0) {
        reportMoveFailure(name, linkAt.empty()
                                    ? std::string(std::strerror(errno))
                                    : "a symbolic link stands in place of the directory " + linkAt);
        return false;
    }
    struct stat st {};
    if (::fstatat(to.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        reportNameTaken();
        return false;
    }
    if (errno != ENOENT) {
        reportMoveFailure(name, std::strerror(errno));
        return false;
    }
    clearLeftoverCopiesOnce(to.get());

    if (gCalls->renameNoReplace(place.dirFd(), name.c_str(), to.get(), name.c_str()) != 0) {
        const int err = errno;
        if (err == EEXIST) {
            reportNameTaken();
            return false;
        }
        // Another file system, or one that cannot rename without replacing: copy, then remove.
        if (err != EXDEV && err != EINVAL && err != ENOSYS) {
            reportMoveFailure(name, std::strerror(err));
            return false;
        }
        std::string changed;
        const int copyErr = copyAcross(place, to.get(), changed);
        if (copyErr == EEXIST) {
            reportNameTaken();
            return false;
        }
        if (copyErr == kReplaced) {
            reportMoveFailure(name, notTheScannedFileReason(changed));
            return false;
        }
        if (copyErr != 0) {
            reportMoveFailure(name, std::strerror(copyErr));
            return false;
        }
        // The source goes only while its name still holds the file that was copied.
        struct stat now {};
        int removeErr = 0;
        if (::fstatat(place.dirFd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
            removeErr = errno;
        } else if (changed = place.changeSinceCheck(now); !changed.empty()) {
            removeErr = kReplaced;
        } else if (gCalls->unlinkSource(place.dirFd(), name.c_str()) != 0) {
            removeErr = errno;
        }
        if (removeErr != 0) {
            basMsgBox("Unable to delete original file. Move aborted!. Reason: " +
                          (removeErr == kReplaced ? notTheScannedFileReason(changed)
                                                  : std::string(std::strerror(removeErr))),
                      vbOKOnly);
            ::unlinkat(to.get(), name.c_str(), 0);
            return false;
        }
    }
    gFileDirNums[f] = toRecord;
    return true;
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

std::vector<int32_t> basMoveDirMatchFiles(const std::vector<int32_t>& files, int32_t fromRecord,
                                          int32_t toRecord, const std::string& halfDir) {
    std::vector<int32_t> moved;
    gClearedDirs.clear();
    trapErrors("cmdMove_Click", kTrap, [&] {
        // The answer about sub-directories, asked once for the whole call.
        MsgBoxResult subAnswer = static_cast<MsgBoxResult>(0);
        for (const int32_t f : files) {
            if (f < 1 || f > gNumFiles) raise(errSubscript);
            const std::string srcBase = record(fromRecord).Path;
            const std::string dstBase = record(toRecord).Path;
            const std::string sub = basDirMatchSubDir(record(gFileDirNums[f]).Path, halfDir);
            int32_t newDir = toRecord;

            if (!sub.empty()) {
                if (subAnswer == 0)
                    subAnswer = basMsgBox(subDirQuestion(sub, dstBase), vbYesNoCancel);
                if (subAnswer == vbCancel) break;
                if (subAnswer == vbYes) {
                    const std::string target = joinPath(dstBase, sub);
                    if (!basDirExists(target)) {
                        std::string reason;
                        int32_t made = toRecord;
                        if (basCreateDirectories(dstBase, sub, true, toRecord, made, &reason)) {
                            reportMoveFailure(gFileNames[f],
                                              "the directory could not be created: " + reason);
                            continue;
                        }
                    }
                    newDir = basDirRecordFor(target, toRecord);
                }
            } else {
                const MsgBoxResult answer = basMsgBox(fileQuestion(gFileNames[f], srcBase, dstBase),
                                                      vbYesNoCancel, "Move file");
                if (answer == vbCancel) break;
                if (answer != vbYes) continue;
            }
            if (basMoveListedFile(f, newDir)) moved.push_back(f);
        }
    });
    return moved;
}

std::vector<int32_t> basDeleteDirMatchFiles(const std::vector<int32_t>& files) {
    std::vector<int32_t> deleted;
    trapErrors("cmdDelete_Click", kTrap, [&] {
        for (const int32_t f : files) {
            if (f < 1 || f > gNumFiles) raise(errSubscript);
            const std::string question = std::string("Are you sure you want to delete the file: ") +
                                         kCrLf + "  " + basGetFilePathFromFilenum(f);
            if (basMsgBox(question, vbYesNo, "Delete file") != vbYes) continue;
            bool done = false;
            basDeleteFileFromGrid(f, done);
            if (done) deleted.push_back(f);
        }
    });
    return deleted;
}

}  // namespace varnick
