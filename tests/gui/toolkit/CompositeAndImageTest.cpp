// The composite control with its hook and wheel reports, the image control, and the
// simple displays, driven in headless frames and checked against pictures the tests
// draw with their own Cairo calls.
#include "CompositeControl.h"
#include "ControlEvents.h"
#include "ImageControl.h"
#include "KitTestSupport.h"
#include "ToolkitTestSupport.h"

#include "Bitmap.h"
#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <set>

using kit::Color;
using kit::Point;
using kit::Rect;

namespace {

// A control that answers the mouse as told and records what reaches it.
class ProbeControl : public kit::Control {
public:
    ProbeControl(const Rect& r, kit::ControlListener* listener) : Control(r, listener, 5) {}
    std::int32_t onMouseDown(Point& where, std::int32_t) override
    {
        // The probe reports the event as handled, which is what makes a composite capture it. Its
        // position is kept so a test can see in which coordinates the event arrived.
        events.push_back("down");
        lastWhere = where;
        return kit::kMouseHandled;
    }
    std::int32_t onMouseMoved(Point&, std::int32_t) override
    {
        events.push_back("moved");
        // The answer can be changed between events, so a test can let the child accept the press
        // and then refuse the drag.
        return moveAnswer;
    }
    std::int32_t onMouseUp(Point&, std::int32_t) override
    {
        events.push_back("up");
        return kit::kMouseHandled;
    }
    bool onWheel(const Point&, float, std::int32_t) override
    {
        events.push_back("wheel");
        return true;
    }
    std::vector<std::string> events;
    Point lastWhere;
    std::int32_t moveAnswer = kit::kMouseHandled;
};

class ConsumingHook : public MouseHook {
public:
    // A nonzero answer consumes the event and 0 lets it pass on. The hook counts the event in both
    // cases, so a test can tell a hook that let it through from one that was not asked.
    std::int32_t onMouseDown(Point&, std::int32_t, kit::Control*) override { ++downs; return answer; }
    std::int32_t onMouseMoved(Point&, std::int32_t, kit::Control*) override { ++moves; return answer; }
    std::int32_t onMouseUp(Point&, std::int32_t, kit::Control*) override { ++ups; return answer; }
    std::int32_t answer = 1;
    int downs = 0, moves = 0, ups = 0;
};

TEST(CompositeControl, EmptyAnswersNotHandledDrawsNothingAndStillReportsTheWheel)
{
    tktest::RecordingListener listener;
    CompositeControl composite(Rect(0, 0, 40, 20), &listener, 9);
    Point p(5, 5);
    // With no child to take the event, the composite does not claim the mouse itself, in any of
    // the three phases.
    EXPECT_EQ(composite.onMouseDown(p, kit::kLButton), kit::kMouseNotHandled);
    EXPECT_EQ(composite.onMouseMoved(p, kit::kLButton), kit::kMouseNotHandled);
    EXPECT_EQ(composite.onMouseUp(p, kit::kLButton), kit::kMouseNotHandled);
    kit::DrawContext context(40, 20);
    composite.draw(&context);
    EXPECT_EQ(tktest::inkCount(context), 0);

    // wheelUp is shared by all controls, so it is set to a value no wheel event produces; finding
    // 1 afterwards proves that this call wrote it.
    wheelUp = 7;
    EXPECT_TRUE(composite.onWheel(p, 1.0f, kit::kShift));
    ASSERT_EQ(listener.calls.size(), 1u);
    // The listener is handed the shared marker and not the composite, so it has to recognise a
    // wheel report by comparing the control with the marker.
    EXPECT_EQ(listener.calls[0].control, wheelMarkerControl());
    EXPECT_EQ(listener.calls[0].context, 0);
    EXPECT_EQ(wheelUp, 1);
    EXPECT_EQ(wheelButtons, kit::kShift);
    EXPECT_TRUE(composite.onWheel(p, -1.0f, 0));
    EXPECT_EQ(wheelUp, 0);
    // A distance of 0 is reported as down, because only a positive distance sets the flag to 1.
    EXPECT_TRUE(composite.onWheel(p, 0.0f, 0));
    EXPECT_EQ(wheelUp, 0);

    // The marker: an invisible image control with tag -1, one for the process.
    kit::Control* marker = wheelMarkerControl();
    EXPECT_EQ(marker, wheelMarkerControl());
    EXPECT_EQ(marker->getTag(), -1);
    EXPECT_TRUE(marker->getViewSize().isEmpty());
    EXPECT_STREQ(marker->getTypeName(), "ImageControl");

    // Without a listener or children nobody can take the wheel, so the event is left unhandled.
    CompositeControl deaf(Rect(0, 0, 10, 10), nullptr, 0);
    EXPECT_FALSE(deaf.onWheel(p, 1.0f, 0));
}

TEST(CompositeControl, TheLastAddedChildUnderTheMouseGetsTheClickAndKeepsTheCapture)
{
    tktest::RecordingListener listener;
    auto* composite = new CompositeControl(Rect(10, 10, 110, 60), &listener, 9);
    // The two children overlap from x = 50 to 80. A press at 60 lies in both, which makes the
    // order of adding decide who gets it.
    auto* below = new ProbeControl(Rect(10, 10, 80, 60), nullptr);
    auto* above = new ProbeControl(Rect(50, 10, 110, 60), nullptr);
    composite->addChild(below);
    composite->addChild(above);
    EXPECT_EQ(composite->getChildCount(), 2);
    EXPECT_EQ(composite->getChild(1), above);
    // An index outside the range, negative ones included, gives null, so a caller can probe
    // without checking the count first.
    EXPECT_EQ(composite->getChild(2), nullptr);
    EXPECT_EQ(composite->getChild(-1), nullptr);

    kit::Frame frame(Rect(0, 0, 200, 100), nullptr, nullptr);
    frame.addView(composite);
    kit::FrameDriver driver(&frame);
    EXPECT_EQ(driver.mouseDown(60, 20), kit::kMouseHandled);
    EXPECT_EQ(above->events, std::vector<std::string>{"down"});
    EXPECT_TRUE(below->events.empty());
    EXPECT_EQ(composite->getCapturedChild(), above);
    // Children share the composite's coordinates (those of its parent).
    EXPECT_EQ(above->lastWhere, Point(60, 20));
    // The children were added before the composite had a frame, so adding the composite must pass
    // the frame down to them.
    EXPECT_EQ(above->getFrame(), &frame);
    // (20, 20) lies outside the upper child and inside the lower one. The move and the release
    // still go to the upper child, since the capture decides and not the position. The release
    // ends the capture, so the next click is located afresh.
    driver.mouseMoved(20, 20);
    driver.mouseUp(20, 20);
    EXPECT_EQ(above->events, (std::vector<std::string>{"down", "moved", "up"}));
    EXPECT_EQ(composite->getCapturedChild(), nullptr);
    driver.click(20, 20);
    EXPECT_EQ(below->events, (std::vector<std::string>{"down", "up"}));
    // The wheel goes to the listener, then to the topmost child under the mouse.
    driver.wheel(60, 20, 1.0f);
    // The lower child does not cover x = 60, and its last event is still the release from the
    // click before.
    EXPECT_EQ(above->events.back(), "wheel");
    EXPECT_EQ(below->events.back(), "up");
}

TEST(CompositeControl, ModifierClicksGoToTheChildsListenerFirst)
{
    for (std::int32_t answer : {1, 0}) {
        tktest::RecordingListener childListener;
        // The answer stands for the listener's decision: 1 means it used up the modifier click, 0
        // means the child should get it.
        childListener.modifierAnswer = answer;
        CompositeControl composite(Rect(0, 0, 50, 50), nullptr, 1);
        auto* child = new ProbeControl(Rect(0, 0, 50, 50), &childListener);
        composite.addChild(child);
        Point p(10, 10);
        EXPECT_EQ(composite.onMouseDown(p, kit::kLButton | kit::kShift), kit::kMouseHandled);
        EXPECT_EQ(childListener.count("modifier"), 1);
        EXPECT_EQ(childListener.lastModifierButtons, kit::kLButton | kit::kShift);
        // When the listener takes the click, the child sees no press and is not captured, yet the
        // composite still answers handled. Capturing it here would send the child a release
        // without a press.
        EXPECT_EQ(child->events.size(), answer ? 0u : 1u) << answer;
        EXPECT_EQ(composite.getCapturedChild(), answer ? nullptr : child);
    }
    // A plain click is not offered, nor is a modifier click on a child without a listener.
    tktest::RecordingListener l;
    // With this answer the listener would swallow any click offered to it, so the child receiving
    // the plain click proves that it was not offered.
    l.modifierAnswer = 1;
    CompositeControl composite(Rect(0, 0, 50, 50), nullptr, 1);
    auto* child = new ProbeControl(Rect(0, 0, 50, 50), &l);
    auto* deaf = new ProbeControl(Rect(60, 0, 90, 50), nullptr);
    composite.addChild(child);
    composite.addChild(deaf);
    Point p(10, 10);
    composite.onMouseDown(p, kit::kLButton);
    EXPECT_EQ(l.count("modifier"), 0);
    EXPECT_EQ(child->events.size(), 1u);
    Point q(70, 10);
    // The command key counts as a modifier like shift does. With no listener to ask, the press
    // goes straight to the child.
    composite.onMouseDown(q, kit::kLButton | kit::kCommand);
    EXPECT_EQ(deaf->events.size(), 1u);
}

TEST(CompositeControl, MovingMovesEveryChildByWholeUnits)
{
    CompositeControl composite(Rect(0, 0, 100, 50), nullptr, 1);
    auto* a = new ProbeControl(Rect(5, 5, 25, 25), nullptr);
    auto* b = new ProbeControl(Rect(30, 10, 60, 40), nullptr);
    b->setMouseableArea(Rect(32, 12, 58, 38));
    composite.addChild(a);
    composite.addChild(b);
    // The composite moves by 10.7 and -3.2 and keeps the fractions, while the children move by 10
    // and -3. The fraction is cut towards zero: rounding down would move them by -4 and put the
    // top of the first child at 1 instead of 2.
    composite.setViewSize(Rect(10.7, -3.2, 110.7, 46.8));
    EXPECT_EQ(composite.getViewSize(), Rect(10.7, -3.2, 110.7, 46.8));
    EXPECT_EQ(a->getViewSize(), Rect(15, 2, 35, 22));
    EXPECT_EQ(a->getMouseableArea(), Rect(15, 2, 35, 22));
    EXPECT_EQ(b->getViewSize(), Rect(40, 7, 70, 37));
    // The mouse area of this child is smaller than its rectangle and must shift by the same
    // amount, or clicks would miss the picture.
    EXPECT_EQ(b->getMouseableArea(), Rect(42, 9, 68, 35));
    // The children keep their sizes.
    composite.setViewSize(Rect(0, 0, 10, 10));
    EXPECT_EQ(a->getViewSize(), Rect(5, 5, 25, 25));
}

TEST(CompositeControl, AChildRefusingAMoveLosesTheCapture)
{
    CompositeControl composite(Rect(0, 0, 100, 50), nullptr, 1);
    auto* child = new ProbeControl(Rect(0, 0, 100, 50), nullptr);
    composite.addChild(child);
    Point p(10, 10);
    composite.onMouseDown(p, kit::kLButton);
    // The child accepted the press and refuses from now on, so the capture exists when the refusal
    // comes.
    child->moveAnswer = kit::kMouseNotHandled;
    EXPECT_EQ(composite.onMouseMoved(p, kit::kLButton), kit::kMouseNotHandled);
    EXPECT_EQ(composite.getCapturedChild(), nullptr);
    // Once the capture is gone the release reaches nobody, which is why the child's list ends with
    // the move.
    EXPECT_EQ(composite.onMouseUp(p, kit::kLButton), kit::kMouseNotHandled);
    EXPECT_EQ(child->events, (std::vector<std::string>{"down", "moved"}));
}

TEST(CompositeControl, AReplacedChildIsReleasedFromTheCaptureBeforeItsOwnerDeletesIt)
{
    CompositeControl composite(Rect(0, 0, 100, 50), nullptr, 1);
    auto* first = new ProbeControl(Rect(0, 0, 100, 50), nullptr);
    composite.addChild(first);
    // The same child is made the value control and then captured, so the composite holds three
    // pointers to it that replacing it has to clear.
    composite.setValueControl(first);
    Point p(10, 10);
    composite.onMouseDown(p, kit::kLButton);
    ASSERT_EQ(composite.getCapturedChild(), first);
    auto* second = new ProbeControl(Rect(0, 0, 100, 50), nullptr);
    // Replacing does not free the old child; ownership goes back to the caller, who must release
    // it. The new child belongs to the composite.
    composite.setChildAt(0, second);
    first->forget();  // the caller's to delete; nothing in the composite points at it
    EXPECT_EQ(composite.getCapturedChild(), nullptr);
    EXPECT_EQ(composite.getValueControl(), nullptr);
    // These calls come after the old child has been released, so a pointer left behind would be
    // used here.
    EXPECT_EQ(composite.onMouseMoved(p, kit::kLButton), kit::kMouseNotHandled);
    EXPECT_EQ(composite.onMouseUp(p, kit::kLButton), kit::kMouseNotHandled);
    // An index equal to the count appends; one beyond it is ignored.
    auto* third = new ProbeControl(Rect(0, 0, 5, 5), nullptr);
    composite.setChildAt(1, third);
    EXPECT_EQ(composite.getChild(1), third);
    auto* stray = new ProbeControl(Rect(0, 0, 5, 5), nullptr);
    composite.setChildAt(5, stray);
    EXPECT_EQ(composite.getChildCount(), 2);
    // The composite did not take this control, so it still belongs to the test, which has to
    // release it.
    stray->forget();
}

TEST(CompositeControl, ValuesGoToTheValueControlAndDefaultsToBoth)
{
    CompositeControl composite(Rect(0, 0, 100, 50), nullptr, 1);
    auto* child = new ProbeControl(Rect(0, 0, 100, 50), nullptr);
    composite.addChild(child);
    // Until a value control is set, the composite stores the value itself like an ordinary
    // control.
    composite.setValue(0.25f);
    EXPECT_FLOAT_EQ(composite.getValue(), 0.25f);
    composite.setValueControl(child);
    composite.setValue(0.75f);
    EXPECT_FLOAT_EQ(child->getValue(), 0.75f);
    EXPECT_FLOAT_EQ(composite.getValue(), 0.75f);
    // The qualified call reads the composite's own stored value. It is still 0.25, so setting a
    // value with a value control in place writes to the child and leaves the composite's own copy
    // stale.
    EXPECT_FLOAT_EQ(composite.kit::Control::getValue(), 0.25f);
    composite.setDefaultValue(0.1f);
    EXPECT_FLOAT_EQ(child->getDefaultValue(), 0.1f);
    EXPECT_FLOAT_EQ(composite.kit::Control::getDefaultValue(), 0.1f);
    // Only the child's default is changed here, and the composite answers with it, which shows
    // that the default is read from the child although it is written to both.
    child->setDefaultValue(0.9f);
    EXPECT_FLOAT_EQ(composite.getDefaultValue(), 0.9f);
    // A child's new value makes the composite dirty, so the frame redraws it.
    composite.setDirty(false);
    child->setDirty(false);
    EXPECT_FALSE(composite.isDirty());
    child->setValue(0.3f);
    EXPECT_TRUE(composite.isDirty());
}

TEST(CompositeControl, AHookThatConsumesKeepsEventsFromTheChildren)
{
    CompositeControl composite(Rect(0, 0, 100, 50), nullptr, 1);
    auto* child = new ProbeControl(Rect(0, 0, 100, 50), nullptr);
    composite.addChild(child);
    ConsumingHook hook;
    composite.setMouseHook(&hook);
    Point p(10, 10);
    EXPECT_EQ(composite.onMouseDown(p, kit::kLButton), kit::kMouseHandled);
    EXPECT_EQ(composite.onMouseMoved(p, kit::kLButton), kit::kMouseHandled);
    EXPECT_EQ(composite.onMouseUp(p, kit::kLButton), kit::kMouseHandled);
    EXPECT_TRUE(child->events.empty());
    // One count for each phase: the hook is asked about the move and the release as well, although
    // no child holds the capture.
    EXPECT_EQ(hook.downs + hook.moves + hook.ups, 3);
    // With 0 the hook is still called but the press continues to the child as if no hook were set.
    hook.answer = 0;
    composite.onMouseDown(p, kit::kLButton);
    EXPECT_EQ(child->events.size(), 1u);
}

TEST(CompositeControl, DrawsItsVisibleChildrenInOrder)
{
    kit::Frame frame(Rect(0, 0, 60, 20), nullptr, nullptr);
    auto* composite = new CompositeControl(Rect(0, 0, 60, 20), nullptr, 1);
    // The red child covers x from 0 to 40 and the blue one from 20 to 60. The pixel at 30 lies in
    // both and must be blue, since the later child is drawn over the earlier. The green child is
    // added last and covers everything, so it would hide both if its visibility were ignored.
    composite->addChild(new kittest::FillView(Rect(0, 0, 40, 20), Color(255, 0, 0)));
    composite->addChild(new kittest::FillView(Rect(20, 0, 60, 20), Color(0, 0, 255)));
    auto* hidden = new kittest::FillView(Rect(0, 0, 60, 20), Color(0, 255, 0));
    hidden->setVisible(false);
    composite->addChild(hidden);
    frame.addView(composite);
    kit::FrameDriver driver(&frame);
    frame.drawAll();
    EXPECT_EQ(driver.pixelAt(10, 10), Color(255, 0, 0));
    EXPECT_EQ(driver.pixelAt(30, 10), Color(0, 0, 255));
    EXPECT_EQ(driver.pixelAt(50, 10), Color(0, 0, 255));
}

// ---- ImageControl -------------------------------------------------------------

TEST(ImageControl, AStripFrameShowsItsQuarterAndTakesTheStepValue)
{
    const std::vector<Color> quarters = {Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255), Color(255, 255, 0)};
    // Four pictures across 100 pixels are 25 wide each, so picture 2 starts at 50. The control
    // shrinks from 100 to 25 wide, keeping its left edge at 20, and its value becomes 2 * 0.02 =
    // 0.04.
    kit::Bitmap* strip = tktest::makeStrip(100, 10, quarters, true);
    kit::Frame frame(Rect(0, 0, 200, 40), nullptr, nullptr);
    auto* image = new ImageControl(Rect(20, 5, 120, 15), nullptr, 0, nullptr, 3);
    frame.addView(image);
    image->showHorizontalFrame(2, 4, strip);
    EXPECT_EQ(image->getSourceOffset(), Point(50, 0));
    EXPECT_EQ(image->getViewSize(), Rect(20, 5, 45, 15));
    EXPECT_FLOAT_EQ(image->getValue(), 0.04f);
    kit::FrameDriver driver(&frame);
    frame.drawAll();
    // Every column is checked because the neighbouring pictures are green and yellow: an offset or
    // width wrong by one pixel would let one of them show at an edge.
    for (int x = 20; x < 45; ++x)
        EXPECT_EQ(driver.pixelAt(x, 10), Color(0, 0, 255)) << x;
    EXPECT_EQ(driver.pixelAt(45, 10).alpha, 0);
    EXPECT_EQ(driver.pixelAt(19, 10).alpha, 0);

