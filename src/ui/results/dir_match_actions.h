// What the directory match window does to the files selected in one of its halves, on the
// tables alone (no widgets): moving them into the other directory, keeping their
// sub-directory on request, and deleting them, each with its questions and messages through
// the message service.
//
// A move takes its source from the file's own directory record and its destination from the
// other directory's record and the file's whole sub-directory text, never from what a grid
// cell shows; both are reached as the walk reached them (basOpenWalkedDirectory). It never
// replaces a file: a name that is taken at the destination is reported and the file stays.
// Within one file system the file is renamed; across file systems it is copied (content,
// owner where the process may give it, mode and times) under a temporary name of its own in
// the destination, flushed to the disk, given its name only when whole (never over another
// file), and only then is the source removed; any failure on the way leaves the source as it
// was and removes the copy. A temporary copy that an ended process left in the destination is
// removed by the next move into it. A moved file gets the directory record of the directory it
// is now in (found, or added when the table has none). A file is moved or deleted only while
// it is still the file the scan listed (ListedFilePlace).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnick {

// The system calls of a move that tests replace to stand for another file system or a failing
// disk. Each answers as the system call does (-1 with errno set on failure).
class MoveSystemCalls {
  public:
    virtual ~MoveSystemCalls() = default;
    // renameat2 with RENAME_NOREPLACE: the move's own rename, and the naming of a copy
    // (fromDir == toDir).
    virtual int renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName);
    // write, for the copy across file systems.
    virtual ssize_t write(int fd, const void* data, size_t size);
    // unlinkat of the source after its copy.
    virtual int unlinkSource(int dir, const char* name);
};

// Installs the system calls of moves (not owned); nullptr restores the real ones.
void setMoveSystemCalls(MoveSystemCalls* calls);

// Moves listed file f out of its directory into the existing directory of record toRecord,
// under its own name, and gives it that record. Reports every failure with its message and
// returns false then: the file stays where it was and keeps its record.
bool basMoveListedFile(int32_t f, int32_t toRecord);

// While a move copies a file across file systems it calls busy(true) before the copy and
// busy(false) after it, and lets pending window events run between its pieces: the window
// repaints and, disabled by busy, takes no other command. An empty handler: nothing is called.
void setMoveCopyBusyHandler(std::function<void(bool)> busy);

// The directory record of an existing directory: the one that names it, or a new one (below
// the record of the directory above it when the table has one, else below parent).
int32_t basDirRecordFor(const std::string& path, int32_t parent);

// Moves the files selected in one half, in their order, from the directory of record
// fromRecord to that of toRecord. halfDir is the half's directory, below which each file's
// sub-directory is measured. A file in a sub-directory is moved, after one question for the
// whole call, into the same sub-directory at the destination (made when missing) or into the
// destination itself, or nothing more is moved (Cancel); a file directly in the half's
// directory is moved after a question of its own ("Move file"). Returns the files moved.
std::vector<int32_t> basMoveDirMatchFiles(const std::vector<int32_t>& files, int32_t fromRecord,
                                          int32_t toRecord, const std::string& halfDir);

// Deletes the files selected in one half, in their order, each after its question ("Delete
// file"); a delete that fails is reported and the file stays unmarked. Returns the files
// deleted.
std::vector<int32_t> basDeleteDirMatchFiles(const std::vector<int32_t>& files);

}  // namespace varnick
