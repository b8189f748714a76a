// The window toolkit layer: each behaviour the windows rely on, once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "common/errors.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/flex_grid.h"
#include "platform/toolkit/form.h"
#include "platform/toolkit/image_list.h"
#include "platform/toolkit/status_bar.h"
#include "platform/toolkit/tab_strip.h"
#include "platform/toolkit/tag.h"
#include "platform/toolkit/tree.h"
#include "platform/toolkit/twips.h"
#include "platform/toolkit/validation.h"
#include "support/scripted_messages.h"
#include "support/ui_input.h"

namespace varnick {
namespace {

using namespace toolkit;

// Runs pending deleteLater deletions at once. Unloading only schedules deletion, so tests call
// this to see a window really gone or to keep it from reaching the next test.
void deleteDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A window that records its events.
class frmProbe final : public Form {
    Q_OBJECT
  public:
    // The name passed to Form is the one findByName finds. The window has a fixed single border
    // and a client area of 4500 by 3000 twips.
    frmProbe() : Form(QStringLiteral("frmProbe")) {
        setBorder(Border::FixedSingle, true);
        setClientSize(4500, 3000);
    }
    // Counters the tests read to see which Form hooks ran, and how often.
    int loads = 0, unloads = 0, surfaceMoves = 0;
    // Handed back as cancel from formQueryUnload, so true makes a close request fail and the
    // window stay.
    bool refuseClose = false;
    // Optional. Run from formActivate, so a test can act inside the window's own activation
    // handler.
    std::function<void()> onActivate;

