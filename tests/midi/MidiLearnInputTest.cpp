/*
 * Drives MidiLearnManager with controller events and checks what reaches the engine. An event
 * first goes through preprocessController, which assembles NRPNs and 14-bit pairs, then through
 * defineStep, which may use it for learning, and last through applyControllerValue, which looks up
 * matching learns and sets their targets. FakeEngine records the outcome in applied, filtered and
 * values. Some tests skip the first steps and call applyControllerValue directly. TestManager adds
 * a clock moved by hand and access to the table's mutex, so timing and contention can be tested
 * without waiting.
 */
#include "MidiLearnTestSupport.h"

#include "LibraryItemRef.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace learntest;

namespace {

// One controller event through the three steps the master engine makes.
struct Event {
    int number;
    int value;
    bool passed;  // preprocessController let it go on
    // -1 unless the event belongs to a 14-bit pair; then the combined value, 0..16383.
    int hiRes;
    // 1 when number and value come from a completed NRPN, and 0 for a plain controller.
    int nrpn;
};

// Returns the event as preprocessController left it, so a test can check the rewritten number and
// value as well as the effect on the engine.
Event controller(MidiLearnManager& manager, int number, int value, int channel = 0)
{
    Event e{number, value, false, -1, 0};
    const char* message = nullptr;
    // The fields are passed by address and rewritten in place: a completed NRPN returns with its
    // parameter number and not 38 or 6.
    e.passed = manager.preprocessController(&e.number, &e.value, &e.hiRes, &message, &e.nrpn, nullptr);
    // An event held back is a part of a longer message, or a repeat, and must reach neither
    // learning nor the engine.
    if (!e.passed)
        return e;
    // The 14-bit value wins when there is one. The test is for zero or more because 0 is a valid
    // combined value.
    int v = e.hiRes >= 0 ? e.hiRes : e.value;
    // A learn returned by defineStep means the event was used for learning, so it is not applied
    // as well.
    if (!manager.defineStep(channel, e.number, 0xB0, v, 1, e.nrpn))
        manager.applyControllerValue(channel, e.number, v, 0xB0, e.nrpn);
    return e;
}

} // namespace

TEST(MidiLearnInput, ControllerValuesMapToParameterValues)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    ASSERT_NE(learnController(manager, 3, 7), nullptr);
    struct Case { int value; float expected; };
    // 63 and 64 both give exactly 0.5, so a centred controller hits the middle of the parameter;
    // plain division would give 63 / 127 = 0.496. Other values, such as 32, are divided by 127.
    for (Case c : {Case{63, 0.5f}, Case{64, 0.5f}, Case{0, 0.0f}, Case{127, 1.0f}, Case{32, 32.0f / 127.0f}}) {
        engine.applied.clear();
        EXPECT_TRUE(manager.applyControllerValue(0, 7, c.value, 0xB0, 0));
        ASSERT_EQ(engine.applied.size(), 1u);
        EXPECT_EQ(engine.applied[0].value, c.expected) << c.value;
    }
    EXPECT_EQ(engine.filtered.back(), 3);
    // Other channels, numbers and kinds do not reach it; a learn on every channel does.
    EXPECT_FALSE(manager.applyControllerValue(1, 7, 10, 0xB0, 0));
    EXPECT_FALSE(manager.applyControllerValue(0, 8, 10, 0xB0, 0));
    manager.setLearnsAllChannels(0, 1);
    EXPECT_TRUE(manager.applyControllerValue(9, 7, 10, 0xB0, 0));
    // Polyphonic aftertouch ends the walk.
    manager.addLearn(4, 0xA0, 7, 0, 0, 0, 1, 0, nullptr, 0, 0);
    EXPECT_FALSE(manager.applyControllerValue(0, 7, 10, 0xA0, 0));
}

