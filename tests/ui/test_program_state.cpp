// The one reset that tests call puts back the state of the windows too, which is defined above
// the engine that owns the reset.
#include <gtest/gtest.h>

#include "common/results_grid.h"
#include "common/tables.h"
#include "engine/reset_state.h"
#include "support/test_home.h"
#include "ui/common/dialog_exchange.h"
#include "ui/common/help_state.h"
#include "ui/common/results_grid_state.h"

namespace varnick {
namespace {

TEST(ProgramState, OneResetPutsTheEnginesAndTheWindowsStateBack) {
    test::TestHome home;
    gRunState = rsComparing;
    gResultsGroupBy = rgDirectory;
    gDialogText = "/somewhere";
    gDialogValue1 = 3;
    gDialogValue2 = -1;
    gHelpState = hsResultsAvailable;
    gResultsView = rvTwoLines;
    gRowsPerFile = 2;
    gVisibleRows = 30;
    gWindowFirst = 41;
    gWindowLast = 70;
    gLastScrollValue = 41;

    basResetProgramState();

    EXPECT_EQ(gRunState, rsIdle);
    EXPECT_EQ(gResultsGroupBy, rgMatch);
    EXPECT_EQ(gDialogText, "");
    EXPECT_EQ(gDialogValue1, 0);
    EXPECT_EQ(gDialogValue2, 0);
    EXPECT_EQ(gHelpState, hsWelcome);
    EXPECT_EQ(gResultsView, rvOneLine);
    EXPECT_EQ(gRowsPerFile, 1);
    EXPECT_EQ(gVisibleRows, 0);
    EXPECT_EQ(gWindowFirst, 1);
    EXPECT_EQ(gWindowLast, 0);
    EXPECT_EQ(gLastScrollValue, 0);
}

}  // namespace
}  // namespace varnick
