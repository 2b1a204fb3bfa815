// The Vorl pad on its own in a frame, driven by injected mouse events, a clock the
// test advances by hand and a known random sequence: where a click puts the handle,
// the fling speeds (wrapped across angle 0, clamped, kept at a zero interval), the
// inertia glide (stop, endless glide, bounce), the chaos walk (resting, bounded over
// a million steps, and step by step equal to a python3 integration of the same
// Lorenz system), what is sent and when, and the edit gestures the frame sees.
#include "EditorBitmaps.h"
#include "Frame.h"
#include "FrameDriver.h"
#include "KitTestSupport.h"
#include "TestSupport.h"
#include "VorlControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vorlcontroltest {

constexpr std::int32_t kRadiusTag = 3293;
constexpr std::int32_t kAngleTag = 3292;
constexpr double kBoxX = 100;
constexpr double kBoxY = 120;
constexpr double kBox = 324;
constexpr double kCentreX = kBoxX + kBox / 2;
constexpr double kCentreY = kBoxY + kBox / 2;

struct Sent {
    std::int32_t tag;
    float value;
};

struct SentRecorder : kit::ControlListener {
    void valueChanged(kit::DrawContext*, kit::Control* control) override
    {
        sent.push_back({control->getTag(), control->getValue()});
    }
    std::vector<Sent> sent;
};

struct GestureRecorder : kit::EditGestureListener {
    void beginEdit(std::int32_t tag) override { events.push_back({'b', tag}); }
    void endEdit(std::int32_t tag) override { events.push_back({'e', tag}); }
    std::vector<std::pair<char, std::int32_t>> events;
};

// Time moves only when the test says so.
struct HandClock : VorlClock {
    void restart() override { elapsed = 0; }
    double elapsedMicroseconds() override { return elapsed; }
    double elapsed = 0;
};

// A known sequence in place of rand().
struct SequenceRandom : VorlRandom {
    std::int32_t next() override
    {
        n = (n * 1103515245u + 12345u) & 0x7fffffffu;
        return std::int32_t(n);
    }
    std::uint32_t n = 11;
};

// The pad in a frame, as the Vorl page holds it.
struct PadScene {
    PadScene() : frame(kit::Rect(0, 0, 700, 600), nullptr, nullptr)
    {
        frame.setEditListener(&gestures);
        pad = new VorlMotionControl(kBoxX, kBoxY, kBox, kBox, kRadiusTag, kAngleTag, &listener,
                                    getBitmap(6227), getBitmap(6230), &clock, &random);
        pad->setTag(kAngleTag);
        frame.addView(pad);
        driver.reset(new kit::FrameDriver(&frame));
    }
    ~PadScene() { driver.reset(); }

    void press(double x, double y) { driver->mouseDown(x, y); }
    void moveAfter(double microseconds, double x, double y)
    {
        clock.elapsed = microseconds;
        driver->mouseMoved(x, y);
    }
    void release(double x, double y) { driver->mouseUp(x, y); }

    kittest::KitScope scope;
    SentRecorder listener;
    GestureRecorder gestures;
    HandClock clock;
    SequenceRandom random;
    kit::Frame frame;
    VorlMotionControl* pad = nullptr;
    std::unique_ptr<kit::FrameDriver> driver;
};

TEST(VorlControl, AClickPutsTheHandleInTheClicksDirectionOnTheRimWhenOutsideTheCircle)
{
    struct Case {
        double x, y;       // the click
        float radius;      // what the handle takes
        float angle;
    };
    const double d45 = 150;  // 150 * sqrt(2) = 212 > the rim's 162
    const Case cases[] = {
        {kCentreX, kCentreY, 0.0f, 0.0f},                      // the centre
        {kCentreX + 170, kCentreY, 1.0f, 0.0f},                // right, outside
        {kCentreX - d45, kCentreY - d45, 1.0f, 0.375f},        // up and left, outside
        {kCentreX + d45, kCentreY + d45, 1.0f, 0.875f},        // down and right, outside
        {kCentreX, kCentreY + 170, 1.0f, 0.75f},               // straight down, outside
        {kCentreX + 81, kCentreY, 0.5f, 0.0f},                 // halfway to the rim
        {kCentreX, kCentreY - 81, 0.5f, 0.25f},                // halfway, straight up
    };
    for (const Case& c : cases) {
        PadScene s;
        s.press(c.x, c.y);
        s.release(c.x, c.y);
        EXPECT_NEAR(s.pad->radius(0), c.radius, 1e-6) << c.x << "," << c.y;
        EXPECT_NEAR(s.pad->angle(0), c.angle, 2e-3) << c.x << "," << c.y;
        // The radius goes first, then the angle, on their own tags.
        ASSERT_GE(s.listener.sent.size(), 2u);
        EXPECT_EQ(s.listener.sent[0].tag, kRadiusTag);
        EXPECT_EQ(s.listener.sent[1].tag, kAngleTag);
        EXPECT_FLOAT_EQ(s.listener.sent[1].value, s.pad->angle(0));
        // The handle is drawn in the same direction, its middle on the circle point.
        const kit::Rect h = s.pad->handleRect(0);
        const double mx = (h.left + h.right) / 2 - kCentreX;
        const double my = kCentreY - (h.top + h.bottom) / 2;
        EXPECT_NEAR(std::hypot(mx, my), 162 * c.radius, 2.0);
    }
}

