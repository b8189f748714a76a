// The numbered help texts of the windows and the help panels that show them.
//
// A text is one line; "NEWLINE" inside it marks a line break. Controls name their text by a
// number (their help id), status-bar panels by their tag; the numbers 1000 to 1004 are the
// general texts of the main window's help states.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QPlainTextEdit;
class QWidget;

namespace varnick {

// Text n exactly as stored ("NEWLINE" markers kept); the empty text for a number not in the
// table.
std::string basHelpText(int32_t number);

// The numbers of the table, ascending.
std::vector<int32_t> basHelpTextNumbers();

// Puts help text helpId into a help panel: fraHelp's tag remembers the number shown ("-1":
// nothing yet), txtHelp shows the text with its line breaks. A helpId below 1 asks for the
// general text: 1000 the first time the panel shows anything, then 1000 + gHelpState. The
// text already shown is not loaded again. `reserved` is not read.
void basDisplayHelp(int reserved, int16_t helpId, QWidget* fraHelp, QPlainTextEdit* txtHelp);

}  // namespace varnick
