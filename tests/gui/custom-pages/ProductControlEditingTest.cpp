// A sound designer edits part 0's custom controls in the product's own editor: the
// master's "designer" switch on, the part's "Custom" page opened by clicks, then
// presses, drags, keys and the wheel injected at the controls' window positions. What
// the page did is read back from part 0's custom controls in the master, from the
// frame's view dump, from a rendered picture and from the patch the part saves.
#include "BitmapButtons.h"
#include "CustomControl.h"
#include "CustomControlPane.h"
#include "CustomControlsEngine.h"
#include "PartEditor.h"
#include "PartEditorInstalled.h"
#include "PartPaneFactory.h"
#include "ProductCustomPageSupport.h"
#include "ProductEditorSupport.h"
#include "RoutedScene.h"
#include "SoundDesignerMode.h"
#include "TestSupport.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace productcustompage {

namespace {

using brastel::test::runCommand;
using brastel::test::sourcePath;

// The window position of a point of control i's view, `dx`, `dy` from its corner.
kit::Point windowPoint(CustomControlPane* pane, int i, double dx, double dy)
{
    kit::View* view = pane->controlView(i);
    if (!view)
        return kit::Point(-1, -1);
    const kit::Rect r = view->getViewSize();
    return view->localToFrame(kit::Point(r.left + dx, r.top + dy));
}

// The dump's line of control i's view at its present rectangle.
bool dumpShowsAt(producteditor::Session& s, CustomControlPane* pane, int i)
{
    kit::View* view = pane->controlView(i);
    if (!view)
        return false;
    const kit::Rect r = view->getViewSize();
    char listed[64];
    std::snprintf(listed, sizeof listed, "(%d, %d, %d, %d)", int(r.left), int(r.top), int(r.right), int(r.bottom));
    return s.driver->dumpTree().find(std::string(view->getTypeName()) + " " + listed) != std::string::npos;
}

constexpr std::int32_t kEdit = kit::kLButton | kit::kAlt;

class ProductControlEditing : public ProductCustomPageFixture {
protected:
    void SetUp() override
    {
        library = brastel::test::makeTempDir("designlib") + "/Design Set";
        // Two knobs and a graphic 130 wide, clear of the part's information panes.
        patch = makeSkinnedLibrary(library, "Design Set", "--png Background:900x700:#336699", "Design",
                                   "7:20:520:1:1 12:300:560:1:1:130 7:620:250:1:1");
        s.designer = true;
        pane = openCustomPage(s, patch, "Design Set");
    }

    void press(int i, std::int32_t buttons)
    {
        const kit::Point p = windowPoint(pane, i, 10, 10);
        s.driver->mouseDown(p.x, p.y, buttons);
        s.driver->mouseUp(p.x, p.y, buttons);
        s.idle(1);
    }

    // A band drawn with the editing buttons from above and left of control 0 to inside
    // it: shown while the button is down, gone once it is up.
    ::testing::AssertionResult drawBandOverFirstControl()
    {
        const kit::Point from = windowPoint(pane, 0, -10, -10);
        const kit::Point to = windowPoint(pane, 0, 5, 5);
        s.driver->mouseDown(from.x, from.y, kEdit);
        s.driver->mouseMoved(to.x, to.y, kEdit);
        const bool shownWhileDown = pane->selectionBandActive();
        s.driver->mouseUp(to.x, to.y, kEdit);
        s.idle(2);
        if (!shownWhileDown)
            return ::testing::AssertionFailure() << "no band while the button was down";
        if (pane->selectionBandActive())
            return ::testing::AssertionFailure() << "the band still shown after the button came up";
        return ::testing::AssertionSuccess();
    }
};

} // namespace

TEST_F(ProductControlEditing, APressWithoutTheEditModifierNeitherSelectsNorMovesAndAQuickDragMovesNothing)
{
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(soundDesignerMode());
    EXPECT_EQ(pane->isLocked(), 0);
    const kit::Point p = windowPoint(pane, 1, 10, 10);
    s.driver->drag(p.x, p.y, p.x + 40, p.y + 20, 4, kit::kLButton);
    s.idle(1);
    EXPECT_EQ(pane->countSelected(), 0);
    EXPECT_EQ(partControl(s, 1).x, 300);
    EXPECT_TRUE(dumpShowsAt(s, pane, 1));

    // With the edit modifier, released well within 150 ms: selected, not moved.
    s.driver->drag(p.x, p.y, p.x + 40, p.y + 20, 4, kEdit);
    s.idle(1);
    EXPECT_EQ(pane->isSlotSelected(1), 1);
    const CustomControl after = partControl(s, 1);
    EXPECT_EQ(after.x, 300);
    EXPECT_EQ(after.y, 560);
}