    // Stacked pictures: the same along the height.
    kit::Bitmap* column = tktest::makeStrip(10, 40, quarters, false);
    // Picture 3 of four in a column 40 high starts at y = 30 and is 10 high, and the value is 3 *
    // 0.02 = 0.06.
    image->showVerticalFrame(3, 4, column);
    EXPECT_EQ(image->getSourceOffset(), Point(0, 30));
    EXPECT_EQ(image->getViewSize().height(), 10);
    EXPECT_FLOAT_EQ(image->getValue(), 0.06f);
    frame.drawAll();
    EXPECT_EQ(driver.pixelAt(22, 10), Color(255, 255, 0));

    // Without a bitmap the rectangle stays and nothing is drawn.
    image->showHorizontalFrame(1, 4, nullptr);
    EXPECT_EQ(image->getBitmap(), nullptr);
    // The value still follows the requested picture, 1 * 0.02, even though there is no bitmap to
    // show it from.
    EXPECT_FLOAT_EQ(image->getValue(), 0.02f);
    frame.drawAll();
    // This pixel was yellow after the previous drawing, so the redraw must also have erased the
    // old picture.
    EXPECT_EQ(driver.pixelAt(22, 10).alpha, 0);
    strip->forget();
    column->forget();
}

TEST(ImageControl, WithoutABitmapDrawsNothingAndStillReportsClicks)
{
    tktest::RecordingListener listener;
    kit::Frame frame(Rect(0, 0, 50, 50), nullptr, nullptr);
    // This constructor is given a position and no size, so the test sets the rectangle and the
    // mouse area itself to give the click at (20, 20) something to land in.
    auto* image = new ImageControl(10, 10, nullptr, &listener, 4);
    image->setViewSize(Rect(10, 10, 40, 40));
    image->setMouseableArea(Rect(10, 10, 40, 40));
    EXPECT_EQ(image->viewKind, 3);
    EXPECT_FLOAT_EQ(image->getWheelInc(), 1.5f);
    frame.addView(image);
    kit::FrameDriver driver(&frame);
    frame.drawAll();
    // Counting ink on the frame's whole surface also catches drawing outside the control's
    // rectangle.
    kit::DrawContext* surface = frame.getBackingContext();
    EXPECT_EQ(tktest::inkCount(*surface), 0);
    EXPECT_EQ(driver.click(20, 20), kit::kMouseHandled);
    ASSERT_EQ(listener.count("changed"), 1);
    EXPECT_EQ(listener.calls[0].control, image);
    EXPECT_EQ(listener.calls[0].context, 0);

    // A hook that consumes the mouse down keeps the click from the listener.
    ConsumingHook hook;
    // The hook is shown the release too, although it consumed the press. The listener's count
    // stays at 1, so a release alone does not count as a click.
    image->setMouseHook(&hook);
    driver.click(20, 20);
    EXPECT_EQ(listener.count("changed"), 1);
    EXPECT_EQ(hook.downs, 1);
    EXPECT_EQ(hook.ups, 1);
    hook.answer = 0;
    driver.click(20, 20);
    EXPECT_EQ(listener.count("changed"), 2);
}

