// The image stepper over a strip of plain-coloured pictures: the arrows step and wrap
// at both ends, only a press steps, and the layout follows the strip and the arrows.
#include "ImageStepper.h"
#include "ToolkitTestSupport.h"

#include "Frame.h"
#include "FrameDriver.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <vector>

using kit::Color;
using kit::Point;
using kit::Rect;

namespace {

const std::vector<Color> kPictures = {Color(200, 0, 0), Color(0, 200, 0), Color(0, 0, 200), Color(200, 200, 0),
                                      Color(0, 200, 200)};

// A strip of five 30 x 20 pictures, an upper arrow of 12 x 8 and a lower of 12 x 9
// (released above pressed), the stepper at 10, 40 in a frame.
struct StepperFixture {
    StepperFixture()
        : strip(tktest::makeStrip(30, 100, kPictures, false)),
          up(tktest::makeStrip(12, 16, {Color(90, 90, 90), Color(250, 250, 250)}, false)),
          down(tktest::makeStrip(12, 18, {Color(60, 60, 60), Color(240, 240, 240)}, false)),
          frame(Rect(0, 0, 120, 100), nullptr, nullptr),
          driver(&frame)
    {
        stepper = new ImageStepper(10, 40, &listener, 77, strip, 5, up, down);
        frame.addView(stepper);
    }
    ~StepperFixture()
    {
        strip->forget();
        up->forget();
        down->forget();
    }
    // The colour of the picture the stepper shows.
    Color shown()
    {
        kit::DrawContext context(120, 100);
        stepper->draw(&context);
        return context.pixelAt(25, 53);
    }
    int changes() const { return listener.count("changed"); }

