// Bitmap knobs, vertical sliders and value-follower knobs in frames: films whose
// frames carry their number in the blue channel, so the frame shown is read off the
// rendered pixels; whole drags injected as event sequences.
#include "BitmapCache.h"
#include "KitTestSupport.h"
#include "KnobsAndFaders.h"
#include "SliderTestSupport.h"
#include "SnapAndCurves.h"
#include "ToolkitTestSupport.h"

#include "Frame.h"
#include "FrameDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using kit::Color;
using kit::Rect;
using slidertest::picture;
using slidertest::Recorder;
using slidertest::RenderedImage;
using slidertest::sameRgb;

namespace {

// Three colours apart from one another, so that each bitmap can be recognised in the rendered
// pixels.
const Color kKfHandle(230, 120, 20);
const Color kKfTrack(20, 120, 230);
const Color kKfOverlay(120, 230, 20);

// Linear mode lets the drag tests work out values from the vertical distance alone. Knob mode and
// skin are shared by the whole process, so both are put back after each test for those that
// follow.
class KnobsAndFadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        slidertest::makePictures();
        kit::setKnobMode(kit::KnobMode::Linear);
    }
    void TearDown() override
    {
        switchControlSkins(false);
        kit::setKnobMode(kit::KnobMode::Circular);
    }
    kittest::KitScope scope;
};

// The colour of frame `index` of a test film.
Color filmFrame(std::int32_t id, int index)
{
    const Color base = picture(id).color;
    // Mirrors how makePictures() colours its films: red and green from the table, blue from the
    // frame number. The last frame, 60, gives 240, which still fits the byte.
    return Color(base.red, base.green, std::uint8_t(4 * index));
}

} // namespace

TEST_F(KnobsAndFadersTest, AKnobIsTheSquareOfItsFilmAndTakesClicksInsideItsCircle)
{
    kit::Frame frame(Rect(0, 0, 120, 80), nullptr, nullptr);
    kit::FrameDriver driver(&frame);
    // Added before the knob and as large as the frame, so it lies underneath and receives the
    // clicks that the knob lets pass.
    auto* behind = new kittest::RecordingView(Rect(0, 0, 120, 80));
    frame.addView(behind);
    Recorder listener;
    // Without a film the knob takes the default 2033. Its frames are squares of the film's width,
    // so 2440 / 40 gives 61 of them.
    auto* knob = new BitmapKnob(30, 10, &listener, 4, nullptr, nullptr, nullptr, 0, 0);
    frame.addView(knob);
    EXPECT_EQ(knob->getFilm()->getResourceId(), 2033);
    EXPECT_EQ(knob->getViewSize(), Rect(30, 10, 70, 50));
    EXPECT_EQ(knob->getNumSubPixmaps(), 61);
    EXPECT_DOUBLE_EQ(knob->getHeightOfOneImage(), 40);
    EXPECT_FLOAT_EQ(knob->getZoomFactor(), 10);
    EXPECT_FLOAT_EQ(knob->getWheelInc(), 0.005f);
    EXPECT_TRUE(knob->getTransparency());

    // Offsets are from the view's corner, with the circle's centre at (20, 20) and a radius of 20.
    // (34, 34) is about 19.8 away and is taken, (37, 37) about 24 away is not, and (0, 20), at
    // exactly 20, counts as outside.
    const struct {
        int dx;
        int dy;
        bool taken;
    } points[] = {
        {20, 20, true}, {2, 2, false}, {37, 37, false}, {1, 38, false}, {0, 20, false},
        {1, 20, true},  {20, 1, true}, {34, 34, true},  {6, 6, true},
    };
    for (const auto& p : points) {
        // Both records are emptied for each point, so what they hold afterwards comes from this
        // click alone.
        behind->events.clear();
        listener.calls.clear();
        EXPECT_EQ(knob->hitTest(kit::Point(30 + p.dx, 10 + p.dy)), p.taken) << p.dx << "," << p.dy;
        driver.mouseDown(30 + p.dx, 10 + p.dy);
        driver.mouseUp(30 + p.dx, 10 + p.dy);
        EXPECT_EQ(listener.count("changed") > 0, p.taken) << p.dx << "," << p.dy;
        // A click the knob does not take reaches the view behind it.
        EXPECT_EQ(behind->events.empty(), p.taken) << p.dx << "," << p.dy;
    }

    // The frame shown follows the value.
    for (float v : {0.0f, 0.5f, 1.0f, 0.3f}) {
        // With 61 frames the index is 60 x the value, rounded: 0.3 shows frame 18, whose blue is
        // 72.
        knob->setValue(v);
        RenderedImage image(driver, 120, 80);
        ASSERT_TRUE(image.valid());
        EXPECT_TRUE(sameRgb(image.at(50, 30), filmFrame(2033, int(std::lround(60 * v))))) << v;
    }

    // New films: a 30 x 300 film has ten frames and makes a 30-unit knob.
    kit::Bitmap* small = tktest::makeStrip(30, 300, {kKfHandle}, false);
    knob->setFilms(small, nullptr);
    // The corner stays at (30, 10) while the size follows the new film.
    EXPECT_EQ(knob->getViewSize(), Rect(30, 10, 60, 40));
    EXPECT_EQ(knob->getNumSubPixmaps(), 10);
    EXPECT_DOUBLE_EQ(knob->getHeightOfOneImage(), 30);
    EXPECT_EQ(knob->getFilm(), small);
    small->forget();
}

