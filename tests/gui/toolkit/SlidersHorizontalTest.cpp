// The horizontal slider: its size from its bitmaps, the handle's drawn position read
// back from the frame's PNG, the range display's pixels, highlight handles and hints.
#include "BitmapCache.h"
#include "HorizSlider.h"
#include "KitTestSupport.h"
#include "KnobsAndFaders.h"
#include "SliderTestSupport.h"
#include "ToolkitResources.h"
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

// The three colours differ, so a pixel read back tells which bitmap was drawn there last.
const Color kHsHandle(210, 40, 40);
const Color kHsTrack(40, 40, 210);
const Color kHsCap(40, 160, 40);

// The resource pictures are in place before each test body runs, and the skin is put back
// afterwards because switchControlSkins() changes defaults that later tests share. The kit scope
// is a member, so it exists before SetUp() and until after TearDown().
class HorizSliderTest : public ::testing::Test {
protected:
    void SetUp() override { slidertest::makePictures(); }
    void TearDown() override { switchControlSkins(false); }
    kittest::KitScope scope;
};

// A slider of generated bitmaps: handle w x 14, track t x 6.
HorizSlider* makeSlider(double x, double y, GOControlListener* listener, int handleWidth, int trackWidth,
                        double trackLength, kit::Bitmap** keep)
{
    keep[0] = tktest::makeStrip(handleWidth, 14, {kHsHandle}, false);
    keep[1] = tktest::makeStrip(trackWidth, 6, {kHsTrack}, false);
    // The bitmaps at the end of the list are used instead of the two resource ids, which are left
    // at -1. trackLength may also be -1, which takes the length from the track bitmap.
    auto* s = new HorizSlider(x, y, listener, 5, 0, kit::kRight, 0, nullptr, -1, -1, 0, 0, 0, trackLength, nullptr,
                              nullptr, keep[0], keep[1]);
    // Gives up the references held here; the slider goes on drawing with both bitmaps.
    keep[0]->forget();
    keep[1]->forget();
    return s;
}

} // namespace

TEST_F(HorizSliderTest, SizeAndHandlePositionFollowTheBitmaps)
{
    // The width is the handle plus the track length: 20 + 100 = 120, although the bitmap is 60
    // wide. A length of -1 takes the bitmap's width, 20 + 80 = 100, and a length of 0 leaves just
    // the handle, 30 wide with no span.
    const struct {
        int handleWidth;
        int trackWidth;
        double trackLength;
        double x;
        double width;  // expected
        double span;
    } cases[] = {
        {20, 60, 100, 10, 120, 100},
        {20, 80, -1, 10, 100, 80},
        {30, 50, 0, 4, 30, 0},
        {16, 90, 150, 7, 166, 150},
    };
    const float values[] = {0.0f, 0.5f, 1.0f, 0.25f};
    for (const auto& c : cases) {
        // One slider per value, one above the other, in one picture.
        kit::Frame frame(Rect(0, 0, 260, 80), nullptr, nullptr);
        kit::FrameDriver driver(&frame);
        std::vector<HorizSlider*> sliders;
        for (int i = 0; i < 4; ++i) {
            kit::Bitmap* keep[2];
            // The sliders are 20 rows apart and 14 tall, so they do not overlap and row 20 i + 7
            // runs through the middle of slider i.
            HorizSlider* slider = makeSlider(c.x, 20 * i, nullptr, c.handleWidth, c.trackWidth, c.trackLength, keep);
            frame.addView(slider);
            slider->setValue(values[i]);
            sliders.push_back(slider);
        }
        HorizSlider* slider = sliders[0];
        EXPECT_EQ(slider->getViewSize(), Rect(c.x, 0, c.x + c.width, 14)) << c.width;
        EXPECT_EQ(slider->getMouseableArea(), slider->getViewSize());
        EXPECT_DOUBLE_EQ(slider->getTrackSpan(), c.span);
        EXPECT_DOUBLE_EQ(slider->getControlWidth(), c.width);
        EXPECT_DOUBLE_EQ(slider->getControlHeight(), 14);
        EXPECT_FALSE(slider->getFreeClick());
        EXPECT_FLOAT_EQ(slider->getWheelInc(), 0.01f);
        RenderedImage image(driver, 260, 80);
        ASSERT_TRUE(image.valid());
        for (int i = 0; i < 4; ++i) {
            const float v = values[i];
            // The handle's left edge lies value x span from the view's left (its first
            // whole pixel when that falls between pixels).
            const int expected = int(std::ceil(c.x + v * c.span));
            // Worked for the last case at 0.25: 7 + 0.25 x 150 = 44.5, so the first column in the
            // handle's colour is 45.
            EXPECT_EQ(image.firstColumnOf(kHsHandle, 20 * i + 7), expected) << c.width << " at " << v;
            // The track starts half a handle in from the view's left, so the first case looks at
            // 10 + 10 + 1 = 21. At 0.25 its handle starts at 35 and leaves that column bare; at 0
            // the handle covers 10 to 29 and would hide it.
            if (c.span > 0 && v > 0.2f)  // the track shows left of the handle
                EXPECT_TRUE(sameRgb(image.at(int(c.x + c.handleWidth / 2 + 1), 20 * i + 7), kHsTrack));
        }
    }
}

