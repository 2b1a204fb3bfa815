// The custom controls layer: kinds and routings, the value flow and its
// inverse, step values, scenes, layers, page titles, the import map and
// touch-to-assign.
#include "CustomControlsEngine.h"

#include "TestSupport.h"
#include "ValueConversions.h"
#include "XmlDocument.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using brastel::test::AllocationCounter;

namespace {

// Parameter number of control 0; control i listens on kBase + i, so writing kBase + 2 drives
// control 2. Plain targets such as 100 or 600 stay well below it.
constexpr int kBase = 2552;

// Smallest engine that runs the value flow: a write is stored first and then handed to
// driveCustomControl, so setting a control's parameter moves its targets and getParameter shows
// the outcome. During a load it also records how the layer answers.
class PartEngine : public CustomControlsEngine {
public:
    PartEngine(int base = kBase) : CustomControlsEngine(1, 2974, base, 4) {}
    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    // The part engine's set: stores, then runs the control's value flow.
    float setParameter(int index, int a, int b, float value) override
    {
        const float result = RhEngine::setParameter(index, a, b, value);
        driveCustomControl(index, value);
        return result;
    }
    void setLoadingForTest(const SimpleString& text)
    {
        // loadXml raises the loading flag around serializeXml.
        SimpleString copy(&text);
        XmlDocument doc(&copy);
        XmlElement top;
        doc.load(top);
        probeWhileLoading = true;
        loadXml(top, 0, nullptr);
        probeWhileLoading = false;
    }
    int serializeXml(XmlElement&, uint32_t, int, void*) override
    {
        // The answers go in as getCustomControl, controlValueFromTargets, sendCustomControlToBack.
        // The load test compares the whole vector, so another probe here needs another expected
        // entry there.
        if (probeWhileLoading) {
            CustomControl out;
            loadingAnswers.push_back(getCustomControl(0, out));
            float v = 0.0f;
            loadingAnswers.push_back(controlValueFromTargets(0, v));
            loadingAnswers.push_back(sendCustomControlToBack(0));
            loadingTargetValue = controlTargetValue(0, 0, 0.37f);
        }
        return 1;
    }
    bool probeWhileLoading = false;
    std::vector<int> loadingAnswers;
    // Starts outside 0 to 1, so a load that never reaches the probe cannot pass for an answer.
    float loadingTargetValue = -1.0f;
};

// The kind comes before the routings because setKind drops them from kinds that take none. Adding
// is forced with 1, so a target goes in whatever the kind, and even -1 can be stored as a routing
// without target.
CustomControl makeControl(int kind, std::vector<int> targets)
{
    CustomControl c;
    c.setKind(kind);
    for (int t : targets)
        c.addRoutingTo(t, 1);
    return c;
}

} // namespace

// The control value picks one of eight step values. The expectations fit value times 50, held at
// 7: 0.02 gives step 1, 0.04 step 2, 0.1 step 5, and both 0.3 (15) and 1.0 (50) end at step 7.
TEST(CustomControls, SteppedControlsUseTheirStepValues)
{
    PartEngine engine;
    CustomControl menu = makeControl(13, {100});
    CustomControlRouting* r = menu.routingAt(0);
    for (int s = 0; s < 8; ++s)
        r->stepValues[s] = s == 5 ? CustomControlRouting::kUnsetStep : 0.1f * float(s);
    engine.setCustomControl(0, menu);
    struct Case {
        float control;
        float target;
    } cases[] = {{0.3f, 0.7f}, {0.04f, 0.2f}, {0.0f, 0.0f}, {0.1f, 0.5f * 0.0f}, {0.02f, 0.1f}, {1.0f, 0.7f}};
    // 0.1 is step 5, which has no value: 0 is sent.
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(engine.controlTargetValue(0, 0, c.control), c.target) << c.control;
        engine.setParameter(kBase, 0, 0, c.control);
        EXPECT_FLOAT_EQ(engine.getParameter(100), c.target) << c.control;
    }
    // A routing index out of range gives 0 for a stepped control.
    EXPECT_EQ(engine.controlTargetValue(0, 3, 0.3f), 0.0f);
    // A step value above 1 is clamped.
    engine.control(0)->routingAt(0)->stepValues[7] = 1.4f;
    EXPECT_EQ(engine.controlTargetValue(0, 0, 0.3f), 1.0f);
}

