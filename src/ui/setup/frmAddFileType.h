// The "File Types" dialog: edits the file-type table, named types each with a list of
// extension patterns that directory entries refer to by number. Every change goes into the
// table at once; there is no Cancel.
//
// The caller puts the type to select, or -1, into gDialogValue1; Close (or Esc) returns the
// selected type there, or -1 when none is selected. Type 1 ("All files") and types that a saved
// profile uses cannot be deleted.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <array>
#include <cstdint>

#include "platform/toolkit/form.h"

namespace varnick {

namespace toolkit {
class ListBox;
}  // namespace toolkit

class frmAddFileType final : public toolkit::Form {
    Q_OBJECT
  public:
    frmAddFileType();

    // Indexes of the four buttons.
    enum Button : int { kAddType = 0, kDeleteType = 1, kAddPattern = 2, kDeletePattern = 3 };

    // Handlers.
    void lstDescription_Click();
    void lstDescription_DblClick();
    void lstFileExtensions_DblClick();
    void cmdAddorDelete_Click(int index);
    void cmdClose_Click();

    QLabel* Label1 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label14 = nullptr;
    toolkit::ListBox* lstDescription = nullptr;
    toolkit::ListBox* lstFileExtensions = nullptr;
    std::array<QPushButton*, 4> cmdAddorDelete{};
    QPushButton* cmdClose = nullptr;

  protected:
    void formLoad() override;

  private:
    void basBuildFileTypesList();
    void basEditDescription(int index);
    void basEditFileExtension(int index);
    void basRebuildExtensionList();
    // The type of the selected description line; -1 when none is selected.
    int32_t selectedType() const;
    // The name of a saved profile that uses the type, or "" when none does.
    std::string profileUsingType(int32_t type) const;

    int32_t mSelectedType = -1;
};

}  // namespace varnick
