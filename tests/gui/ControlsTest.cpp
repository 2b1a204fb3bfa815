// The value controls: buttons, switches, sliders, the film knob and the movie bitmap,
// driven by injected mouse events in a frame, and their pictures compared with ones
// composed by ImageMagick from the generated bitmaps.
#include "Bitmap.h"
#include "Control.h"
#include "DrawContext.h"
#include "FilmKnob.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "Slider.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace kit;
using kittest::KitScope;

namespace {

// Counts the listener's calls and keeps the values it was told.
class Recorder : public ControlListener {
public:
    void valueChanged(DrawContext* context, Control* control) override
    {
        EXPECT_EQ(context, nullptr);
        values.push_back(control->getValue());
        log.push_back("changed");
    }
    void controlBeginEdit(DrawContext*, Control*) override { log.push_back("begin"); }
    void controlEndEdit(DrawContext*, Control*) override { log.push_back("end"); }
    int changes() const { return int(values.size()); }
    std::vector<float> values;
    std::vector<std::string> log;
};

class Gestures : public EditGestureListener {
public:
    void beginEdit(std::int32_t tag) override { log.push_back("begin " + std::to_string(tag)); }
    void endEdit(std::int32_t tag) override { log.push_back("end " + std::to_string(tag)); }
    std::vector<std::string> log;
};

struct Bitmaps {
    Bitmaps() : film(new Bitmap(2033)), handle(new Bitmap(2045)), track(new Bitmap(2047)), strip(new Bitmap(8203)),
                kick(new Bitmap(5011)) {}
    ~Bitmaps()
    {
        for (Bitmap* b : {film, handle, track, strip, kick})
            b->forget();
    }
    Bitmap* film;
    Bitmap* handle;
    Bitmap* track;
    Bitmap* strip;
    Bitmap* kick;
};

// Compares a rectangle of two RGBA pictures of one width, channel by channel.
int differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width,
                    const Rect& r, int tolerance = 2)
{
    int bad = 0;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) {
            const std::size_t i = (std::size_t(y) * width + x) * 4;
            for (int k = 0; k < 4; ++k)
                if (std::abs(int(a[i + k]) - int(b[i + k])) > tolerance) {
                    ++bad;
                    break;
                }
        }
    return bad;
}

} // namespace

TEST(Switch, PictureIsRoundedFromTheValueAndClicksPickPositions)
{
    KitScope scope;
    Bitmaps bm;
    Recorder rec;
    Frame frame(Rect(0, 0, 200, 100), nullptr, nullptr);
    // Three pictures of 14 x 14; the switch is 90 wide so that thirds are whole units.
    auto* sw = new Switch(Rect(10, 10, 100, 24), &rec, 3, 3, 14, 3, bm.strip, true);
    frame.addView(sw);
    sw->setValue(0.5f);
    EXPECT_EQ(sw->pictureIndex(), 1);
    sw->setValue(0.8f);
    EXPECT_EQ(sw->pictureIndex(), 2);
    sw->setValue(0.2f);
    EXPECT_EQ(sw->pictureIndex(), 0);
    FrameDriver driver(&frame);
    // Two thirds of the width: the last state.
    driver.click(10 + 60, 15);
    EXPECT_FLOAT_EQ(sw->getValue(), 1.0f);
    EXPECT_EQ(rec.changes(), 1);
    driver.click(10 + 59, 15);
    EXPECT_FLOAT_EQ(sw->getValue(), 0.5f);
    driver.click(10 + 29, 15);
    EXPECT_FLOAT_EQ(sw->getValue(), 0.0f);
    // Dragging follows the mouse; once drawn, clicking the state it already has tells nobody.
    driver.idle();
    const int before = rec.changes();
    driver.click(12, 15);
    EXPECT_EQ(rec.changes(), before);
    driver.drag(12, 15, 95, 15, 4);
    EXPECT_FLOAT_EQ(sw->getValue(), 1.0f);
    // A vertical switch picks by height.
    auto* vs = new Switch(Rect(150, 0, 164, 42), &rec, 4, 3, 14, 3, bm.strip, false);
    frame.addView(vs);
    driver.click(155, 30);
    EXPECT_FLOAT_EQ(vs->getValue(), 1.0f);
    driver.click(155, 20);
    EXPECT_FLOAT_EQ(vs->getValue(), 0.5f);
    // The right button alone does nothing.
    EXPECT_EQ(driver.mouseDown(155, 2, kRButton), kMouseNotHandled);
}