TEST(MidiLearnInput, InvertedToggledAndNotes)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    // The fifth argument inverts the learn and the sixth makes it a toggle; in later tests the
    // eighth marks an NRPN.
    manager.addLearn(1, 0xB0, 1, 0, 1, 0, 1, 0, nullptr, 0, 0);
    manager.addLearn(2, 0xB0, 2, 0, 0, 1, 1, 0, nullptr, 0, 0);
    manager.addLearn(3, 0x90, 60, 0, 0, 0, 1, 0, nullptr, 0, 0);
    manager.addLearn(4, 0xC0, 5, 0, 0, 0, 1, 0, nullptr, 0, 0);

    manager.applyControllerValue(0, 1, 127, 0xB0, 0);
    // 127 maps to 1.0, and inversion turns that into 0.0.
    EXPECT_EQ(engine.values[1], 0.0f);
    manager.applyControllerValue(0, 2, 100, 0xB0, 0);
    EXPECT_EQ(engine.values[2], 1.0f);
    manager.applyControllerValue(0, 2, 10, 0xB0, 0);  // release: no change
    EXPECT_EQ(engine.values[2], 1.0f);
    // The second press flips the toggle back. The release in between must not count, or each press
    // and release would cancel out.
    manager.applyControllerValue(0, 2, 100, 0xB0, 0);
    EXPECT_EQ(engine.values[2], 0.0f);

    // A note sets full scale whatever its velocity: 90 gives 1.0 and not 90 / 127.
    EXPECT_TRUE(manager.applyControllerValue(0, 60, 90, 0x90, 0));
    EXPECT_EQ(engine.values[3], 1.0f);
    // The learn is stored under note-on 0x90, yet a note-off 0x80 of the same note has to reach it
    // to set 0.0.
    EXPECT_TRUE(manager.applyControllerValue(0, 60, 0, 0x80, 0));
    EXPECT_EQ(engine.values[3], 0.0f);
    manager.applyControllerValue(0, 60, 90, 0x90, 0);
    manager.applyControllerValue(0, 60, 0, 0x90, 0);  // velocity 0 is a note-off
    EXPECT_EQ(engine.values[3], 0.0f);

    // For a program change the matching number is enough: the value is 0 and the target still gets
    // 1.0.
    manager.applyControllerValue(0, 5, 0, 0xC0, 0);
    EXPECT_EQ(engine.values[4], 1.0f);
}

TEST(MidiLearnInput, NrpnWaitsForDataEntryLsb)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    // The learn is stored under the combined number, 3 * 128 + 4 = 388, which CC 99 and CC 98
    // select below.
    manager.addLearn(8, 0xB0, 3 * 128 + 4, 0, 0, 0, 1, 1, nullptr, 0, 0);
    EXPECT_FALSE(controller(manager, 99, 3).passed);
    EXPECT_FALSE(controller(manager, 98, 4).passed);
    // CC 6 carries just the upper seven bits, so nothing may be applied until CC 38 arrives.
    Event msb = controller(manager, 6, 100);
    EXPECT_FALSE(msb.passed);
    EXPECT_TRUE(engine.applied.empty());
    Event lsb = controller(manager, 38, 5);
    EXPECT_TRUE(lsb.passed);
    EXPECT_EQ(lsb.number, 3 * 128 + 4);
    // Both halves together give 100 * 128 + 5 = 12805.
    EXPECT_EQ(lsb.value, 100 * 128 + 5);
    EXPECT_EQ(lsb.nrpn, 1);
    ASSERT_EQ(engine.applied.size(), 1u);
    EXPECT_EQ(engine.applied[0].raw, 100 * 128 + 5);

    // Without the LSB requirement CC 6 alone completes the NRPN with its 7-bit value.
    manager.requireDataEntryLsb = 0;
    // The selection made by CC 99 and CC 98 outlasts the completed NRPN, so CC 6 needs no new one.
    Event alone = controller(manager, 6, 9);
    EXPECT_TRUE(alone.passed);
    EXPECT_EQ(alone.number, 3 * 128 + 4);
    EXPECT_EQ(alone.value, 9);
}

