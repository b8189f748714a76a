// The main window: the profile's directory list in its grid.
#include <algorithm>
#include <optional>
#include <utility>

#include "common/errors.h"
#include "common/number_text.h"
#include "common/tables.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/twips.h"
#include "store/settings_vars.h"
#include "ui/common/dialog_exchange.h"
#include "ui/common/grid_helpers.h"
#include "ui/setup/frmAddFileType.h"
#include "ui/setup/frmGetDirName.h"
#include "ui/setup/frmMain.h"

namespace varnick {

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;

// The picture of an entry's kind and its place in the cell: the two rows of a pair draw one
// minus sign across their common border.
struct KindPicture {
    const char* code;
    const char* key;
    int alignment;
};
constexpr KindPicture kKindPictures[] = {
    {ieInclude, "SmallPlus", toolkit::flexAlignCenterCenter},
    {ieExclude, "SmallMinus", toolkit::flexAlignCenterCenter},
    {iePairFirst, "ExcludeTwoTop", toolkit::flexAlignCenterBottom},
    {iePairSecond, "ExcludeTwoBottom", toolkit::flexAlignCenterTop},
};

// Column 3 of an include entry: the description of its file type, or its list of patterns.
// The number is read as the scan reads it (" 2" and "2.0" are type 2); a type number outside
// the file-type table shows as it is.
QString fileTypesText(const ProfileDirSpec& entry) {
    if (entry.IncludeExclude != ieInclude) return QString();
    if (const std::optional<int32_t> type = basFileTypeNumber(entry.IncludeExtensions)) {
        if (*type >= 1 && *type <= gFileTypeDescriptions.ubound())
            return QString::fromStdString(gFileTypeDescriptions[*type]);
    }
    return QString::fromStdString(entry.IncludeExtensions);
}

// The slots of the entry shown in row r: a pair's two rows, or the row alone.
std::pair<int32_t, int32_t> entryRows(int32_t r) {
    const std::string& code = gProfileDirs[r].IncludeExclude;
    if (code == iePairFirst) return {r, 2};
    if (code == iePairSecond && r >= 2) return {r - 1, 2};
    return {r, 1};
}

}  // namespace

void frmMain::basUpdateDirGrid() {
    trapErrors("basUpdateDirGrid", kTrap, [&] {
        const bool current = !gProfileName.empty();
        for (QWidget* w : {static_cast<QWidget*>(gridList), static_cast<QWidget*>(cmdAddList),
                           static_cast<QWidget*>(cmdEditList), static_cast<QWidget*>(cmdDelList)})
            w->setEnabled(current);

        const int remembered = gridList->row();
        gridList->setRedraw(false);
        gridList->setRows(1);
        gridList->setFormatString(QStringLiteral(" |<Directory|Recurse|File Types"));
        for (int32_t i = 1; i <= gProfileDirs.ubound() && !gProfileDirs[i].Dir.empty(); ++i) {
            const ProfileDirSpec& entry = gProfileDirs[i];
            const int row = gridList->rows();
            gridList->setRows(row + 1);
            gridList->setRow(row);
            gridList->setCol(0);
            for (const KindPicture& k : kKindPictures) {
                if (entry.IncludeExclude != k.code) continue;
                const QString key = QString::fromLatin1(k.key);
                gridList->setCellPicture(ImageList1.picture(key));
                gridList->setCellPictureAlignment(k.alignment);
                gridList->setColWidth(0, ImageList1.widthHimetric(key) + 100);
            }
            gridList->setTextMatrix(
                row, 2, entry.RecurseSubDirs ? QStringLiteral("YES") : QStringLiteral("No"));
            gridList->setTextMatrix(row, 3, fileTypesText(entry));
        }
        basAutoSetGridWidth(gridList, 1, labSizer,
                            static_cast<int16_t>(ImageList1.widthHimetric("SmallPlus") + 100));
        // The Directory column takes the width the others leave. A directory wider than that is
        // shortened in its middle, so that its end, which tells one entry from another, stays in
        // view; the whole path is its tool tip.
        const int dirWidth = gridList->colTextWidth(1);
        for (int row = 1; row < gridList->rows(); ++row) {
            const std::string& dir = gProfileDirs[row].Dir;
            gridList->setTextMatrix(row, 1,
                                    toolkit::fittedPathText(gridList->font(), dirWidth, dir));
            gridList->setToolTipMatrix(row, 1, toolkit::pathText(dir));
        }

        const int rows = gridList->rows();
        if (rows >= 2) {
            // The remembered row, or the last row when it no longer exists (after the first
            // Add to an empty list the remembered row is the header: the new row becomes current).
            int row = remembered;
            if (row < 1 || row > rows - 1) row = rows - 1;
            gridList->setRow(row);
            gridList->setCol(1);
            gridList->setColSel(gridList->cols() - 1);
        }
        gridList->setRedraw(true);
        refreshHelpState();
    });
}

void frmMain::basAddEditDir(int16_t iRow) {
    trapErrors("basAddEditDir", kTrap, [&] {
        gDialogValue1 = iRow;
        toolkit::Windows::load<frmGetDirName>()->showModal();
        basUpdateDirGrid();
    });
}

void frmMain::cmdAddList_Click() {
    trapErrors("cmdAddList_Click", kTrap, [&] { basAddEditDir(-1); });
}

void frmMain::cmdEditList_Click() {
    trapErrors("cmdEditList_Click", kTrap, [&] {
        if (gridList->row() >= 1) basAddEditDir(static_cast<int16_t>(gridList->row()));
    });
}

void frmMain::cmdDelList_Click() {
    trapErrors("cmdDelList_Click", kTrap, [&] {
        const int32_t r = gridList->row();
        if (r < 1) return;
        const auto [first, count] = entryRows(r);
        // Later slots move up over the removed ones; the freed slots at the end are emptied,
        // so no entry is listed twice.
        const int32_t last = gProfileDirs.ubound();
        for (int32_t j = first; j + count <= last; ++j) gProfileDirs[j] = gProfileDirs[j + count];
        for (int32_t j = std::max(first, last - count + 1); j <= last; ++j) gProfileDirs[j] = {};
        basUpdateDirGrid();
    });
}

void frmMain::cmdEditFileTypes_Click() {
    trapErrors("cmdEditFileTypes_Click", kTrap, [&] {
        gDialogValue1 = -1;
        toolkit::Windows::load<frmAddFileType>()->showModal();
    });
}

void frmMain::gridList_Click() {
    trapErrors("gridList_Click", kTrap, [&] {
        if (gridList->rows() < 2 || gridList->row() < 1) return;
        const auto [first, count] = entryRows(gridList->row());
        gridList->setRow(first);
        gridList->setCol(1);
        gridList->setRowSel(first + count - 1);
        gridList->setColSel(gridList->cols() - 1);
    });
}

void frmMain::gridList_DblClick() {
    trapErrors("gridList_DblClick", kTrap, [&] {
        if (gridList->row() >= 1) basAddEditDir(static_cast<int16_t>(gridList->row()));
    });
}

}  // namespace varnick
