// The directory match window: controls, opening, layout, column widths and the grid.
#include "ui/results/frmDirMatch.h"

#include <QFontMetrics>
#include <algorithm>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/locale_format.h"
#include "common/tables.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/twips.h"
#include "ui/common/dialog_exchange.h"
#include "ui/common/grid_helpers.h"

namespace varnick {

using toolkit::FlexGrid;
using toolkit::place;

const QColor frmDirMatch::kGroupBack(255, 255, 255);
const QColor frmDirMatch::kShowAllBack(192, 192, 192);
const QColor frmDirMatch::kSeparatorBack(32, 32, 32);
const QColor frmDirMatch::kSeparatorColumnBack(192, 192, 192);

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// The grid's columns: five per half and the separator column between them. The right half's
// columns lie kColsPerHalf (its five and the separator) after the left half's.
constexpr int kColsPerHalf = 6;
constexpr int kSeparatorCol = 5;
constexpr int kGridCols = 11;
enum HalfCol : int { hcName = 0, hcSubDir = 1, hcSize = 2, hcDate = 3, hcDups = 4 };

constexpr int kSeparatorRowHeight = 50;
// Twips that a vertical scroll bar of the grid takes from the flexible columns.
constexpr int kScrollBarAllowance = 200;
constexpr int kNameColWidth = 2200;
constexpr int kSubDirColWidth = 1500;
// The twips that the grid leaves between a cell's edges and its text, on both sides together.
constexpr int kCellTextMargins = 6 * 15;

// Runs one step of a layout that ignores errors: a failing step is skipped.
template <class F>
void ignoringErrors(F&& step) {
    try {
        step();
    } catch (...) {
    }
}

QPushButton* actionButton(QWidget* parent, const QString& caption, int left, int top) {
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false);
    place(b, left, top, 975, 315);
    b->setEnabled(false);
    return b;
}

QLabel* label(QWidget* parent, const QString& caption, int left, int top, int width, int height) {
    auto* l = new QLabel(caption, parent);
    l->setTextFormat(Qt::PlainText);
    place(l, left, top, width, height);
    return l;
}

}  // namespace

