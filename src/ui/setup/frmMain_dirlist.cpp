// The main window: the profile's directory list in its grid.
#include "common/errors.h"
#include "common/tables.h"
#include "platform/toolkit/flex_grid.h"
#include "store/settings_vars.h"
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

bool isWholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Column 3 of an include entry: the description of its file type, or its list of patterns.
// A type number outside the file-type table shows as it is.
QString fileTypesText(const ProfileDirSpec& entry) {
    if (entry.IncludeExclude != ieInclude) return QString();
    if (isWholeNumber(entry.IncludeExtensions)) {
        const int32_t type = std::stoi(entry.IncludeExtensions);
        if (type >= 1 && type <= gFileTypeDescriptions.ubound())
            return QString::fromStdString(gFileTypeDescriptions[type]);
    }
    return QString::fromStdString(entry.IncludeExtensions);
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
            gridList->setTextMatrix(row, 1, QString::fromStdString(entry.Dir));
            gridList->setTextMatrix(
                row, 2, entry.RecurseSubDirs ? QStringLiteral("YES") : QStringLiteral("No"));
            gridList->setTextMatrix(row, 3, fileTypesText(entry));
        }
        // The column widths are fitted to the texts with the grid helper, wired in with it.

        const int rows = gridList->rows();
        if (rows >= 2) {
            int row = remembered;
            if (row < 1) row = 1;
            if (row > rows - 1) row = rows - 1;
            gridList->setRow(row);
            gridList->setCol(1);
            gridList->setColSel(gridList->cols() - 1);
        }
        gridList->setRedraw(true);
        refreshHelpState();
    });
}

void frmMain::basAddEditDir(int16_t) {
    // Opens the directory-entry dialog on a slot (-1: a new entry); wired in with the dialog.
}

void frmMain::cmdAddList_Click() {
    // Adds an entry through the directory-entry dialog; wired in with the dialog.
}

void frmMain::cmdEditList_Click() {
    // Edits the current entry through the directory-entry dialog; wired in with the dialog.
}

void frmMain::cmdDelList_Click() {
    // Deletes the current entry or pair; wired in with the directory-entry dialog.
}

void frmMain::cmdEditFileTypes_Click() {
    // Opens the file-types dialog; wired in with the dialog.
}

void frmMain::gridList_Click() {
    // Selects the clicked entry (a whole pair for either of its rows); wired in with the dialog.
}

void frmMain::gridList_DblClick() {
    // Edits the entry through the directory-entry dialog; wired in with the dialog.
}

}  // namespace varnick
