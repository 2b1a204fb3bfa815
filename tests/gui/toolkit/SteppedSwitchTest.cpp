// The stepped switch over a strip of five plain-coloured pictures with a step button
// above and below: clicks on the strip take the position under the mouse, the buttons
// step one position without wrapping, the value is the position on the step scale, and
// the listener hears of each change of position only.
#include "SteppedSwitch.h"
#include "ToolkitTestSupport.h"

#include "Frame.h"
#include "FrameDriver.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <vector>

using kit::Color;
using kit::Rect;

namespace {

const std::vector<Color> kSteppedPictures = {Color(200, 0, 0), Color(0, 200, 0), Color(0, 0, 200),
                                             Color(200, 200, 0), Color(0, 200, 200)};

// Five 14 x 50 pictures (positions of 10 pixels), buttons of 12 x 8 (released above
// pressed), the switch at 20, 10 in a frame.
struct SteppedFixture {
    SteppedFixture()
        : strip(tktest::makeStrip(14, 250, kSteppedPictures, false)),
          up(tktest::makeStrip(12, 16, {Color(90, 90, 90), Color(250, 250, 250)}, false)),
          down(tktest::makeStrip(12, 16, {Color(60, 60, 60), Color(240, 240, 240)}, false)),
          frame(Rect(0, 0, 100, 100), nullptr, nullptr),
          driver(&frame)
    {
        sw = new SteppedSwitch(20, 10, &listener, 5, strip, 5, up, down);
        frame.addView(sw);
    }
    ~SteppedFixture()
    {
        strip->forget();
        up->forget();
        down->forget();
    }
    Color shownStrip()
    {
        kit::DrawContext context(100, 100);
        sw->draw(&context);
        return context.pixelAt(27, 40);
    }
    int changes() const { return listener.count("changed"); }

    kit::Bitmap* strip;
    kit::Bitmap* up;
    kit::Bitmap* down;
    tktest::RecordingListener listener;
    kit::Frame frame;
    kit::FrameDriver driver;
    SteppedSwitch* sw = nullptr;
};

TEST(SteppedSwitch, LaysTheButtonsAboveAndBelowTheStrip)
{
    SteppedFixture f;
    EXPECT_EQ(f.sw->getViewSize(), Rect(20, 10, 34, 76));
    EXPECT_EQ(f.sw->upButtonRect(), Rect(21, 10, 33, 18));
    EXPECT_EQ(f.sw->stripRect(), Rect(20, 18, 34, 68));
    EXPECT_EQ(f.sw->downButtonRect(), Rect(21, 68, 33, 76));
    EXPECT_EQ(f.sw->getMouseableArea(), f.sw->getViewSize());
    EXPECT_EQ(f.sw->getPosition(), 0);
}

TEST(SteppedSwitch, ClicksTakeThePositionUnderTheMouseAndButtonsStepWithoutWrapping)
{
    SteppedFixture f;
    // A click in each ten-pixel cell of the strip.
    for (int p : {3, 1, 4, 0, 2}) {
        f.driver.click(27, 18 + 10 * p + 5);
        EXPECT_EQ(f.sw->getPosition(), p);
        EXPECT_FLOAT_EQ(f.sw->getValue(), indexToParameterValue(p));
        EXPECT_EQ(f.shownStrip(), kSteppedPictures[p]) << p;
    }
    EXPECT_EQ(f.changes(), 5);

    // From 2: down twice to the bottom, a third press changes nothing.
    for (int expected : {3, 4, 4}) {
        f.driver.click(27, 72);
        EXPECT_EQ(f.sw->getPosition(), expected);
    }
    EXPECT_EQ(f.changes(), 7);
    // Up to the top and no further.
    for (int expected : {3, 2, 1, 0, 0}) {
        f.driver.click(27, 13);
        EXPECT_EQ(f.sw->getPosition(), expected);
    }
    EXPECT_EQ(f.changes(), 11);
    // A click on the position already shown tells nobody.
    f.driver.click(27, 20);
    EXPECT_EQ(f.changes(), 11);
}

TEST(SteppedSwitch, AHeldButtonShowsPressedAndTheValueSetsThePosition)
{
    SteppedFixture f;
    f.driver.mouseDown(27, 72);
    EXPECT_EQ(f.sw->pressedButton(), 2);
    kit::DrawContext held(100, 100);
    f.sw->draw(&held);
    EXPECT_EQ(held.pixelAt(27, 72), Color(240, 240, 240));
    f.driver.mouseUp(27, 72);
    EXPECT_EQ(f.sw->pressedButton(), 0);
    kit::DrawContext released(100, 100);
    f.sw->draw(&released);
    EXPECT_EQ(released.pixelAt(27, 72), Color(60, 60, 60));

    const struct {
        int step;
        int position;
    } cases[] = {{0, 0}, {2, 2}, {4, 4}, {9, 4}};
    for (const auto& c : cases) {
        f.sw->setValue(indexToParameterValue(c.step));
        EXPECT_EQ(f.sw->getPosition(), c.position) << c.step;
    }
    f.sw->setPosition(1);
    EXPECT_FLOAT_EQ(f.sw->getValue(), indexToParameterValue(1));
}

} // namespace