TEST(ImageControl, WheelDirectionTravelsInTheDrawContextArgument)
{
    tktest::RecordingListener listener;
    ImageControl image(Rect(0, 0, 10, 10), nullptr, 0, &listener, 4);
    // The image control leaves the shared wheelUp alone, unlike the composite, so the 5 must
    // survive. The direction goes in the context argument instead: 0 for up and 1 for anything
    // else, including a distance of 0.
    wheelUp = 5;
    EXPECT_TRUE(image.onWheel(Point(1, 1), 2.0f, kit::kCommand));
    EXPECT_TRUE(image.onWheel(Point(1, 1), -1.0f, 0));
    EXPECT_TRUE(image.onWheel(Point(1, 1), 0.0f, 0));
    ASSERT_EQ(listener.calls.size(), 3u);
    EXPECT_EQ(listener.calls[0].context, 0);
    EXPECT_EQ(listener.calls[1].context, 1);
    EXPECT_EQ(listener.calls[2].context, 1);
    for (const auto& c : listener.calls)
        EXPECT_EQ(c.control, wheelMarkerControl());
    EXPECT_EQ(wheelUp, 5);
    // The button state is shared and written by each event, so the last one, sent without
    // modifiers, has replaced the command flag of the first.
    EXPECT_EQ(wheelButtons, 0);
    ImageControl deaf(Rect(0, 0, 10, 10), nullptr, 0, nullptr, 4);
    EXPECT_FALSE(deaf.onWheel(Point(1, 1), 1.0f, 0));
}

