// The "Choose directory" window: a drive list and a directory tree read as the user opens it.
//
// It opens at the directory in gDialogText ("/" when that is empty) and returns the chosen
// directory there after OK, the empty text after Cancel; the close box leaves gDialogText as
// the caller set it.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <string>

#include "platform/toolkit/form.h"
#include "platform/toolkit/image_list.h"

class QTreeWidgetItem;

namespace varnick {

namespace toolkit {
class ComboBox;
class Tree;
}  // namespace toolkit

class frmDirTree final : public toolkit::Form {
    Q_OBJECT
  public:
    frmDirTree();

    // Handlers.
    void drvDrive_Change();
    void treeDir_Expand(QTreeWidgetItem* node);
    void treeDir_NodeClick(QTreeWidgetItem* node);
    void cmdOK_Click();
    void cmdCancel_Click();

    // The directory that OK returns.
    const std::string& currentDirectory() const { return mDir; }

    toolkit::ComboBox* drvDrive = nullptr;
    toolkit::Tree* treeDir = nullptr;
    QLabel* labPath = nullptr;
    QLabel* labSizer = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    toolkit::ImageList ImageList1;

  protected:
    void formLoad() override;
    void formActivate() override;
    void formUnload() override;

  private:
    void showPath();
    std::string mDir;
    std::string mDrive;  // the drive whose tree is shown
};

}  // namespace varnick
