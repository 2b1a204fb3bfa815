// Stepper arrows and the up/down switch, stepped and tempo-sync menus, and context
// menus with their own and appended entries, driven through a headless frame.
#include "BitmapButtons.h"
#include "BitmapCache.h"
#include "DrawContext.h"
#include "FrameDriver.h"
#include "GOPane.h"
#include "KitTestSupport.h"
#include "SimpleString.h"
#include "StepperTestSupport.h"
#include "SteppersAndContextMenus.h"
#include "StringList.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

using kit::Point;
using kit::Rect;
namespace stepmenus {

using steppertest::MenuRecorder;
using steppertest::ResponderScope;
using steppertest::kBluePicture;
using steppertest::kGreenPicture;
using steppertest::kRedPicture;


// The texts are handed over as written. ContextMenu reads their prefixes: in the tests below "-M"
// opens a submenu, "-G" gives a disabled entry and a lone "-" a separator.
StringList texts(std::initializer_list<const char*> list)
{
    StringList out;
    for (const char* t : list)
        out.addCString(t);
    return out;
}

// Separators come out as "-", so one comparison checks titles, order and separators together.
// Positions count the separators too.
std::vector<std::string> titles(kit::OptionMenu& menu)
{
    std::vector<std::string> out;
    for (std::int32_t p = 0; p < menu.getNbEntries(); ++p)
        out.push_back(menu.getEntry(p)->isSeparator() ? "-" : menu.getEntry(p)->getTitle());
    return out;
}

// Copies the text out of the local SimpleString, which is gone once the function returns.
std::string selectedTitle(PopupMenu& menu)
{
    SimpleString s;
    menu.getSelectedText(s);
    return s.text();
}

// A headless frame holding what the test adds; it lets go of its views without
// releasing them, since the menus remove and release themselves.
struct FrameScope {
    // The driver is initialised from the frame pointer, so the frame member has to stay declared
    // before it.
    FrameScope() : frame(new kit::Frame(Rect(0, 0, 400, 300), nullptr, nullptr)), driver(frame) {}
    ~FrameScope()
    {
        // Passing false empties the frame without releasing the views. It has to come before the
        // forget, which gives up the only reference this scope holds.
        frame->removeAll(false);
        frame->forget();
    }
    kit::Frame* frame;
    kit::FrameDriver driver;
};

// The stepped menu "A", "B", "C" at (20, 20), 120 wide, with the given arrows.
SteppedPopupMenu* abcMenu(MenuRecorder* listener, std::int32_t wheelDirection, std::int32_t kind, kit::Bitmap* upper,
                          kit::Bitmap* lower, kit::Bitmap* switchBitmap = nullptr)
{
    auto* menu = new SteppedPopupMenu(20, 20, listener, 7, 120, 0, wheelDirection, kind, upper, lower, switchBitmap);
    for (const char* t : {"A", "B", "C"})
        menu->addEntry(t);
    // Starts on the last entry, so a step forward has to stay on "C" and a step back shows "B".
    // The selection itself reports nothing: the tests count listener calls from the first click
    // on.
    menu->selectIndex(2);
    return menu;
}

Point centreOf(const kit::View* view)
{
    const Rect& r = view->getViewSize();
    return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Each row runs with its own frame and recorder, so the call count starts at zero. The two given
// strips are shared by the rows and released after the loop.
TEST(StepperButtons, DefaultAndGivenBitmapsPlaceTheArrowsAndEachClickReportsItsMarkerOnce)
{
    kittest::KitScope scope;
    steppertest::ensureStepperPictures();
    kit::Bitmap* upper = steppertest::stackedStrip(10, 6, {kRedPicture, kGreenPicture});
    kit::Bitmap* lower = steppertest::stackedStrip(10, 6, {kBluePicture, kit::kBlack});
    // A button is as large as one picture of its strip and the lower one starts where the upper
    // ends. The default 12 x 16 strip gives 12 x 8 buttons, so the upper spans 40 to 48 and the
    // lower 48 to 56. The given 10 x 12 strips give 10 x 6, hence 40 to 46 and 46 to 52.
    const struct {
        std::int32_t kind;
        kit::Bitmap* upper;
        kit::Bitmap* lower;
        Rect upperRect, lowerRect;
    } cases[] = {
        {0, upper, lower, Rect(30, 40, 42, 48), Rect(30, 48, 42, 56)},  // kind 0 ignores given bitmaps
        {-1, nullptr, nullptr, Rect(30, 40, 42, 48), Rect(30, 48, 42, 56)},
        {-1, upper, lower, Rect(30, 40, 40, 46), Rect(30, 46, 40, 52)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        FrameScope f;
        MenuRecorder listener;
        auto* stepper = new StepperButtons(30, 40, &listener, c.kind, c.upper, c.lower, true);
        EXPECT_EQ(stepper->upperButton()->getViewSize(), c.upperRect);
        EXPECT_EQ(stepper->lowerButton()->getViewSize(), c.lowerRect);
        // The upper button's tag is -1 and names no parameter, so a listener tells the arrows
        // apart by comparing the reported view with the markers, which here are the buttons
        // themselves.
        EXPECT_EQ(stepper->upperMarker(), stepper->upperButton());
        EXPECT_EQ(stepper->lowerMarker(), stepper->lowerButton());
        EXPECT_EQ(stepper->upperButton()->getTag(), -1);
        stepper->addTo(f.frame);
        // The stepper puts its two buttons straight into the frame, with no view of its own around
        // them, and has to take both out again.
        EXPECT_EQ(f.frame->getNbViews(), 2);

        f.driver.click(centreOf(stepper->upperButton()).x, centreOf(stepper->upperButton()).y);
        f.driver.click(centreOf(stepper->lowerButton()).x, centreOf(stepper->lowerButton()).y);
        // One call for each whole click, not one for the press and another for the release.
        ASSERT_EQ(listener.calls.size(), 2u);
        EXPECT_EQ(listener.calls[0].view, stepper->upperMarker());
        EXPECT_EQ(listener.calls[1].view, stepper->lowerMarker());
        // The wheel markers are distinct, invisible and never in a container.
        EXPECT_NE(stepper->wheelUpMarker(), stepper->wheelDownMarker());
        EXPECT_FALSE(stepper->wheelUpMarker()->getMouseEnabled());
        EXPECT_EQ(stepper->wheelUpMarker()->getParentView(), nullptr);

        stepper->removeFrom(f.frame);
        EXPECT_EQ(f.frame->getNbViews(), 0);
    }
    upper->forget();
    lower->forget();
}

TEST(UpDownSwitch, TheUpperHalfShowsFrameOneWhileHeldAndReportsTheUpperMarkerOnRelease)
{
    kittest::KitScope scope;
    FrameScope f;
    MenuRecorder listener;
    // Picture 0 is the switch at rest, 1 the upper half held, 2 the lower half held. The view is
    // one picture high, 14 of the strip's 42.
    kit::Bitmap* strip = steppertest::stackedStrip(14, 14, {kit::kBlack, kRedPicture, kBluePicture});
    auto* stepper = new UpDownSwitch(50, 50, &listener, strip);
    kit::Switch* sw = stepper->switchControl();
    EXPECT_EQ(sw->getViewSize(), Rect(50, 50, 64, 64));
    EXPECT_EQ(sw->getTag(), -1);
    stepper->addTo(f.frame);

    // The switch spans 50 to 64, so its halves meet at 57: 53 lies in the upper half and 61 in the
    // lower.
    const struct {
        double y;
        std::int32_t heldPicture;
        kit::Color heldColor;
        bool upper;
    } presses[] = {{53, 1, kRedPicture, true}, {61, 2, kBluePicture, false}};
    for (const auto& p : presses) {
        SCOPED_TRACE(p.y);
        listener.calls.clear();
        f.driver.mouseDown(57, p.y);
        EXPECT_EQ(sw->pictureIndex(), p.heldPicture);
        // The press only changes the picture. The marker is reported on release, so nothing may
        // have been recorded yet.
        EXPECT_TRUE(listener.calls.empty());
        // The pixel is read from what the frame last painted, so idle has to run after each change
        // of picture.
        f.driver.idle();
        EXPECT_EQ(f.driver.pixelAt(57, 57), p.heldColor);
        f.driver.mouseUp(57, p.y);
        EXPECT_EQ(sw->pictureIndex(), 0);
        ASSERT_EQ(listener.calls.size(), 1u);
        EXPECT_EQ(listener.calls[0].view, p.upper ? stepper->upperMarker() : stepper->lowerMarker());
        f.driver.idle();
        EXPECT_EQ(f.driver.pixelAt(57, 57), kit::kBlack);
    }
    // The wheel reports the wheel markers.
    listener.calls.clear();
    // The wheel has its own pair of markers, so a listener can treat a turn of the wheel
    // differently from a click on the same half.
    f.driver.wheel(57, 57, 1.0f);
    f.driver.wheel(57, 57, -1.0f);
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[0].view, stepper->wheelUpMarker());
    EXPECT_EQ(listener.calls[1].view, stepper->wheelDownMarker());
    stepper->removeFrom(f.frame);
    strip->forget();
}

TEST(SteppedPopupMenu, ArrowsStepWithoutWrappingAndTheListenerHearsTheMenu)
{
    kittest::KitScope scope;
    // Every menu places its arrows by the switch picture, looked up once a process.
    steppertest::ensureStepperPictures();
    kit::Bitmap* upper = steppertest::stackedStrip(10, 6, {kRedPicture, kGreenPicture});
    kit::Bitmap* lower = steppertest::stackedStrip(10, 6, {kBluePicture, kit::kBlack});
    // wheel direction, arrow clicked, the entry shown afterwards
    const struct {
        std::int32_t wheelDirection;
        bool upperArrow;
        const char* after;
    } cases[] = {{0, false, "C"}, {0, true, "B"}, {1, false, "C"}, {-1, true, "C"}, {-1, false, "B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.wheelDirection) + (c.upperArrow ? " upper" : " lower"));
        FrameScope f;
        MenuRecorder listener;
        SteppedPopupMenu* menu = abcMenu(&listener, c.wheelDirection, -1, upper, lower);
        menu->addToContainer(f.frame);
        // The cast is unchecked. Kind -1 builds StepperButtons here and kind 1 an UpDownSwitch in
        // the next test, so the cast must match the kind given to abcMenu; the assertion after it
        // only catches a null stepper.
        auto* buttons = static_cast<StepperButtons*>(menu->getStepper());
        ASSERT_NE(buttons, nullptr);
        // Right edge 3 inside the width, 1 below the menu's top.
        EXPECT_EQ(buttons->upperButton()->getViewSize(), Rect(127, 21, 137, 27));
        EXPECT_EQ(menu->getViewSize(), Rect(20, 20, 136, 40));
        // The menu and its two arrows are three separate children of the frame, so
        // removeFromContainer has to take out all of them.
        EXPECT_EQ(f.frame->getNbViews(), 3);

        const Point at = centreOf(c.upperArrow ? buttons->upperButton() : buttons->lowerButton());
        f.driver.click(at.x, at.y);
        EXPECT_EQ(selectedTitle(*menu), c.after);
        // The menu passes an arrow's click on under its own name. It does so even when the step
        // was stopped at the end and "C" is still shown: those rows expect one call as well.
        ASSERT_EQ(listener.calls.size(), 1u);
        EXPECT_EQ(listener.calls[0].view, menu);
        EXPECT_FLOAT_EQ(listener.calls[0].value, menu->getValue());

        menu->removeFromContainer(f.frame);
        EXPECT_EQ(f.frame->getNbViews(), 0);
    }
    upper->forget();
    lower->forget();
}

TEST(SteppedPopupMenu, TheSwitchsWheelUpMarkerStepsLikeTheUpperArrow)
{
    kittest::KitScope scope;
    steppertest::ensureStepperPictures();
    FrameScope f;
    MenuRecorder listener;
    // With direction 1 and no bitmaps given, kind 1 falls back to the cached switch picture. That
    // picture has to be in the folder before its first lookup, so ensureStepperPictures runs
    // first.
    SteppedPopupMenu* menu = abcMenu(&listener, 1, 1, nullptr, nullptr);
    auto* stepper = static_cast<UpDownSwitch*>(menu->getStepper());
    ASSERT_NE(stepper, nullptr);
    // Bitmap 8203 is 14 wide: the switch's right edge is 3 inside the width.
    EXPECT_EQ(stepper->switchControl()->getViewSize(), Rect(123, 21, 137, 35));
    menu->addToContainer(f.frame);
    const Point at = centreOf(stepper->switchControl());
    f.driver.wheel(at.x, at.y, 1.0f);
    EXPECT_EQ(selectedTitle(*menu), "B");
    f.driver.wheel(at.x, at.y, -1.0f);
    EXPECT_EQ(selectedTitle(*menu), "C");
    // The centre is at y = (21 + 35) / 2 = 28, so 3 above it hits the upper half. From "C" that
    // steps back to "B" and makes the third change, after the two wheel turns.
    f.driver.click(at.x, at.y - 3);
    EXPECT_EQ(selectedTitle(*menu), "B");
    EXPECT_EQ(listener.count("changed"), 3);
    // The stepper follows the menu's visibility.
    menu->setVisible(false);
    EXPECT_FALSE(stepper->switchControl()->isVisible());
    menu->removeFromContainer(f.frame);
}

TEST(SteppedPopupMenu, OnAPaneTheMenuIsAParameterControlAndLeavesNothingBehind)
{
    kittest::KitScope scope;
    steppertest::ensureStepperPictures();
    MenuRecorder owner;
    // The pane stands in for the menu's listener and its container at once. The menu's tag, 42, is
    // the parameter number under which the pane finds it.
    GOPane pane(&owner, 1000);
    auto* menu = new SteppedPopupMenu(10, 10, &pane, 42, 100, 0, 1, 0, nullptr, nullptr, nullptr);
    for (const char* t : {"1", "2", "3"})
        menu->addEntry(t);
    menu->addToContainer(&pane);
    EXPECT_EQ(pane.getNbViews(), 3);
    // The value goes through the same step scale the menu uses, so step 2 selects the third entry,
    // "3".
    pane.setParameter(42, indexToParameterValue(2));
    EXPECT_EQ(selectedTitle(*menu), "3");
    menu->removeFromContainer(&pane);
    EXPECT_EQ(pane.getNbViews(), 0);
    // Tag 42 has to be forgotten along with the views: a pane that still held the removed menu
    // would write to it here.
    pane.setParameter(42, 0);  // nothing left to reach

    // A menu left on the pane goes with the pane's views, its stepper with it; the
    // arrows, released last, no longer report to it.
    auto* left = new SteppedPopupMenu(10, 10, &pane, 43, 100, 0, 1, 0, nullptr, nullptr, nullptr);
    left->addToContainer(&pane);
    auto* arrows = static_cast<StepperButtons*>(left->getStepper());
    PushButton* upper = arrows->upperButton();
    // The extra reference keeps this arrow alive past deleteOwnedViews, so its listener can still
    // be read. The pointer is fetched beforehand because the stepper goes with the menu.
    upper->remember();
    pane.deleteOwnedViews();
    // An arrow that outlives its menu must not keep a pointer to it. The count of 1 is the test's
    // own reference, given up on the next line but one.
    EXPECT_EQ(upper->getListener(), nullptr);
    EXPECT_EQ(upper->getNbReference(), 1);
    upper->forget();
}

TEST(TempoSyncMenu, TwentyOneNoteValuesBetweenTwoSeparators)
{
    kittest::KitScope scope;
    steppertest::ensureStepperPictures();
    MenuRecorder listener;
    TempoSyncMenu menu(0, 0, &listener, 5, 90);
    // Three groups of seven values with a separator between them: 3 x 7 + 2 = 23 entries, of which
    // 21 can be chosen. It is an assertion because the lookups below rely on the size.
    ASSERT_EQ(menu.getNbEntries(), 23);
    EXPECT_EQ(menu.getChoiceCount(nullptr), 21);
    EXPECT_EQ(menu.getViewSize().width(), 90);
    // These indices skip the separators, unlike getEntry's positions. Choice 7, "1/1 triplet",
    // sits at position 8 behind the separator at 7, and choice 14 at position 16 behind the one at
    // 15.
    const struct {
        std::int32_t choice;
        const char* text;
    } choices[] = {{0, "1/1"}, {6, "1/64"}, {7, "1/1 triplet"}, {13, "1/64 triplet"}, {14, "1/1 dotted"},
                   {20, "1/64 dotted"}};
    for (const auto& c : choices) {
        SimpleString s;
        ASSERT_TRUE(menu.getEntryText(c.choice, s, false));
        EXPECT_STREQ(s.text(), c.text) << c.choice;
    }
    EXPECT_TRUE(menu.getEntry(7)->isSeparator());
    EXPECT_TRUE(menu.getEntry(15)->isSeparator());
    // Wheel direction 0: the wheel turned up moves to the next, shorter value.
    menu.selectIndex(2);
    menu.onWheel(Point(1, 1), 1.0f, 0);
    EXPECT_EQ(menu.getSelectedIndex(), 3);
    auto* arrows = static_cast<StepperButtons*>(menu.getStepper());
    ASSERT_NE(arrows, nullptr);
    // Compares pointers, which works because the cache hands out the same bitmap for the same id.
    EXPECT_EQ(arrows->upperButton()->getBackground(), BitmapCache::getBitmap(TempoSyncMenu::kUpperBitmap));
    EXPECT_EQ(arrows->lowerButton()->getBackground(), BitmapCache::getBitmap(TempoSyncMenu::kLowerBitmap));
}

TEST(ContextMenu, OwnEntriesWithASubmenuAndTheHandlerGetsTheChoiceIndex)
{
    kittest::KitScope scope;
    MenuRecorder handler;
    auto* zones = new kit::OptionMenu(Rect(), nullptr, -1);
    zones->addEntry("Zone 1");
    // The "-M" entry takes its submenu from the list given last. The separator is left out of
    // ownCount, so four texts make three own entries.
    ContextMenu menu(&handler, texts({"Copy", "-MZones", "-", "Paste"}), {zones});
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Copy", "Zones", "-", "Paste"}));
    EXPECT_EQ(menu.getEntry(1)->getSubmenu(), zones);
    EXPECT_EQ(menu.ownCount, 3);
    EXPECT_EQ(menu.viewKind, 4);
    EXPECT_EQ(menu.getViewSize(), Rect(2000, 2000, 2180, 2015));

    kit::ScriptedResponder user;
    // Declared after the user so that it goes first: the global responder is reset before the
    // object it points to is destroyed.
    ResponderScope responder(&user);
    kit::View target(Rect(0, 0, 5, 5));
    // The handler is told this view and this point, not the point of the mouse press, so both have
    // to be set before the menu opens.
    menu.targetView = &target;
    menu.clickPosition = Point(7, 8);
    // The choice is queued before the press because the menu asks the responder while onMouseDown
    // runs. Position 3 is "Paste", reported as index 2 because the separator is not counted.
    user.queueMenuEntry(3);
    Point p(1, 1);
    menu.onMouseDown(p, kit::kRButton);
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0].what, "context");
    EXPECT_EQ(handler.calls[0].index, 2);
    EXPECT_EQ(handler.calls[0].view, &target);
    EXPECT_EQ(handler.calls[0].where, Point(7, 8));
    EXPECT_FALSE(menu.isAwaitingChoice());
    zones->forget();
}

TEST(ContextMenu, AppendedEntriesGoToTheOtherHandlerAndAreRemovedAgain)
{
    kittest::KitScope scope;
    MenuRecorder own, common;
    ContextMenu menu(&own, texts({"Copy", "Paste"}));
    ContextMenu other(&common, texts({"Learn", "-GForget", "Automate"}));
    // A separator is put between the two groups but left out of appendedCount. The other menu's
    // handler is taken over with its entries.
    menu.appendItemsOf(&other);
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Copy", "Paste", "-", "Learn", "Forget", "Automate"}));
    EXPECT_FALSE(menu.getEntry(4)->isEnabled());
    EXPECT_EQ(menu.appendedCount, 3);
    EXPECT_EQ(menu.appendedHandler, &common);

    kit::ScriptedResponder user;
    ResponderScope responder(&user);
    // Position 3 is "Learn", index 0 for the common handler. Position 1 is "Paste", index 1 for
    // the own one. Position 5 is "Automate": 5 less two own entries and the separator gives 2, so
    // the disabled "Forget" still uses up an index.
    for (std::int32_t position : {3, 1, 5}) {
        user.queueMenuEntry(position);
        Point p(1, 1);
        menu.onMouseDown(p, kit::kRButton);
    }
    ASSERT_EQ(common.calls.size(), 2u);
    EXPECT_EQ(common.calls[0].index, 0);
    EXPECT_EQ(common.calls[1].index, 2);
    ASSERT_EQ(own.calls.size(), 1u);
    EXPECT_EQ(own.calls[0].index, 1);

    // A second append replaces the first instead of piling up.
    menu.appendItemsOf(&other);
    EXPECT_EQ(menu.getNbEntries(), 6);
    // Takes the separator away too and clears handler and count. The second call further down
    // finds nothing appended and leaves the own entries alone.
    menu.removeAppendedItems();
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Copy", "Paste"}));
    EXPECT_EQ(menu.appendedHandler, nullptr);
    EXPECT_EQ(menu.appendedCount, 0);
    menu.removeAppendedItems();
    EXPECT_EQ(menu.getNbEntries(), 2);

    // Own entries rebuilt by the pane; an appended text counts as its own.
    menu.removeOwnItems();
    EXPECT_EQ(menu.getNbEntries(), 0);
    menu.selectOrAppend(SimpleString("Rename"));
    EXPECT_EQ(menu.ownCount, 1);
    // The text is there already, so it is selected and not added a second time.
    menu.selectOrAppend(SimpleString("Rename"));
    EXPECT_EQ(menu.ownCount, 1);
}

TEST(ContextMenu, SetContextMenuHangsItOnTheViewWithoutOwningIt)
{
    kittest::KitScope scope;
    MenuRecorder handler;
    auto* menu = new ContextMenu(&handler, texts({"One"}));
    auto* view = new kit::View(Rect(0, 0, 10, 10));
    setContextMenu(menu, view);
    EXPECT_EQ(view->contextMenu, menu);
    // The view keeps a plain pointer and takes no reference. The menu therefore still needs its
    // own forget, after the view is gone.
    EXPECT_EQ(menu->getNbReference(), 1);
    view->forget();
    menu->forget();
}

} // namespace stepmenus
