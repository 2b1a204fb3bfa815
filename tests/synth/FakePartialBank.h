/*
 * Replaces real partial rendering with output a test can work out by hand, so that the code
 * driving it is judged alone. Restarts, frequency changes and rendering meet in per-partial
 * arrays: a restart sets the position, each rendered block moves it on, and a test may read or
 * change the arrays between calls. The logs grow with the calls while record is on.
 */
#pragma once
// A partial bank for the generator tests: partial i renders a constant value
// (values[i], 1 by default) or, with noise on, white noise of its own; every
// call is recorded.
#include "AudioBlock.h"
#include "PartialBank.h"

#include <cstdint>
#include <vector>

class FakePartialBank : public PartialBank {
public:
    static constexpr int kN = PartialBank::kPartialCount;

    FakePartialBank() {
        for (int i = 0; i < kN; ++i) {
            values[i] = 1.0f;
            frequencies[i] = 0.0f;
            positions[i] = 0.0f;
            renders[i] = 0;
            // Each partial needs its own seed: equal streams would add in amplitude instead of
            // power.
            seeds[i] = 12345u + 7919u * static_cast<uint32_t>(i);
        }
    }

    void restartPartial(int partial, int fadeType, int flag, int layer, float fraction) override {
        if (record)
            restarts.push_back({partial, fadeType, flag, layer, fraction});
        positions[partial] = fraction;
    }
    float partialPosition(int partial) override { return positions[partial]; }
    void setPartialFrequency(int partial, float hz) override {
        frequencies[partial] = hz;
        if (record)
            frequencyLog.push_back({partial, hz});
    }
    int renderPartial(int partial, AudioBlock* block, int frames, int perSampleFlag, const float* perSample, int add,
                      int layer) override {
        ++renders[partial];
        lastLayer = layer;
        // Copies the per-sample input, so a test can read it after the caller's buffer has
        // changed; a block without one leaves the earlier copy.
        if (record && perSampleFlag && perSample)
            lastFm.assign(perSample, perSample + frames);
        for (int k = 0; k < frames; ++k) {
            float v = values[partial];
            if (noise) {
                seeds[partial] = seeds[partial] * 1664525u + 1013904223u;
                // The upper 24 bits over 2^23, less 1, lie in [-1, 1), where uniform noise has RMS
                // 1/sqrt(3).
                v = (static_cast<float>(seeds[partial] >> 8) / 8388608.0f - 1.0f) * 1.7320508f; // RMS 1
            }
            block->channel(0)[k] = (add ? block->channel(0)[k] : 0.0f) + v;
            block->channel(1)[k] = (add ? block->channel(1)[k] : 0.0f) + v;
        }
        // 128 frames add 0.128. The single subtraction below is enough only while a block stays
        // under 1000 frames.
        positions[partial] += 0.001f * frames;
        if (positions[partial] >= 1.0f)
            positions[partial] -= 1.0f;
        return answer;
    }
    float baseFrequency() override { return base; }
    float sampleRate() override { return rate; }

    struct Restart {
        int partial, fadeType, flag, layer;
        float fraction;
    };
    struct FrequencyCall {
        int partial;
        float hz;
    };

    float values[kN];
    float frequencies[kN];
    float positions[kN];
    int renders[kN];
    uint32_t seeds[kN];
    bool noise = false;
    bool record = true; // off where a test counts allocations
    int answer = 1;
    int lastLayer = -1;
    float base = 440.0f;
    float rate = 44100.0f;
    std::vector<Restart> restarts;
    std::vector<FrequencyCall> frequencyLog;
    std::vector<float> lastFm;
};
