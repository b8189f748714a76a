/*
 * Tests the numbered help-text table and basDisplayHelp, which puts a numbered text into a text
 * box and remembers its number as the tag of the frame passed with it. The table tests check which
 * numbers exist and that the texts keep their wording and NEWLINE markers. The panel tests call
 * basDisplayHelp directly. They set gHelpState first, because -1 and 0 ask for the general text
 * 1000 plus that state. The first general request shows the welcome text 1000 whatever the state.
 * A number equal to the frame's tag is not shown again.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QWidget>

#include "platform/toolkit/tag.h"
#include "support/test_home.h"
#include "ui/common/help_state.h"
#include "ui/common/help_texts.h"

namespace varnick {
namespace {

// Both ends are included, so range(133, 133) yields one number and a first above last yields an
// empty vector.
std::vector<int32_t> range(int32_t first, int32_t last) {
    std::vector<int32_t> r;
    for (int32_t n = first; n <= last; ++n) r.push_back(n);
    return r;
}

// The gaps between the ranges are as much part of the table as the ranges themselves, so the whole
// list is compared in order.
TEST(HelpTexts, TableHoldsExactlyTheNumberedTexts) {
    std::vector<int32_t> expected;
    for (const auto& part : {range(101, 108), range(110, 116), range(118, 129), range(133, 133),
                             range(140, 143), range(150, 154), range(161, 165), range(1000, 1004)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(basHelpTextNumbers(), expected);
    // Each number sits just outside a range or in a gap, and a number missing from the table reads
    // as an empty string.
    for (int32_t missing : {0, 100, 109, 117, 130, 160, 166, 999, 1005})
        EXPECT_EQ(basHelpText(missing), "") << missing;
}

// The NEWLINE markers, doubled or trailing spaces and the wording stay exactly as stored; only the
// panel turns markers into line breaks.
TEST(HelpTexts, TextsAreKeptExactlyAsWritten) {
    const struct {
        int32_t number;
        const char* text;
    } cases[] = {
        {111, "Use this button to add a new directory  to the profile. "},
        {115, "Display previous scan results"},
        {116, "Exit Varnick.NEWLINENEWLINEPreviously PAUSED scans can still be resumed later."},
        {121, "Use this field to specify the location for storing temporary files. "},
        {127,
         "Use this button to delete all ticked files.The currently selected (highlighed) file is "
         "not deleted."},
        {163, "Total number of directories scanned."},
        {1000,
         "Welcome to:NEWLINEVarnickNEWLINENEWLINEThis utility will scan selected drives/folders "
         "for duplicate files.NEWLINENEWLINEGetting started tip:NEWLINEIn the \"profiles\" area "
         "select an existing profile from the drop-down list or choose 'New Profile'"},
    };
    for (const auto& c : cases) EXPECT_EQ(basHelpText(c.number), c.text) << c.number;
    // Long texts are checked by a fragment, found anywhere in the text.
    EXPECT_NE(basHelpText(105).find("MB for megabtyes, GB for Gigibytes."), std::string::npos);
    EXPECT_NE(basHelpText(122).find(" Al files with the same size"), std::string::npos);
    EXPECT_NE(basHelpText(143).find("Press the \"1\" or \"2\" buttons"), std::string::npos);
}

// A bare frame and a text box stand in for the window's help panel, so the tag and text can be
// read without a main window.
class HelpPanel : public ::testing::Test {
  protected:
    // The number the panel remembers, and what it shows.
    QString tag() const { return toolkit::tagOf(&fraHelp); }
    QString shown() const { return txtHelp.toPlainText(); }
    // Gives the text as the panel should show it, with every NEWLINE marker replaced by a line
    // break.
    static QString text(int32_t n) {
        return QString::fromStdString(basHelpText(n))
            .replace(QStringLiteral("NEWLINE"), QStringLiteral("\n"));
    }
    void show(int16_t helpId) { basDisplayHelp(1, helpId, &fraHelp, &txtHelp); }

    test::TestHome home;
    QWidget fraHelp;
    // Declared after the frame so it is destroyed first and leaves its parent; the other order
    // would have the frame delete a member object.
    QPlainTextEdit txtHelp{&fraHelp};
};

// The first general request shows 1000 although the state asks for 1003; only later ones follow
// the state.
TEST_F(HelpPanel, FirstGeneralTextIsTheWelcomeThenTheHelpState) {
    gHelpState = hsStartScan;
    show(-1);
    EXPECT_EQ(tag(), QStringLiteral("1000"));
    EXPECT_EQ(shown(), text(1000));
    show(-1);
    EXPECT_EQ(tag(), QStringLiteral("1003"));
    EXPECT_EQ(shown(), text(1003));
    show(0);  // 0 asks for the general text too
    EXPECT_EQ(tag(), QStringLiteral("1003"));
}

TEST_F(HelpPanel, ControlsAndGeneralTextAlternate) {
    gHelpState = hsSelectDirectories;
    show(-1);
    show(105);
    EXPECT_EQ(shown(), text(105));
    // After a control's text, a general request over a frame brings back the state's text, 1001
    // here.
    show(-1);  // over a frame
    EXPECT_EQ(tag(), QStringLiteral("1001"));
    show(105);
    EXPECT_EQ(tag(), QStringLiteral("105"));
}

// The box's own text is changed by hand; a second request with the same number must leave it, so
// scrolling and selection survive.
TEST_F(HelpPanel, TheTextShownIsNotLoadedAgain) {
    show(105);
    txtHelp.setPlainText(
        QStringLiteral("scrolled and selected"));  // stands for the panel's view state
    show(105);                                     // the other size box carries the same id
    EXPECT_EQ(shown(), QStringLiteral("scrolled and selected"));

    gHelpState = hsWelcome;
    show(-1);
    txtHelp.setPlainText(QStringLiteral("still the welcome text"));
    show(-1);  // the general text for state 0 is the welcome text already shown
    EXPECT_EQ(shown(), QStringLiteral("still the welcome text"));
}

TEST_F(HelpPanel, LineBreaksMissingTextsAndUnknownStates) {
    show(104);
    EXPECT_TRUE(shown().endsWith(
        QStringLiteral("for more options. \n\nUse for CD's, 10Megabit networks.")));

    show(109);  // not in the table: empty, and remembered like any number
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(tag(), QStringLiteral("109"));

    // The table has no text for 1007, so the request changes neither the tag nor the shown text.
    gHelpState = 7;  // no general text for this state: nothing changes
    show(-1);
    EXPECT_EQ(tag(), QStringLiteral("109"));
}

}  // namespace
}  // namespace varnick