TEST_F(HorizSliderTest, DefaultBitmapsFollowTheEditorSkin)
{
    kit::Frame frame(Rect(0, 0, 200, 40), nullptr, nullptr);
    kit::FrameDriver driver(&frame);
    // The -1 ids pick the default handle and track in force when the slider is built, and the last
    // -1 takes the length of the track's bitmap.
    auto* atLoad = new HorizSlider(0, 0, nullptr, 1, 0, kit::kRight, 0, nullptr, -1, -1, 0, 0, 0, -1);
    frame.addView(atLoad);
    EXPECT_EQ(atLoad->getHandle()->getResourceId(), 2045);
    EXPECT_EQ(atLoad->getTrack()->getResourceId(), 2047);
    // Handle 20 wide plus the track's 100.
    EXPECT_EQ(atLoad->getViewSize(), Rect(0, 0, picture(2045).width + picture(2047).width, picture(2045).height));

    // Changes the default for sliders built from here on. The slider made before keeps handle
    // 2045, which the rendered pixel at (55, 7) confirms.
    switchControlSkins(true);
    EXPECT_EQ(defaultSliderHandleId, 6215);
    auto* opened = new HorizSlider(0, 20, nullptr, 1, 0, kit::kRight, 0, nullptr, -1, -1, 0, 0, 0, -1);
    frame.addView(opened);
    EXPECT_EQ(opened->getHandle()->getResourceId(), 6215);
    atLoad->setValue(0.5f);
    opened->setValue(0.5f);
    // At 0.5 both handles cover columns 50 to 69, so column 55 lies on a handle and column 20 on
    // the track to its left.
    RenderedImage image(driver, 200, 40);
    ASSERT_TRUE(image.valid());
    EXPECT_TRUE(sameRgb(image.at(55, 7), picture(2045).color));
    EXPECT_TRUE(sameRgb(image.at(55, 27), picture(6215).color));
    EXPECT_TRUE(sameRgb(image.at(20, 7), picture(2047).color));
    // Effect sliders have their own pair.
    EffectSlider effect(0, 0, nullptr, 1, 0, kit::kRight, 0, nullptr, 0, 0, 40);
    EXPECT_EQ(effect.getHandle()->getResourceId(), 2055);
    EXPECT_EQ(effect.getTrack()->getResourceId(), 2057);
    // The length 40 given to the constructor wins over the 100 of picture 2057, so the width is 20
    // + 40.
    EXPECT_EQ(effect.getViewSize(), Rect(0, 0, picture(2055).width + 40, picture(2055).height));
}

