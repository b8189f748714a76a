// What the results window does to one file of the file table: delete it from the disk, open it
// with the desktop's application for its type, or open the folder that holds it. No widgets:
// questions and messages go through the message service, the desktop through the shell service.
#pragma once

#include <cstdint>
#include <vector>

namespace varnick {

// Deletes file lFile from the disk; bDeleted tells whether it was. A deleted file is marked
// fsDeleted and loses its tick; it stays in the table and in its group.
//
// A file is deleted only while it is still the file the scan listed: a regular file (not a
// link, a directory or another special file put in its place) of that name in its directory.
// Otherwise the delete is refused with a message naming the path. An archive entry is never
// deleted ("Unable to delete from a zip file"); a file that is gone already is left silently;
// a delete that fails is reported with the system's reason. Nothing changes a file's mode:
// a read-only file is deleted as it is (its directory decides). In every case but a delete
// the file stays unmarked and keeps its tick.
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
