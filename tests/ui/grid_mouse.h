// The mouse on a grid, as a user uses it: a click or a drag on cells by their rows and columns.
#pragma once

#include <QPoint>
#include <QTest>

#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/twips.h"

namespace varnick::test {

using toolkit::FlexGrid;

// The middle of a cell, in pixels of the grid's viewport.
inline QPoint cellPoint(const FlexGrid* grid, int row, int col) {
    int x = 0;
    for (int c = 0; c < col; ++c) x += toolkit::px(grid->colWidth(c));
    return {x + toolkit::px(grid->colWidth(col)) / 2,
            toolkit::px(grid->rowPos(row)) + toolkit::px(grid->rowHeight(row)) / 2};
}

inline void clickCell(FlexGrid* grid, int row, int col, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(grid->viewport(), button, {}, cellPoint(grid, row, col));
}

inline void dragCells(FlexGrid* grid, int fromRow, int toRow, int col) {
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cellPoint(grid, fromRow, col));
    QTest::mouseMove(grid->viewport(), cellPoint(grid, toRow, col));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cellPoint(grid, toRow, col));
}

}  // namespace varnick::test