TEST_F(HorizSliderTest, RangeDisplayIsOrderedAndMarksWhereItLeavesTheTrack)
{
    const Color bar = themeColors[2];
    // The ends are offsets from the current value, 100 pixels to a unit, counted from the handle's
    // centre at 60. From -0.1 to 0.3 the bar runs from 50 up to 90, its last pixel being 89. An
    // end at -0.6 would reach 0 and is cut at the track's start, 10; one at 0.6 would reach 120
    // and is cut at 110, the last pixel being 109. An end that is cut shows red.
    const struct {
        float start;
        float end;
        float storedStart;
        float storedEnd;
        int barFrom;  // frame x of the bar's first and last pixels
        int barTo;
        bool redLeft;
        bool redRight;
    } cases[] = {
        // handle at 0.5: g = 10 + 50 = 60 from the view's left (view at x 0)
        {0.3f, -0.1f, -0.1f, 0.3f, 50, 89, false, false},
        {-0.6f, 0.2f, -0.6f, 0.2f, 10, 79, true, false},
        {-0.1f, 0.6f, -0.1f, 0.6f, 50, 109, false, true},
    };
    for (const auto& c : cases) {
        kit::Frame frame(Rect(0, 0, 140, 20), nullptr, nullptr);
        kit::FrameDriver driver(&frame);
        kit::Bitmap* keep[2];
        HorizSlider* slider = makeSlider(0, 0, nullptr, 20, 100, 100, keep);
        frame.addView(slider);
        slider->setValue(0.5f);
        slider->setRangeDisplay(true, c.start, c.end, 0.2f);
        // The first case passes its ends in reverse, and they must come back in ascending order.
        EXPECT_FLOAT_EQ(slider->rangeStart(), c.storedStart);
        EXPECT_FLOAT_EQ(slider->rangeEnd(), c.storedEnd);
        RenderedImage image(driver, 140, 20);
        ASSERT_TRUE(image.valid());
        const int row = 7;  // inside the track (rows 4 to 9), inside the bar (5 to 8)
        // The handle covers 50..69; read the bar beside it.
        for (int x = 0; x < 140; ++x) {
            if (x >= 50 && x < 70)
                continue;
            const Color p = image.at(x, row);
            const bool inBar = x >= c.barFrom && x <= c.barTo;
            // Outside the bar the pixel may be track or empty background, so the test asks for no
            // more than the absence of the bar's colour.
            if (!inBar) {
                EXPECT_FALSE(sameRgb(p, bar)) << x;
                continue;
            }
            // The marker's middle is at 60 + 20 = 80, so white covers 77 to 82; in the second case
            // the bar ends at 79 and three white pixels are compared. A red end is two pixels
            // wide: 10 and 11 on the left, 108 and 109 on the right.
            if (x >= 77 && x < 83)
                EXPECT_TRUE(sameRgb(p, kit::kWhite)) << x;  // the marker at 0.2
            else if ((c.redLeft && x < c.barFrom + 2) || (c.redRight && x > c.barTo - 2))
                EXPECT_TRUE(sameRgb(p, Color(255, 0, 0))) << x;
            else
                EXPECT_TRUE(sameRgb(p, bar)) << x;
        }
        // The bar keeps a pixel of track above and below it.
        EXPECT_TRUE(sameRgb(image.at(c.barTo - 3, 4), kHsTrack));
        EXPECT_TRUE(sameRgb(image.at(c.barTo - 3, 9), kHsTrack));
        // With the display off the track must show again in a column that the bar covered: 86, 76
        // or 106, each right of the handle and clear of the red ends.
        slider->setRangeDisplay(false, 0, 0, 0);
        RenderedImage off(driver, 140, 20);
        EXPECT_TRUE(sameRgb(off.at(c.barTo - 3, row), kHsTrack));
    }
}