  protected:
    void formLoad() override { ++loads; }
    void formUnload() override { ++unloads; }
    void formQueryUnload(bool& cancel) override { cancel = refuseClose; }
    // Counts only moves over the form's own surface. A move over a child control does not reach
    // it.
    void formMouseMove(int, int) override { ++surfaceMoves; }
    void formActivate() override {
        if (onActivate) onActivate();
    }
};

TEST(Twips, PlacesControlsAndMeasuresPictures) {
    QWidget container;
    QWidget control(&container);
    place(&control, 180, 240, 8115, 315);
    // The expected pixels fit 15 twips per pixel: 180/15 = 12, 240/15 = 16, 8115/15 = 541, 315/15
    // = 21.
    EXPECT_EQ(control.geometry(), QRect(12, 16, 541, 21));
    EXPECT_EQ(leftOf(&control), 180);
    EXPECT_EQ(widthOf(&control), 8115);
    // 50/15 = 3.33, rounded to 3.
    EXPECT_EQ(px(50), 3);  // to the nearest pixel
    // The expected values match 2540/96 HIMETRIC per pixel, rounded: 16 pixels give 423.3, so 423,
    // and 13 pixels give 343.96, so 344.
    EXPECT_EQ(himetric(16), 423);
    EXPECT_EQ(himetric(13), 344);
    EXPECT_GT(textWidth(QApplication::font(), QStringLiteral("Files:")), 0);
}

TEST(CodeChanges, RaiseTheHandlersAsUserChangesDo) {
    // Check box: Click on a real change only, from code as from the user.
    QCheckBox box;
    int clicks = 0;
    QObject::connect(&box, &QCheckBox::toggled, [&] { ++clicks; });
    setCheckValue(&box, 1);
    // Setting the same value again is no change and emits no toggle, so clicks stays 1.
    setCheckValue(&box, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(checkValue(&box), 1);

    // Text box: Change on setText.
    QLineEdit text;
    int changes = 0;
    QObject::connect(&text, &QLineEdit::textChanged, [&] { ++changes; });
    text.setText(QStringLiteral("8192"));
    EXPECT_EQ(changes, 1);

    // Combo: refilled from code it has no item selected and raises nothing; selecting from
    // code raises click as the user's choice does.
    ComboBox combo;
    QSignalSpy comboClicks(&combo, &ComboBox::click);
    combo.addListItem(QStringLiteral("B"));
    combo.addListItem(QStringLiteral("KB"), 1);
    // Filling the list selects nothing, so listIndex stays -1 and no click is raised.
    EXPECT_EQ(combo.listIndex(), -1);
    EXPECT_EQ(comboClicks.count(), 0);
    combo.setListIndex(1);
    EXPECT_EQ(comboClicks.count(), 1);
    // The optional second argument of addListItem is stored as that item's data.
    EXPECT_EQ(combo.listItemData(1), 1);
    combo.clearList();
    combo.addListItem(QStringLiteral("GB"));
    EXPECT_EQ(combo.listIndex(), -1);
    EXPECT_EQ(comboClicks.count(), 1);

    // List: removing the selected line leaves none selected (Qt would move to a neighbour).
    ListBox list;
    QSignalSpy listClicks(&list, &ListBox::click);
    for (const char* t : {"Music", "Pictures", "Documents"})
        list.addListItem(QString::fromLatin1(t));
    list.setListIndex(1);
    EXPECT_EQ(listClicks.count(), 1);
    list.removeListItem(1);
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_EQ(listClicks.count(), 1);
}

TEST(CodeChanges, DropDownListTakesTheWheelOnlyWithTheFocus) {
    installWheelRule();  // as every window of the program does
    QWidget form;
    auto* combo = new ComboBox(&form);
    combo->addListItem(QStringLiteral("Match"));
    combo->addListItem(QStringLiteral("Directory"));
    combo->setListIndex(0);
    auto* other = new QLineEdit(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Sends one wheel notch downward, a delta of -120, straight to the combo at its centre.
    const auto wheelDown = [combo] {
        const QPoint at = combo->rect().center();
        QWheelEvent e(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &e);
    };
    other->setFocus();
    wheelDown();
    // Without the focus, the wheel neither changes the index nor takes the focus.
    EXPECT_EQ(combo->listIndex(), 0);
    EXPECT_FALSE(combo->hasFocus());
    combo->setFocus();
    wheelDown();
    EXPECT_EQ(combo->listIndex(), 1);
}

TEST(CodeChanges, OptionGroupCanHaveNoneSelected) {
    QWidget window;
    auto* a = new QRadioButton(QStringLiteral("New"), &window);
    auto* b = new QRadioButton(QStringLiteral("Continue"), &window);
    b->move(0, 30);
    OptionGroup group;
    group.add(a);
    group.add(b);
    std::vector<int> clicks;
    QObject::connect(&group, &OptionGroup::click, [&](int i) { clicks.push_back(i); });
    window.show();
    EXPECT_EQ(group.selected(), -1);
    group.setSelected(1);
    group.setSelected(1);  // already selected: nothing
    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_EQ(group.selected(), 0);
    EXPECT_FALSE(b->isChecked());
    QTest::mouseClick(a, Qt::LeftButton);  // a click on the selected option keeps it
    EXPECT_TRUE(a->isChecked());
    group.setSelected(-1);
    EXPECT_EQ(group.selected(), -1);
    // setSelected(1) raised 1 and the first user click on a raised 0. The repeated setSelected(1),
    // the second click on a and setSelected(-1) raised nothing.
    EXPECT_EQ(clicks, (std::vector<int>{1, 0}));
}

TEST(IgnoreMarker, IsConsumedOnceAndNeverOutlivesItsChange) {
    ComboBox combo;
    combo.addListItem(QStringLiteral("<New Profile>"));
    combo.addListItem(QStringLiteral("MyDocs"));
    int handled = 0;
    QObject::connect(&combo, &ComboBox::click, [&] {
        if (takeIgnore(&combo)) return;
        ++handled;
    });
    {
        // The marker lives in the control's tag. The handler's takeIgnore consumes it and returns
        // early, so handled is not counted.
        IgnoreNext ignore(&combo);
        combo.setListIndex(1);  // the handler only clears the marker
    }
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(tagOf(&combo).isEmpty());

    // A change that raises nothing leaves no armed marker behind to swallow a real change.
    QCheckBox box;
    box.setChecked(true);
    {
        IgnoreNext ignore(&box);
        box.setChecked(true);  // no change, no handler
    }
    // Leaving the scope cleared the marker nobody consumed, so the combo's next real change below
    // is counted.
    EXPECT_TRUE(tagOf(&box).isEmpty());
    combo.setListIndex(0);
    EXPECT_EQ(handled, 1);
}

TEST(Validate, RefusalKeepsTheFocusAndDropsTheCommand) {
    test::ScriptedMessageService messages;
    frmProbe window;
    auto* size = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    auto* start = new QPushButton(QStringLiteral("Start"), &window);
    other->move(0, 40);
    start->move(0, 80);
    bool refuse = true;
    int validations = 0, lostFocus = 0, starts = 0;
    // The handler sets cancel to refuse. While refuse is true, leaving the box is refused.
    setValidateHandler(size, [&](bool& cancel) {
        ++validations;
        cancel = refuse;
    });
    setLostFocusHandler(size, [&] { ++lostFocus; });
    QObject::connect(start, &QPushButton::clicked, [&] { ++starts; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    size->setFocus();

    // clickThroughWindow presses start as the user would, so the box's validation runs before the
    // button can act.
    test::clickThroughWindow(start);
    QTest::keyClick(size, Qt::Key_Tab);
    // The click and the Tab each asked size to validate. Both were refused, so start never ran,
    // size kept the focus, and LostFocus did not fire.
    EXPECT_EQ(validations, 2);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(QApplication::focusWidget(), size);
    EXPECT_EQ(lostFocus, 0);

    refuse = false;
    test::clickThroughWindow(start);
    // Accepted this time: the button runs, takes the focus, and LostFocus fires once.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(QApplication::focusWidget(), start);
    EXPECT_EQ(lostFocus, 1);
    // Moving the focus from code validates nothing.
    size->setFocus();
    other->setFocus();
    // The accepted click made the third validation. Moving the focus from code added none.
    EXPECT_EQ(validations, 3);
}

TEST(Windows, LoadShowAndUnloadThroughTheRegistry) {
    frmProbe* w = Windows::load<frmProbe>();
    // Loading again returns the same instance and runs formLoad only once.
    EXPECT_EQ(Windows::load<frmProbe>(), w);
    EXPECT_EQ(w->loads, 1);
    EXPECT_EQ(Windows::findByName(QStringLiteral("frmProbe")), w);
    w->show();

    // The close box asks first; refused, the window stays.
    w->refuseClose = true;
    // close asks formQueryUnload first. refuseClose sets cancel, so the window stays shown and
    // registered.
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Windows::find<frmProbe>(), w);

    // Unloaded inside its own handler: hidden at once, deleted only later.
    QPointer<frmProbe> alive(w);
    // Unloading from inside formActivate hides the window and removes it from the registry at
    // once. The object itself is deleted only on the DeferredDelete pass.
    w->onActivate = [w] { Windows::unload(w); };
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w, &activate);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->unloads, 1);
    EXPECT_EQ(Windows::find<frmProbe>(), nullptr);
    ASSERT_TRUE(alive);
    deleteDeferred();
    EXPECT_FALSE(alive);

    // The program does not end when its last window closes.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

TEST(Windows, ModalWindowReturnsWhenItUnloadsItself) {
    frmProbe* w = Windows::load<frmProbe>();
    // Queued with zero delay, so it runs inside the modal loop that showModal starts. The unload
    // ends that loop, and showModal returns.
    QTimer::singleShot(0, w, [w] { Windows::unload(w); });
    w->showModal();
    EXPECT_EQ(w->unloads, 1);
    // Deletes the unloaded window here rather than letting it reach the next test.
    deleteDeferred();
}

// When a modal window closes, the window that was active before has the keyboard again, on the
// control that had it.
TEST(Windows, AModalWindowGivesTheKeyboardBackWhenItCloses) {
    frmProbe owner;
    new QLineEdit(&owner);
    auto* second = new QLineEdit(&owner);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    second->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), second);

    QWidget* activeWhileOpen = nullptr;
    frmProbe* modal = Windows::load<frmProbe>();
    auto* inside = new QLineEdit(modal);
    // Runs inside the modal loop: activates the modal window, moves the focus into it, records the
    // active window, then unloads.
    QTimer::singleShot(0, modal, [&] {
        modal->activateWindow();
        QApplication::processEvents();
        inside->setFocus();
        activeWhileOpen = QApplication::activeWindow();
        Windows::unload(modal);
    });
    modal->showModal();
    // Lets the owner's reactivation be processed before the checks.
    QApplication::processEvents();
    EXPECT_EQ(activeWhileOpen, modal);
    EXPECT_EQ(QApplication::activeWindow(), &owner);
    // The focus returns to second, the edit that had it, not to the owner's first edit.
    EXPECT_EQ(QApplication::focusWidget(), second);
    deleteDeferred();
}

TEST(Windows, EnterAndEscClickTheDefaultAndCancelButtons) {
    test::ScriptedMessageService messages;
    frmProbe window;
    auto* text = new QLineEdit(&window);
    auto* ok = new QPushButton(QStringLiteral("OK"), &window);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    // Return clicks the default button and Escape the cancel button, but only once the focused
    // control passes its validation.
    window.setDefaultButton(ok);
    window.setCancelButton(cancel);
    int oks = 0, cancels = 0;
    bool refuse = true;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++oks; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancels; });
    setValidateHandler(text, [&](bool& c) { c = refuse; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Return);  // the text box refuses to be left
    EXPECT_EQ(oks, 0);
    refuse = false;
    // Accepted now, so Return clicks OK and Escape clicks Cancel, once each.
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(cancels, 1);
}

TEST(MouseMove, ReachesTheControlAndNotTheWindowSurface) {
    frmProbe window;
    auto* button = new QPushButton(QStringLiteral("Add"), &window);
    // 600 and 300 twips put the button at pixel 40, 20 in the window.
    place(button, 600, 300, 1035, 375);
    std::vector<QPoint> moves;
    onMouseMove(button, [&](int x, int y) { moves.emplace_back(x, y); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A move at pixel 10, 5 of the button reaches its handler in twips: 10 and 5 times 15 give 150
    // and 75.
    QTest::mouseMove(button, QPoint(10, 5));
    // This move on the window's own surface counts as the single surface move. The move over the
    // button did not reach formMouseMove.
    QTest::mouseMove(&window, QPoint(2, 2));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], QPoint(150, 75));  // twips within the control
    EXPECT_EQ(window.surfaceMoves, 1);
}

TEST(StatusBar, TextPanelsFitSpacersShareAndHiddenPanelsTakeNoRoom) {
    // Panels are numbered 1 to 5. Panel 6 is out of range and throws VbError.
    StatusBar bar(5);
    bar.resize(400, 21);
    // Panels 2 and 4 are spacers that share whatever width the text panels leave.
    bar.setSpacer(2);
    bar.setSpacer(4);
    bar.setPanelText(1, QStringLiteral("Profile:MyDocs"));
    bar.setPanelText(3, QStringLiteral("Files:12"));
    bar.setPanelText(5, QStringLiteral("Temp:3%"));
    bar.setPanelTag(3, QStringLiteral("161"));
    EXPECT_EQ(bar.panelTag(3), QStringLiteral("161"));
    int total = 0;
    // Panels lie end to end: each left edge is the sum of the widths before it. Together they fill
    // the 400-pixel bar, 6000 twips.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(bar.panelLeft(i), total) << i;
        total += bar.panelWidth(i);
    }
    EXPECT_EQ(total, twips(400));
    // The two spacers may differ by at most one pixel's worth of twips, since the remaining width
    // need not split evenly.
    EXPECT_NEAR(bar.panelWidth(2), bar.panelWidth(4), twips(1));
    bar.setPanelVisible(5, false);
    EXPECT_EQ(bar.panelWidth(5), 0);
    EXPECT_THROW(bar.panelText(6), VbError);

