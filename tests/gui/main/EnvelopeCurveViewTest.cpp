// The envelope curve view over a part engine: zoom and span, panning, point edits
// with their modes and snapping, double clicks, the point menu, the wheel, and
// Standard MIDI Files written by python3-mido dropped as envelopes.
#include "EnvelopeCurveView.h"

#include "../../engine/PartEngineUnderTest.h"
#include "KitTestSupport.h"
#include "SteppersAndContextMenus.h"
#include "TestSupport.h"
#include "UndoManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace curveviewtest {

using brastel::test::runCommand;
using brastel::test::systemPython;

// Steps are counted; no state files are completed.
class CountingUndo : public UndoManager {
public:
    void completeLastStep(const char*) override {}
};

// Records what the view reports to its listener. Nothing resets the counters, so a test compares
// them with a value read earlier or with the total for the whole Rig.
class Owner : public GOControlListener {
public:
    void valueChanged(kit::DrawContext*, kit::Control*) override { ++changes; }
    void controlBeginEdit(kit::DrawContext*, kit::Control*) override { ++begins; }
    void controlEndEdit(kit::DrawContext*, kit::Control*) override { ++ends; }
    void showControlHint(kit::Control* control, bool keep, const char*, bool) override
    {
        // An entry is true only when a control is given and keep is set, so one flag separates a
        // hint that stays up during a gesture from the call that ends it.
        hints.push_back(control != nullptr && keep);
    }
    int changes = 0, begins = 0, ends = 0;
    std::vector<bool> hints;
};

// Expected results below depend on this size: a drag over the full width pans by one span, and
// level travel is measured against 167 units, which is 176 - 10 + 1.
constexpr double kWidth = 676;
constexpr double kHeight = 176;

// One view over layer 0's amplitude envelope of a part engine with an undo ring.
struct Rig {
    // The id has to be known before the view is built, because the control tag is 756 + id. With
    // id 173 the tag is 929.
    Rig()
    {
        engine.setUndoManager(&undo);
        engine.setPartNumber(0);
        id = engine.firstEnvelopeOfLayer(0);
        view.reset(new EnvelopeCurveView(0, 0, &owner, 756 + id, &engine, nullptr, kWidth, kHeight));
        view->setEnvelopeId(id);
    }
    // Points (time, level) with linear segments; pan 0, zoom z.
    void setPoints(const std::vector<std::pair<float, float>>& points, float zoom = 0.5f, float pan = 0.0f)
    {
        // The constructor takes the number of segments, one less than the number of points. Four
        // points give count() == 3, which is also the index of the end point.
        StoredEnvelope env(int(points.size()) - 1);
        // Every time is first raised to 1, from the last point down, and the loop below then fills
        // them in from the front. At each write the later points still sit at 1, so the times stay
        // in ascending order throughout, provided the given times ascend and do not exceed 1.
        for (size_t i = points.size(); i-- > 0;) {
            env.setTime(int(i), 1.0f);
        }
        for (size_t i = 0; i < points.size(); ++i) {
            env.setTime(int(i), points[i].first);
            env.setLevel(int(i), points[i].second);
            // The end point starts no segment, so it gets no shape or curvature.
            if (i + 1 < points.size()) {
                env.setShape(int(i), 0);
                // In the power formula used by the bending test, curvature 0.5 gives the exponent
                // (0.5 - 0.5) * 18 + 1 = 1, a straight line.
                env.setCurvature(int(i), 0.5f);
            }
        }
        env.zoom = zoom;
        env.pan = pan;
        engine.setEnvelope(id, env);
    }
    // Returns a fresh copy of what the engine holds. Tests call it again after each edit, and a
    // change made to the copy reaches the engine only through setEnvelope.
    std::unique_ptr<StoredEnvelope> envelope()
    {
        auto env = std::make_unique<StoredEnvelope>();
        engine.getEnvelope(id, *env);
        return env;
    }
    // Finds the handle from the stored time and level, so it has to be asked again once a drag or
    // menu entry has moved the point or renumbered the ones after it.
    kit::Point centre(int i)
    {
        auto env = envelope();
        return view->handleCentre(env->getTime(i), env->getLevel(i));
    }
    void down(kit::Point p, std::int32_t buttons = kit::kLButton) { view->onMouseDown(p, buttons); }
    // A move is taken from the position stored by the event before it: the last
    // position is sent twice.
    void moveTo(kit::Point p, std::int32_t buttons = kit::kLButton)
    {
        view->onMouseMoved(p, buttons);
        view->onMouseMoved(p, buttons);
    }
    void up(kit::Point p) { view->onMouseUp(p, 0); }