TEST_F(ProductControlEditing, AnEditDragHeldPastTheDelayMovesTheControlInThePartAndInItsSavedPatch)
{
    ASSERT_NE(pane, nullptr);
    const kit::Point p = windowPoint(pane, 0, 10, 10);
    ASSERT_EQ(s.driver->mouseDown(p.x, p.y, kEdit), kit::kMouseHandled);
    std::this_thread::sleep_for(std::chrono::milliseconds(CustomControlPane::kDragDelayMs + 10));
    for (int step = 1; step <= 3; ++step)
        s.driver->mouseMoved(p.x + 10 * step, p.y + 4 * step, kEdit);
    s.driver->mouseUp(p.x + 30, p.y + 12, kEdit);
    s.idle(1);
    const CustomControl moved = partControl(s, 0);
    EXPECT_EQ(moved.x, 50);
    EXPECT_EQ(moved.y, 532);
    EXPECT_TRUE(dumpShowsAt(s, pane, 0));
    const kit::Point now = windowPoint(pane, 0, 10, 10);
    EXPECT_EQ(now.x, p.x + 30);
    EXPECT_EQ(now.y, p.y + 12);

    // The part saves the place; an outside reader finds it with the others untouched.
    expectSavedLayout(s, library + "/Patches/Saved.prt_brs", "0:7:50:532:40:0:1 1:12:300:560:130:0:1 2:7:620:250:40:0:1");
}

TEST_F(ProductControlEditing, OptionShiftRightMovesEverySelectedControlTenPixelsAndUndoPutsThemBack)
{
    ASSERT_NE(pane, nullptr);
    press(0, kEdit);
    press(2, kEdit | kit::kShift);
    EXPECT_EQ(pane->countSelected(), 2);
    // Without Option the arrow is not the page's.
    s.driver->key(0, kit::kKeyRight, kit::kShift);
    EXPECT_EQ(partControl(s, 0).x, 20);
    s.driver->key(0, kit::kKeyRight, kit::kAlt | kit::kShift);
    s.idle(1);
    EXPECT_EQ(partControl(s, 0).x, 30);
    EXPECT_EQ(partControl(s, 2).x, 630);
    EXPECT_EQ(partControl(s, 1).x, 300);
    EXPECT_TRUE(dumpShowsAt(s, pane, 2));
    s.driver->key(0, kit::kKeyUp, kit::kAlt);
    EXPECT_EQ(partControl(s, 0).y, 519);
    ASSERT_EQ(pane->undoLastMove(), 1);
    ASSERT_EQ(pane->undoLastMove(), 1);
    s.idle(1);
    EXPECT_EQ(partControl(s, 0).x, 20);
    EXPECT_EQ(partControl(s, 0).y, 520);
    EXPECT_EQ(partControl(s, 2).x, 620);
    EXPECT_TRUE(dumpShowsAt(s, pane, 0));
}

TEST_F(ProductControlEditing, TheWheelStepsWidthsWithinZeroToNineHundredAndLeavesKnobsAlone)
{
    ASSERT_NE(pane, nullptr);
    press(1, kEdit);
    press(0, kEdit | kit::kShift);
    auto* controls = dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(controls, nullptr);
    const struct {
        int start;
        float distance;
        int expected;
    } cases[] = {{130, 1.0f, 131}, {130, -1.0f, 129}, {900, 1.0f, 900}, {0, -1.0f, 0}, {-1, 1.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        CustomControl graphic = partControl(s, 1);
        graphic.width = c.start;
        ASSERT_EQ(controls->setCustomControl(1, graphic), 1);
        pane->rebuildControls(0);
        const kit::Point p = windowPoint(pane, 1, 2, 2);
        s.driver->wheel(p.x, p.y, c.distance, kit::kAlt);
        EXPECT_EQ(partControl(s, 1).width, c.expected);
        EXPECT_EQ(partControl(s, 0).width, 40);
    }
    EXPECT_EQ(pane->pendingShownControl(), 0);
}

TEST_F(ProductControlEditing, ABandDrawnOnThePageSelectsTheControlsItTouchesAndClearingRoutingsNamesThemEmpty)
{
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(drawBandOverFirstControl());
    EXPECT_EQ(pane->countSelected(), 1);
    EXPECT_EQ(pane->firstSelected(), 0);
    EXPECT_NE(s.driver->dumpTree().find("TextButton"), std::string::npos);

    // Rendered: the selected knob wears its frame, the other knob (same picture, same
    // value) does not; once the selection is cleared the two look alike again.
    const kit::Point selected = windowPoint(pane, 0, 0, 0);
    const kit::Point other = windowPoint(pane, 2, 0, 0);
    const std::string squares = std::to_string(int(selected.x)) + "," + std::to_string(int(selected.y)) + " " +
                                std::to_string(int(other.x)) + "," + std::to_string(int(other.y));
    const std::string script = "/usr/bin/python3 '" + sourcePath("tests/gui/custom-pages/scripts/check_pixels.py") + "'";
    const std::string png = library + "/band.png";
    std::string out;
    ASSERT_TRUE(s.driver->renderToPng(png));
    EXPECT_EQ(runCommand(script + " squares '" + png + "' 40 differ " + squares, &out), 0) << out;
    pane->clearSelection();
    s.idle(1);
    ASSERT_TRUE(s.driver->renderToPng(png));
    EXPECT_EQ(runCommand(script + " squares '" + png + "' 40 same " + squares, &out), 0) << out;

    pane->setSlotSelected(0, true);
    pane->clearSelectedRoutings();
    EXPECT_STREQ(partControl(s, 0).label.text(), "Empty");
    EXPECT_STREQ(partControl(s, 1).label.text(), "C1");
}

} // namespace productcustompage

