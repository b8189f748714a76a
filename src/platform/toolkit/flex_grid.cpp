/*
 * Draws and runs a scrolling grid of text and picture cells with fixed header rows and columns, a
 * current cell and a rectangular selection. Its signals carry numeric button, shift and key codes
 * and positions in twips. Cells are stored row-major in cells_ (rows_ times cols_), with row
 * heights, row data, column widths and alignments in parallel vectors, all sizes in twips and
 * converted to pixels for layout. Vertical scrolling moves by whole rows (topRow_ is the first
 * scrollable row shown) and horizontal scrolling by pixels (leftPx_). Setters end in refresh,
 * which recomputes the scroll bars and repaints unless redraw is off.
 */
#include "platform/toolkit/flex_grid.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolTip>
#include <algorithm>

#include "common/errors.h"
#include "platform/toolkit/twips.h"

namespace varnick::toolkit {

namespace {

constexpr int kDefaultColWidth = 960;  // twips
constexpr int kTextPadding = 3;        // pixels between a cell's edge and its text

// Bit mask: Shift 1, Ctrl 2, Alt 4; Ctrl+Shift gives 3.
int shiftOf(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
           (m & Qt::AltModifier ? 4 : 0);
}

// Bit mask: left 1, right 2, middle 4.
int buttonOf(Qt::MouseButtons b) {
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) |
           (b & Qt::MiddleButton ? 4 : 0);
}

Qt::Alignment qtAlignment(int code, const QString& text) {
    // General and out-of-range codes align on the text: " 42 " parses as a number and goes right,
    // other text (and the empty text used for pictures) goes left, both centred vertically.
    if (code == flexAlignGeneral || code < 0 || code > flexAlignRightBottom) {
        bool number = false;
        text.trimmed().toDouble(&number);
        return (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }
    static const Qt::Alignment horizontal[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static const Qt::Alignment vertical[3] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    // Other codes pack horizontal as code / 3 and vertical as code % 3, so code 5 gives
    // horizontal[1] (centre) and vertical[2] (bottom).
    return horizontal[code / 3] | vertical[code % 3];
}

}  // namespace

int vbKeyCode(int qtKey) {
    switch (qtKey) {
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        default:
            // Digits and letters keep their Qt value, which is their ASCII code; unmapped keys
            // give 0.
            if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) ||
                (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
                return qtKey;
            return 0;
    }
}

FlexGrid::FlexGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    // One text line plus 4 pixels, stored in twips like every row height.
    defaultRowHeight_ = twips(QFontMetrics(font()).height() + 4);
    // Tracking lets mouseMove be emitted while no button is held.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Columns and rows come first, because setFixedRows and setFixedCols raise an error for counts
    // above the current row and column counts.
    setCols(2);
    setRows(2);
    setFixedRows(1);
    setFixedCols(1);
    setScrollBars(flexScrollBarBoth);
}

// Shape ---------------------------------------------------------------------------------------

void FlexGrid::setRows(int rows) {
    if (rows < 0) varnick::raise(errInvalidCall);
    // Rows that are kept are moved as blocks of cols_ cells; going from 3 to 5 rows at 2 columns
    // moves 6 cells and adds 4 default ones.
    std::vector<Cell> cells(static_cast<size_t>(rows) * static_cast<size_t>(cols_));
    const int keep = std::min(rows, rows_);
    for (int r = 0; r < keep; ++r)
        std::move(cells_.begin() + static_cast<ptrdiff_t>(r) * cols_,
                  cells_.begin() + static_cast<ptrdiff_t>(r + 1) * cols_,
                  cells.begin() + static_cast<ptrdiff_t>(r) * cols_);
    cells_ = std::move(cells);
    // resize keeps the existing heights and gives new rows the default height.
    rowHeights_.resize(static_cast<size_t>(rows), defaultRowHeight_);
    rowData_.resize(static_cast<size_t>(rows), 0);
    rows_ = rows;
    if (fixedRows_ > rows_) fixedRows_ = rows_;
    // With zero rows the current row stays 0 rather than -1.
    const int lastRow = std::max(0, rows_ - 1);
    row_ = std::min(row_, lastRow);
    rowSel_ = std::min(rowSel_, lastRow);
    // Keeps topRow_ within the values the vertical bar can take.
    topRow_ = std::clamp(topRow_, fixedRows_, std::max(fixedRows_, maxTopRow()));
    refresh();
}

void FlexGrid::setCols(int cols) {
    if (cols < 0) varnick::raise(errInvalidCall);
    std::vector<Cell> cells(static_cast<size_t>(rows_) * static_cast<size_t>(cols));
    const int keep = std::min(cols, cols_);
    // The row stride changes, so each cell moves from r * cols_ + c to r * cols + c.
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < keep; ++c)
            cells[static_cast<size_t>(r * cols + c)] =
                std::move(cells_[static_cast<size_t>(r * cols_ + c)]);
    cells_ = std::move(cells);
    colWidths_.resize(static_cast<size_t>(cols), kDefaultColWidth);
    colAlignments_.resize(static_cast<size_t>(cols), flexAlignGeneral);
    // Header cells of new columns are centred; data cells align on their text.
    fixedAlignments_.resize(static_cast<size_t>(cols), flexAlignCenterCenter);
    cols_ = cols;
    if (fixedCols_ > cols_) fixedCols_ = cols_;
    const int lastCol = std::max(0, cols_ - 1);
    col_ = std::min(col_, lastCol);
    colSel_ = std::min(colSel_, lastCol);
    refresh();
}