    QSignalSpy moves(&bar, &StatusBar::mouseMoved);
    bar.show();
    QTest::mouseMove(&bar, QPoint(20, 4));
    ASSERT_EQ(moves.count(), 1);
    // x 20 pixels is reported as 300 twips.
    EXPECT_EQ(moves[0][0].toInt(), 300);
}

TEST(TabStrip, PagesPlaceControlsFromTheStripsTopLeft) {
    QWidget window;
    TabStrip tabs(&window);
    place(&tabs, 120, 180, 8835, 7095);
    QWidget* profile =
        tabs.addTab(QStringLiteral("Profile Settings"), QIcon(programPicture("TabProfile")));
    QWidget* global = tabs.addTab(QStringLiteral("Global Settings"));
    auto* frame = new QWidget(profile);
    place(frame, 180, 480, 8415, 735);
    // 180 and 480 twips are 12 and 32 pixels from the strip's own top-left, so controls on a page
    // are placed in the strip's coordinates.
    EXPECT_EQ(frame->mapTo(&tabs, QPoint(0, 0)), QPoint(12, 32));
    window.show();
    tabs.setCurrentTab(1);
    EXPECT_FALSE(profile->isVisible());
    EXPECT_TRUE(global->isVisible());
    EXPECT_EQ(tabs.currentTab(), 1);
}

