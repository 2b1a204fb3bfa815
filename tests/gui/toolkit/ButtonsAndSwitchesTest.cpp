// Bitmap buttons and strip switches over bitmaps whose pictures are plain colours, so
// the picture shown is read off one pixel.
#include "BitmapButtons.h"
#include "StripSwitches.h"
#include "ToolkitTestSupport.h"

#include "Frame.h"
#include "FrameDriver.h"
#include "IntArray.h"

#include <gtest/gtest.h>

using kit::Color;
using kit::Point;
using kit::Rect;

namespace {

// Each strip in these tests is built from these colours in picture order, so a pixel that equals
// one of them tells which picture was drawn.
const Color kOff(200, 0, 0);
const Color kOn(0, 200, 0);
const Color kMiddle(0, 0, 200);
const Color kFourth(200, 200, 0);

// The colour a control shows at the middle of its rectangle.
Color shown(kit::Control& control)
{
    // The control draws at its own coordinates rather than at the origin, so the surface has to
    // reach past its right and bottom edges. Rect(5, 6, 25, 16) gives a 35 x 26 surface and the
    // pixel (15, 11).
    const Rect& r = control.getViewSize();
    kit::DrawContext context(r.right + 10, r.bottom + 10);
    control.draw(&context);
    return context.pixelAt(int((r.left + r.right) / 2), int((r.top + r.bottom) / 2));
}

// Keeps begin and end in one list with their tags, so a comparison checks order and pairing as
// well as the number of calls.
struct EditRecorder : kit::EditGestureListener {
    void beginEdit(std::int32_t tag) override { events.push_back("begin " + std::to_string(tag)); }
    void endEdit(std::int32_t tag) override { events.push_back("end " + std::to_string(tag)); }
    std::vector<std::string> events;
};

TEST(ToggleButton, ThresholdModesHighlightColoursAndClicks)
{
    // Two pictures stacked in a 20 x 20 strip are 20 x 10 each, which is where the button's size
    // comes from: 5 + 20 = 25 and 6 + 10 = 16.
    kit::Bitmap* bitmap = tktest::makeStrip(20, 20, {kOff, kOn}, false);
    tktest::RecordingListener listener;
    ToggleButton button(5, 6, &listener, 12, bitmap);
    EXPECT_EQ(button.getViewSize(), Rect(5, 6, 25, 16));
    EXPECT_TRUE(button.hasAttribute(switchMarkerAttribute));
    EXPECT_EQ(button.viewKind, 0);

    // The same value picks different pictures in the two modes. 0.3 is on in the starting mode and
    // off in mode 1, which needs more than that and is on by 0.51. Back in mode 0, 0.005 still
    // counts as off.
    button.setValue(0.3f);
    EXPECT_EQ(shown(button), kOn);
    button.setThresholdMode(1);
    EXPECT_EQ(shown(button), kOff);
    button.setValue(0.51f);
    EXPECT_EQ(shown(button), kOn);
    button.setValue(0.005f);
    button.setThresholdMode(0);
    EXPECT_EQ(shown(button), kOff);
    // Drawing puts the value back and leaves the button clean.
    EXPECT_FLOAT_EQ(button.getValue(), 0.005f);
    EXPECT_FALSE(button.isDirty());

    // A highlight colour overrides the value when the picture is chosen: black shows the off
    // picture even at 1.0, and another colour shows the on picture even at 0.0. With kNoColor the
    // value decides and the edge belongs to the picture. The edge is expected without the
    // highlight's alpha, as the case with alpha 10 shows.
    const struct {
        Color highlight;
        float value;
        Color picture;
        Color edge;  // the top-left pixel
    } cases[] = {
        {Color(0, 0, 0, 0), 1.0f, kOff, Color(0, 0, 0)},
        {Color(255, 0, 0, 255), 0.0f, kOn, Color(255, 0, 0)},
        {Color(0, 0, 255, 10), 0.0f, kOn, Color(0, 0, 255)},
        {kit::kNoColor, 1.0f, kOn, kOn},
        {kit::kNoColor, 0.0f, kOff, kOff},
    };
    for (const auto& c : cases) {
        button.setHighlightColor(c.highlight);
        button.setValue(c.value);
        // A new surface for each case keeps the previous frame's pixels from passing for this
        // one's. The button covers 5 to 24 and 6 to 15, since right and bottom are exclusive, so
        // (24, 15) is its last pixel.
        kit::DrawContext context(40, 40);
        button.draw(&context);
        EXPECT_EQ(context.pixelAt(15, 11), c.picture);
        EXPECT_EQ(context.pixelAt(5, 6), c.edge);
        // The frame runs along the right and bottom edges inside the button too.
        EXPECT_EQ(context.pixelAt(24, 15), c.edge);
    }
    button.setHighlightColor(kit::kNoColor);

    // An override picture is drawn whole instead.
    kit::Bitmap* other = tktest::makeStrip(20, 10, {kFourth}, false);
    // The override is a single 20 x 10 picture, the size of the button, so no part of it is
    // selected by the value.
    button.setOverrideBitmap(other);
    EXPECT_EQ(shown(button), kFourth);
    button.setOverrideBitmap(nullptr);

    // Right clicks change nothing; left clicks toggle inside a begin and end edit.
    button.setValue(0);
    Point p(10, 10);
    EXPECT_EQ(button.onMouseDown(p, kit::kRButton), kit::kMouseNotHandled);
    EXPECT_FLOAT_EQ(button.getValue(), 0.0f);
    EXPECT_TRUE(listener.calls.empty());
    // A modifier does not stop the toggle, and the stored button mask keeps the shift bit until
    // the mouse up resets it to 0.
    EXPECT_EQ(button.onMouseDown(p, kit::kLButton | kit::kShift), kit::kMouseHandled);
    EXPECT_EQ(button.getLastButtons(), kit::kLButton | kit::kShift);
    EXPECT_FLOAT_EQ(button.getValue(), 1.0f);
    // All three calls have arrived before any mouse up: this button opens and closes its edit
    // within the mouse down. The assert guards the indexing below it.
    ASSERT_EQ(listener.calls.size(), 3u);
    EXPECT_EQ(listener.calls[0].what, "begin");
    EXPECT_EQ(listener.calls[1].what, "changed");
    EXPECT_EQ(listener.calls[2].what, "end");
    EXPECT_EQ(button.onMouseUp(p, kit::kLButton), 0);
    EXPECT_EQ(button.getLastButtons(), 0);
    button.setValue(0.4f);  // not above 0.5: a click turns it on
    button.onMouseDown(p, kit::kLButton);
    EXPECT_FLOAT_EQ(button.getValue(), 1.0f);
    bitmap->forget();
    other->forget();
}

TEST(PushButton, SilentReleaseTellsOncePerClickOtherwiseTwice)
{
    kit::Bitmap* bitmap = tktest::makeStrip(20, 20, {kOff, kOn}, false);
    // Both passes share one bitmap, so the test gives up its reference after the loop and not
    // inside it.
    for (bool silent : {true, false}) {
        // The listener and the edit recorder are declared before the frame, so they are destroyed
        // after it and after the button added to it.
        tktest::RecordingListener listener;
        EditRecorder edits;
        kit::Frame frame(Rect(0, 0, 60, 40), nullptr, nullptr);
        frame.setEditListener(&edits);
        auto* button = new PushButton(10, 10, &listener, 21, bitmap, silent);
        EXPECT_EQ(button->getViewSize(), Rect(10, 10, 30, 20));
        EXPECT_TRUE(button->hasAttribute(switchMarkerAttribute));
        frame.addView(button);
        kit::FrameDriver driver(&frame);
        driver.mouseDown(15, 15);
        EXPECT_EQ(shown(*button), kOn);
        // The button stays pressed wherever the mouse goes until it is released.
        EXPECT_EQ(driver.mouseMoved(55, 35), kit::kMouseHandled);
        EXPECT_FLOAT_EQ(button->getValue(), 1.0f);
        driver.mouseUp(55, 35);
        EXPECT_EQ(shown(*button), kOff);
        const int changes = listener.count("changed");
        // The picture goes back to off in both modes; what differs is the report. A silent button
        // tells the listener about the 1.0 of the press alone, the other also about the 0.0 of the
        // release.
        EXPECT_EQ(changes, silent ? 1 : 2) << silent;
        std::vector<float> values;
        for (const auto& c : listener.calls)
            if (c.what == "changed")
                values.push_back(c.value);
        EXPECT_EQ(values, silent ? std::vector<float>{1.0f} : (std::vector<float>{1.0f, 0.0f}));
        // The frame's edit listener sees one begin and one end for the whole click, whether or not
        // the release was silent.
        EXPECT_EQ(edits.events, (std::vector<std::string>{"begin 21", "end 21"}));
        EXPECT_EQ(driver.mouseDown(15, 15, kit::kRButton), kit::kMouseNotHandled);
    }
    bitmap->forget();
}

TEST(PushButton, TheHighlightRingLiesAroundTheButton)
{
    kit::Bitmap* bitmap = tktest::makeStrip(20, 20, {kOff, kOn}, false);
    kit::Frame frame(Rect(0, 0, 60, 40), nullptr, nullptr);
    auto* button = new PushButton(10, 10, nullptr, 21, bitmap, false);
    frame.addView(button);
    kit::FrameDriver driver(&frame);
    frame.drawAll();
    button->setHighlightColor(Color(0, 255, 255, 40));
    // Running idle instead of drawAll means the colour change itself must have marked the ring's
    // area for redrawing, although that area lies outside the button's rectangle.
    frame.idle();
    EXPECT_EQ(driver.pixelAt(8, 8), Color(0, 255, 255));
    EXPECT_EQ(driver.pixelAt(31, 21), Color(0, 255, 255));
    // The button starts at x = 10 and the ring shows at 8, so column 9 is an empty gap between
    // them.
    EXPECT_EQ(driver.pixelAt(9, 15).alpha, 0);
    EXPECT_EQ(driver.pixelAt(15, 15), kOff);
    button->setHighlightColor(kit::kNoColor);
    frame.idle();
    // Removing the highlight has to clear pixels beyond the button's own rectangle, or the old
    // ring would stay on screen.
    EXPECT_EQ(driver.pixelAt(8, 8).alpha, 0);
    bitmap->forget();
}

TEST(TriStateButton, ShowsThreePicturesAndClicksBetweenOffAndOn)
{
    kit::Bitmap* bitmap = tktest::makeStrip(20, 30, {kOff, kMiddle, kOn}, false);
    tktest::RecordingListener listener;
    TriStateButton button(0, 0, &listener, 4, bitmap);
    EXPECT_EQ(button.getViewSize(), Rect(0, 0, 20, 10));
    EXPECT_TRUE(button.hasAttribute(switchMarkerAttribute));
    // The middle picture covers values above 0 and below 0.5. The pair 0.49 and 0.5 pins the upper
    // limit, with 0.5 itself already on.
    const struct {
        float value;
        Color picture;
    } cases[] = {{0.0f, kOff}, {0.25f, kMiddle}, {0.49f, kMiddle}, {0.5f, kOn}, {1.0f, kOn}};
    for (const auto& c : cases) {
        button.setValue(c.value);
        EXPECT_EQ(shown(button), c.picture) << c.value;
    }
    button.setValue(0.25f);
    Point p(5, 5);
    EXPECT_EQ(button.onMouseDown(p, kit::kLButton), kit::kMouseHandled);
    // The middle state is never the result of a click: from 0.25 the value goes straight to 1.0,
    // and the next click takes it to 0.
    EXPECT_FLOAT_EQ(button.getValue(), 1.0f);
    button.onMouseUp(p, kit::kLButton);
    button.onMouseDown(p, kit::kLButton);
    EXPECT_FLOAT_EQ(button.getValue(), 0.0f);
    // Two mouse downs and one mouse up have been sent so far. The single end shows that the edit
    // closes on the mouse up here, unlike the toggle button, which closes it in the mouse down.
    EXPECT_EQ(listener.count("changed"), 2);
    EXPECT_EQ(listener.count("begin"), 2);
    EXPECT_EQ(listener.count("end"), 1);
    EXPECT_EQ(button.onMouseDown(p, kit::kRButton), kit::kMouseNotHandled);
    button.setMouseEnabled(false);
    EXPECT_EQ(button.onMouseDown(p, kit::kLButton), kit::kMouseNotHandled);
    TriStateButton bare(0, 0, nullptr, 4, nullptr);
    EXPECT_EQ(shown(bare).alpha, 0);
    bitmap->forget();
}

struct ObserverLog : StripSwitchObserver {
    void onStripSwitch(std::int32_t index, const Point&, std::int32_t, std::int32_t phase) override
    {
        // The phase is 0 for the press, 1 for a move and 2 for the release, as the drag in the
        // next test shows.
        events.push_back({index, phase});
    }
    std::vector<std::pair<int, int>> events;
};

TEST(StripSwitch, ThreeStatesAcrossNinetyPixels)
{
    kit::Bitmap* bitmap = tktest::makeStrip(90, 30, {kOff, kMiddle, kOn}, false);
    tktest::RecordingListener listener;
    kit::Frame frame(Rect(0, 0, 120, 40), nullptr, nullptr);
    auto* sw = new StripSwitch(10, 5, 3, bitmap, &listener, 8, nullptr, 1, false);
    EXPECT_EQ(sw->getViewSize(), Rect(10, 5, 100, 15));
    EXPECT_EQ(sw->viewKind, 5);
    EXPECT_TRUE(sw->hasAttribute(switchMarkerAttribute));
    frame.addView(sw);
    kit::FrameDriver driver(&frame);
    // The switch starts at x = 10 and each of its three states is 30 pixels wide, so offset 59
    // gives 59 / 30 = 1 and the value 1 / 2. Offsets 29 and 30 lie on either side of a boundary.
    // Each click picks a state other than the one before it, which is why five changes are
    // counted.
    const struct {
        double x;
        int state;
        float value;
    } clicks[] = {{10 + 59, 1, 0.5f}, {10 + 89, 2, 1.0f}, {10 + 0, 0, 0.0f}, {10 + 30, 1, 0.5f}, {10 + 29, 0, 0.0f}};
    for (const auto& c : clicks) {
        driver.click(c.x, 10);
        EXPECT_EQ(sw->getIndex(), c.state) << c.x;
        EXPECT_FLOAT_EQ(sw->getValue(), c.value) << c.x;
    }
    EXPECT_EQ(listener.count("changed"), 5);
    sw->setIndex(2);
    EXPECT_EQ(shown(*sw), kOn);

    // Dragging changes nothing; the observer sees -1 for every move.
    ObserverLog log;
    sw->setObserver(&log);
    // The press at offset 5 selects state 0. The release at offset 85 is reported to the observer
    // as index 2, yet the switch stays at 0, so an observer must not take the release index for
    // the switch's state.
    driver.drag(10 + 5, 10, 10 + 85, 10, 4);
    EXPECT_EQ(sw->getIndex(), 0);
    EXPECT_EQ(log.events, (std::vector<std::pair<int, int>>{{0, 0}, {-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}, {2, 2}}));

    // The default-value click returns to the default and tells the listener once.
    sw->setDefaultValue(0.5f);
    const int before = listener.count("changed");
    // Offset 85 would pick state 2 in a plain click; with this button flag the position is ignored
    // and the default of 0.5 is used.
    driver.click(10 + 85, 10, kit::kDefaultValueClick);
    EXPECT_FLOAT_EQ(sw->getValue(), 0.5f);
    EXPECT_EQ(listener.count("changed"), before + 1);
    bitmap->forget();
}

TEST(StripSwitch, TheStepScaleStoresFiftiethsAndShowsTheirPictures)
{
    kit::Bitmap* bitmap = tktest::makeStrip(90, 30, {kOff, kMiddle, kOn}, false);
    tktest::RecordingListener listener;
    StripSwitch sw(0, 0, 3, bitmap, &listener, 8, nullptr, 1, true);
    Point p(59, 5);
    sw.onMouseDown(p, kit::kLButton);
    EXPECT_FLOAT_EQ(sw.getValue(), 0.02f);
    EXPECT_EQ(sw.getIndex(), 1);
    // 0.03 is one and a half steps of 0.02, and the fraction is dropped when the picture is
    // chosen. Drawing must not round the stored value to the step.
    for (float v : {0.02f, 0.03f}) {
        sw.setValue(v);
        EXPECT_EQ(shown(sw), kMiddle) << v;
        EXPECT_FLOAT_EQ(sw.getValue(), v);
    }
    // A float cannot hold 0.04 exactly, so this checks that the division by the step does not fall
    // just short of 2 and show the middle picture.
    sw.setValue(0.04f);
    EXPECT_EQ(shown(sw), kOn);
    sw.setValue(0.2f);  // step 10: beyond the states, shown as the last
    EXPECT_EQ(shown(sw), kOn);
    // The index follows from the value without a limit, 0.2 / 0.02 = 10; the limit applies to the
    // picture alone. Code that uses the index to address states has to allow for this.
    EXPECT_EQ(sw.getIndex(), 10);
    sw.setIndex(2);
    EXPECT_FLOAT_EQ(sw.getValue(), 0.04f);
    bitmap->forget();
}

TEST(StripSwitch, SegmentWidthsAndGrids)
{
    kit::Bitmap* bitmap = tktest::makeStrip(60, 30, {kOff, kMiddle, kOn}, false);
    IntArray widths;
    for (int w : {10, 20, 30})
        widths.add(w);
    StripSwitch sw(0, 0, 3, bitmap, nullptr, 8, &widths, 1, false);
    // If the switch still read this table, its first segment would reach x = 50 and the hits at 10
    // and 29 would give 0.
    widths.setAt(0, 50);  // the switch keeps its own copy
    // Widths 10, 20 and 30 put the segment ends at 10, 30 and 60, and an end belongs to the next
    // segment. Past the full table the answer is 0, not the last state.
    const struct {
        double x;
        int state;
    } hits[] = {{0, 0}, {9, 0}, {10, 1}, {29, 1}, {30, 2}, {59, 2}, {60, 0}, {200, 0}};
    for (const auto& h : hits)
        EXPECT_EQ(sw.hitIndex(Point(h.x, 3)), h.state) << h.x;

    // A table shorter than the states is read to its end; its last segment takes the rest.
    IntArray shortTable;
    shortTable.add(10);
    shortTable.add(20);
    // The two widths end at x = 30, so 45 still falls in segment 1, and states 2 and 3 cannot be
    // reached by position.
    StripSwitch four(0, 0, 4, tktest::makeStrip(60, 40, {kOff, kMiddle, kOn, kFourth}, false), nullptr, 8,
                     &shortTable, 1, false);
    EXPECT_EQ(four.hitIndex(Point(5, 3)), 0);
    EXPECT_EQ(four.hitIndex(Point(25, 3)), 1);
    EXPECT_EQ(four.hitIndex(Point(45, 3)), 1);
    // The bitmap was created inside the constructor call, so the switch is the way to reach it
    // when the test gives up its reference.
    four.getBackground()->forget();
    // With rows, segments answer 0.
    StripSwitch rowed(0, 0, 3, bitmap, nullptr, 8, &widths, 2, false);
    EXPECT_EQ(rowed.hitIndex(Point(25, 3)), 0);

    // Two rows of two: cells of 20 x 10 in a 40 x 20 switch.
    kit::Bitmap* grid = tktest::makeStrip(40, 80, {kOff, kMiddle, kOn, kFourth}, false);
    StripSwitch cells(0, 0, 4, grid, nullptr, 8, nullptr, 2, false);
    EXPECT_EQ(cells.getViewSize(), Rect(0, 0, 40, 20));
    // The index is the row times the number of columns plus the column. (5, 15) is row 1, column
    // 0, so 1 * 2 + 0 = 2.
    EXPECT_EQ(cells.hitIndex(Point(5, 5)), 0);
    EXPECT_EQ(cells.hitIndex(Point(25, 5)), 1);
    EXPECT_EQ(cells.hitIndex(Point(5, 15)), 2);
    EXPECT_EQ(cells.hitIndex(Point(35, 19)), 3);
    // A point outside is pulled to the nearest cell: x = -4 becomes column 0 and y = 50 becomes
    // row 1, which gives 2.
    EXPECT_EQ(cells.hitIndex(Point(-4, 50)), 2);
    bitmap->forget();
    grid->forget();
}

TEST(VertStripSwitch, PicksByHeight)
{
    kit::Bitmap* bitmap = tktest::makeStrip(10, 90, {kOff, kMiddle, kOn}, false);
    // The flag selects the value scale, not the hit test: state 2 is stored as 1.0 without it and
    // as 2 * 0.02 = 0.04 with it.
    for (bool table : {false, true}) {
        tktest::RecordingListener listener;
        kit::Frame frame(Rect(0, 0, 40, 60), nullptr, nullptr);
        auto* sw = new VertStripSwitch(5, 5, 3, bitmap, &listener, 2, table);
        EXPECT_EQ(sw->getViewSize(), Rect(5, 5, 15, 35));
        EXPECT_EQ(sw->viewKind, 5);
        frame.addView(sw);
        kit::FrameDriver driver(&frame);
        // Each 10 x 30 picture is split into three parts 10 high, so offset 25 picks state 2 and
        // offset 12 below picks state 1.
        driver.click(8, 5 + 25);
        EXPECT_FLOAT_EQ(sw->getValue(), table ? 0.04f : 1.0f) << table;
        EXPECT_EQ(sw->getIndex(), 2);
        EXPECT_EQ(shown(*sw), kOn);
        driver.click(8, 5 + 12);
        EXPECT_FLOAT_EQ(sw->getValue(), table ? 0.02f : 0.5f) << table;
        EXPECT_EQ(shown(*sw), kMiddle);
        EXPECT_GE(listener.count("changed"), 2);
        // A move without the left button is ignored.
        Point top(8, 5);
        sw->onMouseMoved(top, 0);
        EXPECT_EQ(sw->getIndex(), 1);
        // An index past the last state is limited to 2 on both scales.
        sw->setIndex(7);
        EXPECT_EQ(sw->getIndex(), 2);
    }
    bitmap->forget();
}

TEST(CycleSwitch, AdvancesThroughTheOnPicturesAndClicksBetweenOffAndLast)
{
    kit::Bitmap* bitmap = tktest::makeStrip(10, 40, {kOff, kMiddle, kOn, kFourth}, false);
    tktest::RecordingListener listener;
    CycleSwitch sw(0, 0, 4, bitmap, &listener, 6);
    // Advancing is part of the CycleTarget interface, so the test calls it through that type, as a
    // caller that does not know the switch would.
    CycleTarget& target = sw;
    sw.setValue(1.0f);  // on at state 3
    const Color pictures[4] = {kOff, kMiddle, kOn, kFourth};
    // Starting from state 3, the cycle wraps to 1 and skips the off picture at 0. getValue answers
    // 1.0 for any of the on states, so the state itself has to be read from storedValue.
    for (int expected : {1, 2, 3, 1}) {
        target.advance();
        EXPECT_NEAR(sw.storedValue(), expected / 3.0f, 1e-6);
        EXPECT_EQ(shown(sw), pictures[expected]);
        EXPECT_FLOAT_EQ(sw.getValue(), 1.0f);
    }
    sw.setValue(0);
    // Advancing a switch that is off leaves it off, so cycling cannot turn it on.
    target.advance();
    EXPECT_FLOAT_EQ(sw.storedValue(), 0.0f);

    // A click at state 2 turns it off; the next turns it on at state 3.
    sw.setValue(2 / 3.0f);
    Point p(5, 5);
    EXPECT_EQ(sw.onMouseDown(p, kit::kLButton), kit::kMouseHandled);
    EXPECT_FLOAT_EQ(sw.getValue(), 0.0f);
    sw.onMouseDown(p, kit::kLButton);
    // The state before the switch was turned off is not remembered: it was 2 and comes back as 3,
    // the last.
    EXPECT_FLOAT_EQ(sw.storedValue(), 1.0f);
    EXPECT_EQ(shown(sw), kFourth);
    // The five advance calls above told the listener nothing; these two changes come from the
    // clicks, and no edit is begun around them.
    ASSERT_EQ(listener.count("changed"), 2);
    EXPECT_FLOAT_EQ(listener.calls[0].value, 0.0f);
    EXPECT_FLOAT_EQ(listener.calls[1].value, 1.0f);
    EXPECT_EQ(listener.count("begin"), 0);
    EXPECT_EQ(sw.onMouseMoved(p, kit::kLButton), kit::kMouseHandled);
    EXPECT_FLOAT_EQ(sw.storedValue(), 1.0f);
    bitmap->forget();
}

} // namespace
