// The results window's directory filters: the Filter button and its menu, "Filter File" of the
// one-file menu, and the pair of directories never to be compared. The directory comes from
// the selected file and is chosen, it or one above it, in the directory-components dialog.
// The work on the tables is in results_filter.
#include <QCursor>
#include <QMenu>

#include "common/errors.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/tag.h"
#include "platform/toolkit/twips.h"
#include "store/settings.h"
#include "ui/common/dialog_exchange.h"
#include "ui/common/grid_helpers.h"
#include "ui/results/frmDirParent.h"
#include "ui/results/frmResults.h"
#include "ui/results/results_filter.h"

namespace varnick {

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;

// Twips between the Filter button's right edge and its menu.
constexpr int kMenuGap = 20;

// Item 1 of the pair menu (index 2 clears both choices).
constexpr int kClearPair = 2;

const char* const kPairCaptions[2] = {"Set Directory 1", "Set Directory 2"};

// Follows the refusal of a lasting exclusion whose directory was filtered all the same.
constexpr const char* kFilteredNotKept =
    ".\r\nIts files are taken out of the results shown, but the exclusion is not kept in the "
    "profile.";

// Twips that a directory in a menu caption is shortened to, so that a long one does not widen
// the menu across the screen.
constexpr int kMenuPathWidth = 6000;

// A menu caption showing text as it is ("&" would otherwise mark an access key).
QString menuText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The file of the entry that shows the grid's current row; -1 when that row shows no file.
// With wholeEntry the selection must be exactly that one entry (one file selected), else -1.
int32_t selectedFile(const toolkit::FlexGrid* grid, bool wholeEntry) {
    int32_t row = grid->row(), top = -1, bottom = -1;
    basSelectedRowArea(row, top, bottom, grid);
    if (top < 0) return -1;
    if (wholeEntry && (grid->row() != top || grid->rowSel() != bottom)) return -1;
    const int32_t f = grid->rowData(top);
    return f >= 1 && f <= gNumFiles ? f : -1;
}

// Shows the directory-components dialog for path with the two boxes' initial values; returns
// the chosen directory ("" when the user cancelled) and leaves the boxes' values in
// gDialogValue1 and gDialogValue2.
std::string chooseDirectory(const std::string& path, int32_t subDirs, int32_t permanent) {
    gDialogText = path;
    gDialogValue1 = subDirs;
    gDialogValue2 = permanent;
    toolkit::Windows::load<frmDirParent>()->showModal();
    return gDialogText;
}

}  // namespace

// The Filter button and its menu ----------------------------------------------------------------

void frmResults::cmdFilter_Click() {
    trapErrors("cmdFilter_Click", kTrap, [&] {
        const int32_t f = selectedFile(gridMatches, false);
        if (f < 0) {
            basBeep();
            return;
        }
        const std::string dir = basFilterDirOfFile(f);
        mnuFilter[0]->setText(
            QStringLiteral("Exclude all files from the display based on directory ") +
            menuText(toolkit::fittedPathText(mnuFilterMain->font(), kMenuPathWidth, dir)));
        const int x =
            toolkit::px(toolkit::leftOf(cmdFilter) + toolkit::widthOf(cmdFilter) + kMenuGap);
        const QPoint at(picResultButtons->mapToGlobal(QPoint(x, 0)).x(), QCursor::pos().y());
        mnuFilterMain->popup(at);
        if (gridMatches->isEnabled() && gridMatches->isVisible()) gridMatches->setFocus();
    });
}

void frmResults::mnuFilter_Click(int index) {
    trapErrors("mnuFilter_Click", kTrap, [&] {
        if (index == 0) basFilterDirectory();
    });
}

void frmResults::mnuFilterDirectory_Click() {
    trapErrors("mnuFilterDirectory_Click", kTrap, [&] { basFilterDirectory(); });
}

// The directory filter ------------------------------------------------------------------------

