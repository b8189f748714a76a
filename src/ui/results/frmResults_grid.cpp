// The results grid: building it for the chosen grouping and view, filling one window of the
// sorted file table, moving that window, and the column widths.
//
// Cost: a build sorts and groups the file table once; a move writes one screenful of cells
// (the grid holds gVisibleRows + 3 rows whatever the size of the table), with the grid's
// redrawing off so that it is painted once.
#include <QSignalBlocker>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

#include "common/errors.h"
#include "common/locale_format.h"
#include "common/results_grid.h"
#include "common/tables.h"
#include "engine/list_ops.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/tag.h"
#include "platform/toolkit/twips.h"
#include "store/settings_vars.h"
#include "ui/common/grid_helpers.h"
#include "ui/common/results_grid_state.h"
#include "ui/results/frmResults.h"
#include "ui/results/results_filter.h"

namespace varnick {

using toolkit::FlexGrid;

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;

const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kLightGrey(0xE0, 0xE0, 0xE0);

// Key codes of the keys that move the window.
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;

// The file shown at position p of the sorted table.
int32_t fileAtPosition(int32_t p) {
    if (gFilePointerArray.ubound() != 0 && p <= gFilePointerArray.ubound())
        return gFilePointerArray[p];
    return p;
}

// The directory text of a file; empty when its directory number names no record of the table
// (nothing is read outside it).
std::string directoryText(int32_t f) {
    const int32_t d = gFileDirNums[f];
    const int32_t last = std::min(gNumDirs, gDirList.ubound());
    if (d < 1 || d > last) return {};
    const DirRecord& r = gDirList[d];
    if (r.Kind == dkZipFolder && (r.Parent < 1 || r.Parent > last)) return {};
    return basGetDirnameFromFilenum(f);
}

QString sizeText(int64_t size) {
    return QString::number(static_cast<qlonglong>(size));
}

// Makes (row, col) the current cell, whose formatting the grid's setters then change.
void goTo(FlexGrid* grid, int row, int col) {
    grid->setRow(row);
    grid->setCol(col);
}

void formatCell(FlexGrid* grid, int row, int col, const QColor& colour, int alignment) {
    goTo(grid, row, col);
    grid->setCellBackColor(colour);
    grid->setCellAlignment(alignment);
}

}  // namespace

// Build ---------------------------------------------------------------------------------------

void frmResults::basBuildWholeGrid(FlexGrid* grid) {
    trapErrors("basBuildWholeGrid", kTrap, [&] {
        if (gProfileName.empty()) return;
        if (gNumFiles == 0) {
            grid->hide();
            vscrGridMatches->hide();
            labNoDuplicates->show();
            for (QWidget* control :
                 {static_cast<QWidget*>(cmdOpenFile), static_cast<QWidget*>(cmdOpenDir),
                  static_cast<QWidget*>(cmdFilter), static_cast<QWidget*>(cmdDeleteFile[0]),
                  static_cast<QWidget*>(cmdDeleteFile[1]), static_cast<QWidget*>(cboGroup),
                  static_cast<QWidget*>(cboView), static_cast<QWidget*>(cmdSetDir[0]),
                  static_cast<QWidget*>(cmdSetDir[1]), static_cast<QWidget*>(cmdSetDir[2]),
                  static_cast<QWidget*>(cmdExport)})  // an export would have nothing to write
                control->setEnabled(false);
            return;
        }

        if (gResultsGroupBy == rgDirectory) {
            basSortFilesList("DIRECTORY", true);
            basSetupMatchGroupInfo("DIRECTORY", smNone);
            // The duplicates are those of the sets, however the display groups them.
            gDuplicateCount = basCountDuplicatesByMatch();
        } else {
            basSortFilesList("MATCHNUM", true);
            basSetupMatchGroupInfo("MATCHNUM", smRegroup);
        }

        gRowsPerFile = gResultsView == rvTwoLines ? 2 : 1;
        basDetermineMatchGridSize(grid);
        // A grid too short to show a row still takes one file per fill.
        if (gVisibleRows < 1) {
            gVisibleRows = 1;
            grid->setRows(gVisibleRows + 3);
        }
        grid->setRedraw(false);

        {
            const QSignalBlocker block(vscrGridMatches);
            gLastScrollValue = 0;
            vscrGridMatches->setRange(1, basScrollMaximum(gNumFiles));
            vscrGridMatches->setValue(1);
            vscrGridMatches->setPageStep(basScrollLargeChange(gVisibleRows, gRowsPerFile));
        }

        gWindowFirst = 1;
        basFillGrid(grid, vscrGridMatches, "POS", 1);

        grid->show();
        vscrGridMatches->setVisible(gNumFiles >= basFilesPerScreen(gVisibleRows, gRowsPerFile));
        labNoDuplicates->hide();

        if (gDuplicateCount > 0) {
            grid->setTopRow(1);
            grid->setRow(1);
            grid->setCol(1);
            grid->setColSel(grid->cols() - 1);
        }
        grid->setRedraw(true);
    });
}

