// The curve view's gestures in the product's own editor: the plug-in started by the
// test host through its entry point, its editor opened headless, and the curve view
// that the envelope page of part 1's layer 0 places, driven by injected events at
// window positions and read back from the part engine's envelope: the span of a
// zoom and the wheel's lower limit, panning by a drag between the handles, double
// clicks that keep three segments, the Alt snap of times and, with the Shift mode
// button, of levels, the later points carried by Command, the stretch of the fifth
// mode button, the end point carried with "Loop" off, a file named ".MID" dropped
// on the view doing nothing, and every segment shape as the window's surface shows
// it at magnification 1 and 2, against the reference raster python3 computes from
// the shape formulas.
#include "EnvelopeCurveView.h"

#include "BitmapButtons.h"
#include "DrawContext.h"
#include "EnvelopeCurvePixelCheck.h"
#include "Frame.h"
#include "ProductEnvelopeCurveSupport.h"
#include "StoredEnvelope.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace productcurvegestures {

constexpr std::int32_t kPartOneFirst = 756;

struct CurveSession {
    producteditor::Session s;
    productcurveview::PartOneEnvelope e;
    EnvelopeCurveView* view = nullptr;

    // Use under ASSERT_NO_FATAL_FAILURE.
    void open()
    {
        ASSERT_TRUE(s.open());
        ASSERT_NO_FATAL_FAILURE(productcurveview::findPartOneEnvelope(s, e));
        view = productcurveview::placedCurveView(s, e);
        ASSERT_NE(view, nullptr);
    }
    // Linear segments through the points, shown from `pan` at `zoom`; the view draws
    // it once.
    void show(const std::vector<std::pair<float, float>>& points, float zoom = 0.5f, float pan = 0.0f)
    {
        StoredEnvelope env(int(points.size()) - 1);
        for (size_t i = points.size(); i-- > 0;)
            env.setTime(int(i), 1.0f);
        for (size_t i = 0; i < points.size(); ++i) {
            env.setTime(int(i), points[i].first);
            env.setLevel(int(i), points[i].second);
            if (i + 1 < points.size())
                env.setShape(int(i), 0);
        }
        env.zoom = zoom;
        env.pan = pan;
        e.part->setEnvelope(e.id, env);
        view->setDirty(true);
        s.idle(2);
    }
    std::unique_ptr<StoredEnvelope> stored()
    {
        auto env = std::make_unique<StoredEnvelope>();
        e.part->getEnvelope(e.id, *env);
        return env;
    }
    // Point i's handle centre at its window position.
    kit::Point centre(int i)
    {
        const auto env = stored();
        return view->localToFrame(view->handleCentre(env->getTime(i), env->getLevel(i)));
    }
    void drag(kit::Point from, double dx, double dy, std::int32_t buttons = kit::kLButton)
    {
        s.driver->mouseDown(from.x, from.y, buttons);
        for (int k = 1; k <= 10; ++k)
            s.driver->mouseMoved(from.x + dx * k / 10, from.y + dy * k / 10, buttons);
        // A move applies the position of the move before it.
        s.driver->mouseMoved(from.x + dx, from.y + dy, buttons);
        s.driver->mouseUp(from.x + dx, from.y + dy);
        s.idle(1);
    }
    void doubleClick(kit::Point at)
    {
        s.driver->mouseDown(at.x, at.y, kit::kLButton | kit::kDoubleClick);
        s.driver->mouseUp(at.x, at.y);
        s.idle(1);
    }
    double unitsPerTime() const { return (view->getViewSize().width() - view->handleWidth()) / view->getSpan(); }
};

TEST(ProductEnvelopeCurveGestures, TheSpanOfHalfZoomAndTheWheelStopAtTheLowerLimit)
{
    CurveSession c;
    ASSERT_NO_FATAL_FAILURE(c.open());
    c.show({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0}}, 0.5f);
    EXPECT_NEAR(c.view->getSpan(), 0.06353125, 1e-7);
    c.show({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0}}, 0.22f);
    const kit::Point inside = productcurveview::insideView(c.view, 300, 40);
    EXPECT_TRUE(c.s.driver->wheel(inside.x, inside.y, -1.0f));
    EXPECT_NEAR(c.stored()->zoom, 0.2f, 1e-6);
    EXPECT_NEAR(c.view->getSpan(), EnvelopeCurveView::spanOfZoom(0.2f), 1e-7);
}

TEST(ProductEnvelopeCurveGestures, AFullWidthDragBetweenTheHandlesPansByOneSpan)
{
    CurveSession c;
    ASSERT_NO_FATAL_FAILURE(c.open());
    c.show({{0, 0}, {0.01f, 1}, {0.02f, 1}, {0.03f, 0}});
    const float span = c.view->getSpan();
    // Between the handles of points 1 and 2, well below the flat top line.
    const kit::Point a = c.centre(1), b = c.centre(2);
    const double bottom = productcurveview::insideView(c.view, 0, c.view->getViewSize().height() - 20).y;
    const kit::Point press((a.x + b.x) / 2, bottom);
    c.s.driver->mouseDown(press.x, press.y);
    EXPECT_TRUE(c.view->isPanning());
    c.s.driver->mouseUp(press.x, press.y);
    c.drag(press, -c.view->getViewSize().width(), 0);
    const auto env = c.stored();
    EXPECT_NEAR(env->pan, span, 1e-6);
    EXPECT_FLOAT_EQ(env->getTime(1), 0.01f);
    EXPECT_FLOAT_EQ(env->getTime(2), 0.02f);
}