TEST(Slider, DragMovesByDistanceOverRangeAndShiftIsTenTimesFiner)
{
    KitScope scope;
    Bitmaps bm;
    Recorder rec;
    Gestures gestures;
    Frame frame(Rect(0, 0, 300, 100), nullptr, nullptr);
    frame.setEditListener(&gestures);
    // Handle 20 wide, travel 100 from x = 10: the view is 120 wide.
    auto* s = new HorizontalSlider(Rect(10, 20, 130, 34), &rec, 9, 10, 110, bm.handle, bm.track);
    s->setFreeClick(false);
    frame.addView(s);
    s->setValue(0.2f);
    EXPECT_EQ(s->handleRect(), Rect(30, 20, 50, 34));
    FrameDriver driver(&frame);
    driver.drag(40, 27, 90, 27, 5);
    EXPECT_NEAR(s->getValue(), 0.7f, 1e-6);
    EXPECT_EQ(gestures.log, (std::vector<std::string>{"begin 9", "end 9"}));
    // With shift: 50 units move it by 0.05.
    s->setValue(0.2f);
    driver.drag(40, 27, 90, 27, 5, kLButton | kShift);
    EXPECT_NEAR(s->getValue(), 0.25f, 1e-6);
    // Shift pressed halfway: the finer drag starts where the mouse is then.
    s->setValue(0.2f);
    driver.mouseDown(40, 27);
    driver.mouseMoved(60, 27);
    EXPECT_NEAR(s->getValue(), 0.4f, 1e-6);
    driver.mouseMoved(60, 27, kLButton | kShift);
    driver.mouseMoved(80, 27, kLButton | kShift);
    EXPECT_NEAR(s->getValue(), 0.42f, 1e-6);
    driver.mouseUp(80, 27, kLButton | kShift);
    // A click off the handle with free click off: no jump, not taken.
    s->setValue(0.2f);
    const int told = rec.changes();
    EXPECT_EQ(driver.mouseDown(110, 27), kMouseNotHandled);
    driver.mouseMoved(115, 27);
    driver.mouseUp(115, 27);
    EXPECT_FLOAT_EQ(s->getValue(), 0.2f);
    EXPECT_EQ(rec.changes(), told);
    // With free click the handle's centre jumps under the mouse.
    s->setFreeClick(true);
    driver.click(10 + 9 + 80, 27);
    EXPECT_NEAR(s->getValue(), 0.8f, 0.011);
    // The value never leaves 0..1.
    driver.drag(100, 27, 400, 27, 3);
    EXPECT_FLOAT_EQ(s->getValue(), 1.0f);
}

TEST(Slider, GrowLeftAndBottomStylesReverseTheTravel)
{
    KitScope scope;
    Bitmaps bm;
    Recorder rec;
    Frame frame(Rect(0, 0, 300, 300), nullptr, nullptr);
    auto* left = new HorizontalSlider(Rect(0, 0, 120, 14), &rec, 1, 0, 100, bm.handle, nullptr, Point(), kLeft);
    left->setValue(0.25f);
    EXPECT_EQ(left->handleRect().left, 75);
    // Vertical: value 1 at the top by default, at the bottom with the bottom style.
    auto* up = new VerticalSlider(Rect(200, 0, 220, 114), &rec, 2, 0, 100, bm.handle, nullptr);
    up->setValue(1.0f);
    EXPECT_EQ(up->handleRect().top, 0);
    auto* down = new VerticalSlider(Rect(250, 0, 270, 114), &rec, 3, 0, 100, bm.handle, nullptr, Point(), kBottom);
    down->setValue(1.0f);
    EXPECT_EQ(down->handleRect().top, 100);
    frame.addView(left);
    frame.addView(up);
    frame.addView(down);
    FrameDriver driver(&frame);
    up->setFreeClick(false);
    up->setValue(0.5f);
    driver.drag(205, 55, 205, 25, 3);  // 30 units up
    EXPECT_NEAR(up->getValue(), 0.8f, 1e-6);
    // Wheel: the increment per step, finer with shift.
    up->setWheelInc(0.01f);
    driver.wheel(205, 20, 2.0f);
    EXPECT_NEAR(up->getValue(), 0.82f, 1e-6);
    driver.wheel(205, 20, 1.0f, kShift);
    EXPECT_NEAR(up->getValue(), 0.821f, 1e-6);
    // Minimum position: the handle is never drawn before it.
    EXPECT_EQ(left->getMinHandlePosition(), 0);
    left->setMinHandlePosition(30);
    EXPECT_EQ(left->getMinHandlePosition(), 30);
    EXPECT_EQ(left->getHandleRange(), 100);
}

