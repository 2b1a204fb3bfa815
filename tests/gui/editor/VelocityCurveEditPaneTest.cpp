// The velocity curve edit pane in a frame of its own, driven by injected events: the
// curve it draws (its 40 points and the rendered PNG compared by python3 with the
// Bezier curve python3 works out), the four reports of a handle drag through the
// hidden carrier, the sliders forwarded as themselves, the reset of a modifier click,
// setVelocityParameter's preset switch positions, and a resize that moves only the
// curve control.
#include "ArtStyle.h"
#include "CurveControl.h"
#include "DrawContext.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "KnobsAndFaders.h"
#include "TestSupport.h"
#include "ValueConversions.h"
#include "VelocityCurveEditPane.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace velocitycurveeditpanetest {

// Tags kBase to kBase + 3 stand for x, y, gain and bias in that order, the same order values()
// returns and setVelocityParameter takes as k.
constexpr std::int32_t kBase = 3270;
constexpr double kX = 40, kY = 30, kSide = 250;
// The drawn-curve check passes this colour to its script as 255,128,0, so the two must change
// together.
constexpr std::uint32_t kColour = 0xffff8000;

// Tag and value are copied during the call. One carrier delivers all four reports under changing
// tags, so reading them later through the pointer would give only its last state.
struct Report {
    std::int32_t tag;
    float value;
    kit::Control* control;
};

struct RecordingOwner : GOControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        reports.push_back({control->getTag(), control->getValue(), control});
    }
    std::vector<Report> reports;
};

struct CountingReset : VelocityCurveResetListener {
    void curveReset(std::int32_t argument) override { arguments.push_back(argument); }
    std::vector<std::int32_t> arguments;
};

// Members are built in the order they are declared, whatever the initialiser list says: the driver
// needs the finished frame, and the owner stands before the frame so that it outlives the pane
// that reports to it.
struct EditScene {
    // With a null reset listener a modifier click reports through the owner; with one given, the
    // callback takes the place of those reports.
    explicit EditScene(VelocityCurveResetListener* reset = nullptr)
        : frame(kit::Rect(0, 0, 420, 330), nullptr, nullptr), driver(&frame)
    {
        // Added before the pane, so it lies behind it and gives the rendered PNG a plain black
        // ground for the curve.
        frame.addView(new kittest::FillView(kit::Rect(0, 0, 420, 330), kit::kBlack));
        pane = new VelocityCurveEditPane(kX, kY, kSide, kSide, &owner, kBase, reset, true, 0, 0, 0, kColour, nullptr,
                                         0, nullptr, nullptr, nullptr);
        frame.addView(pane);
    }
    // Point 0 holds the handle's x and y; point 1 holds gain as its x and bias as its y.
    std::vector<float> values() const
    {
        float v[4];
        pane->curve()->getPoint(0, v[0], v[1]);
        pane->curve()->getPoint(1, v[2], v[3]);
        return {v[0], v[1], v[2], v[3]};
    }
    kittest::KitScope scope;
    RecordingOwner owner;
    kit::Frame frame;
    kit::FrameDriver driver;
    VelocityCurveEditPane* pane;
};

std::string script(const char* name) { return brastel::test::sourcePath(std::string("tests/gui/editor/scripts/") + name); }

// The 40 points python3 works out for the four values.
std::vector<std::pair<double, double>> pythonCurve(const std::vector<float>& v)
{
    std::ostringstream command;
    // Nine significant digits carry a float through text unchanged: 0.2f goes out as 0.200000003,
    // where the default six would give 0.2 and python3 would work from a slightly different
    // number.
    command.precision(9);
    command << brastel::test::systemPython() << " '" << script("velocity_bezier.py") << "' " << v[0] << " " << v[1]
            << " " << v[2] << " " << v[3];
    std::string out;
    // EXPECT and not ASSERT, because gtest's fatal checks return without a value and this function
    // returns one. After a failure the size check in expectDisplayCurve stops the comparison.
    EXPECT_EQ(brastel::test::runCommand(command.str(), &out), 0);
    std::istringstream lines(out);
    std::vector<std::pair<double, double>> points;
    double x, y;
    // Reading ends at the first pair that does not parse, so broken output shows up as a short
    // list.
    while (lines >> x >> y)
        points.push_back({x, y});
    return points;
}