// A click on another tab first runs the checks of the control that has the focus in the page
// to be hidden, as leaving it does; a refusal keeps the page, the tab and the focus.
TEST(TabStrip, AnotherTabIsShownOnlyWhenTheFocusedControlPassesItsChecks) {
    frmProbe window;
    auto* tabs = new TabStrip(&window);
    place(tabs, 0, 0, 4500, 3000);
    QWidget* first = tabs->addTab(QStringLiteral("First"));
    QWidget* second = tabs->addTab(QStringLiteral("Second"));
    auto* validated = new QLineEdit(first);
    auto* checkedAfter = new QLineEdit(first);
    auto* plain = new QLineEdit(first);
    auto* onSecond = new QLineEdit(second);
    checkedAfter->move(0, 600);
    plain->move(0, 640);
    onSecond->move(0, 600);
    bool refuse = true;
    int validations = 0, lostFocus = 0;
    setValidateHandler(validated, [&](bool& cancel) {
        ++validations;
        cancel = refuse;
    });
    setLostFocusHandler(checkedAfter, [&] {
        ++lostFocus;
        if (refuse) checkedAfter->setFocus();  // the handler takes the focus back
    });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* bar = tabs->findChild<QTabBar*>();
    // Clicks the centre of a tab through the window, as the user would.
    const auto clickTab = [&](int tab) {
        test::clickThroughWindow(bar, Qt::LeftButton, bar->tabRect(tab).center());
    };

    // The same steps run for a box with a validate handler and for one whose LostFocus handler
    // takes the focus back. Either way, a refusal keeps the first tab, its page and the focus.
    for (QLineEdit* box : {validated, checkedAfter}) {
        refuse = true;
        tabs->setCurrentTab(0);
        box->setFocus();
        clickTab(1);
        EXPECT_EQ(tabs->currentTab(), 0);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), box);
        refuse = false;
        clickTab(1);
        EXPECT_EQ(tabs->currentTab(), 1);
        EXPECT_TRUE(second->isVisible());
        EXPECT_NE(QApplication::focusWidget(), box);
    }
    // validated was checked once per round, refused then accepted, and checkedAfter lost the focus
    // once per round, in the same way.
    EXPECT_EQ(validations, 2);
    EXPECT_EQ(lostFocus, 2);

    // A control without checks, a click on the current tab, and a tab chosen from code.
    tabs->setCurrentTab(0);
    plain->setFocus();
    // plain has no checks, so the tab changes on the first click.
    clickTab(1);
    EXPECT_EQ(tabs->currentTab(), 1);
    refuse = true;
    onSecond->setFocus();
    // A click on the tab already current leaves the focus on onSecond.
    clickTab(1);
    EXPECT_EQ(QApplication::focusWidget(), onSecond);
    validated->setText(QStringLiteral("refused"));
    tabs->setCurrentTab(0);
    validated->setFocus();
    // Choosing a tab from code runs no checks, even though validated has the focus and would
    // refuse, so validations stays 2.
    tabs->setCurrentTab(1);
    EXPECT_EQ(validations, 2);
    // tabHolding gives the index of the page that holds a control, or -1 for a widget on no page,
    // such as the window.
    EXPECT_EQ(tabs->tabHolding(checkedAfter), 0);
    EXPECT_EQ(tabs->tabHolding(onSecond), 1);
    EXPECT_EQ(tabs->tabHolding(&window), -1);
}