TEST_F(KnobsAndFadersTest, HighlightedKnobsShowTheirHighlightFilmOrTheOverlay)
{
    const Color overlay = picture(34011).color;
    // A film without a highlight film of its own is either replaced or overlaid. The default 6015
    // turns into 8407, 25007 into 8408 and 5022 into 8316, while 2033 keeps showing itself.
    // Another film, here 6243, stays and gets the overlay 34011, unless a highlight film is passed
    // in, which then takes its place.
    const struct {
        const char* what;
        std::int32_t film;  // 0: none given
        std::int32_t highlightFilm;
        bool editorOpen;
        bool lit;
        std::int32_t shownFilm;
        bool overlaid;
    } cases[] = {
        {"default film at load", 0, 0, false, true, 2033, false},
        {"default film, editor open", 0, 0, true, true, 8407, false},
        {"default film, not lit", 0, 0, true, false, 6015, false},
        {"film 25007", 25007, 0, false, true, 8408, false},
        {"film 5022", 5022, 0, false, true, 8316, false},
        {"another film", 6243, 0, false, true, 6243, true},
        {"another film, not lit", 6243, 0, false, false, 6243, false},
        {"own highlight film", 6243, 8407, false, true, 8407, false},
    };
    for (const auto& c : cases) {
        // Set before each knob is built, because the rows without a film expect 2033 or 6015
        // depending on it.
        switchControlSkins(c.editorOpen);
        BitmapKnob knob(0, 0, nullptr, 1, nullptr, c.film ? BitmapCache::getBitmap(c.film) : nullptr,
                        c.highlightFilm ? BitmapCache::getBitmap(c.highlightFilm) : nullptr, 0, 0);
        knob.setValue(0.5f);
        knob.highlight = c.lit ? 1 : 0;
        kit::DrawContext context(40, 40);
        knob.draw(&context);
        // (30, 30) lies outside the overlay's opaque corner and shows the film in every case,
        // frame 30 for a value of 0.5. (3, 3) lies inside that corner and tells whether the
        // overlay was drawn.
        EXPECT_TRUE(sameRgb(context.pixelAt(30, 30), filmFrame(c.shownFilm, 30))) << c.what;
        EXPECT_EQ(sameRgb(context.pixelAt(3, 3), overlay), c.overlaid) << c.what;
        if (!c.overlaid)
            EXPECT_TRUE(sameRgb(context.pixelAt(3, 3), filmFrame(c.shownFilm, 30))) << c.what;
    }
}

