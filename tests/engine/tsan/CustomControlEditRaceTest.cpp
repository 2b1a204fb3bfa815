// The editor replaces, extends and clears a custom knob's routings while
// another thread (a host's automation, the audio thread's learned MIDI) sets
// the knob and reads it back: ThreadSanitizer must see no race, the setting
// thread never waits for the editor, and a knob that is not being edited
// drives every target it is routed to.
#include "../PartEngineUnderTest.h"

#include "CustomControl.h"
#include "IntArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int kKnob = MasterPart::kCustomControlFirst;

CustomControl knobTo(int targets)
{
    CustomControl c;
    c.setKind(7);
    for (int t = 0; t < targets; ++t)
        c.addRoutingTo(100 + t, 1);
    return c;
}

} // namespace

TEST(CustomControlEditRace, RoutingsEditedWhileAnotherThreadSetsTheKnob)
{
    PartEngineUnderTest engine;
    engine.setCustomControl(0, knobTo(4));
    std::atomic<bool> done{false};
    std::atomic<long> sets{0};
    long driven = 0;
    long listed = 0;
    std::thread automation([&] {
        IntArray targets;
        long round = 0;
        while (!done.load(std::memory_order_acquire)) {
            const float v = 0.001f * float(round % 1000);
            engine.setParameter(kKnob, 0, 0, v);
            // The first target follows whenever no edit ran meanwhile.
            if (engine.getParameterValue(100) == v)
                ++driven;
            (void)engine.getParameterValue(kKnob, true);
            targets.clear();
            listed += engine.setParameterAndListRoutings(kKnob, targets, v);
            ++round;
            sets.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    int round = 0;
    while (std::chrono::steady_clock::now() < end && (round < 2000 || sets.load() < 2000)) {
        engine.setCustomControl(0, knobTo(1 + round % 4));
        engine.completeTouchAssignment(0, 110);
        engine.removeRoutingsInRange(110, 110);
        if (round % 50 == 0)
            engine.resetCustomControls(2);
        engine.setCustomControl(0, knobTo(4));
        ++round;
    }
    done.store(true, std::memory_order_release);
    automation.join();
    EXPECT_GT(round, 10);
    EXPECT_GT(driven, 0);
    EXPECT_GT(listed, 0);

    // With the editor done, every set reaches all four targets.
    engine.setParameter(kKnob, 0, 0, 0.25f);
    for (int t = 100; t < 104; ++t)
        EXPECT_FLOAT_EQ(engine.getParameterValue(t), 0.25f) << "target " << t;
    EXPECT_FLOAT_EQ(engine.getParameterValue(kKnob, true), 0.25f);
}
