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

// Deletes a temporary file (or empty folder) that lies below gTempDir, lowers gTempSpaceUsedKB
// by the length of a deleted file, and removes the folders above it that it leaves empty, up
// to the temp directory. Paths outside the temp directory are never touched.
void basDeleteTempFile(const std::string& path);

}  // namespace varnick
