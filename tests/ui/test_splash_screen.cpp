// The splash screen: its looks, its timer, and the credit line that opens the program's own
// README.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include "common/api.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/twips.h"
#include "support/recording_shell.h"
#include "support/scripted_messages.h"
#include "support/test_home.h"
#include "ui/setup/frmSplashScreen.h"

namespace varnick {
namespace {

using toolkit::Windows;

using test::RecordingShell;

// Each test loads the splash through the window registry, and TearDown puts back every piece of
// global state a test may have changed, so the next test starts clean.
class SplashScreen : public ::testing::Test {
  protected:
    void TearDown() override {
        // Unloading only hides the window and schedules its deletion. Sending the posted
        // DeferredDelete events deletes it now, so no splash outlives its test.
        Windows::unload<frmSplashScreen>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The interval is set through a static call, so it outlasts the test. 3000 is put back
        // because a test may set 0, and the first test expects 3000.
        frmSplashScreen::setTimerInterval(3000);
        setShellService(nullptr);
    }
    test::TestHome home;
    test::ScriptedMessageService messages;
};

TEST_F(SplashScreen, ShowsTheNameInAYellowFrameAndClosesAtItsTimer) {
    frmSplashScreen* s = Windows::load<frmSplashScreen>();
    s->show();
    // 5355 by 2535 twips, turned into pixels by px. The border shape must cover the whole client
    // rectangle.
    EXPECT_EQ(s->size(), QSize(toolkit::px(5355), toolkit::px(2535)));
    EXPECT_EQ(s->shapeBorder->geometry(), s->rect());
    EXPECT_EQ(s->Label2->text(), QStringLiteral("Varnick"));
    QString credit;
    // The credit text is spread over several labels. Joined with blanks, it is searched as one
    // string.
    for (QLabel* l : s->labCopyright) credit += l->text() + ' ';
    EXPECT_TRUE(credit.contains(QStringLiteral("Varnick")));
    EXPECT_TRUE(s->TimerSplashScreen.isActive());
    EXPECT_EQ(s->TimerSplashScreen.interval(), 3000);

    // Calls the timer handler at once instead of waiting three seconds. s stays a valid pointer
    // after the unload, because deletion waits for TearDown's DeferredDelete pass.
    s->TimerSplashScreen_Timer();
    EXPECT_EQ(Windows::find<frmSplashScreen>(), nullptr);
    EXPECT_FALSE(s->isVisible());
}

// The credit line is one sentence: each label follows the one before it after one blank,
// whatever the widths of their texts, and the line stays inside the yellow frame.
TEST_F(SplashScreen, CreditLabelsSitNextToEachOther) {
    frmSplashScreen* s = Windows::load<frmSplashScreen>();
    s->show();
    // Left to right, the line reads labels 0, 2, 1, not their array order.
    QLabel* const line[] = {s->labCopyright[0], s->labCopyright[2], s->labCopyright[1]};
    EXPECT_EQ(line[0]->text(), QStringLiteral("by"));
    EXPECT_EQ(line[2]->text(), QStringLiteral("project"));
    const int blank = QFontMetrics(line[0]->font()).horizontalAdvance(QLatin1Char(' '));
    for (int i = 1; i < 3; ++i) {
        // right() is the last pixel of a label, so the next label starts one pixel later plus one
        // blank. A label ending at x 99 with a 3-pixel blank puts the next one at 103.
        EXPECT_EQ(line[i]->x(), line[i - 1]->geometry().right() + 1 + blank) << i;
        EXPECT_EQ(line[i]->y(), line[0]->y()) << i;
        EXPECT_GE(line[i]->width(), line[i]->sizeHint().width()) << i;  // not cut
    }
    EXPECT_LT(line[2]->geometry().right(), s->width() - toolkit::px(60));
}

TEST_F(SplashScreen, ShownModallyItReturnsWhenItsTimerHasClosedIt) {
    // An interval of 0 fires as soon as the modal loop runs, so showModal returns instead of
    // holding the test. TearDown restores 3000.
    frmSplashScreen::setTimerInterval(0);
    Windows::load<frmSplashScreen>()->showModal();
    EXPECT_EQ(Windows::find<frmSplashScreen>(), nullptr);
}

TEST_F(SplashScreen, CreditLineOpensTheProgramsOwnReadmeAndTheSplashStays) {
    RecordingShell shell;
    frmSplashScreen* s = Windows::load<frmSplashScreen>();
    s->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s));
    for (QLabel* label : s->labCopyright) QTest::mouseClick(label, Qt::LeftButton);

    // Each of the three credit labels makes its own request, and all of them name the same file.
    ASSERT_EQ(shell.requests.size(), 3u);
    const std::string readme = frmSplashScreen::readmePath();
    EXPECT_EQ(readme, (QCoreApplication::applicationDirPath() + "/README.md").toStdString());
    for (const ShellRequest& r : shell.requests) {
        EXPECT_EQ(r.file, readme);
        EXPECT_EQ(r.verb, "open");
        EXPECT_TRUE(r.parameters.empty());
        EXPECT_TRUE(r.directory.empty());
    }
    // The clicks leave the splash loaded, its timer still running, and no message shown.
    EXPECT_EQ(Windows::find<frmSplashScreen>(), s);
    EXPECT_TRUE(s->TimerSplashScreen.isActive());
    EXPECT_TRUE(messages.messages().empty());
}

}  // namespace
}  // namespace varnick
