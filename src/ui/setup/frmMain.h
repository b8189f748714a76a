// The main window: profiles (choose, create, delete), the current profile's settings and the
// global settings on two tabs, the profile's directory list, the quick-help panel, the status
// bar, Start, Exit and the unattended scan of a profile named on the command line.
//
// The window is unloaded while a scan runs and while the results window is open; every load
// fills the controls again, the current profile and its lists from disk. The handlers carry
// the names of their controls and events; each traps its own errors.
//
// The code is split by concern: frmMain.cpp (layout, load, help panel, status bar),
// frmMain_profiles.cpp, frmMain_settings.cpp, frmMain_start.cpp, frmMain_dirlist.cpp.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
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
class TabStrip;
}  // namespace toolkit

class frmMain final : public toolkit::Form {
    Q_OBJECT
  public:
    frmMain();

    // ---- Profiles ----------------------------------------------------------------------------
    // Refills the profile combo box from the profile list; nothing is selected afterwards.
    void basUpdateProfileCombo();
    void cboProfile_Click();
    void cmdDeleteProfile_Click();

    // ---- Settings ----------------------------------------------------------------------------
    // The current profile's settings into the controls; an empty name disables the profile
    // controls and empties the directory list.
    void basUpdateProfileObjects(const std::string& name);
    // With load the global settings into their controls; always takes the working temp
    // directory from the temp-path box and recomputes the memory label.
    void basUpdateGlobalObjects(bool load);
    // The controls back into the settings: "PROFILE" (only while a profile is current),
    // "GLOBAL", or "" for both. Every check of the settings runs first: a refused value
    // changes nothing and answers false, so that no caller writes a refused value or
    // half-copied settings.
    bool basSaveControlValues(const std::string& selector);
    // Applies every check of the settings boxes of the selector (as basSaveControlValues):
    // the first box refused shows its own message, its tab is shown and it takes the focus;
    // false then.
    bool checkSettingControls(const std::string& selector);
    void basUpdateBufferSizeMB();

    void chkMatchingOption_Click(int index);
    void chkTransferLocally_Click();
    void cboSizeMeasure_Validate(int index, bool& cancel);
    void cmdBrowse_Click();
    // Sets keyAscii to 0 to drop the typed character.
    void txtContentMatchingPercent_KeyPress(int& keyAscii);
    void txtContentMatchingPercent_LostFocus();
    void txtFileBufferSize_Change();
    void txtFileBufferSize_Validate(bool& cancel);
    void txtNumberOfFileBuffers_Change();
    void txtNumberOfFileBuffers_Validate(bool& cancel);
    void txtMaxDiskSpace_Validate(bool& cancel);
    void txtMaximumSize_Validate(bool& cancel);
    void txtMinimumSize_Validate(bool& cancel);
    void txtTempPath_LostFocus();

    // ---- Start, results, exit ----------------------------------------------------------------
    // Runs the unattended scan of the command line's profile at the first activation.
    void Form_Activate();
    void cmdStart_Click();
    void cmdViewPreviousResults_Click();
    void cmdExit_Click();

    // ---- Directory list ----------------------------------------------------------------------
    void basUpdateDirGrid();
    void basAddEditDir(int16_t row);
    void cmdAddList_Click();
    void cmdEditList_Click();
    void cmdDelList_Click();
    void cmdEditFileTypes_Click();
    void gridList_Click();
    void gridList_DblClick();

    // ---- Help panel and status bar -----------------------------------------------------------
    void basDetermineHelpState(int16_t& state);
    void basUpdateStatusBar();
    void sbarStatus_MouseMove(int x);

    // ---- Controls ----------------------------------------------------------------------------
    toolkit::StatusBar* sbarStatus = nullptr;
    toolkit::TabStrip* tabMain = nullptr;
    QFrame* fraHelp = nullptr;
    QLabel* Label23 = nullptr;
    QPlainTextEdit* txtHelp = nullptr;
    toolkit::ImageList ImageList1;
    QLabel* labSizer = nullptr;

    // Tab 0 "Profile Settings".
    QGroupBox* fraProfile = nullptr;
    toolkit::ComboBox* cboProfile = nullptr;
    QLineEdit* txtDescription = nullptr;
    QPushButton* cmdDeleteProfile = nullptr;
    QPushButton* cmdViewPreviousResults = nullptr;
    QGroupBox* fraWhatToScan = nullptr;
    toolkit::FlexGrid* gridList = nullptr;
    QPushButton* cmdAddList = nullptr;
    QPushButton* cmdEditList = nullptr;
    QPushButton* cmdDelList = nullptr;
    QCheckBox* chkZip = nullptr;
    std::array<QCheckBox*, 2> chkScanHiddenSystem{};
    QGroupBox* fraScanOptions = nullptr;
    QLabel* labMatching = nullptr;
    std::array<QCheckBox*, 3> chkMatchingOption{};
    QLabel* Label71 = nullptr;
    QLineEdit* txtMinimumSize = nullptr;
    std::array<toolkit::ComboBox*, 3> cboSizeMeasure{};
    QLabel* Label20 = nullptr;
    QLineEdit* txtMaximumSize = nullptr;
    QLabel* labMatchingPercent = nullptr;
    QLineEdit* txtContentMatchingPercent = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* chkSlowNetwork = nullptr;
    QGroupBox* fraStartMode = nullptr;
    std::array<QRadioButton*, 2> optStartModes{};
    toolkit::OptionGroup* optStartModesGroup = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdExit = nullptr;

    // Tab 1 "Global Settings".
    QGroupBox* fraFileTypes = nullptr;
    QPushButton* cmdEditFileTypes = nullptr;
    QGroupBox* fraPerformance = nullptr;
    QCheckBox* chkTransferLocally = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* txtTempPath = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QLabel* labMaxDiskSpace = nullptr;
    QLineEdit* txtMaxDiskSpace = nullptr;
    QLabel* labMaxDiskSpaceHelp = nullptr;
    QLabel* labDiskReadCheckSize = nullptr;
    QLineEdit* txtFileBufferSize = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* labFileComparisionBuffers = nullptr;
    QLineEdit* txtNumberOfFileBuffers = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* labBufferSizeMB = nullptr;

    // The unattended scan is still to be run (armed by the first load that sees a command
    // line, cleared by the first activation).
    bool mAutoStart = false;

  protected:
    void formLoad() override;
    void formActivate() override { Form_Activate(); }
    void formMouseMove(int x, int y) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildProfileTab(QWidget* page);
    void buildGlobalTab(QWidget* page);
    void connectHandlers();
    void connectHelp();
    // The help text of a control (id >= 1) or the general text (-1) in the help panel.
    void showHelp(int16_t helpId);
    // The help state for the current controls, stored and shown as the general text.
    void refreshHelpState();
    // Creates a profile from the name prompt; false when none was created.
    bool createProfile();
    // Reads the controls of the selector into a set of values without changing a setting.
    struct ControlValues;
    void readControlValues(const std::string& selector, ControlValues& values) const;
    // Selects the current profile's item without processing the selection.
    void selectCurrentProfileItem();
};

// Loads the profile named by gProfileName with the lists of its last scan and shows it in the
// main window (when loaded). False when no profile is named or its settings file cannot be
// read; the file and directory tables are then empty, so that another profile's lists are
// never saved under this name.
bool basProcessProfileSelection();

}  // namespace varnick
