#pragma once
// The mixer's meters while a host's audio thread renders: the audio thread raises
// the parts' peak pairs block after block and never waits for the pane, which
// takes them on the main thread. Every peak the pane reads is one that a block
// left (the parts play constant levels), and the audio thread goes on at its own
// pace throughout.
#include "../../master/StandInPart.h"
#include "AudioBlock.h"
#include "DadudOzuduv.h"
#include "KnobCurves.h"
#include "MixerPane.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace mixerstress {

// Part i renders 0.1 (i + 1) times its gain on both channels.
class ConstantPart : public StandInPart {
public:
    explicit ConstantPart(float level) : level(level) {}
    int renderPart(AudioBlockList& out, int, int, int*, int, float g, float) override
    {
        for (int b = 0; b < out.activeBlockCount(); ++b) {
            AudioBlock* block = out.blockAt(b);
            for (unsigned s = 0; s < block->frameCount; ++s)
                block->channel(0)[s] = block->channel(1)[s] = level * g;
        }
        return 1;
    }
    float level;
};

class ConstantMulti : public DadudOzuduv {
public:
    ConstantMulti() : DadudOzuduv(8) {}
    ~ConstantMulti() override { cleanup(); }
    MasterPart* createPartEngine(int i, void*) override { return new ConstantPart(0.1f * float(i + 1)); }
};

struct Result {
    long blocks = 0;
    int updates = 0;
    int nonZero = 0;
    int wrong = 0;
};

inline Result runMixerMetersStress(int updates)
{
    ConstantMulti multi;
    multi.constructPartEngines(nullptr);
    multi.reset();
    multi.setNumOutputs(16);
    multi.setSampleRate(48000.0f);
    multi.resume();
    auto* pane = new MixerPane(0, 0, nullptr, 86, 8, 0, &multi, 756, 2974, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::vector<std::vector<float>> data(16, std::vector<float>(64));
        float* pointers[16];
        for (int c = 0; c < 16; ++c)
            pointers[c] = data[size_t(c)].data();
        while (!stop.load(std::memory_order_relaxed)) {
            multi.processReplacing(nullptr, pointers, 64);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });

    Result result;
    const float gain = knobToGain(unityGainKnob());
    for (int k = 0; k < updates; ++k) {
        float left = 0, right = 0, chosenLeft = 0, chosenRight = 0;
        pane->updateMeters(&left, &right, k % 8, &chosenLeft, &chosenRight);
        const float expected = 0.1f * float(k % 8 + 1) * gain;
        for (float peak : {chosenLeft, chosenRight})
            if (peak != 0.0f) {
                ++result.nonZero;
                if (std::fabs(peak - expected) > 1e-5f)
                    ++result.wrong;
            }
        ++result.updates;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    stop.store(true);
    audio.join();
    result.blocks = blocks.load();
    pane->forget();
    return result;
}

} // namespace mixerstress