TEST_F(KnobsAndFadersTest, ABackgroundPictureShowsBehindTheKnob)
{
    // A picture whose left half is red and right half green, placed at (10, 0) in the
    // frame; the knob at (30, 0) shows the part under it.
    kit::Bitmap* picture = tktest::makeStrip(80, 40, {Color(255, 0, 0), Color(0, 255, 0)}, true);
    // A fully transparent film of two 40 x 40 frames, so whatever shows in the knob's square comes
    // from the background.
    kit::Bitmap* film = tktest::makeStrip(40, 80, {Color(0, 0, 0, 0)}, false);
    BitmapKnob knob(30, 0, nullptr, 1, picture, film, nullptr, 10, 0);
    kit::DrawContext context(80, 40);
    knob.draw(&context);
    // The picture's column is the frame's column less 10: 35 gives 25, in the red half that ends
    // at 39, and 65 gives 55, in the green half.
    EXPECT_TRUE(sameRgb(context.pixelAt(35, 20), Color(255, 0, 0)));  // picture x 25
    EXPECT_TRUE(sameRgb(context.pixelAt(65, 20), Color(0, 255, 0)));  // picture x 55
    picture->forget();
    film->forget();
}

TEST_F(KnobsAndFadersTest, ACommandClickResetsWithoutAnEarlyValueReport)
{
    kit::Frame frame(Rect(0, 0, 60, 60), nullptr, nullptr);
    kit::FrameDriver driver(&frame);
    Recorder listener;
    auto* knob = new BitmapKnob(10, 10, &listener, 4, nullptr, nullptr, nullptr, 0, 0);
    frame.addView(knob);
    // Default and starting value differ, so a report of the old 0.2 could not be mistaken for the
    // reset.
    knob->setDefaultValue(0.5f);
    knob->setValue(0.2f);
    EXPECT_EQ(driver.mouseDown(30, 30, kit::kDefaultValueClick), kit::kMouseHandledNoMore);
    // The click is finished at once: no drag stays open, and begin and end enclose the single
    // report of the new value.
    EXPECT_EQ(knob->getReleased(), 1);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
    std::vector<std::string> order;
    for (const auto& call : listener.calls)
        order.push_back(call.what);
    EXPECT_EQ(order, (std::vector<std::string>{"begin", "changed", "end", "hint"}));
    EXPECT_FLOAT_EQ(listener.changedValues()[0], 0.5f);

    // A plain click reports the value before the knob moves, keeps the hint up for the
    // drag, and a double-click also tells the hint listener.
    listener.calls.clear();
    EXPECT_EQ(driver.mouseDown(30, 30, kit::kLButton | kit::kDoubleClick), kit::kMouseHandled);
    // The press has opened a drag, which the mouseUp() further down must close before the next
    // click is tried.
    EXPECT_EQ(knob->getReleased(), 0);
    ASSERT_GE(listener.calls.size(), 3u);
    EXPECT_EQ(listener.calls[0].what, "double");
    // The current value is reported after the double-click notice and before the hint that stays
    // up.
    EXPECT_EQ(listener.calls[1].what, "changed");
    EXPECT_EQ(listener.calls.back().what, "hint");
    EXPECT_TRUE(listener.calls.back().keep);
    driver.mouseUp(30, 30);
    EXPECT_EQ(knob->getReleased(), 1);

    // Option-click: the hint only.
    listener.calls.clear();
    EXPECT_EQ(driver.mouseDown(30, 30, kit::kLButton | kit::kAlt), kit::kMouseHandledNoMore);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].what, "hint");
    EXPECT_FALSE(listener.calls[0].keep);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
}