frmDirMatch::frmDirMatch() : Form(QStringLiteral("frmDirMatch")) {
    setBorder(toolkit::Border::Sizable, /*minBox=*/true, /*maxBox=*/true);
    Form::setCaption(QStringLiteral("Directory Match"));
    setClientSize(kClientWidth, kClientHeight);
    setMinimumSize(toolkit::px(kMinSize), toolkit::px(kMinSize));

    for (int i = 0; i < 2; ++i) {
        QLabel* l = label(this, QString(), i == 0 ? 60 : 5640, 60, 5475, 255);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        toolkit::setBold(l);
        labDirName[static_cast<size_t>(i)] = l;
    }

    griddir = new FlexGrid(this);
    place(griddir, 60, 360, 11070, 6945);
    griddir->setCols(kGridCols);
    griddir->setFixedRows(1);
    griddir->setFixedCols(0);
    griddir->setRows(1);
    // A click on the header is taken for a sort, not a selection: it selects nothing.
    griddir->setHeaderClicksSelect(false);

    labSizer = new QLabel(this);
    labSizer->hide();

    fraControls = new QFrame(this);
    fraControls->setFrameShape(QFrame::NoFrame);
    place(fraControls, 1537, 7365, 8115, 1335);
    const char* moves[2] = {"Move -->", "<-- Move"};
    for (int i = 0; i < 2; ++i) {
        const int left = i == 0 ? 240 : 6900;
        const auto s = static_cast<size_t>(i);
        cmdOpen[s] = actionButton(fraControls, QStringLiteral("Open file"), left, 180);
        cmdMove[s] = actionButton(fraControls, QString::fromLatin1(moves[i]), left, 540);
        cmdDelete[s] = actionButton(fraControls, QStringLiteral("Delete"), left, 900);
    }

    picFileDetails = new QFrame(fraControls);
    picFileDetails->setFrameShape(QFrame::StyledPanel);
    place(picFileDetails, 1380, 0, 5235, 1455);
    const char* captions[6] = {"Name:",
                               "Directory:",
                               "Size:",
                               "Date:",
                               "File count in both directories:",
                               "File count across all directories:"};
    std::array<QLabel*, 6> captionLabels{};
    std::array<QLabel*, 6> valueLabels{};
    // The six lines share the frame's height (the panel is no higher than its frame shows), and
    // the values start after the widest caption as the program's font draws it.
    constexpr int kDetailsTop = 30;
    constexpr int kDetailsLine = 210;
    int captionWidth = 2340;
    for (const char* caption : captions)
        captionWidth =
            std::max(captionWidth,
                     toolkit::textWidth(picFileDetails->font(), QString::fromLatin1(caption)) + 60);
    const int valueLeft = 60 + captionWidth;
    for (int i = 0; i < 6; ++i) {
        const int top = kDetailsTop + i * kDetailsLine;
        captionLabels[static_cast<size_t>(i)] = label(
            picFileDetails, QString::fromLatin1(captions[i]), 60, top, captionWidth, kDetailsLine);
        valueLabels[static_cast<size_t>(i)] =
            label(picFileDetails, QString(), valueLeft, top, std::max(0, 5235 - valueLeft - 60),
                  kDetailsLine);
    }
    toolkit::setHeight(picFileDetails, 2 * kDetailsTop + 6 * kDetailsLine);
    Label1 = captionLabels[0];
    Label2 = captionLabels[1];
    Label4 = captionLabels[2];
    Label3 = captionLabels[3];
    Label6 = captionLabels[4];
    Label5 = captionLabels[5];
    labFileName = valueLabels[0];
    labDirectory = valueLabels[1];
    labSize = valueLabels[2];
    labDate = valueLabels[3];
    labCount1 = valueLabels[4];
    labCount2 = valueLabels[5];
    picFileDetails->hide();

    const char* messages[2] = {"Click on a file to show the file details",
                               "Multiple files selected"};
    for (int i = 0; i < 2; ++i) {
        QLabel* l = label(fraControls, QString::fromLatin1(messages[i]), 1380, 540, 5235, 255);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        QFont f = l->font();
        f.setItalic(true);
        l->setFont(f);
        labFileDetailsMessage[static_cast<size_t>(i)] = l;
    }
    // Until the first click the window asks for one.
    labFileDetailsMessage[1]->hide();

    fraOptions = new QFrame(this);
    fraOptions->setFrameShape(QFrame::NoFrame);
    place(fraOptions, 10095, 7365, 1035, 1335);
    chkShowAll = new QCheckBox(QStringLiteral("Show All"), fraOptions);
    // The program's font draws the caption wider than designed: the box takes what it needs.
    place(chkShowAll, 60, 180, std::max(915, toolkit::twips(chkShowAll->sizeHint().width())), 255);
    chkShowAll->setChecked(true);
    toolkit::setWidth(fraOptions, std::max(1035, toolkit::widthOf(chkShowAll) + 120));
    cmdClose = new QPushButton(QStringLiteral("Close"), fraOptions);
    cmdClose->setAutoDefault(false);
    place(cmdClose, 60, 840, 915, 375);

    connect(chkShowAll, &QCheckBox::toggled, this, [this] { chkShowAll_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    setCancelButton(cmdClose);  // Esc closes the window as Close does
    connect(griddir, &FlexGrid::click, this, [this] { griddir_Click(); });
    connect(griddir, &FlexGrid::keyUp, this,
            [this](int keyCode, int shift) { griddir_KeyUp(keyCode, shift); });
    for (int i = 0; i < 2; ++i) {
        const auto s = static_cast<size_t>(i);
        connect(cmdOpen[s], &QPushButton::clicked, this, [this, i] { cmdOpen_Click(i); });
        connect(cmdDelete[s], &QPushButton::clicked, this, [this, i] { cmdDelete_Click(i); });
        connect(cmdMove[s], &QPushButton::clicked, this, [this, i] { cmdMove_Click(i); });
    }
}

// Opening and closing ---------------------------------------------------------------------------

void frmDirMatch::Form_Load() {
    // Taken first, so that closing puts back the order of before whatever fails below.
    mSavedFilePointers = gFilePointerArray.vec();
    trapErrors("Form_Load", kTrap, [&] {
        for (int s = 0; s < 2; ++s) {
            const int32_t d = s == 0 ? gDialogValue1 : gDialogValue2;
            if (d < 1 || d > gNumDirs) varnick::raise(errSubscript);
            msDir[static_cast<size_t>(s)] = gDirList[d].Path;
        }
        labSizer->setFont(griddir->font());
        showHeading(0);
        showHeading(1);
        griddir->setFormatString(
            QStringLiteral("<File Name|<Sub-Dir|>Size|>Date|>Dups||<File Name|<Sub-Dir|>Size|"
                           ">Date|>Dups"));
        basProcessFiles();
        mbFirstActivate = true;
    });
}

void frmDirMatch::showHeading(int half) {
    QLabel* heading = labDirName[static_cast<size_t>(half)];
    heading->setText(toolkit::fittedPathText(heading->font(), toolkit::widthOf(heading),
                                             msDir[static_cast<size_t>(half)]));
}

void frmDirMatch::Form_Activate() {
    if (!mbFirstActivate) return;
    trapErrors("Form_Activate", kTrap, [&] {
        mbFirstActivate = false;
        basPositionControls();
        basSetGridColumnWidths();
        griddir->setRow(0);
        basUpdateControls();
    });
}

void frmDirMatch::Form_Resize() {
    ignoringErrors([&] {
        // The window's minimum size keeps it at 9000 twips or more in both directions.
        basPositionControls();
        basSetGridColumnWidths();
    });
}

void frmDirMatch::cmdClose_Click() {
    toolkit::Windows::unload(this);
}

void frmDirMatch::Form_Unload() {
    trapErrors("Form_Unload", kTrap, [&] { gFilePointerArray.vec() = mSavedFilePointers; });
}

void frmDirMatch::chkShowAll_Click() {
    basProcessFiles();
    // The rebuild keeps the current cell only (no row when its row is gone): the details and the
    // buttons follow it.
    trapErrors("chkShowAll_Click", kTrap, [&] { showCurrentFile(); });
}

// The table and the grid -------------------------------------------------------------------------

void frmDirMatch::basProcessFiles() {
    trapErrors("basProcessFiles", kTrap, [&] {
        mbUserSelection = false;
        mFileTable = DirMatchTable();
        mlFileCount = 0;
        for (auto& map : mGridRowMap) map.clear();
        trapErrors("basLoadFilesIntoArray", kTrap, [&] {
            mFileTable = basBuildDirMatchTable(msDir[0], msDir[1], chkShowAll->isChecked());
        });
        mlFileCount = mFileTable.count();
        basLoadFilesIntoGrid();
    });
}

void frmDirMatch::basLoadFilesIntoGrid() {
    trapErrors("basLoadFilesIntoGrid", kTrap, [&] {
        griddir->setRedraw(false);
        const int keepRow = griddir->row();
        const int keepCol = griddir->col();
        // Down to the header row alone, so that no cell keeps a text or colour of before.
        griddir->setRows(1);
        const DirMatchLayout layout = basLayoutDirMatchRows(mFileTable);
        mGridRowMap = layout.rowMap;
        griddir->setRows(layout.rows);

        for (const int32_t r : layout.separators) {
            griddir->setRowHeight(r, kSeparatorRowHeight);
            for (int c = 0; c < kGridCols; ++c) {
                griddir->setRow(r);
                griddir->setCol(c);
                griddir->setCellBackColor(kSeparatorBack);
                griddir->setCellForeColor(kWhite);
            }
        }

        for (int32_t t = 1; t <= mlFileCount; ++t) {
            const DirMatchRow& row = mFileTable.rows[static_cast<size_t>(t)];
            const int32_t r = layout.gridRow[static_cast<size_t>(t)];
            const int first = kColsPerHalf * (row.half == kRightHalf ? 1 : 0);
            const int32_t f = row.file;
            const std::string& dir = gDirList[row.dirNum].Path;
            griddir->setTextMatrix(r, first + hcName, toolkit::pathText(gFileNames[f]));
            // The whole sub-directory; the cell shows what fits its width.
            griddir->setTextMatrix(
                r, first + hcSubDir,
                toolkit::pathText(basDirMatchSubDir(dir, msDir[static_cast<size_t>(row.half)])));
            griddir->setTextMatrix(r, first + hcSize,
                                   QString::number(static_cast<qlonglong>(gFileSizes[f])));
            griddir->setTextMatrix(r, first + hcDate,
                                   QString::fromStdString(formatShortDate(gFileDates[f])));
            griddir->setTextMatrix(r, first + hcDups,
                                   QStringLiteral("%1(%2)").arg(row.countBoth).arg(row.groupSize));

            const QColor& back = row.group == kShowAllGroup ? kShowAllBack : kGroupBack;
            for (int c = 0; c < kGridCols; ++c) {
                griddir->setRow(r);
                griddir->setCol(c);
                griddir->setCellBackColor(c == kSeparatorCol ? kSeparatorColumnBack : back);
                griddir->setCellForeColor(c == kSeparatorCol ? kWhite : kBlack);
            }
        }
        // The current cell stays where it was while the grid still has it.
        griddir->setRow(keepRow < griddir->rows() ? keepRow : 0);
        griddir->setCol(keepCol);
        // The sizes shown, and whether the grid scrolls, may have changed.
        basSetGridColumnWidths();
        griddir->setRedraw(true);
    });
}

// Layout -----------------------------------------------------------------------------------------

int frmDirMatch::measure(const QString& text) const {
    // The grid draws a cell's text a few pixels in from either edge.
    return toolkit::textWidth(labSizer->font(), text) + kCellTextMargins;
}

void frmDirMatch::basPositionControls() {
    using namespace toolkit;
    const int innerWidth = widthOf(this);
    const int innerHeight = heightOf(this);
    int m = 60;
    ignoringErrors([&] { m = leftOf(labDirName[0]); });
    // A window system need not keep the window's minimum size: nothing goes below 0, so the
    // layout is right again once the window grows.
    ignoringErrors([&] { setWidth(griddir, std::max(0, innerWidth - 2 * m)); });
    ignoringErrors([&] {
        const int w = std::max(0, widthOf(griddir) / 2 - m);
        setWidth(labDirName[0], w);
        setWidth(labDirName[1], w);
        setLeft(labDirName[1], leftOf(labDirName[0]) + w + m);
        showHeading(0);
        showHeading(1);
    });
    ignoringErrors(
        [&] { setLeft(fraControls, std::max(0, innerWidth / 2 - widthOf(fraControls) / 2)); });
    ignoringErrors([&] { setLeft(fraOptions, std::max(0, innerWidth - widthOf(fraOptions) - m)); });
    ignoringErrors([&] {
        setHeight(griddir,
                  std::max(0, innerHeight - topOf(griddir) - heightOf(fraControls) - 2 * m));
    });
    ignoringErrors([&] {
        setTop(fraControls, topOf(griddir) + heightOf(griddir) + m);
        setTop(fraOptions, topOf(fraControls));
    });
}

void frmDirMatch::basSetGridColumnWidths() {
    const auto step = [](auto&& f) { ignoringErrors(f); };
    step([&] {
        // Wide enough for the locale's short date too, which need not be as short as
        // 99/99/9999 (a month's name, a longer year).
        const int w = std::max(measure(QStringLiteral("99/99/9999")),
                               measure(QString::fromStdString(formatShortDate(
                                   DateTime::fromCivil({2000, 12, 28, 0, 0, 0}))))) +
                      40;
        griddir->setColWidth(3, w);
        griddir->setColWidth(9, w);
    });
    step([&] {
        // As wide as the longest size shown, so that no digit is cut off.
        int64_t largest = 0;
        for (int32_t t = 1; t <= mlFileCount; ++t)
            largest = std::max(largest, gFileSizes[mFileTable.rows[static_cast<size_t>(t)].file]);
        const int w = measure(basSizeColumnSample(largest));
        griddir->setColWidth(2, w + 40);
        griddir->setColWidth(8, w + 10);
    });
    step([&] {
        const int w = measure(QStringLiteral("99(99)")) + 40;
        griddir->setColWidth(4, w);
        griddir->setColWidth(10, w);
    });
    step([&] {
        for (int c : {0, 6}) griddir->setColWidth(c, kNameColWidth);
        for (int c : {1, 7}) griddir->setColWidth(c, kSubDirColWidth);
    });
    step([&] {
        griddir->setColWidth(kSeparatorCol, std::max(0, toolkit::leftOf(labDirName[1]) -
                                                            toolkit::leftOf(labDirName[0]) -
                                                            toolkit::widthOf(labDirName[0])));
    });
    step([&] {
        int fixed = kGridCols * 10;
        for (int c : {2, 3, 4, 8, 9, 10, kSeparatorCol}) fixed += griddir->colWidth(c);
        int free = toolkit::widthOf(griddir) - fixed;
        const int last = griddir->rows() - 1;
        const bool allShown =
            last < 1 ||
            (griddir->rowIsVisible(1) && griddir->rowIsVisible(last) &&
             griddir->rowPos(last) + griddir->rowHeight(last) <= toolkit::heightOf(griddir));
        if (!allShown) free -= kScrollBarAllowance;
        if (free <= 1) return;
        for (int c : {0, 1, 6, 7}) griddir->setColWidth(c, free / 4 - 1);
    });
}

}  // namespace varnick