// Drop-down lists, spin boxes and tab rows react to the wheel only while they have the focus,
// in every window, also in one made after the first.
TEST(Wheel, ChangesListsSpinBoxesAndTabsOnlyWithTheFocus) {
    frmProbe window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Controls of a window made later, shown after the first window.
    frmProbe later;
    auto* combo = new ComboBox(&later);
    for (const char* item : {"B", "KB", "MB", "GB"}) combo->addListItem(QString::fromLatin1(item));
    combo->setListIndex(3);
    auto* spin = new QSpinBox(&later);
    spin->setValue(5);
    auto* tabs = new TabStrip(&later);
    tabs->addTab(QStringLiteral("One"));
    tabs->addTab(QStringLiteral("Two"));
    auto* field = new QLineEdit(&later);
    spin->move(0, 40);
    place(tabs, 0, 1200, 3000, 1500);
    field->move(0, 80);
    int clicks = 0;
    QObject::connect(combo, &ComboBox::click, [&] { ++clicks; });
    later.show();
    later.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&later));
    field->setFocus();
    auto* bar = tabs->findChild<QTabBar*>();

    // One notch up and one down over each control while the focus is on field. None of them may
    // change.
    for (const int notches : {1, -1}) {
        test::wheelOver(combo, notches);
        test::wheelOver(spin, notches);
        test::wheelOver(bar, notches);
    }
    EXPECT_EQ(combo->currentText(), QStringLiteral("GB"));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(tabs->currentTab(), 0);
    EXPECT_EQ(QApplication::focusWidget(), field);  // the wheel gave no focus

    combo->setFocus();
    // With the focus, one notch up moves the list from GB to the item before, MB, and raises click
    // once. The spin box goes from 5 to 6.
    test::wheelOver(combo, 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("MB"));
    EXPECT_EQ(clicks, 1);
    spin->setFocus();
    test::wheelOver(spin, 1);
    EXPECT_EQ(spin->value(), 6);
}

TEST(ImageList, PicturesByKeyWithTheirHimetricSize) {
    ImageList images{"SmallTick", "SmallPlus"};
    EXPECT_EQ(images.picture(QStringLiteral("SmallTick")).size(), QSize(16, 16));
    // A 16-pixel picture is 423 HIMETRIC, as himetric(16) gives. SmallPlus's 344 matches a
    // 13-pixel width.
    EXPECT_EQ(images.widthHimetric(QStringLiteral("SmallTick")), 423);
    EXPECT_EQ(images.widthHimetric(QStringLiteral("SmallPlus")), 344);
    try {
        images.picture(QStringLiteral("Missing"));
        FAIL();
    } catch (const VbError& e) {
        // An unknown key throws VbError number 35601.
        EXPECT_EQ(e.number(), 35601);
    }
    // Every picture the windows name is drawn and compiled in.
    for (const char* name :
         {"BigTick1", "BigTick2", "BigUnTick1", "BigUnTick2", "SimpleTick", "SmallTick",
          "SmallUnTick", "On", "Off", "HelpHide", "HelpUnhide", "SmallPlus", "SmallMinus",
          "ExcludeTwoTop", "ExcludeTwoBottom", "Close", "Open", "Drive"})
        EXPECT_FALSE(programPicture(QString::fromLatin1(name)).isNull()) << name;
}