TEST(VorlControl, DraggingAcrossAngleZeroGivesASmallAngularVelocity)
{
    PadScene s;
    // Just above the right-hand axis, then just below it, 10 ms later.
    s.press(kCentreX + 100, kCentreY - 2);
    const float before = s.pad->angle(0);
    s.moveAfter(10000, kCentreX + 100, kCentreY + 2);
    const float after = s.pad->angle(0);
    ASSERT_LT(before, 0.01f);
    ASSERT_GT(after, 0.99f);
    // The turn is the short way: clockwise by before + (1 - after).
    const double expected = -(double(before) + (1.0 - after)) / 0.01 / 40;
    EXPECT_NEAR(s.pad->angularVelocity(), expected, 1e-4);
    EXPECT_LT(std::fabs(s.pad->angularVelocity()), 0.05f);
    EXPECT_NEAR(s.pad->radialVelocity(), 0.0f, 1e-3);
}

TEST(VorlControl, FlingsBeyondTheLimitsAreClampedAndAZeroIntervalKeepsTheVelocities)
{
    struct Case {
        double fromX, fromY, toX, toY;
        float radial, angular;
    };
    const Case cases[] = {
        {kCentreX + 10, kCentreY, kCentreX + 160, kCentreY, 0.2f, 0.0f},   // outwards
        {kCentreX + 160, kCentreY, kCentreX + 10, kCentreY, -0.2f, 0.0f},  // inwards
        {kCentreX + 100, kCentreY, kCentreX, kCentreY - 100, 0.0f, 0.3f},  // a quarter turn left
        {kCentreX, kCentreY - 100, kCentreX + 100, kCentreY, 0.0f, -0.3f}, // a quarter turn right
    };
    for (const Case& c : cases) {
        PadScene s;
        s.press(c.fromX, c.fromY);
        s.moveAfter(1, c.toX, c.toY);  // one microsecond
        EXPECT_NEAR(s.pad->radialVelocity(), c.radial, 1e-3);
        EXPECT_FLOAT_EQ(s.pad->angularVelocity(), c.angular);
        // Another move with no time between: the velocities stay as they were.
        const float radial = s.pad->radialVelocity();
        const float angular = s.pad->angularVelocity();
        s.moveAfter(0, c.fromX, c.fromY);
        EXPECT_TRUE(std::isfinite(s.pad->radialVelocity()));
        EXPECT_EQ(s.pad->radialVelocity(), radial);
        EXPECT_EQ(s.pad->angularVelocity(), angular);
        s.release(c.fromX, c.fromY);
    }
}

TEST(VorlControl, InertiaAmountZeroStopsAtTheReleaseAndAmountOneNeverStops)
{
    for (float amount : {0.0f, 1.0f}) {
        PadScene s;
        s.pad->inertiaMotion().enabled = 1;
        s.pad->inertiaMotion().amount = amount;
        s.press(kCentreX + 20, kCentreY);
        s.moveAfter(20000, kCentreX + 40, kCentreY - 20);
        s.release(kCentreX + 40, kCentreY - 20);
        ASSERT_NE(s.pad->radialVelocity(), 0.0f);
        const float r0 = s.pad->radius(0);
        const float a0 = s.pad->angle(0);
        const size_t sentBefore = s.listener.sent.size();
        int moved = 0;
        for (int i = 0; i < 20000; ++i) {
            const float r = s.pad->radius(0), a = s.pad->angle(0);
            s.pad->idleTick();
            moved += (s.pad->radius(0) != r || s.pad->angle(0) != a) ? 1 : 0;
        }
        if (amount == 0.0f) {
            EXPECT_EQ(moved, 0);
            EXPECT_EQ(s.pad->radius(0), r0);
            EXPECT_EQ(s.pad->angle(0), a0);
            EXPECT_EQ(s.listener.sent.size(), sentBefore);
        } else {
            // Still gliding after 20000 ticks: it moved on every one.
            EXPECT_EQ(moved, 20000);
            float r = 0, a = 0;
            EXPECT_TRUE(s.pad->inertiaMotion().step(r, a));
        }
    }
}

