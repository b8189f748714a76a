/*
 * Provides the message service through Qt dialogs. Each box opens modally over the window that was
 * active, with its texts converted from path bytes by pathText, and its answer is mapped back to
 * the service's result values. The style's low three bits choose the button set and its 0x70 bits
 * choose the icon.
 */
#include "platform/toolkit/qt_message_service.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/toolkit/form.h"
#include "platform/toolkit/path_text.h"

namespace varnick {

namespace {

struct ButtonSpec {
    QMessageBox::StandardButton button;
    MsgBoxResult result;
};

// Any button code not listed falls back to a single OK button.
std::vector<ButtonSpec> buttonsOf(int style) {
    switch (style & 7) {
        case vbOKCancel:
            return {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}};
        case vbAbortRetryIgnore:
            return {{QMessageBox::Abort, vbAbort},
                    {QMessageBox::Retry, vbRetry},
                    {QMessageBox::Ignore, vbIgnore}};
        case vbYesNoCancel:
            return {{QMessageBox::Yes, vbYes},
                    {QMessageBox::No, vbNo},
                    {QMessageBox::Cancel, vbCancel}};
        case vbYesNo:
            return {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}};
        case vbRetryCancel:
            return {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}};
        default:
            return {{QMessageBox::Ok, vbOK}};
    }
}

QMessageBox::Icon iconOf(int style) {
    switch (style & 0x70) {
        case vbCritical:
            return QMessageBox::Critical;
        case vbQuestion:
            return QMessageBox::Question;
        case vbExclamation:
            return QMessageBox::Warning;
        case vbInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

MsgBoxResult QtMessageService::msgBox(const std::string& prompt, int style,
                                      const std::string& title) {
    // Declared before the box so that it is destroyed after it, handing the keyboard back once the
    // box is gone; its owner() becomes the box's parent.
    const toolkit::KeyboardReturn keyboard;
    QMessageBox box(iconOf(style), toolkit::pathText(title), toolkit::pathText(prompt),
                    QMessageBox::NoButton, keyboard.owner());
    const auto buttons = buttonsOf(style);
    // The third default flag wins over the second. An index past the last button (default 3 on an
    // OK/Cancel box) sets no default here.
    const int defaultIndex = (style & vbDefaultButton3) ? 2 : (style & vbDefaultButton2) ? 1 : 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
        QPushButton* b = box.addButton(buttons[i].button);
        if (static_cast<int>(i) == defaultIndex) box.setDefaultButton(b);
    }
    // exec returns the standard button that was clicked, which is then matched back to its result.
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto& b : buttons)
        if (b.button == clicked) return b.result;
    // Closed without a button (Esc): Cancel where there is one, else the default.
    for (const auto& b : buttons)
        if (b.result == vbCancel) return vbCancel;
    return defaultAnswer(style);
}

std::string QtMessageService::inputBox(const std::string& prompt, const std::string& title,
                                       const std::string& defaultText) {
    const toolkit::KeyboardReturn keyboard;
    bool ok = false;
    const QString text =
        QInputDialog::getText(keyboard.owner(), toolkit::pathText(title), toolkit::pathText(prompt),
                              QLineEdit::Normal, toolkit::pathText(defaultText), &ok);
    // A cancelled box gives an empty string, as does an accepted empty answer; the typed text goes
    // back to bytes through pathBytes.
    return ok ? toolkit::pathBytes(text) : std::string();
}

void QtMessageService::beep() {
    QApplication::beep();
}

void QtMessageService::doEvents(bool excludeUserInput) {
    // Excluding user input keeps clicks and keys queued while other pending events are still
    // handled.
    QCoreApplication::processEvents(excludeUserInput ? QEventLoop::ExcludeUserInputEvents
                                                     : QEventLoop::AllEvents);
}

}  // namespace varnick
