// Varnick: finds duplicate files.
//
//   varnick [profile]                          start; a profile name scans it unattended
//   varnick --render-window <window> <file>    draw a window headless into a PNG file (review)
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "engine/helper_pool.h"
#include "engine/navigation.h"
#include "engine/progress.h"
#include "engine/reset_state.h"
#include "engine/startup.h"
#include "platform/toolkit/desktop_url_opener.h"
#include "platform/toolkit/qt_message_service.h"
#include "platform/toolkit/twips.h"
#include "ui/common/render_window.h"
#include "ui/setup/program_windows.h"

namespace {

int renderWindow(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s --render-window <window> <file.png>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    varnick::toolkit::applyProgramFont();
    varnick::basResetProgramState();  // in memory only: nothing is read or written on disk
    varnick::registerProgramWindows();
    QString error;
    if (!varnick::renderWindowToPng(QString::fromLocal8Bit(argv[2]),
                                    QString::fromLocal8Bit(argv[3]), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--render-window") == 0) return renderWindow(argc, argv);

    // The descriptor table a scan's helpers need is grown now, while the process has one thread:
    // once the window libraries have started threads of their own, the kernel makes a growth
    // wait for every processor to pass a quiescent point, which held the start of every first
    // scan 12-31 ms on the virtual machines measured.
    varnick::basReserveDescriptors(varnick::kReservedDescriptors);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    varnick::toolkit::applyProgramFont();

    varnick::QtMessageService messages;
    varnick::setMessageService(&messages);
    varnick::basSetEventsPace(varnick::kWindowEventsPace);
    varnick::toolkit::installDesktopUrlOpener();
    varnick::ProgramWindows windows;
    varnick::setWindowNavigator(&windows);
    varnick::ProgramStartupWindows startupWindows;
    varnick::setStartupWindows(&startupWindows);
    varnick::registerProgramWindows();

    // The arguments left after Qt has taken its own options (it removes them from argv) name a
    // profile to scan unattended; their bytes are kept as they are.
    varnick::gProgramArguments = varnick::basJoinArguments(argc, argv);

    if (!varnick::Main()) return 1;
    bool anyShown = false;
    for (QWidget* w : QApplication::topLevelWidgets()) anyShown = anyShown || w->isVisible();
    if (!anyShown) return 0;  // no window was loaded
    return QApplication::exec();
}
