// The values a window hands to a modal dialog and gets back from it. The caller fills them,
// shows the dialog and reads them after the dialog has closed itself; each dialog defines what
// the two numbers mean.
#pragma once

#include <cstdint>
#include <string>

namespace varnick {

extern std::string gDialogText;  // a directory or a text
extern int32_t gDialogValue1;
extern int32_t gDialogValue2;

void basResetDialogExchange();

}  // namespace varnick
