// Input for window tests as the window system delivers it: through the widget's window, so
// that everything the program watches at window level (validation) sees it too.
#pragma once

#include <QTest>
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

}  // namespace varnick::test
