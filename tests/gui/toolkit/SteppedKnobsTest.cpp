// Stepped knobs (the picture of the strip for each step count, labels around the
// knob, linear and circular drags, the command-click) and text choice controls (rows
// and columns chosen by clicks, radio pictures drawn for the current choice).
#include "BitmapButtons.h"
#include "DrawContext.h"
#include "FilmKnob.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "SteppedKnobs.h"
#include "StringList.h"
#include "ToolkitTestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace steppedknobs {

using kit::Point;
using kit::Rect;
using tktest::RecordingListener;

// 35 pictures of size x size, picture i filled with (i * 7, 255 - i * 7, i).
kit::Bitmap* numberedStrip(int size)
{
    std::vector<kit::Color> colors;
    for (int i = 0; i < SteppedKnob::kStripPictures; ++i)
        colors.push_back(kit::Color(std::uint8_t(i * 7), std::uint8_t(255 - i * 7), std::uint8_t(i)));
    return tktest::makeStrip(size, size * SteppedKnob::kStripPictures, colors, false);
}

StringList names(int n)
{
    StringList out;
    for (int i = 0; i < n; ++i)
        out.addCString(("S" + std::to_string(i)).c_str());
    return out;
}

struct KnobFrame {
    KnobFrame() : frame(new kit::Frame(Rect(0, 0, 300, 300), nullptr, nullptr)), driver(frame) {}
    ~KnobFrame() { frame->forget(); }
    kit::Frame* frame;
    kit::FrameDriver driver;
};

struct KnobModeScope {
    explicit KnobModeScope(kit::KnobMode mode) { kit::setKnobMode(mode); }
    ~KnobModeScope() { kit::setKnobMode(kit::KnobMode::Circular); }
};

TEST(SteppedKnob, EachStepCountShowsItsOwnPicturesOfTheStrip)
{
    kittest::KitScope scope;
    kit::Bitmap* strip = numberedStrip(40);
    RecordingListener listener;
    // steps, the step set, the picture shown
    const struct {
        std::int32_t steps, step, picture;
    } cases[] = {{2, 0, 0}, {2, 1, 1}, {3, 0, 2}, {3, 1, 3}, {3, 2, 4}, {4, 0, 5},
                 {5, 4, 13}, {7, 0, 20}, {8, 0, 27}, {8, 7, 34}, {4, 9, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.steps) + " steps at " + std::to_string(c.step));
        StringList labels = names(c.steps);
        SteppedKnob knob(10, 20, c.steps, strip, &listener, 3, &labels, 30, 12, false, 0);
        EXPECT_EQ(knob.getViewSize(), Rect(10, 20, 10 + 40 + 4 + 60, 20 + 40 + 4 + 24));
        knob.setValue(indexToParameterValue(c.step));
        EXPECT_EQ(knob.pictureIndex(), c.picture);
        kit::DrawContext context(200, 200);
        knob.draw(&context);
        // The picture sits at the label box size plus 2 from the corner: its centre
        // shows the picture's colour (offset picture x 40 in the strip).
        const kit::Color seen = context.pixelAt(10 + 30 + 2 + 20, 20 + 12 + 2 + 20);
        EXPECT_EQ(seen, kit::Color(std::uint8_t(c.picture * 7), std::uint8_t(255 - c.picture * 7),
                                   std::uint8_t(c.picture)));
        EXPECT_EQ(knob.getChoiceCount(nullptr), c.steps);
    }
    strip->forget();
}

