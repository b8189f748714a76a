// The grid helpers on grids built by hand: the rows of an entry, ticks and their pictures,
// the number of rows a grid shows, and column widths fitted to the texts.
#include <gtest/gtest.h>

#include <QLabel>
#include <vector>

#include "common/results_grid.h"
#include "common/tables.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/image_list.h"
#include "platform/toolkit/twips.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"
#include "ui/common/grid_helpers.h"
#include "ui/common/results_grid_state.h"

namespace varnick {
namespace {

using toolkit::FlexGrid;

// A results grid: the header row, then one row per row-data value.
void fillRows(FlexGrid& grid, const std::vector<int32_t>& rowData) {
    // One row is added for the header, row 0, which gets no row data. Resetting the row count lets
    // one grid be reused across cases.
    grid.setRows(static_cast<int>(rowData.size()) + 1);
    for (size_t i = 0; i < rowData.size(); ++i)
        grid.setRowData(static_cast<int>(i) + 1, rowData[i]);
}

// The row is moved up over continuation rows to the first row of its entry, and top and bottom
// span that entry. For {5, C, 7, C, N, N}, row 4 gives 3, 3 and 4. A no-file row, the header, or a
// continuation row directly under the header keeps its row and gives -1 and -1.
TEST(SelectedRowArea, FindsTheRowsOfOneEntry) {
    const int32_t C = rdContinuation, N = rdNoFile;
    struct Case {
        const char* what;
        std::vector<int32_t> rowData;  // rows 1, 2, ...
        int32_t row;
        int32_t expectRow, expectTop, expectBottom;
    };
    const Case cases[] = {
        {"first row of a two-line entry", {5, C, 7, C, N, N}, 1, 1, 1, 2},
        {"continuation row moves up", {5, C, 7, C, N, N}, 2, 1, 1, 2},
        {"last entry stops before the rows without files", {5, C, 7, C, N, N}, 4, 3, 3, 4},
        {"row without a file", {5, C, 7, C, N, N}, 5, 5, -1, -1},
        {"entry ending at the grid's last row", {5, C, 7, C}, 4, 3, 3, 4},
        {"one-line entries", {1, 2, 3}, 2, 2, 2, 2},
        {"one-line entry at the last row", {1, 2, 3}, 3, 3, 3, 3},
        {"file index 0 is a file", {0, C, 4}, 2, 1, 1, 2},
        {"the header row shows no file", {5, C}, 0, 0, -1, -1},
        {"a continuation under the header is not followed into it", {C, 4}, 1, 1, -1, -1},
    };
    FlexGrid grid;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillRows(grid, c.rowData);
        // Top and bottom are seeded with 99 so that a value left unwritten shows in the check.
        int32_t row = c.row, top = 99, bottom = 99;
        basSelectedRowArea(row, top, bottom, &grid);
        EXPECT_EQ(row, c.expectRow);
        EXPECT_EQ(top, c.expectTop);
        EXPECT_EQ(bottom, c.expectBottom);
    }
}

// The file table holds 10 entries. Rows 1 to 2 are file 4, rows 3 to 4 are file 5, and row 5 has
// no file.
class FlexCheckMark : public ::testing::Test {
  protected:
    void SetUp() override {
        basRedimFilesArrays(10, false);
        gNumFiles = 10;
        fillRows(grid, {4, rdContinuation, 5, rdContinuation, rdNoFile});
        grid.setCols(3);
    }
    // The key of the picture in a cell, "" for none.
    QString pictureAt(int row, int col) const {
        const QPixmap& shown = grid.cell(row, col).picture;
        if (shown.isNull()) return {};
        for (const char* key :
             {"SmallTick", "SmallUnTick", "BigTick1", "BigTick2", "BigUnTick1", "BigUnTick2"})
            if (images.picture(QString::fromLatin1(key)).toImage() == shown.toImage())
                return QString::fromLatin1(key);
        return QStringLiteral("?");
    }

