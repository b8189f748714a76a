// Progress of a scan in the scan window, and the engine's event pump.
#pragma once

#include <cstdint>
#include <string>

namespace varnick {

// Writes the status line (unless text is empty), the details while they are shown and the
// window is not minimized, and always lets pending window events run. fileNum -1 = no file.
void basUpdateStatusFields(const std::string& text, int32_t fileNum, bool force);

// While the scan window is minimized its caption shows "Scanning..." and the percentage of
// gCurrentFileNum in gNumFiles (only while the file table holds files); otherwise it repaints.
void basShowScanProgress();

}  // namespace varnick
