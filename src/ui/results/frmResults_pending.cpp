// Handlers of the results window's controls that are placed but whose work is not built yet.
// Their controls stay disabled (disablePendingControls) until the work is: whoever builds
// one moves its handler out of this file and its control out of that list.
#include "ui/results/frmResults.h"

namespace varnick {

void frmResults::disablePendingControls() {
    for (QWidget* control : {static_cast<QWidget*>(cmdExport)}) control->setEnabled(false);
}

void frmResults::cmdExport_Click() {}

}  // namespace varnick
