/*
 * Registers the program's windows and renders each one headless to a PNG in the test home,
 * checking that the picture loads and that the window is unloaded again afterwards. The status
 * window's picture has a fixed pixel size, and a name that no registered window has fails with an
 * error text that mentions frmScanStatus.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/toolkit/form.h"
#include "support/test_home.h"
#include "ui/common/render_window.h"
#include "ui/setup/program_windows.h"

namespace varnick {
namespace {

TEST(RenderWindow, EveryWindowRendersHeadlessToAPng) {
    test::TestHome home;
    registerProgramWindows();
    const QStringList names = toolkit::Windows::names();
    ASSERT_TRUE(names.contains(QStringLiteral("frmScanStatus")));
    for (const QString& name : names) {
        const QString file = QString::fromStdString(home.path()) + "/" + name + ".png";
        QString error;
        ASSERT_TRUE(renderWindowToPng(name, file, &error)) << error.toStdString();
        const QImage picture(file);
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        EXPECT_EQ(toolkit::Windows::findByName(name), nullptr)
            << name.toStdString();  // unloaded again
    }
    // The saved picture's size shows that frmScanStatus renders at 564 by 205 pixels.
    EXPECT_EQ(QImage(QString::fromStdString(home.path()) + "/frmScanStatus.png").size(),
              QSize(564, 205));

    QString error;
    EXPECT_FALSE(renderWindowToPng(QStringLiteral("frmNothing"), QStringLiteral("x.png"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("frmScanStatus")));
}

}  // namespace
}  // namespace varnick