TEST(ImageControl, DropsGoToTheHandlerAndAreAlwaysTaken)
{
    struct Handler : ImageDropHandler {
        void onImageDrop(ImageControl* c, const kit::DragItems& items, const Point& where) override
        {
            control = c;
            // Of the two items dropped, only the file appears among the paths; the text item is
            // left out.
            paths = kit::dragItemPaths(items);
            at = where;
        }
        ImageControl* control = nullptr;
        std::vector<std::string> paths;
        Point at;
    } handler;
    ImageControl image(Rect(0, 0, 10, 10), nullptr, 0, nullptr, 4);
    const kit::DragItems items = {{kit::DragItem::File, "/a/b.wav"}, {kit::DragItem::Text, "x"}};
    // With no handler set the drop is still accepted, so a caller cannot tell from the result
    // whether anyone received it.
    EXPECT_TRUE(image.onDrop(items, Point(3, 4)));
    image.setDropHandler(&handler);
    EXPECT_TRUE(image.onDrop(items, Point(3, 4)));
    EXPECT_EQ(handler.control, &image);
    EXPECT_EQ(handler.paths, std::vector<std::string>{"/a/b.wav"});
    EXPECT_EQ(handler.at, Point(3, 4));
}

TEST(ImageControl, TransparentModeLeavesTheKeyColourOutAndNoFrameDrawsNothing)
{
    kit::Bitmap* strip = tktest::makeStrip(20, 10, {Color(255, 0, 255), Color(0, 128, 0)}, true);
    // The key colour is the colour of the left half, so in draw mode 1 that half stays empty while
    // the right half is drawn as usual.
    strip->setTransparentColor(Color(255, 0, 255));
    kit::Frame frame(Rect(0, 0, 20, 10), nullptr, nullptr);
    auto* image = new ImageControl(Rect(0, 0, 20, 10), strip, 1, nullptr, 0);
    frame.addView(image);
    kit::FrameDriver driver(&frame);
    frame.drawAll();
    EXPECT_EQ(driver.pixelAt(3, 3).alpha, 0);
    EXPECT_EQ(driver.pixelAt(13, 3), Color(0, 128, 0));
    // In mode 0 the bitmap's key colour is ignored and the left half is painted, though the bitmap
    // itself has not changed.
    image->setDrawMode(0);
    frame.drawAll();
    EXPECT_EQ(driver.pixelAt(3, 3), Color(255, 0, 255));
    // Away from a frame the control draws nothing.
    ImageControl loose(Rect(0, 0, 20, 10), strip, 0, nullptr, 0);
    // The same bitmap is drawn onto an ordinary surface, so the missing frame is what keeps the
    // picture out.
    kit::DrawContext context(20, 10);
    loose.draw(&context);
    EXPECT_EQ(tktest::inkCount(context), 0);
    strip->forget();
}

