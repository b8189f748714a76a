// The results window's delete of every ticked file: the question, then the delete of each
// file (engine/file_actions.h). No widgets: the question goes through the message service.
#pragma once

#include <cstdint>
#include <vector>

namespace varnick {

// The number of ticked files in the file table.
int32_t basCountTickedFiles();

// "Delete all Ticked files": "Nothing selected" when no file is ticked; otherwise asks
// "Delete all <n> selected files?" and on Yes deletes every ticked file, in table order.
// Returns the files deleted.
std::vector<int32_t> basDeleteTickedFiles();

}  // namespace varnick
