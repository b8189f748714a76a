/*
 * Holds the help state; basResetHelpState returns it to hsWelcome.
 */
#include "common/help_state.h"

namespace varnick {

int16_t gHelpState = hsWelcome;

void basResetHelpState() {
    gHelpState = hsWelcome;
}

}  // namespace varnick