TEST(Tree, KeysSortedChildrenAndExpandFromCode) {
    ImageList images{"Drive", "Close", "Open"};
    Tree tree;
    tree.setImageList(&images);
    QSignalSpy expands(&tree, &Tree::expand);
    // addNode takes the parent (null for top level), the key, the shown text and an image key from
    // the image list.
    Tree::Node* root =
        tree.addNode(nullptr, QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("Drive"));
    tree.addNode(root, QStringLiteral("/usr"), QStringLiteral("usr"), QStringLiteral("Close"));
    Tree::Node* home = tree.addNode(root, QStringLiteral("/home"), QStringLiteral("home"),
                                    QStringLiteral("Close"));
    // home, added after usr, comes first: siblings are sorted by text when added.
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("home"));
    EXPECT_EQ(tree.node(QStringLiteral("/home")), home);
    // A key already in the tree throws VbError.
    EXPECT_THROW(tree.addNode(root, QStringLiteral("/usr"), QStringLiteral("usr"), QString()),
                 VbError);
    Tree::setTagOf(home, QStringLiteral("E"));
    EXPECT_EQ(Tree::tagOf(home), QStringLiteral("E"));
    // fullPath joins texts from the top with the separator, so "/" then "home" give "//home".
    EXPECT_EQ(Tree::fullPath(home, QStringLiteral("/")), QStringLiteral("//home"));
    home->setExpanded(true);  // no children yet: expanding still asks for them
    EXPECT_EQ(expands.count(), 1);
    tree.clearNodes();
    // clearNodes also empties the key lookup.
    EXPECT_EQ(tree.node(QStringLiteral("/home")), nullptr);
}

// A node takes its place among its siblings when it is added, by character code (capitals
// first), whatever the order of adding; siblings of equal text keep the order they came in.
TEST(Tree, NodesTakeTheirSortedPlaceWhenAdded) {
    // Character codes decide: B (66) before a (97). cafe2 comes before café because, at the fourth
    // character, e (101) is below é (233).
    const QStringList sorted{"B", "a", "a", "b", "cafe2", "caf\u00e9", "z"};
    const std::vector<QStringList> orders = {
        {"z", "a", "B", "b", "cafe2", "caf\u00e9", "a"},
        {"a", "a", "b", "B", "z", "cafe2", "caf\u00e9"},
        {"caf\u00e9", "z", "cafe2", "b", "a", "B", "a"},
    };
    for (const QStringList& order : orders) {
        SCOPED_TRACE(order.join(QLatin1Char(' ')).toStdString());
        Tree tree;
        Tree::Node* root = tree.addNode(nullptr, QStringLiteral("r"), QStringLiteral("r"), {});
        for (int i = 0; i < order.size(); ++i) {
            tree.addNode(root, QString::number(i), order[i], {});
            // The same text is also added at top level, to show that top-level items sort the same
            // way.
            tree.addNode(nullptr, QStringLiteral("top") + QString::number(i), order[i], {});
        }
        QStringList children, roots;
        for (int i = 0; i < root->childCount(); ++i) children << root->child(i)->text(0);
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            if (tree.topLevelItem(i) != root) roots << tree.topLevelItem(i)->text(0);
        EXPECT_EQ(children, sorted);
        EXPECT_EQ(roots, sorted);
        // Of two equal texts, the one added first comes first.
        const int first = static_cast<int>(order.indexOf(QStringLiteral("a")));
        // child(1) is the first of the two a's, so its key is the index at which an a first
        // appears in this order.
        EXPECT_EQ(Tree::keyOf(root->child(1)), QString::number(first));
    }
}

class FlexGridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        grid.resize(300, 200);
        // No scroll bars, so the whole 300 by 200 pixels are cells.
        grid.setScrollBars(flexScrollBarNone);
        grid.setFixedCols(0);
        // Columns are separated by |. A leading < or > sets left or right alignment, none leaves
        // general, and the text becomes the header. The first column's header is two blanks.
        grid.setFormatString(QStringLiteral("  |<Name|<Dir|Date|>Size"));
        grid.setRows(30);
        // Row 0 is the header. Rows 1 to 29 get row data of ten times their number.
        for (int r = 1; r < 30; ++r) grid.setRowData(r, r * 10);
    }
    FlexGrid grid;
};

