// A grid addressed as the windows address theirs: rows and columns from 0, the first rows
// (and columns) fixed as headers, a current cell (Row, Col) and a selection end (RowSel,
// ColSel), texts by TextMatrix, and formatting that applies to the current cell. Sizes are in
// twips; rows scroll whole (TopRow is the first scrollable row shown).
//
// Behaviour the windows rely on:
// - making a cell current (setRow, setCol) collapses the selection to it;
// - a mouse press selects its cell and a drag extends the selection; Click is raised when the
//   button is released; a press on a fixed header row selects that whole column, one on a
//   fixed column the whole row; a grid whose header clicks select nothing
//   (setHeaderClicksSelect(false)) leaves its selection and current cell as they were on a
//   press on a header row and raises neither Click nor DblClick for it;
// - the arrow keys move the current cell; with Shift they (and PageUp and PageDown, within the
//   rows shown) move the selection's end instead, the current cell staying where it is;
// - a selection of several cells is highlighted, its current cell included; a lone current
//   cell is only framed;
// - a cell's tool tip shows while the mouse rests on the cell;
// - rowIsVisible reports a row that is shown at least in part;
// - with redraw off nothing is painted until it is switched on again.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <cstdint>
#include <vector>

namespace varnick::toolkit {

// Cell and picture alignment codes.
enum FlexAlign : int {
    flexAlignLeftTop = 0,
    flexAlignLeftCenter = 1,
    flexAlignLeftBottom = 2,
    flexAlignCenterTop = 3,
    flexAlignCenterCenter = 4,
    flexAlignCenterBottom = 5,
    flexAlignRightTop = 6,
    flexAlignRightCenter = 7,
    flexAlignRightBottom = 8,
    flexAlignGeneral = 9,  // texts left, numbers right, vertically centred
};

enum FlexScrollBars : int {
    flexScrollBarNone = 0,
    flexScrollBarHorizontal = 1,
    flexScrollBarVertical = 2,
    flexScrollBarBoth = 3,
};

// Key codes of keyUp: the classic virtual-key numbers (PageUp 33, PageDown 34, End 35,
// Home 36, arrows 37 to 40, letters and digits their upper-case character).
int vbKeyCode(int qtKey);

class FlexGrid : public QAbstractScrollArea {
    Q_OBJECT
  public:
    struct Cell {
        QString text;
        QPixmap picture;
        int pictureAlignment = flexAlignLeftTop;
        int alignment = -1;  // -1: the column's alignment
        QColor backColor;    // invalid: the grid's colour
        QColor foreColor;
        bool bold = false;
        bool strikeThrough = false;
        QString toolTip;  // shown while the mouse rests on the cell; none when empty
    };

    explicit FlexGrid(QWidget* parent = nullptr);

    int rows() const { return rows_; }
    void setRows(int rows);
    int cols() const { return cols_; }
    void setCols(int cols);
    int fixedRows() const { return fixedRows_; }
    void setFixedRows(int n);
    int fixedCols() const { return fixedCols_; }
    void setFixedCols(int n);

    // Columns, header texts, alignments and header widths from "|"-separated parts; a leading
    // "<", "^" or ">" aligns the column (and its header) left, centred or right.
    void setFormatString(const QString& format);

    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);
    void setToolTipMatrix(int row, int col, const QString& toolTip);
    const Cell& cell(int row, int col) const;

    int row() const { return row_; }
    int col() const { return col_; }
    int rowSel() const { return rowSel_; }
    int colSel() const { return colSel_; }
    void setRow(int row);  // collapses the selection to the new current cell
    void setCol(int col);  // likewise
    void setRowSel(int row);
    void setColSel(int col);

    // The current cell.
    QString text() const { return textMatrix(row_, col_); }
    void setText(const QString& text) { setTextMatrix(row_, col_, text); }
    void setCellPicture(const QPixmap& picture);
    bool cellHasPicture() const { return !cell(row_, col_).picture.isNull(); }
    void setCellPictureAlignment(int alignment);
    void setCellAlignment(int alignment);
    void setCellBackColor(const QColor& colour);
    void setCellForeColor(const QColor& colour);
    void setCellFontBold(bool bold);
    bool cellFontBold() const { return cell(row_, col_).bold; }
    void setCellFontStrikeThrough(bool strike);

    int rowHeight(int row) const;
    void setRowHeight(int row, int height);
    int colWidth(int col) const;
    void setColWidth(int col, int width);
    // The width that a column's cells leave for their text, between its margins (twips).
    int colTextWidth(int col) const;
    int colAlignment(int col) const;
    void setColAlignment(int col, int alignment);
    int32_t rowData(int row) const;
    void setRowData(int row, int32_t data);

    // Top of a row within the grid's client area, in twips (negative above the shown rows).
    int rowPos(int row) const;
    bool rowIsVisible(int row) const;
    int topRow() const { return topRow_; }
    void setTopRow(int row);
    bool redraw() const { return redraw_; }
    void setRedraw(bool on);
    int scrollBars() const { return scrollBars_; }
    void setScrollBars(int setting);

    // Whether a click on a fixed header row selects its column (the default) or nothing at all.
    void setHeaderClicksSelect(bool on) { headerClicksSelect_ = on; }

    // Empties every cell (texts, pictures, formats); rows, columns, sizes and row data stay.
    void clear();

  signals:
    void click();
    void dblClick();
    void keyUp(int keyCode, int shift);
    // Buttons: 1 left, 2 right, 4 middle; positions in twips within the client area.
    void mouseDown(int button, int shift, int x, int y);
    void mouseMove(int button, int shift, int x, int y);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    Cell& at(int row, int col);
    void checkRow(int row) const;
    void checkCol(int col) const;
    int rowTopPx(int row) const;
    int colLeftPx(int col) const;
    int fixedHeightPx() const;
    // The client area's size, also while the grid is hidden (its viewport follows only when
    // it is shown).
    int viewHeightPx() const;
    int viewWidthPx() const;
    int fixedWidthPx() const;
    int maxTopRow() const;
    // The cell under a point of the client area; false when there is none.
    bool cellAt(const QPoint& p, int& row, int& col) const;
    void extendSelectionTo(const QPoint& p);
    void ensureRowShown(int row);
    // The last row shown in full (the top row when none below it is).
    int lastRowShown() const;
    void updateScrollBars();
    void refresh();

    int rows_ = 0;
    int cols_ = 0;
    int fixedRows_ = 0;
    int fixedCols_ = 0;
    std::vector<Cell> cells_;      // rows_ x cols_, row-major
    std::vector<int> rowHeights_;  // twips
    std::vector<int32_t> rowData_;
    std::vector<int> colWidths_;  // twips
    std::vector<int> colAlignments_;
    std::vector<int> fixedAlignments_;
    int row_ = 1, col_ = 1, rowSel_ = 1, colSel_ = 1;
    int topRow_ = 1;
    int leftPx_ = 0;  // horizontal scroll offset of the scrollable columns
    int scrollBars_ = flexScrollBarBoth;
    bool redraw_ = true;
    bool selecting_ = false;
    bool headerClicksSelect_ = true;
    // The last press was on a header row of a grid whose header clicks select nothing.
    bool pressOnHeader_ = false;
    int defaultRowHeight_ = 0;
};

}  // namespace varnick::toolkit