// The pane's drawn curve as python3 judges it in the rendered frame.
void expectDrawnCurve(EditScene& s, const std::string& stem)
{
    const std::vector<float> v = s.values();
    const std::string png = brastel::test::makeTempDir("velocitycurve") + "/" + stem + ".png";
    // A fatal failure leaves only this helper; the calling test carries on with its next line.
    ASSERT_TRUE(s.driver.renderToPng(png));
    // The script gets the PNG, the field's left, top, width and height in whole pixels, the curve
    // colour and the four values. Its error output is merged into the captured text, so a failure
    // prints the script's own words.
    std::ostringstream command;
    command.precision(9);
    command << brastel::test::systemPython() << " '" << script("check_velocity_curve.py") << "' '" << png << "' "
            << int(kX) << " " << int(kY) << " " << int(kSide) << " " << int(kSide) << " 255,128,0 " << v[0] << " "
            << v[1] << " " << v[2] << " " << v[3] << " 2>&1";
    std::string said;
    EXPECT_EQ(brastel::test::runCommand(command.str(), &said), 0) << said;
}

void expectDisplayCurve(EditScene& s)
{
    CurvePointList drawn;
    s.pane->copyDisplayCurve(drawn);
    const auto want = pythonCurve(s.values());
    // Both counts are settled before the loop, which indexes the two lists up to 39 without
    // further checks.
    ASSERT_EQ(drawn.pointCount(), 40);
    ASSERT_EQ(want.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(drawn.pointAt(i)->x, want[i].first, 2e-5);
        EXPECT_NEAR(drawn.pointAt(i)->y, want[i].second, 2e-5);
    }
}