// An NRPN completed by CC 38 carries 14 bits: the target takes it over the
// 14-bit range, so MSB 1 is a small step and not full scale. A sender that
// completes with CC 6 alone sends 7 bits, taken over 0..127.
TEST(MidiLearnInput, NrpnValuesScaleByTheirWidth)
{
    struct Case {
        // An lsb of -1 means that no CC 38 is sent.
        int requireLsb, msb, lsb;
        float expected;
    };
    // MSB 1 gives 128 / 16383, about 0.0078, and 127 with LSB 127 gives 16383, the full scale.
    // With CC 6 alone the divisor is 127.
    const Case cases[] = {
        {1, 1, 0, 128.0f / 16383.0f},   {1, 32, 0, 4096.0f / 16383.0f}, {1, 64, 0, 8192.0f / 16383.0f},
        {1, 127, 127, 1.0f},            {1, 0, 0, 0.0f},
        {0, 1, -1, 1.0f / 127.0f},      {0, 100, -1, 100.0f / 127.0f},  {0, 127, -1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lsb required " << c.requireLsb << " msb " << c.msb);
        FakeEngine engine;
        MidiLearnManager manager(&engine);
        manager.requireDataEntryLsb = c.requireLsb;
        manager.addLearn(8, 0xB0, 1000, 0, 0, 0, 1, 1, nullptr, 0, 0);
        // 7 * 128 + 104 = 1000, the number of the learn above.
        controller(manager, 99, 7);
        controller(manager, 98, 104);
        controller(manager, 6, c.msb);
        if (c.lsb >= 0)
            controller(manager, 38, c.lsb);
        // One application per NRPN: where the LSB is required, CC 6 must not have applied a value
        // of its own.
        ASSERT_EQ(engine.applied.size(), 1u);
        EXPECT_NEAR(engine.applied[0].value, c.expected, 1e-6f);
    }
}

TEST(MidiLearnInput, RepeatedNrpnSelectIsPlainController)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    EXPECT_FALSE(controller(manager, 99, 1).passed);
    // A second CC 99 with no CC 98 in between is taken for an ordinary controller and passes on.
    Event again = controller(manager, 99, 2);
    EXPECT_TRUE(again.passed);
    EXPECT_EQ(again.nrpn, 0);
    EXPECT_FALSE(controller(manager, 98, 0).passed);
    EXPECT_FALSE(controller(manager, 6, 1).passed);
    // The selection kept MSB 1, not 2.
    EXPECT_EQ(controller(manager, 38, 0).number, 128);
    // Numbers above 127 pass untouched.
    int number = 300, value = 5, hiRes = -1, nrpn = 7;
    EXPECT_TRUE(manager.preprocessController(&number, &value, &hiRes, nullptr, &nrpn, nullptr));
    EXPECT_EQ(number, 300);
    // nrpn started at 7, so the 0 shows that the output is written even for a number that is
    // passed through.
    EXPECT_EQ(nrpn, 0);
}

TEST(MidiLearnInput, HostNamedLiveSelectsNrpnWithLsbOnly)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    manager.hostIsLive = 1;
    // In this mode CC 98 alone selects the NRPN, with the upper half of the number taken as 0, and
    // CC 38 alone completes it. That gives number 12 and value 3 without CC 99 or CC 6.
    EXPECT_FALSE(controller(manager, 98, 12).passed);
    Event lsb = controller(manager, 38, 3);
    EXPECT_TRUE(lsb.passed);
    EXPECT_EQ(lsb.number, 12);
    EXPECT_EQ(lsb.value, 3);
    manager.applyHostNrpnDefaults();
    manager.hostIsLive = 0;
    // With the flag off and the defaults applied again, a lone CC 38 no longer counts as an NRPN.
    manager.applyHostNrpnDefaults();
    EXPECT_FALSE(controller(manager, 38, 3).nrpn);
}

