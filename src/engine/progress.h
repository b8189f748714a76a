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

// The status line of a long read of file (of size bytes, in blocks of bs) at a step, as a pair
// comparison writes it: with the details shown every 1000th step the share read so far,
// without them at step 10 the file's name and size; each lets pending window events run.
void basShowContentStepStatus(int32_t file, int64_t step, int32_t bs, int64_t size);

}  // namespace varnick