    kit::Bitmap* strip;
    kit::Bitmap* up;
    kit::Bitmap* down;
    tktest::RecordingListener listener;
    kit::Frame frame;
    kit::FrameDriver driver;
    ImageStepper* stepper = nullptr;
};

TEST(ImageStepper, LaysOutThePictureAndTheArrows)
{
    StepperFixture f;
    ImageStepper& s = *f.stepper;
    // 30 wide strip, 12 wide arrow, 13 to spare; 10 above y and 20 below the lower arrow.
    EXPECT_EQ(s.getViewSize(), Rect(10, 30, 65, 78));
    EXPECT_EQ(s.getViewSize().height(), f.down->getHeight() + 30);
    EXPECT_EQ(s.display()->getViewSize(), Rect(10, 43, 40, 63));
    EXPECT_EQ(s.display()->getViewSize().height(), 20);
    EXPECT_EQ(s.display()->getTag(), -1);
    EXPECT_EQ(s.upButton()->getViewSize(), Rect(42, 41, 54, 49));
    EXPECT_EQ(s.downButton()->getViewSize(), Rect(42, 49, 54, 58));
    EXPECT_EQ(s.upButton()->getMouseableArea(), Rect(42, 31, 64, 49));
    EXPECT_EQ(s.downButton()->getMouseableArea(), Rect(42, 49, 64, 68));
    EXPECT_EQ(s.upButton()->getListener(), static_cast<kit::ControlListener*>(&s));
    EXPECT_EQ(s.getFrameCount(), 5);
    EXPECT_EQ(s.getIndex(), 0);
    EXPECT_EQ(f.shown(), kPictures[0]);
}

TEST(ImageStepper, ArrowsStepAndWrapAtBothEnds)
{
    const struct {
        std::int32_t start;
        bool upper;
        std::int32_t expected;
    } cases[] = {
        {0, true, 4}, {0, false, 1}, {4, false, 0}, {4, true, 3}, {2, true, 1}, {2, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + (c.upper ? " up" : " down"));
        StepperFixture f;
        f.stepper->setValue(indexToParameterValue(c.start));
        ASSERT_EQ(f.stepper->getIndex(), c.start);
        EXPECT_EQ(f.shown(), kPictures[std::size_t(c.start)]);
        // The middle of the arrow.
        const Point at = c.upper ? Point(48, 45) : Point(48, 53);
        EXPECT_EQ(f.driver.click(at.x, at.y), kit::kMouseHandled);
        EXPECT_EQ(f.stepper->getIndex(), c.expected);
        EXPECT_EQ(f.stepper->getValue(), indexToParameterValue(c.expected));
        EXPECT_EQ(f.shown(), kPictures[std::size_t(c.expected)]);
        // One report of the press, with the stepper and its new value; the release is silent.
        ASSERT_EQ(f.changes(), 1);
        EXPECT_EQ(f.listener.calls.back().control, f.stepper);
        EXPECT_EQ(f.listener.calls.back().value, indexToParameterValue(c.expected));
        // Both arrows are released again.
        EXPECT_EQ(f.stepper->upButton()->getValue(), 0.0f);
        EXPECT_EQ(f.stepper->downButton()->getValue(), 0.0f);
    }
}

TEST(ImageStepper, OnlyThePressSteps)
{
    StepperFixture f;
    f.stepper->setValue(indexToParameterValue(2));
    // A release report (value 0) changes nothing.
    f.stepper->downButton()->setValue(0.0f);
    f.stepper->valueChanged(nullptr, f.stepper->downButton());
    EXPECT_EQ(f.stepper->getIndex(), 2);
    EXPECT_EQ(f.changes(), 0);
    // A report from anything else than its arrows changes nothing either.
    kit::Control stranger(Rect(0, 0, 1, 1));
    stranger.setValue(1.0f);
    f.stepper->valueChanged(nullptr, &stranger);
    EXPECT_EQ(f.stepper->getIndex(), 2);

    // The press steps once and the mouse up after it does not.
    f.driver.mouseDown(48, 53);
    EXPECT_EQ(f.stepper->getIndex(), 3);
    f.driver.mouseUp(48, 53);
    EXPECT_EQ(f.stepper->getIndex(), 3);
    EXPECT_EQ(f.changes(), 1);
}

TEST(ImageStepper, ClicksBesideTheArrowsAreHandledAndDoNothing)
{
    StepperFixture f;
    f.stepper->setValue(indexToParameterValue(1));
    // On the picture, and below the lower arrow's enlarged area.
    for (const Point& p : {Point(20, 50), Point(45, 74), Point(12, 32)}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(f.driver.click(p.x, p.y), kit::kMouseHandled);
        EXPECT_EQ(f.stepper->getIndex(), 1);
    }
    EXPECT_EQ(f.changes(), 0);
}

TEST(ImageStepper, AReleaseAwayFromTheArrowStillLetsItGo)
{
    StepperFixture f;
    f.driver.mouseDown(48, 53);
    EXPECT_EQ(f.stepper->getIndex(), 1);
    EXPECT_EQ(f.stepper->downButton()->getValue(), 1.0f);
    // Released on the picture, away from both arrows.
    f.driver.mouseUp(20, 50);
    EXPECT_EQ(f.stepper->downButton()->getValue(), 0.0f);
    // So the next press steps again.
    f.driver.click(48, 53);
    EXPECT_EQ(f.stepper->getIndex(), 2);
    EXPECT_EQ(f.changes(), 2);
}

TEST(ImageStepper, TheValueIsTheIndexOnTheStepScale)
{
    StepperFixture f;
    for (std::int32_t i = 0; i < 5; ++i) {
        f.stepper->setValue(indexToParameterValue(i));
        EXPECT_EQ(f.stepper->getIndex(), i);
        EXPECT_EQ(f.stepper->getValue(), indexToParameterValue(i));
        EXPECT_EQ(f.stepper->display()->pictureIndex(), i);
        EXPECT_EQ(f.shown(), kPictures[std::size_t(i)]);
        EXPECT_FALSE(f.stepper->isDirty());
    }
    // A new value is redrawn at the next idle.
    f.stepper->setValue(indexToParameterValue(1));
    EXPECT_TRUE(f.stepper->isDirty());
    EXPECT_TRUE(f.stepper->display()->isDirty());
}

} // namespace
