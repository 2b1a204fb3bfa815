/*
 * Multiplies blocks of 32 samples by a gain that a four-state machine moves: wait, fade down,
 * hold, fade up, then wait again. Each call handles one state, and a change of state takes effect
 * with the next call. Waiting and holding count samplesLeft down, while the fades move level and
 * draw the next duration when they finish.
 */
#include "RandomDropout.h"

#include <cmath>
#include <cstdint>

float dropoutDepthP = -3.18f;
float dropoutDepthQ = -0.82f;

namespace {

// A uniform number in [0, 1) from the shared noise sequence.
float dropoutRandom()
{
    const uint32_t state = nextNoiseState();
    return static_cast<float>(state & 0x3FFFFFFFu) * 9.31322575e-10f; // 2^-30
}

// A duration in samples, kept within the counter's range.
int32_t dropoutDuration(float units, float timeScale)
{
    const float samples = units * timeScale;
    // The negated test also sends NaN to 0.
    if (!(samples > 0.0f))
        return 0;
    // 2147483520 is the largest float below 2^31; casting a larger one to int32_t would be
    // undefined.
    if (samples >= 2147483520.0f)
        return INT32_MAX;
    return static_cast<int32_t>(samples);
}

} // namespace

void RandomDropout::process(SignalBlock* channels)
{
    const float depth = 20.0f * dropoutDepthP - 30.0f * dropoutDepthQ + 40.0f;
    const int32_t count = channels != nullptr ? channelCount : 0;
    switch (state) {
    case 0: {
        const bool due = samplesLeft < 32;
        samplesLeft -= 32;
        if (due) {
            state = 1;
            level = 1.0f;
        }
        break;
    }
    case 1:
    case 3: {
        const float step = state == 1 ? -fadeStep : fadeStep;
        for (int i = 0; i < 32; ++i) {
            const float gain = 1.0f - (1.0f - level) * depth;
            for (int32_t ch = 0; ch < count; ++ch)
                channels[ch].data[i] *= gain;
            level += step;
        }
        // Tested once per block: at a step of 0.001 the fade from 1 crosses 0.15 after 850 samples
        // but stops after 27 blocks, so holding starts near 0.136.
        if (state == 1 && level < 0.15f) {
            state = 2;
            samplesLeft = dropoutDuration(0.6f + 0.5f * dropoutRandom(), timeScale);
        } else if (state == 3 && level >= 1.0f) {
            state = 0;
            samplesLeft = dropoutDuration(10.0f + 4.0f * dropoutRandom(), timeScale);
        }
        break;
    }
    case 2: {
        const float gain = 1.0f - (1.0f - level) * depth;
        for (int32_t ch = 0; ch < count; ++ch)
            for (int i = 0; i < 32; ++i)
                channels[ch].data[i] *= gain;
        const bool due = samplesLeft < 32;
        samplesLeft -= 32;
        if (due)
            state = 3;
        break;
    }
    default:
        state = 0;
        break;
    }
}