// ---- DividerLine, TickGrid, DrawbarPresetButton -----------------------------

TEST(SimpleDisplays, DividerLineDrawsTheLitColourAboveZero)
{
    const Color lit(199, 188, 70, 255);
    const Color unlit(0, 0, 200, 255);
    DividerLine line(10, 10, 30, 1, lit, unlit, 77);
    // The line is given by a start, a length of 30 and a flag for horizontal. Its rectangle is two
    // units high around y = 10, so it fills rows 9 and 10, and the checks below find rows 8 and 11
    // empty.
    EXPECT_EQ(line.getViewSize(), Rect(10, 9, 40, 11));
    EXPECT_FALSE(line.getMouseEnabled());
    for (float value : {0.0f, 0.5f}) {
        line.setValue(value);
        kit::DrawContext context(50, 20);
        line.draw(&context);
        // Any value above 0 lights the line, so 0.5 gives the full lit colour and not a mixture.
        EXPECT_EQ(context.pixelAt(20, 10), value > 0 ? lit : unlit) << value;
        EXPECT_EQ(context.pixelAt(20, 8).alpha, 0);
        EXPECT_EQ(context.pixelAt(20, 11).alpha, 0);
    }
    // The users' unlit colour is no colour: nothing at 0.
    DividerLine invisible(10, 10, 30, 1, lit, kit::kNoColor, 77);
    kit::DrawContext context(50, 20);
    invisible.draw(&context);
    EXPECT_EQ(tktest::inkCount(context), 0);
    // Without the horizontal flag: a mark down the left edge.
    DividerLine mark(10, 10, 30, 0, lit, unlit, 77);
    mark.setValue(1);
    kit::DrawContext markContext(50, 20);
    mark.draw(&markContext);
    // The mark fills the same two rows, 9 and 10, but only at the left end; x = 20 in the middle
    // of the length stays empty.
    EXPECT_EQ(markContext.pixelAt(10, 9), lit);
    EXPECT_EQ(markContext.pixelAt(10, 10), lit);
    EXPECT_EQ(markContext.pixelAt(20, 10).alpha, 0);
}

