// Views, containers and the frame: hit tests, event routing at window positions,
// modal and focus views, edit gestures, redrawing of dirty views, the tree dump.
#include "Container.h"
#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "Timer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kit;
using kittest::FillView;
using kittest::KitScope;
using kittest::RecordingView;

namespace {

// Bounds of the pixels counted, in device pixels; right and bottom are exclusive, as in Rect.
struct Counts {
    int pixels = 0;
    // The starting values lie beyond real pixel indices on both sides, so the first match sets all
    // four bounds. With no match right stays below left, which marks an empty result.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// Scans the whole backing surface and counts exact colour matches only, so a pixel blended at a
// soft edge is left out and shows up as a wrong count.
Counts coverage(DrawContext* c, const Color& color)
{
    Counts k;
    for (int y = 0; y < c->pixelHeight(); ++y)
        for (int x = 0; x < c->pixelWidth(); ++x)
            if (c->pixelAt(x, y) == color) {
                ++k.pixels;
                k.left = std::min(k.left, x);
                k.top = std::min(k.top, y);
                // The + 1 turns the last matching index into an exclusive edge: a view ending at
                // 301 has its last red pixel at 300.
                k.right = std::max(k.right, x + 1);
                k.bottom = std::max(k.bottom, y + 1);
            }
    return k;
}

class RecordingEdits : public EditGestureListener {
public:
    void beginEdit(std::int32_t tag) override { log.push_back("begin " + std::to_string(tag)); }
    void endEdit(std::int32_t tag) override { log.push_back("end " + std::to_string(tag)); }
    std::vector<std::string> log;
};

} // namespace

TEST(Frame, FilledRectangleCoversExactlyItsPixelsAtScaleOneAndTwo)
{
    for (float scale : {1.0f, 2.0f}) {
        // Declared before the frame, so the scope is still in place while the frame is destroyed
        // at the end of each round.
        KitScope scope(scale);
        Frame frame(Rect(0, 0, 1160, 670), nullptr, nullptr);
        frame.setBackColor(Color(10, 20, 30));
        const Color red(250, 0, 0);
        frame.addView(new FillView(Rect(101, 57, 301, 190), red));
        FrameDriver driver(&frame);
        driver.idle();
        DrawContext* c = frame.getBackingContext();
        ASSERT_EQ(c->pixelWidth(), int(1160 * scale));
        ASSERT_EQ(c->pixelHeight(), int(670 * scale));
        const Counts k = coverage(c, red);
        // 200 by 133 units give 26600 pixels at scale 1 and 400 by 266, or 106400, at scale 2. The
        // bounds below prove the place, which the count alone would not.
        EXPECT_EQ(k.pixels, int(200 * scale * 133 * scale)) << "scale " << scale;
        EXPECT_EQ(k.left, int(101 * scale));
        EXPECT_EQ(k.top, int(57 * scale));
        EXPECT_EQ(k.right, int(301 * scale));
        EXPECT_EQ(k.bottom, int(190 * scale));
        // Everything else is the frame's background.
        EXPECT_EQ(coverage(c, Color(10, 20, 30)).pixels, c->pixelWidth() * c->pixelHeight() - k.pixels);
    }
}

TEST(Frame, WindowPositionsAreDividedByGuiScale)
{
    KitScope scope(2.0f);
    Frame frame(Rect(0, 0, 1160, 670), nullptr, nullptr);
    // One-unit views around frame point (100, 50).
    auto* target = new RecordingView(Rect(100, 50, 101, 51));
    // The two neighbours share an edge with target, so an error of one unit in the division would
    // send the click to one of them.
    auto* right = new RecordingView(Rect(101, 50, 102, 51));
    auto* below = new RecordingView(Rect(100, 51, 101, 52));
    frame.addView(target);
    frame.addView(right);
    frame.addView(below);
    FrameDriver driver(&frame);
    // Window point (201, 101) becomes (100.5, 50.5), still inside target, which ends at 101 and
    // 51. Point (202, 101) below becomes x = 101, the first position that belongs to right.
    EXPECT_EQ(driver.click(201, 101), kMouseHandled);
    ASSERT_EQ(target->events.size(), 2u);
    // The logged position is in the parent's coordinates, not relative to the view's own corner;
    // otherwise it would read 0,0 here.
    EXPECT_EQ(target->events[0], "down 100,50 2");
    EXPECT_TRUE(right->events.empty());
    EXPECT_TRUE(below->events.empty());
    driver.click(202, 101);
    EXPECT_EQ(right->events.size(), 2u);
    EXPECT_EQ(frame.windowWidth(), 2320);
    EXPECT_EQ(frame.windowHeight(), 1340);
    EXPECT_EQ(frame.frameToWindow(Point(100, 50)), Point(200, 100));
}

TEST(Frame, ContainersPassLocalPositionsAndTheTopmostChildWins)
{
    KitScope scope;
    Frame frame(Rect(0, 0, 400, 300), nullptr, nullptr);
    auto* pane = new Container(Rect(50, 40, 250, 240));
    frame.addView(pane);
    auto* under = new RecordingView(Rect(10, 10, 60, 60));
    auto* over = new RecordingView(Rect(30, 30, 80, 80));
    // Children added later lie on top, so over is asked before under where the two overlap.
    pane->addView(under);
    pane->addView(over);
    FrameDriver driver(&frame);
    // The sums spell out pane origin plus local position: frame point (90, 80) less (50, 40) is
    // (40, 40), which lies inside both children.
    driver.mouseDown(50 + 40, 40 + 40);
    EXPECT_EQ(over->events.at(0), "down 40,40 2");
    EXPECT_TRUE(under->events.empty());
    // Moves and the mouse up go to the view that took the mouse down, wherever they are.
    driver.mouseMoved(5, 5);
    driver.mouseUp(5, 5);
    ASSERT_EQ(over->events.size(), 3u);
    // The captured view still gets positions local to its parent, so they can be negative: 5 - 50
    // = -45 and 5 - 40 = -35.
    EXPECT_EQ(over->events[1], "moved -45,-35 2");
    // A child that answers "not handled" lets the one below it try.
    over->mouseDownAnswer = kMouseNotHandled;
    driver.mouseDown(50 + 40, 40 + 40);
    EXPECT_EQ(under->events.at(0), "down 40,40 2");
    // Hidden and mouse-disabled views are passed over.
    under->setMouseEnabled(false);
    // over still declines and under is now skipped, so nobody takes the press. No mouse up
    // followed the last press, yet this one is hit tested afresh instead of going straight to
    // under.
    EXPECT_EQ(driver.mouseDown(50 + 40, 40 + 40), kMouseNotHandled);
    EXPECT_EQ(under->events.size(), 1u);
    // The answer 3 wants no moves or mouse up.
    under->setMouseEnabled(true);
    under->mouseDownAnswer = kMouseHandledNoMore;
    driver.mouseDown(50 + 40, 40 + 40);
    driver.mouseUp(50 + 40, 40 + 40);
    // The last entry is still the press, so the mouse up was not delivered to under.
    EXPECT_EQ(under->events.back(), "down 40,40 2");
}

TEST(Frame, WheelKeysAndDropsReachTheirViews)
{
    KitScope scope(2.0f);
    Frame frame(Rect(0, 0, 400, 300), nullptr, nullptr);
    auto* a = new RecordingView(Rect(0, 0, 100, 100));
    auto* b = new RecordingView(Rect(100, 0, 200, 100));
    frame.addView(a);
    frame.addView(b);
    FrameDriver driver(&frame);
    // Wheel positions are scaled too: window (300, 20) is frame (150, 10), inside b. The last
    // number logged is the modifier state.
    EXPECT_TRUE(driver.wheel(300, 20, -1.0f, kShift));
    EXPECT_EQ(b->events.at(0), "wheel 150,10 -1 16");
    // Window x 700 is frame x 350, inside the frame but right of b's edge at 200, so no view is
    // there to take it.
    EXPECT_FALSE(driver.wheel(700, 20, 1.0f));
    // Keys are offered to the views in order until one takes it.
    b->keyAnswer = 1;
    // a is asked first and declines, so both views log the key. The result is the answer of the
    // view that took it.
    EXPECT_EQ(driver.key('x'), 1);
    EXPECT_EQ(a->events.back(), "key 120 0");
    EXPECT_EQ(b->events.back(), "key 120 0");
    a->keyAnswer = 1;
    driver.key(0, kKeyReturn);
    EXPECT_EQ(a->events.back(), "key 0 3");
    // b still shows the earlier key because a took this one and the offer stopped there.
    EXPECT_EQ(b->events.back(), "key 120 0");
    // The focus view hears first.
    b->keyAnswer = 7;
    frame.setFocusView(b);
    // The focus view b answers 7, so a is not offered the key although it comes first in order and
    // would take it.
    EXPECT_EQ(driver.key('q'), 7);
    EXPECT_EQ(a->events.back(), "key 0 3");
    DragItems items{{DragItem::File, "/tmp/one.wav"}, {DragItem::Text, "words"}, {DragItem::File, "/tmp/two.mid"}};
    EXPECT_TRUE(driver.drop(60, 60, items));
    // Only the File items yield paths, in their order in the drop; the Text item is left out.
    EXPECT_EQ(a->droppedPaths, (std::vector<std::string>{"/tmp/one.wav", "/tmp/two.mid"}));
    EXPECT_EQ(a->events.back(), "drop 30,30 0");
    // A view on top that takes no drop passes it to the one below.
    a->droppedPaths.clear();
    frame.addView(new View(Rect(0, 0, 200, 200)));
    EXPECT_TRUE(driver.drop(60, 60, items));
    EXPECT_EQ(a->droppedPaths, (std::vector<std::string>{"/tmp/one.wav", "/tmp/two.mid"}));
}

TEST(Frame, ModalViewTakesAllMouseInputAndFocusChangesAreTold)
{
    KitScope scope;
    Frame frame(Rect(0, 0, 400, 300), nullptr, nullptr);
    auto* plain = new RecordingView(Rect(0, 0, 400, 300));
    frame.addView(plain);
    // A local declared after the frame, so it is destroyed before it. The frame gets just a
    // pointer, which setModalView(nullptr) takes back while the view is still alive.
    RecordingView modal(Rect(100, 100, 200, 200));
    frame.setModalView(&modal);
    FrameDriver driver(&frame);
    // The point lies outside modal but inside plain, which fills the frame. It is refused rather
    // than passed on to the view beneath.
    EXPECT_EQ(driver.click(10, 10), kMouseNotHandled);
    EXPECT_EQ(driver.click(150, 150), kMouseHandled);
    EXPECT_TRUE(plain->events.empty());
    EXPECT_EQ(modal.events.size(), 2u);
    frame.setModalView(nullptr);
    driver.click(10, 10);
    EXPECT_EQ(plain->events.size(), 2u);

    // Logs the focus calls in order, so a missing, repeated or swapped call changes the string.
    struct FocusView : View {
        using View::View;
        void takeFocus() override { log += "take;"; }
        void looseFocus() override { log += "loose;"; }
        std::string log;
    };
    auto* f1 = new FocusView(Rect(0, 0, 10, 10));
    auto* f2 = new FocusView(Rect(20, 0, 30, 10));
    frame.addView(f1);
    frame.addView(f2);
    frame.setFocusView(f1);
    // Moving the focus also tells the old holder: f1 loses it here without a separate call, and f2
    // loses it when the focus is set to null.
    frame.setFocusView(f2);
    EXPECT_TRUE(f2->isFocused());
    frame.setFocusView(nullptr);
    EXPECT_EQ(f1->log, "take;loose;");
    EXPECT_EQ(f2->log, "take;loose;");
    // A click outside the focus view ends the focus; removing the view forgets it.
    frame.setFocusView(f1);
    driver.click(300, 250);
    EXPECT_EQ(frame.getFocusView(), nullptr);
    frame.setFocusView(f2);
    // The true releases the view as well, so f2 must not be used afterwards and the frame must not
    // keep its pointer as the focus view.
    frame.removeView(f2, true);
    EXPECT_EQ(frame.getFocusView(), nullptr);
}

TEST(Frame, EditGesturesAndModifiersReachTheEditor)
{
    KitScope scope;
    Frame frame(Rect(0, 0, 100, 100), nullptr, nullptr);
    RecordingEdits edits;
    frame.beginEdit(5);  // no listener: nothing happens
    frame.setEditListener(&edits);
    frame.beginEdit(12);
    frame.endEdit(12);
    EXPECT_EQ(edits.log, (std::vector<std::string>{"begin 12", "end 12"}));
    FrameDriver driver(&frame);
    driver.mouseDown(5, 5, kLButton | kShift | kAlt);
    // The state outlasts the event. The modifiers come without the button bit, while the mouse
    // buttons value keeps both.
    EXPECT_EQ(frame.getCurrentModifiers(), kShift | kAlt);
    EXPECT_EQ(frame.getCurrentMouseButtons(), kLButton | kShift | kAlt);
}

TEST(Frame, APlacePaintedInTheMiddleOfAnEventWaitsForTheHostUntilTaken)
{
    KitScope scope;
    Frame frame(Rect(0, 0, 300, 100), nullptr, nullptr);
    auto* a = new FillView(Rect(0, 0, 50, 50), Color(200, 0, 0));
    auto* b = new FillView(Rect(100, 0, 150, 50), Color(0, 200, 0));
    frame.addView(a);
    frame.addView(b);
    frame.idle();
    // Discards the places owed from the first full paint, so that only the paints below are
    // counted.
    frame.takePaintedRects();
    // A view paints the frame at once (as a button does under the mouse), then the
    // host's own idle finds nothing more to paint: the first place is still owed.
    b->setDirty();
    frame.idle();
    a->setDirty();
    frame.idle();
    // Each idle starts lastPaintedRects anew, so this empty one clears it. The list behind
    // takePaintedRects keeps growing until it is taken.
    EXPECT_EQ(frame.idle(), 0);
    EXPECT_TRUE(frame.lastPaintedRects().empty());
    const std::vector<Rect> owed = frame.takePaintedRects();
    ASSERT_EQ(owed.size(), 2u);
    // The places come in the order they were painted, b before a, not in child order.
    EXPECT_EQ(owed[0], Rect(100, 0, 150, 50));
    EXPECT_EQ(owed[1], Rect(0, 0, 50, 50));
    // Taking hands over the list and empties it, so a place is reported once.
    EXPECT_TRUE(frame.takePaintedRects().empty());
    // A frame no host takes from keeps one rectangle around everything it owes.
    for (int i = 0; i < 100; ++i) {
        (i % 2 ? a : b)->setDirty();
        frame.idle();
    }
    const std::vector<Rect> merged = frame.takePaintedRects();
    // One hundred single-view paints would owe one hundred rectangles, but the list is held to 64
    // at most. The first entry then spans from a's left edge at 0 to b's right edge at 150.
    ASSERT_LE(merged.size(), 64u);
    EXPECT_EQ(merged.front().left, 0);
    EXPECT_EQ(merged.front().right, 150);
}

TEST(Frame, IdleRedrawsOnlyDirtyViewsAndThePlacesTheyLeft)
{
    KitScope scope;
    Frame frame(Rect(0, 0, 300, 100), nullptr, nullptr);
    auto* a = new FillView(Rect(0, 0, 50, 50), Color(200, 0, 0));
    auto* b = new FillView(Rect(100, 0, 150, 50), Color(0, 200, 0));
    auto* c = new FillView(Rect(200, 0, 250, 50), Color(0, 0, 200));
    frame.addView(a);
    frame.addView(b);
    frame.addView(c);
    FrameDriver driver(&frame);
    // Views are dirty as soon as they are added, so the first idle draws them without a setDirty
    // call.
    EXPECT_EQ(driver.dirtyCount(), 3);
    driver.idle();
    EXPECT_EQ(driver.dirtyCount(), 0);
    EXPECT_EQ(a->drawCount(), 1u);
    EXPECT_EQ(b->drawCount(), 1u);
    // Nothing dirty: nothing drawn.
    EXPECT_EQ(driver.idle(), 0);
    EXPECT_EQ(a->drawCount() + b->drawCount() + c->drawCount(), 3u);
    b->color = Color(0, 90, 0);
    b->setDirty();
    EXPECT_EQ(driver.dirtyCount(), 1);
    // idle returns how many views it redrew: 1 here, and 0 above when nothing was dirty.
    EXPECT_EQ(driver.idle(), 1);
    EXPECT_EQ(a->drawCount(), 1u);
    EXPECT_EQ(b->drawCount(), 2u);
    EXPECT_EQ(c->drawCount(), 1u);
    EXPECT_EQ(driver.pixelAt(120, 20), Color(0, 90, 0));
    ASSERT_EQ(frame.lastPaintedRects().size(), 1u);
    EXPECT_EQ(frame.lastPaintedRects()[0], Rect(100, 0, 150, 50));
    // A moved view redraws its old place (cleared to the background) and its new one.
    c->setViewSize(Rect(200, 50, 250, 100));
    driver.idle();
    // No back colour is set in this test, so a cleared place is fully transparent.
    EXPECT_EQ(driver.pixelAt(220, 20).alpha, 0);
    EXPECT_EQ(driver.pixelAt(220, 70), Color(0, 0, 200));
    EXPECT_EQ(a->drawCount(), 1u);
    // Hiding and removing clear the place too.
    a->setVisible(false);
    driver.idle();
    EXPECT_EQ(driver.pixelAt(10, 10).alpha, 0);
    // Clearing the place of a hidden view does not draw the view itself, so its count stays at 1.
    EXPECT_EQ(a->drawCount(), 1u);
    frame.removeView(b, true);
    driver.idle();
    EXPECT_EQ(driver.pixelAt(120, 20).alpha, 0);
}

TEST(Frame, GuiScaleChangeRedrawsEverythingOnANewSurface)
{
    KitScope scope(1.0f);
    Frame frame(Rect(0, 0, 100, 80), nullptr, nullptr);
    auto* v = new FillView(Rect(10, 10, 20, 20), Color(1, 2, 3));
    frame.addView(v);
    frame.idle();
    // The global is changed without telling the frame or marking a view dirty; the next idle has
    // to notice the difference by itself.
    guiScale = 1.5f;
    frame.idle();
    EXPECT_EQ(frame.getBackingContext()->pixelWidth(), 150);
    EXPECT_EQ(v->drawCount(), 2u);
    EXPECT_EQ(frame.getBackingContext()->pixelAt(15, 15), Color(1, 2, 3));
    // At 1.5 the view's 10 to 20 becomes pixels 15 to 30 with 30 excluded, so 15 and 29 are the
    // outermost filled pixels on the diagonal and 31 is outside.
    EXPECT_EQ(frame.getBackingContext()->pixelAt(29, 29), Color(1, 2, 3));
    EXPECT_EQ(frame.getBackingContext()->pixelAt(31, 31).alpha, 0);
}

TEST(Frame, TreeDumpShowsTypesRectanglesAndFlags)
{
    KitScope scope;
    Frame frame(Rect(0, 0, 200, 100), nullptr, nullptr);
    auto* pane = new Container(Rect(10, 10, 110, 90));
    frame.addView(pane);
    auto* v = new View(Rect(1, 2, 3, 4));
    pane->addView(v);
    auto* hidden = new View(Rect(5, 5, 6, 6));
    pane->addView(hidden);
    // Clears the dirty flags first, so the dump shows only what the changes below set.
    frame.idle();
    hidden->setVisible(false);
    v->highlight = 1;
    v->setMouseEnabled(false);
    // Each level is indented by two spaces and rectangles are relative to the parent. Hiding a
    // view marks it dirty, while changing highlight or mouse enabling does not.
    EXPECT_EQ(frame.dumpTree(),
              "Frame (0, 0, 200, 100)\n"
              "  Container (10, 10, 110, 90)\n"
              "    View (1, 2, 3, 4) no-mouse highlight=1\n"
              "    View (5, 5, 6, 6) hidden dirty\n");
}

TEST(Container, OrderInsertFirstAndRemovalWithoutRelease)
{
    KitScope scope;
    Container box(Rect(0, 0, 100, 100));
    auto* a = new View(Rect());
    auto* b = new View(Rect());
    auto* c = new View(Rect());
    EXPECT_TRUE(box.addView(a));
    EXPECT_TRUE(box.addView(b));
    EXPECT_TRUE(box.addViewFirst(c));
    EXPECT_FALSE(box.addView(a));  // already in it
    EXPECT_FALSE(box.addView(nullptr));
    EXPECT_EQ(box.getChildren(), (std::vector<View*>{c, a, b}));
    auto* d = new View(Rect());
    // The second argument names the child to insert before, so d lands between a and b.
    box.addView(d, b);
    EXPECT_EQ(box.getChildren(), (std::vector<View*>{c, a, d, b}));
    EXPECT_EQ(a->getParentView(), &box);
    // Removal keeps the view alive unless asked to release it.
    a->remember();
    EXPECT_TRUE(box.removeView(a));
    // One reference from creation and one from remember(). Removal gave up neither, so two
    // forget() calls are needed to delete the view.
    EXPECT_EQ(a->getNbReference(), 2);
    EXPECT_EQ(a->getParentView(), nullptr);
    EXPECT_FALSE(box.removeView(a));
    a->forget();
    a->forget();  // deletes it
    EXPECT_EQ(box.getNbViews(), 3);
    // c, d and b are left, so index 1 is d. An index past the end gives null instead of failing.
    EXPECT_EQ(box.getView(1), d);
    EXPECT_EQ(box.getView(7), nullptr);
    // Type tests and the container check.
    EXPECT_TRUE(box.isTypeOf("Container"));
    EXPECT_TRUE(box.isTypeOf("View"));
    EXPECT_FALSE(d->isTypeOf("Container"));
    EXPECT_EQ(box.notify(nullptr, kMsgCheckIfViewContainer), 1);
    EXPECT_EQ(d->notify(nullptr, kMsgCheckIfViewContainer), 0);
}

TEST(View, AttributesByIdHoldBytesPointersAndEmptyMarks)
{
    View v(Rect(0, 0, 10, 10));
    const std::int32_t i0 = 41, i1 = -7;
    EXPECT_TRUE(v.setAttribute(0, sizeof i0, &i0));
    EXPECT_TRUE(v.setAttribute(1, sizeof i1, &i1));
    const double home = 12.5;
    v.setAttribute(2, sizeof home, &home);
    const float f = 0.25f;
    v.setAttribute(7, sizeof f, &f);
    // Size 0 with no data is a valid entry: it marks the id as present, which differs from an id
    // that was not set.
    v.setAttribute(6, 0, nullptr);
    int dummy = 0;
    // Ids may be negative, and here the pointer itself is the value, read back unchanged.
    v.setAttributePointer(-12, &dummy);
    std::int32_t out = 0;
    std::size_t got = 0;
    ASSERT_TRUE(v.getAttribute(1, sizeof out, &out, got));
    EXPECT_EQ(out, -7);
    EXPECT_EQ(got, sizeof out);
    double h = 0;
    ASSERT_TRUE(v.getAttribute(2, sizeof h, &h, got));
    EXPECT_EQ(h, 12.5);
    // Starts at 99 so that the 0 expected below must have been written by the call.
    std::size_t size = 99;
    EXPECT_TRUE(v.getAttributeSize(6, size));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(v.hasAttribute(6));
    EXPECT_EQ(v.getAttributePointer(-12), &dummy);
    EXPECT_EQ(v.getAttributePointer(5), nullptr);
    // A buffer too small is refused; a rewrite replaces.
    char small[2];
    // The stored double needs more than two bytes; the read fails as a whole rather than copying a
    // part.
    EXPECT_FALSE(v.getAttribute(2, sizeof small, small, got));
    const std::int32_t again = 5;
    v.setAttribute(0, sizeof again, &again);
    v.getAttribute(0, sizeof out, &out, got);
    EXPECT_EQ(out, 5);
    EXPECT_TRUE(v.removeAttribute(0));
    EXPECT_FALSE(v.removeAttribute(0));
    EXPECT_FALSE(v.getAttribute(0, sizeof out, &out, got));
}

TEST(View, DefaultsAndHitTestUseTheMouseArea)
{
    View v(Rect(10, 10, 30, 30));
    EXPECT_EQ(v.viewKind, 4);
    EXPECT_EQ(v.contextMenu, nullptr);
    EXPECT_EQ(v.highlight, 0);
    EXPECT_TRUE(v.hitTest(Point(10, 10)));
    EXPECT_FALSE(v.hitTest(Point(30, 29)));  // right and bottom are outside
    v.setMouseableArea(Rect(0, 0, 40, 40));
    // The mouse area replaces the view's rectangle in hit tests: (35, 35) is outside 10 to 30 but
    // inside 0 to 40.
    EXPECT_TRUE(v.hitTest(Point(35, 35)));
    Point p(1, 1);
    // A plain view declines input by default, which is what lets a container offer it to the view
    // below.
    EXPECT_EQ(v.onMouseDown(p, kLButton), kMouseNotHandled);
    KeyCode k;
    EXPECT_EQ(v.onKeyDown(k), kKeyNotHandled);
    EXPECT_FALSE(v.onWheel(p, 1.0f, 0));
}

TEST(Timer, FiresOnlyWhenPumpedAtItsInterval)
{
    struct Client : TimerClient {
        void onTimer(Timer*) override { ++calls; }
        int calls = 0;
    } client;
    // Pump time is shared by the timers and does not run backwards, so the test counts from the
    // last pump instead of from zero.
    const double t0 = Timer::lastPumpTime();
    Timer timer(&client, 100);
    timer.start();
    EXPECT_EQ(Timer::pump(t0 + 99), 0);
    // pump returns the number of timers that fired; 99 ms is one short of the interval and 100 ms
    // is enough.
    EXPECT_EQ(Timer::pump(t0 + 100), 1);
    EXPECT_EQ(Timer::pump(t0 + 150), 0);
    EXPECT_EQ(Timer::pump(t0 + 200), 1);
    // A late pump fires once, and the rhythm goes on from there.
    EXPECT_EQ(Timer::pump(t0 + 1000), 1);
    // The next call is due 100 ms after the late pump at 1000. The intervals missed since 200 are
    // dropped, not caught up.
    EXPECT_EQ(Timer::pump(t0 + 1050), 0);
    EXPECT_EQ(Timer::pump(t0 + 1100), 1);
    EXPECT_EQ(Timer::pump(t0 + 900), 0);  // time does not run back
    timer.stop();
    EXPECT_EQ(Timer::pump(t0 + 5000), 0);
    // The calls came at 100, 200, 1000 and 1100.
    EXPECT_EQ(client.calls, 4);
}

#ifndef NDEBUG
TEST(ViewKitDeathTest, UseOffTheMainThreadStopsDebugBuilds)
{
    // This style runs the test binary again for the child process instead of continuing from a
    // plain fork, which matters because the statement starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The frame is built on the child's main thread and only idle() runs on the other one, so the
    // stop must come from idle(). The text has to appear in the child's error output.
    EXPECT_DEATH(
        {
            Frame frame(Rect(0, 0, 10, 10), nullptr, nullptr);
            std::thread t([&] { frame.idle(); });
            t.join();
        },
        "off the main thread");
}
#endif
