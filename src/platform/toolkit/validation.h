// Validate and lost-focus handlers.
//
// A validate handler runs when the focus is about to leave its control for another control of
// the same window: by a mouse press on a control that takes the focus, or by Tab. When it sets
// cancel, the focus stays in the control and the press or key is dropped, so the command of the
// control that would have taken the focus does not run. A window's default and cancel buttons
// (Enter, Esc) ask validateFocus() first (Form does). Focus moved by code and a change of the
// active window validate nothing.
//
// A lost-focus handler runs after the focus has left its control for another control of the
// same window (not when another window becomes active); it may put the focus back itself.
// When a press moves the focus and the handler puts it back, the press is dropped as well.
//
// Presses are watched where the window system hands them to a window, because Qt moves the
// focus before it delivers a press to a widget: a test must click through the window
// (QTest::mouseClick on the QWindow), as a user does, for a validation to run.
#pragma once

#include <functional>

class QWidget;

namespace varnick::toolkit {

void setValidateHandler(QWidget* control, std::function<void(bool& cancel)> handler);
void setLostFocusHandler(QWidget* control, std::function<void()> handler);

// Runs the validate handler of the control that has the focus, if it has one; false when it
// cancelled. For commands that run without moving the focus.
bool validateFocus();

// When the focus lies in container (about to be hidden): moves it to taker, running the
// checks of the control that has it as when the focus leaves it (the validate handler, then
// the lost-focus handler once the focus has moved). False when the control kept the focus:
// the validate handler cancelled, or the lost-focus handler put the focus back.
bool leaveFocus(const QWidget* container, QWidget* taker);

}  // namespace varnick::toolkit
