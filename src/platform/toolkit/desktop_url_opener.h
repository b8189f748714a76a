// The desktop's URL opener for the shell service, over the GUI's desktop services.
#pragma once

namespace varnick::toolkit {

// Installs it; call once a QApplication exists.
void installDesktopUrlOpener();

}  // namespace varnick::toolkit
