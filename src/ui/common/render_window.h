// Review aid: renders a window of the program, as it looks when loaded, to a PNG file
// without a display (`varnick --render-window <window> <file.png>`).
#pragma once

#include <QString>

namespace varnick {

// Loads the window by name, shows it off screen, saves its picture and unloads it again.
// False with a reason in error when the window is unknown or the file cannot be written.
bool renderWindowToPng(const QString& name, const QString& file, QString* error);

}  // namespace varnick
