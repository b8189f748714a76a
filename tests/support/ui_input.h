// Input for window tests as the window system delivers it: through the widget's window, so
// that everything the program watches at window level (validation) sees it too.
#pragma once

#include <QApplication>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace varnick::test {

inline QPoint inWindow(QWidget* widget, QPoint at) {
    return widget->mapTo(widget->window(), at);
}

inline void clickThroughWindow(QWidget* widget, Qt::MouseButton button = Qt::LeftButton,
                               QPoint at = QPoint(-1, -1)) {
    if (at == QPoint(-1, -1)) at = widget->rect().center();
    QTest::mouseClick(widget->window()->windowHandle(), button, {}, inWindow(widget, at));
}

// Turns the mouse wheel over the widget's centre by notches (positive away from the user), as
// the window system delivers it: Qt gives the focus by the wheel, and passes an unused turn on
// to the container.
inline void wheelOver(QWidget* widget, int notches) {
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(widget, &wheel);
}

}  // namespace varnick::test
