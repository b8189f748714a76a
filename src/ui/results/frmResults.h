// The results window "Scan Results": the duplicate sets of the last scan in the grid
// gridMatches, grouped by set or by directory, one or two lines per file, with the button
// panel at the left edge, the quick-help panel at the right and the status bar.
//
// The grid never holds the whole file table. It shows one screenful of positions of the
// sorted table, gWindowFirst to gWindowLast (ui/common/results_grid_state.h); the separate
// scroll bar vscrGridMatches, the mouse wheel over the grid and the keys PageUp, PageDown, Home
// and End move that window, and every move clears and refills only the rows shown. Each data row's
// row data is the index of the file it begins to show, rdContinuation for the second line
// of a two-line entry, rdNoFile for a row without a file (GridRowData).
//
// While the window is open the main window is not loaded; closing the window deletes the
// temporary copies still recorded, saves the lists files and shows the main window again.
//
// The code is split by concern: frmResults.cpp (controls, layout, life cycle, help panel,
// status bar), frmResults_grid.cpp (building, filling and moving the grid),
// frmResults_files.cpp (selection, ticks, delete, opening files and folders),
// frmResults_filter.cpp (directory filters and pairs of directories), and
// frmResults_dirmatch.cpp (choosing and opening a directory match).
// Handlers carry the names of their controls and events; each traps its own errors.
#pragma once

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <cstdint>
#include <string>

#include "platform/toolkit/controls.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/image_list.h"

namespace varnick {

namespace toolkit {
class FlexGrid;
class StatusBar;
}  // namespace toolkit

class frmResults final : public toolkit::Form {
    Q_OBJECT
  public:
    frmResults();

    // ---- Grid (frmResults_grid.cpp) ----------------------------------------------------------
    // Sorts and groups the file table for the chosen grouping, measures the grid, sets up the
    // scroll bar and fills the first window. An empty table shows "No duplicates found".
    void basBuildWholeGrid(toolkit::FlexGrid* grid);
    // Moves the window by sMode ("POS" to lPos, "PGUP", "PGDN", "SINGLEUP", "SINGLEDOWN", any
    // other text for no move), then clears and refills the grid.
    void basFillGrid(toolkit::FlexGrid* grid, QScrollBar* vscr, const std::string& sMode,
                     int32_t lPos);
    // The new gWindowFirst and gWindowLast for a mode; puts the scroll bar to its minimum or
    // maximum when the window reaches the start or the end of the table.
    void basFillGrid_SetRegion(const std::string& sMode, int32_t& lFirst, int32_t& lLast,
                               int16_t iRowsPerFile, int32_t lPos, QScrollBar* vscr);
    // Writes file lFile into the grid from row iRow with the background colour; iRows is set
    // to the rows it takes (1 or 2).
    void basDisplayFileDetails(int32_t lFile, int32_t iRow, int16_t& iRows, toolkit::FlexGrid* grid,
                               const QColor& colour);
    // Automatic column widths for the present view.
    void basSetGridWidth();

    void cboGroup_Click();
    void cboView_Click();
    void cmdAutoResize_Click();
    void vscrGridMatches_Change();
    void gridMatches_KeyUp(int keyCode, int shift);

    // ---- Window (frmResults.cpp) -------------------------------------------------------------
    void Form_Load();
    void Form_Activate();
    void Form_Resize();
    void Form_Unload();
    void cmdClose_Click();
    // Shows the export dialog modally; it reads the table and the grouping shown here.
    void cmdExport_Click();
    void cmdShowHideHelp_Click();
    // Places the controls from the window's size and rebuilds the grid from its first file.
    void basPositionFormObjects();
    // The texts of the status bar's panels 1, 3, 5 and 7.
    void basUpdateStatusBar();

    // ---- Selection, ticks, delete and open (frmResults_files.cpp) ----------------------------
    // Deletes the selected files (iMode 0) or, after the question, every ticked file (1).
    void basDeleteFile(int16_t iMode);
    // Open the selected file with the desktop's application, or its folder; exactly one file
    // must be selected, otherwise the system beeps.
    void basOpenFile();
    void basOpenDir();

    void gridMatches_Click();
    void gridMatches_MouseDown(int button, int shift, int x, int y);
    // Shift with an arrow key, PageUp or PageDown (Qt's key code) extends the selection by
    // whole files; false for any other key.
    bool gridMatches_ShiftKeyDown(int qtKey);
    void cmdDeleteFile_Click(int index);
    void cmdOpenFile_Click();
    void cmdOpenDir_Click();
    void mnuOpenFile_Click();
    void mnuOpenDirectory_Click();
    void mnuDeleteThisSelectedFile_Click();
    void mnuDeleteTickedFiles_Click();
    void mnuDeleteAllSelectedFiles_Click();

    // True while the grid's selection is one that the user made (a click, a drag, a right
    // click on a file, Shift with the keys) since the grid was last filled; only such a
    // selection is deleted by "Selected" and "Delete this files". Every fill clears it: the
    // highlight that a fill or a build sets selects nothing for a delete.
    bool mbUserSelection = false;