    // Members are destroyed in reverse order. The view comes last so that it goes before the
    // engine and owner whose addresses it was given, and the scope comes first so that it outlives
    // all the others.
    kittest::KitScope scope;
    PartEngineUnderTest engine;
    CountingUndo undo;
    Owner owner;
    int id = 0;
    std::unique_ptr<EnvelopeCurveView> view;
};

TEST(EnvelopeCurveView, SpanFollowsTheZoomAndTheWheelStopsAtItsLimits)
{
    Rig rig;
    EXPECT_EQ(rig.id, 173);
    EXPECT_NEAR(EnvelopeCurveView::spanOfZoom(0.5f), 0.06353125, 1e-7);
    EXPECT_NEAR(rig.view->getSpan(), 0.06353125, 1e-7);
    // The grid doubles from 0.0025 while below a tenth of the span.
    EXPECT_FLOAT_EQ(rig.view->gridStep(), 0.01f);

    // A wheel event changes the zoom by 0.05 and the result is held within 0.2 and 1: 0.22 - 0.05
    // = 0.17 becomes 0.2, and 0.98 + 0.05 = 1.03 becomes 1. Only the sign of the distance counts,
    // since -2 takes 0.5 to 0.45 and not to 0.4.
    struct Case {
        float zoom, distance, expected;
    } cases[] = {{0.22f, -1, 0.2f}, {0.2f, -1, 0.2f}, {0.5f, 1, 0.55f}, {0.98f, 1, 1.0f}, {0.5f, -2, 0.45f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        rig.setPoints({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0}}, c.zoom);
        EXPECT_TRUE(rig.view->onWheel(kit::Point(10, 10), c.distance, 0));
        // The new zoom must arrive both in the stored envelope and in the view, whose span follows
        // from it.
        EXPECT_NEAR(rig.envelope()->zoom, c.expected, 1e-6);
        EXPECT_NEAR(rig.view->getZoom(), c.expected, 1e-6);
        EXPECT_NEAR(rig.view->getSpan(), EnvelopeCurveView::spanOfZoom(c.expected), 1e-7);
    }
}

TEST(EnvelopeCurveView, AClickBetweenHandlesPansAndAFullWidthDragMovesOneSpan)
{
    Rig rig;
    rig.setPoints({{0, 0}, {0.01f, 1}, {0.02f, 1}, {0.03f, 0}}, 0.5f, 0.2f);
    const float span = rig.view->getSpan();
    // Between the handles of points 1 and 2, well below the flat top line.
    const kit::Point a = rig.centre(1), b = rig.centre(2);
    // Points 1 and 2 both have level 1, so the curve between them runs along the top. A press at y
    // 156 is near neither a handle nor the curve, which leaves panning as the only possible drag.
    const kit::Point press((a.x + b.x) / 2, kHeight - 20);
    rig.down(press);
    EXPECT_TRUE(rig.view->isPanning());
    EXPECT_EQ(rig.view->selectedIndex(), -1);
    // Dragging left by the whole width of 676 adds one span to the pan: 0.2 + 0.0635 = 0.2635.
    rig.moveTo(kit::Point(press.x - kWidth, press.y));
    rig.up(kit::Point(press.x - kWidth, press.y));
    EXPECT_NEAR(rig.envelope()->pan, 0.2f + span, 1e-6);
    // The times did not move, and panning does not begin an edit.
    EXPECT_FLOAT_EQ(rig.envelope()->getTime(1), 0.01f);
    EXPECT_EQ(rig.owner.begins, 0);

    // Dragging right pans back to the start and stops at 0.
    rig.down(press);
    // Five widths to the right would take off 5 * 0.0635 = 0.318, more than the 0.2635 reached
    // above, so the pan has to be stopped at 0. Releasing back at the press position must not move
    // it again.
    rig.moveTo(kit::Point(press.x + 5 * kWidth, press.y));
    rig.up(press);
    EXPECT_EQ(rig.envelope()->pan, 0.0f);
}