TEST_F(KnobsAndFadersTest, ASnappedKnobDragLeavesTheCentreExactlyAtEveryWindowScale)
{
    // Mouse positions and pixels read back are multiplied by the scale, while the knob's own
    // geometry is not. Both scales must therefore report the same values for the same number of
    // units.
    for (float scale : {1.0f, 2.0f}) {
        // Opened inside the fixture's scope and declared before the frame, so it outlives the
        // frame and everything drawn in it.
        kittest::KitScope scaled(scale);
        kit::Frame frame(Rect(0, 0, 80, 80), nullptr, nullptr);
        kit::FrameDriver driver(&frame);
        Recorder listener;
        auto* knob = new BitmapKnob(20, 20, &listener, 95, nullptr, nullptr, nullptr, 0, 0);
        frame.addView(knob);
        addSnapPoint(knob, 0.5f);
        // Fetched before the press, to be compared with the knob's listener during the drag.
        SliderSnapRecord* record = snapRecordOf(knob);
        knob->setValue(0.3f);
        driver.idle();
        // The knob starts at 20 and is 40 wide, so its centre is at 40 units.
        const double cx = 40 * scale;
        const double cy = 40 * scale;
        ASSERT_EQ(driver.mouseDown(cx, cy), kit::kMouseHandled);
        // During the drag the snap record stands in as the knob's listener and passes the reports
        // on, so the recorder still sees them; the release puts the recorder back.
        EXPECT_EQ(knob->getListener(), record);
        // Upwards one unit at a time: 0.005 per unit, 200 units for the whole range.
        for (int k = 1; k <= 39; ++k) {
            driver.mouseMoved(cx, cy - k * scale);
            const float u = 0.3f + k * 0.005f;
            const float reported = listener.changedValues().back();
            // From 0.3 each step adds 0.005. Steps up to 37 reach 0.485 and must be reported as
            // they are. Step 38 lands on 0.49, the edge of the capture range, where rounding
            // decides, so neither branch checks it. Step 39 gives 0.495 and must be reported as
            // 0.5.
            if (u > 0.4901f && u < 0.5099f) {
                EXPECT_FLOAT_EQ(reported, 0.5f) << k;
                // The film shows the centre frame while the mouse is near it.
                EXPECT_TRUE(sameRgb(driver.pixelAt(int(40 * scale), int(40 * scale)), filmFrame(2033, 30)));
            } else if (u < 0.4899f) {
                EXPECT_NEAR(reported, u, 1e-5) << k;
            }
        }
        driver.mouseUp(cx, cy - 39 * scale);  // 0.495: within the capture distance
        EXPECT_EQ(knob->getListener(), &listener);
        EXPECT_FLOAT_EQ(knob->getValue(), 0.5f);
        EXPECT_FLOAT_EQ(listener.changedValues().back(), 0.5f);
        EXPECT_EQ(knob->getReleased(), 1);
    }
}

TEST_F(KnobsAndFadersTest, AVerticalSliderGrowsUpwardsOrDownwardsWithTheBottomStyle)
{
    // The travel is 100, so without the bottom style the handle's top is 100 x (1 - value): 75 at
    // 0.25. With it the top is 100 x value: 25 at 0.25. The values 1.5 and -1 lie out of range and
    // are held at the nearest end.
    const struct {
        std::int32_t style;
        float value;
        int handleTop;  // from the view's top
    } cases[] = {
        {0, 1.0f, 0},   {0, 0.0f, 100},   {0, 0.25f, 75},   {0, 1.5f, 0},
        {kit::kBottom, 1.0f, 100}, {kit::kBottom, 0.0f, 0}, {kit::kBottom, 0.25f, 25}, {kit::kBottom, -1.0f, 0},
    };
    kit::Frame frame(Rect(0, 0, 200, 130), nullptr, nullptr);
    kit::FrameDriver driver(&frame);
    kit::Bitmap* handle = tktest::makeStrip(14, 20, {kKfHandle}, false);
    kit::Bitmap* track = tktest::makeStrip(6, 100, {kKfTrack}, false);
    std::vector<VertSlider*> sliders;
    int i = 0;
    for (const auto& c : cases) {
        // Each view is 14 wide and they are 20 apart, so the sliders stay clear of one another.
        auto* s = new VertSlider(10 + 20 * i++, 5, nullptr, 1, 0, c.style, 0, nullptr, -1, -1, 0, 0, 0, -1, nullptr,
                                 handle, track);
        frame.addView(s);
        s->setValue(c.value);
        sliders.push_back(s);
    }
    // The length of -1 takes the track's 100, so the height is 20 + 100 and the view ends at 125.
    EXPECT_EQ(sliders[0]->getViewSize(), Rect(10, 5, 24, 125));
    EXPECT_FALSE(sliders[0]->isWideTrack());
    EXPECT_DOUBLE_EQ(sliders[0]->getTravel(), 100);
    EXPECT_DOUBLE_EQ(sliders[0]->getMinHandlePosition(), 10);
    RenderedImage image(driver, 200, 130);
    ASSERT_TRUE(image.valid());
    i = 0;
    for (const auto& c : cases) {
        // The middle column of the slider, which crosses both the handle and the narrower track.
        const int x = 10 + 20 * i++ + 7;
        EXPECT_EQ(image.firstRowOf(kKfHandle, x), 5 + c.handleTop) << c.style << " " << c.value;
        // The track runs from half the handle down; it shows where the handle is not.
        const int trackRow = c.handleTop > 50 ? 20 : 110;
        EXPECT_TRUE(sameRgb(image.at(x, trackRow), kKfTrack)) << c.style << " " << c.value;
    }
    handle->forget();
    track->forget();
}

