// Snap points, response curves and the bar slider, driven by whole drags injected into
// a frame; what the handle shows is read off the frame's pixels.
#include "CurvePointList.h"
#include "FloatArray.h"
#include "HorizSlider.h"
#include "KitTestSupport.h"
#include "SliderTestSupport.h"
#include "SnapAndCurves.h"
#include "ToolkitTestSupport.h"

#include "Frame.h"
#include "FrameDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using kit::Color;
using kit::Rect;
using slidertest::Recorder;

namespace {

const Color kHandle(220, 30, 30);
const Color kTrack(30, 30, 220);

// A slider at (10, 10) with a 20 x 14 handle and a track of `span`, in a frame.
struct SliderInFrame {
    explicit SliderInFrame(double span, double width = 300)
        : frame(Rect(0, 0, width, 40), nullptr, nullptr), driver(&frame)
    {
        handle = tktest::makeStrip(20, 14, {kHandle}, false);
        track = tktest::makeStrip(int(span), 6, {kTrack}, false);
        slider = new HorizSlider(10, 10, &listener, 7, 0, kit::kRight, 0, nullptr, -1, -1, 0, 0, 0, span, nullptr,
                                 nullptr, handle, track);
        frame.addView(slider);
    }
    ~SliderInFrame()
    {
        handle->forget();
        track->forget();
    }
    // The shown handle's left edge (frame pixels) in the handle's middle row.
    int shownHandleLeft() { return firstHandleColumn(driver); }
    static int firstHandleColumn(kit::FrameDriver& d)
    {
        for (int x = 0; x < 400; ++x)
            if (slidertest::sameRgb(d.pixelAt(x, 12), kHandle) && d.pixelAt(x, 12).alpha == 255)
                return x;
        return -1;
    }
    // The handle's centre for the stored position, in frame units.
    double handleCentre() const { return 10 + slider->handleLeft() + 10; }

    kit::Frame frame;
    kit::FrameDriver driver;
    Recorder listener;
    kit::Bitmap* handle;
    kit::Bitmap* track;
    HorizSlider* slider;
};

// The value the slider's drag gives after `pixels` moved from the start value.
float dragValue(float start, int pixels, double span)
{
    return start + float(pixels / span);
}

} // namespace

TEST(SnapPoints, CaptureModeCatchesTheCentreWhileDraggingUnlessShiftIsHeld)
{
    kittest::KitScope scope;
    // 250 units of travel: steps of 0.004 that never land on the capture range's edges.
    SliderInFrame s(250);
    addSnapPoint(s.slider, 0.5f);
    SliderSnapRecord* record = snapRecordOf(s.slider);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mode, 0);
    EXPECT_FLOAT_EQ(record->captureDistance, 0.01f);
    s.slider->setValue(0.3f);
    s.frame.drawAll();
    s.driver.idle();

    const double grab = s.handleCentre();
    ASSERT_EQ(s.driver.mouseDown(grab, 17), kit::kMouseHandled);
    EXPECT_EQ(s.slider->getListener(), record);
    bool left = false;
    bool sawCaught = false;
    for (int k = 1; k <= 65; ++k) {
        const std::size_t before = s.listener.calls.size();
        s.driver.mouseMoved(grab + k, 17);
        const float u = dragValue(0.3f, k, 250);
        ASSERT_GT(s.listener.calls.size(), before) << k;
        const float reported = s.listener.changedValues().back();
        float expected = u;
        if (u > 0.49f && u < 0.51f) {
            expected = 0.5f;
            sawCaught = true;
        } else if (sawCaught && !left) {
            expected = 0.5f;  // the first move out of the range still shows the point
            left = true;
        }
        EXPECT_NEAR(reported, expected, 1e-5) << "move " << k << " at " << u;
        // The screen shows what was reported; the drag goes on from the mouse.
        EXPECT_EQ(s.shownHandleLeft(), int(std::lround(10 + 250 * double(expected)))) << k;
        EXPECT_NEAR(s.slider->getValue(), u, 1e-5) << k;
        EXPECT_EQ(s.slider->getListener(), record);
    }
    EXPECT_TRUE(sawCaught);
    EXPECT_TRUE(left);

    // Back into the range and let go there: the control keeps the point.
    s.driver.mouseMoved(grab + 50, 17);  // 0.5 exactly: caught again
    s.driver.mouseMoved(grab + 51, 17);  // 0.504
    s.driver.mouseUp(grab + 51, 17);
    EXPECT_EQ(s.slider->getListener(), &s.listener);
    EXPECT_FLOAT_EQ(s.slider->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(s.listener.changedValues().back(), 0.5f);
    EXPECT_EQ(s.slider->getReleased(), 1);

    // With shift every value passes: a fine drag from 0.48 to 0.52.
    s.listener.calls.clear();
    s.slider->setValue(0.48f);
    s.driver.idle();
    const double grab2 = s.handleCentre();
    const std::int32_t shifted = kit::kLButton | kit::kShift;
    ASSERT_EQ(s.driver.mouseDown(grab2, 17, shifted), kit::kMouseHandled);
    for (int k = 1; k <= 100; ++k) {
        s.driver.mouseMoved(grab2 + k, 17, shifted);
        const float u = 0.48f + float(k / 250.0 / 10.0);
        EXPECT_NEAR(s.listener.changedValues().back(), u, 1e-5) << k;
    }
    EXPECT_EQ(record->state, SliderSnapRecord::kBypassed);
    s.driver.mouseUp(grab2 + 100, 17, shifted);
    EXPECT_NEAR(s.slider->getValue(), 0.52f, 1e-5);
    EXPECT_EQ(s.slider->getListener(), &s.listener);
}