TEST(EnvelopeCurveView, DoubleClicksAddAndRemovePointsButNeverBelowThreeSegments)
{
    Rig rig;
    rig.setPoints({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0}});
    // n = 3: a double click on point 1 changes nothing (the pane still hears of it).
    rig.down(rig.centre(1), kit::kLButton | kit::kDoubleClick);
    rig.up(rig.centre(1));
    EXPECT_EQ(rig.envelope()->count(), 3);
    EXPECT_FLOAT_EQ(rig.envelope()->getTime(1), 0.01f);

    // Between points 1 and 2: a point is inserted after point 1 at the pointer's
    // fraction between the handles, the later times kept.
    const kit::Rect h1 = rig.view->handleRect(0.01f, 1), h2 = rig.view->handleRect(0.02f, 0.5f);
    // The fraction is measured from the right edge of one handle to the left edge of the next, not
    // between their centres. A quarter of the way gives the time 0.01 + 0.25 * 0.01 = 0.0125, and
    // half-way between the bottoms gives a level midway between 1 and 0.5, which is 0.75.
    const double x = h1.right + 0.25 * (h2.left - h1.right);
    const double y = h1.bottom + 0.5 * (h2.bottom - h1.bottom);
    // Read just before the double click, so that the check below counts the insertion alone and
    // shows that it is reported once.
    const int changes = rig.owner.changes;
    rig.down(kit::Point(x, y), kit::kLButton | kit::kDoubleClick);
    rig.up(kit::Point(x, y));
    auto env = rig.envelope();
    ASSERT_EQ(env->count(), 4);
    EXPECT_NEAR(env->getTime(2), 0.01f + 0.25f * 0.01f, 1e-5);
    EXPECT_NEAR(env->getLevel(2), 0.75f, 1e-5);
    EXPECT_FLOAT_EQ(env->getTime(3), 0.02f);
    EXPECT_FLOAT_EQ(env->getTime(4), 0.03f);
    EXPECT_EQ(rig.owner.changes, changes + 1);

    // Beyond the next handle's left edge the fraction is held at 1: times stay in order.
    const kit::Rect h3 = rig.view->handleRect(env->getTime(3), env->getLevel(3));
    rig.down(kit::Point(h3.left - 0.5, 2), kit::kLButton | kit::kDoubleClick);
    rig.up(kit::Point(0, 0));
    env = rig.envelope();
    ASSERT_EQ(env->count(), 5);
    // Equal neighbouring times are allowed, because a fraction held at 1 puts the new point at the
    // same time as the next one.
    for (int i = 1; i <= env->count(); ++i)
        EXPECT_GE(env->getTime(i), env->getTime(i - 1));

    // n = 5 now: a double click on point 2 removes it; point 0 never goes.
    rig.down(rig.centre(2), kit::kLButton | kit::kDoubleClick);
    rig.up(rig.centre(2));
    EXPECT_EQ(rig.envelope()->count(), 4);
    // The count is 4 here, above the minimum of 3, so the refusal comes from this being point 0
    // and not from the lower limit.
    rig.down(rig.centre(0), kit::kLButton | kit::kDoubleClick);
    rig.up(rig.centre(0));
    EXPECT_EQ(rig.envelope()->count(), 4);
}

