// Temporary files in the temp directory: local copies "TMP<n>" and extracted archive entries.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace varnick {

// With an empty path: creates a new file "TMP<n>" directly in gTempDir, n being the first free
// number from gTempFileCounter on (every number tried raises the counter), and returns its path
// through the argument. With a path: opens that existing file, which must lie below gTempDir.
// The file is open for reading and writing; the result is its descriptor, which the caller
// closes, or -1 when nothing was opened (the failure has been reported).
int16_t basOpenTempFile(std::string& path);

// The temp space a temporary file takes on disk, in KB: its allocated blocks (st_blocks), so
// that every file, however small, counts what it really takes (a file of 12 bytes takes a whole
// allocation unit, commonly 4 KB). A local copy, an extracted archive entry and the deletion of
// either all count this way.
int64_t basTempSpaceKB(const struct stat& st);

// The allocation unit of the temp directory's file system in bytes (4096 when it cannot be
// asked): the least temp space that any file with content takes.
int64_t basTempAllocationUnit();

// The temp space a new temporary file of this length is expected to take, in KB: its length
// rounded up to the temp directory's allocation unit. Used to decide whether a file may still be
// written; what it then takes is counted with basTempSpaceKB.
int64_t basTempSpaceKBForLength(int64_t bytes);

// Deletes a temporary file (or empty folder) that lies below gTempDir, lowers gTempSpaceUsedKB
// by what a deleted file takes (basTempSpaceKB), and removes the folders above it
// that it leaves empty, up to the temp directory. Paths outside the temp directory are never
// touched.
void basDeleteTempFile(const std::string& path);

}  // namespace varnick
