/*
 * Defines the shared dialog exchange values and their reset to empty text and zeros.
 */
#include "common/dialog_exchange.h"

namespace varnick {

std::string gDialogText;
int32_t gDialogValue1 = 0;
int32_t gDialogValue2 = 0;

void basResetDialogExchange() {
    gDialogText.clear();
    gDialogValue1 = 0;
    gDialogValue2 = 0;
}

}  // namespace varnick
