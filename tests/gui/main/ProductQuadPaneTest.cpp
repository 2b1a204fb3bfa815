// The quad voice mixer pane inside the product's editor. No page of the product
// places it, so the test does, as a builder would: built with part 0's parameter
// base and engine, added to the frame of the editor the test host opened on the
// product's own plug-in, and run at the window's idle through its idle clients.
// Injected drags of its fade slider and of a voice's ramp reach the master's
// parameters; the fade slider's modulation display follows a routing in part 0's
// modulation rows at the window's idle, and shows nothing while the mixer is off.
#include "BitmapButtons.h"
#include "HorizSlider.h"
#include "ModSourceTable.h"
#include "PolyLineViews.h"
#include "ProductEditorSupport.h"
#include "QuadPane.h"
#include "RampEditPane.h"
#include "SynthEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace productquadpane {

constexpr double kQuadX = 40;
constexpr double kQuadY = 200;
// The assignment kind of the first free LFO.
constexpr int kLfoKind = 0;

// Runs the pane's periodic update among the window's idle clients.
struct QuadIdle : IdleClient {
    explicit QuadIdle(QuadPane* p) : pane(p) {}
    void idle() override { pane->idle(); }
    QuadPane* pane;
};

struct PlacedQuad {
    explicit PlacedQuad(producteditor::Session& session) : s(session)
    {
        engine = dynamic_cast<SynthEngine*>(s.master->part(0));
        base = s.master->partParameterBase(0);
        pane = new QuadPane(kQuadX, kQuadY, nullptr, s.window(), base, engine);
        s.frame()->addView(pane);
        idle.pane = pane;
        s.window()->addIdleClient(&idle);
    }
    ~PlacedQuad()
    {
        s.window()->removeIdleClient(&idle);
        s.frame()->removeView(pane, false);
        pane->forget();
    }
    // Enough window ticks for the idle clients to have run once.
    void windowIdle() { s.idle(int(MasterPane::kIdleClientTicks)); }
    void clickOnSwitch()
    {
        const kit::Rect r = pane->onSwitch()->getViewSize();
        s.driver->click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // A few blocks of sound, so that the part's modulation runs.
    void play(int blocks)
    {
        static float channels[16][256];
        float* outputs[16];
        for (int i = 0; i < 16; ++i)
            outputs[i] = channels[i];
        for (int b = 0; b < blocks; ++b)
            s.host.processReplacing(nullptr, outputs, 256);
    }
    producteditor::Session& s;
    SynthEngine* engine = nullptr;
    int base = 0;
    QuadPane* pane = nullptr;
    QuadIdle idle{nullptr};
};

TEST(ProductQuadPane, ADragOfTheFadeSliderSetsThePartsFadeParameter)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PlacedQuad q(s);
    ASSERT_NE(q.engine, nullptr);
    const int fadeTag = q.base + QuadPane::kFadePlace;
    ASSERT_EQ(q.pane->fadeSlider()->getTag(), fadeTag);
    ASSERT_FLOAT_EQ(s.master->getParameter(fadeTag), 0.0f);

    // From the handle's centre half the travel to the right.
    HorizSlider* fade = q.pane->fadeSlider();
    const kit::Rect r = fade->getViewSize();
    const double x = r.left + fade->handleLeft() + fade->getHandleOffsetX();
    const double y = (r.top + r.bottom) / 2;
    s.driver->drag(x, y, x + QuadPane::kFadeTravel / 2, y, 8);
    s.idle(1);
    EXPECT_NEAR(s.master->getParameter(fadeTag), 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(s.master->getParameter(fadeTag), fade->getValue());
    EXPECT_FLOAT_EQ(q.engine->getParameter(QuadPane::kFadePlace), fade->getValue());
}

TEST(ProductQuadPane, ADragOfAVoicesLeftFootSetsItsFourRampParameters)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    PlacedQuad q(s);
    RampEditPane* ramp = q.pane->ramp(0);
    const int first = q.base + QuadPane::kVoiceFirstPlace;
    // The voice's ramp from the master's values: feet at 0.1 and 0.9, shoulders at
    // 0.3 and 0.6 of the 768-pixel field.
    const float values[] = {0.1f, 0.3f, 0.6f, 0.9f};
    for (int i = 0; i < 4; ++i) {
        s.master->setParameterAndNotifyHooks(first + i, 0, 0, values[i]);
        q.pane->setParameter(first + i, s.master->getParameter(first + i));
    }
    const double left = kQuadX + QuadPane::kRampX;
    // The feet stand on the shape's bottom edge, which is just outside it.
    const double bottom = ramp->shape()->getViewSize().bottom - 1;
    const float foot = ramp->pointX(0);
    ASSERT_EQ(foot, float(int(0.1f * 768 + left)));
    // The left foot dragged past the left shoulder pushes it along.
    s.driver->drag(foot, bottom, foot + 200, bottom, 4);
    const float moved = ramp->pointX(0);
    EXPECT_EQ(moved, foot + 200);
    EXPECT_EQ(ramp->pointX(1), moved);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(s.master->getParameter(first + i), float((int(ramp->pointX(i)) - left) / 768.0)) << i;
}

