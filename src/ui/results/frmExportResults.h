// The export dialog: chooses the format (HTML through the results template, or CSV with
// optional block numbers and block markers), the directory and the file name of the export,
// writes it with basOutputResults, opens it through the desktop when asked to, and then stores
// its settings in the export variables (saved with the global settings).
//
// The dialog takes nothing through the dialog exchange variables; it reads the file table and
// the results grouping and changes neither. Cancel and the close box store nothing.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>

#include "platform/toolkit/form.h"

namespace varnick {

namespace toolkit {
class OptionGroup;
}  // namespace toolkit

class frmExportResults final : public toolkit::Form {
    Q_OBJECT
  public:
    frmExportResults();

    // The indexes of the format options.
    enum Format : int { kHtml = 0, kCsv = 1 };

    // Handlers.
    void optOutputFormat_Click(int index);
    void cmdDirectoryBrowse_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

    QLabel* Label3 = nullptr;
    toolkit::OptionGroup* optOutputFormat = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtOutputDirectory = nullptr;
    QPushButton* cmdDirectoryBrowse = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtOutputFilename = nullptr;
    QGroupBox* fraNumberBlocks = nullptr;
    QCheckBox* chkNumberBlocks = nullptr;
    QLabel* Label9 = nullptr;
    QGroupBox* fraBlockIndicators = nullptr;
    QCheckBox* chkUseBlockMarkers = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label6 = nullptr;
    std::array<QLineEdit*, 2> txtBlockMarker{};
    QLabel* Label7 = nullptr;
    QCheckBox* chkAutoLaunch = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

  protected:
    void formLoad() override;
};

}  // namespace varnick