void FlexGrid::setFixedRows(int n) {
    if (n < 0 || n > rows_) varnick::raise(errInvalidCall);
    fixedRows_ = n;
    // The first scrollable row shown can never be one of the header rows.
    topRow_ = std::max(topRow_, fixedRows_);
    refresh();
}

void FlexGrid::setFixedCols(int n) {
    if (n < 0 || n > cols_) varnick::raise(errInvalidCall);
    fixedCols_ = n;
    refresh();
}

void FlexGrid::setFormatString(const QString& format) {
    // Only the text before the first ';' counts; each '|'-separated part makes one column.
    const QStringList parts = format.section(QLatin1Char(';'), 0, 0).split(QLatin1Char('|'));
    setCols(static_cast<int>(parts.size()));
    const QFontMetrics metrics(font());
    for (int c = 0; c < cols_; ++c) {
        QString text = parts[c];
        int data = flexAlignGeneral;
        int header = flexAlignCenterCenter;
        // A leading '<', '^' or '>' sets the data and header alignment to left, centre or right;
        // "<Name|>Size" gives two columns, "Name" aligned left and "Size" aligned right.
        if (text.startsWith(QLatin1Char('<'))) data = header = flexAlignLeftCenter;
        if (text.startsWith(QLatin1Char('^'))) data = header = flexAlignCenterCenter;
        if (text.startsWith(QLatin1Char('>'))) data = header = flexAlignRightCenter;
        if (data != flexAlignGeneral || text.startsWith(QLatin1Char('^'))) text.remove(0, 1);
        colAlignments_[static_cast<size_t>(c)] = data;
        fixedAlignments_[static_cast<size_t>(c)] = header;
        // The part's text, without its prefix, becomes the header in row 0.
        if (rows_ > 0) at(0, c).text = text;
        // The width fits the header text plus padding on both sides and 2 more pixels.
        colWidths_[static_cast<size_t>(c)] =
            twips(metrics.horizontalAdvance(text) + 2 * kTextPadding + 2);
    }
    refresh();
}

// Cells ---------------------------------------------------------------------------------------

void FlexGrid::checkRow(int row) const {
    // Every cell and per-row accessor checks through these, so an index that is out of range
    // throws rather than reading past the vectors.
    if (row < 0 || row >= rows_) throw VbError(30009, "Invalid Row value");
}

void FlexGrid::checkCol(int col) const {
    if (col < 0 || col >= cols_) throw VbError(30010, "Invalid Column value");
}

FlexGrid::Cell& FlexGrid::at(int row, int col) {
    checkRow(row);
    checkCol(col);
    return cells_[static_cast<size_t>(row * cols_ + col)];
}

const FlexGrid::Cell& FlexGrid::cell(int row, int col) const {
    checkRow(row);
    checkCol(col);
    return cells_[static_cast<size_t>(row * cols_ + col)];
}

QString FlexGrid::textMatrix(int row, int col) const {
    return cell(row, col).text;
}

void FlexGrid::setTextMatrix(int row, int col, const QString& text) {
    at(row, col).text = text;
    refresh();
}

void FlexGrid::setToolTipMatrix(int row, int col, const QString& toolTip) {
    // No refresh, because a tooltip is read only when it is shown.
    at(row, col).toolTip = toolTip;
}

