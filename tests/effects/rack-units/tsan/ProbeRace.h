#pragma once
// One rack slot of a unit type under the rack's display probe: the editor
// thread sets wanted values, reads the texts and restores the old values
// while the audio thread processes (and, with `automate`, sets parameters
// itself before each block; with `writeBack` the editor thread also sets each
// value it reads back); the probe ends with a sample-rate change when
// `newRate` is given. Answers whether every output stayed finite.
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "RackUnitRegistry.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

inline bool probeWhileProcessing(int type, int rounds, bool automate, float newRate = 0.0f, bool writeBack = false)
{
    registerRackUnits();
    EffectsRack rack(1);
    rack.setSlotType(0, type);
    EffectUnit* unit = rack.getUnit(0);
    if (!unit)
        return false;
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
            if (automate)
                unit->setParameter(block % unit->numParams, 0.25f + 0.5f * ((block / 7) % 2));
            unit->processChannels(channels, channels, 128);
            for (int i = 0; i < 128; ++i)
                finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
            blocks.fetch_add(1, std::memory_order_relaxed);
            ++block;
        }
    });
    char text[kEffectTextSize];
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < unit->numParams; ++i) {
            rack.getParameterDisplay(0, i, text, (round % 10) * 0.1f);
            if (writeBack)
                rack.setUnitParameter(0, i, unit->getParameter(i));
        }
    if (newRate > 0.0f)
        unit->setSampleRate(newRate);
    while (blocks.load() < 10)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    return finite;
}
