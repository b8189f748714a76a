// The scan window: the status line, progress bar and counters of a running scan, the current
// file, times and read counters on request, and the Pause and Abort buttons, which only set
// the run state that the scan polls.
//
// The engine reaches the window through the scan display interface, which the window
// registers while it is loaded. Pause and Abort are clicked inside the engine's event pump.
// The close box acts as Abort (the scan driver closes the window when the scan ends); Esc
// clicks Abort.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "engine/scan_display.h"
#include "platform/toolkit/form.h"

class QProgressBar;

namespace varnick {

namespace toolkit {
class StatusBar;
}

class frmScanStatus final : public toolkit::Form, public ScanDisplay {
    Q_OBJECT
  public:
    frmScanStatus();
    ~frmScanStatus() override;

    // Redraws the status bar, the caption and the progress bar from the shared counters.
    void basUpdateStatusBar();

    // ScanDisplay
    bool isMinimized() const override { return QWidget::isMinimized(); }
    void setCaption(const std::string& caption) override;
    void repaint() override { Form_Paint(); }
    void setScanStatus(const std::string& text) override;
    void setCurrentFile(const std::string& text) override;
    double currentFileWidth() const override;
    double measureText(const std::string& text) const override;
    void setElapsedTime(const std::string& text) override;
    void setRemainingTime(const std::string& text) override;
    void setEstimatedTime(const std::string& text) override;
    void setBufferReads(const std::string& text) override;
    void setLocalFileReads(const std::string& text) override;
    void setRemoteFileReads(const std::string& text) override;

    // Handlers.
    void Form_Paint();
    void cmdPause_Click();
    void cmdAbort_Click();
    void cmdMoreLess_Click();
    void sbarStatus_MouseMove(int x);
    void Timer1_Timer();

    // Controls read by the tests and the review renderer.
    QLabel* labScanStatus = nullptr;
    QLabel* labFile1 = nullptr;
    QLabel* labSizer = nullptr;
    QLabel* labHelp = nullptr;
    QLabel* labElapsedTime = nullptr;
    QLabel* labRemainingTime = nullptr;
    QLabel* labEstimatedTime = nullptr;
    QLabel* labBufferReads = nullptr;
    QLabel* labLocalFileReads = nullptr;
    QLabel* labRemoteFileReads = nullptr;
    QWidget* fraScanStatusTitle = nullptr;
    QWidget* fraScanStatusFiles = nullptr;
    QWidget* fraScanStatusTimes = nullptr;
    QWidget* fraScanStatusReadStats = nullptr;
    QWidget* picStatus = nullptr;
    QProgressBar* pbarPercentage = nullptr;
    QPushButton* cmdPause = nullptr;
    QPushButton* cmdAbort = nullptr;
    QPushButton* cmdMoreLess = nullptr;
    toolkit::StatusBar* sbarStatus = nullptr;
    QTimer Timer1;

    // The help line stays this long (ms).
    static constexpr int kHelpShownMs = 5000;

  protected:
    void formLoad() override;
    void formQueryUnload(bool& cancel) override;
    void formUnload() override;
    void formMouseMove(int x, int y) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Shows a detail value whole, widening its label and the detail area when needed.
    void showValue(QLabel* label, const std::string& text);
    // The outer width with the details shown.
    int expandedWidth() const;
};

}  // namespace varnick