TEST(MidiLearnInput, FourteenBitControllers)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    // Setting this to 0 turns on the 14-bit pairing for CC 1 and its fine half, CC 33.
    manager.hiResCoarseMin = 0;
    manager.addLearn(6, 0xB0, 1, 0, 0, 0, 1, 0, nullptr, 0, 0);
    Event coarse = controller(manager, 1, 10);
    // The coarse half counts in steps of 128: 10 * 128 = 1280. The fine half then adds its 5 to
    // make 1285.
    EXPECT_EQ(coarse.hiRes, 1280);
    Event fine = controller(manager, 33, 5);
    EXPECT_EQ(fine.hiRes, 1285);
    // The fine event keeps its own number but carries the coarse value, 10. It still reaches the
    // learn on CC 1, as the second application shows.
    EXPECT_EQ(fine.number, 33);
    EXPECT_EQ(fine.value, 10);
    ASSERT_EQ(engine.applied.size(), 2u);
    EXPECT_FLOAT_EQ(engine.applied[0].value, 1280.0f / 16383.0f);
    EXPECT_FLOAT_EQ(engine.applied[1].value, 1285.0f / 16383.0f);
    // Repeating the same coarse value is held back, so the parameter stays at 1285 and is not set
    // again.
    EXPECT_FALSE(controller(manager, 1, 10).passed);
    EXPECT_EQ(engine.applied.size(), 2u);
}

TEST(MidiLearnInput, LearningTheFineHalfStoresTheCoarseNumber)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    manager.hiResCoarseMin = 0;
    manager.armLearn(0, 0xB0);
    MidiLearn* learn = nullptr;
    manager.beginLearn(11, nullptr, 0, &learn);
    controller(manager, 33, 5);
    ASSERT_NE(learn, nullptr);
    // CC 33 is the fine half of CC 1, so the learn is stored under 33 - 32 = 1, where both halves
    // can find it.
    EXPECT_EQ(learn->number, 1);
    EXPECT_FALSE(manager.isArmed());
    // Without 14-bit pairs the number stays.
    FakeEngine engine2;
    MidiLearnManager plain(&engine2);
    EXPECT_EQ(learnController(plain, 11, 33)->number, 33);
}

TEST(MidiLearnInput, CapturePointsSelectByPosition)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    MidiLearn* learn = manager.addLearn(20, 0xB0, 5, 0, 0, 0, 1, 0, nullptr, 0, 0);
    learn->addCapturePoint(0, 0.1f, nullptr, -1, 0, nullptr);
    learn->addCapturePoint(64, 0.6f, nullptr, -1, 0, nullptr);
    learn->addCapturePoint(100, 0.9f, nullptr, -1, 0, nullptr);
    struct Case { int value; float expected; };
    // A value takes the nearest point at or below it: 63 still belongs to the point at 0, 64
    // starts the next, and 127 stays with the one at 100.
    const Case cases[] = {{0, 0.1f}, {30, 0.1f}, {63, 0.1f}, {64, 0.6f}, {99, 0.6f}, {100, 0.9f}, {127, 0.9f}};
    for (Case c : cases) {
        manager.applyControllerValue(0, 5, c.value, 0xB0, 0);
        EXPECT_EQ(engine.values[20], c.expected) << c.value;
    }
    // Values between the points are now ignored, and just an exact 0, 64 or 100 sets the
    // parameter.
    manager.acceptOutside = 0;
    for (Case c : cases) {
        // The marker -5 shows whether anything was written. The call returns true either way,
        // because a learn matched the controller.
        engine.values[20] = -5.0f;
        EXPECT_TRUE(manager.applyControllerValue(0, 5, c.value, 0xB0, 0));
        bool exact = c.value == 0 || c.value == 64 || c.value == 100;
        EXPECT_EQ(engine.values[20], exact ? c.expected : -5.0f) << c.value;
    }
}

