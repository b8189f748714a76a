// The directory match window's actions: selecting a half of the grid's rows, the details of
// the current file, and the buttons Open file, Delete and Move of each half. The questions of
// Delete and Move are asked in dir_match_actions; what they and Open do to the files is the
// engine's (engine/file_actions.h).
#include <QFont>
#include <algorithm>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/locale_format.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "engine/file_actions.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/twips.h"
#include "ui/common/dialog_exchange.h"
#include "ui/results/dir_match_actions.h"
#include "ui/results/frmDirMatch.h"

namespace varnick {

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;
constexpr int kColsPerHalf = 6;
constexpr int kSeparatorCol = 5;
constexpr int kLastColOfHalf = 4;

// The half of a grid column: the separator column counts as the right half.
int halfOfCol(int col) {
    return col >= kSeparatorCol ? 1 : 0;
}

// Key codes that move the grid's current cell: PageUp, PageDown, End, Home and the arrows.
bool movesTheCell(int keyCode) {
    return keyCode >= 33 && keyCode <= 40;
}

// Keys by which the user chooses rows: the arrows, and the paging keys with Shift (without
// it they scroll the rows and leave the current cell).
bool choosesRows(int keyCode, int shift) {
    return (keyCode >= 37 && keyCode <= 40) || ((keyCode == 33 || keyCode == 34) && (shift & 1));
}

}  // namespace

std::vector<int32_t> frmDirMatch::selectedFiles(int half) const {
    std::vector<int32_t> files;
    const auto& map = mGridRowMap[static_cast<size_t>(half)];
    const int first = std::min(griddir->row(), griddir->rowSel());
    const int last = std::max(griddir->row(), griddir->rowSel());
    for (int r = std::max(first, 1); r <= last && static_cast<size_t>(r) < map.size(); ++r) {
        const int32_t t = map[static_cast<size_t>(r)];
        if (t >= 1 && t <= mlFileCount)
            files.push_back(mFileTable.rows[static_cast<size_t>(t)].file);
    }
    return files;
}

void frmDirMatch::clearSelection() {
    mbUserSelection = false;
    griddir->setRow(0);
    griddir->setCol(0);
    picFileDetails->hide();
    labFileDetailsMessage[0]->show();
    labFileDetailsMessage[1]->hide();
    basUpdateControls();
}

void frmDirMatch::griddir_Click() {
    trapErrors("griddir_Click", kTrap, [&] {
        const int row = griddir->row();
        const int col = griddir->col();
        const int rowSel = griddir->rowSel();
        if (row == 0) {
            clearSelection();
            return;
        }
        // The selection becomes the five columns of the clicked half on the clicked rows.
        const int side = halfOfCol(col);
        mbUserSelection = true;
        griddir->setRow(row);
        griddir->setCol(kColsPerHalf * side);
        griddir->setRowSel(rowSel);
        griddir->setColSel(kColsPerHalf * side + kLastColOfHalf);
        showCurrentFile();
    });
}

void frmDirMatch::griddir_KeyUp(int keyCode, int shift) {
    if (!movesTheCell(keyCode)) return;
    if (choosesRows(keyCode, shift)) mbUserSelection = true;
    trapErrors("griddir_KeyUp", kTrap, [&] { showCurrentFile(); });
}

void frmDirMatch::showCurrentFile() {
    const int row = griddir->row();
    if (row == 0) {
        clearSelection();
        return;
    }
    const auto& map = mGridRowMap[static_cast<size_t>(halfOfCol(griddir->col()))];
    const int32_t t = static_cast<size_t>(row) < map.size() ? map[static_cast<size_t>(row)] : 0;
    if (t < 1 || t > mlFileCount) {
        // A separator row, or no file in this half of the row.
        picFileDetails->hide();
        labFileDetailsMessage[0]->show();
        labFileDetailsMessage[1]->hide();
        basUpdateControls();
        return;
    }
    const DirMatchRow& entry = mFileTable.rows[static_cast<size_t>(t)];
    const int32_t f = entry.file;
    labFileName->setText(toolkit::pathText(gFileNames[f]));
    labDirectory->setText(toolkit::fittedPathText(
        labDirectory->font(), toolkit::widthOf(labDirectory), gDirList[gFileDirNums[f]].Path));
    labSize->setText(QString::fromStdString(formatGrouped(gFileSizes[f])));
    labDate->setText(QString::fromStdString(formatShortDate(gFileDates[f])));
    labCount1->setText(QString::number(entry.countBoth));
    labCount2->setText(QString::number(entry.groupSize));
    // The selection counts files, not rows: a separator row or an empty half in it adds none.
    const bool multi = selectedFiles(halfOfCol(griddir->col())).size() > 1;
    picFileDetails->setVisible(!multi);
    labFileDetailsMessage[0]->hide();
    labFileDetailsMessage[1]->setVisible(multi);
    basUpdateControls();
}