TEST_F(HorizSliderTest, CapsWidenTheSliderAndFrameTheTrack)
{
    kit::Frame frame(Rect(0, 0, 200, 30), nullptr, nullptr);
    kit::FrameDriver driver(&frame);
    kit::Bitmap* handle = tktest::makeStrip(10, 14, {kHsHandle}, false);
    kit::Bitmap* track = tktest::makeStrip(100, 6, {kHsTrack}, false);
    kit::Bitmap* cap = tktest::makeStrip(8, 10, {kHsCap}, false);
    // One bitmap serves as both the left and the right cap.
    auto* slider = new HorizSlider(20, 0, nullptr, 1, 0, kit::kRight, 0, nullptr, -1, -1, 0, 0, 0, 100, nullptr,
                                   nullptr, handle, track, false, cap, cap);
    frame.addView(slider);
    // The caps (16) are wider than the handle (10): 16 + 100.
    EXPECT_EQ(slider->getViewSize(), Rect(20, 0, 136, 14));
    // Moves the handle to the right end, away from the left cap and the start of the track, so
    // that the searches below can find both.
    slider->setValue(1.0f);
    RenderedImage image(driver, 200, 30);
    ASSERT_TRUE(image.valid());
    // Half handle is the cap's width: the track runs 28..127, the caps 20..27 and 128..135.
    EXPECT_EQ(image.firstColumnOf(kHsCap, 7), 20);
    EXPECT_EQ(image.firstColumnOf(kHsTrack, 7), 28);
    // The search starts at column 40 because the left cap would otherwise be found first.
    EXPECT_EQ(image.firstColumnOf(kHsCap, 7, 40), 128);
    // The handle's centre at the track's end: left = 20 + 5 + 100 - 8.
    EXPECT_EQ(image.firstColumnOf(kHsHandle, 7), 117);
    handle->forget();
    track->forget();
    cap->forget();
}

TEST_F(HorizSliderTest, TheOverlayFillsUpToTheHandleOrFromTheMiddle)
{
    const Color fill(250, 160, 0);
    kit::Bitmap* handle = tktest::makeStrip(20, 14, {kHsHandle}, false);
    kit::Bitmap* track = tktest::makeStrip(100, 6, {kHsTrack}, false);
    kit::Bitmap* overlay = tktest::makeStrip(100, 4, {fill}, false);
    // At 0.7 the handle's centre is at 80. The fill runs up to it from the view's edge, or from
    // column 10 when it starts half a handle in. In the centred form it lies between the handle's
    // centre and column 60, on whichever side the handle is.
    const struct {
        bool trackCentred;
        bool fromHalfHandle;
        float value;
        std::vector<int> filled;
        std::vector<int> bare;
    } cases[] = {
        // handle centre at 10 + 100 v from the view's left
        {false, false, 0.7f, {0, 5, 40, 65}, {95, 105}},
        {false, true, 0.7f, {10, 40, 65}, {5, 95}},
        {true, false, 0.2f, {45, 55}, {15, 65, 95}},   // from the centre (30) to the middle (60)
        {true, false, 0.9f, {65, 85}, {15, 55}},       // from the middle (60) to the centre (100)
    };
    for (const auto& c : cases) {
        // The slider is drawn straight into a context without a frame. Its view starts at (0, 0),
        // so columns in the context are columns of the slider.
        HorizSlider slider(0, 0, nullptr, 1, 0, kit::kRight, 0, nullptr, -1, -1, 0, 0, 0, 100, nullptr, overlay, handle,
                           track, c.trackCentred, nullptr, nullptr, c.fromHalfHandle);
        slider.setValue(c.value);
        kit::DrawContext context(130, 20);
        slider.draw(&context);
        // The handle is drawn over the fill, so the probes avoid its columns: 70 to 89 at 0.7, 20
        // to 39 at 0.2 and 90 to 109 at 0.9.
        for (int x : c.filled)
            EXPECT_TRUE(sameRgb(context.pixelAt(x, 6), fill)) << c.value << " at " << x;
        for (int x : c.bare)
            EXPECT_FALSE(sameRgb(context.pixelAt(x, 6), fill)) << c.value << " at " << x;
    }
    // Released after the loop, since every case passes the same three bitmaps to a new slider.
    for (kit::Bitmap* b : {handle, track, overlay})
        b->forget();
}

