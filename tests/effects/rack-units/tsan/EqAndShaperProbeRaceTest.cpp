// The equaliser, distortion, radio and imager units under the rack's display
// probe: the editor thread sets a wanted value, reads the text and restores
// the old value while the audio thread processes and automation changes
// other parameters. Designs are published whole, so ThreadSanitizer must see
// no race and every output stays finite.
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "RackUnitRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

TEST(EqAndShaperProbeRace, ProbesWhileProcessingAndAutomating)
{
    registerRackUnits();
    for (int type : {6, 7, 9, 10, 11, 12, 16, 17}) {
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
            int block = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                for (int i = 0; i < 128; ++i)
                    left[i] = right[i] = 0.8f * std::sin(0.05f * i);
                // Automation on the audio thread.
                unit->setParameter(block % unit->numParams, 0.25f + 0.5f * ((block / 7) % 2));
                unit->processChannels(channels, channels, 128);
                for (float v : left)
                    finite = finite && std::isfinite(v);
                blocks.fetch_add(1, std::memory_order_relaxed);
                ++block;
            }
        });
        char text[kEffectTextSize];
        for (int round = 0; round < 100; ++round)
            for (int i = 0; i < unit->numParams; ++i)
                rack.getParameterDisplay(0, i, text, (round % 10) * 0.1f);
        unit->setSampleRate(48000.0f);
        while (blocks.load() < 10)
            std::this_thread::yield();
        stop.store(true);
        audio.join();
        EXPECT_TRUE(finite) << type;
    }
}