void FlexGrid::setRow(int row) {
    checkRow(row);
    // Setting the row collapses the selection onto the current cell, on the current column.
    row_ = rowSel_ = row;
    colSel_ = col_;
    refresh();
}

void FlexGrid::setCol(int col) {
    checkCol(col);
    col_ = colSel_ = col;
    rowSel_ = row_;
    refresh();
}

void FlexGrid::setRowSel(int row) {
    checkRow(row);
    // Only the far end of the selection moves; the current cell stays as the anchor.
    rowSel_ = row;
    refresh();
}

void FlexGrid::setColSel(int col) {
    checkCol(col);
    colSel_ = col;
    refresh();
}

void FlexGrid::setCellPicture(const QPixmap& picture) {
    // The cell formatting setters act on the current cell, so set Row and Col first; with no rows
    // or columns at throws.
    at(row_, col_).picture = picture;
    refresh();
}

void FlexGrid::setCellPictureAlignment(int alignment) {
    at(row_, col_).pictureAlignment = alignment;
    refresh();
}

void FlexGrid::setCellAlignment(int alignment) {
    at(row_, col_).alignment = alignment;
    refresh();
}

void FlexGrid::setCellBackColor(const QColor& colour) {
    at(row_, col_).backColor = colour;
    refresh();
}

void FlexGrid::setCellForeColor(const QColor& colour) {
    at(row_, col_).foreColor = colour;
    refresh();
}

void FlexGrid::setCellFontBold(bool bold) {
    at(row_, col_).bold = bold;
    refresh();
}

void FlexGrid::setCellFontStrikeThrough(bool strike) {
    at(row_, col_).strikeThrough = strike;
    refresh();
}

void FlexGrid::clear() {
    // Clears the text and formatting of every cell, header texts included; sizes, alignments and
    // row data stay.
    for (Cell& c : cells_) c = Cell();
    refresh();
}

// Rows and columns ----------------------------------------------------------------------------

int FlexGrid::rowHeight(int row) const {
    checkRow(row);
    return rowHeights_[static_cast<size_t>(row)];
}

void FlexGrid::setRowHeight(int row, int height) {
    checkRow(row);
    // A negative height is stored as 0, and paintRow skips rows of height 0, which hides them.
    rowHeights_[static_cast<size_t>(row)] = std::max(0, height);
    refresh();
}

int FlexGrid::colWidth(int col) const {
    checkCol(col);
    return colWidths_[static_cast<size_t>(col)];
}

int FlexGrid::colTextWidth(int col) const {
    // The width that is left once the padding on both sides is taken off, never below 0.
    return std::max(0, colWidth(col) - twips(2 * kTextPadding));
}

void FlexGrid::setColWidth(int col, int width) {
    checkCol(col);
    colWidths_[static_cast<size_t>(col)] = std::max(0, width);
    refresh();
}

int FlexGrid::colAlignment(int col) const {
    checkCol(col);
    return colAlignments_[static_cast<size_t>(col)];
}

void FlexGrid::setColAlignment(int col, int alignment) {
    checkCol(col);
    colAlignments_[static_cast<size_t>(col)] = alignment;
    refresh();
}

int32_t FlexGrid::rowData(int row) const {
    checkRow(row);
    return rowData_[static_cast<size_t>(row)];
}

void FlexGrid::setRowData(int row, int32_t data) {
    checkRow(row);
    // No refresh, because row data is never drawn.
    rowData_[static_cast<size_t>(row)] = data;
}

// Geometry ------------------------------------------------------------------------------------

int FlexGrid::viewHeightPx() const {
    int h = contentsRect().height();
    // isVisibleTo checks whether the bar is shown relative to the grid, so the result holds even
    // while the grid itself is hidden.
    if (horizontalScrollBar()->isVisibleTo(this)) h -= horizontalScrollBar()->height();
    return h;
}

int FlexGrid::viewWidthPx() const {
    int w = contentsRect().width();
    if (verticalScrollBar()->isVisibleTo(this)) w -= verticalScrollBar()->width();
    return w;
}

int FlexGrid::fixedHeightPx() const {
    int h = 0;
    for (int r = 0; r < std::min(fixedRows_, rows_); ++r)
        h += px(rowHeights_[static_cast<size_t>(r)]);
    return h;
}

int FlexGrid::fixedWidthPx() const {
    int w = 0;
    for (int c = 0; c < std::min(fixedCols_, cols_); ++c)
        w += px(colWidths_[static_cast<size_t>(c)]);
    return w;
}

