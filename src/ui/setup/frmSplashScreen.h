// The splash screen: the product name and a credit line, shown modally at start-up until its
// timer closes it. A click on the credit line opens the program's own README through the
// desktop; the splash stays until its timer fires.
#pragma once

#include <QLabel>
#include <QTimer>
#include <array>
#include <string>

#include "platform/toolkit/form.h"

namespace varnick {

class frmSplashScreen final : public toolkit::Form {
    Q_OBJECT
  public:
    frmSplashScreen();

    void labCopyright_Click(int index);
    void TimerSplashScreen_Timer();

    // How long the splash stays (ms); 3000 unless a test sets another.
    static int timerInterval();
    static void setTimerInterval(int ms);

    // The README installed beside the program, which the credit line opens.
    static std::string readmePath();

    QLabel* Label2 = nullptr;
    QWidget* shapeBorder = nullptr;
    std::array<QLabel*, 3> labCopyright{};
    QTimer TimerSplashScreen;

  protected:
    void formLoad() override;
    void formUnload() override;
};

}  // namespace varnick