TEST(VorlControl, AGlidePastTheRimOrBelowTheCentreBounces)
{
    struct Case {
        float radius, velocity;
        float bounced;
    };
    for (const Case& c : {Case{0.95f, 0.2f, 1.0f}, Case{0.05f, -0.2f, 0.0f}}) {
        VorlInertiaMotion m;
        m.enabled = 1;
        m.amount = 1.0f;
        m.start(c.radius, 0.5f, c.velocity, 0.0f);
        float r = 0, a = 0;
        ASSERT_TRUE(m.step(r, a));
        EXPECT_EQ(r, c.bounced);
        EXPECT_EQ(m.radialVelocity, -c.velocity);
        ASSERT_TRUE(m.step(r, a));
        EXPECT_NEAR(r, c.bounced - c.velocity * 0.5f, 1e-6);
        EXPECT_GE(r, 0.0f);
        EXPECT_LE(r, 1.0f);
    }
    // An amount between glides a while and ends: f falls below 0 after (5 / (1 - a))^2 steps.
    VorlInertiaMotion m;
    m.enabled = 1;
    m.amount = 0.5f;
    m.start(0.5f, 0.0f, 0.0f, 0.01f);
    int steps = 0;
    float r = 0, a = 0;
    while (m.step(r, a) && steps < 1000)
        ++steps;
    EXPECT_EQ(steps, 100);
}

TEST(VorlControl, ChaosFromAReleaseWithoutMovementStaysPut)
{
    PadScene s;
    s.pad->setCurrentMotion(&s.pad->chaosMotion());
    s.press(kCentreX + 50, kCentreY - 30);
    s.release(kCentreX + 50, kCentreY - 30);
    EXPECT_EQ(s.pad->chaosMotion().dt, 0.0);
    const float r0 = s.pad->radius(0), a0 = s.pad->angle(0);
    for (int i = 0; i < 100; ++i)
        s.pad->idleTick();
    EXPECT_NEAR(s.pad->radius(0), r0, 1e-5);
    EXPECT_NEAR(s.pad->angle(0), a0, 1e-5);
    // At rest nothing more is sent.
    const size_t sent = s.listener.sent.size();
    s.pad->idleTick();
    s.pad->idleTick();
    EXPECT_EQ(s.listener.sent.size(), sent);
}

TEST(VorlControl, AMillionChaosStepsStayInsideTheCircleWithoutNaN)
{
    SequenceRandom random;
    for (float speed : {0.5f, 1.0f}) {
        VorlChaosMotion chaos(&random);
        // The fastest fling there is: on the rim at the angular and radial limits.
        chaos.start(1.0f, 0.3f, VorlMotionControl::kRadialLimit * speed, VorlMotionControl::kAngularLimit * speed);
        ASSERT_GT(chaos.dt, 0.0);
        float lowest = 1, highest = 0;
        bool finite = true;
        for (int i = 0; i < 1000000; ++i) {
            float r = -1, a = -1;
            chaos.step(r, a);
            finite = finite && std::isfinite(r) && std::isfinite(a);
            lowest = std::min({lowest, r, a});
            highest = std::max({highest, r, a});
        }
        EXPECT_TRUE(finite);
        EXPECT_GE(lowest, 0.0f);
        EXPECT_LE(highest, 1.0f);
    }
}

