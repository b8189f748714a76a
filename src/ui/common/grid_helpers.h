// Helpers that the windows use on their grids: the tick of a file in the results grid, the
// rows of one file's entry, the number of rows the results grid shows at once, and column
// widths fitted to the texts shown.
//
// Each switches the grid's redrawing off while it works and puts the previous setting back,
// so that a grid filled row by row is painted once.
#pragma once

#include <cstdint>

class QLabel;
class QString;

namespace varnick {

namespace toolkit {
class FlexGrid;
class ImageList;
}  // namespace toolkit

// Switches a grid's redrawing off for its lifetime and puts the previous setting back, so that
// a grid changed cell by cell is painted once.
class GridRedrawOff {
  public:
    explicit GridRedrawOff(toolkit::FlexGrid* grid);
    ~GridRedrawOff();
    GridRedrawOff(const GridRedrawOff&) = delete;
    GridRedrawOff& operator=(const GridRedrawOff&) = delete;

  private:
    toolkit::FlexGrid* grid_;
    bool redraw_;
};

// Ticks (iAction 1), unticks (0) or toggles (-1) the tick of file lFileNum and draws the tick
// picture in column lCol of the file's first row lRow (and of the row below in the two-line
// view). A toggle of a tick flag other than 0 or 1 changes and draws nothing. The grid's
// current cell and selection are the same afterwards.
void basFlexCheckMark(int32_t lFileNum, const toolkit::ImageList& imgList, toolkit::FlexGrid* grid,
                      int32_t lRow, int32_t lCol, int16_t iAction);

// The rows of the entry that shows row lRow: lRow moves to the entry's first row, lTop and
// lBottom are its first and last row. A row that shows no file (the header included) gives
// -1 and -1 and leaves lRow alone.
void basSelectedRowArea(int32_t& lRow, int32_t& lTop, int32_t& lBottom,
                        const toolkit::FlexGrid* grid);

// Measures how many data rows the grid shows at once into gVisibleRows (that count less one)
// and gives the grid gVisibleRows + 3 rows. The grid is scrolled back to its first data row
// first, so that the count from row 1 is the count of a full screen.
void basDetermineMatchGridSize(toolkit::FlexGrid* grid);

// Column widths from the header and the rows shown: each column as wide as its widest text
// (plus the width of "X"), at most half the grid's width; a column of pictures
// iPictureColWidth wide unless that is -1; column iLastCol takes the width left over. The
// sizer label measures the texts in the grid's font.
void basAutoSetGridWidth(toolkit::FlexGrid* grid, int16_t iLastCol, QLabel* lblSizer,
                         int16_t iPictureColWidth);

// The text that a column of file sizes is measured with: as many nines as the largest size
// shown has digits, eight at least, so that no digit of a size is cut off.
QString basSizeColumnSample(int64_t largest);

}  // namespace varnick