TEST(ProductQuadPane, ARoutingToTheFadeShowsAtTheNextIdleWhileTheMixerIsOn)
{
    producteditor::Session s;
    ASSERT_TRUE(s.open());
    s.host.startPlaying(44100.0f, 256);
    PlacedQuad q(s);
    ASSERT_NE(q.engine, nullptr);
    HorizSlider* fade = q.pane->fadeSlider();

    // The product's part engine offers no routing to the fade of its own; the test
    // registers the fade as a target of part 0's matrix, and routes the first free
    // LFO to it.
    static ModSource fadeFeed;
    q.engine->modulationTable().registerSource(&fadeFeed, "Quad Fade", QuadPane::kFadePlace, nullptr, 0);
    s.master->setParameterAndNotifyHooks(q.base + QuadPane::kFadePlace, 0, 0, 0.4f);
    int sourceFirst = 0, rowFirst = 0;
    ASSERT_EQ(q.engine->assignModulation(QuadPane::kFadePlace, kLfoKind, sourceFirst, rowFirst), 1);
    // The row's depth (its fourth place) full.
    s.master->setParameterAndNotifyHooks(q.base + rowFirst + 3, 0, 0, 1.0f);

    // Off: no modulation shown, whatever the routings.
    q.play(8);
    q.windowIdle();
    EXPECT_FALSE(fade->rangeDisplayOn());

    // On (an injected click): the display shows at the next idle, its offset the
    // engine's modulated position less the fade's value.
    q.clickOnSwitch();
    ASSERT_FLOAT_EQ(s.master->getParameter(q.base + QuadPane::kOnOffPlace), 1.0f);
    q.play(8);
    EXPECT_FALSE(fade->rangeDisplayOn());
    q.windowIdle();
    int isTarget = 0, routed = 0;
    const float modulated = q.engine->getModulationInfo(QuadPane::kFadePlace, isTarget, routed);
    ASSERT_EQ(isTarget, 1);
    ASSERT_EQ(routed, 1);
    const float offset = modulated - s.master->getParameter(q.base + QuadPane::kFadePlace);
    // The LFO has moved the fade off its value.
    EXPECT_NE(offset, 0.0f);
    EXPECT_TRUE(fade->rangeDisplayOn());
    EXPECT_FLOAT_EQ(fade->rangeStart(), std::min(QuadPane::kDisplayStart, offset));
    EXPECT_FLOAT_EQ(fade->rangeEnd(), std::max(QuadPane::kDisplayStart, offset));

    // The routing cleared (its row's source and target back to none): still a
    // target, so shown, but with no offset.
    s.master->setParameterAndNotifyHooks(q.base + rowFirst, 0, 0, 0.0f);
    s.master->setParameterAndNotifyHooks(q.base + rowFirst + 1, 0, 0, 0.0f);
    ASSERT_EQ((q.engine->getModulationInfo(QuadPane::kFadePlace, isTarget, routed), routed), 0);
    q.windowIdle();
    EXPECT_TRUE(fade->rangeDisplayOn());
    EXPECT_FLOAT_EQ(fade->rangeEnd(), QuadPane::kDisplayStart);

    // Off again: nothing shown.
    ASSERT_EQ(q.engine->assignModulation(QuadPane::kFadePlace, kLfoKind, sourceFirst, rowFirst), 1);
    q.clickOnSwitch();
    ASSERT_FLOAT_EQ(s.master->getParameter(q.base + QuadPane::kOnOffPlace), 0.0f);
    q.windowIdle();
    EXPECT_FALSE(fade->rangeDisplayOn());
}

} // namespace productquadpane