TEST(VorlControl, TheChaosWalkFollowsAPythonIntegrationOfTheSameLorenzSystem)
{
    SequenceRandom random;
    VorlChaosMotion chaos(&random);
    for (int mapping : {1, 4}) {
        chaos.x = -3.25;
        chaos.y = 7.5;
        chaos.z = 21.0;
        chaos.dt = 0.01;
        chaos.mapping = mapping;
        const int steps = 1500;
        std::ostringstream command;
        command.precision(17);
        command << brastel::test::systemPython() << " "
                << brastel::test::sourcePath("tests/gui/editor/scripts/lorenz_walk.py") << " " << chaos.x << " "
                << chaos.y << " " << chaos.z << " " << chaos.dt << " " << mapping << " " << steps;
        std::string out;
        ASSERT_EQ(brastel::test::runCommand(command.str(), &out), 0) << out;
        std::istringstream lines(out);
        // Both walk the same IEEE doubles in the same order; over 15 time units the
        // system's divergence leaves rounding far below these bounds.
        const double stateTolerance = 1e-9;
        const double positionTolerance = 1e-6;
        int compared = 0;
        for (int i = 0; i < steps; ++i) {
            double x, y, z, r, a;
            ASSERT_TRUE(lines >> x >> y >> z >> r >> a) << "line " << i;
            float mr = 0, ma = 0;
            chaos.step(mr, ma);
            ASSERT_NEAR(chaos.x, x, stateTolerance * (1 + std::fabs(x))) << "step " << i;
            ASSERT_NEAR(chaos.y, y, stateTolerance * (1 + std::fabs(y))) << "step " << i;
            ASSERT_NEAR(chaos.z, z, stateTolerance * (1 + std::fabs(z))) << "step " << i;
            ASSERT_NEAR(mr, r, positionTolerance) << "step " << i;
            ASSERT_NEAR(ma, a, positionTolerance) << "step " << i;
            ++compared;
        }
        EXPECT_EQ(compared, steps);
    }
}

TEST(VorlControl, AnUnmovedHandleSendsNothingAndAResetSendsPointZeroAgain)
{
    PadScene s;
    s.pad->inertiaMotion().enabled = 1;
    s.pad->inertiaMotion().amount = 0.9f;
    s.press(kCentreX + 30, kCentreY);
    s.release(kCentreX + 30, kCentreY);
    // Released without a fling: the glide has no speed, so the ticks send nothing.
    const size_t sent = s.listener.sent.size();
    s.pad->idleTick();
    s.pad->idleTick();
    EXPECT_EQ(s.listener.sent.size(), sent);
    s.pad->sendValues(true);
    EXPECT_EQ(s.listener.sent.size(), sent);

    // At the centre and sent; a reset then counts it as never sent.
    s.pad->setRadius(0, 0.0f);
    s.pad->setAngle(0, 0.0f);
    s.pad->sendValues(true);
    const size_t atCentre = s.listener.sent.size();
    s.pad->sendValues(true);
    EXPECT_EQ(s.listener.sent.size(), atCentre);
    s.pad->setUseAlternateHandle(true);
    s.pad->reset();
    EXPECT_FALSE(s.pad->usesAlternateHandle());
    s.pad->sendValues(true);
    ASSERT_EQ(s.listener.sent.size(), atCentre + 2);
    EXPECT_EQ(s.listener.sent[atCentre].tag, kRadiusTag);
    EXPECT_EQ(s.listener.sent[atCentre].value, 0.0f);
    EXPECT_EQ(s.listener.sent[atCentre + 1].tag, kAngleTag);
    EXPECT_EQ(s.listener.sent[atCentre + 1].value, 0.0f);
}

TEST(VorlControl, EachGestureBeginsAndEndsAnEditOfBothParameters)
{
    struct Case {
        std::int32_t tag;
        std::int32_t first, second;
    };
    for (const Case& c : {Case{kAngleTag, kAngleTag, kRadiusTag}, Case{kRadiusTag, kRadiusTag, kAngleTag}}) {
        PadScene s;
        s.pad->setTag(c.tag);
        s.press(kCentreX + 40, kCentreY);
        const std::vector<std::pair<char, std::int32_t>> begun = {{'b', c.first}, {'b', c.second}};
        EXPECT_EQ(s.gestures.events, begun);
        s.moveAfter(5000, kCentreX + 60, kCentreY + 10);
        EXPECT_EQ(s.gestures.events.size(), 2u);
        s.release(kCentreX + 60, kCentreY + 10);
        const std::vector<std::pair<char, std::int32_t>> whole = {
            {'b', c.first}, {'b', c.second}, {'e', c.first}, {'e', c.second}};
        EXPECT_EQ(s.gestures.events, whole);
        EXPECT_EQ(s.pad->getTag(), c.tag);
        // A right-button press begins nothing and moves nothing.
        const float r = s.pad->radius(0);
        s.driver->mouseDown(kCentreX, kCentreY, kit::kRButton);
        s.driver->mouseUp(kCentreX, kCentreY, kit::kRButton);
        EXPECT_EQ(s.gestures.events, whole);
        EXPECT_EQ(s.pad->radius(0), r);
    }
}

} // namespace vorlcontroltest
