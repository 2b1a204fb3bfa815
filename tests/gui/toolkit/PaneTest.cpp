// The pane base: parameter routing before and after the index is built, the tag ranges
// that let values skip whole subtrees, state codes down the tree, content moves,
// backgrounds, ownership, the refresh request and the invisible sender controls.
#include "Bitmap.h"
#include "Control.h"
#include "DrawContext.h"
#include "FrameDriver.h"
#include "GOPane.h"
#include "IntArray.h"
#include "KitTestSupport.h"
#include "SenderControls.h"
#include "TestSupport.h"
#include "PaneTestSupport.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

using namespace kit;
using toolkittest::FrameController;
using toolkittest::RecordingListener;

namespace {

// The control has no listener and is returned with a single reference. Adding it to a pane hands
// that reference over, and deleteOwnedViews() drops it later, so a test frees a control itself
// only after taking it out of its pane.
Control* makeControl(std::int32_t tag, double x = 0, double y = 0)
{
    return new Control(Rect::ofSize(x, y, 10, 10), nullptr, tag);
}

// Counts the routing calls that reach it.
class CountingPane : public GOPane {
public:
    using GOPane::GOPane;
    // Counts first and then runs the base routing, which has to go on, because a child pane's
    // counter moves only when its parent's GOPane::setParameter() calls it. A count of 0 therefore
    // shows that the parent skipped the child.
    void setParameter(std::int32_t index, float value) override
    {
        ++setCalls;
        GOPane::setParameter(index, value);
    }
    void setParameterHighlight(std::int32_t tag, std::int32_t state) override
    {
        ++highlightCalls;
        GOPane::setParameterHighlight(tag, state);
    }
    int setCalls = 0;
    int highlightCalls = 0;
};

// A pane that deletes what it owns, as the editor's panes do.
class OwningPane : public GOPane {
public:
    using GOPane::GOPane;
    // Frees the views added to the pane but not its child panes. Child panes that live on a test's
    // stack must be removed before either pane is destroyed.
    ~OwningPane() override { deleteOwnedViews(); }
};

// Puts the pane into the frame first, then gives it the controller and marks it as root. Child
// panes added before this call learn of the controller and frame only through
// notifySubPanes(kEditorOpening); those added later get both from addSubPane(). Tests take the
// pane out of the frame again before the controller goes.
void attach(FrameController& controller, GOPane& pane)
{
    controller.frame()->addView(&pane);
    pane.setController(&controller);
    pane.setRootPane(true);
}

} // namespace

TEST(GOPane, ConstructionState)
{
    GOPane pane(nullptr, 42);
    EXPECT_EQ(pane.getViewSize(), Rect(0, 0, 2000, 1400));
    EXPECT_EQ(pane.getPaneId(), 42);
    EXPECT_FALSE(pane.isSorted());
    EXPECT_EQ(pane.getFirstTagged(), -1);
    std::int32_t l1, h1, l2, h2;
    pane.getRanges(l1, h1, l2, h2);
    // An empty range has its low end at 2147483647 and its high end at 0, so low is above high and
    // no tag fits between them. That keeps it apart from (0, 0), the range that holds only tag 0.
    EXPECT_EQ(l1, 2147483647);
    EXPECT_EQ(h1, 0);
    EXPECT_EQ(l2, 2147483647);
    EXPECT_EQ(h2, 0);
    EXPECT_EQ(pane.getController(), nullptr);
    EXPECT_EQ(pane.getHotSpot(nullptr), nullptr);
    EXPECT_EQ(pane.idle(), 0);
    EXPECT_EQ(pane.notify(nullptr, kMsgCheckIfViewContainer), 1);
}

