/*
 * Holds the main window's help step, which starts at and resets to the welcome step.
 */
#include "ui/common/help_state.h"

#include "engine/reset_state.h"

namespace varnick {

int16_t gHelpState = hsWelcome;

void basResetHelpState() {
    gHelpState = hsWelcome;
}

namespace {
const ProgramStateReset resetWithTheProgram(&basResetHelpState);
}  // namespace

}  // namespace varnick