// Gain and bias at 0.5 neither scale nor shift, so y must equal x at each point. That is checked
// directly as well as against python3, and the handle's centre must fall at 40 + 125 = 165 across
// and 30 + 125 = 155 down.
TEST(VelocityCurveEditPane, ANewPaneDrawsTheDiagonalWithItsHandleInTheMiddle)
{
    EditScene s;
    EXPECT_EQ(s.values(), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(s.pane->gainSlider()->getValue(), 0.5f);
    EXPECT_EQ(s.pane->biasSlider()->getValue(), 0.5f);
    EXPECT_EQ(s.pane->curve()->getViewSize(), kit::Rect(kX, kY, kX + kSide, kY + kSide));
    EXPECT_EQ(s.pane->curve()->getTag(), kBase);
    EXPECT_EQ(s.pane->curve()->handlesToDraw(), 1);
    kit::Rect handle;
    s.pane->curve()->getHandleRect(handle, 0);
    EXPECT_DOUBLE_EQ((handle.left + handle.right) / 2, kX + kSide / 2);
    EXPECT_DOUBLE_EQ((handle.top + handle.bottom) / 2, kY + kSide / 2);
    CurvePointList drawn;
    s.pane->copyDisplayCurve(drawn);
    for (int i = 0; i < drawn.pointCount(); ++i)
        EXPECT_NEAR(drawn.pointAt(i)->y, drawn.pointAt(i)->x, 1e-6) << i;
    expectDisplayCurve(s);
    expectDrawnCurve(s, "diagonal");
    EXPECT_TRUE(s.owner.reports.empty()) << "building reports nothing";
}

// The curve's field is framed on its four sides, as the editor's other fields are, and
// the frame leaves the field's inside to the curve.
TEST(VelocityCurveEditPane, TheCurvesFieldIsFramedOnItsFourSides)
{
    EditScene s;
    // The curve is drawn straight into an empty context, without the frame's black fill, so a
    // pixel nothing has touched still has alpha 0.
    kit::DrawContext c(420, 330, 1.0);
    s.pane->drawCurve(&c, s.pane->curve());
    // The samples avoid the corners, where the diagonal meets the frame. The field is 250 wide
    // from 40, so its last column is 289 and its last row 279, hence the - 1 for the right and
    // bottom sides.
    const struct {
        const char* side;
        double x, y;
    } edges[] = {
        {"top", kX + kSide / 4, kY},
        {"left", kX, kY + kSide / 4},
        {"bottom", kX + kSide * 3 / 4, kY + kSide - 1},
        {"right", kX + kSide - 1, kY + kSide * 3 / 4},
    };
    for (const auto& e : edges)
        EXPECT_EQ(c.pixelAt(int(e.x), int(e.y)), kit::art::kScale) << e.side;
    // Off the frame and off the diagonal: nothing.
    EXPECT_EQ(c.pixelAt(int(kX + kSide / 4), int(kY + kSide / 4)).alpha, 0);
    // Column 38 lies two pixels left of the field, so this catches drawing that spills outside it.
    EXPECT_EQ(c.pixelAt(int(kX - 2), int(kY + kSide / 4)).alpha, 0);
}

TEST(VelocityCurveEditPane, GainAndBiasScaleAndShiftTheDrawnCurve)
{
    struct Case {
        float x, y, gain, bias;
        const char* stem;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.0f, 1.0f, "flat"},       // y * 0 + 0.5 everywhere: half height
        {0.5f, 0.5f, 1.0f, 0.5f, "doubled"},    // clamped at the top edge when drawn
        {0.2f, 0.8f, 0.5f, 0.5f, "soft"},
        {0.8f, 0.2f, 0.35f, 0.6f, "hard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        EditScene s;
        // A null switch means no preset position is set. The call updates the curve and, for gain
        // and bias, the matching slider, but tells the owner nothing, which the end of the loop
        // checks.
        VelocityCurveEditPane::setVelocityParameter(s.pane, 0, nullptr, c.x);
        VelocityCurveEditPane::setVelocityParameter(s.pane, 1, nullptr, c.y);
        VelocityCurveEditPane::setVelocityParameter(s.pane, 2, nullptr, c.gain);
        VelocityCurveEditPane::setVelocityParameter(s.pane, 3, nullptr, c.bias);
        EXPECT_EQ(s.values(), (std::vector<float>{c.x, c.y, c.gain, c.bias}));
        EXPECT_EQ(s.pane->gainSlider()->getValue(), c.gain);
        EXPECT_EQ(s.pane->biasSlider()->getValue(), c.bias);
        expectDisplayCurve(s);
        expectDrawnCurve(s, c.stem);
        // At gain 0 the curve's shape drops out, so each y must be exactly 0.5, with no tolerance.
        if (c.gain == 0.0f) {
            CurvePointList drawn;
            s.pane->copyDisplayCurve(drawn);
            for (int i = 0; i < drawn.pointCount(); ++i)
                EXPECT_EQ(drawn.pointAt(i)->y, 0.5f) << i;
        }
        EXPECT_TRUE(s.owner.reports.empty());
    }
}

TEST(VelocityCurveEditPane, AHandleDragReportsTheFourValuesThroughTheCarrier)
{
    EditScene s;
    kit::Rect handle;
    s.pane->curve()->getHandleRect(handle, 0);
    const double hw = handle.width(), hh = handle.height();
    const kit::Point from((handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2);
    // The handle stays wholly inside the field, so its centre starts half a handle in from the
    // left and top edges. This target is 60 right and 40 down from that corner of its range.
    const kit::Point to(kX + hw / 2 + 60, kY + hh / 2 + 40);
    s.driver.mouseDown(from.x, from.y);
    s.driver.mouseMoved(to.x, to.y);
    s.driver.mouseUp(to.x, to.y);
    // The centre's range is the side less the handle's size, and y grows upwards while pixels grow
    // downwards. With a handle 10 pixels square, x would be 60 / 240 = 0.25 and y 1 - 40 / 240 =
    // 0.833.
    const float x = float(60 / (kSide - hw)), y = float(1 - 40 / (kSide - hh));
    EXPECT_EQ(s.values(), (std::vector<float>{x, y, 0.5f, 0.5f}));
    // The control tells x and y at the press and again at the move; each time the pane
    // reports base .. base + 3, in order, each by the carrier.
    ASSERT_EQ(s.owner.reports.size(), 16u);
    // Two events, two coordinates and four tags make 16 reports; the release adds none.
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.owner.reports[i].control, static_cast<kit::Control*>(s.pane->carrier()));
        EXPECT_EQ(s.owner.reports[i].tag, kBase + i % 4);
    }
    // Only the last group is checked for values, since it follows both coordinates of the move.
    EXPECT_EQ(s.owner.reports[12].value, x);
    EXPECT_EQ(s.owner.reports[13].value, y);
    EXPECT_EQ(s.owner.reports[14].value, 0.5f);
    EXPECT_EQ(s.owner.reports[15].value, 0.5f);
    EXPECT_EQ(s.pane->carrier()->getParentView(), nullptr) << "the carrier is never shown";
    expectDrawnCurve(s, "dragged");
}

