// The rack's display probe sets a wanted value, reads the text and restores
// the old one from the editor thread, which also writes each value back,
// while the audio thread processes the echo and reverb units: values are
// atomics the audio thread hands to its DSP objects at block start, so
// ThreadSanitizer sees no race and every output stays finite.
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "RackUnitRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

TEST(EchoAndReverbProbeRace, ProbesAndWritesBackWhileProcessing)
{
    registerRackUnits();
    for (int type = 29; type <= 33; ++type) {
        EffectsRack rack(1);
        rack.setSlotType(0, type);
        EffectUnit* unit = rack.getUnit(0);
        ASSERT_NE(unit, nullptr);
        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        bool finite = true;
        std::thread audio([&] {
            std::vector<float> left(128), right(128);
            float* channels[2] = {left.data(), right.data()};
            while (!stop.load(std::memory_order_relaxed)) {
                for (int i = 0; i < 128; ++i)
                    left[i] = right[i] = 0.3f * std::cos(0.043f * i);
                unit->processChannels(channels, channels, 128);
                for (float v : right)
                    finite = finite && std::isfinite(v);
                blocks.fetch_add(1, std::memory_order_relaxed);
            }
        });
        char text[kEffectTextSize];
        for (int round = 0; round < 60; ++round)
            for (int i = 0; i < unit->numParams; ++i) {
                rack.getParameterDisplay(0, i, text, (round % 10) * 0.1f);
                rack.setUnitParameter(0, i, unit->getParameter(i));
            }
        while (blocks.load() < 10)
            std::this_thread::yield();
        stop.store(true);
        audio.join();
        EXPECT_TRUE(finite) << type;
    }
}