void frmResults::basFilterDirectory() {
    trapErrors("basFilterDirectory", kTrap, [&] {
        const int32_t f = selectedFile(gridMatches, true);
        if (f < 0) {
            basBeep();
            return;
        }
        const std::string chosen = chooseDirectory(basFilterDirOfFile(f), 1, 0);
        if (chosen.empty()) return;
        const bool subDirs = gDialogValue1 == 1;
        const bool permanent = gDialogValue2 == 1;
        // A path the profile file cannot hold would make every later save of the profile fail,
        // and the lists then be saved without it: such a directory is filtered from the
        // display only, and the user is told that it was not kept.
        const bool storable = basPathIsStorable(chosen);
        if (permanent && storable) {
            basAddProfileExclusion(chosen, subDirs);
            basSaveProfile(ssProfile);
        }
        basPruneFilesOfDirectory(chosen, subDirs);
        basFilterRefresh();
        if (permanent && !storable)
            basMsgBox(basUnstorablePathMessage(chosen) + kFilteredNotKept, vbOKOnly);
    });
}

void frmResults::basFilterRefresh() {
    trapErrors("basFilterRefresh", kTrap, [&] {
        const auto row = static_cast<int16_t>(gridMatches->row());
        basRemovePrunedAndRegroup();
        basBuildWholeGrid(gridMatches);
        basUpdateStatusBar();
        if (row < gridMatches->rows() - 1) gridMatches->setRow(row);
    });
}

// A pair of directories never to be compared -------------------------------------------------

void frmResults::mnuFilterTwoDirs_Click(int index) {
    trapErrors("mnuFilterTwoDirs_Click", kTrap, [&] {
        const auto clearPair = [this] {
            for (size_t i = 0; i < 2; ++i) {
                toolkit::setTag(mnuFilterTwoDirs[i], QString());
                mnuFilterTwoDirs[i]->setText(QString::fromLatin1(kPairCaptions[i]));
            }
        };
        if (index == kClearPair) {
            clearPair();
            return;
        }
        if (index < 0 || index > 1) return;
        const int32_t f = selectedFile(gridMatches, false);
        if (f < 0) {
            basBeep();
            return;
        }
        const std::string chosen = chooseDirectory(basFilterDirOfFile(f), mbPairSubDirs ? 1 : 0, 2);
        QAction* item = mnuFilterTwoDirs[static_cast<size_t>(index)];
        if (!chosen.empty()) {
            // The tag keeps the whole directory; the caption may be shortened in its middle.
            toolkit::setTag(item, toolkit::pathText(chosen));
            item->setText(menuText(
                toolkit::fittedPathText(mnuFilterTwoDirsMenu->font(), kMenuPathWidth, chosen)));
        }
        const QString dir1 = toolkit::tagOf(mnuFilterTwoDirs[0]);
        const QString dir2 = toolkit::tagOf(mnuFilterTwoDirs[1]);
        if (dir1.isEmpty() || dir2.isEmpty()) return;  // the other one is still to be chosen

        mbPairSubDirs = gDialogValue1 == 1;
        // A box left greyed counts as permanent: only a cleared box drops the pair.
        mbPairPermanent = gDialogValue2 >= 1;
        if (mbPairPermanent) {
            for (const QString& dir : {dir1, dir2}) {
                if (basPathIsStorable(toolkit::pathBytes(dir))) continue;
                basMsgBox(basUnstorablePathMessage(toolkit::pathBytes(dir)), vbOKOnly);
                clearPair();
                return;
            }
            basAddProfilePair(toolkit::pathBytes(dir1), toolkit::pathBytes(dir2), mbPairSubDirs);
            // A failed save has said why; the pair is not reported as saved.
            if (basSaveProfile(ssProfile))
                basMsgBox(
                    "You need to rerun this profile to exclude comparisions between these two "
                    "directories.\r\nThese exclusions have been saved to the profile.",
                    vbOKOnly);
        }
        clearPair();
    });
}

}  // namespace varnick
