// The lists files of a profile's last scan: "<name>.files" (the file table) and "<name>.dir"
// (the directory table), beside the profile file in gProfilesDir.
//
// Saving replaces a list only once it has been written whole; a failed save keeps the old list
// and says so. Loading never trusts what it reads: a record that does not read and a file whose
// directory number names no directory of the profile's ".dir" list are dropped with a log
// line, a local-copy path outside the temp directory is cleared (see lists_files.cpp).
#pragma once

namespace varnick {

void basSaveFilesList();
void basSaveDirsList();
// Reads the files list into the file table (caller sizes it first). False when the file does
// not exist; True otherwise, also when the list was ignored as damaged. The directory numbers
// are checked against the profile's ".dir" list on disk, so the two lists may be loaded in
// either order.
bool basLoadFilesList();
// True when the last basLoadFilesList read both lists whole: no line or record dropped, and the
// directory list present. A paused scan continues only on lists read back whole.
extern bool gListsLoadedWhole;
// Reads the directory list into the directory table; a missing list leaves the table empty.
void basLoadDirsList();

}  // namespace varnick