TEST_F(FlexGridTest, FormatStringSetsColumnsHeadersAndAlignment) {
    EXPECT_EQ(grid.cols(), 5);
    EXPECT_EQ(grid.textMatrix(0, 1), QStringLiteral("Name"));
    EXPECT_EQ(grid.textMatrix(0, 4), QStringLiteral("Size"));
    EXPECT_EQ(grid.colAlignment(1), flexAlignLeftCenter);
    EXPECT_EQ(grid.colAlignment(3), flexAlignGeneral);
    EXPECT_EQ(grid.colAlignment(4), flexAlignRightCenter);
    // The column headed Name is wider than the one headed by blanks.
    EXPECT_GT(grid.colWidth(1), grid.colWidth(0));
    try {
        grid.textMatrix(30, 0);
        FAIL();
    } catch (const VbError& e) {
        // Row 30 is past the last row, 29, so VbError 30009 is thrown.
        EXPECT_EQ(e.number(), 30009);
    }
}

TEST_F(FlexGridTest, CurrentCellFormattingAndSelection) {
    grid.setRow(3);
    grid.setCol(1);
    grid.setRowSel(5);
    grid.setColSel(4);
    grid.setText(QStringLiteral("a.txt"));
    grid.setCellFontBold(true);
    grid.setCellFontStrikeThrough(true);
    grid.setCellBackColor(QColor(224, 224, 224));
    EXPECT_EQ(grid.textMatrix(3, 1), QStringLiteral("a.txt"));
    EXPECT_TRUE(grid.cell(3, 1).bold && grid.cell(3, 1).strikeThrough);
    EXPECT_EQ(grid.rowSel(), 5);  // formatting keeps the selection

    grid.setCol(0);  // making a cell current collapses the selection
    EXPECT_EQ(grid.rowSel(), 3);
    EXPECT_EQ(grid.colSel(), 0);
    grid.setCellPicture(programPicture(QStringLiteral("SmallTick")));
    grid.setCellPictureAlignment(flexAlignCenterBottom);
    EXPECT_TRUE(grid.cellHasPicture());

    // clear empties texts and pictures but keeps the row count and the row data. Row 3's data is
    // still 30, from SetUp.
    grid.clear();
    EXPECT_TRUE(grid.textMatrix(3, 1).isEmpty());
    EXPECT_FALSE(grid.cellHasPicture());
    EXPECT_EQ(grid.rows(), 30);
    EXPECT_EQ(grid.rowData(3), 30);
}

TEST_F(FlexGridTest, VisibleRowsFollowHeightsAndTopRow) {
    for (int r = 0; r < 30; ++r) grid.setRowHeight(r, 300);  // 20 pixels
    // 200 pixels: the header and rows 1 to 9 in full.
    int visible = 0;
    // Counts from row 1 until the first row that rowIsVisible rejects.
    for (int r = 1; r < 30 && grid.rowIsVisible(r); ++r) ++visible;
    EXPECT_EQ(visible, 9);
    grid.setRowHeight(2, 50);  // a thin separator row makes room for part of one more
    visible = 0;
    for (int r = 1; r < 30 && grid.rowIsVisible(r); ++r) ++visible;
    EXPECT_EQ(visible, 10);
    grid.setTopRow(5);
    EXPECT_FALSE(grid.rowIsVisible(4));
    EXPECT_TRUE(grid.rowIsVisible(5));
    EXPECT_EQ(grid.rowPos(5), 300);  // right below the header
    grid.setTopRow(29);              // cannot scroll past the last screen
    // topRow stops at the last position where a full screen still reaches row 29.
    EXPECT_LT(grid.topRow(), 29);
    EXPECT_TRUE(grid.rowIsVisible(29));
}

