/*
 * Sets the main window's start-mode frame and its two options from gRunMode, inside the error trap
 * of the main module.
 */
#include "ui/common/state_options.h"

#include <QRadioButton>
#include <QWidget>

#include "common/errors.h"
#include "store/settings_vars.h"

namespace varnick {

void basUpdateStateOptions(QWidget* frame, QRadioButton* newOption, QRadioButton* continueOption) {
    trapErrors("basUpdateStateOptions", TrapStyle::ModMain, [&] {
        switch (gRunMode) {
            case 1:
            case 2:
            case 3:
                frame->setVisible(true);
                newOption->setEnabled(true);
                continueOption->setEnabled(true);
                continueOption->setChecked(true);
                break;
            case 0:
            case 4:
            case 5:
            case 6:
            case 7:
                // Hiding leaves the options' enabled state as it was; only the check moves to
                // "new", so a hidden frame never keeps "continue" chosen.
                frame->setVisible(false);
                newOption->setChecked(true);
                break;
            default:
                break;
        }
    });
}

}  // namespace varnick