TEST(SteppedKnob, LabelsStandAroundTheKnobRightAlignedOnTheLeftCentredOnTop)
{
    kittest::KitScope scope;
    for (std::int32_t i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(stepLabelAngles(8, i), -140 + 40 * i) << i;
    EXPECT_DOUBLE_EQ(stepLabelAngles(2, 0), -22.5);
    EXPECT_DOUBLE_EQ(stepLabelAngles(5, 2), 0);
    EXPECT_DOUBLE_EQ(stepLabelAngles(7, 6), 135);

    kit::Bitmap* strip = numberedStrip(40);
    RecordingListener listener;
    StringList labels = names(8);
    // The view is 40 + 4 + 2 x 30 = 104 square with label boxes 30 x 30: centre
    // (52, 52), label radius 20 + 2 + 6.
    SteppedKnob eight(0, 0, 8, strip, &listener, 3, &labels, 30, 30, false, 6);
    const double r = 28;
    for (std::int32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        Rect box;
        kit::TextAlign align;
        eight.labelLayout(i, box, align);
        const double a = (-140 + 40 * i) * 3.14159 / 180;
        const double ax = std::trunc(52 + std::sin(a) * r);
        const double ay = std::trunc(52 - std::cos(a) * r);
        EXPECT_EQ(align, i < 4 ? kit::TextAlign::Right : kit::TextAlign::Left);
        EXPECT_DOUBLE_EQ(i < 4 ? box.right : box.left, ax);
        EXPECT_DOUBLE_EQ((box.top + box.bottom) / 2, ay);
        EXPECT_DOUBLE_EQ(box.width(), 30);
    }
    // Five steps: the third label stands centred straight above the knob.
    SteppedKnob five(0, 0, 5, strip, &listener, 3, &labels, 30, 30, false, 6);
    Rect box;
    kit::TextAlign align;
    five.labelLayout(2, box, align);
    EXPECT_EQ(align, kit::TextAlign::Center);
    EXPECT_DOUBLE_EQ((box.left + box.right) / 2, 52);
    EXPECT_DOUBLE_EQ((box.top + box.bottom) / 2, 52 - 28);
    // The labels are drawn: ink inside the first label's box.
    kit::DrawContext context(104, 104);
    five.labelTextColour = kit::kWhite;
    five.draw(&context);
    five.labelLayout(0, box, align);
    int ink = 0;
    for (int y = int(box.top); y < int(box.bottom); ++y)
        for (int x = std::max(0, int(box.left)); x < int(box.right); ++x)
            ink += context.pixelAt(x, y).alpha > 0 ? 1 : 0;
    EXPECT_GT(ink, 10);
    EXPECT_EQ(five.viewKind, 5);
    EXPECT_TRUE(five.hasAttribute(switchMarkerAttribute));
    strip->forget();
}

TEST(SteppedKnob, ALinearDragStepsEveryTenUnitsAndStopsAtTheEnds)
{
    kittest::KitScope scope;
    KnobModeScope mode(kit::KnobMode::Linear);
    kit::Bitmap* strip = numberedStrip(40);
    StringList labels = names(4);
    // the step at the start, the drag (right and up are positive), the step after it
    const struct {
        std::int32_t from;
        double dx, dy;
        std::int32_t to;
    } cases[] = {{1, 25, 0, 3}, {1, -35, 0, 0}, {1, 0, -12, 2}, {0, 200, 0, 3}, {2, 9, 0, 2}, {3, -10, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.dx) + "," + std::to_string(c.dy));
        KnobFrame f;
        RecordingListener listener;
        auto* knob = new SteppedKnob(10, 10, 4, strip, &listener, 3, &labels, 20, 20, false, 0);
        f.frame->addView(knob);
        knob->setValue(indexToParameterValue(c.from));
        f.driver.drag(60, 60, 60 + c.dx, 60 + c.dy, 5);
        EXPECT_FLOAT_EQ(knob->getValue(), indexToParameterValue(c.to));
        int changes = 0;
        for (const auto& call : listener.calls)
            changes += call.what == "changed" ? 1 : 0;
        // The listener hears of each new step only.
        EXPECT_LE(changes, std::abs(c.to - c.from));
        EXPECT_EQ(changes > 0, c.to != c.from);
    }
    strip->forget();
}

TEST(SteppedKnob, ACircularDragPicksTheStepOfTheAngleAndTheCommandClickResetsOnlyWhenAllowed)
{
    kittest::KitScope scope;
    kit::Bitmap* strip = numberedStrip(40);
    StringList labels = names(4);
    {
        KnobModeScope mode(kit::KnobMode::Circular);
        KnobFrame f;
        RecordingListener listener;
        auto* knob = new SteppedKnob(0, 0, 4, strip, &listener, 3, &labels, 20, 20, false, 0);
        f.frame->addView(knob);
        // Centre (42, 42): straight right of it is three quarters round the knob's
        // travel from lower left, so step 3 of 4; straight above is the half, step 2.
        f.driver.mouseDown(42, 10);
        f.driver.mouseMoved(42, 5);
        EXPECT_FLOAT_EQ(knob->getValue(), indexToParameterValue(2));
        f.driver.mouseMoved(80, 42);
        EXPECT_FLOAT_EQ(knob->getValue(), indexToParameterValue(3));
        f.driver.mouseUp(80, 42);
    }
    // Linear, so that a click without a move keeps the step.
    KnobModeScope linear(kit::KnobMode::Linear);
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        KnobFrame f;
        RecordingListener listener;
        auto* knob = new SteppedKnob(0, 0, 4, strip, &listener, 3, &labels, 20, 20, allowed, 0);
        f.frame->addView(knob);
        knob->setDefaultValue(0);
        knob->setValue(indexToParameterValue(2));
        f.driver.click(42, 42, kit::kDefaultValueClick);
        EXPECT_FLOAT_EQ(knob->getValue(), allowed ? 0.0f : indexToParameterValue(2));
    }
    strip->forget();
}