TEST(FilmKnob, ShowsTheRoundedFrameAndDragsLinearOrCircular)
{
    KitScope scope;
    Bitmaps bm;
    Recorder rec;
    Frame frame(Rect(0, 0, 200, 200), nullptr, nullptr);
    auto* knob = new FilmKnob(Rect(50, 50, 90, 90), &rec, 4, 61, 40, bm.film);
    frame.addView(knob);
    knob->setValue(0.5f);
    EXPECT_EQ(knob->frameIndex(), 30);
    knob->setValue(1.0f);
    EXPECT_EQ(knob->frameIndex(), 60);
    knob->setValue(0.0f);
    EXPECT_EQ(knob->frameIndex(), 0);

    FrameDriver driver(&frame);
    // Linear: 200 units for the whole range, up or right raising it.
    setKnobMode(KnobMode::Linear);
    knob->setValue(0.5f);
    driver.drag(70, 70, 70, 30, 4);
    EXPECT_NEAR(knob->getValue(), 0.7f, 1e-6);
    driver.drag(70, 70, 90, 70, 4);
    EXPECT_NEAR(knob->getValue(), 0.8f, 1e-6);
    knob->setZoomFactor(10);
    driver.drag(70, 70, 70, 30, 4, kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 0.82f, 1e-5);
    // Alt swaps to circular: the value follows the pointer's angle around the centre.
    knob->setValue(0.5f);
    EXPECT_EQ(driver.mouseDown(70, 52, kLButton | kAlt), kMouseHandled);  // straight up: 0.5
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-6);
    driver.mouseMoved(100, 70, kLButton | kAlt);  // right: 225 of 270 degrees
    EXPECT_NEAR(knob->getValue(), 225.0f / 270.0f, 1e-5);
    driver.mouseMoved(70 + 30, 70 + 30, kLButton | kAlt);  // lower right: the end
    EXPECT_NEAR(knob->getValue(), 1.0f, 1e-6);
    driver.mouseMoved(70 - 30, 70 + 30, kLButton | kAlt);  // across the dead zone: stays
    EXPECT_NEAR(knob->getValue(), 1.0f, 1e-6);
    driver.mouseUp(70 - 30, 70 + 30, kLButton | kAlt);
    // In circular mode a click at the pointer's angle takes it.
    setKnobMode(KnobMode::Circular);
    knob->setValue(0.3f);
    driver.mouseDown(50, 70);  // left: 45 of 270 degrees
    EXPECT_NEAR(knob->getValue(), 45.0f / 270.0f, 1e-5);
    driver.mouseMoved(70, 40);
    EXPECT_NEAR(knob->getValue(), 0.5f, 1e-6);
    driver.mouseUp(70, 40);
    // The same function serves callers that want a value for a point.
    EXPECT_NEAR(knob->valueFromPoint(Point(70, 90 + 10)), 1.0f, 1e-6);
    EXPECT_NEAR(knob->valueFromPoint(Point(69, 100)), 0.0f, 1e-6);
    EXPECT_NEAR(knob->valueFromPoint(Point(40, 40)), 90.0f / 270.0f, 1e-5);
    // Wheel steps by the increment.
    knob->setValue(0.5f);
    knob->setWheelInc(0.05f);
    driver.wheel(70, 70, -2.0f);
    EXPECT_NEAR(knob->getValue(), 0.4f, 1e-6);
}