TEST(MidiLearnInput, TrainedRangesAndOutsideValues)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    MidiLearn* learn = manager.addLearn(21, 0xB0, 5, 0, 0, 0, 1, 0, nullptr, 0, 0);
    learn->rangeOn = 1;
    learn->rangeMin = 20;
    learn->rangeMax = 100;
    manager.applyControllerValue(0, 5, 60, 0xB0, 0);
    // The trained range is stretched to the full scale: (60 - 20) / (100 - 20) = 0.5.
    EXPECT_FLOAT_EQ(engine.values[21], 0.5f);
    manager.applyControllerValue(0, 5, 120, 0xB0, 0);
    // 120 lies above the range and is held to its upper end.
    EXPECT_FLOAT_EQ(engine.values[21], 1.0f);
    manager.acceptOutside = 0;
    manager.applyControllerValue(0, 5, 10, 0xB0, 0);
    // 10 is below the range and is now ignored. Held to the lower end, it would have set 0.0.
    EXPECT_FLOAT_EQ(engine.values[21], 1.0f);
}

TEST(MidiLearnInput, EndlessEncoderSteps)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    MidiLearn* learn = manager.addLearn(22, 0xB0, 5, 0, 0, 0, 1, 0, nullptr, 0, 0);
    learn->endless = 1;
    engine.values[22] = 0.5f;
    // An endless encoder moves the parameter by 0.005 for each event, starting from the engine's
    // current value; 65 counts as a step up.
    manager.applyControllerValue(0, 5, 65, 0xB0, 0);
    EXPECT_FLOAT_EQ(engine.values[22], 0.505f);
    manager.applyControllerValue(0, 5, 66, 0xB0, 0);
    EXPECT_FLOAT_EQ(engine.values[22], 0.51f);
    // The direction comes from comparing with the previous value, 66, and the size of the jump
    // does not matter: six lower is still one step of 0.005.
    manager.applyControllerValue(0, 5, 60, 0xB0, 0);
    EXPECT_FLOAT_EQ(engine.values[22], 0.505f);
    manager.applyControllerValue(0, 5, 60, 0xB0, 0);  // same value keeps the direction
    EXPECT_FLOAT_EQ(engine.values[22], 0.5f);
    engine.values[22] = 0.998f;
    // 70 is above 60, so this steps up, and 0.998 + 0.005 is held to 1.0.
    manager.applyControllerValue(0, 5, 70, 0xB0, 0);
    EXPECT_FLOAT_EQ(engine.values[22], 1.0f);
}

TEST(MidiLearnInput, RangeTrainingEndsAfterTwoSeconds)
{
    FakeEngine engine;
    TestManager manager(&engine);
    manager.learnTargetWithRange(30, 0, 0, 0);
    // CC 99 with 0 and CC 98 with 40 select NRPN 40, the number the learn should take.
    EXPECT_FALSE(controller(manager, 99, 0).passed);
    EXPECT_FALSE(controller(manager, 98, 40).passed);
    EXPECT_FALSE(controller(manager, 6, 10).passed);
    controller(manager, 38, 0);       // 1280: learns the number and starts the clock
    controller(manager, 6, 20);
    controller(manager, 38, 64);      // 2624
    MidiLearn* learn = manager.learnAt(manager.trainingLearnIndex());
    ASSERT_NE(learn, nullptr);
    EXPECT_EQ(learn->number, 40);
    EXPECT_EQ(learn->rangeMin, 1280);
    EXPECT_EQ(learn->rangeMax, 2624);
    // Remembered so that the late event can be shown to add nothing.
    size_t appliedBefore = engine.applied.size();
    // 2100 ms is just past the two seconds, and the clock is moved by hand, so the test does not
    // sleep.
    manager.advanceTimerMs(2100);
    controller(manager, 6, 30);
    Event late = controller(manager, 38, 0);
    EXPECT_TRUE(late.passed);
    // The late event ended the training and was not applied.
    EXPECT_EQ(manager.trainingLearnIndex(), -1);
    EXPECT_EQ(engine.applied.size(), appliedBefore);
    // Its value still widened the range: the controller state counts it before
    // the learn state sees the time.
    EXPECT_EQ(learn->rangeOn, 1);
    EXPECT_EQ(learn->rangeMin, 1280);
    // 30 * 128 = 3840, the value of the late event.
    EXPECT_EQ(learn->rangeMax, 30 * 128);
}

