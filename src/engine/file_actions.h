// What the program does to a file of the file table on disk: delete it, move it into another
// directory (renamed, or copied whole across file systems), open it or its folder through the
// desktop, and the check that comes first every time: the name still holds the file the scan
// listed. No widgets: messages go through the message service, the desktop through the shell
// service; the questions before an action are the windows' (ui/results).
//
// Every action reaches the file as the walk reached it (basOpenWalkedDirectory) and acts
// relative to one handle of its directory, so that the entry checked is the entry changed.
//
// A move never replaces a file: a name that is taken at the destination is reported and the
// file stays. Within one file system the file is renamed; across file systems it is copied
// (the data extents only, so that holes stay holes; owner where the process may give it, mode
// and times) under a temporary name of the program's (store/replacing_file.h) in the
// destination, flushed to the disk, given its name only when whole (never over another file),
// and only then is the source removed, and only while it is unchanged since its copy began
// (device, inode, size, and the modification and status change times to the nanosecond: a
// write during the copy cannot hide by putting size and time back). Any failure on the way
// leaves the source as it was and removes the copy; a copy that cannot be removed is named in
// the message. A temporary copy that an ended process left in the destination is removed by
// the next move into it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace varnick {

// Opens the directory of record d as the walk reached it: the directory at the top of d's
// chain of records (the include entry, or a directory the directory match walked) is opened by
// its path, links in that path followed as the walk followed them; every directory below it is
// opened one name at a time without following a link. lastFlags are the open flags of d itself
// (O_PATH or O_RDONLY; O_DIRECTORY and O_CLOEXEC are added). Returns the handle, or
// -1 with errno set; when a symbolic link stands on the way, errno is ELOOP and linkAt names
// the link's path.
int basOpenWalkedDirectory(int32_t d, int lastFlags, std::string& linkAt);

// Where a listed file stands on disk, looked up by name in a handle of its directory (reached
// as the walk reached it, see basOpenWalkedDirectory), so that what is checked is what a later
// step (unlink, rename, open) acts on. A file may be deleted or moved only while its place
// holds the file the scan listed: a regular file with the listed size and modification time
// (to the second, as the lists keep it), reached through no link that the walk did not pass,
// and not a name that would lead out of its directory. Archive entries have no place of their
// own (Failed).
class ListedFilePlace {
  public:
    enum class State {
        Regular,            // the regular file the scan listed
        Gone,               // the file or its directory no longer exists
        NotTheScannedFile,  // something else stands there: reason() says what changed
        Failed,             // the look-up failed: error() holds the errno
    };
    explicit ListedFilePlace(int32_t f);
    ~ListedFilePlace();
    ListedFilePlace(const ListedFilePlace&) = delete;
    ListedFilePlace& operator=(const ListedFilePlace&) = delete;

    State state() const { return state_; }
    int error() const { return error_; }
    // The directory's handle (O_PATH), -1 when it could not be opened.
    int dirFd() const { return dirFd_; }
    const std::string& name() const { return name_; }
    // The file's path, for messages.
    const std::string& path() const { return path_; }
    // The file's status as looked up (valid for Regular).
    const struct stat& status() const { return st_; }
    // For NotTheScannedFile: "it is no longer the file that was scanned (<what changed>)".
    std::string reason() const;
    // What changed when the status of the file now found at the place (fstat of a handle
    // opened on it, or fstatat of its name) is not the file that was checked: "" when it is.
    std::string changeSinceCheck(const struct stat& now) const;

  private:
    // What differs between st and the file as the lists hold it; "" when nothing does.
    std::string changeFromListed(const struct stat& st) const;

    int32_t file_;
    State state_ = State::Failed;
    int error_ = 0;
    int dirFd_ = -1;
    std::string name_;
    std::string path_;
    std::string change_;
    struct stat st_ {};
};

// The reason shown for a place that holds something else than the file the scan listed.
std::string notTheScannedFileReason(const std::string& change);

// Deletes file lFile from the disk; bDeleted tells whether it was. A deleted file is marked
// fsDeleted and loses its tick; it stays in the table and in its group.
//
// A file is deleted only while it is still the file the scan listed (ListedFilePlace);
// otherwise the delete is refused with a message naming the path and what changed. An archive
// entry is never deleted ("Unable to delete from a zip file"); a file that is gone already is
// left silently; a delete that fails is reported with the system's reason. Nothing changes a
// file's mode: a read-only file is deleted as it is (its directory decides). In every case but
// a delete the file stays unmarked and keeps its tick.
void basDeleteFileFromGrid(int32_t lFile, bool& bDeleted);

// Opens file f with the desktop's application for its type. An archive entry is extracted
// first into a folder of its own below the temp directory and the copy is recorded in
// gFileLocalCopies(f), so that a later open uses it and the window's closing deletes it; a
// recorded copy that no longer exists is extracted again. Messages: the password-protected
// entry, no associated application, and a file that is gone ("Can't open file '<path>'").
void basOpenListedFile(int32_t f);

// Opens the folder that holds file f in the desktop's file browser; for an archive entry the
// folder that holds the archive. ownerWindow is handed to the shell. Failures show nothing.
void basOpenListedFolder(int32_t f, uintptr_t ownerWindow);

// The destination directories that one command has cleared of leftover copies already: each
// is listed once per command, not once per file moved into it.
class SweptDirectories {
  public:
    // True the first time the directory open as dirFd is met.
    bool firstTime(int dirFd);

  private:
    std::vector<std::pair<dev_t, ino_t>> seen_;
};

// Moves listed file f out of its directory into the existing directory of record toRecord,
// under its own name, and gives it that record. Reports every failure with its message and
// returns false then: the file stays where it was and keeps its record.
bool basMoveListedFile(int32_t f, int32_t toRecord, SweptDirectories& swept);

// The message of a move that failed: "Move of file '<name>' has failed." and the reason.
void basReportMoveFailure(const std::string& name, const std::string& reason);

// While a move copies a file across file systems it calls busy(true) before the copy and
// busy(false) after it, and lets pending window events run between its pieces: the window
// repaints and, disabled by busy, takes no other command. An empty handler: nothing is called.
void setMoveCopyBusyHandler(std::function<void(bool)> busy);

// The directory record of an existing directory: the one that names it, or a new one (below
// the record of the directory above it when the table has one, else below parent).
int32_t basDirRecordFor(const std::string& path, int32_t parent);

}  // namespace varnick