TEST(EnvelopeCurveView, AltSnapsTimeToQuarterGridStepsAndAltShiftSnapsLevelToFortyEighths)
{
    Rig rig;
    rig.setPoints({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0.2f}, {0.04f, 0}});
    // A tenth of the span is 0.00635, so the grid step doubles from 0.0025 to 0.005 and then to
    // 0.01, where it stops. The quarter step is therefore 0.0025.
    const double quarter = rig.view->gridStep() / 4.0;
    // Horizontal drags with Alt: the time lands on multiples of grid step / 4.
    const double unitsPerTime = (kWidth - rig.view->handleWidth()) / rig.view->getSpan();
    for (double dx : {9.0, 40.0, 61.0, -50.0}) {
        SCOPED_TRACE(dx);
        // The previous drag has moved point 2, so the points are restored and each offset starts
        // from the time 0.02.
        rig.setPoints({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0.2f}, {0.04f, 0}});
        const kit::Point p = rig.centre(2);
        rig.down(p, kit::kLButton | kit::kAlt);
        EXPECT_EQ(rig.view->getMode(), EnvelopeCurveView::kSnap);
        rig.moveTo(kit::Point(p.x + dx, p.y));
        rig.up(kit::Point(p.x + dx, p.y));
        const double t = rig.envelope()->getTime(2);
        // The remainder is the signed distance to the nearest multiple, so a time a hair below a
        // grid line gives a tiny negative number, where fmod would give nearly a whole quarter
        // step.
        EXPECT_NEAR(std::remainder(t, quarter), 0.0, 1e-6);
        // Snapping goes to the nearest quarter step and not downwards: an unsnapped 0.0209 is 8.36
        // steps and falls back to 0.02, while 0.0238 is 9.52 steps and rises to 0.025.
        EXPECT_NEAR(t, std::round((0.02 + dx / unitsPerTime) / quarter) * quarter, 1e-6);
    }
    // Vertical drags with Alt and Shift (sticky Shift): the level lands on 1/48s.
    rig.view->setStickyMode(EnvelopeCurveView::kAxisLock);
    for (double dy : {-7.0, 11.0, 23.0}) {
        SCOPED_TRACE(dy);
        // Point 3 is not restored between these drags, so its position is read again each time. It
        // starts at level 0.2, which is 9.6 forty-eighths, so the check cannot pass on an
        // unchanged level.
        const kit::Point p = rig.centre(3);
        rig.down(p, kit::kLButton | kit::kAlt);
        EXPECT_EQ(rig.view->getMode(), EnvelopeCurveView::kSnap | EnvelopeCurveView::kAxisLock);
        rig.moveTo(kit::Point(p.x + 1, p.y + dy));
        rig.up(kit::Point(p.x + 1, p.y + dy));
        const double v = rig.envelope()->getLevel(3);
        EXPECT_NEAR(std::remainder(v * 48.0, 1.0), 0.0, 1e-4) << v;
    }
    // The Alt bit lasts only as long as the gesture, while the sticky bit remains after the
    // release.
    EXPECT_EQ(rig.view->getMode(), EnvelopeCurveView::kAxisLock);
}

TEST(EnvelopeCurveView, CommandMovesTheLaterPointsAndModeSixteenStretches)
{
    Rig rig;
    const std::vector<std::pair<float, float>> points = {{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0.2f},
                                                         {0.04f, 0}};
    // Converts time into horizontal units. One handle width is taken off the view's width, so the
    // usable travel for a full span is a little less than 676.
    const double unitsPerTime = (kWidth - rig.view->handleWidth()) / rig.view->getSpan();
    // Command: point 2 and every later point move by the same offsets.
    rig.setPoints(points);
    kit::Point p = rig.centre(2);
    rig.down(p, kit::kLButton | kit::kCommand);
    EXPECT_EQ(rig.view->dragKind(), EnvelopeCurveView::kEditLater);
    rig.moveTo(kit::Point(p.x + 50, p.y));
    rig.up(kit::Point(p.x + 50, p.y));
    auto env = rig.envelope();
    const double shift = 50 / unitsPerTime;
    EXPECT_NEAR(env->getTime(1), 0.01, 1e-6);
    for (int i = 2; i <= 4; ++i)
        EXPECT_NEAR(env->getTime(i), points[size_t(i)].first + shift, 2e-5) << i;

    // Mode 16 (a pane button): every time scales by new time / old time of point 2.
    rig.setPoints(points);
    // The sticky mode has to be set before the press, because the kind of drag is already fixed
    // when the button goes down.
    rig.view->setStickyMode(EnvelopeCurveView::kStretch);
    p = rig.centre(2);
    rig.down(p);
    EXPECT_EQ(rig.view->dragKind(), EnvelopeCurveView::kEditStretch);
    rig.moveTo(kit::Point(p.x + 50, p.y));
    rig.up(kit::Point(p.x + 50, p.y));
    env = rig.envelope();
    // The factor is taken from where point 2 really landed, so the loop tests the proportions of
    // the other points apart from the drag scale. Fifty units are at least 0.0047 of time, giving
    // about 1.23 or more; the check against 1.1 keeps a drag that moved nothing from passing with
    // factor 1.
    const double factor = env->getTime(2) / 0.02;
    EXPECT_GT(factor, 1.1);
    for (int i = 1; i <= 4; ++i)
        EXPECT_NEAR(env->getTime(i), points[size_t(i)].first * factor, 2e-5) << i;
}

