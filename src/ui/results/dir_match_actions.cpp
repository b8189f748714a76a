#include "ui/results/dir_match_actions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "common/unique_fd.h"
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

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

// Copies the regular file of place into a new file of the same name in directory toDir (never
// over an existing one), with its owner (where the process may give it), mode and times, and
// flushes the copy and the directory entry to the disk. 0 when the copy is complete; otherwise the
// errno, with no copy left behind (EEXIST: the name was taken; kReplaced: the source is no longer
// the file).
int copyAcross(const ListedFilePlace& place, int toDir) {
    const UniqueFd from(
        ::openat(place.dirFd(), place.name().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (from.get() < 0) return errno;
    struct stat st {};
    if (::fstat(from.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode) || !sameFile(st, place.status())) return kReplaced;

    UniqueFd to(
        ::openat(toDir, place.name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (to.get() < 0) return errno;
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
    // The new entry itself must be on the disk before the source goes.
    if (err == 0 && ::fsync(toDir) != 0 && errno != EINVAL && errno != EBADF) err = errno;
    if (err != 0) ::unlinkat(toDir, place.name().c_str(), 0);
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

bool basMoveListedFile(int32_t f, const std::string& toDir, int32_t toRecord) {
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
            reportMoveFailure(name, notTheScannedFileReason());
            return false;
    }

    // Read access lets the directory be flushed after a copy; a handle for names suffices else.
    int toFd = ::open(toDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (toFd < 0) toFd = ::open(toDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const UniqueFd to(toFd);
    if (to.get() < 0) {
        reportMoveFailure(name, std::strerror(errno));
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
        const int copyErr = copyAcross(place, to.get());
        if (copyErr == EEXIST) {
            reportNameTaken();
            return false;
        }
        if (copyErr == kReplaced) {
            reportMoveFailure(name, notTheScannedFileReason());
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
        } else if (!sameFile(now, place.status())) {
            removeErr = kReplaced;
        } else if (gCalls->unlinkSource(place.dirFd(), name.c_str()) != 0) {
            removeErr = errno;
        }
        if (removeErr != 0) {
            basMsgBox("Unable to delete original file. Move aborted!. Reason: " +
                          (removeErr == kReplaced ? notTheScannedFileReason()
                                                  : std::string(std::strerror(removeErr))),
                      vbOKOnly);
            ::unlinkat(to.get(), name.c_str(), 0);
            return false;
        }
    }
    gFileDirNums[f] = toRecord;
    return true;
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
    trapErrors("cmdMove_Click", kTrap, [&] {
        // The answer about sub-directories, asked once for the whole call.
        MsgBoxResult subAnswer = static_cast<MsgBoxResult>(0);
        for (const int32_t f : files) {
            if (f < 1 || f > gNumFiles) raise(errSubscript);
            const std::string srcBase = record(fromRecord).Path;
            const std::string dstBase = record(toRecord).Path;
            const std::string sub = basDirMatchSubDir(record(gFileDirNums[f]).Path, halfDir);
            std::string toDir = dstBase;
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
                    toDir = target;
                }
            } else {
                const MsgBoxResult answer = basMsgBox(fileQuestion(gFileNames[f], srcBase, dstBase),
                                                      vbYesNoCancel, "Move file");
                if (answer == vbCancel) break;
                if (answer != vbYes) continue;
            }
            if (basMoveListedFile(f, toDir, newDir)) moved.push_back(f);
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
