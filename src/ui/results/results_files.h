// What the results window does to one file of the file table: delete it from the disk, open it
// with the desktop's application for its type, or open the folder that holds it. No widgets:
// questions and messages go through the message service, the desktop through the shell service.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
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

// The number of ticked files in the file table.
int32_t basCountTickedFiles();

// "Delete all Ticked files": "Nothing selected" when no file is ticked; otherwise asks
// "Delete all <n> selected files?" and on Yes deletes every ticked file, in table order.
// Returns the files deleted.
std::vector<int32_t> basDeleteTickedFiles();

// Opens file f with the desktop's application for its type. An archive entry is extracted
// first into a folder of its own below the temp directory and the copy is recorded in
// gFileLocalCopies(f), so that a later open uses it and the window's closing deletes it; a
// recorded copy that no longer exists is extracted again. Messages: the password-protected
// entry, no associated application, and a file that is gone ("Can't open file '<path>'").
void basOpenListedFile(int32_t f);

// Opens the folder that holds file f in the desktop's file browser; for an archive entry the
// folder that holds the archive. ownerWindow is handed to the shell. Failures show nothing.
void basOpenListedFolder(int32_t f, uintptr_t ownerWindow);

}  // namespace varnick
