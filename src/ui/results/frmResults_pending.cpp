// Handlers of the results window's controls that are placed but whose work is not built yet.
// Their controls stay disabled (disablePendingControls) until the work is: whoever builds
// one moves its handler out of this file and its control out of that list.
#include "ui/results/frmResults.h"

namespace varnick {

void frmResults::disablePendingControls() {
    for (QWidget* control :
         {static_cast<QWidget*>(cmdOpenFile), static_cast<QWidget*>(cmdOpenDir),
          static_cast<QWidget*>(cmdDeleteFile[0]), static_cast<QWidget*>(cmdDeleteFile[1]),
          static_cast<QWidget*>(cmdFilter), static_cast<QWidget*>(cmdSetDir[0]),
          static_cast<QWidget*>(cmdSetDir[1]), static_cast<QWidget*>(cmdSetDir[2])})
        control->setEnabled(false);
    for (QAction* item :
         {mnuFilter[0], mnuFilter[1], mnuFilterTwoDirs[0], mnuFilterTwoDirs[1], mnuFilterTwoDirs[2],
          mnuOpenFile, mnuOpenDirectory, mnuDeleteThisSelectedFile, mnuDeleteTickedFiles,
          mnuFilterDirectory, mnuDeleteAllSelectedFiles})
        item->setEnabled(false);
}

void frmResults::cmdOpenFile_Click() {}
void frmResults::cmdOpenDir_Click() {}
void frmResults::cmdDeleteFile_Click(int) {}
void frmResults::cmdFilter_Click() {}
void frmResults::cmdSetDir_Click(int) {}
// The grid's own selection stays as the mouse made it.
void frmResults::gridMatches_Click() {}
void frmResults::gridMatches_MouseDown(int, int, int, int) {}
void frmResults::mnuFilter_Click(int) {}
void frmResults::mnuFilterTwoDirs_Click(int) {}
void frmResults::mnuOpenFile_Click() {}
void frmResults::mnuOpenDirectory_Click() {}
void frmResults::mnuDeleteThisSelectedFile_Click() {}
void frmResults::mnuDeleteTickedFiles_Click() {}
void frmResults::mnuFilterDirectory_Click() {}
void frmResults::mnuDeleteAllSelectedFiles_Click() {}

}  // namespace varnick