TEST(ProductEnvelopeCurveGestures, DoubleClicksKeepThreeSegmentsAndAddBetweenHandles)
{
    CurveSession c;
    ASSERT_NO_FATAL_FAILURE(c.open());
    c.show({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0}});
    // n = 3: a double click on point 1 changes nothing.
    c.doubleClick(c.centre(1));
    auto env = c.stored();
    EXPECT_EQ(env->count(), 3);
    EXPECT_FLOAT_EQ(env->getTime(1), 0.01f);

    // Between points 1 and 2, a quarter of the way: a point at that fraction.
    const kit::Rect h1 = c.view->handleRect(0.01f, 1), h2 = c.view->handleRect(0.02f, 0.5f);
    const kit::Point at = c.view->localToFrame(
        kit::Point(h1.right + 0.25 * (h2.left - h1.right), h1.bottom + 0.5 * (h2.bottom - h1.bottom)));
    c.doubleClick(at);
    env = c.stored();
    ASSERT_EQ(env->count(), 4);
    // Window positions are whole units: within one unit's share of the gap.
    EXPECT_NEAR(env->getTime(2), 0.0125f, 0.01 / (h2.left - h1.right));
    EXPECT_FLOAT_EQ(env->getTime(3), 0.02f);

    // n = 4: a double click on point 2 removes it again.
    c.doubleClick(c.centre(2));
    EXPECT_EQ(c.stored()->count(), 3);
}

TEST(ProductEnvelopeCurveGestures, AltSnapsADraggedTimeToQuarterGridSteps)
{
    CurveSession c;
    ASSERT_NO_FATAL_FAILURE(c.open());
    for (double dx : {9.0, 40.0, -50.0}) {
        SCOPED_TRACE(dx);
        c.show({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0.2f}, {0.04f, 0}});
        const double quarter = c.view->gridStep() / 4.0;
        const double unitsPerTime = c.unitsPerTime();
        c.drag(c.centre(2), dx, 0, kit::kLButton | kit::kAlt);
        const double t = c.stored()->getTime(2);
        EXPECT_NEAR(std::remainder(t, quarter), 0.0, 1e-6);
        EXPECT_NEAR(t, std::round((0.02 + dx / unitsPerTime) / quarter) * quarter, 1e-6);
    }
}

// A click on the middle of a view at its window position.
void clickCentre(producteditor::Session& s, kit::View* view)
{
    const kit::Rect r = view->getViewSize();
    const kit::Point at = view->localToFrame(kit::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    s.driver->click(at.x, at.y);
    s.idle(1);
}

TEST(ProductEnvelopeCurveGestures, ModeButtonsAndModifiersPickWhatADragMoves)
{
    CurveSession c;
    ASSERT_NO_FATAL_FAILURE(c.open());
    EnvelopeEditPane* editor = productcurveview::placedCurveEditor(c.s, c.e);
    ASSERT_NE(editor, nullptr);
    const std::vector<std::pair<float, float>> points = {{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0.2f},
                                                         {0.04f, 0}};

    // Command: point 2 and every later point move by the same offset.
    c.show(points);
    const double shift = 50 / c.unitsPerTime();
    c.drag(c.centre(2), 50, 0, kit::kLButton | kit::kCommand);
    auto env = c.stored();
    EXPECT_NEAR(env->getTime(1), 0.01, 1e-6);
    for (int i = 2; i <= 4; ++i)
        EXPECT_NEAR(env->getTime(i), points[size_t(i)].first + shift, 2e-5) << i;

    // The fifth mode button (bit 16): every time scales with point 2's.
    c.show(points);
    clickCentre(c.s, editor->modeButton(4));
    ASSERT_EQ(c.view->getStickyMode(), EnvelopeCurveView::kStretch);
    c.drag(c.centre(2), 50, 0);
    env = c.stored();
    const double factor = env->getTime(2) / 0.02;
    EXPECT_GT(factor, 1.1);
    for (int i = 1; i <= 4; ++i)
        EXPECT_NEAR(env->getTime(i), points[size_t(i)].first * factor, 2e-5) << i;

    // The third mode button (Shift, bit 8) with Alt held: levels land on 1/48s.
    clickCentre(c.s, editor->modeButton(2));
    ASSERT_EQ(c.view->getStickyMode(), EnvelopeCurveView::kAxisLock);
    for (double dy : {-7.0, 11.0, 23.0}) {
        SCOPED_TRACE(dy);
        c.show(points);
        c.drag(c.centre(3), 1, dy, kit::kLButton | kit::kAlt);
        const double v = c.stored()->getLevel(3);
        EXPECT_NE(v, 0.2f);
        EXPECT_NEAR(std::remainder(v * 48.0, 1.0), 0.0, 1e-4) << v;
    }
}

TEST(ProductEnvelopeCurveGestures, WithLoopOffTheLastBodyPointCarriesTheEndPoint)
{
    CurveSession c;
    ASSERT_NO_FATAL_FAILURE(c.open());
    const std::int32_t loop = kPartOneFirst + c.e.id + 3;
    for (float loopValue : {0.0f, 1.0f}) {
        SCOPED_TRACE(loopValue);
        c.s.master->setParameterAndNotifyHooks(loop, 0, 0, loopValue);
        c.show({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0.4f}, {0.045f, 0}});
        ASSERT_EQ(c.e.part->getParameter(c.e.id + 3), loopValue);
        c.drag(c.centre(3), 40, -30);
        const auto env = c.stored();
        EXPECT_GT(env->getTime(3), 0.032f);
        if (loopValue == 0.0f)
            EXPECT_NEAR(env->getTime(4) - env->getTime(3), 0.015f, 1e-5);
        else
            EXPECT_FLOAT_EQ(env->getTime(4), 0.045f);
    }
}