TEST_F(FlexGridTest, MouseSelectsAndRaisesClickOnRelease) {
    for (int r = 0; r < 30; ++r) grid.setRowHeight(r, 300);
    for (int c = 0; c < 5; ++c) grid.setColWidth(c, 900);  // 60 pixels
    QSignalSpy clicks(&grid, &FlexGrid::click);
    QSignalSpy downs(&grid, &FlexGrid::mouseDown);
    grid.show();
    // Coordinates are in the viewport, with 60-pixel columns and 20-pixel rows. x 70 is column 1.
    // y 45 falls in row 2 (40 to 59), after the header row 0 and row 1.
    QWidget* area = grid.viewport();

    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(70, 45));  // row 2, column 1
    QTest::mouseMove(area, QPoint(130, 105));                     // drag to row 5, column 2
    EXPECT_EQ(clicks.count(), 0);
    // Click comes only on release, after the drag has set the selection end.
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(130, 105));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(grid.row(), 2);
    EXPECT_EQ(grid.col(), 1);
    EXPECT_EQ(grid.rowSel(), 5);
    EXPECT_EQ(grid.colSel(), 2);

    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(10, 5));  // header: the whole column
    EXPECT_EQ(grid.row(), 1);
    // A header click selects the whole column, from row 1 to the last row, 29.
    EXPECT_EQ(grid.rowSel(), 29);
    EXPECT_EQ(grid.col(), 0);

    QTest::mouseClick(area, Qt::RightButton, {}, QPoint(70, 65));  // right button selects nothing
    EXPECT_EQ(grid.row(), 1);
    ASSERT_EQ(downs.count(), 3);
    // The third mouseDown is the right click. Its first argument is 2, and its y of 65 pixels
    // comes in as 65 times 15, 975 twips.
    EXPECT_EQ(downs[2][0].toInt(), 2);
    EXPECT_EQ(downs[2][3].toInt(), 975);  // y in twips
}

TEST_F(FlexGridTest, ShiftWithTheKeysMovesTheSelectionsEnd) {
    grid.setFrameShape(QFrame::NoFrame);
    for (int r = 0; r < 30; ++r) grid.setRowHeight(r, 300);  // rows 1 to 9 shown in full
    grid.show();
    grid.setRow(3);
    grid.setCol(1);
    // With Shift, the arrows move only the selection end: two Downs take rowSel from 3 to 5, and
    // Right takes colSel from 1 to 2.
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(grid.row(), 3);  // the current cell stays
    EXPECT_EQ(grid.col(), 1);
    EXPECT_EQ(grid.rowSel(), 5);
    EXPECT_EQ(grid.colSel(), 2);
    QTest::keyClick(&grid, Qt::Key_PageDown, Qt::ShiftModifier);  // the last row shown
    EXPECT_EQ(grid.rowSel(), 9);
    // PageDown with Shift stops at the last row shown without scrolling, so topRow stays 1.
    EXPECT_EQ(grid.topRow(), 1);
    QTest::keyClick(&grid, Qt::Key_PageUp, Qt::ShiftModifier);  // the first row shown
    EXPECT_EQ(grid.rowSel(), 1);
    EXPECT_EQ(grid.row(), 3);
    QTest::keyClick(&grid, Qt::Key_Down);  // without Shift the current cell moves, alone
    EXPECT_EQ(grid.row(), 4);
    EXPECT_EQ(grid.rowSel(), 4);
    EXPECT_EQ(grid.colSel(), 1);
}

// The current cell shows as selected when a selection of several cells holds it, and only
// framed when it is alone.
TEST_F(FlexGridTest, TheCurrentCellOfASelectionIsHighlighted) {
    for (int r = 0; r < 30; ++r) grid.setRowHeight(r, 300);
    for (int c = 0; c < 5; ++c) grid.setColWidth(c, 900);
    grid.show();
    const QColor highlight = grid.palette().color(QPalette::Highlight);
    // Samples the grabbed viewport 30 pixels into the column and half a row below the row's top.
    const auto colourAt = [this](int row, int col) {
        const QImage image = grid.viewport()->grab().toImage();
        return image.pixelColor(toolkit::px(900) * col + 30,
                                toolkit::px(grid.rowPos(row)) + toolkit::px(300) / 2);
    };
    grid.setRow(2);
    grid.setCol(1);
    grid.setRowSel(3);
    grid.setColSel(4);
    EXPECT_EQ(colourAt(2, 1), highlight);  // the current cell
    EXPECT_EQ(colourAt(3, 4), highlight);
    EXPECT_NE(colourAt(4, 1), highlight);
    // setRow collapses the selection to the current cell, which is then only framed, not filled
    // with the highlight colour.
    grid.setRow(2);  // alone
    EXPECT_NE(colourAt(2, 1), highlight);
}

TEST_F(FlexGridTest, KeyUpReportsClassicKeyCodes) {
    QSignalSpy keys(&grid, &FlexGrid::keyUp);
    grid.show();
    QTest::keyClick(&grid, Qt::Key_PageDown);
    QTest::keyClick(&grid, Qt::Key_Home);
    ASSERT_EQ(keys.count(), 2);
    // keyUp's first argument must be 34 for PageDown and 36 for Home.
    EXPECT_EQ(keys[0][0].toInt(), 34);
    EXPECT_EQ(keys[1][0].toInt(), 36);
}

}  // namespace
}  // namespace varnick

#include "test_toolkit.moc"
