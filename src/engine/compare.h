// The pairwise comparison passes.
#pragma once

#include <cstdint>
#include <string>

namespace varnick {

// One pass ("NAME" or "SIZE") over all match groups.
void basCompareFiles(const std::string& key);
// True when the profile's directory pairs keep the two files apart.
bool basCompareFilesCheckExclusion(int32_t file1, int32_t file2);

}  // namespace varnick