// Fill ----------------------------------------------------------------------------------------

void frmResults::basFillGrid(FlexGrid* grid, QScrollBar* vscr, const std::string& sMode,
                             int32_t lPos) {
    trapErrors("basFillGrid", kTrap, [&] {
        // The rows are about to show other files: nothing the user selected stays selected.
        mbUserSelection = false;
        grid->setRedraw(false);
        std::array<int, 10> widths{};
        const int noted = std::min(grid->cols(), static_cast<int>(widths.size()));
        for (int c = 0; c < noted; ++c) widths[static_cast<size_t>(c)] = grid->colWidth(c);

        grid->clear();
        QString format;
        if (gResultsView == rvTwoLines) {
            format = QStringLiteral("  |<Name / Dir|Date / Size");
            gRowsPerFile = 2;
        } else {
            format = QStringLiteral("  |<Name|<Dir|Date|Size");
            gRowsPerFile = 1;
        }
        if (gContentMatchingPercent < 100) format += QStringLiteral("|%");
        grid->setFormatString(format);
        goTo(grid, 0, 0);
        grid->setCellPicture(ImageList1.picture(QStringLiteral("SimpleTick")));
        grid->setCellPictureAlignment(toolkit::flexAlignCenterBottom);

        basFillGrid_SetRegion(sMode, gWindowFirst, gWindowLast, gRowsPerFile, lPos, vscr);

        for (int r = 1; r < grid->rows(); ++r) grid->setRowData(r, rdNoFile);

        // One group's files share a colour; the first group shown takes the colour of its
        // key's parity and every later group in the window the other colour.
        const bool byDirectory = gResultsGroupBy == rgDirectory;
        int32_t row = 1;
        int32_t used = 0;
        int32_t lastKey = -1;
        bool coloured = false;
        QColor colour = kWhite;
        // The window ends at gWindowLast, and never runs past the end of the table.
        for (int32_t p = gWindowFirst; p >= 1 && p <= gNumFiles; ++p) {
            const int32_t f = fileAtPosition(p);
            const int32_t key = byDirectory ? gFileDirNums[f] : gFileInfo(fiMatchNum, f);
            if (!coloured || key != lastKey) {
                if (!coloured) {
                    colour = key % 2 == 0 ? kWhite : kLightGrey;
                    coloured = true;
                } else {
                    colour = colour == kWhite ? kLightGrey : kWhite;
                }
                lastKey = key;
            }
            int16_t rows = 0;
            basDisplayFileDetails(f, row, rows, grid, colour);
            used += gRowsPerFile;
            if (used >= gVisibleRows || p >= gWindowLast) break;
            row += gRowsPerFile;
        }

        if (toolkit::tagOf(cmdAutoResize) == QLatin1String("1")) {
            basSetGridWidth();
        } else {
            for (int c = 0; c < grid->cols(); ++c)
                grid->setColWidth(c, c < noted ? widths[static_cast<size_t>(c)] : 0);
        }

        if (sMode == "PGUP" || (sMode == "POS" && lPos == 1)) {
            grid->setRow(1);
        } else if (sMode == "PGDN" || (sMode == "POS" && lPos >= gNumFiles)) {
            grid->setRow(std::min<int>(gVisibleRows, grid->rows() - 1));
        }
        // The window is shown from its first row, also after the arrow keys scrolled the grid.
        grid->setTopRow(1);

        grid->setRedraw(true);
        basUpdateStatusBar();
        if (grid->isEnabled() && grid->isVisible()) grid->setFocus();
    });
}