TEST_F(HorizSliderTest, HighlightShowsTheHighlightHandle)
{
    kit::Bitmap* own = tktest::makeStrip(20, 14, {kHsHandle}, false);
    kit::Bitmap* mark = tktest::makeStrip(20, 14, {kHsCap}, false);
    // Without a highlight handle, the built-in handles switch to 8402 or, for effect sliders,
    // 8403, while a handle given as a bitmap stays as it is. A highlight handle passed in is used
    // in place of the built-in one.
    const struct {
        const char* what;
        kit::Bitmap* handle;
        std::int32_t handleId;
        kit::Bitmap* highlightHandle;
        bool effect;
        Color shown;
    } cases[] = {
        {"default handle", nullptr, -1, nullptr, false, picture(8402).color},
        {"effect handle", nullptr, 0, nullptr, true, picture(8403).color},
        {"own handle", own, 0, nullptr, false, kHsHandle},
        {"highlight handle", nullptr, -1, mark, false, kHsCap},
    };
    for (const auto& c : cases) {
        std::unique_ptr<HorizSlider> slider;
        if (c.effect)
            slider.reset(new EffectSlider(0, 0, nullptr, 1, 0, kit::kRight, 0, nullptr, 0, 0, 100));
        else
            slider.reset(new HorizSlider(0, 0, nullptr, 1, 0, kit::kRight, 0, nullptr, c.handleId, -1, 0, 0, 0, 100,
                                         c.highlightHandle, nullptr, c.handle));
        // At 0 the handle covers columns 0 to 19, so the pixel at (5, 7) lies on it.
        slider->setValue(0);
        kit::DrawContext plain(140, 20);
        slider->draw(&plain);
        slider->highlight = 1;
        // A fresh context, so nothing from the first drawing can pass for the highlighted handle.
        kit::DrawContext lit(140, 20);
        slider->draw(&lit);
        EXPECT_TRUE(sameRgb(lit.pixelAt(5, 7), c.shown)) << c.what;
        // The plain drawing must not already show the highlight colour. The case with its own
        // handle is left out because its colour is the same in both states.
        EXPECT_FALSE(c.handle == nullptr && sameRgb(plain.pixelAt(5, 7), c.shown)) << c.what;
    }
    own->forget();
    mark->forget();
}

