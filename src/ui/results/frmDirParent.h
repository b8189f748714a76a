// The dialog "Choose directory components": the user chooses how much of a directory path to
// use. The path is shown as a row of clickable components; a click on a component selects the
// path from its start up to that component (a click on a "/" between two components selects
// the one before it). A row too long for the window scrolls sideways, its end in view at first,
// so that every component can be reached while the window keeps its size. Two check boxes
// carry options whose meaning is the caller's.
//
// Exchange (ui/common/dialog_exchange.h). In: gDialogText the full path, gDialogValue1 the
// initial value of chkSubDirectories, gDialogValue2 that of chkMakePermanent (0 unticked,
// 1 ticked, 2 greyed, -1 as designed: ticked; both -1 hide both boxes). Out after OK: the
// selected path and the two boxes' values (0, 1 or 2). After Cancel, and after the close box:
// the empty text, 0 and 0.
//
// The path is split at "/". An absolute path begins with the component "/" itself, so the
// root can be chosen and never reads as the empty text of Cancel; every other component is
// followed by a "/" label except the last. Joining the labels' texts gives the path back.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/toolkit/form.h"

namespace varnick {

class frmDirParent final : public toolkit::Form {
    Q_OBJECT
  public:
    frmDirParent();

    void Form_Load();
    void Form_Activate();
    void labDirComponent_Click(int index);
    void cmdOK_Click();
    void cmdCancel_Click();

    QLabel* Label1 = nullptr;
    QLabel* Image1 = nullptr;
    // The band that holds the frame and the component row, scrolling sideways when the row is
    // wider than the window.
    QScrollArea* picComponents = nullptr;
    QFrame* Shape1 = nullptr;
    // The component row: components and the "/" labels between them, numbered from 0.
    std::vector<QLabel*> labDirComponent;
    QCheckBox* chkMakePermanent = nullptr;
    QCheckBox* chkSubDirectories = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

    // The path at load, then the selected path.
    const std::string& selectedPath() const { return mDir; }
    // The components of the path, as split at the first activation.
    const std::vector<std::string>& components() const { return mDirComponents; }
    // True until the first activation has built the component row.
    bool firstActivatePending() const { return mFirstActivate; }

  protected:
    void formLoad() override { Form_Load(); }
    void formActivate() override { Form_Activate(); }
    // The close box is Cancel: closing the window chooses nothing.
    void formQueryUnload(bool& cancel) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void basProcessDir();
    void basLoadDirIntoArray();
    void basHighlightDirName(int index);
    // The label at index, created (and watched for clicks) when it does not exist yet.
    QLabel* componentLabel(int index);
    // Places label index (after label 0) right of the label before it and shows it.
    void placeAfterPrevious(int index);
    // Makes the band's content as wide as the row and its frame.
    void fitComponentRow();
    // The exchange values of Cancel.
    static void setCancelled();

    std::string mDir;
    std::vector<std::string> mDirComponents;
    int16_t mNumComponents = 0;
    // Whether each label of the row is a "/" between two components.
    std::vector<bool> mIsSeparator;
    bool mFirstActivate = false;
};

}  // namespace varnick