TEST_F(KnobsAndFadersTest, VerticalSliderGeometryOverlayAndSkins)
{
    kit::Bitmap* handle = tktest::makeStrip(14, 20, {kKfHandle}, false);
    kit::Bitmap* wide = tktest::makeStrip(20, 100, {kKfTrack}, false);
    kit::Bitmap* track = tktest::makeStrip(6, 100, {kKfTrack}, false);
    kit::Bitmap* overlay = tktest::makeStrip(4, 100, {kKfOverlay}, false);
    // A track at least as wide as the handle: the travel is the length less the handle.
    VertSlider wideSlider(0, 0, nullptr, 1, 0, 0, 0, nullptr, -1, -1, 0, 0, 0, 100, nullptr, handle, wide);
    EXPECT_TRUE(wideSlider.isWideTrack());
    // On a wide track the handle moves within the track, so the view is as long as the track: the
    // travel is 100 - 20 = 80, and the view takes the track's width of 20.
    EXPECT_EQ(wideSlider.getViewSize(), Rect(0, 0, 20, 100));
    EXPECT_DOUBLE_EQ(wideSlider.getTravel(), 80);
    EXPECT_FLOAT_EQ(wideSlider.getWheelInc(), 0.005f);

    // The overlay runs from the handle's centre down to the end of the track.
    VertSlider filled(0, 0, nullptr, 1, 0, 0, 0, nullptr, -1, -1, 0, 0, 0, -1, nullptr, handle, track, overlay);
    filled.setValue(0.5f);  // handle rows 50..69, centre 60
    kit::DrawContext context(20, 130);
    filled.draw(&context);
    // The track covers rows 10 to 109. Row 30 is above the handle and stays plain, rows 80 and 109
    // are filled, and at row 112 nothing has been drawn.
    EXPECT_TRUE(sameRgb(context.pixelAt(7, 30), kKfTrack));
    EXPECT_TRUE(sameRgb(context.pixelAt(7, 80), kKfOverlay));
    EXPECT_TRUE(sameRgb(context.pixelAt(7, 109), kKfOverlay));
    EXPECT_EQ(context.pixelAt(7, 112).alpha, 0);

    // Caps taller than the handle together make the slider taller; the track starts
    // below the top cap.
    kit::Bitmap* cap = tktest::makeStrip(10, 15, {kKfOverlay}, false);
    VertSlider capped(0, 0, nullptr, 1, 0, 0, 0, nullptr, -1, -1, 0, 0, 0, 100, nullptr, handle, track, nullptr, false,
                      cap, cap);
    // Two caps of 15 exceed the handle's 20, so the height is 30 + 100. The top cap covers rows 0
    // to 14 and the track starts at row 15.
    EXPECT_EQ(capped.getViewSize(), Rect(0, 0, 14, 130));
    capped.setValue(0.0f);  // the handle at the bottom of its travel
    kit::DrawContext withCaps(20, 150);
    capped.draw(&withCaps);
    EXPECT_TRUE(sameRgb(withCaps.pixelAt(7, 0), kKfOverlay));
    EXPECT_TRUE(sameRgb(withCaps.pixelAt(7, 14), kKfOverlay));
    EXPECT_TRUE(sameRgb(withCaps.pixelAt(7, 15), kKfTrack));
    // The cap is 10 wide in a view of 14, so it covers columns 2 to 11 and leaves column 1 empty.
    EXPECT_TRUE(sameRgb(withCaps.pixelAt(2, 8), kKfOverlay));  // centred on the handle
    EXPECT_EQ(withCaps.pixelAt(1, 8).alpha, 0);
    cap->forget();

    // Defaults and highlights follow the skin.
    const struct {
        bool editorOpen;
        kit::Bitmap* handle;
        std::int32_t handleId;
        kit::Bitmap* highlight;
        std::int32_t shownId;  // 0: the highlight handle given
    } cases[] = {
        {false, nullptr, -1, nullptr, 8406},
        {true, nullptr, -1, nullptr, 8405},
        {true, nullptr, 2064, nullptr, 8409},
        {true, nullptr, -1, handle, 0},
    };
    for (const auto& c : cases) {
        switchControlSkins(c.editorOpen);
        VertSlider s(0, 0, nullptr, 1, 0, 0, 0, nullptr, c.handleId, -1, 0, 0, 0, 100, c.highlight, c.handle);
        EXPECT_EQ(s.getHandle()->getResourceId(),
                  c.handleId >= 0 ? c.handleId : (c.editorOpen ? 8427 : 2035));
        // At 1 the handle is at the top of the view, so the pixel at (5, 5) lies on it.
        s.setValue(1.0f);
        s.highlight = 1;
        kit::DrawContext lit(120, 130);
        s.draw(&lit);
        const Color expected = c.shownId ? picture(c.shownId).color : kKfHandle;
        EXPECT_TRUE(sameRgb(lit.pixelAt(5, 5), expected)) << c.shownId;
    }
    // The handle is still in use up to here, because the last row of the table passes it as the
    // highlight handle.
    for (kit::Bitmap* b : {handle, wide, track, overlay})
        b->forget();
}