// Fixed rows are measured from the top; e.g. 20 px rows, 1 fixed row, topRow_ 5: row 7 starts at
// 20 + 40 = 60. Rows above topRow_ get tops above the fixed part's bottom, where they are hidden.
int FlexGrid::rowTopPx(int row) const {
    if (row < fixedRows_) {
        int y = 0;
        for (int r = 0; r < row; ++r) y += px(rowHeights_[static_cast<size_t>(r)]);
        return y;
    }
    int y = fixedHeightPx();
    if (row >= topRow_) {
        for (int r = topRow_; r < row; ++r) y += px(rowHeights_[static_cast<size_t>(r)]);
    } else {
        for (int r = row; r < topRow_; ++r) y -= px(rowHeights_[static_cast<size_t>(r)]);
    }
    return y;
}

int FlexGrid::colLeftPx(int col) const {
    int x = 0;
    for (int c = 0; c < col; ++c) x += px(colWidths_[static_cast<size_t>(c)]);
    // Only scrollable columns shift left by the horizontal scroll offset.
    return col < fixedCols_ ? x : x - leftPx_;
}

int FlexGrid::rowPos(int row) const {
    checkRow(row);
    return twips(rowTopPx(row));
}

bool FlexGrid::rowIsVisible(int row) const {
    checkRow(row);
    // Rows scrolled above the top are hidden; a row whose top is inside the view counts as visible
    // even when it is cut off.
    if (row >= fixedRows_ && row < topRow_) return false;
    return rowTopPx(row) < viewHeightPx();
}

// The highest top row that still fills the view: starting from the last row, heights are added
// while they fit. With 100 px of room and 30 px rows, three rows fit, so the result is rows_ - 3.
int FlexGrid::maxTopRow() const {
    const int room = viewHeightPx() - fixedHeightPx();
    int used = 0;
    int top = rows_;
    while (top > fixedRows_) {
        const int h = px(rowHeights_[static_cast<size_t>(top - 1)]);
        if (used + h > room) break;
        used += h;
        --top;
    }
    // The result lies between fixedRows_ and the last row, and is fixedRows_ when there are no
    // scrollable rows.
    return std::max(fixedRows_, std::min(top, rows_ - 1));
}

void FlexGrid::setTopRow(int row) {
    checkRow(row);
    topRow_ = std::clamp(row, fixedRows_, std::max(fixedRows_, maxTopRow()));
    refresh();
}

void FlexGrid::setRedraw(bool on) {
    redraw_ = on;
    // With updates off the viewport does not repaint; switching them on again applies every change
    // made in between.
    viewport()->setUpdatesEnabled(on);
    if (on) refresh();
}

void FlexGrid::setScrollBars(int setting) {
    scrollBars_ = setting;
    updateScrollBars();
}

void FlexGrid::updateScrollBars() {
    const bool vertical = scrollBars_ & flexScrollBarVertical;
    const bool horizontal = scrollBars_ & flexScrollBarHorizontal;
    // AsNeeded shows a bar only while its range is not empty.
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    {
        // With the signals blocked, setting the range and value does not reach scrollContentsBy.
        const QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setRange(fixedRows_, maxTopRow());
        // The page step is about a quarter of the top positions: fixed 1 and maxTopRow 41 give 40
        // / 4 + 1 = 11 rows.
        verticalScrollBar()->setPageStep(std::max(1, maxTopRow() - fixedRows_) / 4 + 1);
        verticalScrollBar()->setValue(topRow_);
    }
    int total = 0;
    for (int w : colWidths_) total += px(w);
    {
        const QSignalBlocker block(horizontalScrollBar());
        // The horizontal range is in pixels: the width of all columns minus the width of the view.
        horizontalScrollBar()->setRange(0, std::max(0, total - viewWidthPx()));
        horizontalScrollBar()->setPageStep(std::max(1, viewWidthPx()));
        // Narrower columns shrink the maximum, so the offset is clamped to it.
        leftPx_ = std::min(leftPx_, horizontalScrollBar()->maximum());
        horizontalScrollBar()->setValue(leftPx_);
    }
    // The ranges were set with the bars' signals blocked, so the area has not shown or hidden
    // them for their new ranges: a bar needed no more (columns narrowed) would stay.
    QEvent layout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &layout);
}