namespace productcustompage {

class ProductControlList : public ProductCustomPageFixture {};

// The control list's drop of row 5 on row 2, as the product's own pane receives it from
// the list (ProductDesignerPanelTest drags the rows themselves); the part in the master
// is read back.
// The page's click catcher, which takes the designer's selection bands, lies inside the
// window and under the part's header row of switches, whose captions beside them must
// name the switches, not the catcher: so with a skin whose background is as large as
// the catcher, and again once a band put it back.
TEST_F(ProductControlEditing, TheClickCatcherLiesInsideTheWindowUnderThePartsHeaderRow)
{
    ASSERT_NE(pane, nullptr);
    auto* editor = dynamic_cast<PartEditor*>(s.window()->getPartPane(0));
    ASSERT_NE(editor, nullptr);
    auto expectPlaced = [&](const char* when) {
        const kit::View* c = pane->clickCatcher();
        ASSERT_NE(c, nullptr) << when;
        const kit::Rect r = c->frameRect(), window = s.frame()->frameRect();
        EXPECT_TRUE(r.left >= window.left && r.top >= window.top && r.right <= window.right &&
                    r.bottom <= window.bottom)
            << when << ": " << r.left << "," << r.top << " to " << r.right << "," << r.bottom;
        for (int l = 0; l < 2; ++l)
            EXPECT_GE(r.top, editor->nameBarLayerToggle(l)->frameRect().bottom) << when;
        // Still the page's background, where a band starts.
        EXPECT_GT(r.height(), 300) << when;
        EXPECT_GT(r.width(), 600) << when;
    };
    expectPlaced("opened");
    ASSERT_TRUE(drawBandOverFirstControl());
    expectPlaced("after a band");
}

TEST_F(ProductControlList, DroppingRowFiveOnRowTwoSwapsThePartsControlsWithTheirSceneValuesAndSelectsTwo)
{
    library = brastel::test::makeTempDir("listlib") + "/List Set";
    patch = makeSkinnedLibrary(library, "List Set", "--png Background:900x700:#336699", "List",
                               "7:20:520:1 7:80:520:1 7:140:520:1 7:200:520:1 7:260:520:1 7:320:520:1");
    s.designer = true;
    pane = openCustomPage(s, patch, "List Set");
    ASSERT_NE(pane, nullptr);
    auto* part = dynamic_cast<CustomControlsEngine*>(s.master->getPartEngine(0));
    ASSERT_NE(part, nullptr);
    routedscene::routeAndCaptureSceneZero(*part);
    pane->rebuildControls(0);
    pane->dropListRow(5, 2);
    s.idle(1);
    const CustomControl two = partControl(s, 2);
    const CustomControl five = partControl(s, 5);
    EXPECT_EQ(two.x, 320);
    EXPECT_EQ(five.x, 140);
    EXPECT_FLOAT_EQ(part->getSceneValue(0, 2), 0.75f);
    EXPECT_FLOAT_EQ(part->getSceneValue(0, 5), 0.25f);
    EXPECT_EQ(pane->firstSelected(), 2);
    EXPECT_EQ(pane->countSelected(), 1);
    // The page shows the swap: view 2 stands where control 5 stood.
    EXPECT_TRUE(dumpShowsAt(s, pane, 2));
    EXPECT_EQ(pane->controlView(2)->getViewSize().left, pane->controlView(0)->getViewSize().left + 300);
}

} // namespace productcustompage
