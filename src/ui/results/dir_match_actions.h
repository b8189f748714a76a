// What the directory match window does to the files selected in one of its halves, on the
// tables alone (no widgets): the questions before moving them into the other directory
// (keeping their sub-directory on request) or deleting them, through the message service. The
// moves and deletes themselves are the engine's (engine/file_actions.h).
//
// A move takes its source from the file's own directory record and its destination from the
// other directory's record and the file's whole sub-directory text, never from what a grid
// cell shows. A moved file gets the directory record of the directory it is now in (found, or
// added when the table has none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnick {

// Moves the files selected in one half, in their order, from the directory of record
// fromRecord to that of toRecord. halfDir is the half's directory, below which each file's
// sub-directory is measured. A file in a sub-directory is moved, after one question for the
// whole call, into the same sub-directory at the destination (made when missing) or into the
// destination itself, or nothing more is moved (Cancel); a file directly in the half's
// directory is moved after a question of its own ("Move file"). Returns the files moved.
std::vector<int32_t> basMoveDirMatchFiles(const std::vector<int32_t>& files, int32_t fromRecord,
                                          int32_t toRecord, const std::string& halfDir);

// Deletes the files selected in one half, in their order, each after its question ("Delete
// file"); a delete that fails is reported and the file stays unmarked. Returns the files
// deleted.
std::vector<int32_t> basDeleteDirMatchFiles(const std::vector<int32_t>& files);

}  // namespace varnick
