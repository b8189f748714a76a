// The directory-entry dialog: adds one entry to the current profile's directory list or edits
// one — a directory to include (with the file types to take), a directory to exclude, or a
// pair of directories whose files are never compared with each other.
//
// The caller puts the slot to edit, or -1 to add an entry, into gDialogValue1 and shows the
// dialog modally. OK writes gProfileDirs itself (a pair into two consecutive slots, "1"
// first); Cancel, and OK with an empty directory, leave gDialogValue1 at -1 and change
// nothing. The second slot of a pair is edited from its first.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <cstdint>

#include "platform/toolkit/form.h"

namespace varnick {

namespace toolkit {
class ComboBox;
class OptionGroup;
}  // namespace toolkit

class frmGetDirName final : public toolkit::Form {
    Q_OBJECT
  public:
    frmGetDirName();

    // Kinds of entry, the indexes of the option buttons.
    enum Kind : int { kInclude = 0, kExclude = 1, kPair = 2 };

    // Handlers.
    void optIncludeExclude_Click(int index);
    void cmdBrowse_Click(int index);
    void cmdEditTypes_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    QGroupBox* Frame1 = nullptr;
    toolkit::OptionGroup* optIncludeExclude = nullptr;
    std::array<QLabel*, 2> labDirectory{};
    std::array<QLineEdit*, 2> txtDirectory{};
    std::array<QPushButton*, 2> cmdBrowse{};
    QWidget* fraDir2 = nullptr;
    QCheckBox* chkScanSubdir = nullptr;
    QLabel* labFileTypes = nullptr;
    toolkit::ComboBox* cboFileTypeList = nullptr;
    QPushButton* cmdEditTypes = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

  protected:
    void formLoad() override;

  private:
    void basUpdateControls();
    void basSaveValues();

    int32_t mEditIndex = -1;  // the slot being edited; -1 for a new entry
    bool mNewEntry = true;
};

}  // namespace varnick
