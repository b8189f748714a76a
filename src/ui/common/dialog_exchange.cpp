/*
 * Defines the values exchanged with modal dialogs and clears them back to empty text and zeros.
 */
#include "ui/common/dialog_exchange.h"

#include "engine/reset_state.h"

namespace varnick {

std::string gDialogText;
int32_t gDialogValue1 = 0;
int32_t gDialogValue2 = 0;

void basResetDialogExchange() {
    gDialogText.clear();
    gDialogValue1 = 0;
    gDialogValue2 = 0;
}

namespace {
// Constructed at static initialization with the reset function above.
const ProgramStateReset resetWithTheProgram(&basResetDialogExchange);
}  // namespace

}  // namespace varnick
