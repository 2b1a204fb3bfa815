// The quad voice mixer pane on its own: the mode shown (the fade slider in crossfade
// mode, the keyboard in key mode), the activity markers of velocity mode and the
// key highlights of key mode, each capped at 18, the voices' ramps taking their
// layer's tags, and no modulation display without an engine or a frame.
#include "BitmapButtons.h"
#include "HorizSlider.h"
#include "KeyboardDisplay.h"
#include "KitTestSupport.h"
#include "PolyLineViews.h"
#include "QuadPane.h"
#include "RampEditPane.h"
#include "StripSwitches.h"
#include "StyledLabels.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace quadpanetest {

constexpr int kBase = 756;
constexpr double kX = 30;
constexpr double kY = 40;

// A pane with its listener but no frame. The scope and owner are declared before the pane, so they
// exist when it is built, and the destructor body forgets the pane while both are still alive.
struct QuadScene {
    QuadScene() : pane(new QuadPane(kX, kY, nullptr, &owner, kBase, nullptr)) {}
    ~QuadScene() { pane->forget(); }
    // The mode goes in as a parameter change, the same way in which the tests set the voices'
    // corners, so the pane's own handling of the tag is exercised.
    void setMode(int mode) { pane->setParameter(kBase + QuadPane::kModePlace, indexToParameterValue(mode)); }
    kittest::KitScope scope;
    GOControlListener owner;
    QuadPane* pane;
};

using Entries = std::array<std::int32_t, 128>;


TEST(QuadPane, StartsInTheCrossfadeLookWithItsControlsTagged)
{
    QuadScene s;
    EXPECT_EQ(s.pane->modeDisplay()->getIndex(), 1);
    EXPECT_TRUE(s.pane->fadeSlider()->isVisible());
    EXPECT_FALSE(s.pane->keyboard()->isVisible());
    EXPECT_EQ(s.pane->shownMarkers(), 0);
    EXPECT_EQ(s.pane->onSwitch()->getTag(), kBase + 2474);
    EXPECT_EQ(s.pane->fadeSlider()->getTag(), kBase + 2476);
    EXPECT_EQ(s.pane->fadeSlider()->getTrackSpan(), 766);
    EXPECT_FALSE(s.pane->modeDisplay()->getMouseEnabled());
    // The field is 768 pixels wide, which gives each of the 128 keys or velocities 6 pixels.
    EXPECT_EQ(s.pane->keyboard()->getViewSize(), kit::Rect::ofSize(kX + 20, kY + 69, 768, 39));
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        RampEditPane* ramp = s.pane->ramp(v);
        ASSERT_NE(ramp, nullptr);
        // Voices lie 422 tags apart, so voice 2 starts at 756 + 9 + 844 = 1609. The ramps are
        // stacked 67 pixels apart, each 55 high.
        EXPECT_EQ(ramp->getPaneId(), kBase + 9 + 422 * v);
        EXPECT_EQ(ramp->shape()->getViewSize(), kit::Rect::ofSize(kX + 20, kY + 126 + 67 * v, 768, 55));
        // A voice's left foot at 0.25 stands a quarter along the 768-pixel field.
        s.pane->setParameter(kBase + 9 + 422 * v, 0.25f);
        EXPECT_EQ(ramp->pointX(0), float(kX + 20 + 192));
    }
    s.pane->setVoiceCaption(2, "Voice 3");
    EXPECT_STREQ(s.pane->ramp(2)->shape()->text(), "Voice 3");
}

TEST(QuadPane, TheModeDecidesTheDisplayTheSliderAndTheKeyboard)
{
    struct Case {
        int mode;
        int state;
        bool slider;
        bool keyboard;
    };
    // The columns are mode, display index, slider and keyboard. The display index differs from the
    // mode: mode 1 shows index 0 and mode 0 shows index 1. Mode 7 is kept as 7 but looks like
    // crossfade. One scene runs through all four, so each mode must also undo what the one before
    // it showed.
    const Case cases[] = {{1, 0, false, true}, {2, 2, false, false}, {0, 1, true, false}, {7, 1, true, false}};
    QuadScene s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        s.setMode(c.mode);
        EXPECT_EQ(s.pane->mode(), c.mode);
        EXPECT_EQ(s.pane->modeDisplay()->getIndex(), c.state);
        EXPECT_EQ(s.pane->fadeSlider()->isVisible(), c.slider);
        EXPECT_EQ(s.pane->keyboard()->isVisible(), c.keyboard);
    }
    // refreshMode shows the stored mode again.
    s.setMode(1);
    // Hiding the keyboard directly leaves the stored mode at 1, so only refreshMode can bring it
    // back.
    s.pane->setViewVisible(s.pane->keyboard(), false);
    s.pane->refreshMode();
    EXPECT_TRUE(s.pane->keyboard()->isVisible());
}

