// Level meters over the manifest's bar pictures: the bar is the left part of the
// picture (checked against the test's own Cairo drawing of the same file), it falls
// by a fifth per draw and rises at once, and levels within the dead band cost no
// redraw. Also the editor's background view, which draws nothing.
#include "LevelMeters.h"
#include "ManifestPicturesSupport.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "ControlEvents.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "PaneController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using kit::Color;
using kit::Rect;

namespace {

// The cache remembers a missing picture as empty, so this has to run before the first meter of a
// test is built. The ids are those that the type table in the first test expects, including 2053
// for types outside 1 to 5.
void provideMeterPictures()
{
    manifestpics::provide({6073, 6173, 70074, 70075, 70076, 2053});
}

// The meter's picture after one draw, and the test's reference of the left part of
// the bar picture up to `barEnd`.
void expectBarAsReference(LevelMeter& meter, int id, double barEnd)
{
    // The meter draws at its own place in the view, so both canvases begin at 0,0 and reach 5
    // units past its right and bottom edges. Ink outside the bar on any side then shows up as a
    // difference.
    const Rect r = meter.getViewSize();
    kit::DrawContext drawn(r.right + 5, r.bottom + 5);
    // This is a real draw: it moves the shown level one step and clears the dirty flag. A test
    // that calls this helper must count it as one draw.
    meter.draw(&drawn);
    kit::DrawContext reference(r.right + 5, r.bottom + 5);
    cairo_surface_t* picture = manifestpics::cairoPicture(id);
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    // A bar of no width leaves the reference empty.
    if (barEnd > r.left)
        manifestpics::paintPart(reference, picture, Rect(r.left, r.top, barEnd, r.bottom));
    cairo_surface_destroy(picture);
    int inked = 0;
    for (int y = 0; y < drawn.pixelHeight(); ++y)
        for (int x = 0; x < drawn.pixelWidth(); ++x) {
            // The comparison stops at the first pixel that differs by more than 2 in a channel, so
            // a wrong bar gives one message and not one per pixel.
            const Color a = drawn.pixelAt(x, y), b = reference.pixelAt(x, y);
            ASSERT_TRUE(manifestpics::closeColor(a, b))
                << x << "," << y << ": " << manifestpics::describe(a) << " vs " << manifestpics::describe(b);
            inked += a.alpha != 0;
        }
    // The count catches what the comparison cannot, two pictures that are both blank. A partly
    // covered column counts as inked: a bar of 38.4 units gives 39 columns of 8 rows, 312 pixels.
    // The 1e-4 absorbs float error, since 60 x 0.8f is slightly above 48 and would otherwise round
    // up to 49 columns.
    EXPECT_EQ(inked, int(std::ceil(barEnd - r.left - 1e-4)) * int(r.height()));
}

TEST(LevelMeter, EachTypeTakesTheSizeOfItsBarPicture)
{
    provideMeterPictures();
    // Types 1 to 5 each have their own picture, and 3, 4 and 5 run through the ids downwards. The
    // values 0, 6 and -3 lie outside that range and fall back to 2053.
    const struct {
        std::int32_t type;
        std::int32_t id;
        double width;
        double height;
    } cases[] = {
        {1, 6073, 60, 8},    {2, 6173, 60, 8},    {3, 70076, 60, 80}, {4, 70075, 60, 80},
        {5, 70074, 60, 80},  {0, 2053, 60, 8},    {6, 2053, 60, 8},   {-3, 2053, 60, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(meterBitmapId(c.type), c.id);
        LevelMeter meter(10, 5, 33, c.type);
        // The meter must hold the very bitmap the cache hands out, so the pointers are compared
        // and not the pixels.
        EXPECT_EQ(meter.getBarBitmap(), BitmapCache::getBitmap(c.id));
        EXPECT_EQ(meter.getViewSize(), Rect(10, 5, 10 + c.width, 5 + c.height));
        // The mouse area stays the label's first square.
        EXPECT_EQ(meter.getMouseableArea(), Rect(10, 5, 11, 6));
        EXPECT_EQ(meter.getTag(), 33);
        EXPECT_EQ(meter.getListener(), nullptr);
        EXPECT_EQ(meter.getShownLevel(), 0.0f);
        EXPECT_EQ(meter.getFrameWidth(), 1);
    }
}

// With the meter at x 10 and a picture 60 wide, level 0.5 ends the bar at 10 + 60 x 0.5 = 40. One
// draw is enough for each check because the levels only rise.
TEST(LevelMeter, AtHalfLevelTheLeftHalfOfThePictureIsShown)
{
    provideMeterPictures();
    LevelMeter meter(10, 5, 1, 1);
    EXPECT_EQ(meter.getViewSize(), Rect(10, 5, 70, 13));
    meter.setLevel(0.5f);
    expectBarAsReference(meter, 6073, 40);
    EXPECT_FALSE(meter.isDirty());
    // The full bar shows the whole picture, red end included.
    meter.setLevel(1.0f);
    expectBarAsReference(meter, 6073, 70);
    // A level beyond the top is held at the right edge.
    meter.setLevel(1.7f);
    expectBarAsReference(meter, 6073, 70);
}

TEST(LevelMeter, FallsByAFifthPerDrawAndRisesAtOnce)
{
    provideMeterPictures();
    LevelMeter meter(0, 0, 1, 1);
    meter.setLevel(1.0f);
    kit::DrawContext context(70, 10);
    // The first draw lifts the bar from 0 to 1 in one step, which gives the falls below a known
    // start.
    meter.draw(&context);
    EXPECT_EQ(meter.getShownLevel(), 1.0f);

    // The pane sets the engine's level at every idle: 0 keeps the meter redrawing
    // while its bar shows anything.
    float expected = 1.0f;
    for (int draw = 0; draw < 6; ++draw) {
        SCOPED_TRACE(draw);
        // From the second turn on the value is already 0, so the dead band alone would leave the
        // meter clean. It gets dirty because the bar still shows something, and without that the
        // fall would stop after one step.
        meter.setLevel(0.0f);
        EXPECT_TRUE(meter.isDirty());
        // The expected level is lowered before the check because the draw inside the helper first
        // takes its step and then paints. The bar ends run 48, 38.4, 30.72 and so on.
        expected *= 0.8f;
        expectBarAsReference(meter, 6073, 60.0 * double(expected));
        EXPECT_NEAR(meter.getShownLevel(), expected, 1e-6);
    }
    // Six falls from 1 leave 0.8 to the power of 6, which is 0.262144.
    EXPECT_NEAR(meter.getShownLevel(), 0.262144f, 1e-6);

    LevelMeter rising(0, 0, 1, 1);
    rising.setLevel(0.2f);
    rising.draw(&context);
    EXPECT_FLOAT_EQ(rising.getShownLevel(), 0.2f);
    rising.setLevel(0.9f);
    EXPECT_TRUE(rising.isDirty());
    // The rise from 0.2 to 0.9 is complete after a single draw: 60 x 0.9 = 54.
    expectBarAsReference(rising, 6073, 54);
    EXPECT_FLOAT_EQ(rising.getShownLevel(), 0.9f);
}

TEST(LevelMeter, LevelsInsideTheDeadBandChangeNothingExceptAnExactZero)
{
    provideMeterPictures();
    LevelMeter meter(0, 0, 1, 1);
    kit::DrawContext context(70, 10);
    meter.setLevel(0.5f);
    meter.draw(&context);
    ASSERT_FALSE(meter.isDirty());

    // Both levels are 0.0004 away from the held 0.5 and are dropped; 0.502 is 0.002 away and is
    // taken.
    meter.setLevel(0.5004f);
    EXPECT_FALSE(meter.isDirty());
    // A dropped level must not replace the value. If it did, a slow drift in steps smaller than
    // the band would never add up to a redraw.
    EXPECT_EQ(meter.getValue(), 0.5f);
    meter.setLevel(0.4996f);
    EXPECT_FALSE(meter.isDirty());
    meter.setLevel(0.502f);
    EXPECT_TRUE(meter.isDirty());
    EXPECT_EQ(meter.getValue(), 0.502f);

    // Value 0 but the bar still at 0.3: a 0 redraws.
    LevelMeter falling(0, 0, 1, 1);
    falling.setLevel(0.3f);
    falling.draw(&context);
    // Setting the value directly and clearing the flag builds the state by hand: value 0, bar at
    // 0.3, nothing pending. The next level equals the value, so only the rule for an exact zero
    // can make the meter dirty.
    falling.setValue(0.0f);
    falling.setDirty(false);
    ASSERT_EQ(falling.getShownLevel(), 0.3f);
    falling.setLevel(0.0f);
    EXPECT_TRUE(falling.isDirty());

    // The exception matters inside the band too: a bar at 0.0006 still falls to 0.
    LevelMeter faint(0, 0, 1, 1);
    // setValue goes round the dead band. From a value of 0, setLevel(0.0006) would be dropped and
    // the bar would have nothing to show.
    faint.setValue(0.0006f);
    faint.draw(&context);
    ASSERT_EQ(faint.getShownLevel(), 0.0006f);
    faint.setValue(0.0f);
    faint.setDirty(false);
    faint.setLevel(0.0f);
    EXPECT_TRUE(faint.isDirty());
    // Once it shows 0 a 0 costs nothing.
    LevelMeter quiet(0, 0, 1, 1);
    quiet.draw(&context);
    quiet.setLevel(0.0f);
    EXPECT_FALSE(quiet.isDirty());
}

TEST(LevelMeter, ASteadyLevelInAFrameIsDrawnOnce)
{
    provideMeterPictures();
    kit::Frame frame(Rect(0, 0, 200, 100), nullptr, nullptr);
    auto* meter = new LevelMeter(20, 30, 1, 1);
    frame.addView(meter);
    kit::FrameDriver driver(&frame);
    // The first idle uses up the redraw that comes with adding the view. Draws are counted from
    // here, so the test does not depend on how many the start took.
    driver.idle();
    const std::uint64_t first = meter->drawCount();
    meter->setLevel(0.6f);
    EXPECT_EQ(driver.dirtyCount(), 1);
    driver.idle();
    EXPECT_EQ(meter->drawCount(), first + 1);
    for (int tick = 0; tick < 20; ++tick) {
        // The level swings by 0.001 from tick to tick, yet each one is only 0.0005 from the held
        // 0.6. This works only if the band is measured from the held value.
        meter->setLevel(0.6f + (tick % 2 ? 0.0005f : -0.0005f));
        EXPECT_EQ(driver.dirtyCount(), 0) << tick;
        driver.idle();
    }
    EXPECT_EQ(meter->drawCount(), first + 1);
    // The window shows the bar the meter drew: 36 units of the 60.
    EXPECT_NE(driver.pixelAt(20 + 35, 34).alpha, 0);
    EXPECT_NE(driver.pixelAt(20 + 36, 34), driver.pixelAt(20 + 35, 34));
}

// Writes each event as a line such as "down 12,21 2", with the coordinates cut to whole numbers,
// so a test can compare kind, place, buttons and order in one step. Only the control of the latest
// event is kept.
struct RecordingHook : MouseHook {
    std::int32_t onMouseDown(kit::Point& where, std::int32_t buttons, kit::Control* control) override
    {
        return record("down", where, buttons, control);
    }
    std::int32_t onMouseMoved(kit::Point& where, std::int32_t buttons, kit::Control* control) override
    {
        return record("moved", where, buttons, control);
    }
    std::int32_t onMouseUp(kit::Point& where, std::int32_t buttons, kit::Control* control) override
    {
        return record("up", where, buttons, control);
    }
    std::int32_t record(const char* what, const kit::Point& where, std::int32_t buttons, kit::Control* control)
    {
        events.push_back(std::string(what) + " " + std::to_string(int(where.x)) + "," +
                         std::to_string(int(where.y)) + " " + std::to_string(buttons));
        sender = control;
        return 1;
    }
    std::vector<std::string> events;
    kit::Control* sender = nullptr;
};

TEST(StereoLevelMeter, WithoutBackgroundItsSizeComesFromTheBars)
{
    kit::Bitmap* bar = tktest::makeStrip(90, 5, {Color(0, 180, 60)}, false);
    // The last three numbers are the left margin 4, the top margin 2 and the gap 1 between the
    // bars. The size is 4 + 90 by 2 + 5 + 1 + 5, or 94 x 13, with no margin on the right or below.
    StereoLevelMeter meter(10, 20, 4, 1, bar, nullptr, 4, 2, 1);
    EXPECT_EQ(meter.getViewSize(), Rect(10, 20, 104, 33));
    EXPECT_EQ(meter.getViewSize().width(), 94);
    EXPECT_EQ(meter.getViewSize().height(), 13);
    EXPECT_EQ(meter.getBarBitmap(), bar);
    EXPECT_EQ(meter.barRect(0), Rect(14, 22, 104, 27));
    // The second bar starts one bar height and one gap under the first: 22 + 5 + 1 = 28.
    EXPECT_EQ(meter.barRect(1), Rect(14, 28, 104, 33));

    // A click without a mouse hook is handled and changes nothing.
    meter.setLevels(0.5f, 0.25f);
    kit::DrawContext context(120, 40);
    meter.draw(&context);
    kit::Point where(12, 21);
    EXPECT_EQ(meter.onMouseDown(where, kit::kLButton), kit::kMouseHandled);
    EXPECT_EQ(meter.onMouseMoved(where, kit::kLButton), kit::kMouseHandled);
    EXPECT_EQ(meter.onMouseUp(where, kit::kLButton), kit::kMouseHandled);
    EXPECT_FALSE(meter.isDirty());
    EXPECT_EQ(meter.getValue(), 0.5f);
    EXPECT_EQ(meter.getLeftLevel(), 0.5f);
    EXPECT_EQ(meter.getRightLevel(), 0.25f);

    // With a hook every event reaches it with the meter.
    RecordingHook hook;
    meter.setMouseHook(&hook);
    EXPECT_EQ(meter.onMouseDown(where, kit::kLButton), kit::kMouseHandled);
    EXPECT_EQ(meter.onMouseMoved(where, kit::kLButton), kit::kMouseHandled);
    // The release passes 0 for the buttons, so the recorded line shows that the hook gets the
    // value of each event and not that of the press.
    EXPECT_EQ(meter.onMouseUp(where, 0), kit::kMouseHandled);
    EXPECT_EQ(hook.events, (std::vector<std::string>{"down 12,21 2", "moved 12,21 2", "up 12,21 0"}));
    EXPECT_EQ(hook.sender, &meter);
    bar->forget();
}

TEST(StereoLevelMeter, DrawsTwoBarsOverItsBackground)
{
    const Color barColor(0, 180, 60);
    const Color backColor(40, 40, 120);
    kit::Bitmap* bar = tktest::makeStrip(90, 5, {barColor}, false);
    kit::Bitmap* back = tktest::makeStrip(100, 16, {backColor}, false);
    StereoLevelMeter meter(0, 0, 4, 1, bar, back, 4, 2, 1);
    // With a background the size is the background's 100 x 16, not the 94 x 13 the bars would
    // give.
    EXPECT_EQ(meter.getViewSize(), Rect(0, 0, 100, 16));
    meter.setLevels(0.5f, 1.0f);
    kit::DrawContext context(100, 16);
    meter.draw(&context);
    // Upper bar 45 units from x 4, lower bar the whole 90 from y 8.
    EXPECT_EQ(context.pixelAt(4, 4), barColor);
    EXPECT_EQ(context.pixelAt(48, 4), barColor);
    EXPECT_EQ(context.pixelAt(49, 4), backColor);
    EXPECT_EQ(context.pixelAt(93, 10), barColor);
    EXPECT_EQ(context.pixelAt(94, 10), backColor);
    // Row 7 is the gap between the bars and column 2 lies in the left margin, so the background
    // has to show at both.
    EXPECT_EQ(context.pixelAt(20, 7), backColor);
    EXPECT_EQ(context.pixelAt(2, 4), backColor);
    EXPECT_FALSE(meter.isDirty());

    // Both sides fall by a fifth per draw.
    meter.setLevels(0.0f, 0.0f);
    EXPECT_TRUE(meter.isDirty());
    meter.draw(&context);
    EXPECT_FLOAT_EQ(meter.getShownLeft(), 0.4f);
    EXPECT_FLOAT_EQ(meter.getShownRight(), 0.8f);
    EXPECT_EQ(context.pixelAt(4 + 35, 4), barColor);
    // The left bar falls to 0.4, which is 36 units. Column 40 held bar colour after the first draw
    // into this context, so the check also needs the background to be painted again under the
    // shorter bar.
    EXPECT_EQ(context.pixelAt(4 + 36, 4), backColor);
    bar->forget();
    back->forget();
}

TEST(StereoLevelMeter, EachSideHasItsDeadBandAndZeroGetsNoException)
{
    kit::Bitmap* bar = tktest::makeStrip(90, 5, {Color(0, 180, 60)}, false);
    StereoLevelMeter meter(0, 0, 4, 1, bar, nullptr, 4, 2, 1);
    kit::DrawContext context(100, 20);
    meter.setLevels(0.5f, 0.7f);
    meter.draw(&context);
    meter.setLevels(0.5004f, 0.6996f);
    EXPECT_FALSE(meter.isDirty());
    // The left level is unchanged and the right one moves by 0.01: one side outside its band is
    // enough for a redraw.
    meter.setLevels(0.5f, 0.71f);
    EXPECT_TRUE(meter.isDirty());
    // Only the left level is the control's value.
    EXPECT_EQ(meter.getValue(), 0.5f);
    EXPECT_EQ(meter.getRightLevel(), 0.71f);
    meter.draw(&context);

    // A bar showing 0.0006 with a level of 0: inside the band, no redraw.
    StereoLevelMeter settled(0, 0, 4, 1, bar, nullptr, 4, 2, 1);
    settled.setLevels(0.5f, 0.5f);
    settled.draw(&context);
    settled.setLevels(0.0006f, 0.0006f);
    // Each draw takes its own step without a new level. From 0.5 the bar passes below 0.001 at the
    // 28th draw, at about 0.00097; the limit of 40 ends the loop if the bar stops falling.
    for (int draw = 0; draw < 40 && settled.getShownLeft() >= 0.001f; ++draw)
        settled.draw(&context);
    ASSERT_LT(settled.getShownLeft(), 0.001f);
    ASSERT_GT(settled.getShownLeft(), 0.0006f);
    // The held levels are 0.0006, so 0 lies within the band and is dropped although the bars still
    // show something. LevelMeter redraws in the same situation.
    settled.setLevels(0.0f, 0.0f);
    EXPECT_FALSE(settled.isDirty());
    EXPECT_EQ(settled.getLeftLevel(), 0.0006f);
    bar->forget();
}

TEST(EditorBackgroundView, DrawsNothingAndTakesThePaneList)
{
    kit::Bitmap* back = tktest::makeStrip(30, 20, {Color(250, 0, 0)}, false);
    for (std::int32_t mode : {0, 1}) {
        EditorBackgroundView view(Rect(0, 0, 30, 20), back, mode);
        EXPECT_EQ(view.getBitmap(), back);
        EXPECT_EQ(view.getTag(), -1);
        EXPECT_EQ(view.getListener(), nullptr);
        EXPECT_EQ(view.getPaneList(), nullptr);
        kit::DrawContext context(30, 20);
        // The flag is set first, so that finding it clear afterwards can only be the work of draw,
        // which clears it even though it paints nothing.
        view.setDirty(true);
        view.draw(&context);
        EXPECT_EQ(tktest::inkCount(context), 0);
        EXPECT_FALSE(view.isDirty());

        // Setting the view on a controller is what gives it a pane list, which was null until
        // then. The controller is declared after the view and so is destroyed before it.
        PaneController controller;
        controller.setBackgroundView(&view);
        EXPECT_EQ(controller.getBackgroundView(), &view);
        EXPECT_NE(view.getPaneList(), nullptr);
    }
    back->forget();
}

} // namespace
