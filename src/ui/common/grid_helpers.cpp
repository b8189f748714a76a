#include "ui/common/grid_helpers.h"

#include <QLabel>
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/errors.h"
#include "common/results_grid.h"
#include "common/tables.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/image_list.h"
#include "platform/toolkit/twips.h"
#include "ui/common/results_grid_state.h"

namespace varnick {

using toolkit::FlexGrid;

namespace {

constexpr TrapStyle kMain = TrapStyle::ModMain;

// The most rows basDetermineMatchGridSize gives a grid while it measures (the row counts are
// 16-bit).
constexpr int kMaxMeasureRows = 32000;

// Notes the current cell and the selection end, and puts them back: the current row, the
// current column, then the selection ends, because making a cell current collapses the
// selection.
class KeepCurrentCell {
  public:
    explicit KeepCurrentCell(FlexGrid* grid)
        : grid_(grid),
          row_(grid->row()),
          col_(grid->col()),
          rowSel_(grid->rowSel()),
          colSel_(grid->colSel()) {}
    ~KeepCurrentCell() {
        try {
            grid_->setRow(row_);
            grid_->setCol(col_);
            grid_->setRowSel(rowSel_);
            grid_->setColSel(colSel_);
        } catch (const VbError&) {
            // The grid has no such cell any more; nothing to put back.
        }
    }
    KeepCurrentCell(const KeepCurrentCell&) = delete;
    KeepCurrentCell& operator=(const KeepCurrentCell&) = delete;

