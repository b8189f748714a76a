// The results window's selection, ticks, delete and opening of files and folders. The work is
// done on the grid by results_grid_actions; these handlers pick the grid, its pictures and the
// pop-up menu.
#include <QMenu>

#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/twips.h"
#include "ui/results/frmResults.h"
#include "ui/results/results_grid_actions.h"

namespace varnick {

namespace {
constexpr int kRightButton = 2;
}  // namespace

void frmResults::basDeleteFile(int16_t iMode) {
    basGridDeleteFiles(gridMatches, ImageList1, iMode, mbUserSelection);
}

void frmResults::basOpenFile() {
    basGridOpenFile(gridMatches);
}

void frmResults::basOpenDir() {
    basGridOpenDir(gridMatches, static_cast<uintptr_t>(winId()));
}

void frmResults::gridMatches_Click() {
    basGridClickSelect(gridMatches, ImageList1);
    mbUserSelection = true;
}

bool frmResults::gridMatches_ShiftKeyDown(int qtKey) {
    if (!basGridKeySelect(gridMatches, qtKey)) return false;
    mbUserSelection = true;
    return true;
}

void frmResults::gridMatches_MouseDown(int button, int, int x, int y) {
    if (button != kRightButton) return;
    QMenu* menu = nullptr;
    switch (basGridRightClick(gridMatches, y)) {
        case RightClickMenu::SingleFile:
            // The clicked file is the selection now: the menu acts on it.
            mbUserSelection = true;
            menu = mnuRightClickSingleFile;
            break;
        case RightClickMenu::MultipleFiles:
            menu = mnuRightClickMultpleFile;
            break;
        case RightClickMenu::None:
            return;
    }
    menu->popup(gridMatches->viewport()->mapToGlobal(QPoint(toolkit::px(x), toolkit::px(y))));
}

void frmResults::cmdDeleteFile_Click(int index) {
    basDeleteFile(static_cast<int16_t>(index));
}

void frmResults::cmdOpenFile_Click() {
    basOpenFile();
}

void frmResults::cmdOpenDir_Click() {
    basOpenDir();
}

void frmResults::mnuOpenFile_Click() {
    basOpenFile();
}

void frmResults::mnuOpenDirectory_Click() {
    basOpenDir();
}

void frmResults::mnuDeleteThisSelectedFile_Click() {
    basDeleteFile(0);
}

void frmResults::mnuDeleteTickedFiles_Click() {
    basDeleteFile(1);
}

void frmResults::mnuDeleteAllSelectedFiles_Click() {
    basDeleteFile(0);
}

}  // namespace varnick