void frmDirMatch::cmdOpen_Click(int Index) {
    if (Index < 0 || Index > 1) return;
    trapErrors("cmdOpen_Click", kTrap, [&] {
        const int row = griddir->row();
        const auto& map = mGridRowMap[static_cast<size_t>(Index)];
        // One file of this half, the current cell's, selected alone.
        if (row < 1 || static_cast<size_t>(row) >= map.size() ||
            map[static_cast<size_t>(row)] < 1 || halfOfCol(griddir->col()) != Index ||
            selectedFiles(Index).size() != 1) {
            basBeep();
            return;
        }
        basOpenListedFile(mFileTable.rows[static_cast<size_t>(map[static_cast<size_t>(row)])].file);
    });
}

void frmDirMatch::basUpdateControls() {
    trapErrors("basUpdateControls", kTrap, [&] {
        // Only the current cell's half can act, and only when its row shows a file there;
        // Open takes one file, Delete and Move any number.
        const int half = halfOfCol(griddir->col());
        const int row = griddir->row();
        const bool onFile = row > 0 && !griddir->textMatrix(row, kColsPerHalf * half).isEmpty();
        const bool multi = selectedFiles(half).size() > 1;
        for (int i = 0; i < 2; ++i) {
            const auto s = static_cast<size_t>(i);
            const bool acts = onFile && i == half;
            cmdOpen[s]->setEnabled(acts && !multi);
            cmdDelete[s]->setEnabled(acts);
            cmdMove[s]->setEnabled(acts);
        }
    });
}

bool frmDirMatch::userChoseRowsOf(int Index) {
    // Only the half of the current cell is selected, and only rows the user chose count.
    if (mbUserSelection && halfOfCol(griddir->col()) == Index && griddir->row() >= 1) return true;
    basBeep();
    return false;
}

void frmDirMatch::cmdDelete_Click(int Index) {
    if (Index < 0 || Index > 1) return;
    if (!userChoseRowsOf(Index)) return;
    const GridSelection selection = currentSelection();
    // The files as the grid shows them when the button is pressed.
    const std::vector<int32_t> deleted = basDeleteDirMatchFiles(selectedFiles(Index));
    rebuildAfterAction(!deleted.empty(), selection);
}

void frmDirMatch::cmdMove_Click(int Index) {
    if (Index < 0 || Index > 1) return;
    if (!userChoseRowsOf(Index)) return;
    const GridSelection selection = currentSelection();
    const int32_t from = Index == 0 ? gDialogValue1 : gDialogValue2;
    const int32_t to = Index == 0 ? gDialogValue2 : gDialogValue1;
    // While a file is copied across file systems the window repaints but takes no command and
    // does not close, as during the directory load; the questions and messages between copies
    // find it enabled.
    mbCopying = false;
    setMoveCopyBusyHandler([this](bool busy) {
        mbCopying = busy;
        setEnabled(!busy);
    });
    const std::vector<int32_t> moved =
        basMoveDirMatchFiles(selectedFiles(Index), from, to, msDir[static_cast<size_t>(Index)]);
    setMoveCopyBusyHandler({});
    rebuildAfterAction(!moved.empty(), selection);
}

frmDirMatch::GridSelection frmDirMatch::currentSelection() const {
    return {griddir->row(), griddir->col(), griddir->rowSel(), griddir->colSel()};
}

void frmDirMatch::rebuildAfterAction(bool changed, const GridSelection& selection) {
    const bool userSelection = mbUserSelection;
    basProcessFiles();
    if (changed) {
        // The rows now show other files: nothing stays selected.
        clearSelection();
    } else if (std::max(selection.row, selection.rowSel) < griddir->rows()) {
        // The same list again, the same files on the same rows: the user's selection stays.
        griddir->setRow(selection.row);
        griddir->setCol(selection.col);
        griddir->setRowSel(selection.rowSel);
        griddir->setColSel(selection.colSel);
        mbUserSelection = userSelection;
    }
}

}  // namespace varnick
