// The envelope curve view in the product's own editor: the plug-in started by the
// test host through its entry point, its editor opened headless, and the curve view of
// layer 0's amplitude envelope of part 1 on the envelope page of part 1's layer page. A drag of a point hands
// the part engine the envelope with that point where the pointer left it, the engine's
// undo ring holds one step for the whole gesture, and undoing it brings the point back.
// A right click opens the point menu, whose choice sets the shape of the segment under
// the click, or of every segment but the final one with the control modifier; wheel
// steps zoom the stored envelope.
#include "EnvelopeCurveView.h"

#include "ModalResponder.h"
#include "ProductEnvelopeCurveSupport.h"
#include "TestSupport.h"
#include "UndoManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace productcurveviewtest {

// One session at a magnification: a point dragged by injected events at window
// positions (frame units times the scale).
void dragAtScale(float scale)
{
    producteditor::Session s(scale);
    ASSERT_TRUE(s.open());
    productcurveview::PartOneEnvelope e;
    ASSERT_NO_FATAL_FAILURE(productcurveview::findPartOneEnvelope(s, e));
    SynthEngine* part = e.part;
    const int id = e.id;
    ASSERT_EQ(id, 173);

    // A known envelope, shown from its start at zoom 0.5.
    {
        StoredEnvelope env(4);
        const float times[] = {0.0f, 0.01f, 0.02f, 0.03f, 0.04f};
        const float levels[] = {0.0f, 1.0f, 0.6f, 0.4f, 0.0f};
        for (int i = 4; i >= 0; --i)
            env.setTime(i, times[i]);
        for (int i = 0; i <= 4; ++i)
            env.setLevel(i, levels[i]);
        env.zoom = 0.5f;
        env.pan = 0.0f;
        part->setEnvelope(id, env);
    }

    EnvelopeCurveView* view = productcurveview::placedCurveView(s, e);
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->handleWidth(), 0) << "the handle picture is in the module's bundle";

    const int stepsBefore = s.master->stepCount();
    const kit::Point centre = view->localToFrame(view->handleCentre(0.02f, 0.6f));
    const double dx = 84, dy = -50;
    auto at = [scale](double v) { return v * scale; };
    ASSERT_EQ(s.driver->mouseDown(at(centre.x), at(centre.y)), kit::kMouseHandled);
    for (int k = 1; k <= 12; ++k)
        s.driver->mouseMoved(at(centre.x + dx * k / 12), at(centre.y + dy * k / 12));
    // A move applies the position of the move before it.
    s.driver->mouseMoved(at(centre.x + dx), at(centre.y + dy));
    s.driver->mouseUp(at(centre.x + dx), at(centre.y + dy));
    s.idle(2);

    StoredEnvelope after;
    part->getEnvelope(id, after);
    const double unitsPerTime = (view->getViewSize().width() - view->handleWidth()) / view->getSpan();
    const double unitsPerLevel = view->getViewSize().height() - view->handleHeight() + 1;
    EXPECT_NEAR(after.getTime(2), 0.02 + dx / unitsPerTime, 1e-5);
    EXPECT_NEAR(after.getLevel(2), 0.6 - dy / unitsPerLevel, 1e-5);
    EXPECT_FLOAT_EQ(after.getTime(3), 0.03f);
    EXPECT_FLOAT_EQ(after.getLevel(1), 1.0f);

    ASSERT_EQ(s.master->stepCount(), stepsBefore + 1) << "one undo step for the gesture";
    UndoStep* step = s.master->getStep(s.master->stepCount() - 1);
    EXPECT_EQ(std::string(step->label.text()), "Envelope Curve Action");
    EXPECT_EQ(step->part, 0);
    EXPECT_FALSE(s.master->isSuspended());

    // Undo brings the point back.
    ASSERT_EQ(s.master->restoreStep(0, nullptr), 1);
    StoredEnvelope undone;
    part->getEnvelope(id, undone);
    EXPECT_FLOAT_EQ(undone.getTime(2), 0.02f);
    EXPECT_FLOAT_EQ(undone.getLevel(2), 0.6f);
}

TEST(ProductEnvelopeCurveView, ADraggedPointReachesThePartEngineAsOneUndoStep)
{
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        dragAtScale(scale);
    }
}