// Twenty velocities are active, 5 to 119 in steps of 6. The markers stop at the eighteenth, 5 + 6
// * 17 = 107, leaving 113 and 119 without one.
TEST(QuadPane, InVelocityModeTheEighteenLowestActiveVelocitiesGetMarkers)
{
    QuadScene s;
    s.setMode(2);
    Entries keys{}, velocities{};
    std::vector<int> active;
    for (int i = 0; i < 20; ++i) {
        const int v = 5 + 6 * i;
        // The entries grow with the velocity, so a choice by largest entry would give other
        // markers than the lowest velocities expected here.
        velocities[std::size_t(v)] = 1 + i;
        active.push_back(v);
    }
    // An active key that velocity mode must ignore.
    keys[60] = 1;
    s.pane->showActivity(keys.data(), velocities.data());
    ASSERT_EQ(s.pane->shownMarkers(), 18);
    for (int m = 0; m < 18; ++m) {
        SCOPED_TRACE(m);
        // A marker's left edge is 6 pixels per velocity from the field's start: velocity 5 stands
        // at 50 + 30 = 80.
        EXPECT_EQ(s.pane->marker(m)->getViewSize(), kit::Rect::ofSize(kX + 20 + 6 * active[std::size_t(m)], kY + 69, 6, 39));
    }
    // Key mode's highlights are not touched in velocity mode.
    EXPECT_EQ(s.pane->keyboard()->markCount(), 0);
    // Fewer active velocities hide the markers they no longer need.
    velocities.fill(0);
    // Velocity 0 counts as active like the others, and its marker sits at the very start of the
    // field.
    velocities[0] = 100;
    s.pane->showActivity(keys.data(), velocities.data());
    EXPECT_EQ(s.pane->shownMarkers(), 1);
    EXPECT_EQ(s.pane->marker(0)->getViewSize().left, kX + 20);
}

TEST(QuadPane, InKeyModeAtMostEighteenKeysAreHighlighted)
{
    QuadScene s;
    s.setMode(1);
    Entries keys{}, velocities{};
    // Keys 30 to 54 are 25 active keys, of which the lowest 18, 30 to 47, are expected.
    for (int j = 30; j < 55; ++j)
        keys[std::size_t(j)] = 1;
    // An active velocity that must bring up no marker in key mode.
    velocities[64] = 1;
    s.pane->showActivity(keys.data(), velocities.data());
    EXPECT_EQ(s.pane->shownMarkers(), 0);
    KeyboardDisplay* kb = s.pane->keyboard();
    ASSERT_EQ(kb->markCount(), 18);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(kb->markAt(i).note, 30 + i);
        EXPECT_EQ(kb->markAt(i).style, 1);
    }
    keys.fill(0);
    // The entry 3 highlights the key just as 1 does, and the new call replaces the earlier
    // highlights instead of adding to them.
    keys[100] = 3;
    s.pane->showActivity(keys.data(), velocities.data());
    ASSERT_EQ(kb->markCount(), 1);
    EXPECT_EQ(kb->markAt(0).note, 100);
}

TEST(QuadPane, InCrossfadeModeShowActivityOnlyHidesTheMarkers)
{
    QuadScene s;
    // Velocity mode comes first so that there are 18 markers to hide; starting in crossfade mode,
    // the final count of 0 would prove nothing.
    s.setMode(2);
    Entries keys{}, velocities{};
    keys.fill(1);
    velocities.fill(1);
    s.pane->showActivity(keys.data(), velocities.data());
    ASSERT_EQ(s.pane->shownMarkers(), 18);
    s.setMode(0);
    s.pane->showActivity(keys.data(), velocities.data());
    EXPECT_EQ(s.pane->shownMarkers(), 0);
    EXPECT_FALSE(s.pane->keyboard()->isVisible());
    EXPECT_EQ(s.pane->keyboard()->markCount(), 0);
}

TEST(QuadPane, OutsideAFrameOrWithoutAnEngineTheFadeSliderShowsNoModulation)
{
    QuadScene s;
    // The switch is on and a range is already displayed, so the display going off later can be
    // seen and is not explained by a switch left off.
    s.pane->onSwitch()->setValue(1);
    s.pane->fadeSlider()->setRangeDisplay(true, 0.1f, 0.2f, 0.0f);
    // Not in a frame: the periodic update leaves the slider alone.
    s.pane->idle();
    EXPECT_TRUE(s.pane->fadeSlider()->rangeDisplayOn());
    kit::Frame frame(kit::Rect(0, 0, 900, 500), nullptr, nullptr);
    // Once the pane is in a frame the same idle call does act: with no engine to ask, it turns the
    // range display off and puts its end at kDisplayStart.
    frame.addView(s.pane);
    s.pane->idle();
    EXPECT_FALSE(s.pane->fadeSlider()->rangeDisplayOn());
    EXPECT_EQ(s.pane->fadeSlider()->rangeEnd(), QuadPane::kDisplayStart);
    // The frame is destroyed before the scene, so the pane is taken out first, keeping the
    // reference that the scene's destructor forgets.
    frame.removeView(s.pane, false);
}

} // namespace quadpanetest