TEST_F(HorizSliderTest, DragsFromTheHandleWithHintsAndOptionClickOnlyShowsTheHint)
{
    kit::Frame frame(Rect(0, 0, 200, 40), nullptr, nullptr);
    kit::FrameDriver driver(&frame);
    Recorder listener;
    kit::Bitmap* keep[2];
    HorizSlider* slider = makeSlider(10, 10, &listener, 20, 100, 100, keep);
    frame.addView(slider);
    // The handle's left edge is at 10 + 0.2 x 100 = 30, so it covers columns 30 to 49 and a press
    // at 40 hits its centre.
    slider->setValue(0.2f);
    driver.idle();

    // Beside the handle nothing happens.
    EXPECT_EQ(driver.mouseDown(90, 17), kit::kMouseNotHandled);
    driver.mouseUp(90, 17);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.2f);

    // Option-click on the handle: the hint, no movement, no value report.
    listener.calls.clear();
    EXPECT_EQ(driver.mouseDown(40, 17, kit::kLButton | kit::kAlt), kit::kMouseHandledNoMore);
    // Moving over it with option held shows the hint again and does not drag.
    EXPECT_EQ(driver.mouseMoved(70, 17, kit::kLButton | kit::kAlt), kit::kMouseHandledNoMore);
    // One hint comes from the press and one from the move, and nothing else may be reported.
    ASSERT_EQ(listener.calls.size(), 2u);
    for (const auto& call : listener.calls) {
        EXPECT_EQ(call.what, "hint");
        EXPECT_EQ(call.control, slider);
        EXPECT_FALSE(call.keep);
    }
    EXPECT_FLOAT_EQ(slider->getValue(), 0.2f);
    RenderedImage still(driver, 200, 40);
    // The value could be right while the drawing is not, so the handle's place is checked in the
    // picture too.
    EXPECT_EQ(still.firstColumnOf(kHsHandle, 17), 30);

    // A whole drag: the hint stays while dragging, the handle follows the mouse.
    listener.calls.clear();
    // The press opens the drag: the control counts as not released, the current value is reported
    // first, and the last report is a hint that stays up.
    ASSERT_EQ(driver.mouseDown(40, 17), kit::kMouseHandled);
    EXPECT_EQ(slider->getReleased(), 0);
    ASSERT_GE(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls.front().what, "changed");
    EXPECT_EQ(listener.calls.back().what, "hint");
    EXPECT_TRUE(listener.calls.back().keep);
    for (int dx : {5, 17, 33, 60, 80}) {
        driver.mouseMoved(40 + dx, 17);
        // A move of 80 takes the value from 0.2 to the end of the track; the limit of 1 keeps
        // rounding from asking for more.
        const float v = std::min(1.0f, 0.2f + dx / 100.0f);
        EXPECT_NEAR(listener.changedValues().back(), v, 1e-5) << dx;
        RenderedImage image(driver, 200, 40);
        // The added 0.001 keeps a float that lands just below a whole number from being cut to the
        // pixel before it; at a move of 33 the edge is at 10 + 53 = 63.
        EXPECT_EQ(image.firstColumnOf(kHsHandle, 17), int(10 + v * 100 + 0.001f)) << dx;
    }
    listener.calls.clear();
    // Released where the last move ended, so the closing report carries no further change of
    // position.
    driver.mouseUp(120, 17);
    EXPECT_EQ(slider->getReleased(), 1);
    std::vector<std::string> order;
    for (const auto& call : listener.calls)
        order.push_back(call.what);
    // The value once more, the hint hidden, then the end of the edit.
    EXPECT_EQ(order, (std::vector<std::string>{"changed", "hint", "end"}));
    // A hint call with a null control is the one that hides the hint.
    EXPECT_EQ(listener.calls[1].control, nullptr);

    // The wheel shows the hint and steps by 0.01; keys are left to others.
    listener.calls.clear();
    // Puts the handle at columns 60 to 79, under the wheel event at 70.
    slider->setValue(0.5f);
    EXPECT_TRUE(driver.wheel(70, 17, 1));
    EXPECT_NEAR(slider->getValue(), 0.51f, 1e-6);
    EXPECT_EQ(listener.calls.front().what, "hint");
    kit::KeyCode key;
    key.virtualKey = kit::kKeyRight;
    frame.setFocusView(slider);
    // The key is handed straight to the slider, so the result is its own answer and not that of a
    // view the frame might try next.
    EXPECT_EQ(slider->onKeyDown(key), kit::kKeyNotHandled);
    EXPECT_NEAR(slider->getValue(), 0.51f, 1e-6);
}

TEST_F(HorizSliderTest, MarkerAndSettingAreKeptForTheOwner)
{
    HorizSlider slider(0, 0, nullptr, 1, 0, kit::kRight, 77, nullptr, -1, -1, 0, 0, 0, 100);
    EXPECT_EQ(slider.getSetting(), 77);
    // Cleared first, so that the dirty state checked at the end can be put down to setMarker().
    slider.setDirty(false);
    // Goes through the base class, as code that knows just the marker interface would.
    SliderMarker& marker = slider;
    marker.setMarker(12);
    EXPECT_EQ(slider.getMarker(), 12);
    EXPECT_TRUE(slider.isDirty());
}
