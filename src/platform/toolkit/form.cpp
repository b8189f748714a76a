/*
 * Keeps a registry of loaded windows keyed by their class name without namespace, plus a table of
 * named factories, and gives each window modal showing, default and cancel keys and lifecycle
 * hooks. loadByName returns a loaded window or builds one through its factory and adopts it, which
 * registers it, sets loaded_ and calls formLoad. A close request asks formQueryUnload and, unless
 * cancelled, unload clears loaded_, drops the entry, calls formUnload, hides and schedules
 * deletion. formActivate and formResize fire only while loaded_ is set.
 */
#include "platform/toolkit/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHash>
#include <QKeyEvent>
#include <QMap>
#include <QPushButton>
#include <QScreen>

#include "platform/toolkit/controls.h"
#include "platform/toolkit/twips.h"
#include "platform/toolkit/validation.h"

namespace varnick::toolkit {

namespace {

// QPointer entries turn null when a window is destroyed without being unloaded, so lookups must
// check for that.
QHash<QString, QPointer<Form>>& loadedWindows() {
    static QHash<QString, QPointer<Form>> windows;
    return windows;
}

QMap<QString, Windows::Factory>& factories() {
    static QMap<QString, Windows::Factory> table;
    return table;
}

}  // namespace

Form::Form(const QString& name) : QWidget(nullptr) {
    installWheelRule();  // for every window, also the ones made later
    setObjectName(name);
    setMouseTracking(true);
}

Form::~Form() {
    auto& windows = loadedWindows();
    // Removes the entry only when it is stale or is this window, so destroying another instance of
    // the same class leaves the registered one in place.
    auto it = windows.find(Windows::keyOf(metaObject()));
    if (it != windows.end() && (it->isNull() || it->data() == this)) windows.erase(it);
}

void Form::setBorder(Border border, bool minBox, bool maxBox) {
    Qt::WindowFlags flags = Qt::CustomizeWindowHint;
    switch (border) {
        case Border::FixedSingle:
        case Border::Sizable:
            flags |= Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
            if (minBox) flags |= Qt::WindowMinimizeButtonHint;
            if (maxBox) flags |= Qt::WindowMaximizeButtonHint;
            break;
        case Border::FixedDialog:
            flags |= Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
            break;
        case Border::None:
            // Assigns rather than adds, so a borderless window drops CustomizeWindowHint.
            flags = Qt::Window | Qt::FramelessWindowHint;
            break;
    }
    setWindowFlags(flags);
    fixed_ = border != Border::Sizable;
}

void Form::setClientSize(int width, int height) {
    if (fixed_) {
        setFixedSize(px(width), px(height));
    } else {
        resize(px(width), px(height));
    }
}

void Form::centreOnScreen() {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    QRect r = rect();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
}

void Form::showModal() {
    // Destroyed when showModal returns, handing activation and focus back to the window that was
    // active before.
    const KeyboardReturn keyboard;
    // The loop also quits on destroyed, so the window may be gone by the time the loop returns.
    QPointer<Form> self(this);
    setWindowModality(Qt::ApplicationModal);
    show();
    // Without this check an unshown window would never emit hidden and the loop would block.
    if (isVisible()) {
        QEventLoop loop;
        connect(this, &Form::hidden, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::DialogExec);
    }
    if (self) self->setWindowModality(Qt::NonModal);
}

bool Form::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && loaded_) formActivate();
    return QWidget::event(event);
}

void Form::keyPressEvent(QKeyEvent* event) {
    QPushButton* button = nullptr;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) button = defaultButton_;
    if (event->key() == Qt::Key_Escape) button = cancelButton_;
    if (button && button->isVisible() && button->isEnabled()) {
        // The key is consumed even when validation fails and the button is not clicked.
        if (validateFocus()) button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form::closeEvent(QCloseEvent* event) {
    // Qt never closes the window itself; it is only hidden or unloaded here.
    event->ignore();
    if (!loaded_) {
        hide();
        return;
    }
    bool cancel = false;
    formQueryUnload(cancel);
    if (!cancel) Windows::unload(this);
}

void Form::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (loaded_) formResize();
}

void Form::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    formMouseMove(twips(p.x()), twips(p.y()));
}

void Form::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit hidden();
}

// KeyboardReturn ------------------------------------------------------------------------------

KeyboardReturn::KeyboardReturn()
    : window_(QApplication::activeWindow()), control_(QApplication::focusWidget()) {}

KeyboardReturn::~KeyboardReturn() {
    if (!window_ || !window_->isVisible()) return;
    window_->activateWindow();
    // Focus is restored only to a control still inside that window and usable.
    if (control_ && control_->window() == window_ && control_->isVisible() && control_->isEnabled())
        control_->setFocus(Qt::OtherFocusReason);
}

// Windows -------------------------------------------------------------------------------------

QString Windows::keyOf(const QMetaObject* meta) {
    const QString name = QString::fromLatin1(meta->className());
    // "varnick::toolkit::AboutForm" gives "AboutForm"; a name without ':' gives lastIndexOf -1, so
    // the whole name.
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

Form* Windows::findByName(const QString& name) {
    auto& windows = loadedWindows();
    auto it = windows.find(name);
    if (it == windows.end()) return nullptr;
    // A window still registered but destroyed or no longer loaded counts as absent.
    if (it->isNull() || !(*it)->loaded_) return nullptr;
    return it->data();
}

void Windows::adopt(Form* window) {
    loadedWindows()[Windows::keyOf(window->metaObject())] = window;
    window->loaded_ = true;
    window->formLoad();
}

void Windows::unload(Form* window) {
    if (!window || !window->loaded_) return;
    // Cleared first so a nested unload during formUnload returns at once.
    window->loaded_ = false;
    loadedWindows().remove(Windows::keyOf(window->metaObject()));
    window->formUnload();
    window->hide();
    window->deleteLater();
}

void Windows::registerFactory(const QString& name, Factory factory) {
    factories()[name] = std::move(factory);
}

Form* Windows::loadByName(const QString& name) {
    if (Form* w = findByName(name)) return w;
    auto it = factories().find(name);
    if (it == factories().end()) return nullptr;
    Form* w = (*it)();
    // A factory may return an already adopted window; this keeps formLoad from running twice.
    if (w && !w->loaded_) adopt(w);
    return w;
}

QStringList Windows::names() {
    return factories().keys();
}

}  // namespace varnick::toolkit
