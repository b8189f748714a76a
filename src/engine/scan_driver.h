// The scan driver: one scan of the current profile from set-up to its end state.
#pragma once

#include <string>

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

// A fingerprint (16 hexadecimal digits) of the current settings that decide what a scan finds:
// the criteria (content implies size), the percentage when content is matched (and the block
// size when the percentage is below 100, as shares are counted in whole blocks), the size
// limits in bytes, the hidden, system and archive choices, and every directory entry in slot
// order with its kind, path, sub-directory flag and, for an include entry, the file patterns
// it takes (a file-type number stands for that type's patterns). A pause records it in the
// profile; a continue with other settings is refused, as the saved tables and restart point
// belong to the settings of the pause.
std::string basScanSettingsFingerprint();

}  // namespace varnick
