// Content comparison of two files, block by block.
#pragma once

#include <cstdint>

namespace varnick {

// The share (0..100) of file1 found equal to file2. remaining: the group's files not yet
// finished as primary (cache and local copies are used only while it is above 2).
int16_t basCompareFileContent(int32_t file1, int32_t file2, int32_t& remaining);

}  // namespace varnick