    // ---- Directory filters and pairs (frmResults_filter.cpp) ---------------------------------
    // Takes the files of a directory chosen from the selected file's directory out of the
    // results, optionally adding the directory to the profile's exclusions (saved at once).
    void basFilterDirectory();
    // Removes the filtered files, regroups, rebuilds the grid and keeps its current row.
    void basFilterRefresh();

    void cmdFilter_Click();
    void mnuFilter_Click(int index);
    void mnuFilterDirectory_Click();
    // Items 0 and 1 choose directory 1 or 2 of a pair never to be compared; 2 clears both.
    void mnuFilterTwoDirs_Click(int index);

    // The sub-directories and permanence choices of the last pair completed; the first also
    // starts the sub-directories box of the next pair.
    bool mbPairSubDirs = false;
    bool mbPairPermanent = false;

    // ---- Directory match (frmResults_dirmatch.cpp) --------------------------------------------
    // Buttons 0 and 1 choose directory 1 or 2 from the selected file's directory; button 2
    // loads both directories again and opens the directory match window for them.
    void cmdSetDir_Click(int index);
    // Removes the temporary files and directory records that the load added.
    void basRemoveTemporaryEntries();
    // True from the start of a directory match's load until the grid has been refilled after
    // its window closed: the window takes no input and lays nothing out meanwhile, since the
    // tables hold the temporary entries.
    bool mbDirMatchBusy = false;
    // A resize came while a directory match was under way: its layout runs at the end.
    bool mbLayoutDeferred = false;

    // ---- Controls ----------------------------------------------------------------------------
    QWidget* picResultButtons = nullptr;
    QToolButton* cmdOpenFile = nullptr;
    QToolButton* cmdOpenDir = nullptr;
    std::array<QToolButton*, 2> cmdDeleteFile{};
    QToolButton* cmdFilter = nullptr;
    QToolButton* cmdAutoResize = nullptr;
    QPushButton* cmdExport = nullptr;
    QLabel* Label22 = nullptr;
    toolkit::ComboBox* cboView = nullptr;
    QLabel* Label24 = nullptr;
    toolkit::ComboBox* cboGroup = nullptr;
    QLabel* Label1 = nullptr;
    // Elements 0 and 1 are plain buttons "1" and "2", element 2 a picture button.
    std::array<QAbstractButton*, 3> cmdSetDir{};
    QPushButton* cmdClose = nullptr;
    toolkit::FlexGrid* gridMatches = nullptr;
    QScrollBar* vscrGridMatches = nullptr;
    QFrame* fraHelp = nullptr;
    QLabel* Label23 = nullptr;
    QPlainTextEdit* txtHelp = nullptr;
    QToolButton* cmdSHowHideHelp = nullptr;
    toolkit::StatusBar* sbarStatus = nullptr;
    QLabel* labNoDuplicates = nullptr;
    QLabel* labSizer = nullptr;
    toolkit::ImageList ImageList1;

    // Pop-up menus, shown where the handlers ask for them.
    QMenu* mnuFilterMain = nullptr;
    std::array<QAction*, 2> mnuFilter{};
    QMenu* mnuFilterTwoDirsMenu = nullptr;
    std::array<QAction*, 3> mnuFilterTwoDirs{};
    QMenu* mnuRightClickSingleFile = nullptr;
    QAction* mnuOpenFile = nullptr;
    QAction* mnuOpenDirectory = nullptr;
    QAction* mnuDeleteThisSelectedFile = nullptr;
    QAction* mnuDeleteTickedFiles = nullptr;
    QAction* mnuFilterDirectory = nullptr;
    QMenu* mnuRightClickMultpleFile = nullptr;
    QAction* mnuDeleteAllSelectedFiles = nullptr;

    // Coalesces resizes: the layout and rebuild run once the size has settled this long.
    QTimer tmrLayout;
    static constexpr int kLayoutSettleMs = 60;

    // True from loading until the first activation has laid the window out.
    bool mFirstActivate = true;
    // Set by the review renderer: closing deletes and saves nothing and shows no other window.
    bool mSampleOnly = false;

    // The client size as designed, and the smallest that still shows the whole button panel.
    static constexpr int kClientWidth = 11400;
    static constexpr int kClientHeight = 7875;
    static constexpr int kMinClientWidth = 6600;
    static constexpr int kMinClientHeight = 7440;

  protected:
    void formLoad() override { Form_Load(); }
    void formActivate() override { Form_Activate(); }
    void formResize() override { Form_Resize(); }
    void formUnload() override { Form_Unload(); }
    // The window cannot be closed while a directory match is under way.
    void formQueryUnload(bool& cancel) override { cancel = mbDirMatchBusy; }
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildButtonPanel();
    void buildMenus();
    void connectHandlers();
    void connectHelp();
    // The help text of a control (id >= 1) or the general text (id below 1); errors ignored.
    void showHelp(int16_t helpId);
    // The grid's own move of a step, a page or the wheel goes to the scroll bar instead.
    bool gridKeyOrWheel(QEvent* event);
    // The part of a wheel notch turned but not yet moved.
    int mWheelRest = 0;
    // PageUp or PageDown pressed with Shift: it extended the selection, and its release moves
    // no window.
    int mShiftPageKey = 0;
};

}  // namespace varnick