TEST(TextChoiceControl, ClicksPickTheChoiceOfTheirRowOrColumn)
{
    kittest::KitScope scope;
    kit::Bitmap* radio = tktest::makeStrip(10, 20, {kit::kBlack, kit::kRed}, false);
    // vertical, count, size, margin, click, the choice picked
    const struct {
        bool vertical;
        int count;
        double width, height;
        std::int32_t margin;
        Point click;
        std::int32_t choice;
    } cases[] = {
        {true, 4, 80, 100, 0, Point(5, 60), 2},   {true, 4, 80, 100, 0, Point(5, 99), 3},
        {true, 4, 80, 100, 0, Point(5, 0), 0},    {false, 3, 200, 30, 10, Point(15, 5), 0},
        {false, 3, 200, 30, 10, Point(190, 5), 2}, {false, 3, 200, 30, 10, Point(100, 5), 1},
        {false, 3, 200, 30, 10, Point(2, 5), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertical) + " at " + std::to_string(c.click.x) + "," +
                     std::to_string(c.click.y));
        KnobFrame f;
        RecordingListener listener;
        StringList labels = names(c.count);
        auto* choice = new TextChoiceControl(20, 30, c.width, c.height, &listener, 8, &labels, c.vertical, radio,
                                             kit::kWhite, kit::kRed, 0, nullptr, c.margin);
        f.frame->addView(choice);
        choice->setValue(indexToParameterValue(c.count - 1));
        EXPECT_EQ(f.driver.mouseDown(20 + c.click.x, 30 + c.click.y), kit::kMouseHandled);
        EXPECT_FLOAT_EQ(choice->getValue(), indexToParameterValue(c.choice));
        ASSERT_EQ(listener.calls.size(), 3u);
        EXPECT_EQ(listener.calls[0].what, "begin");
        EXPECT_EQ(listener.calls[1].what, "changed");
        EXPECT_EQ(listener.calls[2].what, "end");
        EXPECT_EQ(choice->getChoiceCount(nullptr), c.count);
    }
    radio->forget();
}

TEST(TextChoiceControl, TheCurrentChoiceShowsTheSelectedRadioPicture)
{
    kittest::KitScope scope;
    kit::Bitmap* radio = tktest::makeStrip(10, 20, {kit::kBlack, kit::kRed}, false);
    RecordingListener listener;
    StringList labels = names(3);
    TextChoiceControl row(0, 0, 200, 40, &listener, 8, &labels, false, radio, kit::kWhite, kit::kRed, 0, nullptr,
                          10);
    row.setValue(indexToParameterValue(1));
    // Step between choices: (200 - 20 - 10) / 2 = 85; choice i's picture at 10 + 85 i.
    EXPECT_EQ(row.choiceOrigin(2), Point(180, 0));
    kit::DrawContext context(200, 40);
    row.draw(&context);
    EXPECT_EQ(context.pixelAt(15, 5), kit::kBlack);
    EXPECT_EQ(context.pixelAt(100, 5), kit::kRed);
    EXPECT_EQ(context.pixelAt(185, 5), kit::kBlack);
    EXPECT_EQ(row.getWidestText(), 200);

    // A column measures its widest text; a new label is drawn at once.
    TextChoiceControl column(0, 0, 120, 60, &listener, 8, &labels, true, radio, kit::kWhite, kit::kRed, 0, nullptr, 0);
    kit::DrawContext columnContext(120, 60);
    column.draw(&columnContext);
    EXPECT_GT(column.getWidestText(), 14);
    column.setLabel(1, "A much longer label");
    EXPECT_TRUE(column.isDirty());
    column.draw(&columnContext);
    EXPECT_GT(column.getWidestText(), 60);
    radio->forget();
}

} // namespace steppedknobs