// A curve needs two points to bend a value. With fewer, or with a routing or control number that
// does not exist, the control value comes back as it went in, whereas a stepped control answers 0
// for a missing routing.
TEST(CustomControls, CurveRoutingsClampAndPassThrough)
{
    PartEngine engine;
    CustomControl knob = makeControl(7, {100, 101, 102});
    // A new routing starts as the straight line from (0,0) to (1,1). Raising its second point to y
    // 1.3 makes 0.5 give 0.65, while 1.0 gives 1.3 and 0.9 gives 1.17, which are both cut to 1.
    knob.setRoutingPoint(0, 1, 1.0f, 1.3f);                 // (0,0) .. (1,1.3)
    knob.routingAt(1)->clear();                             // no points
    knob.routingAt(2)->clear();
    knob.routingAt(2)->addPoint(0.5f, 0.25f);               // one point
    engine.setCustomControl(0, knob);
    EXPECT_FLOAT_EQ(engine.controlTargetValue(0, 0, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(engine.controlTargetValue(0, 0, 0.5f), 0.65f);
    EXPECT_FLOAT_EQ(engine.controlTargetValue(0, 1, 0.42f), 0.42f);
    EXPECT_FLOAT_EQ(engine.controlTargetValue(0, 2, 0.42f), 0.42f);
    EXPECT_FLOAT_EQ(engine.controlTargetValue(0, 9, 0.42f), 0.42f);
    EXPECT_FLOAT_EQ(engine.controlTargetValue(-1, 0, 0.42f), 0.42f);
    engine.setParameter(kBase, 0, 0, 0.9f);
    EXPECT_FLOAT_EQ(engine.getParameter(100), 1.0f);
    EXPECT_FLOAT_EQ(engine.getParameter(101), 0.9f);
    EXPECT_FLOAT_EQ(engine.getParameter(102), 0.9f);
}

// Routing curves against numpy.interp, which clamps at both ends as the
// routing does for increasing curves.
TEST(CustomControls, CurvesMatchNumpyInterpolation)
{
    // Includes ends short of 0 and 1, a flat stretch and closely spaced points. Traced for the
    // second curve: x 0.33 lies between 0.2 and 0.5, so y is 0.1 + 0.13 / 0.3 * 0.7, about 0.4033.
    const std::vector<std::vector<std::pair<float, float>>> curves = {
        {{0.0f, 0.0f}, {1.0f, 1.0f}},
        {{0.2f, 0.1f}, {0.5f, 0.8f}, {0.9f, 0.9f}},
        {{0.0f, 0.3f}, {0.25f, 0.3f}, {0.6f, 0.55f}, {1.0f, 0.6f}},
        {{0.1f, 0.0f}, {0.3f, 0.5f}, {0.35f, 0.6f}, {0.7f, 0.95f}, {0.8f, 1.0f}},
    };
    const float xs[] = {0.0f, 0.05f, 0.15f, 0.2f, 0.33f, 0.5f, 0.61f, 0.75f, 0.9f, 0.97f, 1.0f};
    std::ostringstream script;
    // Nine significant digits are enough to tell any two floats apart, so numpy gets the engine's
    // own points.
    script.precision(9);
    script << "import numpy\n";
    for (const auto& curve : curves) {
        script << "px=[";
        for (const auto& p : curve)
            script << p.first << ",";
        script << "]\npy=[";
        for (const auto& p : curve)
            script << p.second << ",";
        script << "]\nprint(' '.join('%.6f' % v for v in numpy.interp([";
        for (float x : xs)
            script << x << ",";
        script << "], px, py)))\n";
    }
    const std::string path = brastel::test::makeTempDir("interp") + "/interp.py";
    ASSERT_TRUE(brastel::test::writeFileBytes(path, script.str()));
    std::string out;
    ASSERT_EQ(brastel::test::runCommand(brastel::test::systemPython() + " '" + path + "'", &out), 0) << out;
    std::istringstream lines(out);
    PartEngine engine;
    for (size_t k = 0; k < curves.size(); ++k) {
        CustomControl knob = makeControl(7, {100});
        // The straight line that a new routing starts with has to go first, or its two points
        // would mix with the added ones.
        knob.routingAt(0)->clear();
        for (const auto& p : curves[k])
            knob.routingAt(0)->addPoint(p.first, p.second);
        engine.setCustomControl(int(k), knob);
        for (float x : xs) {
            float expected = 0.0f;
            ASSERT_TRUE(lines >> expected);
            // The script prints six decimals, which alone can be off by 0.0000005; the tolerance
            // leaves room for that and for float arithmetic.
            EXPECT_NEAR(engine.controlTargetValue(int(k), 0, x), expected, 2e-6f) << "curve " << k << " x " << x;
        }
    }
}

// Routings are keyed by target: a second one for 100 takes the place of the first, and its index
// is returned. Some kinds refuse routings unless forced, and changing a control to such a kind
// empties its list.
TEST(CustomControls, RoutingsOnePerTargetAndKindRules)
{
    CustomControl knob = makeControl(7, {100, 200});
    CustomControlRouting second;
    second.target = 100;
    second.stepValues[3] = 0.5f;
    // Clearing removes just the points: the target and step 3, both set before it, still arrive in
    // the knob through addRouting.
    second.clear();
    second.addPoint(0.0f, 1.0f);
    second.addPoint(1.0f, 0.0f);
    EXPECT_EQ(knob.addRouting(second, 0), 0);
    EXPECT_EQ(knob.getRoutingCount(), 2);
    EXPECT_EQ(knob.routingAt(0)->pointAt(0)->y, 1.0f);
    EXPECT_EQ(knob.routingAt(0)->stepValues[3], 0.5f);
    EXPECT_EQ(knob.addRoutingTo(300, 0), 2);

    CustomControl text = makeControl(5, {});
    // A refusal returns the last index of the list as it stands: -1 while it is empty, 0 once the
    // forced routing is in. A result of 0 or more therefore does not prove that something was
    // added.
    EXPECT_EQ(text.addRoutingTo(100, 0), -1);
    EXPECT_EQ(text.getRoutingCount(), 0);
    EXPECT_EQ(text.addRoutingTo(100, 1), 0);  // forced
    EXPECT_EQ(text.addRoutingTo(101, 0), 0);  // count - 1
    EXPECT_EQ(text.getRoutingCount(), 1);

    // The knob has three routings by now, for 100, 200 and 300, so a kind keeps 3 or loses them
    // all. Kinds 21 and 35 sit right beside refusing ones, which pins the edges.
    struct Case {
        int kind;
        int kept;
    } cases[] = {{19, 0}, {20, 0}, {8, 3}, {13, 3}, {5, 0}, {14, 0}, {22, 0}, {34, 0}, {35, 3}, {21, 3}};
    for (const Case& c : cases) {
        CustomControl k = knob;
        k.setKind(c.kind);
        EXPECT_EQ(k.getRoutingCount(), c.kept) << c.kind;
    }
    EXPECT_EQ(knob.routingTarget(5), -1);
    int j = -1;
    EXPECT_TRUE(knob.findRouting(300, j));
    EXPECT_EQ(j, 2);
    // Index 7 is ignored. Removing 0 moves the later routings down one place, so 200 becomes index
    // 0 and indices found earlier no longer hold.
    knob.removeRouting(7);
    knob.removeRouting(0);
    EXPECT_EQ(knob.getRoutingCount(), 2);
    EXPECT_EQ(knob.routingTarget(0), 200);
    // Writing point 4 of a two-point curve fills the gap and leaves five points. Choice texts grow
    // in the same way, with "unnamed" in the places that were jumped over.
    EXPECT_EQ(knob.setRoutingPoint(0, 4, 0.5f, 0.5f), 1);
    EXPECT_EQ(knob.routingAt(0)->pointCount(), 5);
    EXPECT_EQ(knob.setRoutingPoint(9, 0, 0.5f, 0.5f), 0);
    EXPECT_EQ(knob.setChoiceText(2, "Third"), 1);
    SimpleString choice;
    knob.getChoiceText(0, choice);
    EXPECT_STREQ(choice.text(), "unnamed");
    knob.getChoiceText(2, choice);
    EXPECT_STREQ(choice.text(), "Third");
    EXPECT_EQ(knob.getChoiceText(3, choice), 0);
}

// Targets kBase + 1 and kBase + 72 are skipped, so control 0 does not set off control 1 and 600
// stays 0. The walk goes on past them, though: the third routing still gives 500 its 0.6.
TEST(CustomControls, ATargetAmongTheControlParametersIsNeverDriven)
{
    PartEngine engine;
    engine.setCustomControl(0, makeControl(7, {kBase + 1, kBase + 72, 500}));
    engine.setCustomControl(1, makeControl(7, {600}));
    engine.setParameter(kBase, 0, 0, 0.6f);
    EXPECT_EQ(engine.getParameter(kBase + 1), 0.0f);
    EXPECT_EQ(engine.getParameter(kBase + 72), 0.0f);
    EXPECT_EQ(engine.getParameter(600), 0.0f);
    EXPECT_FLOAT_EQ(engine.getParameter(500), 0.6f);
    // A routing without target ends the walk.
    CustomControl c = makeControl(7, {501, -1, 502});
    engine.setCustomControl(2, c);
    engine.setParameter(kBase + 2, 0, 0, 0.4f);
    EXPECT_FLOAT_EQ(engine.getParameter(501), 0.4f);
    EXPECT_EQ(engine.getParameter(502), 0.0f);
}

TEST(CustomControls, TheMasterHasTheLayerSwitchedOff)
{
    PartEngine master(-1);
    EXPECT_EQ(master.customControlsEnabled(), 0);
    master.setCustomControl(0, makeControl(7, {10}));
    EXPECT_EQ(master.hasCustomControls(), 0);
    // Parameter -1 equals the base, so by subtraction it would name control 0. The answer is still
    // 0, because a base of -1 switches the layer off.
    EXPECT_EQ(master.driveCustomControl(-1, 0.5f), 0);
    PartEngine part;
    EXPECT_EQ(part.hasCustomControls(), 0);
    part.setCustomControl(5, makeControl(7, {10}));
    EXPECT_EQ(part.hasCustomControls(), 1);
}

// Runs the value flow backwards, from what the targets hold to the control value that would
// produce it. For the curve, (0.4 - 0.2) / (0.6 - 0.2) gives 0.5.
TEST(CustomControls, InverseMappingFromTheTargets)
{
    PartEngine engine;
    CustomControl knob = makeControl(7, {100});
    knob.routingAt(0)->clear();
    knob.routingAt(0)->addPoint(0.0f, 0.2f);
    knob.routingAt(0)->addPoint(1.0f, 0.6f);
    engine.setCustomControl(0, knob);
    engine.setParameter(100, 0, 0, 0.4f);
    float v = -1.0f;
    EXPECT_EQ(engine.controlValueFromTargets(0, v), 1);
    EXPECT_FLOAT_EQ(v, 0.5f);

    // With two routings the step has to fit both: 0.3 is step 3 of the first and 0.15 is step 3 of
    // the second. The answer is the parameter form of index 3, not the index itself.
    CustomControl menu = makeControl(15, {101, 102});
    for (int s = 0; s < 8; ++s) {
        menu.routingAt(0)->stepValues[s] = 0.1f * float(s);
        menu.routingAt(1)->stepValues[s] = 0.05f * float(s);
    }
    engine.setCustomControl(1, menu);
    engine.setParameter(101, 0, 0, 0.3f);
    engine.setParameter(102, 0, 0, 0.15f);
    EXPECT_EQ(engine.controlValueFromTargets(1, v), 1);
    EXPECT_EQ(v, indexToParameterValue(3));
    engine.setParameter(102, 0, 0, 0.9f);  // matches no step: step 0
    EXPECT_EQ(engine.controlValueFromTargets(1, v), 1);
    EXPECT_EQ(v, 0.0f);
    float w = -1.0f;
    // Asked about a single routing, a miss is reported: 0.75 fits no step, so the answer is false
    // and the target's value comes back unchanged. The call above falls back to step 0 and returns
    // 1 instead.
    EXPECT_TRUE(engine.control(1)->controlValueForTarget(0, 0.7f, w));
    EXPECT_EQ(w, indexToParameterValue(7));
    EXPECT_FALSE(engine.control(1)->controlValueForTarget(0, 0.75f, w));
    EXPECT_EQ(w, 0.75f);
    EXPECT_EQ(engine.controlValueFromTargets(72, v), 0);
}

TEST(CustomControls, StepValuesCaptureClearAndDefinition)
{
    PartEngine engine;
    engine.setCustomControl(0, makeControl(10, {100, 101}));
    EXPECT_EQ(engine.isStepDefined(0, 2), 0);
    engine.setParameter(100, 0, 0, 0.25f);
    engine.setParameter(101, 0, 0, 0.75f);
    EXPECT_EQ(engine.captureStepValue(0, 2), 1);
    EXPECT_EQ(engine.isStepDefined(0, 2), 1);
    EXPECT_EQ(engine.control(0)->routingAt(1)->stepValues[2], 0.75f);
    // Two values were stored, one for each routing, but they belong to the same step and count
    // once.
    EXPECT_EQ(engine.control(0)->countStepValues(), 1);
    EXPECT_EQ(engine.captureStepValue(0, 8), 0);
    EXPECT_EQ(engine.clearStepValue(0, 2), 1);
    EXPECT_EQ(engine.isStepDefined(0, 2), 0);
    EXPECT_EQ(engine.clearStepValue(0, 9), 0);
    engine.setCustomControl(1, makeControl(7, {100}));  // not stepped
    // A control that is not stepped answers 1 and stores nothing, so the result alone does not
    // tell that a step was filled.
    EXPECT_EQ(engine.captureStepValue(1, 0), 1);
    EXPECT_EQ(engine.control(1)->routingAt(0)->stepValues[0], CustomControlRouting::kUnsetStep);
}

// A scene holds a value for each control, worked out from the targets when it is captured. Recall
// writes these values to the controls' own parameters, which then drive the targets. Scenes run
// from 0 to 7, so 8 is refused.
TEST(CustomControls, ScenesCaptureFromTheTargetsAndRecall)
{
    PartEngine engine;
    engine.setCustomControl(0, makeControl(7, {100}));
    engine.setCustomControl(1, makeControl(8, {101}));
    CustomControl mlcc = makeControl(7, {102});
    mlcc.page = CustomControl::kMlccPage;
    engine.setCustomControl(2, mlcc);
    engine.setCustomControl(3, makeControl(19, {}));
    EXPECT_EQ(engine.recallScene(1), 0);  // never captured
    EXPECT_EQ(engine.getParameter(kBase), 0.0f);

    // Only the targets are set and the control parameters still hold 0, so the captured 0.3 has to
    // come from reading target 100 backwards.
    engine.setParameter(100, 0, 0, 0.3f);
    engine.setParameter(101, 0, 0, 0.6f);
    engine.setParameter(102, 0, 0, 0.9f);
    EXPECT_EQ(engine.captureScene(1), 1);
    EXPECT_EQ(engine.isSceneCaptured(1), 1);
    EXPECT_EQ(engine.getSceneCount(), 1);
    EXPECT_FLOAT_EQ(engine.getSceneValue(1, 0), 0.3f);
    EXPECT_FLOAT_EQ(engine.getSceneValue(1, 2), 0.9f);
    EXPECT_EQ(engine.getSceneValue(8, 0), 0.0f);

    engine.setParameter(100, 0, 0, 0.0f);
    engine.setParameter(101, 0, 0, 0.0f);
    engine.setParameter(102, 0, 0, 0.0f);
    EXPECT_EQ(engine.recallScene(1), 1);
    EXPECT_FLOAT_EQ(engine.getParameter(kBase), 0.3f);
    EXPECT_FLOAT_EQ(engine.getParameter(100), 0.3f);
    EXPECT_FLOAT_EQ(engine.getParameter(101), 0.6f);
    // The MLCC page is left out of recall.
    EXPECT_EQ(engine.getParameter(102), 0.0f);
    EXPECT_EQ(engine.getParameter(kBase + 2), 0.0f);

    // Swapping carries the scene values.
    engine.swapCustomControls(0, 1);
    EXPECT_FLOAT_EQ(engine.getSceneValue(1, 0), 0.6f);
    EXPECT_FLOAT_EQ(engine.getSceneValue(1, 1), 0.3f);
    EXPECT_EQ(engine.control(0)->kind, 8);
    // A partner out of range is tolerated: the call answers 1 and control 0 stays as it is.
    EXPECT_EQ(engine.swapCustomControls(0, 72), 1);
    EXPECT_EQ(engine.control(0)->kind, 8);

    EXPECT_EQ(engine.clearScene(1), 1);
    EXPECT_EQ(engine.isSceneCaptured(1), 0);
    EXPECT_EQ(engine.clearScene(8), 0);
    EXPECT_EQ(engine.captureScene(8), 0);
}

// The control sent back takes layer 0, and those that were behind it move up by one: layers 0, 1
// and 2 become 1, 2 and 3. Layer 6 was already in front and stays, so the order among the others
// is kept.
TEST(CustomControls, SendingToTheBackMovesTheLayersBehindUp)
{
    PartEngine engine;
    for (int i = 0; i < 4; ++i) {
        CustomControl c = makeControl(7, {});
        c.layer = i;
        engine.setCustomControl(i, c);
    }
    CustomControl front = makeControl(7, {});
    front.layer = 6;
    engine.setCustomControl(4, front);
    EXPECT_EQ(engine.sendCustomControlToBack(3), 1);
    const int expected[] = {1, 2, 3, 0, 6};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(engine.control(i)->layer, expected[i]) << i;
    EXPECT_EQ(engine.control(10)->layer, 1);  // a free place at layer 0 moved too
    EXPECT_EQ(engine.sendCustomControlToBack(72), 0);
    EXPECT_EQ(engine.sendCustomControlToBack(-1), 0);
}

// Setting title 3 creates empty ones for 0 to 2. Resetting works on two separate halves: argument
// 0 empties page 8 and leaves the titles, argument 1 empties the other pages and drops the titles,
// and resetAllCustomControls also reaches page 8.
TEST(CustomControls, PageTitlesAndResets)
{
    PartEngine engine;
    SimpleString title;
    EXPECT_EQ(engine.setPageTitle(12, "Too far"), 0);
    EXPECT_EQ(engine.setPageTitle(3, "Filters"), 1);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(engine.getPageTitle(p, title), 1);
        EXPECT_STREQ(title.text(), "");
    }
    engine.getPageTitle(3, title);
    EXPECT_STREQ(title.text(), "Filters");
    EXPECT_EQ(engine.getPageTitle(4, title), 0);

    CustomControl onPage8 = makeControl(7, {100});
    onPage8.page = 8;
    engine.setCustomControl(0, onPage8);
    engine.setCustomControl(1, makeControl(7, {101}));
    engine.resetCustomControls(0);
    EXPECT_EQ(engine.control(0)->kind, 0);
    EXPECT_EQ(engine.control(1)->kind, 7);
    EXPECT_EQ(engine.getPageTitle(3, title), 1);
    engine.setCustomControl(0, onPage8);
    engine.resetCustomControls(1);
    EXPECT_EQ(engine.control(0)->kind, 7);
    EXPECT_EQ(engine.control(0)->getRoutingCount(), 1);
    EXPECT_EQ(engine.control(1)->kind, 0);
    EXPECT_EQ(engine.control(1)->getRoutingCount(), 0);
    EXPECT_EQ(engine.getPageTitle(0, title), 0);
    engine.resetAllCustomControls();
    EXPECT_EQ(engine.control(0)->kind, 0);
}

TEST(CustomControls, ClearAndCopyOfAControl)
{
    CustomControl c = makeControl(13, {5, 6});
    c.label.assign("Cutoff");
    c.x = 10;
    c.y = 20;
    c.markLeft = 3;
    c.labelSize = 4;
    c.page = 2;
    c.setChoiceText(1, "B");
    CustomControl copy;
    copy.assign(c);
    EXPECT_STREQ(copy.label.text(), "Cutoff");
    EXPECT_EQ(copy.getRoutingCount(), 2);
    EXPECT_NE(copy.routingAt(0), c.routingAt(0));
    EXPECT_EQ(copy.getChoiceCount(), 2);
    EXPECT_EQ(copy.page, 2);
    // With both arguments 0, kind, label size, display switch and choice texts go back to their
    // defaults while position, mark and routings stay. With both 1, position and routings go as
    // well.
    copy.clear(0, 0);
    EXPECT_EQ(copy.kind, 0);
    EXPECT_EQ(copy.x, 10);
    EXPECT_EQ(copy.markLeft, 3);
    EXPECT_EQ(copy.labelSize, 2);
    EXPECT_EQ(copy.displaySwitch, 1);
    EXPECT_EQ(copy.getRoutingCount(), 2);
    EXPECT_EQ(copy.getChoiceCount(), 0);
    copy.clear(1, 1);
    EXPECT_EQ(copy.x, 0);
    EXPECT_EQ(copy.getRoutingCount(), 0);
}

// The map pairs a stored control number with a place in this engine. While it is empty nothing is
// filtered: a number maps to itself, limited to 0 to 71, or to -1 when the second argument asks
// for a real pair.
TEST(CustomControls, ImportMapHoldsAFullSet)
{
    PartEngine engine;
    EXPECT_EQ(engine.isImported(40), 1);  // empty: everything
    EXPECT_EQ(engine.mapImportedIndex(80, 0), 71);
    EXPECT_EQ(engine.mapImportedIndex(-3, 0), 0);
    EXPECT_EQ(engine.mapImportedIndex(5, 1), -1);
    // Pair k joins 100 + k to 71 - k, so 171 must give 0 and 100 must give 71. The opposite
    // directions would expose swapped sides or a shifted index.
    for (int k = 0; k < 72; ++k)
        engine.addImportPair(k + 100, 71 - k);
    EXPECT_EQ(engine.importPairCount(), 72);
    // The last control of a full set keeps its pair.
    EXPECT_EQ(engine.isImported(171), 1);
    EXPECT_EQ(engine.mapImportedIndex(171, 1), 0);
    EXPECT_EQ(engine.mapImportedIndex(100, 1), 71);
    EXPECT_EQ(engine.isImported(5), 0);
    engine.addImportPair(500, 3);  // full: the last pair is replaced
    EXPECT_EQ(engine.importPairCount(), 72);
    EXPECT_EQ(engine.mapImportedIndex(500, 1), 3);
    engine.clearImportMap();
    EXPECT_EQ(engine.importPairCount(), 0);
}

// Assignment takes three steps: arm a control, touch a parameter, complete. The touch asks the
// listener, and only when it accepts is the pair reported and the control disarmed.
TEST(CustomControls, TouchToAssign)
{
    struct Listener : CustomControlTouchListener {
        bool accept = false;
        std::vector<std::pair<int, int>> assigned;
        void touchAssigned(int parameter, int control, float) override { assigned.push_back({parameter, control}); }
        bool acceptTouch(int, float) override { return accept; }
    } listener;
    PartEngine engine;
    engine.setCustomControl(4, makeControl(7, {}));
    engine.armCustomControl(4);
    // A missing listener leaves the control armed too; otherwise the accepted touch further down
    // would have nothing to assign.
    EXPECT_EQ(engine.assignTouchedParameter(300, 0.5f), 0);  // no listener
    engine.setTouchListener(&listener);
    EXPECT_EQ(engine.assignTouchedParameter(300, 0.5f), 0);  // refused: stays armed
    EXPECT_EQ(engine.armedControl(), engine.control(4));
    listener.accept = true;
    EXPECT_EQ(engine.assignTouchedParameter(300, 0.5f), 1);
    EXPECT_EQ(engine.armedControl(), nullptr);
    EXPECT_EQ(listener.assigned, (std::vector<std::pair<int, int>>{{300, 4}}));
    // The touch only hands the parameter over; the main thread adds the routing.
    EXPECT_EQ(engine.control(4)->getRoutingCount(), 0);
    EXPECT_EQ(engine.assignTouchedParameter(302, 0.5f), 0);  // disarmed by the first
    EXPECT_EQ(engine.completeTouchAssignment(4, 300), 1);
    EXPECT_EQ(engine.control(4)->routingTarget(0), 300);
    EXPECT_EQ(engine.completeTouchAssignment(72, 300), 0);
    // A label takes no routing but the touch still completes.
    engine.setCustomControl(5, makeControl(5, {}));
    engine.armCustomControl(5);
    EXPECT_EQ(engine.assignTouchedParameter(301, 0.5f), 1);
    EXPECT_EQ(engine.completeTouchAssignment(5, 301), 1);
    EXPECT_EQ(engine.control(5)->getRoutingCount(), 0);
    engine.armCustomControl(80);
    EXPECT_EQ(engine.armedControl(), nullptr);
    // Routings found across controls, and removed by range.
    int c = 0, r = 0;
    engine.findControlAndRouting(300, c, r);
    EXPECT_EQ(c, 4);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(engine.findRoutingForTarget(300), engine.control(4)->routingAt(0));
    EXPECT_EQ(engine.findRoutingForTarget(999), nullptr);
    EXPECT_EQ(engine.removeRoutingsInRange(290, 310), 1);
    EXPECT_EQ(engine.removeRoutingsInRange(290, 310), 0);
    engine.findControlAndRouting(300, c, r);
    EXPECT_EQ(c, -1);
}

// While a load runs, the control operations answer 0. Before it, the hook empties what the flags
// are about to replace; after it, the other hook turns a pending refresh into a raised parameter.
TEST(CustomControls, LoadHooksAndOperationsWhileLoading)
{
    PartEngine engine;
    engine.setCustomControl(0, makeControl(7, {100}));
    CustomControl onPage8 = makeControl(7, {101});
    onPage8.page = 8;
    engine.setCustomControl(1, onPage8);
    engine.setParameter(100, 0, 0, 0.5f);
    engine.captureScene(0);
    SimpleString text("<P />");
    engine.setLoadingForTest(text);
    EXPECT_EQ(engine.loadingAnswers, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(engine.loadingTargetValue, 0.37f);
    // Flags without the custom controls bit keep everything.
    EXPECT_EQ(engine.control(0)->kind, 7);
    EXPECT_EQ(engine.isSceneCaptured(0), 1);

    SimpleString copy(&text);
    XmlDocument doc(&copy);
    XmlElement top;
    doc.load(top);
    // Parameter 4, the last constructor argument, is the one a pending refresh raises. It is set
    // to 0 first so that the 1 at the end is known to be new.
    engine.setParameter(4, 0, 0, 0.0f);
    engine.setRefreshPending(1);
    engine.beforeXmlLoad(kLoadCustomControls);  // clears the pending refresh first
    EXPECT_EQ(engine.control(0)->kind, 0);
    EXPECT_EQ(engine.control(1)->kind, 7);
    EXPECT_EQ(engine.isSceneCaptured(0), 0);
    engine.setRefreshPending(1);
    engine.afterXmlLoad(kLoadCustomControls);
    EXPECT_EQ(engine.getParameter(4), 1.0f);

    // While a control set is merged the controls stay.
    engine.setCustomControl(0, makeControl(7, {100}));
    engine.setReplaceMode(0);
    engine.beforeXmlLoad(kLoadCustomControls);
    EXPECT_EQ(engine.control(0)->kind, 7);
}

TEST(CustomControls, TheValueFlowDoesNotAllocate)
{
    PartEngine engine;
    // The targets run from 100 to 100 + 71 * 8 + 7 = 675, below kBase, so none is skipped. This
    // setup allocates, which is why the counter is created after it.
    for (int i = 0; i < 72; ++i) {
        std::vector<int> targets;
        for (int j = 0; j < 8; ++j)
            targets.push_back(100 + i * 8 + j);
        engine.setCustomControl(i, makeControl(i % 2 ? 7 : 13, targets));
    }
    AllocationCounter counter;
    float sum = 0.0f;
    for (int i = 0; i < 72; ++i) {
        engine.setParameter(kBase + i, 0, 0, 0.3f);
        for (int j = 0; j < 8; ++j)
            sum += engine.controlTargetValue(i, j, 0.5f);
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    // The odd controls pass 0.5 on and the even ones have no step values and give 0, so the sum is
    // 36 * 8 * 0.5 = 144.
    EXPECT_GT(sum, 0.0f);
}