  private:
    FlexGrid* grid_;
    int row_, col_, rowSel_, colSel_;
};

void putPicture(FlexGrid* grid, const toolkit::ImageList& images, const char* key, int alignment) {
    grid->setCellPicture(images.picture(QString::fromLatin1(key)));
    grid->setCellPictureAlignment(alignment);
}

}  // namespace

GridRedrawOff::GridRedrawOff(FlexGrid* grid) : grid_(grid), redraw_(grid->redraw()) {
    grid_->setRedraw(false);
}

GridRedrawOff::~GridRedrawOff() {
    grid_->setRedraw(redraw_);
}

void basFlexCheckMark(int32_t lFileNum, const toolkit::ImageList& imgList, FlexGrid* grid,
                      int32_t lRow, int32_t lCol, int16_t iAction) {
    trapErrors("basFlexCheckMark", kMain, [&] {
        const GridRedrawOff redraw(grid);
        const KeepCurrentCell keep(grid);
        grid->setCol(lCol);
        grid->setRow(lRow);

        int32_t& flag = gFileInfo(fiTicked, lFileNum);
        const bool tick = iAction == 1 || (iAction == -1 && flag == 0);
        const bool untick = iAction == 0 || (iAction == -1 && flag == 1);
        if (!tick && !untick) return;

        if (gResultsView == rvTwoLines) {
            putPicture(grid, imgList, tick ? "BigTick1" : "BigUnTick1",
                       toolkit::flexAlignCenterBottom);
            // The lower half goes into the continuation row; an entry cut off by the grid's
            // end has none.
            if (lRow + 1 < grid->rows()) {
                grid->setRow(lRow + 1);
                putPicture(grid, imgList, tick ? "BigTick2" : "BigUnTick2",
                           toolkit::flexAlignCenterTop);
            }
        } else if (tick) {
            putPicture(grid, imgList, "SmallTick", toolkit::flexAlignCenterBottom);
        } else {
            putPicture(grid, imgList, "SmallUnTick", toolkit::flexAlignCenterTop);
        }
        flag = tick ? 1 : 0;
    });
}

void basSelectedRowArea(int32_t& lRow, int32_t& lTop, int32_t& lBottom, const FlexGrid* grid) {
    trapErrors("basSelectedRowArea", kMain, [&] {
        entryRowsOf([grid](int32_t r) { return grid->rowData(r); }, grid->rows(), grid->fixedRows(),
                    lRow, lTop, lBottom);
    });
}

void basDetermineMatchGridSize(FlexGrid* grid) {
    trapErrors("basDetermineMatchGridSize", kMain, [&] {
        const GridRedrawOff redraw(grid);
        // The count starts at row 1: the grid is measured scrolled back to it, as the keys
        // may have scrolled its rows.
        if (grid->rows() > grid->fixedRows()) grid->setTopRow(grid->fixedRows());
        if (grid->rows() < 2 || grid->rowIsVisible(grid->rows() - 1)) grid->setRows(100);
        // A grid tall enough to show every row gets more, so that the count below ends at a
        // row the grid cannot show.
        while (grid->rowIsVisible(grid->rows() - 1) && grid->rows() < kMaxMeasureRows)
            grid->setRows(std::min(grid->rows() * 2, kMaxMeasureRows));

        int count = 0;
        for (int r = 1; r < grid->rows() && grid->rowIsVisible(r); ++r) ++count;
        gVisibleRows = static_cast<int16_t>(count - 1);
        grid->setRows(gVisibleRows + 3);
    });
}

void basAutoSetGridWidth(FlexGrid* grid, int16_t iLastCol, QLabel* lblSizer,
                         int16_t iPictureColWidth) {
    trapErrors("basAutoSetGridWidth", kMain, [&] {
        const int cols = grid->cols();
        if (iLastCol < 0 || iLastCol >= cols) raise(errSubscript);
        std::vector<int> width(static_cast<size_t>(cols), 0);

        const GridRedrawOff redraw(grid);
        const int notedRow = grid->row();
        const int notedRowSel = grid->rowSel();
        QFont sizerFont = lblSizer->font();
        sizerFont.setFamily(grid->font().family());

        auto measureRow = [&](int r) {
            for (int c = 0; c < cols; ++c) {
                const FlexGrid::Cell& cell = grid->cell(r, c);
                int& w = width[static_cast<size_t>(c)];
                if (cell.picture.isNull()) {
                    sizerFont.setBold(cell.bold);
                    lblSizer->setFont(sizerFont);
                    lblSizer->setText(cell.text + QLatin1Char('X'));
                    lblSizer->adjustSize();
                    const int measured = toolkit::textWidth(sizerFont, lblSizer->text());
                    if (measured > w) w = measured;
                } else if (iPictureColWidth != -1) {
                    w = iPictureColWidth;
                }
            }
        };
        if (grid->rows() > 0) measureRow(0);
        for (int r = std::max(1, grid->topRow()); r < grid->rows() && grid->rowIsVisible(r); ++r)
            measureRow(r);

        const bool verticalBar = grid->scrollBars() == toolkit::flexScrollBarVertical ||
                                 grid->scrollBars() == toolkit::flexScrollBarBoth;
        const int available = toolkit::widthOf(grid) - (verticalBar ? 350 : 0);
        const int halfWhole = available / 2;  // the whole part, as the limit is tested
        const int half = static_cast<int>(std::nearbyint(available / 2.0));
        int total = 0;
        for (int c = 0; c < cols; ++c) {
            int& w = width[static_cast<size_t>(c)];
            if (w > halfWhole) w = half;
            if (w < 0) w = 0;
            if (c != iLastCol) total += w;
        }
        int& last = width[static_cast<size_t>(iLastCol)];
        last = available - total;
        if (last < 0) last = 100;

        for (int c = 0; c < cols; ++c) grid->setColWidth(c, width[static_cast<size_t>(c)]);
        if (grid->rows() >= 2) {
            // Whole rows selected again, the current row never a header row.
            const int firstData = std::min(grid->fixedRows(), grid->rows() - 1);
            grid->setRow(std::max(notedRow, firstData));
            grid->setCol(0);
            grid->setRowSel(std::max(notedRowSel, firstData));
            grid->setColSel(cols - 1);
        }
    });
}

QString basSizeColumnSample(int64_t largest) {
    constexpr qsizetype kMinDigits = 8;
    const qsizetype digits = QString::number(static_cast<qlonglong>(largest)).size();
    return QString(std::max(kMinDigits, digits), u'9');
}

}  // namespace varnick