TEST(VelocityCurveEditPane, ASliderGoesToTheOwnerItselfAndMovesPointOne)
{
    EditScene s;
    // setValue alone reports nothing, so the test makes the slider's call to the pane itself, and
    // exactly one report must follow.
    s.pane->gainSlider()->setValue(0.8f);
    s.pane->valueChanged(nullptr, s.pane->gainSlider());
    ASSERT_EQ(s.owner.reports.size(), 1u);
    EXPECT_EQ(s.owner.reports[0].control, s.pane->gainSlider());
    EXPECT_EQ(s.owner.reports[0].tag, kBase + 2);
    EXPECT_EQ(s.values(), (std::vector<float>{0.5f, 0.5f, 0.8f, 0.5f}));
    s.pane->biasSlider()->setValue(0.1f);
    s.pane->valueChanged(nullptr, s.pane->biasSlider());
    EXPECT_EQ(s.owner.reports[1].tag, kBase + 3);
    EXPECT_EQ(s.values(), (std::vector<float>{0.5f, 0.5f, 0.8f, 0.1f}));
    // Another control is not the pane's.
    kit::Control other(kit::Rect(0, 0, 1, 1), nullptr, 5);
    s.pane->valueChanged(nullptr, &other);
    EXPECT_EQ(s.owner.reports.size(), 2u);

    // Point 1 has no drawn handle, yet its area takes a press like the handle's.
    s.owner.reports.clear();
    kit::Rect second;
    s.pane->curve()->getHandleRect(second, 1);
    // Point 1 now sits at 0.8, 0.1, away from point 0 in the middle. One pixel in from its corner
    // is inside its area, and the press tells x and y once each: 2 * 4 = 8 reports.
    s.driver.mouseDown(second.left + 1, second.top + 1);
    s.driver.mouseUp(second.left + 1, second.top + 1);
    EXPECT_EQ(s.owner.reports.size(), 8u);
    EXPECT_EQ(s.pane->curve()->selectedPoint(), 1);
}

