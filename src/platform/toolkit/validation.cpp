#include "platform/toolkit/validation.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace varnick::toolkit {

namespace {

struct Handlers {
    std::function<void(bool&)> validate;
    std::function<void()> lostFocus;
};

// Watches mouse presses and Tab keys of the whole application, and focus-outs of the
// controls that have a lost-focus handler.
class FocusWatcher : public QObject {
  public:
    FocusWatcher() { qApp->installEventFilter(this); }

    QHash<QWidget*, Handlers> controls;
    bool validating = false;

    // The registered control that holds this widget (the widget itself, or a control whose
    // inner part it is, such as an editable combo's line edit), or nullptr.
    QWidget* controlOf(QWidget* w) const {
        for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
            if (controls.contains(w)) return w;
        return nullptr;
    }

    // Runs the validate handler of the control that has the focus; false when it cancelled.
    bool validate(QWidget* control) {
        auto it = controls.find(control);
        if (it == controls.end() || !it->validate || validating) return true;
        QPointer<QWidget> keep(control);
        bool cancel = false;
        validating = true;
        it->validate(cancel);
        validating = false;
        if (cancel && keep && keep->isVisible() && keep->isEnabled())
            keep->setFocus(Qt::OtherFocusReason);
        return !cancel;
    }

    // The widget that a press on w would give the focus to, as Qt chooses it.
    static QWidget* focusTakerOf(QWidget* w) {
        for (; w; w = w->parentWidget()) {
            if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) return w;
            if (w->isWindow()) break;
        }
        return nullptr;
    }

    // Moves the focus from control to taker as a user's action does: the validate handler
    // first (a refusal keeps the focus), then the focus moves and the lost-focus handler runs.
    // False when the control kept the focus: the validate handler cancelled, or the lost-focus
    // handler put the focus back.
    bool leave(QWidget* control, QWidget* taker) {
        if (!validate(control)) return false;
        auto it = controls.find(control);
        if (it == controls.end() || !it->lostFocus) return true;
        QPointer<QWidget> keep(control);
        taker->setFocus(Qt::MouseFocusReason);
        if (!keep) return true;
        // The window's focus widget, also while a message box has taken the activation.
        QWidget* now = keep->window()->focusWidget();
        return !(now && (now == keep || keep->isAncestorOf(now)));
    }

    // A press on w, when it would move the focus out of a control with a check, runs that
    // check first; true when the press must be dropped.
    bool pressRefused(QWidget* w) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* control = focus ? controlOf(focus) : nullptr;
        if (!control) return false;
        QWidget* taker = focusTakerOf(w);
        if (!taker || taker->window() != control->window()) return false;
        if (taker == control || control->isAncestorOf(taker)) return false;
        return !leave(control, taker);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt moves the focus before it delivers a press to the widget, so presses are caught
        // where the window system hands them to the window.
        if (watched->isWindowType()) {
            if (event->type() != QEvent::MouseButtonPress &&
                event->type() != QEvent::MouseButtonDblClick)
                return false;
            QWidget* top = nullptr;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->windowHandle() == watched) top = t;
            if (!top) return false;
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            QWidget* target = top->childAt(p);
            return pressRefused(target ? target : top);
        }
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        switch (event->type()) {
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
                QWidget* control = controlOf(widget);
                if (!control || widget != QApplication::focusWidget()) return false;
                return !validate(control);
            }
            case QEvent::FocusOut: {
                auto* focus = static_cast<QFocusEvent*>(event);
                if (focus->reason() == Qt::ActiveWindowFocusReason ||
                    focus->reason() == Qt::PopupFocusReason)
                    return false;
                QWidget* control = controlOf(widget);
                if (!control) return false;
                auto it = controls.find(control);
                if (!it->lostFocus) return false;
                // The focus may only be moving to an inner part of the same control.
                QWidget* next = QApplication::focusWidget();
                if (next && (next == control || control->isAncestorOf(next))) return false;
                auto handler = it->lostFocus;
                handler();
                return false;
            }
            default:
                return false;
        }
    }
};

FocusWatcher& watcher() {
    static FocusWatcher* instance = new FocusWatcher;  // lives as long as the application
    return *instance;
}

void forget(QWidget* control) {
    QObject::connect(control, &QObject::destroyed,
                     [control] { watcher().controls.remove(control); });
}

}  // namespace

void setValidateHandler(QWidget* control, std::function<void(bool& cancel)> handler) {
    auto& w = watcher();
    if (!w.controls.contains(control)) forget(control);
    w.controls[control].validate = std::move(handler);
}

void setLostFocusHandler(QWidget* control, std::function<void()> handler) {
    auto& w = watcher();
    if (!w.controls.contains(control)) forget(control);
    w.controls[control].lostFocus = std::move(handler);
}

bool validateFocus() {
    QWidget* focus = QApplication::focusWidget();
    QWidget* control = focus ? watcher().controlOf(focus) : nullptr;
    return control ? watcher().validate(control) : true;
}

bool leaveFocus(const QWidget* container, QWidget* taker) {
    const auto inContainer = [container](const QWidget* w) {
        return w && (w == container || container->isAncestorOf(w));
    };
    QWidget* focus = QApplication::focusWidget();
    if (!inContainer(focus)) return true;
    QWidget* control = watcher().controlOf(focus);
    if (control && !watcher().leave(control, taker)) return false;
    if (inContainer(QApplication::focusWidget())) taker->setFocus(Qt::MouseFocusReason);
    return true;
}

}  // namespace varnick::toolkit