TEST(MidiLearnInput, CaptureLearnFollowsTheControllerWithinItsWindow)
{
    FakeEngine engine;
    TestManager manager(&engine);
    engine.values[40] = 0.25f;
    // The capture pairs the parameter's current value, 0.25, with whatever controller position
    // arrives next.
    manager.learnTarget(40, nullptr, 0, nullptr);
    EXPECT_TRUE(manager.isArmed());
    controller(manager, 12, 30);
    // An argument of -1 leaves that criterion open, so this finds target 40 on controller 12
    // whatever its other properties.
    MidiLearn* learn = manager.findLearn(40, -1, 12, -1, -1, nullptr, 0, 0);
    ASSERT_NE(learn, nullptr);
    ASSERT_EQ(learn->capturePointCount(), 1);
    EXPECT_EQ(learn->getCapturePoint(0)->value, 30);
    EXPECT_FLOAT_EQ(learn->getCapturePoint(0)->paramValue, 0.25f);
    controller(manager, 12, 45);  // still moving: the point follows
    EXPECT_EQ(learn->getCapturePoint(0)->value, 45);
    // Once the window has passed, the point must stay where it is, or ordinary use of the
    // controller would keep moving it.
    manager.advanceTimerMs(600);
    engine.applied.clear();
    controller(manager, 12, 50);  // the window closed: applied
    ASSERT_EQ(engine.applied.size(), 1u);
    // 50 lies above the single point at 45, so that point's 0.25 is applied.
    EXPECT_FLOAT_EQ(engine.applied[0].value, 0.25f);

    // A second capture on the same controller joins the learn.
    engine.values[40] = 0.75f;
    manager.learnTarget(40, nullptr, 0, nullptr);
    controller(manager, 12, 100);
    ASSERT_EQ(learn->capturePointCount(), 2);
    EXPECT_EQ(learn->getCapturePoint(1)->value, 100);
    EXPECT_FLOAT_EQ(learn->getCapturePoint(1)->paramValue, 0.75f);
    manager.deliverPendingNotices();
    // The point is looked up by its parameter value. The first call removes the one with 0.75 and
    // returns 0; the second finds none and returns 1, leaving the point with 0.25.
    EXPECT_EQ(manager.removeCapturePoint(40, 0, nullptr, 0.75f), 0);
    EXPECT_EQ(learn->capturePointCount(), 1);
    EXPECT_EQ(manager.removeCapturePoint(40, 0, nullptr, 0.75f), 1);
}

