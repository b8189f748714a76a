// The results window's directory match: the buttons "1" and "2" choose two directories from
// the selected files' directories, and the play button loads both again with every file type
// (the scan window showing the progress, with Pause and Abort) and opens the directory match
// window for them. Everything the load adds is temporary and removed when that window closes.
//
// A choice lives in its button: the tag holds the directory record's index ("" for none), the
// tooltip names the directory, and a bold caption shows that a directory is chosen.
#include <QFont>

#include "common/errors.h"
#include "common/helpers.h"
#include "common/message_service.h"
#include "common/tables.h"
#include "engine/navigation.h"
#include "engine/progress.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/tag.h"
#include "store/settings.h"
#include "ui/common/dialog_exchange.h"
#include "ui/common/grid_helpers.h"
#include "ui/common/results_grid_state.h"
#include "ui/results/dir_match_model.h"
#include "ui/results/frmDirMatch.h"
#include "ui/results/frmDirParent.h"
#include "ui/results/frmResults.h"
#include "ui/results/results_filter.h"

namespace varnick {

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;
constexpr int kOpenMatch = 2;

void markChosen(QAbstractButton* button, bool chosen) {
    QFont f = button->font();
    f.setBold(chosen);
    button->setFont(f);
}

}  // namespace

void frmResults::cmdSetDir_Click(int index) {
    if (index < 0 || index > kOpenMatch) return;
    if (index != kOpenMatch) {
        trapErrors("cmdSetDir_Click", kTrap, [&] {
            int32_t row = gridMatches->row();
            if (row < 1) return;
            int32_t top = -1, bottom = -1;
            basSelectedRowArea(row, top, bottom, gridMatches);
            const int32_t f = top >= 1 ? gridMatches->rowData(top) : -1;
            if (f < 1 || f > gNumFiles) {
                // A row without a file: nothing can be chosen from it.
                basBeep();
                return;
            }
            // For an archive's entry, the directory that holds the archive.
            gDialogText = basFilterDirOfFile(f);
            gDialogValue1 = -1;
            gDialogValue2 = -1;
            toolkit::Windows::load<frmDirParent>()->showModal();
            const std::string answer = gDialogText;
            if (answer.empty()) return;
            const int32_t d = basFindDirInList(answer);
            if (d == -1) {
                basMsgBox(
                    "The directory you have choosen was not part of the original duplicate scan "
                    "selection. Please try again.",
                    vbOKOnly);
                return;
            }
            QAbstractButton* button = cmdSetDir[static_cast<size_t>(index)];
            button->setToolTip(QStringLiteral("Directory ") + toolkit::pathText(answer));
            toolkit::setTag(button, QString::number(d));
            markChosen(button, true);
        });
        return;
    }

    if (toolkit::tagOf(cmdSetDir[0]).isEmpty() || toolkit::tagOf(cmdSetDir[1]).isEmpty()) {
        trapErrors("cmdSetDir_Click", kTrap, [&] {
            basMsgBox(
                "You must set both directories before you can open the Directory match window",
                vbOKOnly);
        });
        return;
    }

    // The walk of the two directories is a scan too: not on a setting it cannot use.
    bool refused = false;
    trapErrors("cmdSetDir_Click", kTrap, [&] {
        const std::string refusal = basScanSettingsRefusal();
        refused = !refusal.empty();
        if (refused) basMsgBox(refusal, vbOKOnly);
    });
    if (refused) return;

    // No input reaches this window until the match is over: its tables hold temporary entries.
    mbDirMatchBusy = true;
    setEnabled(false);
    bool loaded = false;
    bool scanWindowShown = false;
    trapErrors("cmdSetDir_Click", kTrap, [&] {
        const int32_t dir1 = toolkit::tagOf(cmdSetDir[0]).toInt();
        const int32_t dir2 = toolkit::tagOf(cmdSetDir[1]).toInt();
        if (dir1 < 1 || dir1 > gNumDirs || dir2 < 1 || dir2 > gNumDirs)
            varnick::raise(errSubscript);

        gRunState = rsIdle;
        WindowNavigator* navigator = windowNavigator();
        if (navigator) navigator->showScanWindow();
        scanWindowShown = navigator != nullptr;
        basUpdateStatusFields("Preparing to scan directories...", -1, false);
        basShowScanProgress();
        loaded = true;
        basLoadDirMatchDirectories(dir1, dir2);
        basUpdateStatusFields("Compiling files list...", -1, false);
        basShowScanProgress();

        // The activation that follows the scan window's closing is no cause for a rebuild.
        toolkit::setTag(this, QString::fromLatin1(toolkit::kIgnore));
        if (navigator) navigator->closeScanWindow();
        scanWindowShown = false;
        gRunState = rsCompleted;
        setEnabled(true);

        gDialogValue1 = dir1;
        gDialogValue2 = dir2;
        toolkit::Windows::load<frmDirMatch>()->showModal();
    });
    setEnabled(true);
    trapErrors("cmdSetDir_Click", kTrap, [&] {
        toolkit::setTag(this, QString());
        // Also after a failure above: the scan window closes and what the load added goes.
        if (scanWindowShown)
            if (WindowNavigator* navigator = windowNavigator()) navigator->closeScanWindow();
        if (loaded) {
            gRunState = rsCompleted;
            basRemoveTemporaryEntries();
        }
        for (size_t i = 0; i < 2; ++i) {
            markChosen(cmdSetDir[i], false);
            cmdSetDir[i]->setToolTip(QStringLiteral("Set Directory ") + QString::number(i + 1));
            toolkit::setTag(cmdSetDir[i], QString());
        }
    });
    mbDirMatchBusy = false;
    trapErrors("cmdSetDir_Click", kTrap, [&] {
        // The same window of the table again, refilled with what the match changed.
        basFillGrid(gridMatches, vscrGridMatches, "POS", gWindowFirst);
        if (mbLayoutDeferred) {
            mbLayoutDeferred = false;
            tmrLayout.start();
        }
    });
}

void frmResults::basRemoveTemporaryEntries() {
    trapErrors("basRemoveTemporaryEntries", kTrap, [&] { basDropTemporaryEntries(); });
}

}  // namespace varnick