TEST_F(KnobsAndFadersTest, AVerticalSliderDragsFromItsHandleAndTheBottomStyleTurnsTheWheel)
{
    kit::Frame frame(Rect(0, 0, 60, 140), nullptr, nullptr);
    kit::FrameDriver driver(&frame);
    Recorder listener;
    kit::Bitmap* handle = tktest::makeStrip(14, 20, {kKfHandle}, false);
    kit::Bitmap* track = tktest::makeStrip(6, 100, {kKfTrack}, false);
    // Both sliders report to the same listener and differ in their bottom style, so one wheel
    // movement can be compared on the two.
    auto* up = new VertSlider(10, 10, &listener, 1, 0, 0, 0, nullptr, -1, -1, 0, 0, 0, -1, nullptr, handle, track);
    auto* down = new VertSlider(30, 10, &listener, 2, 0, kit::kBottom, 0, nullptr, -1, -1, 0, 0, 0, -1, nullptr, handle,
                                track);
    frame.addView(up);
    frame.addView(down);
    up->setValue(0.2f);  // handle rows 90..109 of the frame
    driver.idle();
    // Row 20 belongs to the slider's view but lies far above the handle, so the press must be
    // refused.
    EXPECT_EQ(driver.mouseDown(17, 20), kit::kMouseNotHandled);  // not on the handle
    driver.mouseUp(17, 20);
    ASSERT_EQ(driver.mouseDown(17, 100), kit::kMouseHandled);
    EXPECT_EQ(up->getReleased(), 0);
    for (int dy : {10, 25, 50}) {
        // Moving up by 50 of the 100 units of travel takes the value from 0.2 to 0.7, and the
        // handle's top from row 90 to row 40.
        driver.mouseMoved(17, 100 - dy);
        EXPECT_NEAR(listener.changedValues().back(), 0.2f + dy / 100.0f, 1e-5) << dy;
        RenderedImage image(driver, 60, 140);
        EXPECT_EQ(image.firstRowOf(kKfHandle, 17), 10 + 80 - dy) << dy;
    }
    // The release is ten rows below the last move, yet the value is still 0.7 afterwards: the
    // release does not move the handle.
    driver.mouseUp(17, 60);
    EXPECT_EQ(up->getReleased(), 1);
    EXPECT_EQ(listener.calls.back().what, "end");

    // Option-click: the hint only.
    listener.calls.clear();
    EXPECT_EQ(driver.mouseDown(17, 60, kit::kLButton | kit::kAlt), kit::kMouseHandledNoMore);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].what, "hint");
    EXPECT_NEAR(up->getValue(), 0.7f, 1e-5);

    up->setValue(0.5f);
    down->setValue(0.5f);
    // The same turn raises one slider by 0.005 and lowers the other by 0.005, so in both cases the
    // handle moves upwards.
    driver.wheel(17, 60, 1);
    driver.wheel(37, 60, 1);
    EXPECT_NEAR(up->getValue(), 0.505f, 1e-6);
    EXPECT_NEAR(down->getValue(), 0.495f, 1e-6);
    handle->forget();
    track->forget();
}