TEST(EnvelopeCurveView, WithLoopOffTheLastBodyPointCarriesTheEndPoint)
{
    Rig rig;
    rig.setPoints({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0.4f}, {0.045f, 0}});
    const int loop = rig.id + 3;
    for (float loopValue : {0.0f, 1.0f}) {
        SCOPED_TRACE(loopValue);
        rig.setPoints({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0.4f}, {0.045f, 0}});
        // The qualified name calls the RhEngine version directly, bypassing any override in the
        // test engine.
        rig.engine.RhEngine::setParameter(loop, 0, 0, loopValue);
        const kit::Point p = rig.centre(3);
        rig.down(p);
        rig.moveTo(kit::Point(p.x + 40, p.y - 30));
        rig.up(kit::Point(p.x + 40, p.y - 30));
        auto env = rig.envelope();
        EXPECT_GT(env->getTime(3), 0.032f);
        EXPECT_GT(env->getLevel(3), 0.45f);
        // The gap between points 3 and 4 starts as 0.045 - 0.03 = 0.015. With the loop off the end
        // point moves along and the gap is kept; with it on the end point stays at 0.045. Either
        // way only its time can change, as its level must remain 0.
        if (loopValue == 0.0f) {
            EXPECT_NEAR(env->getTime(4) - env->getTime(3), 0.015f, 1e-5);
        } else {
            EXPECT_FLOAT_EQ(env->getTime(4), 0.045f);
        }
        EXPECT_EQ(env->getLevel(4), 0.0f);
    }
}

TEST(EnvelopeCurveView, OneGestureRecordsOneUndoStepAndTellsThePane)
{
    Rig rig;
    rig.setPoints({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0}});
    const int before = rig.undo.stepCount();
    const kit::Point p = rig.centre(2);
    rig.down(p);
    // The ring stays suspended from press to release, so the ten moves that follow cannot record
    // steps of their own.
    EXPECT_TRUE(rig.undo.isSuspended());
    for (int k = 1; k <= 10; ++k) {
        kit::Point q(p.x + 3 * k, p.y - 2 * k);
        rig.view->onMouseMoved(q, kit::kLButton);
    }
    rig.up(p);
    EXPECT_FALSE(rig.undo.isSuspended());
    EXPECT_EQ(rig.undo.stepCount(), before + 1);
    EXPECT_EQ(rig.undo.getStep(rig.undo.stepCount() - 1)->label.text(), std::string("Envelope Curve Action"));
    EXPECT_EQ(rig.owner.begins, 1);
    EXPECT_EQ(rig.owner.ends, 1);
    // The press shows a hint that is kept and the release ends it, so exactly two calls are
    // expected, in that order.
    ASSERT_EQ(rig.owner.hints.size(), 2u);
    EXPECT_TRUE(rig.owner.hints[0]);
    EXPECT_FALSE(rig.owner.hints[1]);
    EXPECT_GT(rig.owner.changes, 0);

    // A right press is the point menu's: no step, no suspension, no drag.
    kit::Point right = rig.centre(1);
    EXPECT_EQ(rig.view->onMouseDown(right, kit::kRButton), kit::kMouseNotHandled);
    EXPECT_FALSE(rig.undo.isSuspended());
    EXPECT_EQ(rig.undo.stepCount(), before + 1);
}

