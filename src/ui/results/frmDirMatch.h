// The directory match window "Directory Match": two directories side by side. For every group
// of the results (the sets of duplicates, or the directories when the results are grouped by
// directory) the group's files under directory 1 fill the left half of the grid and those
// under directory 2 the right half, both from the same row; a thin dark row separates the
// groups. With "Show All" the files of the two directories outside every group follow in grey,
// sorted by size.
//
// Opened modally by the results window after it has loaded both directories again, with the
// two directory records in gDialogValue1 and gDialogValue2. The table of listed files and the
// alignment are worked out in dir_match_model; this window shows them. Closing it puts the
// sort order gFilePointerArray back as it was at opening.
//
// The buttons under each half (open, move, delete) and the details panel are placed here;
// their handlers belong to the window's actions (frmDirMatch_actions), which read mFileTable,
// mGridRowMap and msDir and call basProcessFiles after a change.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/toolkit/form.h"
#include "ui/results/dir_match_model.h"

namespace varnick {

namespace toolkit {
class FlexGrid;
}

class frmDirMatch final : public toolkit::Form {
    Q_OBJECT
  public:
    frmDirMatch();

    void Form_Load();
    void Form_Activate();
    void Form_Resize();
    void Form_Unload();
    void chkShowAll_Click();
    void cmdClose_Click();

    // Rebuilds the table of listed files and the grid.
    void basProcessFiles();
    // Fills the grid from the table.
    void basLoadFilesIntoGrid();
    // Lays the window out from its size; errors are ignored.
    void basPositionControls();
    void basSetGridColumnWidths();

    // The actions (frmDirMatch_actions.cpp). A click selects the clicked half of the rows from
    // the current row to the selection's end and shows the current file's details; a key that
    // moves the current cell does the same, so that the buttons always follow the current cell.
    // A selection counts the files it holds, not its rows: one file and a separator row below
    // it are one file selected.
    void griddir_Click();
    void griddir_KeyUp(int keyCode, int shift);
    // The enabled state of the six action buttons from the grid's current cell and the files
    // selected in its half.
    void basUpdateControls();
    // Index: the half the pressed button belongs to (0 left, 1 right).
    void cmdOpen_Click(int Index);
    void cmdDelete_Click(int Index);
    void cmdMove_Click(int Index);

    // The paths of directory 1 and 2.
    std::array<std::string, 2> msDir;
    // The listed files (rows 1 to mlFileCount) and, per half and grid row, the table row shown
    // there (0 for none).
    DirMatchTable mFileTable;
    int32_t mlFileCount = 0;
    std::array<std::vector<int32_t>, 2> mGridRowMap;

    // Controls.
    std::array<QLabel*, 2> labDirName{};
    toolkit::FlexGrid* griddir = nullptr;
    QLabel* labSizer = nullptr;
    QFrame* fraControls = nullptr;
    std::array<QPushButton*, 2> cmdOpen{};
    std::array<QPushButton*, 2> cmdMove{};
    std::array<QPushButton*, 2> cmdDelete{};
    QFrame* picFileDetails = nullptr;
    // Captions of the details panel: Name, Directory, Size, Date, the two counts.
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* labFileName = nullptr;
    QLabel* labDirectory = nullptr;
    QLabel* labSize = nullptr;
    QLabel* labDate = nullptr;
    QLabel* labCount1 = nullptr;
    QLabel* labCount2 = nullptr;
    std::array<QLabel*, 2> labFileDetailsMessage{};
    QFrame* fraOptions = nullptr;
    QCheckBox* chkShowAll = nullptr;
    QPushButton* cmdClose = nullptr;

    // Grid colours.
    static const QColor kGroupBack;
    static const QColor kShowAllBack;
    static const QColor kSeparatorBack;
    static const QColor kSeparatorColumnBack;

    // The client size as designed, and the smallest the window may be made.
    static constexpr int kClientWidth = 11190;
    static constexpr int kClientHeight = 9000;
    static constexpr int kMinSize = 9000;

  protected:
    void formLoad() override { Form_Load(); }
    void formActivate() override { Form_Activate(); }
    void formResize() override { Form_Resize(); }
    void formUnload() override { Form_Unload(); }
    void formQueryUnload(bool& cancel) override { cancel = mbCopying; }

  private:
    // The files shown in a half on the selected rows, top to bottom (a selection made upward
    // counts as the same rows made downward).
    std::vector<int32_t> selectedFiles(int half) const;
    // After the list changed under the selection: no row is current, no file shown, no button
    // enabled.
    void clearSelection();
    // The details of the current cell's file (or a message), and the buttons for that cell.
    void showCurrentFile();
    struct GridSelection {
        int row = 0, col = 0, rowSel = 0, colSel = 0;
    };
    GridSelection currentSelection() const;
    // Rebuilds the list after Delete or Move; changed: a file was deleted or moved.
    void rebuildAfterAction(bool changed, const GridSelection& selection);
    // True when the user chose rows of half Index since the last rebuild; beeps otherwise.
    bool userChoseRowsOf(int Index);

    // The heading of a half: its directory, shortened with "..." to fit the label.
    void showHeading(int half);
    int measure(const QString& text) const;

    bool mbFirstActivate = true;
    // A move is copying a file: the window is disabled and stays open.
    bool mbCopying = false;
    // True while the grid's selection is one that the user made (a click on a row, the arrow
    // keys, Shift with the keys) since the list was last rebuilt; Delete and Move act only on
    // such a selection. A rebuild clears it: the current cell that it keeps selects nothing.
    bool mbUserSelection = false;
    std::vector<int32_t> mSavedFilePointers;
};

}  // namespace varnick
