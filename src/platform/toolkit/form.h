// The windows of the program and the registry that loads, shows and unloads them.
//
// A window is a Form subclass named after the window (class frmScanStatus). Windows::load
// creates it once and runs its load handler; Windows::unload runs its unload handler, hides it
// and deletes it later, so a window may unload itself inside one of its own handlers. The
// program does not end when its last window closes; it ends explicitly.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>

namespace varnick::toolkit {

enum class Border {
    FixedSingle,  // not resizable, title bar with the boxes chosen
    FixedDialog,  // not resizable, no minimize or maximize box
    Sizable,
    None,  // no frame and no title bar
};

class Form : public QWidget {
    Q_OBJECT
  public:
    explicit Form(const QString& name);
    ~Form() override;

    QString caption() const { return windowTitle(); }
    void setCaption(const QString& caption) { setWindowTitle(caption); }

    // Frame and title bar; minBox and maxBox only for FixedSingle and Sizable.
    void setBorder(Border border, bool minBox = false, bool maxBox = false);
    // The client area in twips; a fixed border keeps this size.
    void setClientSize(int width, int height);
    void centreOnScreen();

    // Enter clicks the default button, Esc the cancel button (each after validating the
    // control that has the focus).
    void setDefaultButton(QPushButton* button) { defaultButton_ = button; }
    void setCancelButton(QPushButton* button) { cancelButton_ = button; }

    // Shows the window modally and returns when it has been unloaded or hidden; the window that
    // was active before then has the keyboard again.
    void showModal();
    bool isLoaded() const { return loaded_; }

  protected:
    // The window's events. Each handler traps its own errors.
    virtual void formLoad() {}
    virtual void formActivate() {}
    virtual void formResize() {}
    // The close box: set cancel to keep the window.
    virtual void formQueryUnload(bool& cancel) { (void)cancel; }
    virtual void formUnload() {}
    // The mouse over the window's own surface (not over a control), in twips.
    virtual void formMouseMove(int x, int y) { (void)x, (void)y; }

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  signals:
    void hidden();

  private:
    friend class Windows;
    QPointer<QPushButton> defaultButton_;
    QPointer<QPushButton> cancelButton_;
    bool loaded_ = false;
    bool fixed_ = false;
};

// While a modal window or box is open, it has the keyboard. When it closes (this goes out of
// scope), the window that was active before takes the keyboard back, on the control that had
// it (on its first control when none had it): without a window manager nothing else gives it
// back, and the keys typed next would reach no control at all.
class KeyboardReturn {
  public:
    KeyboardReturn();
    KeyboardReturn(const KeyboardReturn&) = delete;
    KeyboardReturn& operator=(const KeyboardReturn&) = delete;
    ~KeyboardReturn();
    // The window that was active, which owns what opens now; nullptr when none was.
    QWidget* owner() const { return window_; }

  private:
    QPointer<QWidget> window_;
    QPointer<QWidget> control_;
};

class Windows {
  public:
    // The loaded window of this class, loading it (and running its load handler) when needed.
    template <class W>
    static W* load() {
        if (W* w = find<W>()) return w;
        auto* w = new W;
        adopt(w);
        return w;
    }
    // The loaded window of this class, or nullptr.
    template <class W>
    static W* find() {
        return static_cast<W*>(findByName(keyOf(&W::staticMetaObject)));
    }
    static Form* findByName(const QString& name);
    // Runs the unload handler, hides the window and deletes it later. Nothing when not loaded.
    static void unload(Form* window);
    template <class W>
    static void unload() {
        if (W* w = find<W>()) unload(w);
    }

    // Windows that can be loaded by name (for the review renderer).
    using Factory = std::function<Form*()>;
    static void registerFactory(const QString& name, Factory factory);
    static Form* loadByName(const QString& name);
    static QStringList names();

    // A window's name: its class name without namespaces ("frmScanStatus").
    static QString keyOf(const QMetaObject* meta);

  private:
    static void adopt(Form* window);
};

}  // namespace varnick::toolkit