TEST(VelocityCurveEditPane, AModifierClickResetsTheFourValues)
{
    {
        EditScene s;
        // All four values leave 0.5, so a reset that skipped one of them would show.
        VelocityCurveEditPane::setVelocityParameter(s.pane, 0, nullptr, 0.1f);
        VelocityCurveEditPane::setVelocityParameter(s.pane, 1, nullptr, 0.9f);
        VelocityCurveEditPane::setVelocityParameter(s.pane, 2, nullptr, 0.3f);
        VelocityCurveEditPane::setVelocityParameter(s.pane, 3, nullptr, 0.7f);
        // The point 240, 230 is inside the field but far from the handle, which is near the top
        // left at 0.1, 0.9. The reset therefore does not depend on hitting the handle.
        s.driver.click(kX + 200, kY + 200, kit::kLButton | kit::kCommand);
        EXPECT_EQ(s.values(), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
        EXPECT_EQ(s.pane->gainSlider()->getValue(), 0.5f);
        EXPECT_EQ(s.pane->biasSlider()->getValue(), 0.5f);
        // The reset sends a single group of four, unlike a drag, which sends a group for each
        // coordinate.
        ASSERT_EQ(s.owner.reports.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s.owner.reports[k].tag, kBase + k);
            EXPECT_EQ(s.owner.reports[k].value, 0.5f);
        }
    }
    {
        // Declared before the scene so that it is destroyed after the pane holding its pointer.
        CountingReset reset;
        EditScene s(&reset);
        VelocityCurveEditPane::setVelocityParameter(s.pane, 2, nullptr, 0.3f);
        s.driver.click(kX + 200, kY + 200, kit::kLButton | kit::kControl);
        EXPECT_EQ(s.values(), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
        EXPECT_EQ(reset.arguments, (std::vector<std::int32_t>{0}));
        EXPECT_TRUE(s.owner.reports.empty()) << "the callback reports instead";
    }
}

TEST(VelocityCurveEditPane, SetVelocityParameterMovesThePresetSwitch)
{
    EditScene s;
    kit::Control presetSwitch(kit::Rect(0, 0, 10, 10), nullptr, 99);
    struct Case {
        std::vector<float> start;  // X, Y, G, B before
        std::int32_t k;
        float value;
        std::int32_t position;
    };
    // The position follows the value being set, not gain alone: setting gain to 0.1 gives 3 for
    // either handle position, while the fourth row already has gain 0.2 and setting y still gives
    // 0. Handles at 0.2, 0.8 and 0.8, 0.2 give 1 and 2.
    const Case cases[] = {
        {{0.3f, 0.3f, 0.5f, 0.5f}, 2, 0.1f, 3},
        {{0.2f, 0.8f, 0.5f, 0.5f}, 2, 0.1f, 3},
        {{0.3f, 0.3f, 0.5f, 0.5f}, 1, 0.3f, 0},
        {{0.3f, 0.7f, 0.2f, 0.5f}, 1, 0.3f, 0},
        {{0.2f, 0.5f, 0.5f, 0.5f}, 1, 0.8f, 1},
        {{0.5f, 0.2f, 0.5f, 0.5f}, 0, 0.8f, 2},
        {{0.5f, 0.5f, 0.5f, 0.5f}, 7, 0.9f, 0},  // no such value: the curve stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.k << " " << c.value);
        // The cases share one scene, so all four values are set afresh, with no switch passed,
        // before the call under test.
        for (int k = 0; k < 4; ++k)
            VelocityCurveEditPane::setVelocityParameter(s.pane, k, nullptr, c.start[k]);
        // Clears the position left by the previous case, so it cannot pass for this one's.
        presetSwitch.setValue(-1);
        VelocityCurveEditPane::setVelocityParameter(s.pane, c.k, &presetSwitch, c.value);
        EXPECT_EQ(presetSwitch.getValue(), indexToParameterValue(c.position));
        std::vector<float> want = c.start;
        // The last case uses k = 7, which would write past the four expected values.
        if (c.k < 4)
            want[c.k] = c.value;
        EXPECT_EQ(s.values(), want);
    }
    EXPECT_TRUE(s.owner.reports.empty());
}

TEST(VelocityCurveEditPane, ResizingMovesOnlyTheCurveControl)
{
    EditScene s;
    const kit::Rect pane = s.pane->getViewSize();
    const kit::Rect gain = s.pane->gainSlider()->getViewSize();
    const kit::Rect bias = s.pane->biasSlider()->getViewSize();
    // Left, top, right, bottom: 200 wide and 140 high, unequal so that mixed-up axes would show.
    const kit::Rect moved(100, 60, 300, 200);
    s.pane->setViewSize(moved);
    EXPECT_EQ(s.pane->getViewSize(), pane);
    EXPECT_EQ(s.pane->curve()->getViewSize(), moved);
    // The mouse area must move with the drawn one, or presses would still land at the old place.
    EXPECT_EQ(s.pane->curve()->getMouseableArea(), moved);
    EXPECT_EQ(s.pane->gainSlider()->getViewSize(), gain);
    EXPECT_EQ(s.pane->biasSlider()->getViewSize(), bias);
    // The handle now lives in the new area.
    kit::Rect handle;
    s.pane->curve()->getHandleRect(handle, 0);
    // The handle's value is still 0.5, 0.5, so its centre is the new middle: (100 + 300) / 2 = 200
    // and (60 + 200) / 2 = 130.
    EXPECT_DOUBLE_EQ((handle.left + handle.right) / 2, 200);
    EXPECT_DOUBLE_EQ((handle.top + handle.bottom) / 2, 130);
}

} // namespace velocitycurveeditpanetest