TEST(ProductEnvelopeCurveView, ThePointMenuOfARightClickShapesTheSegmentUnderIt)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    kit::ScriptedResponder user;
    struct ResponderScope {
        explicit ResponderScope(kit::ModalResponder* r) { kit::setModalResponder(r); }
        ~ResponderScope() { kit::setModalResponder(nullptr); }
    } scope(&user);
    productcurveview::PartOneEnvelope e;
    ASSERT_NO_FATAL_FAILURE(productcurveview::findPartOneEnvelope(s, e));
    SynthEngine* part = e.part;
    const int id = e.id;
    {
        StoredEnvelope env(4);
        const float times[] = {0.0f, 0.01f, 0.02f, 0.03f, 0.04f};
        for (int i = 4; i >= 0; --i)
            env.setTime(i, times[i]);
        env.zoom = 0.5f;
        env.pan = 0.0f;
        part->setEnvelope(id, env);
    }
    EnvelopeCurveView* view = productcurveview::placedCurveView(s, e);
    ASSERT_NE(view, nullptr);

    // Below the middle of segment 1, away from its handles.
    const kit::Point a = view->handleCentre(0.01f, 1.0f), b = view->handleCentre(0.02f, 1.0f);
    const kit::Point click = view->localToFrame(kit::Point((a.x + b.x) / 2, a.y + 60));
    const int stepsBefore = s.master->stepCount();
    user.queueMenuEntry(EnvelopeCurveView::kMenuSpike);
    s.driver->mouseDown(click.x, click.y, kit::kRButton);
    s.driver->mouseUp(click.x, click.y, kit::kRButton);
    s.idle(2);
    ASSERT_FALSE(user.requests().empty()) << "the point menu opened";
    EXPECT_EQ(user.requests().back().entries.at(EnvelopeCurveView::kMenuSpike), "Spike");
    StoredEnvelope env;
    part->getEnvelope(id, env);
    EXPECT_EQ(env.getShape(1), 7);
    EXPECT_EQ(env.getCurvature(1), 1.0f);
    EXPECT_EQ(env.getShape(0), 0);
    EXPECT_EQ(env.getShape(2), 0);
    EXPECT_EQ(s.master->stepCount(), stepsBefore + 1);
    EXPECT_EQ(std::string(s.master->getStep(s.master->stepCount() - 1)->label.text()), "Envelope Point Menu");
    EXPECT_FALSE(s.master->isSuspended());

    // With the control modifier: every segment but the final one.
    user.queueMenuEntry(EnvelopeCurveView::kMenuCurve1);
    s.driver->mouseDown(click.x, click.y, kit::kRButton | kit::kCommand);
    s.driver->mouseUp(click.x, click.y, kit::kRButton | kit::kCommand);
    s.idle(2);
    part->getEnvelope(id, env);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(env.getShape(i), 14) << i;
    EXPECT_EQ(env.getShape(3), 0);
    EXPECT_EQ(s.master->stepCount(), stepsBefore + 2);
    // The menu opened with the segment's shape checked.
    EXPECT_TRUE(view->pointMenu()->isCheckEntry(EnvelopeCurveView::kMenuSpike));
    EXPECT_FALSE(view->pointMenu()->isCheckEntry(EnvelopeCurveView::kMenuLinear));
}

TEST(ProductEnvelopeCurveView, WheelStepsOverTheViewZoomTheStoredEnvelopeWithinItsLimits)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    productcurveview::PartOneEnvelope e;
    ASSERT_NO_FATAL_FAILURE(productcurveview::findPartOneEnvelope(s, e));
    SynthEngine* part = e.part;
    const int id = e.id;
    {
        StoredEnvelope env(4);
        env.zoom = 0.5f;
        part->setEnvelope(id, env);
    }
    EnvelopeCurveView* view = productcurveview::placedCurveView(s, e);
    ASSERT_NE(view, nullptr);
    const kit::Point inside = productcurveview::insideView(view, 300, 40);

    // One step up: the stored zoom grows by 0.05 and the view follows it.
    EXPECT_TRUE(s.driver->wheel(inside.x, inside.y, 1.0f));
    StoredEnvelope env;
    part->getEnvelope(id, env);
    EXPECT_NEAR(env.zoom, 0.55f, 1e-6);
    EXPECT_NEAR(view->getZoom(), 0.55f, 1e-6);
    EXPECT_NEAR(view->getSpan(), EnvelopeCurveView::spanOfZoom(0.55f), 1e-7);
    // Seven steps down stop at 0.2.
    for (int k = 0; k < 7; ++k)
        EXPECT_TRUE(s.driver->wheel(inside.x, inside.y, -1.0f));
    part->getEnvelope(id, env);
    EXPECT_NEAR(env.zoom, 0.2f, 1e-6);
    EXPECT_NEAR(view->getZoom(), 0.2f, 1e-6);
}

// A MIDI file dropped on the view in the product's window reaches it through the
// pages above the part pane and becomes part 1's envelope: a spike at each note.
TEST(ProductEnvelopeCurveView, AMidiFileDroppedOnTheViewInTheWindowBecomesThePartsEnvelope)
{
    using brastel::test::runCommand;
    using brastel::test::systemPython;
    if (runCommand(systemPython() + " -c 'import mido'") != 0)
        GTEST_SKIP() << "python3-mido missing";
    const std::string path = brastel::test::makeTempDir("curvedrop") + "/three.mid";
    const std::string script = "import sys, mido\n"
                               "f = mido.MidiFile(type=0, ticks_per_beat=480); t = mido.MidiTrack(); f.tracks.append(t)\n"
                               "for k in range(3):\n"
                               "    t.append(mido.Message('note_on', note=60, velocity=100, time=0 if k == 0 else 240))\n"
                               "    t.append(mido.Message('note_off', note=60, velocity=0, time=240))\n"
                               "f.save(sys.argv[1])\n";
    ASSERT_EQ(runCommand(systemPython() + " -c \"" + script + "\" " + path), 0);

    producteditor::Session s;
    ASSERT_TRUE(s.open());
    productcurveview::PartOneEnvelope e;
    ASSERT_NO_FATAL_FAILURE(productcurveview::findPartOneEnvelope(s, e));
    EnvelopeCurveView* view = productcurveview::placedCurveView(s, e);
    ASSERT_NE(view, nullptr);
    const kit::Point inside = productcurveview::insideView(view, 300, 40);
    EXPECT_TRUE(s.driver->drop(inside.x, inside.y, {kit::DragItem{kit::DragItem::File, path}}));

    // Notes at beats 0, 1 and 2 (0.01 a beat), the last ending at beat 2.5: spikes
    // at 0, 0.01 and 0.02 and the end rounded up to beat 3.
    StoredEnvelope env;
    e.part->getEnvelope(e.id, env);
    ASSERT_EQ(env.count(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(env.getTime(i), 0.01 * i, 1e-6) << i;
        EXPECT_EQ(env.getShape(i), 7) << i;
    }
    EXPECT_NEAR(env.getTime(3), 0.03, 1e-6);
}

} // namespace productcurveviewtest