TEST(Controls, TheDefaultValueClickSetsTheDefaultAndReportsOnce)
{
    KitScope scope;
    Bitmaps bm;
    setKnobMode(KnobMode::Linear);
    struct Case {
        const char* name;
        std::function<Control*(Recorder*)> make;
        double x, y;  // a place on the control away from its default state
    };
    const Case cases[] = {
        {"horizontal switch", [&](Recorder* r) { return new Switch(Rect(0, 0, 90, 14), r, 1, 3, 14, 3, bm.strip, true); }, 85, 5},
        {"vertical switch", [&](Recorder* r) { return new Switch(Rect(0, 0, 14, 42), r, 1, 3, 14, 3, bm.strip, false); }, 5, 40},
        {"slider", [&](Recorder* r) {
             auto* s = new HorizontalSlider(Rect(0, 0, 120, 14), r, 1, 0, 100, bm.handle, bm.track);
             s->setFreeClick(false);
             return s;
         }, 95, 5},
        {"film knob", [&](Recorder* r) { return new FilmKnob(Rect(0, 0, 40, 40), r, 1, 61, 40, bm.film); }, 20, 20},
    };
    for (const Case& k : cases) {
        Recorder rec;
        Frame frame(Rect(0, 0, 200, 100), nullptr, nullptr);
        Control* c = k.make(&rec);
        frame.addView(c);
        c->setDefaultValue(0.5f);
        c->setValue(1.0f);
        FrameDriver driver(&frame);
        driver.click(k.x, k.y, kLButton | kCommand);
        EXPECT_FLOAT_EQ(c->getValue(), 0.5f) << k.name;
        EXPECT_EQ(rec.changes(), 1) << k.name;
        EXPECT_EQ(rec.log, (std::vector<std::string>{"begin", "changed", "end"})) << k.name;
        // A plain left click does not go back to the default.
        c->setValue(1.0f);
        rec.values.clear();
        driver.click(k.x, k.y, kLButton);
        EXPECT_FLOAT_EQ(c->getValue(), 1.0f) << k.name;
        // Command with another button is no default click either.
        driver.click(k.x, k.y, kLButton | kCommand | kShift);
        EXPECT_NE(c->getValue(), 0.5f) << k.name;
    }
    setKnobMode(KnobMode::Circular);
}

