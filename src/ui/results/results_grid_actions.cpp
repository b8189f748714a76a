#include "ui/results/results_grid_actions.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "common/errors.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "engine/file_actions.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/image_list.h"
#include "ui/common/grid_helpers.h"
#include "ui/results/results_files.h"

namespace varnick {

using toolkit::FlexGrid;

namespace {

constexpr TrapStyle kForm = TrapStyle::Other;
constexpr int kNameCol = 1;
constexpr int kTickCol = 0;

// The row data of every row of the grid (a screenful and a few spare rows).
std::vector<int32_t> rowDataOf(const FlexGrid* grid) {
    std::vector<int32_t> data(static_cast<size_t>(std::max(grid->rows(), 0)));
    for (int r = 0; r < grid->rows(); ++r) data[static_cast<size_t>(r)] = grid->rowData(r);
    return data;
}

// Selects the rows from row to rowSel, from the name to the last column.
void selectRows(FlexGrid* grid, int32_t row, int32_t rowSel) {
    grid->setRow(row);
    grid->setCol(kNameCol);
    grid->setRowSel(rowSel);
    grid->setColSel(grid->cols() - 1);
}

// A file deleted in row r: its name struck through, the untick picture drawn.
void showDeleted(FlexGrid* grid, const toolkit::ImageList& images, int32_t f, int32_t r) {
    grid->setRow(r);
    grid->setCol(kNameCol);
    grid->setCellFontStrikeThrough(true);
    basFlexCheckMark(f, images, grid, r, kTickCol, static_cast<int16_t>(gFileInfo(fiTicked, f)));
}

void takeFocus(FlexGrid* grid) {
    if (grid->isVisible()) grid->setFocus();
}

// The file of the selection when exactly one entry is selected; beeps and gives -1 otherwise.
int32_t selectedFileOrBeep(const FlexGrid* grid) {
    const std::vector<int32_t> data = rowDataOf(grid);
    int32_t fileRow = -1;
    const int32_t f =
        basSingleSelectedFile(data, grid->fixedRows(), grid->row(), grid->rowSel(), fileRow);
    if (f < 0) basBeep();
    return f;
}

}  // namespace

void basGridClickSelect(FlexGrid* grid, const toolkit::ImageList& images) {
    trapErrors("gridMatches_Click", kForm, [&] {
        const std::vector<int32_t> data = rowDataOf(grid);
        const RowRange range =
            basClickSelection(data, grid->fixedRows(), grid->row(), grid->rowSel());
        if (range.empty()) return;
        if (grid->col() == kTickCol) {
            for (const int32_t r : basFileRowsIn(data, range))
                basFlexCheckMark(data[static_cast<size_t>(r)], images, grid, r, kTickCol, -1);
        }
        selectRows(grid, range.first, range.last);
    });
}

int32_t basGridRowAt(const FlexGrid* grid, int y) {
    int32_t found = -1;
    for (int r = 1; r < grid->rows(); ++r) {
        const int top = grid->rowPos(r);
        if (top <= y && y <= top + grid->rowHeight(r)) found = r;
    }
    return found;
}

RightClickMenu basGridRightClick(FlexGrid* grid, int y) {
    RightClickMenu menu = RightClickMenu::None;
    trapErrors("gridMatches_MouseDown", kForm, [&] {
        const int32_t pointerRow = basGridRowAt(grid, y);
        menu = basRightClickMenu(pointerRow, grid->row(), grid->rowSel());
        if (menu != RightClickMenu::SingleFile) return;
        int32_t row = pointerRow, top = -1, bottom = -1;
        basSelectedRowArea(row, top, bottom, grid);
        if (top < 0) {
            grid->setRow(pointerRow);
        } else {
            selectRows(grid, top, bottom);
        }
    });
    return menu;
}

bool basGridKeySelect(FlexGrid* grid, int qtKey) {
    bool handled = false;
    trapErrors("gridMatches_KeyDown", kForm, [&] {
        int32_t rawEnd = grid->rowSel();
        int32_t step = 0;
        switch (qtKey) {
            case Qt::Key_Up:
                rawEnd = grid->rowSel() - 1;
                step = -1;
                break;
            case Qt::Key_Down:
                rawEnd = grid->rowSel() + 1;
                step = 1;
                break;
            case Qt::Key_PageUp:
                rawEnd = grid->topRow();
                step = -1;
                break;
            case Qt::Key_PageDown:
                // The last row shown.
                rawEnd = grid->topRow();
                while (rawEnd + 1 < grid->rows() && grid->rowIsVisible(rawEnd + 1)) ++rawEnd;
                step = 1;
                break;
            case Qt::Key_Left:
            case Qt::Key_Right:
                break;
            default:
                return;
        }
        handled = true;
        const std::vector<int32_t> data = rowDataOf(grid);
        const KeySelection moved =
            basKeySelection(data, grid->fixedRows(), grid->row(), grid->rowSel(), rawEnd, step);
        if (!moved.empty()) selectRows(grid, moved.row, moved.rowSel);
    });
    return handled;
}

void basGridDeleteFiles(FlexGrid* grid, const toolkit::ImageList& images, int16_t iMode,
                        bool userSelection) {
    trapErrors("basDeleteFile", kForm, [&] {
        // Only a selection that the user made counts. A highlight that the program set when it
        // filled the grid (the first row after a build, the current cell after a move of the
        // window or a refill) marks a file nobody chose, and so does a single cell with
        // nothing highlighted, where the arrow keys left the current cell: neither is deleted
        // unasked.
        if (iMode == 0 &&
            (!userSelection || (grid->row() == grid->rowSel() && grid->col() == grid->colSel()))) {
            basBeep();
            takeFocus(grid);
            return;
        }
        {
            const GridRedrawOff redraw(grid);
            const std::vector<int32_t> data = rowDataOf(grid);
            if (iMode == 0) {
                // The rows are read before the first delete moves the current cell.
                const RowRange range{
                    std::max(std::min(grid->row(), grid->rowSel()), grid->fixedRows()),
                    std::max(grid->row(), grid->rowSel())};
                for (const int32_t r : basFileRowsIn(data, range)) {
                    const int32_t f = data[static_cast<size_t>(r)];
                    bool deleted = false;
                    basDeleteFileFromGrid(f, deleted);
                    if (deleted) showDeleted(grid, images, f, r);
                }
            } else {
                const std::vector<int32_t> deleted = basDeleteTickedFiles();
                if (!deleted.empty()) {
                    // The grid shows a screenful: look the deleted files up among its rows.
                    std::unordered_map<int32_t, int32_t> rowOfFile;
                    for (int32_t r = grid->fixedRows(); r < grid->rows(); ++r)
                        if (data[static_cast<size_t>(r)] >= 0)
                            rowOfFile.emplace(data[static_cast<size_t>(r)], r);
                    for (const int32_t f : deleted) {
                        const auto it = rowOfFile.find(f);
                        if (it != rowOfFile.end()) showDeleted(grid, images, f, it->second);
                    }
                }
            }
        }
        takeFocus(grid);
    });
}

void basGridOpenFile(FlexGrid* grid) {
    trapErrors("basOpenFile", kForm, [&] {
        takeFocus(grid);
        const int32_t f = selectedFileOrBeep(grid);
        if (f >= 0) basOpenListedFile(f);
    });
}

void basGridOpenDir(FlexGrid* grid, uintptr_t ownerWindow) {
    trapErrors("basOpenDir", kForm, [&] {
        const int32_t f = selectedFileOrBeep(grid);
        if (f < 0) return;
        basOpenListedFolder(f, ownerWindow);
        takeFocus(grid);
    });
}

}  // namespace varnick