    test::TestHome home;
    test::ScriptedMessageService messages;
    toolkit::ImageList images{"SmallTick", "SmallUnTick", "BigTick1",
                              "BigTick2",  "BigUnTick1",  "BigUnTick2"};
    FlexGrid grid;
};

// Action 1 ticks, 0 unticks and -1 toggles; 2 does nothing. A flag of 7 is not toggled, but 1 or 0
// overwrite it. In the one-line view, only the file row gets a picture. In the two-line view, the
// continuation row gets the lower half, aligned to the top.
TEST_F(FlexCheckMark, SetsTheFlagAndDrawsThePictureOfTheView) {
    struct Case {
        int16_t view;
        int32_t flagBefore;
        int16_t action;
        int32_t flagAfter;
        const char* top;  // picture in the file's row ("" = untouched)
        int topAlign;
        const char* bottom;  // picture in the continuation row
    };
    const Case cases[] = {
        {rvOneLine, 0, 1, 1, "SmallTick", toolkit::flexAlignCenterBottom, ""},
        {rvOneLine, 1, 0, 0, "SmallUnTick", toolkit::flexAlignCenterTop, ""},
        {rvOneLine, 0, -1, 1, "SmallTick", toolkit::flexAlignCenterBottom, ""},
        {rvOneLine, 1, -1, 0, "SmallUnTick", toolkit::flexAlignCenterTop, ""},
        {rvOneLine, 0, 0, 0, "SmallUnTick", toolkit::flexAlignCenterTop, ""},  // drawn again
        {rvOneLine, 7, -1, 7, "", 0, ""},  // a stray flag is neither toggled nor drawn
        {rvOneLine, 7, 1, 1, "SmallTick", toolkit::flexAlignCenterBottom, ""},
        {rvOneLine, 7, 0, 0, "SmallUnTick", toolkit::flexAlignCenterTop, ""},
        {rvOneLine, 0, 2, 0, "", 0, ""},  // not an action
        {rvTwoLines, 0, 1, 1, "BigTick1", toolkit::flexAlignCenterBottom, "BigTick2"},
        {rvTwoLines, 1, -1, 0, "BigUnTick1", toolkit::flexAlignCenterBottom, "BigUnTick2"},
        {rvTwoLines, 7, -1, 7, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "view " << c.view << " flag " << c.flagBefore << " action " << c.action);
        // Clearing the cells before each case keeps pictures from earlier cases out of the checks.
        grid.clear();
        gResultsView = c.view;
        gFileInfo(fiTicked, 5) = c.flagBefore;
        // Draws file 5 in row 3, column 0, with the given action.
        basFlexCheckMark(5, images, &grid, 3, 0, c.action);
        EXPECT_EQ(gFileInfo(fiTicked, 5), c.flagAfter);
        EXPECT_EQ(pictureAt(3, 0), QString::fromLatin1(c.top));
        if (*c.top) {
            EXPECT_EQ(grid.cell(3, 0).pictureAlignment, c.topAlign);
        }
        EXPECT_EQ(pictureAt(4, 0), QString::fromLatin1(c.bottom));
        if (*c.bottom) {
            EXPECT_EQ(grid.cell(4, 0).pictureAlignment, toolkit::flexAlignCenterTop);
        }
        EXPECT_TRUE(pictureAt(1, 0).isEmpty());  // no other entry is touched
    }
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(FlexCheckMark, TogglingTwiceRestoresAndTheSelectionStays) {
    gResultsView = rvTwoLines;
    gFileInfo(fiTicked, 4) = 0;
    grid.setRow(3);
    grid.setCol(1);
    grid.setRowSel(5);
    grid.setColSel(2);
    // Redraw is switched on first, so the check at the end shows it is restored after drawing.
    grid.setRedraw(true);
    basFlexCheckMark(4, images, &grid, 1, 0, -1);
    EXPECT_EQ(pictureAt(1, 0), QStringLiteral("BigTick1"));
    basFlexCheckMark(4, images, &grid, 1, 0, -1);
    EXPECT_EQ(gFileInfo(fiTicked, 4), 0);
    EXPECT_EQ(pictureAt(1, 0), QStringLiteral("BigUnTick1"));
    EXPECT_EQ(pictureAt(2, 0), QStringLiteral("BigUnTick2"));
    EXPECT_EQ(grid.row(), 3);
    EXPECT_EQ(grid.col(), 1);
    EXPECT_EQ(grid.rowSel(), 5);
    EXPECT_EQ(grid.colSel(), 2);
    EXPECT_TRUE(grid.redraw());
}

TEST_F(FlexCheckMark, AnEntryCutOffAtTheGridsEndGetsItsUpperHalfOnly) {
    gResultsView = rvTwoLines;
    // Row 5 is the grid's last row, so an entry starting there has no continuation row.
    grid.setRowData(5, 6);  // the last row begins an entry whose second row is not there
    gFileInfo(fiTicked, 6) = 0;
    basFlexCheckMark(6, images, &grid, 5, 0, 1);
    EXPECT_EQ(gFileInfo(fiTicked, 6), 1);
    EXPECT_EQ(pictureAt(5, 0), QStringLiteral("BigTick1"));
    // No row is added for the missing lower half; the grid keeps its header plus five rows.
    EXPECT_EQ(grid.rows(), 6);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(FlexCheckMark, AFileOutsideTheTableIsReportedAndDrawsNothing) {
    gResultsView = rvOneLine;
    // File 11 lies beyond the 10 entries of the table, so the error is reported under the
    // procedure's name.
    basFlexCheckMark(11, images, &grid, 1, 0, 1);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_NE(messages.messages()[0].prompt.find("'basFlexCheckMark'"), std::string::npos);
    EXPECT_TRUE(pictureAt(1, 0).isEmpty());
}

// A grid without a frame or scroll bars whose client area is exactly so many default rows
// high (the header included).
void sizeInRows(FlexGrid& grid, double rows) {
    // With no frame or scroll bars, the widget height is the client height. The row height is
    // given in twips and converted to pixels.
    grid.setFrameShape(QFrame::NoFrame);
    grid.setScrollBars(toolkit::flexScrollBarNone);
    const int rowPx = toolkit::px(grid.rowHeight(0));
    grid.resize(300, static_cast<int>(rows * rowPx));
}

// The visible data rows are counted into gVisibleRows, and the grid is left with three more rows,
// scrolled to row 1 and redrawing. A height of 21 rows gives 19 and 22 rows, 21.5 gives 20, and
// 151 gives 149.
TEST(DetermineMatchGridSize, CountsTheRowsTheGridShows) {
    test::TestHome home;
    struct Case {
        const char* what;
        double heightInRows;  // the header included
        int rowsBefore;
        int16_t visibleRows;
        int topRow = 1;  // the first data row shown before the measure
    };
    const Case cases[] = {
        {"20 data rows shown", 21, 2, 19},
        {"a grid of one row is given rows to measure", 21, 1, 19},
        {"a grid whose last row shows is given rows to measure", 21, 10, 19},
        {"a grid with rows to spare", 21, 50, 19},
        {"a row shown in part counts", 21.5, 2, 20},
        {"taller than 100 rows: the count still ends", 151, 2, 149},
        // The keys scrolled the grid's own rows: it is measured from its first row again.
        {"a grid scrolled by its spare rows", 21, 22, 19, 2},
        {"a grid scrolled far down", 21, 60, 19, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlexGrid grid;
        grid.setRows(c.rowsBefore);
        sizeInRows(grid, c.heightInRows);
        if (c.topRow > 1) {
            // The assertion makes sure the case really starts scrolled.
            grid.setTopRow(c.topRow);
            ASSERT_EQ(grid.topRow(), c.topRow);
        }
        basDetermineMatchGridSize(&grid);
        EXPECT_EQ(grid.topRow(), 1);
        EXPECT_EQ(gVisibleRows, c.visibleRows);
        EXPECT_EQ(grid.rows(), c.visibleRows + 3);
        EXPECT_TRUE(grid.redraw());
    }
}

// At 400 pixels wide the grid is 6000 twips. The header texts are " ", "Directory", "Recurse" and
// "File Types"; the label is kept hidden.
class AutoSetGridWidth : public ::testing::Test {
  protected:
    void SetUp() override {
        grid.setFrameShape(QFrame::NoFrame);
        grid.setScrollBars(toolkit::flexScrollBarNone);
        grid.resize(400, 200);  // 6000 twips
        grid.setFormatString(QStringLiteral(" |<Directory|Recurse|File Types"));
        sizer.hide();
    }
    // The expected column width is the text plus one "X", in the grid's font. It is in the units
    // colWidth uses, since the tests compare the two directly.
    int measured(const QString& text, bool bold = false) const {
        QFont font = grid.font();
        font.setBold(bold);
        return toolkit::textWidth(font, text + QLatin1Char('X'));
    }
    // Appends a row with the SmallPlus picture in column 0 and texts in columns 1 to 3, and leaves
    // the new row current.
    void addRow(const QString& dir, const QString& recurse, const QString& types) {
        const int r = grid.rows();
        grid.setRows(r + 1);
        grid.setRow(r);
        grid.setCol(0);
        grid.setCellPicture(toolkit::programPicture(QStringLiteral("SmallPlus")));
        grid.setTextMatrix(r, 1, dir);
        grid.setTextMatrix(r, 2, recurse);
        grid.setTextMatrix(r, 3, types);
    }
    test::TestHome home;
    test::ScriptedMessageService messages;
    FlexGrid grid;
    QLabel sizer;
};

TEST_F(AutoSetGridWidth, ColumnsFitTheirTextsAndTheLastColumnTakesTheRest) {
    grid.setRows(1);
    addRow(QStringLiteral("/home/user/Music"), QStringLiteral("YES"), QStringLiteral("Music"));
    addRow(QStringLiteral("/srv"), QStringLiteral("No"), QStringLiteral("*.jpg;*.png"));
    grid.setRow(2);
    grid.setRowSel(2);
    basAutoSetGridWidth(&grid, 1, &sizer, 444);

    EXPECT_EQ(grid.colWidth(0), 444);  // the pictures' width replaces the header's text
    EXPECT_EQ(grid.colWidth(2), measured(QStringLiteral("Recurse")));
    EXPECT_EQ(grid.colWidth(3), measured(QStringLiteral("*.jpg;*.png")));
    // Column 1 takes the rest: 6000 minus 444, minus the widths of columns 2 and 3.
    EXPECT_EQ(grid.colWidth(1), 6000 - 444 - grid.colWidth(2) - grid.colWidth(3));
    // The noted row is current again, selected across the whole row.
    EXPECT_EQ(grid.row(), 2);
    EXPECT_EQ(grid.col(), 0);
    EXPECT_EQ(grid.rowSel(), 2);
    EXPECT_EQ(grid.colSel(), 3);
    EXPECT_TRUE(grid.redraw());
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(AutoSetGridWidth, WideColumnsAreHalvedAndTheLastColumnKeepsAMinimum) {
    struct Case {
        const char* what;
        QString types;   // the text of column 3
        int scrollBars;  // the grid's setting
        int16_t pictureWidth;
        int expectTypes;  // -1: measured
        int expectDirectory;
    };
    const QString wide(200, QLatin1Char('W'));
    // The 200-W text is cut to half the width: 6000 / 2 = 3000. A vertical bar, or both bars,
    // first takes 350, so (6000 - 350) / 2 = 2825. With a picture width of 2990 the other columns
    // overrun, and Directory gets 100. A width of -1 measures column 0 by its header text.
    const Case cases[] = {
        {"a wide column gets exactly half", wide, toolkit::flexScrollBarNone, 444, 3000, -1},
        {"a vertical scroll bar takes 350", wide, toolkit::flexScrollBarVertical, 444, 2825, -1},
        {"so do both bars", wide, toolkit::flexScrollBarBoth, 444, 2825, -1},
        {"the others need more than there is", wide, toolkit::flexScrollBarNone, 2990, 3000, 100},
        {"pictures measured by their texts", QStringLiteral("*.jpg;*.jpeg;*.png"),
         toolkit::flexScrollBarNone, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting to the header row drops the previous case's row.
        grid.setRows(1);
        addRow(QStringLiteral("/data"), QStringLiteral("YES"), c.types);
        grid.setScrollBars(c.scrollBars);
        basAutoSetGridWidth(&grid, 1, &sizer, c.pictureWidth);
        const int available = c.scrollBars == toolkit::flexScrollBarNone ? 6000 : 5650;
        const int types = c.expectTypes >= 0 ? c.expectTypes : measured(c.types);
        EXPECT_EQ(grid.colWidth(3), types);
        const int picture = c.pictureWidth >= 0 ? c.pictureWidth : measured(QStringLiteral(" "));
        EXPECT_EQ(grid.colWidth(0), picture);
        const int rest = available - picture - measured(QStringLiteral("Recurse")) - types;
        EXPECT_EQ(grid.colWidth(1), c.expectDirectory >= 0 ? c.expectDirectory : rest);
    }
}

// Row 39 is off screen, so its long text is ignored. Row 2's "*.mp3" is narrower than the header
// "File Types", so the header sets the width. Starting on the header row, row 1 becomes current
// and is selected up to column 3.
TEST_F(AutoSetGridWidth, OnlyTheRowsShownAreMeasuredAndTheHeaderNeverStaysCurrent) {
    grid.setRows(1);
    for (int i = 0; i < 40; ++i) addRow(QStringLiteral("/d"), QStringLiteral("No"), "t");
    grid.setTextMatrix(39, 3, QStringLiteral("a long text in a row nobody sees"));
    grid.setTextMatrix(2, 3, QStringLiteral("*.mp3"));
    ASSERT_FALSE(grid.rowIsVisible(39));
    grid.setRow(0);  // as a grid that was emptied leaves it
    basAutoSetGridWidth(&grid, 1, &sizer, 444);
    EXPECT_EQ(grid.colWidth(3), measured(QStringLiteral("File Types")));
    EXPECT_EQ(grid.row(), 1);
    EXPECT_EQ(grid.rowSel(), 1);
    EXPECT_EQ(grid.colSel(), 3);

    // A header row alone: widths are set, the current cell is left alone.
    grid.setRows(1);
    basAutoSetGridWidth(&grid, 1, &sizer, 444);
    EXPECT_EQ(grid.row(), 0);
    EXPECT_EQ(grid.colWidth(3), measured(QStringLiteral("File Types")));
}

}  // namespace
}  // namespace varnick