void frmResults::basFillGrid_SetRegion(const std::string& sMode, int32_t& lFirst, int32_t& lLast,
                                       int16_t iRowsPerFile, int32_t lPos, QScrollBar* vscr) {
    trapErrors("basFillGrid_SetRegion", kTrap, [&] {
        const ScrollClamp clamp = basMoveGridWindow(
            sMode, lFirst, lLast, basFilesPerScreen(gVisibleRows, iRowsPerFile), lPos, gNumFiles);
        if (clamp == ScrollClamp::None) return;
        const QSignalBlocker block(vscr);
        vscr->setValue(clamp == ScrollClamp::ToMaximum ? vscr->maximum() : vscr->minimum());
    });
}

void frmResults::basDisplayFileDetails(int32_t lFile, int32_t iRow, int16_t& iRows, FlexGrid* grid,
                                       const QColor& colour) {
    trapErrors("basDisplayFileDetails", kTrap, [&] {
        const bool twoLines = gResultsView == rvTwoLines;
        if (iRow + (twoLines ? 1 : 0) >= grid->rows()) grid->setRows(grid->rows() + 50);
        const bool percent = gContentMatchingPercent < 100;

        // The tick, as the file's present tick flag draws it; a flag other than 0 or 1 draws
        // nothing.
        formatCell(grid, iRow, 0, colour, toolkit::flexAlignCenterBottom);
        const int32_t ticked = gFileInfo(fiTicked, lFile);
        basFlexCheckMark(lFile, ImageList1, grid, iRow, 0,
                         static_cast<int16_t>(ticked == 0 || ticked == 1 ? ticked : -2));

        formatCell(grid, iRow, 1, colour, toolkit::flexAlignLeftCenter);
        grid->setText(QString::fromStdString(gFileNames[lFile]));
        grid->setCellFontBold(true);
        grid->setCellFontStrikeThrough(gFileInfo(fiStatus, lFile) == fsDeleted);

        const DateTime date = gFileDates[lFile];
        formatCell(grid, iRow, twoLines ? 2 : 3, colour, toolkit::flexAlignLeftCenter);
        grid->setText(date.isEmpty() ? QString() : QString::fromStdString(formatShortDate(date)));

        if (percent) {
            if (twoLines) {
                formatCell(grid, iRow, 3, colour, toolkit::flexAlignCenterCenter);
                grid->setText(QStringLiteral(" "));
                formatCell(grid, iRow + 1, 3, colour, toolkit::flexAlignCenterCenter);
            } else {
                formatCell(grid, iRow, 5, colour, toolkit::flexAlignCenterCenter);
            }
        }

        const QString directory = QString::fromStdString(directoryText(lFile));
        if (twoLines) {
            formatCell(grid, iRow + 1, 0, colour, toolkit::flexAlignCenterTop);
            formatCell(grid, iRow + 1, 1, colour, toolkit::flexAlignLeftCenter);
            grid->setText(QStringLiteral("   ") + directory);
            formatCell(grid, iRow + 1, 2, colour, toolkit::flexAlignRightCenter);
        } else {
            formatCell(grid, iRow, 2, colour, toolkit::flexAlignLeftCenter);
            grid->setText(directory);
            formatCell(grid, iRow, 4, colour, toolkit::flexAlignRightCenter);
        }
        grid->setText(sizeText(gFileSizes[lFile]));

        grid->setRowData(iRow, lFile);
        if (twoLines) grid->setRowData(iRow + 1, rdContinuation);
        iRows = twoLines ? 2 : 1;
    });
}

// Column widths -------------------------------------------------------------------------------

