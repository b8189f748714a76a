// The start-mode choice of the main window.
#pragma once

class QWidget;
class QRadioButton;

namespace varnick {

// Shows the start-mode frame with "continue" chosen after a paused scan (gRunMode 1 to 3),
// hides it with "new" chosen after any other end (0, 4 to 7); other values change nothing.
void basUpdateStateOptions(QWidget* frame, QRadioButton* newOption, QRadioButton* continueOption);

}  // namespace varnick
