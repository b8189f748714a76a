// Temporary files in the temp directory: local copies "TMP<n>" and extracted archive entries.
#pragma once

#include <cstdint>
#include <string>

namespace varnick {

// With an empty path: creates a new "TMP<n>" file in gTempDir and returns its path through
// the argument. Opens the file for appending; returns a file number (-1 on failure).
int16_t basOpenTempFile(std::string& path);
// Deletes a temporary file that lies below gTempDir and accounts for its space.
void basDeleteTempFile(const std::string& path);

}  // namespace varnick