TEST(SnapPoints, NearestModeSnapsToTheClosestPoint)
{
    const struct {
        std::vector<float> points;
        float value;
        float expected;
    } cases[] = {
        {{0, 1}, 0.4f, 0},      {{0, 1}, 0.6f, 1},        {{0, 1}, 0.5f, 1},
        {{0.3f}, 0.9f, 0.3f},   {{0, 0.25f, 0.5f, 0.75f, 1}, 0.3f, 0.25f},
        {{0, 0.25f, 0.5f, 0.75f, 1}, 0.38f, 0.5f},        {{0, 0.25f, 0.5f, 0.75f, 1}, 0.9f, 1},
        {{0, 0.25f, 0.5f, 0.75f, 1}, 0.125f, 0.25f},      {{0, 0.25f, 0.5f, 0.75f, 1}, 0.1f, 0},
    };
    for (const auto& c : cases) {
        Recorder listener;
        kit::Bitmap* handle = tktest::makeStrip(20, 14, {kHandle}, false);
        HorizSlider slider(0, 0, &listener, 1, 0, kit::kRight, 0, nullptr, -1, -1, 0, 0, 0, 100, nullptr, nullptr,
                           handle, handle);
        for (float p : c.points)
            addSnapPoint(&slider, p);
        setSnapMode(&slider, 1);
        SliderSnapRecord* record = snapRecordOf(&slider);
        record->engage(&slider);
        ASSERT_EQ(slider.getListener(), record);
        slider.setValue(c.value);
        record->valueChanged(nullptr, &slider);
        ASSERT_EQ(listener.changedValues().size(), 1u);
        EXPECT_FLOAT_EQ(listener.changedValues()[0], c.expected) << c.value;
        // The control goes on from its own value until the release.
        EXPECT_FLOAT_EQ(slider.getValue(), c.value);
        record->release(&slider);
        EXPECT_EQ(slider.getListener(), &listener);
        EXPECT_FLOAT_EQ(slider.getValue(), c.expected);
        handle->forget();
    }
}