// The columns of a surface that hold any ink.
std::set<int> inkColumns(const kit::DrawContext& c)
{
    // A column counts as soon as one pixel has any alpha, so faint smoothing beside a line is
    // noticed as well.
    std::set<int> columns;
    for (int x = 0; x < c.pixelWidth(); ++x)
        for (int y = 0; y < c.pixelHeight(); ++y)
            if (c.pixelAt(x, y).alpha)
                columns.insert(x);
    return columns;
}

TEST(SimpleDisplays, TickGridOfFourColumnsDrawsTwoLinesAtThirds)
{
    // Four columns span three gaps of 90 / 3 = 30, which puts lines at 0, 30, 60 and 90. With the
    // edge flag at 0 the outer two are left out.
    TickGrid grid(0, 0, 90, 30, 4, 2.0f, 0, 0);
    grid.setFrameColor(Color(255, 255, 255));
    kit::DrawContext context(90, 30);
    grid.draw(&context);

    // The same two lines drawn with Cairo directly.
    kit::DrawContext reference(90, 30);
    cairo_t* cr = reference.cairo();
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    for (double x : {30.0, 60.0}) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, 30);
    }
    cairo_stroke(cr);
    std::string difference;
    EXPECT_TRUE(tktest::sameImage(context, reference, &difference)) << difference;
    // A line two wide centred on x = 30 covers columns 29 and 30 exactly. Any further column would
    // mean that the line was off the pixel grid and smeared.
    EXPECT_EQ(inkColumns(context), (std::set<int>{29, 30, 59, 60}));

    // With the edges the outer columns are drawn too; rows lie across.
    TickGrid edged(0, 0, 90, 30, 4, 1.0f, 3, 1);
    edged.setFrameColor(Color(255, 255, 255));
    kit::DrawContext edgedContext(90, 30);
    edged.draw(&edgedContext);
    EXPECT_EQ(edgedContext.pixelAt(0, 5), Color(255, 255, 255));
    EXPECT_EQ(edgedContext.pixelAt(30, 5), Color(255, 255, 255));
    EXPECT_EQ(edgedContext.pixelAt(45, 15), Color(255, 255, 255));  // the middle row
    EXPECT_EQ(edgedContext.pixelAt(45, 0), Color(255, 255, 255));   // the top row

    // A falling ramp: the first inner tick is full height, the next one half.
    TickGrid ramp(0, 0, 90, 30, 4, 2.0f, 0, 0);
    ramp.setFrameColor(Color(255, 255, 255));
    ramp.setRampMode(2);
    kit::DrawContext rampContext(90, 30);
    ramp.draw(&rampContext);
    EXPECT_EQ(rampContext.pixelAt(30, 2).alpha, 255);
    // The second tick is 15 high and stands on the bottom edge, so it covers y from 15 to 30: row
    // 10 is empty and row 20 is filled.
    EXPECT_EQ(rampContext.pixelAt(60, 10).alpha, 0);
    EXPECT_EQ(rampContext.pixelAt(60, 20).alpha, 255);

    // A hidden grid draws nothing.
    grid.setVisible(false);
    kit::DrawContext hiddenContext(90, 30);
    // draw is called directly, with no parent to skip hidden views, so the grid has to check its
    // own visibility.
    grid.draw(&hiddenContext);
    EXPECT_EQ(tktest::inkCount(hiddenContext), 0);
}

