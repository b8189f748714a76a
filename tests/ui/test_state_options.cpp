/*
 * Checks basUpdateStateOptions, which reads the global gRunMode and from it shows or hides the
 * frame and picks one of the two radio buttons. For run modes 1 to 3 the frame stays visible, with
 * Continue chosen and enabled. For 0 and 4 to 7 the frame is hidden and New is chosen. The value
 * 9, outside the table, leaves the frame and the choice as they were.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QRadioButton>
#include <QWidget>

#include "store/settings_vars.h"
#include "support/test_home.h"
#include "ui/common/state_options.h"

namespace varnick {
namespace {

TEST(StateOptions, ContinueIsOfferedExactlyAfterAPause) {
    test::TestHome home;
    const struct {
        int16_t runMode;
        bool visible;
        bool continueChosen;
    } cases[] = {{0, false, false}, {1, true, true},   {2, true, true},   {3, true, true},
                 {4, false, false}, {5, false, false}, {6, false, false}, {7, false, false}};
    for (const auto& c : cases) {
        // A fresh frame for each case, so no choice carries over from the case before.
        QWidget frame;
        auto* newOption = new QRadioButton("New", &frame);
        auto* continueOption = new QRadioButton("Continue", &frame);
        frame.show();
        // Continue starts disabled, so the visible cases prove that the call enables it.
        continueOption->setEnabled(false);
        gRunMode = c.runMode;
        basUpdateStateOptions(&frame, newOption, continueOption);
        EXPECT_EQ(frame.isVisible(), c.visible) << c.runMode;
        EXPECT_EQ(continueOption->isChecked(), c.continueChosen) << c.runMode;
        EXPECT_EQ(newOption->isChecked(), !c.continueChosen) << c.runMode;
        if (c.visible) {
            EXPECT_TRUE(continueOption->isEnabled());
        }
    }
}

TEST(StateOptions, OtherValuesChangeNothing) {
    test::TestHome home;
    QWidget frame;
    auto* newOption = new QRadioButton("New", &frame);
    auto* continueOption = new QRadioButton("Continue", &frame);
    frame.show();
    continueOption->setChecked(true);
    gRunMode = 9;
    basUpdateStateOptions(&frame, newOption, continueOption);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(continueOption->isChecked());
}

}  // namespace
}  // namespace varnick