TEST(MidiLearnInput, NamedChoicesAndActivationLearns)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    MidiLearn* learn = manager.addLearn(50, 0xB0, 5, 0, 0, 0, 1, 0, nullptr, kLearnNamedChoices, 0);
    // With named choices the point carries a name and -1 in place of a parameter value.
    learn->addCapturePoint(0, -1.0f, "Saw", -1, 0, nullptr);
    learn->addCapturePoint(64, -1.0f, "Square", -1, 0, nullptr);
    manager.applyControllerValue(0, 5, 80, 0xB0, 0);
    ASSERT_EQ(engine.applied.size(), 1u);
    EXPECT_EQ(engine.applied[0].choice, "Square");
    EXPECT_EQ(engine.applied[0].value, -1.0f);
    // A named choice reaches the engine by its name and leaves no entry in filtered.
    EXPECT_TRUE(engine.filtered.empty());

    MidiLearn* main = manager.addLearn(60, 0xB0, 1, 0, 0, 0, 1, 0, nullptr, 0, 0);
    MidiLearn* act = manager.addLearn(60, 0xB0, 2, 0, 0, 0, 1, 0, nullptr, 0, 0);
    // An activation learn does not set its target; it switches the other learn on the same target
    // on or off.
    act->activation = 1;
    act->addCapturePoint(100, 1.0f, nullptr, -1, 0, nullptr);
    // 90 lies below the only point, at 100, so no point is selected and the main learn is
    // disabled.
    manager.applyControllerValue(0, 2, 90, 0xB0, 0);
    EXPECT_EQ(main->enabled, 0);
    EXPECT_FALSE(manager.applyControllerValue(0, 1, 90, 0xB0, 0));
    // 100 hits the point, whose value 1.0 enables the main learn again.
    manager.applyControllerValue(0, 2, 100, 0xB0, 0);
    EXPECT_EQ(main->enabled, 1);
    EXPECT_TRUE(manager.applyControllerValue(0, 1, 90, 0xB0, 0));
}

TEST(MidiLearnInput, CaptureTargetsLoadTheirPoints)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    LibraryItemRef item;
    item.name.assign("Strings");
    MidiLearn* learn = manager.addLearn(kLearnPatchTargetBase, 0xB0, 5, 0, 0, 0, 1, 0, nullptr, 0, 0);
    // For this kind of target a point carries a library item to load, and its position is 40.
    learn->addCapturePoint(40, 0.0f, nullptr, -1, 0, &item);
    manager.applyControllerValue(0, 5, 50, 0xB0, 0);
    ASSERT_EQ(engine.applied.size(), 1u);
    EXPECT_EQ(engine.applied[0].value, 0.0f);
    const LibraryItemRef* found = nullptr;
    float value = 5.0f;
    // The result tells how the point was found: 1 for a value past the point, such as 50, and 2
    // for an exact hit.
    EXPECT_EQ(MidiLearnManager::findCapturePoint(learn, 50, &value, nullptr, &found), 1);
    EXPECT_EQ(found, learn->getCapturePoint(0)->item);
    // The item comes back through found, and value is overwritten with -1.
    EXPECT_EQ(value, -1.0f);
    EXPECT_EQ(MidiLearnManager::findCapturePoint(learn, 40, &value, nullptr, &found), 2);
    // With outside values refused, 50 no longer loads the item at 40.
    manager.acceptOutside = 0;
    engine.applied.clear();
    manager.applyControllerValue(0, 5, 50, 0xB0, 0);
    EXPECT_TRUE(engine.applied.empty());
}

TEST(MidiLearnInput, UnlearnByController)
{
    FakeEngine engine;
    MidiLearnManager manager(&engine);
    RecordingListener listener;
    manager.addListener(&listener);
    manager.addLearn(1, 0xB0, 9, 0, 0, 0, 1, 0, nullptr, 0, 0);
    manager.addLearn(2, 0xB0, 9, 0, 0, 0, 1, 0, nullptr, 0, 0);
    manager.addLearn(3, 0xB0, 10, 0, 0, 0, 1, 0, nullptr, 0, 0);
    // In mode 2 the next controller removes the learns on its number instead of making one.
    manager.setLearnMode(2);
    EXPECT_EQ(manager.defineStep(0, 9, 0xB0, 5, 1, 0), nullptr);
    EXPECT_TRUE(listener.calls.empty());  // waits for the main thread
    manager.deliverPendingNotices();
    // Two learns were removed but one notice is sent, with target -1 instead of a particular
    // target.
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].target, -1);
    EXPECT_EQ(manager.findLearn(-1, -1, 9, -1, -1, nullptr, 0, 0), nullptr);
    EXPECT_NE(manager.findLearn(-1, -1, 10, -1, -1, nullptr, 0, 0), nullptr);
    // The mode ends after one controller, so the next one is handled normally again.
    EXPECT_EQ(manager.learnMode(), 0);
}