// Checks the same tag lookup in three states: before an index exists, after updateParameterIndex()
// has built it, and after a new registration has cleared it. In each state a value must reach the
// whole run of equal tags and leave other tags alone.
TEST(GOPane, LinearScanBeforeRebuildThenEveryControlOfTheRunAfterIt)
{
    OwningPane pane(nullptr, -1);
    std::vector<Control*> five;
    // Five controls share tag 5, in between controls of other tags.
    for (int i = 0; i < 5; ++i) {
        // 9 - i gives the tags 9, 8, 7, 6 and 5, so the last of these controls also has tag 5,
        // though it is not in the checked list, and the one for i = 2 shares tag 7 with the
        // control added after the loop.
        pane.addControl(makeControl(9 - i));
        five.push_back(makeControl(5));
        pane.addControl(five.back());
    }
    Control* other = makeControl(7);
    pane.addControl(other);

    pane.setParameter(5, 0.25f);
    for (Control* c : five)
        EXPECT_FLOAT_EQ(c->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(other->getValue(), 0.0f);

    pane.updateParameterIndex(true);
    EXPECT_TRUE(pane.isSorted());
    // The indexed path reaches every control of the tag, not only a match and its neighbours.
    pane.setParameter(5, 0.75f);
    for (Control* c : five) {
        EXPECT_FLOAT_EQ(c->getValue(), 0.75f);
        EXPECT_TRUE(c->isDirty());
    }
    EXPECT_FLOAT_EQ(other->getValue(), 0.0f);

    // The first argument is the tag to light and the second the tag whose highlight goes out, with
    // -1 naming none. The call with (7, 5) below therefore clears the whole run of tag 5 and
    // lights tag 7 in one step.
    pane.highlightParameter(5, -1);
    for (Control* c : five)
        EXPECT_EQ(c->highlight, 1);
    EXPECT_EQ(other->highlight, 0);
    pane.highlightParameter(7, 5);
    for (Control* c : five)
        EXPECT_EQ(c->highlight, 0);
    EXPECT_EQ(other->highlight, 1);
    pane.clearHighlights();
    EXPECT_EQ(other->highlight, 0);

    // A registration clears the index: the next value goes the linear way again.
    Control* late = makeControl(5);
    pane.addControl(late);
    // Adding a control breaks the sorted order the index relies on, so the pane reports itself
    // unsorted until the next rebuild. The late control is still reached at once, without one.
    EXPECT_FALSE(pane.isSorted());
    pane.setParameter(5, 0.5f);
    EXPECT_FLOAT_EQ(late->getValue(), 0.5f);
    for (Control* c : five)
        EXPECT_FLOAT_EQ(c->getValue(), 0.5f);
}

TEST(GOPane, NegativeTagsAreNeverFoundByTheIndex)
{
    OwningPane pane(nullptr, -1);
    Control* negative = makeControl(-4);
    Control* tagged = makeControl(3);
    pane.addControl(negative);
    pane.addControl(tagged);
    pane.updateParameterIndex(true);
    // Rebuilding sorts the controls by tag, which puts -4 in slot 0 and 3 in slot 1. The first
    // tagged slot is then 1, and everything before it is out of reach of an indexed lookup.
    EXPECT_EQ(pane.getFirstTagged(), 1);
    EXPECT_EQ(pane.controlAt(0), negative);
    pane.setParameter(3, 0.5f);
    EXPECT_FLOAT_EQ(tagged->getValue(), 0.5f);
    pane.setParameterHighlight(-4, 1);
    EXPECT_EQ(negative->highlight, 0);
}

// A negative index is passed on to child panes instead of being matched against controls. Both
// controls have tag -7, the very index sent, and still keep the value 0.
TEST(GOPane, NegativeIndexReachesEveryChildContainerAndNoControlOfThePane)
{
    CountingPane top(nullptr, -1);
    CountingPane child(&top, -1);
    CountingPane grandchild(&child, -1);
    CountingPane unregistered(&top, -1);
    Control* own = makeControl(-7);
    Control* childOwn = makeControl(-7);
    top.addControl(own);
    child.addControl(childOwn);
    top.addSubPane(&child);
    child.addSubPane(&grandchild);
    // In the container but not registered: still reached by the negative broadcast.
    top.addSubPane(&unregistered);
    // Takes the pane out of both the list and the container. The qualified Container::addView()
    // then puts it back into the container alone, which leaves one registered child pane but two
    // that a walk over the container finds.
    top.removeSubPane(&unregistered, true);
    top.Container::addView(&unregistered);
    EXPECT_EQ(top.subPaneCount(), 1);

    top.setParameter(-7, 0.9f);
    // One call each, although this child is both registered and in the container: a broadcast that
    // walked both would count 2 here. The grandchild's call comes through the child.
    EXPECT_EQ(child.setCalls, 1);
    EXPECT_EQ(grandchild.setCalls, 1);
    EXPECT_EQ(unregistered.setCalls, 1);
    EXPECT_FLOAT_EQ(own->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(childOwn->getValue(), 0.0f);

    top.removeSubPane(&unregistered, false);
    child.removeSubPane(&grandchild, true);
    top.removeSubPane(&child, true);
    // CountingPane does not free its views when destroyed, so the two controls have to be released
    // by hand.
    top.deleteOwnedViews();
    child.deleteOwnedViews();
}

// A pane splits its tags at its id less 300. Id 1000 gives 700, so tag 700 goes to range 1 and 699
// to range 2; id -1 gives -301, below every tag that counts. Negative tags widen neither range, so
// {-5, -1} leaves both empty.
TEST(GOPane, TagRanges)
{
    struct Case {
        std::int32_t paneId;
        std::vector<std::int32_t> tags;
        std::int32_t low1, high1, low2, high2;
    };
    const std::vector<Case> cases = {
        // Pane id -1 splits at -301: every tag of 0 or more is in range 1.
        {-1, {0, 12, 4000}, 0, 4000, 2147483647, 0},
        // The no-tag marker never widens a range.
        {-1, {6, 2147483647}, 6, 6, 2147483647, 0},
        {1000, {2147483647}, 2147483647, 0, 2147483647, 0},
        {1000, {650, 2147483647, 120}, 2147483647, 0, 120, 650},
        // Split at 700: tags from 700 up in range 1, below in range 2.
        {1000, {650, 800, 701, 120}, 701, 800, 120, 650},
        {1000, {700, 699}, 700, 700, 699, 699},
        {1000, {-5, -1}, 2147483647, 0, 2147483647, 0},
    };
    for (const Case& c : cases) {
        OwningPane pane(nullptr, c.paneId);
        for (std::int32_t t : c.tags)
            pane.addControl(makeControl(t));
        // Starting from -1, which no case expects, makes an output the rebuild fails to write show
        // up as a mismatch, for empty ranges too.
        std::int32_t l1 = -1, h1 = -1, l2 = -1, h2 = -1;
        pane.rebuildParameterIndex(&l1, &h1, true, &l2, &h2);
        std::ostringstream where;
        where << "pane " << c.paneId << " first tag " << c.tags.front();
        EXPECT_EQ(l1, c.low1) << where.str();
        EXPECT_EQ(h1, c.high1) << where.str();
        EXPECT_EQ(l2, c.low2) << where.str();
        EXPECT_EQ(h2, c.high2) << where.str();
    }
}

TEST(GOPane, ValuesOutsideTheRangesVisitNoChildPane)
{
    CountingPane top(nullptr, 1000);
    CountingPane child(&top, 1000);
    CountingPane zeroChild(&top, -1);
    OwningPane holder(nullptr, -1);
    Control* inChild = makeControl(650);
    Control* zero = makeControl(0);
    child.addControl(inChild);
    zeroChild.addControl(zero);
    top.addSubPane(&child);
    top.addSubPane(&zeroChild);
    std::int32_t l1, h1, l2, h2;
    // Child ranges are merged range 1 with range 1 and range 2 with range 2, without applying the
    // top pane's own split again. Tag 0 is below the top pane's 700 but stays in range 1, where
    // the child with id -1 put it.
    top.rebuildParameterIndex(&l1, &h1, true, &l2, &h2);
    // The children's ranges are part of the top pane's: tag 0 of the child with pane id
    // -1 in range 1, tag 650 (below the split at 700) in range 2.
    EXPECT_EQ(l1, 0);
    EXPECT_EQ(h1, 0);
    EXPECT_EQ(l2, 650);
    EXPECT_EQ(h2, 650);

    // 2000 lies outside both 0..0 and 650..650, so the top pane can drop the value without calling
    // either child. 650 falls into range 2 and does go down.
    top.setParameter(2000, 0.5f);
    EXPECT_EQ(child.setCalls, 0);
    EXPECT_EQ(zeroChild.setCalls, 0);
    top.setParameter(650, 0.5f);
    EXPECT_EQ(child.setCalls, 1);
    EXPECT_FLOAT_EQ(inChild->getValue(), 0.5f);
    // Tag 0 is a parameter like any other: its range (0, 0) is not taken for empty.
    top.setParameter(0, 0.125f);
    EXPECT_FLOAT_EQ(zero->getValue(), 0.125f);

    top.removeSubPane(&child, true);
    top.removeSubPane(&zeroChild, true);
    child.deleteOwnedViews();
    zeroChild.deleteOwnedViews();
}

// The busy flag guards the index. A highlight that finds it taken is dropped, while a value must
// not be lost and so waits until the flag is free.
TEST(GOPane, HighlightSkipsWhileTheIndexIsBusyAndValuesWaitForIt)
{
    OwningPane pane(nullptr, -1);
    Control* c = makeControl(4);
    pane.addControl(c);
    pane.updateParameterIndex(true);

    // The test holds the flag on its own thread, so a highlight call that waited would hang here.
    // It has to return with the control unchanged.
    ASSERT_TRUE(pane.tryAcquireBusy());
    pane.setParameterHighlight(4, 1);
    EXPECT_EQ(c->highlight, 0);

    std::atomic<bool> released{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Set before releaseBusy(), so that it is already true when the waiting setParameter()
        // gets the flag. In the other order setParameter() could return first and the check on it
        // would fail now and then.
        released = true;
        pane.releaseBusy();
    });
    pane.setParameter(4, 0.4f);
    EXPECT_TRUE(released.load());
    EXPECT_FLOAT_EQ(c->getValue(), 0.4f);
    // setParameter() has given back the flag it waited for; if it kept it, later highlights would
    // be dropped and later values would wait without end.
    EXPECT_FALSE(pane.isBusy());
    // The thread uses locals by reference and must end before they do. Destroying a std::thread
    // that is still joinable would also terminate the program.
    releaser.join();
}

TEST(GOPane, MoveContentKeepsCoordinatesOfMinus9876)
{
    struct Case {
        double x, y;
        double left, top;
    };
    // Content bounds start at (30, 40).
    const std::vector<Case> cases = {
        {100, 200, 100, 200},
        {-9876, 200, 30, 200},
        {100, -9876, 100, 40},
        {-9876, -9876, 30, 40},
    };
    for (const Case& c : cases) {
        OwningPane pane(nullptr, -1);
        OwningPane child(&pane, -1);
        View* a = new View(Rect(30, 40, 50, 60));
        View* b = new View(Rect(60, 90, 70, 100));
        pane.addView(a);
        child.addView(b);
        pane.addSubPane(&child);
        // With true as the third argument the numbers say where the top left corner of the content
        // is to go, so the shift is the target less the current bounds. For (100, 200) it is 100 -
        // 30 = 70 and 200 - 40 = 160, which takes the child's view from (60, 90) to (130, 250). A
        // -9876 makes the shift 0 on that axis only.
        pane.moveContent(c.x, c.y, true, false);
        EXPECT_EQ(a->getViewSize().left, c.left) << c.x << "," << c.y;
        EXPECT_EQ(a->getViewSize().top, c.top) << c.x << "," << c.y;
        EXPECT_EQ(a->getMouseableArea(), a->getViewSize());
        // The child container's views moved by the same amount.
        EXPECT_EQ(b->getViewSize().left, 60 + c.left - 30);
        EXPECT_EQ(b->getViewSize().top, 90 + c.top - 40);
        // Without moveSelf the pane stays.
        EXPECT_EQ(pane.getViewSize(), Rect(0, 0, 2000, 1400));
        // The child is declared after the pane and so destroyed before it; it has to leave the
        // pane's lists while both still exist.
        pane.removeSubPane(&child, true);
    }
}

TEST(GOPane, ContentBoundsAndMovingThePaneItself)
{
    OwningPane pane(nullptr, -1);
    GOPane child(&pane, -1);
    Bitmap back(40, 30, 1);
    pane.addView(new View(Rect(10, 20, 30, 40)));
    View* hidden = new View(Rect(500, 500, 600, 600));
    hidden->setVisible(false);
    pane.addView(hidden);
    pane.addView(new View(Rect(0, 0, 0, 0)));
    pane.setSecondBackground(&back, 200, 5);
    child.addView(new View(Rect(-4, 60, 8, 70)));
    pane.addSubPane(&child);
    Rect bounds;
    pane.getContentBounds(bounds);
    // The left edge -4 and the bottom 70 come from the child pane's view. The second background,
    // 40 x 30 at (200, 5), gives the top 5 and the right edge 200 + 40 = 240. The hidden view and
    // the one with four zero coordinates add nothing; counting the hidden one would stretch the
    // bounds to 600.
    EXPECT_EQ(bounds, Rect(-4, 5, 240, 70));

    // With false as the third argument the numbers act as a distance: the left edge goes from -4
    // to -1 and the right from 240 to 243. The last argument moves the pane's own rectangle by the
    // same amount.
    pane.moveContent(3, 4, false, true);
    EXPECT_EQ(pane.getViewSize(), Rect(3, 4, 2003, 1404));
    pane.getContentBounds(bounds);
    // The empty view moved to (3, 4) and now counts: only all four coordinates 0 are skipped.
    EXPECT_EQ(bounds, Rect(-1, 4, 243, 74));

    GOPane empty(nullptr, -1);
    // The rectangle still holds the bounds of the other pane, so this also shows that a pane
    // without content resets it.
    empty.getContentBounds(bounds);
    EXPECT_EQ(bounds, Rect());
    pane.removeSubPane(&child, true);
    child.deleteOwnedViews();
}

TEST(GOPane, BackgroundSetsThePaneRectangle)
{
    GOPane pane(nullptr, -1);
    Bitmap back(120, 80, 1);
    pane.setBackground(&back, 10, 20);
    // The rectangle starts at the given position and takes its size from the bitmap: 10 + 120 =
    // 130 and 20 + 80 = 100.
    EXPECT_EQ(pane.getViewSize(), Rect(10, 20, 130, 100));
    EXPECT_EQ(pane.getBackground(), &back);
    // Without a bitmap only the left and top move.
    pane.setBackground(nullptr, 50, 60);
    // The right and bottom edges stay at 130 and 100, so the pane shrinks to 80 x 40 instead of
    // moving as a whole.
    EXPECT_EQ(pane.getViewSize(), Rect(50, 60, 130, 100));
    EXPECT_EQ(pane.getBackground(), nullptr);
    // The form without a position changes nothing.
    pane.setBackground(&back);
    EXPECT_EQ(pane.getBackground(), nullptr);
    EXPECT_EQ(pane.getViewSize(), Rect(50, 60, 130, 100));
}

// Without a frame and controller, lookups return null and tag collection adds nothing, though it
// still reports success. The same calls are then repeated on the attached tree.
TEST(GOPane, DetachedPaneAnswersNothingAndAddsNoTags)
{
    OwningPane pane(nullptr, -1);
    GOPane child(&pane, -1);
    Control* c = makeControl(8, 20, 20);
    Control* childControl = makeControl(9, 5, 5);
    pane.addControl(c);
    child.addControl(childControl);
    pane.addSubPane(&child);
    int hot = 0;
    pane.setHotSpot(&hot, Rect(0, 0, 100, 100));
    GOPane* where = nullptr;
    EXPECT_EQ(pane.findOwnerPane(c), nullptr);
    EXPECT_EQ(pane.findHotSpotAt(50, 50, &where), nullptr);
    IntArray tags;
    EXPECT_TRUE(pane.collectParameterTags(tags, true, true));
    EXPECT_EQ(tags.count(), 0);

    {
        FrameController controller;
        attach(controller, pane);
        // The child was added while the pane had no controller, and attach() touches only the top
        // pane. The opening code carries the controller and frame down; without it the child would
        // still answer as detached.
        pane.notifySubPanes(GOPane::kEditorOpening);
        EXPECT_EQ(pane.findOwnerPane(c), &pane);
        EXPECT_EQ(pane.findOwnerPane(childControl), &child);
        EXPECT_EQ(pane.findHotSpotAt(50, 50, &where), &hot);
        EXPECT_EQ(where, &pane);
        // Strictly inside only.
        EXPECT_EQ(pane.findHotSpotAt(0, 50, &where), nullptr);
        int childHot = 0;
        child.setHotSpot(&childHot, Rect(40, 40, 60, 60));
        // Both hot spots contain (50, 50), and the child's wins over its parent's. The out
        // parameter names the pane that owns the hit, so a caller must read it together with the
        // result.
        EXPECT_EQ(pane.findHotSpotAt(50, 50, &where), &childHot);
        EXPECT_EQ(where, &child);
        EXPECT_TRUE(pane.collectParameterTags(tags, true, true));
        EXPECT_EQ(tags.count(), 2);
        pane.notifySubPanes(GOPane::kEditorClosing);
        controller.frame()->removeView(&pane);
    }
    pane.removeSubPane(&child, true);
    child.deleteOwnedViews();
}

TEST(GOPane, ClosingThenOpeningRestoresTheWholeTree)
{
    GOPane top(nullptr, -1);
    GOPane child(&top, -1);
    GOPane grandchild(&child, -1);
    View* leaf = new View(Rect(0, 0, 5, 5));
    grandchild.addView(leaf);
    FrameController controller;
    attach(controller, top);
    top.addSubPane(&child);
    child.addSubPane(&grandchild);
    EXPECT_EQ(grandchild.getController(), &controller);
    EXPECT_EQ(leaf->getFrame(), controller.frame());

    // Closing clears the controller and frame in all three panes and in the leaf view but keeps
    // them linked to one another. That is why the opening code can restore everything below
    // without adding a single pane or view again.
    top.notifySubPanes(GOPane::kEditorClosing);
    for (GOPane* p : {&top, &child, &grandchild}) {
        EXPECT_EQ(p->getController(), nullptr);
        EXPECT_EQ(p->getFrame(), nullptr);
    }
    EXPECT_EQ(leaf->getFrame(), nullptr);

    // The editor opens again: the controller hands itself to the top pane, code 4 does the rest.
    top.setController(&controller);
    top.notifySubPanes(GOPane::kEditorOpening);
    for (GOPane* p : {&top, &child, &grandchild}) {
        EXPECT_EQ(p->getController(), &controller);
        EXPECT_EQ(p->getFrame(), controller.frame());
    }
    EXPECT_EQ(leaf->getFrame(), controller.frame());

    controller.frame()->removeView(&top);
    child.removeSubPane(&grandchild, true);
    top.removeSubPane(&child, true);
    // Plain GOPane objects do not free their views. The leaf is the only view added here, so only
    // this pane needs the call.
    grandchild.deleteOwnedViews();
}

TEST(GOPane, RefreshRequestClimbsToTheTopAndTagsAreCollectedOnce)
{
    RecordingListener top;
    GOPane main(&top, -1);
    OwningPane page(&main, -1);
    OwningPane inner(&page, -1);
    main.addSubPane(&page);
    page.addSubPane(&inner);
    for (int t : {3, 5, 3, -1})
        page.addControl(makeControl(t));
    for (int t : {5, 8, 8})
        inner.addControl(makeControl(t));

    // The request starts two levels below the listener, and each pane passes it to its owner. The
    // listener must see it once, as a value change with tag -12.
    page.requestParameterRefresh();
    ASSERT_EQ(top.calls.size(), 1u);
    EXPECT_EQ(top.calls[0].what, "valueChanged");
    EXPECT_EQ(top.calls[0].tag, -12);
    // The request control lived only for the call; the pane it carried was recorded as seen.
    IntArray tags;
    // No controller is attached here, and with false as the last argument the tags are collected
    // all the same; with true a detached pane adds none. The page gives 3 and 5, the inner pane
    // adds 8, repeats are dropped and the -1 is left out.
    EXPECT_TRUE(page.collectParameterTags(tags, true, false));
    ASSERT_EQ(tags.count(), 3);
    EXPECT_EQ(tags.at(0), 3);
    EXPECT_EQ(tags.at(1), 5);
    EXPECT_EQ(tags.at(2), 8);
    page.removeSubPane(&inner, true);
    main.removeSubPane(&page, true);
}

TEST(GOPane, RefreshRequestCarriesThePaneInAttributeMinus12)
{
    struct Reader : RecordingListener {
        void valueChanged(DrawContext* context, Control* control) override
        {
            RecordingListener::valueChanged(context, control);
            // The control exists only while the request is being sent, so the listener has to copy
            // what it needs inside this call and must not keep the control pointer.
            carried = control->getAttributePointer(-12);
            kind = control->viewKind;
        }
        void* carried = nullptr;
        std::int32_t kind = -1;
    } top;
    GOPane main(&top, -1);
    GOPane page(&main, -1);
    main.addSubPane(&page);
    page.requestParameterRefresh();
    EXPECT_EQ(top.carried, &page);
    EXPECT_EQ(top.kind, 2);
    main.removeSubPane(&page, true);
}

TEST(GOPane, ListenerCallsClimbTheOwnerChain)
{
    RecordingListener top;
    GOPane main(&top, -1);
    GOPane page(&main, -1);
    Control c(Rect(0, 0, 5, 5), &page, 17);
    page.valueChanged(nullptr, &c);
    page.controlDoubleClicked(&c, kLButton);
    page.showControlHint(&c, true, "1.5 dB", true);
    page.addIdleClient(nullptr);
    page.removeIdleClient(nullptr);
    // This call is answered with 0 on the spot and not passed to the owner, which is why the six
    // calls made here leave only five records.
    EXPECT_EQ(page.controlModifierClicked(nullptr, &c, kRButton), 0);
    ASSERT_EQ(top.calls.size(), 5u);
    EXPECT_EQ(top.calls[0].what, "valueChanged");
    EXPECT_EQ(top.calls[0].control, &c);
    EXPECT_EQ(top.calls[1].what, "doubleClicked");
    EXPECT_EQ(top.calls[2].what, "hint");
    EXPECT_TRUE(top.calls[2].flag);
    EXPECT_FALSE(top.calls[2].extra);  // the extra-popup flag is dropped on the way up
    EXPECT_EQ(top.calls[2].text, "1.5 dB");
    EXPECT_EQ(top.calls[3].what, "addIdle");
    EXPECT_EQ(top.calls[4].what, "removeIdle");
}

// Adding a view to a pane takes no extra reference. Destroying the pane drops none either; only
// deleteOwnedViews() gives up the reference the pane was handed.
TEST(GOPane, OwnershipOfViewsAndChildPanes)
{
    Control* kept = makeControl(1);
    kept->remember();  // someone else holds it too
    auto* child = new GOPane(nullptr, -1);
    {
        GOPane pane(nullptr, -1);
        pane.addControl(kept);
        pane.addSubPane(child);
        // The destructor deletes neither the views nor the child panes.
    }
    // The count is still the 2 from before the pane existed. The destructor does clear the parent
    // pointers of the control and the child pane, which would otherwise point to a dead pane, and
    // so both can be added to another one.
    EXPECT_EQ(kept->getNbReference(), 2);
    EXPECT_EQ(kept->getParentView(), nullptr);
    EXPECT_EQ(child->getParentView(), nullptr);
    {
        GOPane pane(nullptr, -1);
        pane.addControl(kept);
        pane.addSubPane(child);
        pane.deleteOwnedViews();
        // One of the two references is gone and the one taken with remember() keeps the control
        // alive. With a single reference the control would be deleted here and could not be read
        // afterwards.
        EXPECT_EQ(kept->getNbReference(), 1);
        EXPECT_EQ(pane.ownedViewCount(), 0);
        EXPECT_EQ(pane.controlCount(), 0);
        EXPECT_EQ(pane.getNbViews(), 1);  // the child pane stays
        pane.removeSubPane(child, true);
    }
    kept->forget();
    delete child;
}

TEST(GOPane, AddingRemovingAndReplacing)
{
    OwningPane pane(nullptr, -1);
    FrameController controller;
    attach(controller, pane);
    GOPane behind(&pane, -1), front(&pane, -1);
    View* plain = new View(Rect(0, 0, 4, 4));
    pane.addView(plain);
    EXPECT_EQ(plain->getFrame(), controller.frame());
    pane.addSubPane(&front);
    pane.addSubPaneAt(&behind);
    // addSubPaneAt() without a position inserts at the bottom, in the container as well as in the
    // list of child panes. The order is now behind, plain, front, so front is view 2 but child
    // pane 1.
    EXPECT_EQ(pane.getView(0), &behind);
    EXPECT_EQ(pane.getView(2), &front);
    EXPECT_EQ(pane.subPaneAt(0), &behind);
    EXPECT_EQ(pane.subPaneAt(1), &front);
    EXPECT_EQ(pane.subPaneAt(2), nullptr);
    EXPECT_EQ(controller.refreshes, 2);
    // Registering twice keeps one entry; adding again moves the child on top.
    pane.addSubPane(&behind);
    EXPECT_EQ(pane.subPaneCount(), 2);
    EXPECT_EQ(pane.getView(2), &behind);

    Control* a = makeControl(4);
    Control* b = makeControl(6);
    pane.addControl(a);
    pane.addControl(b);
    pane.updateParameterIndex(true);
    Control* replacement = makeControl(9);
    // The replacement takes over the old control's place in the pane's lists as well as in the
    // container, so its tag 9 is found right after. The old control is unlinked but not released,
    // which leaves its reference to the caller.
    pane.replaceView(a, replacement);
    EXPECT_EQ(a->getParentView(), nullptr);
    EXPECT_EQ(replacement->getParentView(), &pane);
    EXPECT_EQ(replacement->getFrame(), controller.frame());
    pane.setParameter(9, 0.3f);
    EXPECT_FLOAT_EQ(replacement->getValue(), 0.3f);
    a->forget();

    pane.removeOwnedView(b, true);
    EXPECT_EQ(b->getParentView(), nullptr);
    EXPECT_EQ(pane.controlCount(), 1);
    // Taking a control out leaves the others in order, so the index stays valid; only a
    // registration clears it.
    EXPECT_TRUE(pane.isSorted());
    b->forget();
    // A view the pane does not own still leaves the container; the lists stay.
    View* foreign = new View(Rect(0, 0, 1, 1));
    // The qualified call goes round GOPane::addView(), so the container holds the view while the
    // pane's own lists know nothing of it.
    pane.Container::addView(foreign);
    const int owned = pane.ownedViewCount();
    pane.removeOwnedView(foreign, true);
    EXPECT_EQ(foreign->getParentView(), nullptr);
    EXPECT_EQ(pane.ownedViewCount(), owned);
    foreign->forget();
    // Null views and panes are ignored.
    pane.addView(nullptr);
    pane.addControl(nullptr);
    pane.addSubPane(nullptr);
    pane.removeOwnedView(nullptr, true);
    pane.replaceView(nullptr, plain);
    EXPECT_EQ(pane.ownedViewCount(), owned);

    pane.removeSubPane(&behind, true);
    pane.removeSubPane(&front, true);
    controller.frame()->removeView(&pane);
}

TEST(GOPane, CopyValuesVisibilityAndDirtyMarks)
{
    OwningPane from(nullptr, -1), to(nullptr, -1);
    OwningPane fromChild(&from, -1), toChild(&to, -1);
    for (float v : {0.1f, 0.2f, 0.3f}) {
        Control* c = makeControl(1);
        c->setValue(v);
        from.addControl(c);
    }
    for (int i = 0; i < 2; ++i)
        to.addControl(makeControl(1));
    Control* deep = makeControl(2);
    deep->setValue(0.9f);
    fromChild.addControl(deep);
    toChild.addControl(makeControl(2));
    from.addSubPane(&fromChild);
    to.addSubPane(&toChild);
    // Controls are paired by position, not by tag: the first three all have tag 1 and still give
    // 0.1 and 0.2 in order. The target has only two, so 0.3 goes nowhere. Child panes are matched
    // the same way, which brings 0.9 across.
    to.copyValuesFrom(&from);
    EXPECT_FLOAT_EQ(to.controlAt(0)->getValue(), 0.1f);
    EXPECT_FLOAT_EQ(to.controlAt(1)->getValue(), 0.2f);
    EXPECT_FLOAT_EQ(toChild.controlAt(0)->getValue(), 0.9f);

    to.setOwnedViewsVisible(false);
    EXPECT_FALSE(to.controlAt(0)->isVisible());
    EXPECT_FALSE(toChild.controlAt(0)->isVisible());
    // The marks are cleared first so that the checks below can only be met by markAllDirty(). The
    // controls are still hidden at this point and get marked all the same.
    to.controlAt(0)->setDirty(false);
    toChild.controlAt(0)->setDirty(false);
    to.markAllDirty();
    EXPECT_TRUE(to.controlAt(0)->isDirty());
    EXPECT_TRUE(toChild.controlAt(0)->isDirty());
    from.removeSubPane(&fromChild, true);
    to.removeSubPane(&toChild, true);
}

TEST(GOPane, TreeDumpShowsTheRoutedValues)
{
    kittest::KitScope scope;
    OwningPane main(nullptr, 2000);
    OwningPane page(&main, 2000);
    FrameController controller(Rect(0, 0, 300, 200));
    attach(controller, main);
    main.addSubPane(&page);
    main.addControl(makeControl(1710, 0, 0));
    main.addControl(makeControl(12, 20, 0));
    page.addControl(makeControl(1710, 0, 20));
    page.addControl(makeControl(1712, 20, 20));
    page.addControl(makeControl(12, 40, 20));
    page.addControl(makeControl(1712, 60, 20));
    main.updateParameterIndex(true);
    // Pane id 2000 splits at 1700, so 1710 and 1712 are in range 1 and 12 is in range 2. 1712
    // exists only in the child pane, twice, and both copies must change; 1999 matches no control
    // and must leave no trace in the dump.
    const std::vector<std::pair<int, float>> sent = {{1710, 0.5f}, {12, 0.25f}, {1712, 1.0f}, {1999, 0.7f}};
    for (auto [tag, value] : sent)
        main.setParameter(tag, value);
    controller.frame()->idle();
    FrameDriver driver(controller.frame());
    const std::string dump = driver.dumpTree();
    // Children are listed in container order, so the child pane comes before the main pane's own
    // controls, having been added first.
    const std::string expected =
        "Frame (0, 0, 300, 200)\n"
        "  GOPane (0, 0, 2000, 1400)\n"
        "    GOPane (0, 0, 2000, 1400)\n"
        "      Control (0, 20, 10, 30) tag=1710 value=0.5\n"
        "      Control (20, 20, 30, 30) tag=1712 value=1\n"
        "      Control (40, 20, 50, 30) tag=12 value=0.25\n"
        "      Control (60, 20, 70, 30) tag=1712 value=1\n"
        "    Control (0, 0, 10, 10) tag=1710 value=0.5\n"
        "    Control (20, 0, 30, 10) tag=12 value=0.25\n";
    EXPECT_EQ(dump, expected);
    main.removeSubPane(&page, true);
    controller.frame()->removeView(&main);
}

namespace {

// A PNG of w x h drawn by the test with Cairo: four quadrants of the given colours.
std::string writeQuadrantPng(const std::string& path, int w, int h, const Color q[4])
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    for (int i = 0; i < 4; ++i) {
        cairo_set_source_rgba(cr, q[i].red / 255.0, q[i].green / 255.0, q[i].blue / 255.0, 1.0);
        // i % 2 picks the column and i / 2 the row, so the colours run top left, top right, bottom
        // left, bottom right. For 80 x 60 and i = 3 the rectangle is 40 x 30 at (40, 30). The
        // halves are integer divisions, so an odd width or height would leave a transparent strip.
        cairo_rectangle(cr, (i % 2) * w / 2, (i / 2) * h / 2, w / 2, h / 2);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return path;
}

} // namespace

TEST(GOPane, RendersItsTwoBackgroundsAtTheirPlaces)
{
    kittest::KitScope scope;
    const std::string dir = brastel::test::makeTempDir("pane");
    const Color first[4] = {Color(200, 0, 0), Color(0, 200, 0), Color(0, 0, 200), Color(200, 200, 0)};
    const Color second[4] = {Color(0, 200, 200), Color(200, 0, 200), Color(90, 90, 90), Color(250, 250, 250)};
    Bitmap firstBitmap, secondBitmap;
    ASSERT_TRUE(firstBitmap.loadPngFile(writeQuadrantPng(dir + "/first.png", 80, 60, first)));
    ASSERT_TRUE(secondBitmap.loadPngFile(writeQuadrantPng(dir + "/second.png", 20, 10, second)));

    // The second round moves the whole drawing by the frame's offset. The views keep their
    // coordinates and only the probed pixels shift.
    for (const Point offset : {Point(0, 0), Point(7, 3)}) {
        GOPane pane(nullptr, -1);
        FrameController controller(Rect(0, 0, 200, 120));
        controller.frame()->setDrawingOffset(offset);
        attach(controller, pane);
        pane.setBackground(&firstBitmap, 30, 20);
        pane.setSecondBackground(&secondBitmap, 50, 70);
        FrameDriver driver(controller.frame());
        driver.idle();
        const int ox = int(offset.x), oy = int(offset.y);
        struct Probe {
            int x, y;
            Color color;
        };
        // The first bitmap covers x 30 to 109 and y 20 to 79, the second x 50 to 69 and y 70 to 79
        // on top of it. Both positions are in frame coordinates. The last three probes lie one
        // pixel beyond the left, right and bottom edges, where nothing is drawn.
        const std::vector<Probe> probes = {
            {31, 21, first[0]},  {109, 21, first[1]}, {31, 79, first[2]},  {75, 50, first[3]},
            {51, 71, second[0]}, {69, 71, second[1]}, {51, 79, second[2]}, {69, 79, second[3]},
            {29, 21, Color(0, 0, 0, 0)}, {110, 40, Color(0, 0, 0, 0)}, {40, 80, Color(0, 0, 0, 0)},
        };
        for (const Probe& p : probes)
            EXPECT_EQ(driver.pixelAt(p.x + ox, p.y + oy), p.color) << p.x << "," << p.y << " offset " << ox;

        // Moving the pane moves both backgrounds.
        pane.moveBy(10, 5);
        driver.idle();
        // Both points are earlier probes moved by (10, 5). Before the move (61, 76) lay in the
        // bottom right quarter of the second bitmap; now that bitmap starts at (60, 75), and the
        // same point shows its top left colour.
        EXPECT_EQ(driver.pixelAt(41 + ox, 26 + oy), first[0]);
        EXPECT_EQ(driver.pixelAt(61 + ox, 76 + oy), second[0]);
        controller.frame()->removeView(&pane);
    }
}

TEST(SenderControls, MessageControlCarriesTwoIntegers)
{
    RecordingListener top;
    struct Reader : GOControlListener {
        void valueChanged(DrawContext*, Control* c) override
        {
            tag = c->getTag();
            value = c->getValue();
            first = MessageControl::first(*c);
            second = MessageControl::second(*c);
            std::size_t size = 0;
            std::int32_t raw = 0;
            // Reads the second integer directly as attribute 1, which must be exactly four bytes,
            // so the stored form is checked as well as the accessor.
            rawOk = c->getAttribute(1, sizeof raw, &raw, size) && size == 4 && raw == 670;
        }
        std::int32_t tag = 0, first = 0, second = 0;
        // Starts at -1 so that the expected 0 can only have come from the message.
        float value = -1;
        bool rawOk = false;
    } reader;
    GOPane pane(&reader, -1);
    {
        MessageControl message(1160, 670);
        EXPECT_EQ(message.getViewSize(), Rect(0, 0, 1, 1));
        EXPECT_EQ(message.getListener(), nullptr);
        // The message has no listener of its own, so it is sent by handing it to a pane, which
        // passes it to its owner. The reader copies everything during this call, since the message
        // is gone when the block ends.
        pane.valueChanged(nullptr, &message);
    }
    EXPECT_EQ(reader.tag, -14);
    EXPECT_EQ(reader.value, 0.0f);
    EXPECT_EQ(reader.first, 1160);
    EXPECT_EQ(reader.second, 670);
    EXPECT_TRUE(reader.rawOk);
}

TEST(SenderControls, HiddenFloatAndNotifierControls)
{
    RecordingListener top;
    GOPane pane(&top, -1);
    HiddenControl hidden(12, 0.5f);
    EXPECT_EQ(hidden.getTag(), 12);
    EXPECT_FLOAT_EQ(hidden.getValue(), 0.5f);
    EXPECT_EQ(hidden.viewKind, 0);
    EXPECT_EQ(hidden.getListener(), nullptr);
    hidden.setValue(0.8f);
    EXPECT_FLOAT_EQ(hidden.getValue(), 0.8f);
    EXPECT_TRUE(top.calls.empty());  // nobody hears of a new value
    // The view kind follows the sign of the tag: 12 gave 0 above, and a negative tag gives 2.
    EXPECT_EQ(HiddenControl(-3, 0).viewKind, 2);

    FloatMessageControl floatMessage(0.3125f);
    EXPECT_EQ(floatMessage.getTag(), -17);
    EXPECT_EQ(floatMessage.getValue(), 0.0f);
    // The number travels in an attribute while the control's value stays 0. An exact comparison is
    // fair, because 0.3125 is 5/16 and a float holds it without rounding.
    EXPECT_EQ(FloatMessageControl::carried(floatMessage), 0.3125f);
    std::size_t size = 0;
    ASSERT_TRUE(floatMessage.getAttributeSize(7, size));
    EXPECT_EQ(size, 4u);

    NotifierControl notifier;
    EXPECT_EQ(notifier.getTag(), -2);
    EXPECT_EQ(notifier.viewKind, 2);
    EXPECT_EQ(notifier.getViewSize(), Rect(0, 0, 1, 1));
    // It draws nothing, even over a painted surface.
    DrawContext context(4, 4);
    // A solid colour is laid down first, so that anything the control drew would change the pixel
    // read back.
    context.clear(kBlack);
    notifier.draw(&context);
    EXPECT_EQ(context.pixelAt(0, 0), kBlack);
}