TEST(ProductEnvelopeCurveGestures, AFileNamedWithUpperCaseMidDroppedOnTheViewChangesNothing)
{
    using brastel::test::runCommand;
    using brastel::test::systemPython;
    if (runCommand(systemPython() + " -c 'import mido'") != 0)
        GTEST_SKIP() << "python3-mido missing";
    const std::string path = brastel::test::makeTempDir("curveupper") + "/X.MID";
    const std::string script = "import sys, mido\n"
                               "f = mido.MidiFile(type=0, ticks_per_beat=96)\n"
                               "t = mido.MidiTrack(); f.tracks.append(t)\n"
                               "t.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
                               "t.append(mido.Message('note_off', note=60, velocity=0, time=96))\n"
                               "f.save(sys.argv[1])\n";
    ASSERT_EQ(runCommand(systemPython() + " -c \"" + script + "\" " + path), 0);

    CurveSession c;
    ASSERT_NO_FATAL_FAILURE(c.open());
    c.show({{0, 0}, {0.01f, 1}, {0.02f, 0.5f}, {0.03f, 0}});
    const int steps = c.s.master->stepCount();
    const kit::Point inside = productcurveview::insideView(c.view, 300, 40);
    c.s.driver->drop(inside.x, inside.y, {kit::DragItem{kit::DragItem::File, path}});
    c.s.idle(1);
    const auto env = c.stored();
    ASSERT_EQ(env->count(), 3);
    EXPECT_FLOAT_EQ(env->getTime(1), 0.01f);
    EXPECT_FLOAT_EQ(env->getLevel(2), 0.5f);
    EXPECT_EQ(c.s.master->stepCount(), steps);
}

TEST(ProductEnvelopeCurveGestures, EveryShapeOnTheWindowsSurfaceLiesOnTheReferencePath)
{
    using brastel::test::runCommand;
    using brastel::test::systemPython;
    if (runCommand(systemPython() + " -c 'import numpy'") != 0)
        GTEST_SKIP() << "python3-numpy missing";
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        producteditor::Session s(scale);
        ASSERT_TRUE(s.open());
        productcurveview::PartOneEnvelope e;
        ASSERT_NO_FATAL_FAILURE(productcurveview::findPartOneEnvelope(s, e));
        EnvelopeCurveView* view = productcurveview::placedCurveView(s, e);
        ASSERT_NE(view, nullptr);
        ASSERT_GT(view->handleWidth(), 0);
        kit::DrawContext* surface = s.frame()->getBackingContext();
        ASSERT_NE(surface, nullptr);
        ASSERT_DOUBLE_EQ(surface->getScale(), scale);
        // The view's top left corner in surface pixels.
        const kit::Rect r = view->getViewSize();
        const kit::Point corner = view->localToFrame(kit::Point(r.left, r.top));
        const int left = int(std::lround(corner.x * scale)), top = int(std::lround(corner.y * scale));
        curvepixels::Raster raster;
        raster.pixel = [surface, left, top](int x, int y) { return surface->pixelAt(left + x, top + y); };
        raster.height = int(std::lround(r.height() * scale));

        for (const curvepixels::ShapeCase& c : curvepixels::shapeCases()) {
            SCOPED_TRACE("shape " + std::to_string(c.shape) + " curvature " + std::to_string(c.curvature));
            StoredEnvelope env(3);
            curvepixels::fillCase(env, c);
            e.part->setEnvelope(e.id, env);
            view->setDirty(true);
            // The frame the pixels are read from is the one that drew the new shape:
            // a busy idle call may leave its drawing to the next.
            brastel::test::eventually([&] { return !view->isDirty(); }, [&] { s.idle(1); });
            ASSERT_FALSE(view->isDirty()) << "the curve view was never drawn again";
            ASSERT_NO_FATAL_FAILURE(curvepixels::checkSegment(*view, raster, scale, c.shape, c.curvature,
                                                              curvepixels::kT0, curvepixels::kV0,
                                                              curvepixels::kT1, curvepixels::kV1));
        }
    }
}

} // namespace productcurvegestures