TEST(SnapPoints, ARecordWithoutPointsNeverStandsIn)
{
    Recorder listener;
    kit::Bitmap* handle = tktest::makeStrip(20, 14, {kHandle}, false);
    HorizSlider slider(0, 0, &listener, 1, 0, kit::kRight, 0, nullptr, -1, -1, 0, 0, 0, 100, nullptr, nullptr, handle,
                       handle);
    setSnapMode(&slider, 0);
    SliderSnapRecord* record = snapRecordOf(&slider);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pointCount(), 0);
    record->engage(&slider);
    EXPECT_EQ(slider.getListener(), &listener);
    addSnapPoint(&slider, 0.2f);
    addSnapPoint(&slider, 0.7f);
    EXPECT_EQ(snapRecordOf(&slider), record);  // one record gathers the points
    EXPECT_EQ(record->pointCount(), 2);
    EXPECT_FLOAT_EQ(record->pointAt(1), 0.7f);
    // Not engaged: the record passes nothing on.
    record->valueChanged(nullptr, &slider);
    EXPECT_TRUE(listener.calls.empty());
    handle->forget();
}

TEST(ResponseCurves, PresetsMapPositionAndValue)
{
    kit::Bitmap* handle = tktest::makeStrip(20, 14, {kHandle}, false);
    HorizSlider slider(0, 0, nullptr, 1, 0, kit::kRight, 0, nullptr, -1, -1, 0, 0, 0, 100, nullptr, nullptr, handle,
                       handle);
    EXPECT_FLOAT_EQ(applyResponseCurve(&slider, 0.37f), 0.37f);
    const struct {
        std::int32_t preset;
        int points;
        float x;
        float y;
    } cases[] = {
        {1, 11, 0.37f, 0.37f}, {2, 11, 0.5f, 0.31623f}, {2, 11, 0.95f, 0.905f},
        {3, 7, 0.15f, 0.3f},   {3, 7, 0.5f, 0.5f},       {9, 2, 0.42f, 0.42f},
    };
    for (const auto& c : cases) {
        setResponseCurve(&slider, c.preset);
        CurvePointList* curve = responseCurveOf(&slider);
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->pointCount(), c.points) << c.preset;
        EXPECT_TRUE(curve->keepYMonotonic && curve->keepXOrdered && curve->pinEnds);
        EXPECT_NEAR(applyResponseCurve(&slider, c.x), c.y, 1e-5) << c.preset << " " << c.x;
        // Setting the curve's value puts the handle at its position.
        slider.setValue(c.y);
        EXPECT_NEAR(slider.handleLeft(), 10 + 100 * double(c.x) - 10, 1e-3) << c.preset;
        EXPECT_NEAR(slider.getValue(), c.y, 1e-5);
    }
    handle->forget();
}

TEST(ResponseCurves, ACustomCurveIsStoredAsPositionAndReadAsValue)
{
    kittest::KitScope scope;
    SliderInFrame s(100, 200);
    auto* curve = new CurvePointList();
    curve->addPoint(0, 0);
    curve->addPoint(0.5f, 0.25f);
    curve->addPoint(1, 1);
    ASSERT_TRUE(attachResponseCurve(s.slider, curve));
    EXPECT_EQ(responseCurveOf(s.slider), curve);
    s.slider->setValue(0.25f);
    EXPECT_FLOAT_EQ(s.slider->getValue(), 0.25f);
    EXPECT_DOUBLE_EQ(s.slider->handleLeft(), 50);  // stored 0.5
    s.frame.drawAll();
    s.driver.idle();
    EXPECT_EQ(s.shownHandleLeft(), 10 + 50);
    s.slider->setDefaultValue(0.0625f);
    EXPECT_FLOAT_EQ(s.slider->getDefaultValue(), 0.0625f);
    s.slider->setOldValue(0.25f);
    EXPECT_FLOAT_EQ(s.slider->getOldValue(), 0.25f);

    // A drag moves the position linearly; the listener hears the curve's value.
    s.driver.mouseDown(s.handleCentre(), 17);
    s.driver.mouseMoved(s.handleCentre() + 25, 17);  // position 0.75
    EXPECT_NEAR(s.listener.changedValues().back(), 0.625f, 1e-5);
    s.driver.mouseUp(s.handleCentre(), 17);

    // A command-click returns to the default value through the curve.
    s.driver.idle();
    s.driver.mouseDown(10 + 10 + 75, 17, kit::kDefaultValueClick);
    EXPECT_FLOAT_EQ(s.slider->getValue(), 0.0625f);
    EXPECT_DOUBLE_EQ(s.slider->handleLeft(), 12.5);
}