TEST(EnvelopeCurveView, ThePointMenuSetsShapesOnOneOrAllSegmentsAsOneUndoStep)
{
    Rig rig;
    rig.setPoints({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0.2f}, {0.04f, 0}});
    ASSERT_NE(rig.view->pointMenu(), nullptr);
    EXPECT_EQ(rig.view->contextMenu, rig.view->pointMenu());
    EXPECT_EQ(rig.view->pointMenu()->ownCount, EnvelopeCurveView::kMenuEntries);
    const kit::Point a = rig.centre(1), b = rig.centre(2);
    const kit::Point onSegment1((a.x + b.x) / 2, 100);
    // Pulse, spike and bump entries also set the curvature to 1. The others leave it alone, so the
    // 0.5 written by setPoints is expected back.
    struct Case {
        int entry;
        int shape;
        float curvature;  // 0: as it was
    } cases[] = {{EnvelopeCurveView::kMenuCurve1, 14, 0},  {EnvelopeCurveView::kMenuCurve2, 18, 0},
                 {EnvelopeCurveView::kMenuPulse, 3, 1},    {EnvelopeCurveView::kMenuSpike, 7, 1},
                 {EnvelopeCurveView::kMenuStep, 11, 0},    {EnvelopeCurveView::kMenuLinear, 0, 0},
                 {EnvelopeCurveView::kMenuBump, 19, 1},    {EnvelopeCurveView::kMenuFourPulses, 20, 1},
                 {EnvelopeCurveView::kMenuThreePulses, 21, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        rig.setPoints({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0.2f}, {0.04f, 0}});
        const int steps = rig.undo.stepCount();
        rig.view->menuChosen(c.entry, onSegment1, false);
        auto env = rig.envelope();
        EXPECT_EQ(env->getShape(1), c.shape);
        EXPECT_FLOAT_EQ(env->getCurvature(1), c.curvature > 0 ? c.curvature : 0.5f);
        EXPECT_EQ(env->getShape(0), 0);
        EXPECT_EQ(rig.undo.stepCount(), steps + 1);
        EXPECT_FALSE(rig.undo.isSuspended());
        // The check mark follows the segment's shape.
        rig.view->prepareMenu(onSegment1);
        EXPECT_TRUE(rig.view->pointMenu()->isCheckEntry(c.entry));

        // With the control modifier: every segment but the final one.
        rig.view->menuChosen(c.entry, onSegment1, true);
        env = rig.envelope();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(env->getShape(i), c.shape) << i;
        // The envelope has count 4, so segment 3 is the final one and keeps its linear shape even
        // when the entry is applied to all.
        EXPECT_EQ(env->getShape(3), 0);
    }
    // Remove and Add on a point; a click on nothing does nothing.
    rig.setPoints({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0.2f}, {0.04f, 0}});
    // Adding from the menu differs from a double click: the new point copies the level of point 1
    // and sits one old gap after it, at 0.01 + 0.01 = 0.02, and the later points move along by
    // that gap. The end point goes from 0.04 to 0.05.
    rig.view->menuChosen(EnvelopeCurveView::kMenuAdd, rig.centre(1), false);
    auto env = rig.envelope();
    ASSERT_EQ(env->count(), 5);
    EXPECT_NEAR(env->getTime(2), 0.02f, 1e-6);
    EXPECT_FLOAT_EQ(env->getLevel(2), 1.0f);
    EXPECT_NEAR(env->getTime(5), 0.05f, 1e-6);
    rig.view->menuChosen(EnvelopeCurveView::kMenuRemove, rig.centre(2), false);
    EXPECT_EQ(rig.envelope()->count(), 4);
    const int steps = rig.undo.stepCount();
    // This position lies on no point or segment, so the entry must leave the envelope alone and
    // also record no undo step.
    rig.view->menuChosen(EnvelopeCurveView::kMenuRemove, kit::Point(kWidth - 2, 2), false);
    EXPECT_EQ(rig.envelope()->count(), 4);
    EXPECT_EQ(rig.undo.stepCount(), steps);
}

TEST(EnvelopeCurveView, DraggingNearACurveBendsIt)
{
    Rig rig;
    rig.setPoints({{0, 0}, {0.01f, 1}, {0.03f, 0}, {0.04f, 0}});
    auto env = rig.envelope();
    // Shape and curvature are set on a copy, which is then written back so that the engine and
    // view see them.
    env->setShape(1, 14);
    env->setCurvature(1, 0.7f);
    rig.engine.setEnvelope(rig.id, *env);
    const kit::Point a = rig.centre(1), b = rig.centre(2);
    // On the falling power curve half-way across.
    const float e = (0.7f - 0.5f) * 18.0f + 1.0f;
    const double x = (a.x + b.x) / 2;
    // The exponent is 0.2 * 18 + 1 = 4.6, and 0.5 to that power is about 0.04. Half-way across,
    // the curve has therefore fallen only 4 per cent of the way from point 1 to point 2.
    const double y = a.y + (b.y - a.y) * std::pow(0.5, double(e));
    rig.down(kit::Point(x, y + 5));
    EXPECT_TRUE(rig.view->isCurvatureDrag());
    EXPECT_EQ(rig.view->selectedIndex(), 1);
    // Moving up by 20 units adds 20 / 167 = 0.12, taking the curvature from 0.7 to about 0.82.
    rig.moveTo(kit::Point(x, y + 5 - 20));
    rig.up(kit::Point(x, y - 15));
    // Upward travel of 20 units is 20 / (176 - 10 + 1) of the level.
    EXPECT_NEAR(rig.envelope()->getCurvature(1), 0.7f + 20.0f / 167.0f, 1e-3);
    EXPECT_EQ(rig.envelope()->getTime(1), 0.01f);
}