void FlexGrid::refresh() {
    // With redraw off the scroll bars wait too: switching redraw on sets them once, rather than
    // once for every cell that a fill formats.
    if (!redraw_) return;
    updateScrollBars();
    viewport()->update();
}

void FlexGrid::scrollContentsBy(int, int) {
    // The vertical bar's value is a row index, so only the values are read and the pixel deltas
    // are ignored; the whole viewport repaints instead of shifting.
    topRow_ =
        std::clamp(verticalScrollBar()->value(), fixedRows_, std::max(fixedRows_, maxTopRow()));
    leftPx_ = horizontalScrollBar()->value();
    if (redraw_) viewport()->update();
}

void FlexGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes how many rows fit, so topRow_ is clamped again before the bars are set.
    topRow_ = std::clamp(topRow_, fixedRows_, std::max(fixedRows_, maxTopRow()));
    updateScrollBars();
}

// Row and column are searched for separately; each is -1 when the point misses, and the result is
// true only when both are found.
bool FlexGrid::cellAt(const QPoint& p, int& row, int& col) const {
    row = -1;
    for (int r = 0; r < rows_; ++r) {
        if (r >= fixedRows_ && r < topRow_) continue;
        const int top = rowTopPx(r);
        // Rows are laid out top-down, so once a row starts below the point no later row can hold
        // it.
        if (top > p.y()) break;
        if (p.y() < top + px(rowHeights_[static_cast<size_t>(r)])) {
            row = r;
            break;
        }
    }
    col = -1;
    for (int c = 0; c < cols_; ++c) {
        const int left = colLeftPx(c);
        const int w = px(colWidths_[static_cast<size_t>(c)]);
        if (c >= fixedCols_ && left + w <= fixedWidthPx())
            continue;  // scrolled under the fixed part
        if (p.x() >= left && p.x() < left + w) {
            col = c;
            break;
        }
    }
    return row >= 0 && col >= 0;
}

void FlexGrid::ensureRowShown(int row) {
    // Fixed rows are always shown.
    if (row < fixedRows_) return;
    if (row < topRow_) {
        setTopRow(row);
        return;
    }
    // Advances one row at a time until the row's bottom fits or the grid can scroll no further;
    // the refresh then moves the bar to match.
    while (topRow_ < maxTopRow() &&
           rowTopPx(row) + px(rowHeights_[static_cast<size_t>(row)]) > viewHeightPx())
        ++topRow_;
    refresh();
}

// Painting ------------------------------------------------------------------------------------