TEST_F(KnobsAndFadersTest, AValueFollowerRedrawsOnlyWhenItsValueChangesAndIgnoresTheMouse)
{
    kit::Frame frame(Rect(0, 0, 60, 60), nullptr, nullptr);
    kit::FrameDriver driver(&frame);
    auto* behind = new kittest::RecordingView(Rect(0, 0, 60, 60));
    frame.addView(behind);
    switchControlSkins(true);
    // The follower is given the address of this variable and looks at it in refresh(), so
    // assigning to it changes nothing on the screen by itself.
    float level = 0;
    auto* follower = new ValueFollowerKnob(10, 10, &level, nullptr, nullptr);
    frame.addView(follower);
    EXPECT_EQ(follower->getFilm()->getResourceId(), 6243);
    EXPECT_EQ(follower->getTag(), -1);
    // The follower acts as its own listener, so no outside listener is passed in.
    EXPECT_EQ(follower->getListener(), static_cast<kit::ControlListener*>(follower));
    // Gets the first drawing over with, so that the count taken next is a stable base.
    frame.drawAll();
    driver.idle();
    const auto drawn = follower->drawCount();

    level = 0.5f;
    follower->refresh();
    driver.idle();
    // The value has not changed since the refresh before, so this one must not cause another
    // drawing: the count rises by one for the pair.
    follower->refresh();
    driver.idle();
    EXPECT_EQ(follower->drawCount(), drawn + 1);
    EXPECT_TRUE(sameRgb(driver.pixelAt(30, 30), filmFrame(6243, 30)));
    level = 1.0f;
    follower->refresh();
    driver.idle();
    EXPECT_EQ(follower->drawCount(), drawn + 2);
    EXPECT_TRUE(sameRgb(driver.pixelAt(30, 30), filmFrame(6243, 60)));
    // A refresh compares with what it showed last, not with the knob's value.
    follower->setValue(0.25f);
    follower->refresh();
    EXPECT_FLOAT_EQ(follower->getValue(), 0.25f);
    level = 0.75f;
    follower->refresh();
    EXPECT_FLOAT_EQ(follower->getValue(), 0.75f);
    level = 1.0f;
    follower->refresh();
    driver.idle();
    EXPECT_TRUE(sameRgb(driver.pixelAt(30, 30), filmFrame(6243, 60)));

    // Clicks and drags go to what lies behind.
    driver.mouseDown(30, 30);
    driver.mouseMoved(30, 10);
    driver.mouseUp(30, 10);
    // A drag of 20 units would have moved an ordinary knob, but the follower keeps the value it
    // read.
    EXPECT_FLOAT_EQ(follower->getValue(), 1.0f);
    ASSERT_FALSE(behind->events.empty());
    EXPECT_EQ(behind->events.front().substr(0, 4), "down");

    // With its own film the follower uses it.
    switchControlSkins(false);
    // With the skin switched back there is no default film for followers, so this knob is given
    // one of its own.
    EXPECT_EQ(valueFollowerDefaultFilm, nullptr);
    ValueFollowerKnob own(0, 0, &level, BitmapCache::getBitmap(25007), nullptr);
    EXPECT_EQ(own.getFilm()->getResourceId(), 25007);
}