// ---- MIDI files dropped on the view

std::string writeFile(const std::string& name, const std::string& body)
{
    const std::string path = brastel::test::sandboxDir() + "/" + name;
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before its path is handed to another program.
    std::ofstream(path) << body;
    return path;
}

// Runs a python3-mido script that writes the file at sys.argv[1]; false when mido is missing.
bool writeMidi(const std::string& path, const std::string& script)
{
    // Every call overwrites the same script file, so each run has to finish before the next
    // begins. The paths go into the command unquoted and must contain no spaces.
    const std::string py = writeFile("write_midi.py", "import sys, mido\n" + script);
    return runCommand(systemPython() + " " + py + " " + path) == 0;
}

struct Note {
    int on, off;
};

// A format 0 or 1 file with the notes (ticks) on channel 0; format 1 puts them in
// the second track. Overlaps are written as they come (note-offs may follow later notes).
// With zeroOns the note-offs are note-ons of velocity 0, so that every event after the
// first is written with running status.
std::string notesScript(int format, int division, const std::vector<Note>& notes, bool zeroOns = false)
{
    const std::string off = zeroOns ? "'note_on'" : "'note_off'";
    std::string list;
    for (const Note& n : notes)
        list += "(" + std::to_string(n.on) + "," + std::to_string(n.off) + "),";
    // Each note gets its own pitch, 60 + k, so overlapping notes stay distinct. Events sort by
    // tick with note-offs before note-ons, as at tick 2400 of the "overlap960" case, and absolute
    // ticks are then turned into the distances a track stores. With zeroOns the script also
    // asserts that the status byte 0x90 occurs once in the file, which fails if running status was
    // not used.
    return "f = mido.MidiFile(type=" + std::to_string(format) + ", ticks_per_beat=" + std::to_string(division) +
           ")\n"
           "events = []\n"
           "for k, (on, off) in enumerate([" + list + "]):\n"
           "    events.append((on, 1, mido.Message('note_on', note=60 + k, velocity=100)))\n"
           "    events.append((off, 0, mido.Message(" + off + ", note=60 + k, velocity=0)))\n"
           "events.sort(key=lambda e: (e[0], e[1]))\n"
           "t = mido.MidiTrack()\n"
           "if " + std::to_string(format) + " == 1:\n"
           "    meta = mido.MidiTrack(); meta.append(mido.MetaMessage('set_tempo', tempo=500000, time=0)); f.tracks.append(meta)\n"
           "f.tracks.append(t)\n"
           "now = 0\n"
           "for tick, _, m in events:\n"
           "    t.append(m.copy(time=tick - now)); now = tick\n"
           "f.save(sys.argv[1])\n" +
           (zeroOns ? "assert open(sys.argv[1], 'rb').read().count(bytes([0x90])) == 1, 'no running status'\n" : "");
}

