#pragma once
// One unit of a type in a one-slot rack: an audio thread processes 128-frame
// blocks of a sine while this thread asks the rack for display texts of
// wanted values (the probe sets, reads and restores) and, when asked, writes
// each value back. Fails the test when an output is not finite.
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "RackUnitRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

inline void probeWhileProcessing(int type, float amplitude, int rounds, bool writeBack)
{
    registerRackUnits();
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
                left[i] = right[i] = amplitude * std::sin(0.05f * i);
            unit->processChannels(channels, channels, 128);
            for (float v : left)
                finite = finite && std::isfinite(v);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    char text[kEffectTextSize];
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < unit->numParams; ++i) {
            rack.getParameterDisplay(0, i, text, (round % 10) * 0.1f);
            if (writeBack)
                rack.setUnitParameter(0, i, unit->getParameter(i));
        }
    while (blocks.load() < 10)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    EXPECT_TRUE(finite) << type;
}
