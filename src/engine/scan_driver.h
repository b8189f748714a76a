// The scan driver: one scan of the current profile from set-up to its end state.
#pragma once

namespace varnick {

// Runs one scan with the current gStartMode (smNew or smContinue) and returns when it has
// completed, paused or aborted.
void basStartScan();
// The scan itself; called by basStartScan.
void basDoScan();

// Deletes the program's own temporary files from gTempDir: the copies ("TMP" followed by
// digits) and the private extraction folders ("unzip." and six letters or digits) with what
// they hold, never following a link; then sets the temp-space counter back to 0.
void basDeleteOldTempFiles();

}  // namespace varnick