TEST(EnvelopeCurveView, DroppedMidiFilesBecomeSpikesEndingOnAWholeQuarter)
{
    if (runCommand(systemPython() + " -c 'import mido'") != 0)
        GTEST_SKIP() << "python3-mido missing";
    struct Case {
        const char* name;
        int format, division;
        std::vector<Note> notes;
        bool zeroOns;
    } cases[] = {
        {"zero96", 0, 96, {{0, 48}, {96, 150}, {192, 250}, {300, 330}}, false},
        {"late480", 1, 480, {{240, 480}, {960, 1200}, {1440, 1500}}, false},
        {"overlap960", 1, 960, {{960, 2400}, {1920, 2880}, {2400, 4000}, {4800, 5000}}, false},
        {"running480", 0, 480, {{0, 100}, {120, 220}, {240, 340}, {360, 1700}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.setPoints({{0, 1}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0}});
        const std::string path = brastel::test::sandboxDir() + "/" + c.name + ".mid";
        ASSERT_TRUE(writeMidi(path, notesScript(c.format, c.division, c.notes, c.zeroOns)));
        EXPECT_TRUE(rig.view->onDrop({kit::DragItem{kit::DragItem::File, path}}, kit::Point(5, 5)));
        auto env = rig.envelope();
        // When the first note starts after tick 0, an extra point at time 0 with shape 11 fills
        // the wait, and all notes move up by one index.
        const bool lead = c.notes.front().on != 0;
        const int m = int(c.notes.size());
        // Four notes from tick 0 give count 5: points 0 to 3 are the spikes, point 4 is the
        // closing step and point 5 the end point.
        ASSERT_EQ(env->count(), m + 1 + (lead ? 1 : 0));
        int p = 0;
        if (lead) {
            EXPECT_EQ(env->getTime(0), 0.0f);
            EXPECT_EQ(env->getShape(0), 11);
            p = 1;
        }
        for (int i = 0; i < m; ++i, ++p) {
            // A quarter note is 0.01 of time whatever the division: tick 240 at 480 ticks per
            // quarter gives 0.005.
            EXPECT_NEAR(env->getTime(p), c.notes[size_t(i)].on / double(c.division) * 0.01, 1e-6) << i;
            EXPECT_EQ(env->getLevel(p), 0.0f);
            EXPECT_EQ(env->getShape(p), 7);
            EXPECT_EQ(env->getCurvature(p), 1.0f);
        }
        int lastOff = 0;
        for (const Note& n : c.notes)
            lastOff = std::max(lastOff, n.off);
        // Rounds the last note-off up to a whole quarter. For 330 at division 96, 329 / 96 is 3,
        // plus 1 is 4, so the end is tick 384 and time 0.04. Subtracting 1 first leaves a note-off
        // at exactly 384 where it is.
        const int end = ((lastOff - 1) / c.division + 1) * c.division;
        EXPECT_EQ(env->getShape(p), 11);
        EXPECT_NEAR(env->getTime(p), end / double(c.division) * 0.01, 1e-6);
        // The closing step and the end point share one time, so the last segment has no length.
        EXPECT_NEAR(env->getTime(p + 1), end / double(c.division) * 0.01, 1e-6);
        // The stored view covers the whole envelope.
        EXPECT_EQ(env->pan, 0.0f);
        EXPECT_GE(EnvelopeCurveView::spanOfZoom(env->zoom), env->getTime(env->count()));
        EXPECT_EQ(rig.owner.changes, 1);
    }
}

TEST(EnvelopeCurveView, DropsThatAreNoLowerCaseMidiFileWithNotesChangeNothing)
{
    if (runCommand(systemPython() + " -c 'import mido'") != 0)
        GTEST_SKIP() << "python3-mido missing";
    Rig rig;
    // The content is a proper MIDI file with notes, so only the upper-case extension can be the
    // reason it is ignored.
    const std::string upper = brastel::test::sandboxDir() + "/X.MID";
    ASSERT_TRUE(writeMidi(upper, notesScript(0, 480, {{0, 240}, {480, 720}, {960, 1200}})));
    const std::string empty = brastel::test::sandboxDir() + "/empty.mid";
    ASSERT_TRUE(writeMidi(empty, "f = mido.MidiFile(type=0, ticks_per_beat=480)\nt = mido.MidiTrack(); f.tracks.append(t)\n"
                                 "t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\nf.save(sys.argv[1])\n"));
    // Here the name fits but the content is not MIDI, the opposite of the first case.
    const std::string text = writeFile("notes.mid", "these are not notes\n");
    const kit::DragItems drops[] = {{kit::DragItem{kit::DragItem::File, upper}},
                                    {kit::DragItem{kit::DragItem::File, empty}},
                                    {kit::DragItem{kit::DragItem::File, text}},
                                    {kit::DragItem{kit::DragItem::Text, "hello"}},
                                    {}};
    for (const kit::DragItems& items : drops) {
        rig.setPoints({{0, 1}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0}});
        // A drop returns true whether or not anything was imported, so the envelope itself has to
        // be checked.
        EXPECT_TRUE(rig.view->onDrop(items, kit::Point(5, 5)));
        auto env = rig.envelope();
        EXPECT_EQ(env->count(), 3);
        EXPECT_FLOAT_EQ(env->getTime(2), 0.02f);
        EXPECT_FLOAT_EQ(env->getLevel(2), 0.5f);
    }
    // Counted over all five drops: a refused drop must not tell the owner of a change.
    EXPECT_EQ(rig.owner.changes, 0);
}

} // namespace curveviewtest
