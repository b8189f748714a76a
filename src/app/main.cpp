// Varnick: finds duplicate files.
#include <QApplication>
#include <QWidget>

#include "engine/startup.h"
#include "platform/toolkit/qt_message_service.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    varnick::QtMessageService messages;
    varnick::setMessageService(&messages);

    if (!varnick::Main()) return 1;
    bool anyShown = false;
    for (QWidget* w : QApplication::topLevelWidgets()) anyShown = anyShown || w->isVisible();
    if (!anyShown) return 0;  // no window was loaded
    return QApplication::exec();
}