TEST(MidiLearnInput, AudioThreadCallsPassOverABusyTable)
{
    FakeEngine engine;
    TestManager manager(&engine);
    manager.addLearn(1, 0xB0, 9, 0, 0, 0, 1, 0, nullptr, 0, 0);
    // The lock is held here until after the join. A call that waited for it would hang the test,
    // so applyControllerValue has to give up at once.
    manager.tableMutex().lock();
    // Starts as true so that the false checked below must come from the call.
    bool taken = true;
    // The call needs a thread of its own, because the thread that holds a mutex cannot stand in
    // for a competing one.
    std::thread audio([&] { taken = manager.applyControllerValue(0, 9, 5, 0xB0, 0); });
    audio.join();
    manager.tableMutex().unlock();
    EXPECT_FALSE(taken);
    // The skipped event is counted and not queued; after the unlock the next call gets through.
    EXPECT_EQ(manager.busySkips(), 1);
    EXPECT_TRUE(manager.applyControllerValue(0, 9, 5, 0xB0, 0));
}

TEST(MidiLearnInput, AudioThreadPathsDoNotAllocate)
{
    FakeEngine engine;
    TestManager manager(&engine);
    manager.hiResCoarseMin = 0;
    // Numbers run from 1 to 100, so each has two learns and one event has several matches to walk
    // through.
    for (int i = 0; i < 200; ++i)
        manager.addLearn(i, 0xB0, i % 100 + 1, 0, 0, 0, 1, 0, nullptr, 0, 0);
    MidiLearn* captured = manager.addLearn(500, 0xB0, 120, 0, 0, 0, 1, 0, nullptr, 0, 0);
    captured->addCapturePoint(0, 0.2f, nullptr, -1, 0, nullptr);
    captured->addCapturePoint(64, 0.7f, nullptr, -1, 0, nullptr);
    for (int t = 0; t < 300; ++t)
        engine.values[t] = 0.5f;  // the fake's map allocates on first use
    manager.learnTarget(600, nullptr, 0, nullptr);  // arms a capture learn
    engine.values[600] = 0.5f;
    engine.values[500] = 0.5f;
    // Notices still waiting from the setup are delivered before the counting starts.
    manager.deliverPendingNotices();
    // The recording vectors would otherwise grow during the measured part, and their allocations
    // would be counted as the manager's.
    engine.applied.reserve(1000);
    engine.filtered.reserve(1000);

    // Counting starts here, so the setup above may allocate freely.
    brastel::test::AllocationCounter counter;
    controller(manager, 121, 5);   // captures 121 for target 600
    controller(manager, 121, 0);
    controller(manager, 121, 7);
    // These four events make a whole NRPN, number 1 * 128 + 2 = 130, so its assembly is measured
    // as well.
    controller(manager, 99, 1);
    controller(manager, 98, 2);
    controller(manager, 6, 3);
    controller(manager, 38, 4);
    // Steps of 9 from 0 to 126 give 15 rounds, each with a coarse half, its fine half and a
    // controller with capture points.
    for (int v = 0; v < 128; v += 9) {
        controller(manager, 1, v);
        controller(manager, 33, v);
        controller(manager, 120, v);
    }
    // The count is read before the lookup below, which is not part of the measured path.
    EXPECT_EQ(counter.count(), 0u);
    MidiLearn* capture = manager.findLearn(600, -1, 121, -1, -1, nullptr, 0, 0);
    ASSERT_NE(capture, nullptr);
    // The point followed the controller through 5, 0 and 7 within its window, so capturing was
    // measured too.
    EXPECT_EQ(capture->getCapturePoint(0)->value, 7);
}
