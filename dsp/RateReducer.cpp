/*
 * Replaces the signal with held input values, counting frames down to each jump and adding a
 * band-limited correction from the step ring while one is pending.
 */
#include "RateReducer.h"

#include "RandomNumbers.h"

void RateReducer::reset() {
    residual.reset();
    countdown = 0.0f;
    held = 0.0f;
    sampleRate = 44100.0f;
}

void RateReducer::setSampleRate(float rate) {
    countdown = 0.0f;
    held = 0.0f;
    sampleRate = rate;
}

void RateReducer::process(float* samples, int count, float amount, float jitter, float mix) {
    if (amount > -0.001f && amount < 0.001f) {
        // Bypassed: the next active call jumps at its first frame.
        countdown = 0.0f;
        if (count > 0)
            held = samples[count - 1];
        return;
    }
    // Fourth-power law: at 44100 Hz an amount of 0.5 gives about 14.8 frames and 1 gives 221.5.
    float period = sampleRate / 200.0f * (amount * amount * amount * amount) + 1.0f;
    if (jitter > 0.0f && period > 10.0f)
        period += 0.5f * period * jitter * randomBipolar();
    const float dry = 1.0f - mix;
    for (int i = 0; i < count; ++i) {
        const float x = samples[i];
        countdown -= 1.0f;
        if (countdown < 0.0f) {
            // Adding instead of assigning keeps the fraction, so holds of 14 and 15 frames average
            // 14.8.
            countdown += period;
            residual.clear();
            residual.addStep(x - held, 0.0f);
            held = x;
        }
        const float correction = residual.pending != 0 ? residual.next() : 0.0f;
        samples[i] = x * dry + (held + correction) * mix;
    }
}