TEST(SimpleDisplays, DrawbarPresetButtonWithAllSettingsZeroDrawsOnlyItsFrame)
{
    tktest::RecordingListener listener;
    DrawbarPresetButton button(4, 2, Color(250, 224, 135), &listener);
    EXPECT_EQ(button.getViewSize(), Rect(4, 2, 22, 20));
    EXPECT_EQ(button.getTag(), 0);
    kit::DrawContext context(30, 30);
    button.draw(&context);

    kit::DrawContext reference(30, 30);
    cairo_t* cr = reference.cairo();
    cairo_set_source_rgba(cr, 70 / 255.0, 73 / 255.0, 86 / 255.0, 1);
    cairo_set_line_width(cr, 1);
    // The frame starts at x = 2, two pixels left of the button's rectangle, and is 20 wide, ending
    // at its right edge of 22. The half-pixel shift centres the one-pixel line on whole pixels, so
    // it fills columns 2 and 21 and rows 2 and 19 without smoothing.
    cairo_rectangle(cr, 2 + 0.5, 2 + 0.5, 20 - 1, 18 - 1);
    cairo_stroke(cr);
    std::string difference;
    EXPECT_TRUE(tktest::sameImage(context, reference, &difference)) << difference;

    // Bar 0 at 8 draws a 16-pixel bar in the bar colour from the top.
    button.setSetting(0, 8);
    // One unit of a setting is two pixels, so 3 gives a bar 6 high: row 6 is inside it and row 12
    // is below it. The bars are two pixels apart, which puts bar 4 at x = 4 + 4 * 2 = 12.
    button.setSetting(4, 3);
    kit::DrawContext bars(30, 30);
    button.draw(&bars);
    EXPECT_EQ(bars.pixelAt(4, 10), Color(250, 224, 135));
    EXPECT_EQ(bars.pixelAt(12, 6), Color(250, 224, 135));
    EXPECT_EQ(bars.pixelAt(12, 12), Color(0, 0, 0, 0));

    // Clicks report the modifier flag in the draw-context argument.
    Point p(5, 5);
    EXPECT_EQ(button.onMouseDown(p, kit::kLButton), kit::kMouseHandled);
    EXPECT_EQ(button.onMouseDown(p, kit::kLButton | kit::kCommand), kit::kMouseHandled);
    // Shift is a modifier too but leaves the argument at 0; of the keys tried here, the command
    // key alone sets it to 1.
    EXPECT_EQ(button.onMouseDown(p, kit::kLButton | kit::kShift), kit::kMouseHandled);
    ASSERT_EQ(listener.calls.size(), 3u);
    EXPECT_EQ(listener.calls[0].context, 0);
    EXPECT_EQ(listener.calls[1].context, 1);
    EXPECT_EQ(listener.calls[2].context, 0);
    EXPECT_EQ(listener.calls[0].control, &button);
}

} // namespace
