// Entry point of the window tests: one QApplication for the whole binary, offscreen.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/toolkit/twips.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests at build time runs this binary without CTest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    varnick::toolkit::applyProgramFont();
    return RUN_ALL_TESTS();
}