TEST(Buttons, OnOffTogglesAndKickIsPressedWhileHeld)
{
    KitScope scope;
    Bitmaps bm;
    Recorder rec;
    Gestures gestures;
    Frame frame(Rect(0, 0, 100, 100), nullptr, nullptr);
    frame.setEditListener(&gestures);
    auto* onoff = new OnOffButton(Rect(0, 0, 12, 8), &rec, 7, bm.kick);
    auto* kick = new KickButton(Rect(50, 0, 62, 8), &rec, 8, 8, bm.kick);
    frame.addView(onoff);
    frame.addView(kick);
    FrameDriver driver(&frame);
    driver.click(5, 5);
    EXPECT_FLOAT_EQ(onoff->getValue(), 1.0f);
    driver.click(5, 5);
    EXPECT_FLOAT_EQ(onoff->getValue(), 0.0f);
    EXPECT_EQ(driver.mouseDown(5, 5, kRButton), kMouseNotHandled);
    EXPECT_EQ(rec.values, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(gestures.log, (std::vector<std::string>{"begin 7", "end 7", "begin 7", "end 7"}));
    rec.values.clear();
    gestures.log.clear();
    driver.mouseDown(55, 4);
    EXPECT_FLOAT_EQ(kick->getValue(), 1.0f);
    driver.mouseMoved(80, 4);  // off the button: released
    EXPECT_FLOAT_EQ(kick->getValue(), 0.0f);
    driver.mouseMoved(56, 4);
    driver.mouseUp(56, 4);
    EXPECT_FLOAT_EQ(kick->getValue(), 0.0f);
    EXPECT_EQ(rec.values, (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(gestures.log, (std::vector<std::string>{"begin 8", "end 8"}));
}

TEST(Controls, ValueChangesAreRedrawnAtIdleAndDumped)
{
    KitScope scope;
    Bitmaps bm;
    Frame frame(Rect(0, 0, 100, 100), nullptr, nullptr);
    auto* movie = new MovieBitmap(Rect(0, 0, 14, 14), nullptr, -3, 3, 14, bm.strip);
    frame.addView(movie);
    EXPECT_EQ(movie->viewKind, 2);
    EXPECT_EQ(Control(Rect(), nullptr, 5).viewKind, 0);
    frame.idle();
    EXPECT_EQ(frame.countDirtyViews(), 0);
    movie->setValue(1.0f);
    EXPECT_EQ(movie->pictureIndex(), 2);
    EXPECT_EQ(frame.countDirtyViews(), 1);
    frame.idle();
    EXPECT_EQ(movie->drawCount(), 2u);
    EXPECT_EQ(frame.getBackingContext()->pixelAt(2, 7), bm.strip->pixelAt(2, 28 + 7));
    EXPECT_NE(frame.dumpTree().find("MovieBitmap (0, 0, 14, 14) tag=-3 value=1"), std::string::npos)
        << frame.dumpTree();
    // Bounce keeps the value inside its range; choices are 0 unless a control says so.
    movie->setValue(1.5f);
    EXPECT_TRUE(movie->bounceValue());
    EXPECT_FLOAT_EQ(movie->getValue(), 1.0f);
    EXPECT_FALSE(movie->bounceValue());
    char text[32] = "untouched";
    EXPECT_EQ(movie->getChoiceCount(text), 0);
    EXPECT_STREQ(text, "untouched");
}

// The frame's picture of a knob, a switch and a slider against the same bitmaps laid
// out by ImageMagick.
TEST(Controls, RenderedControlsMatchAPictureComposedFromTheBitmaps)
{
    KitScope scope;
    Bitmaps bm;
    Frame frame(Rect(0, 0, 200, 100), nullptr, nullptr);
    frame.setBackColor(Color(30, 30, 30));
    auto* knob = new FilmKnob(Rect(10, 10, 50, 50), nullptr, 1, 61, 40, bm.film);
    auto* sw = new Switch(Rect(70, 10, 84, 24), nullptr, 2, 3, 14, 3, bm.strip, true);
    auto* slider = new HorizontalSlider(Rect(60, 60, 180, 74), nullptr, 3, 60, 160, bm.handle, nullptr);
    frame.addView(knob);
    frame.addView(sw);
    frame.addView(slider);
    knob->setValue(0.5f);  // frame 30
    sw->setValue(0.8f);    // picture 2
    slider->setValue(0.37f);  // handle left at 60 + 37
    const std::string dir = brastel::test::makeTempDir("compose");
    FrameDriver driver(&frame);
    ASSERT_TRUE(driver.renderToPng(dir + "/frame.png"));
    const std::string res = kittest::builtResources();
    const std::string compose =
        "/usr/bin/convert -size 200x100 xc:'rgb(30,30,30)' "
        "\\( " + res + "/bmp02033.png -crop 40x40+0+1200 +repage \\) -geometry +10+10 -composite "
        "\\( " + res + "/bmp08203.png -crop 14x14+0+28 +repage \\) -geometry +70+10 -composite "
        "\\( " + res + "/bmp02045.png \\) -geometry +97+60 -composite " +
        dir + "/expected.png";
    ASSERT_EQ(brastel::test::runCommand(compose), 0);
    const auto drawn = kittest::imageMagickRgba(dir + "/frame.png", 200, 100);
    const auto expected = kittest::imageMagickRgba(dir + "/expected.png", 200, 100);
    ASSERT_EQ(drawn.size(), 200u * 100 * 4);
    ASSERT_EQ(expected.size(), drawn.size());
    EXPECT_EQ(differingPixels(drawn, expected, 200, Rect(0, 0, 200, 100)), 0);
    // The frame shown is not its neighbour: frame 29 differs somewhere.
    ASSERT_EQ(brastel::test::runCommand("/usr/bin/convert -size 200x100 xc:'rgb(30,30,30)' \\( " + res +
                                        "/bmp02033.png -crop 40x40+0+1160 +repage \\) -geometry +10+10 -composite " +
                                        dir + "/other.png"),
              0);
    const auto other = kittest::imageMagickRgba(dir + "/other.png", 200, 100);
    EXPECT_GT(differingPixels(drawn, other, 200, Rect(10, 10, 50, 50)), 0);
}
