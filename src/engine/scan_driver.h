// The scan driver: one scan of the current profile from set-up to its end state.
#pragma once

namespace varnick {

// Runs one scan with the current gStartMode (smNew or smContinue) and returns when it has
// completed, paused or aborted.
void basStartScan();
// The scan itself; called by basStartScan.
void basDoScan();

// Deletes the program's own temporary copies ("TMP" followed by digits) from gTempDir and sets
// the temp-space counter back to 0.
void basDeleteOldTempFiles();

}  // namespace varnick