void FlexGrid::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& pal = palette();
    // Space to the right of or below the last cells shows the window colour.
    painter.fillRect(viewport()->rect(), pal.color(QPalette::Window));
    const int height = viewport()->height();
    const int width = viewport()->width();
    // The selection spans from the current cell to the selection end, in either order.
    const int rowLo = std::min(row_, rowSel_), rowHi = std::max(row_, rowSel_);
    const int colLo = std::min(col_, colSel_), colHi = std::max(col_, colSel_);
    const bool severalSelected = rowLo != rowHi || colLo != colHi;
    const QFont base = font();

    auto paintRow = [&](int r) {
        const int top = rowTopPx(r);
        const int h = px(rowHeights_[static_cast<size_t>(r)]);
        if (h <= 0) return;
        // Scrollable columns first, so that the fixed ones stay on top of them.
        for (int i = 0; i < cols_; ++i) {
            // Rotating by fixedCols_ visits the scrollable columns first; at 4 columns with 1
            // fixed, the order is 1, 2, 3, 0.
            const int c = (i + fixedCols_) % cols_;
            const int w = px(colWidths_[static_cast<size_t>(c)]);
            if (w <= 0) continue;
            const int left = colLeftPx(c);
            if (left >= width) continue;
            if (c >= fixedCols_ && left + w <= fixedWidthPx()) continue;
            const QRect rect(left, top, w, h);
            const Cell& cell = cells_[static_cast<size_t>(r * cols_ + c)];
            const bool fixed = r < fixedRows_ || c < fixedCols_;
            // The current cell shows as selected too when it is part of a larger selection;
            // alone it is only framed.
            const bool selected = !fixed && r >= rowLo && r <= rowHi && c >= colLo && c <= colHi &&
                                  (severalSelected || !(r == row_ && c == col_));
            // Fixed cells use the button colours and data cells the base colours; a cell's own
            // colours override these, and selection overrides both. Fixed cells are never
            // highlighted.
            QColor back = fixed ? pal.color(QPalette::Button) : pal.color(QPalette::Base);
            QColor fore = pal.color(fixed ? QPalette::ButtonText : QPalette::Text);
            if (cell.backColor.isValid()) back = cell.backColor;
            if (cell.foreColor.isValid()) fore = cell.foreColor;
            if (selected) {
                back = pal.color(QPalette::Highlight);
                fore = pal.color(QPalette::HighlightedText);
            }
            painter.save();
            // Each cell is clipped to its rectangle, so text and pictures never spill into its
            // neighbours.
            painter.setClipRect(rect, Qt::IntersectClip);
            painter.fillRect(rect, back);
            painter.setPen(fixed ? pal.color(QPalette::Dark) : pal.color(QPalette::Midlight));
            // Only the right and bottom edges are drawn; each cell's left and top edges come from
            // its neighbours' lines.
            painter.drawLine(rect.topRight(), rect.bottomRight());
            painter.drawLine(rect.bottomLeft(), rect.bottomRight());
            if (!cell.picture.isNull()) {
                const Qt::Alignment a = qtAlignment(cell.pictureAlignment, QString());
                QRect pic(QPoint(), cell.picture.size());
                const QRect inner = rect.adjusted(0, 0, -1, -1);
                // inner leaves out the grid lines; centred in a 100 px wide cell, a 16 px picture
                // starts at left + (99 - 16) / 2 = left + 41.
                pic.moveLeft(a & Qt::AlignRight ? inner.right() - pic.width() + 1
                             : a & Qt::AlignHCenter
                                 ? inner.left() + (inner.width() - pic.width()) / 2
                                 : inner.left());
                pic.moveTop(a & Qt::AlignBottom ? inner.bottom() - pic.height() + 1
                            : a & Qt::AlignVCenter
                                ? inner.top() + (inner.height() - pic.height()) / 2
                                : inner.top());
                painter.drawPixmap(pic.topLeft(), cell.picture);
            }
            if (!cell.text.isEmpty()) {
                QFont f = base;
                f.setBold(cell.bold);
                f.setStrikeOut(cell.strikeThrough);
                painter.setFont(f);
                painter.setPen(fore);
                // A negative cell alignment falls back to the header alignment in fixed rows and
                // to the column alignment in other rows.
                const int code = cell.alignment >= 0 ? cell.alignment
                                 : r < fixedRows_    ? fixedAlignments_[static_cast<size_t>(c)]
                                                     : colAlignments_[static_cast<size_t>(c)];
                painter.drawText(rect.adjusted(kTextPadding, 0, -kTextPadding, -1),
                                 qtAlignment(code, cell.text) | Qt::TextSingleLine, cell.text);
            }
            // The dotted frame marks the current cell only while the grid has the focus.
            if (r == row_ && c == col_ && hasFocus()) {
                painter.setPen(QPen(fore, 1, Qt::DotLine));
                painter.drawRect(rect.adjusted(1, 1, -2, -2));
            }
            painter.restore();
        }
    };
    for (int r = 0; r < fixedRows_; ++r) paintRow(r);
    // Scrollable rows can start above the bottom of the fixed rows, so the clip keeps them from
    // painting over the header.
    painter.setClipRect(QRect(0, fixedHeightPx(), width, height));
    for (int r = topRow_; r < rows_ && rowTopPx(r) < height; ++r) paintRow(r);
}

bool FlexGrid::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    int r = 0, c = 0;
    // The event is taken in both branches, so the base class shows no tooltip of its own.
    if (cellAt(help->pos(), r, c) && !cell(r, c).toolTip.isEmpty()) {
        QToolTip::showText(help->globalPos(), cell(r, c).toolTip, viewport());
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

// Mouse and keys ------------------------------------------------------------------------------

void FlexGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        int r = 0, c = 0;
        pressOnHeader_ = false;
        if (cellAt(p, r, c)) {
            // With header clicks off, the press only sets pressOnHeader_, so the release raises no
            // click.
            if (r < fixedRows_ && !headerClicksSelect_) {
                pressOnHeader_ = true;  // the selection and the current cell stay
            } else if (r < fixedRows_ && c >= fixedCols_ && rows_ > fixedRows_) {
                // A header cell over a scrollable column selects that column from the first
                // scrollable row to the last; a fixed cell in a scrollable row (next branch)
                // selects that row.
                row_ = fixedRows_, rowSel_ = rows_ - 1, col_ = colSel_ = c;  // whole column
            } else if (c < fixedCols_ && r >= fixedRows_ && cols_ > fixedCols_) {
                row_ = rowSel_ = r, col_ = fixedCols_, colSel_ = cols_ - 1;  // whole row
            } else if (r >= fixedRows_ && c >= fixedCols_) {
                row_ = rowSel_ = r, col_ = colSel_ = c;
                selecting_ = true;
            }
            refresh();
        }
    }
    // mouseDown is emitted for every button and every point, including points outside the cells.
    emit mouseDown(buttonOf(event->button()), shiftOf(event->modifiers()), twips(p.x()),
                   twips(p.y()));
}