// A curve that cannot map would store the "no value" marker or divide by zero on the
// next drag: it is refused, and the control keeps mapping as before.
TEST(ResponseCurves, CurvesThatCannotMapAreRefused)
{
    kittest::KitScope scope;
    auto single = [] {
        auto* c = new CurvePointList();
        c->addPoint(0.5f, 0.5f);
        return c;
    };
    auto flatX = [] {
        auto* c = new CurvePointList();
        c->addPoint(0, 0);
        c->addPoint(0.5f, 0.2f);
        c->addPoint(0.5f, 0.8f);
        c->addPoint(1, 1);
        return c;
    };
    auto falling = [] {
        auto* c = new CurvePointList();
        c->addPoint(1, 0);
        c->addPoint(0, 1);
        return c;
    };
    for (auto make : {+single, +flatX, +falling, +[] { return new CurvePointList(); }}) {
        SliderInFrame s(100, 200);
        std::unique_ptr<CurvePointList> refused(make());
        EXPECT_FALSE(attachResponseCurve(s.slider, refused.get()));
        EXPECT_EQ(responseCurveOf(s.slider), nullptr);
        s.slider->setValue(0.25f);
        EXPECT_DOUBLE_EQ(s.slider->handleLeft(), 25);
        EXPECT_FLOAT_EQ(s.slider->getValue(), 0.25f);
        // The drag stays linear and finite.
        s.driver.mouseDown(s.handleCentre(), 17);
        s.driver.mouseMoved(s.handleCentre() + 10, 17);
        s.driver.mouseUp(s.handleCentre() + 10, 17);
        EXPECT_NEAR(s.listener.changedValues().back(), 0.35f, 1e-5);
    }
    // A curve already attached stays when a broken one is offered.
    SliderInFrame s(100, 200);
    setResponseCurve(s.slider, 2);
    CurvePointList* kept = responseCurveOf(s.slider);
    std::unique_ptr<CurvePointList> refused(single());
    EXPECT_FALSE(attachResponseCurve(s.slider, refused.get()));
    EXPECT_EQ(responseCurveOf(s.slider), kept);
    EXPECT_NEAR(applyResponseCurve(s.slider, 0.5f), 0.31623f, 1e-5);
}

TEST(BarSlider, FillsItsWidthTimesTheValue)
{
    const Color blue(0, 90, 250);
    const struct {
        float value;
        int filled;
    } cases[] = {{0.25f, 25}, {0.0f, 0}, {0.999f, 99}, {1.0f, 100}, {0.5f, 50}};
    for (const auto& c : cases) {
        Recorder listener;
        BarSlider bar(10, 5, 100, 10, &listener, blue, 3);
        EXPECT_EQ(bar.getViewSize(), Rect(10, 5, 110, 15));
        EXPECT_FLOAT_EQ(bar.getWheelInc(), 0.005f);
        bar.setValue(c.value);
        kit::DrawContext context(130, 20);
        context.setAntialias(false);
        bar.draw(&context);
        // Inside the outline, a middle row is filled from the left edge on.
        int filled = 0;
        for (int x = 11; x < 109; ++x)
            filled += slidertest::sameRgb(context.pixelAt(x, 10), blue) && context.pixelAt(x, 10).alpha == 255;
        // The left column of the fill lies under the outline.
        const int expectedInside = std::max(0, std::min(c.filled, 99) - 1);
        EXPECT_EQ(filled, expectedInside) << c.value;
        // The outline is drawn whatever the value.
        EXPECT_TRUE(slidertest::sameRgb(context.pixelAt(60, 5), blue));
        EXPECT_TRUE(slidertest::sameRgb(context.pixelAt(109, 10), blue));
        EXPECT_EQ(context.pixelAt(60, 2).alpha, 0);
    }
}
