// The lists files of a profile's last scan: "<name>.files" and "<name>.dir".
#pragma once

namespace varnick {

void basSaveFilesList();
void basSaveDirsList();
// False when the files list does not exist.
bool basLoadFilesList();
void basLoadDirsList();

}  // namespace varnick