void frmResults::basSetGridWidth() {
    trapErrors("basSetGridWidth", kTrap, [&] {
        FlexGrid* grid = gridMatches;
        const int tickWidth = ImageList1.widthHimetric(QStringLiteral("SimpleTick"));
        grid->setColWidth(0, tickWidth);
        const auto measure = [this](const QString& text) {
            labSizer->setText(text);
            labSizer->adjustSize();
            return toolkit::textWidth(labSizer->font(), text);
        };
        // The size column is as wide as the longest size shown, so that no digit is cut off.
        int64_t largest = 0;
        for (int r = 1; r < grid->rows(); ++r) {
            const int32_t f = grid->rowData(r);
            if (f >= 1 && f <= gNumFiles) largest = std::max(largest, gFileSizes[f]);
        }
        const int sizeWidth = measure(QStringLiteral("--") + basSizeColumnSample(largest));
        const int dateWidth = measure(QStringLiteral("--00/00/2000--"));

        int measured = 0;
        if (gResultsView == rvTwoLines) {
            const int dateAndSize = std::max(dateWidth, sizeWidth);
            grid->setColWidth(2, dateAndSize);
            measured = dateAndSize;
        } else {
            grid->setColWidth(3, dateWidth);
            grid->setColWidth(4, sizeWidth);
            measured = dateWidth + sizeWidth;
        }
        const int available = static_cast<int>(
            std::nearbyint(static_cast<double>(toolkit::widthOf(grid)) - measured - tickWidth));
        if (gResultsView == rvTwoLines) {
            grid->setColWidth(1, available);
        } else {
            grid->setColWidth(1, available / 2);
            grid->setColWidth(2, available / 2);
        }
    });
}

// Scroll bar and keys -------------------------------------------------------------------------

void frmResults::vscrGridMatches_Change() {
    if (toolkit::takeIgnore(vscrGridMatches)) return;
    trapErrors("vscrGridMatches_Change", kTrap, [&] {
        const ScrollMove move = basClassifyScrollChange(vscrGridMatches->value(), gLastScrollValue,
                                                        vscrGridMatches->pageStep(), gNumFiles);
        basFillGrid(gridMatches, vscrGridMatches, std::string(move.mode), move.pos);
        gLastScrollValue = vscrGridMatches->value();
        gridMatches->setFocus();
    });
}

void frmResults::gridMatches_KeyUp(int keyCode, int) {
    trapErrors("gridMatches_KeyUp", kTrap, [&] {
        switch (keyCode) {
            case kKeyPageDown:
                basFillGrid(gridMatches, vscrGridMatches, "PGDN", -1);
                break;
            case kKeyPageUp:
                basFillGrid(gridMatches, vscrGridMatches, "PGUP", -1);
                break;
            case kKeyEnd:
                // The last file, whatever the size of the table.
                basFillGrid(gridMatches, vscrGridMatches, "POS", std::max<int32_t>(gNumFiles, 1));
                break;
            case kKeyHome:
                basFillGrid(gridMatches, vscrGridMatches, "POS", 1);
                break;
            default:
                break;
        }
    });
}

// Grouping, view, automatic widths ------------------------------------------------------------

void frmResults::cboGroup_Click() {
    if (toolkit::takeIgnore(cboGroup)) return;
    trapErrors("cboGroup_Click", kTrap, [&] {
        gResultsGroupBy = static_cast<int16_t>(cboGroup->listIndex());
        basBuildWholeGrid(gridMatches);
        if (gridMatches->isVisible()) gridMatches->setFocus();
    });
}

void frmResults::cboView_Click() {
    if (toolkit::takeIgnore(cboView)) return;
    trapErrors("cboView_Click", kTrap, [&] {
        gResultsView = static_cast<int16_t>(cboView->listIndex());
        basBuildWholeGrid(gridMatches);
        if (gridMatches->isVisible()) gridMatches->setFocus();
    });
}

void frmResults::cmdAutoResize_Click() {
    trapErrors("cmdAutoResize_Click", kTrap, [&] {
        const bool on = toolkit::tagOf(cmdAutoResize) != QLatin1String("1");
        toolkit::setTag(cmdAutoResize, on ? QStringLiteral("1") : QStringLiteral("0"));
        cmdAutoResize->setIcon(
            QIcon(ImageList1.picture(on ? QStringLiteral("On") : QStringLiteral("Off"))));
    });
}

}  // namespace varnick
