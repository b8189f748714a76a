// Temporary files in the temp directory: local copies "TMP<n>" and extracted archive entries.
#pragma once

#include <cstdint>
#include <string>

namespace varnick {

// With an empty path: creates a new file "TMP<n>" directly in gTempDir, n being the first free
// number from gTempFileCounter on (every number tried raises the counter), and returns its path
// through the argument. With a path: opens that existing file, which must lie below gTempDir.
// The file is open for reading and writing; the result is its descriptor, which the caller
// closes, or -1 when nothing was opened (the failure has been reported).
int16_t basOpenTempFile(std::string& path);

// The temp space a temporary file of this length counts against the limit: its length rounded
// up to whole KB, so that every file, however small, counts what it takes (a local copy, an
// extracted archive entry and the deletion of either all count this way).
inline int64_t basTempSpaceKB(int64_t bytes) {
    return bytes <= 0 ? 0 : (bytes - 1) / 1024 + 1;
}

// Deletes a temporary file (or empty folder) that lies below gTempDir, lowers gTempSpaceUsedKB
// by what a deleted file counted (basTempSpaceKB of its length), and removes the folders above it
// that it leaves empty, up to the temp directory. Paths outside the temp directory are never
// touched.
void basDeleteTempFile(const std::string& path);

}  // namespace varnick
