// The lists files of a profile's last scan: "<name>.files" (the file table) and "<name>.dir"
// (the directory table), beside the profile file in gProfilesDir.
//
// Saving replaces a list only once it has been written whole; a failed save keeps the old list
// and says so. Loading never trusts what it reads: a record that does not read and a file whose
// directory number names no directory of the profile's ".dir" list are dropped with a log
// line, a local-copy path outside the temp directory is cleared (see lists_files.cpp).
#pragma once

namespace varnick {

// A profile and its two lists are saved as one generation: every save of the lists starts a
// new one, whose stamp the files list, the directory list and then the profile file carry
// (gListsGeneration, store/settings_vars.h). Callers save the files list, the directory list,
// then the profile. Loading takes the lists only when all three carry one stamp; a mixture
// left by a crash or a failed save between the three is ignored as a damaged list is, with
// "Error loading old files list. List ignored", and a paused scan is not continued on it.
//
// A list that loaded with any record dropped is kept beside the list as "<list>.damaged"
// (for instance "Music.files.damaged") when a save first replaces it; later saves leave the
// kept file alone, until another damaged list is loaded and replaced.
void basSaveFilesList();
void basSaveDirsList();
// The lists and the profile at a scan's end: the saves of basSaveFilesList(), basSaveDirsList()
// and basSaveProfile(ssProfile) one after another, with the same files, messages (in the same
// order) and failures, except that all three new files are written first and flushed to disk
// together (flushTogether, replacing_file.h), and only then put in place, in that order.
void basSaveListsAndProfile();
// Starts a new generation of the lists in memory: from now on a save of the profile alone no
// longer matches the lists on disk. A scan calls it once it starts to change the tables, so
// that a profile saved during the scan (its restart point) is never taken with the old lists.
void basStartListsGeneration();
// Reads the files list into the file table (caller sizes it first). False when the file does
// not exist; True otherwise, also when the list was ignored as damaged. The directory numbers
// are checked against the profile's ".dir" list on disk, so the two lists may be loaded in
// either order.
bool basLoadFilesList();
// True when the last basLoadFilesList read both lists whole: no line or record dropped, the
// directory list present, and both lists of the profile's generation. A paused scan continues
// only on lists read back whole.
extern bool gListsLoadedWhole;
// Reads the directory list into the directory table; a missing list leaves the table empty.
void basLoadDirsList();

}  // namespace varnick