void FlexGrid::extendSelectionTo(const QPoint& p) {
    int r = 0, c = 0;
    // The point is clamped inside the viewport and below the fixed rows, so a drag past an edge
    // picks the edge cell.
    const QPoint inside(std::clamp(p.x(), 0, viewport()->width() - 1),
                        std::clamp(p.y(), fixedHeightPx(), viewport()->height() - 1));
    if (!cellAt(inside, r, c)) {
        // A point below the last row extends to the last row; a point beside every column keeps
        // the current column end.
        if (inside.y() >= rowTopPx(rows_ - 1)) r = rows_ - 1;
        if (c < 0) c = colSel_;
        if (r < 0) return;
    }
    // The selection's end never enters the fixed rows or columns.
    rowSel_ = std::max(r, fixedRows_);
    colSel_ = std::max(c, fixedCols_);
    refresh();
}

void FlexGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Only a drag that started on a data cell extends the selection.
    if (selecting_ && (event->buttons() & Qt::LeftButton)) extendSelectionTo(p);
    emit mouseMove(buttonOf(event->buttons()), shiftOf(event->modifiers()), twips(p.x()),
                   twips(p.y()));
}

void FlexGrid::mouseReleaseEvent(QMouseEvent* event) {
    // Releases of other buttons raise no click.
    if (event->button() != Qt::LeftButton) return;
    selecting_ = false;
    if (!pressOnHeader_) emit click();
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends a double-click event instead of a second press, so the press handling runs again
    // before dblClick is emitted.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton && !pressOnHeader_) emit dblClick();
}

int FlexGrid::lastRowShown() const {
    // The last row that is shown in full, but never less than topRow_, even when that row is cut
    // off.
    int last = topRow_;
    for (int r = topRow_ + 1;
         r < rows_ && rowTopPx(r) + px(rowHeights_[static_cast<size_t>(r)]) <= viewHeightPx(); ++r)
        last = r;
    return last;
}

void FlexGrid::keyPressEvent(QKeyEvent* event) {
    // With Shift the keys move the selection's end; the current cell stays.
    const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
    int r = extend ? rowSel_ : row_, c = extend ? colSel_ : col_;
    switch (event->key()) {
        case Qt::Key_Up:
            // The clamps keep the movement within data cells; Up never enters the fixed rows.
            r = std::max(fixedRows_, r - 1);
            break;
        case Qt::Key_Down:
            r = std::min(rows_ - 1, r + 1);
            break;
        case Qt::Key_Left:
            c = std::max(fixedCols_, c - 1);
            break;
        case Qt::Key_Right:
            c = std::min(cols_ - 1, c + 1);
            break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Without Shift the scroll area pages the vertical bar, which moves topRow_ through
            // scrollContentsBy and leaves the current cell where it is.
            if (!extend || rows_ <= fixedRows_) {
                QAbstractScrollArea::keyPressEvent(event);
                return;
            }
            // Within the rows shown.
            r = event->key() == Qt::Key_PageUp ? topRow_ : lastRowShown();
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    // With no rows, Down gives min(-1, r + 1) = -1, so nothing changes.
    if (r < 0 || c < 0) return;
    if (extend) {
        rowSel_ = r;
        colSel_ = c;
    } else {
        row_ = rowSel_ = r;
        col_ = colSel_ = c;
    }
    // The moved end is scrolled into view before the repaint.
    ensureRowShown(r);
    refresh();
}

void FlexGrid::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat releases are skipped, so a held key raises one keyUp, when it is released.
    if (event->isAutoRepeat()) return;
    emit keyUp(vbKeyCode(event->key()), shiftOf(event->modifiers()));
}

}  // namespace varnick::toolkit
