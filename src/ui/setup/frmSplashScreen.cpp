/*
 * Shows a borderless black splash with a yellow outline, the product name and a three-part credit
 * line, then closes itself. formLoad starts TimerSplashScreen with the shared interval, and the
 * first timeout unloads the form. Clicking any credit label opens the README beside the executable
 * through basShellExecute.
 */
#include "ui/setup/frmSplashScreen.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "common/api.h"
#include "common/errors.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/twips.h"

namespace varnick {

using toolkit::place;

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;
constexpr int kDefaultIntervalMs = 3000;
// This interval is shared by every splash instance and read when formLoad starts the timer, so a
// change applies from the next load.
int gSplashIntervalMs = kDefaultIntervalMs;

const QColor kYellow(255, 255, 0);
const QColor kLightGrey(192, 192, 192);

// A rectangle drawn as a yellow outline; clicks pass through it.
class ShapeBorder final : public QWidget {
  public:
    explicit ShapeBorder(QWidget* parent) : QWidget(parent) {
        // Clicks reach the labels beneath the outline.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        constexpr int kWidth = 4;
        QPainter p(this);
        p.setPen(QPen(kYellow, kWidth));
        p.setBrush(Qt::NoBrush);
        // The 4-pixel pen is centred on the path, so insetting by 2 on each side keeps the whole
        // stroke inside the widget.
        p.drawRect(rect().adjusted(kWidth / 2, kWidth / 2, -kWidth / 2, -kWidth / 2));
    }
};

// A click (press and release over the label) calls handler.
class LabelClicks final : public QObject {
  public:
    LabelClicks(QLabel* label, std::function<void()> handler)
        : QObject(label), handler_(std::move(handler)) {
        label->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends a release to the widget that got the press, so a left release inside the
        // label's rect means the click both started and ended on it.
        if (event->type() != QEvent::MouseButtonRelease) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = static_cast<QLabel*>(watched);
        if (mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint()))
            handler_();
        // The event is never consumed, so the label still handles it.
        return false;
    }

  private:
    std::function<void()> handler_;
};

QLabel* creditLabel(QWidget* parent, const QString& text, int left, int top, bool bold) {
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kLightGrey);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPointSizeF(9.75);
    font.setBold(bold);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
    // left and top are in twips; the label's size comes from its text, not from the layout.
    label->move(toolkit::px(left), toolkit::px(top));
    label->adjustSize();  // sizes itself to its text
    return label;
}

}  // namespace

int frmSplashScreen::timerInterval() {
    return gSplashIntervalMs;
}

void frmSplashScreen::setTimerInterval(int ms) {
    gSplashIntervalMs = ms;
}

std::string frmSplashScreen::readmePath() {
    return (QCoreApplication::applicationDirPath() + QStringLiteral("/README.md")).toStdString();
}

frmSplashScreen::frmSplashScreen() : Form(QStringLiteral("frmSplashScreen")) {
    setBorder(toolkit::Border::None);
    setClientSize(5355, 2535);
    toolkit::setBackColor(this, Qt::black);

    shapeBorder = new ShapeBorder(this);
    place(shapeBorder, 60, 60, 5235, 2415);

    Label2 = new QLabel(QStringLiteral("Varnick"), this);
    {
        QPalette palette = Label2->palette();
        palette.setColor(QPalette::WindowText, kYellow);
        Label2->setPalette(palette);
        QFont font = Label2->font();
        font.setPointSize(24);
        Label2->setFont(font);
    }
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    place(Label2, 120, 360, 5115, 795);

    // The credit line reads "by the Varnick project".
    labCopyright[0] = creditLabel(this, QStringLiteral("by"), 1740, 2100, false);
    // The lefts given for the bold part and for "project" are replaced just below; only "by" keeps
    // its given position.
    labCopyright[1] = creditLabel(this, QStringLiteral("project"), 3660, 2100, false);
    labCopyright[2] = creditLabel(this, QStringLiteral("the Varnick"), 2100, 2100, true);
    // The three labels continue one sentence: each follows the one before it after a blank,
    // whatever the widths of their texts ("by", then the maker, then "project").
    const int blank = QFontMetrics(labCopyright[0]->font()).horizontalAdvance(QLatin1Char(' '));
    // geometry().right() is the last pixel column, hence the + 1 before the blank.
    labCopyright[2]->move(labCopyright[0]->geometry().right() + 1 + blank, labCopyright[0]->y());
    labCopyright[1]->move(labCopyright[2]->geometry().right() + 1 + blank, labCopyright[0]->y());
    // Each filter stores its index, though labCopyright_Click ignores it.
    for (int i = 0; i < 3; ++i)
        new LabelClicks(labCopyright[static_cast<size_t>(i)], [this, i] { labCopyright_Click(i); });

    TimerSplashScreen.setSingleShot(false);
    connect(&TimerSplashScreen, &QTimer::timeout, this, [this] { TimerSplashScreen_Timer(); });
}

void frmSplashScreen::formLoad() {
    trapErrors("Form_Load", kTrap, [&] {
        // The outline runs along the window's edges whatever its size.
        shapeBorder->setGeometry(rect());
        centreOnScreen();
    });
    // The timer starts with whatever interval is current at load time.
    TimerSplashScreen.start(gSplashIntervalMs);
}

void frmSplashScreen::formUnload() {
    TimerSplashScreen.stop();
}

void frmSplashScreen::labCopyright_Click(int) {
    // All three credit labels do the same thing, since the index is unused.
    trapErrors("labCopyright_Click", kTrap, [&] {
        // The program's own README, never an address from outside; the result is not read.
        basShellExecute(readmePath(), 1, "", "", "open", 0);
    });
}

void frmSplashScreen::TimerSplashScreen_Timer() {
    // The timer is stopped before unloading so that it cannot fire again.
    TimerSplashScreen.stop();
    toolkit::Windows::unload(this);
}

}  // namespace varnick
