/*
 * Quantises samples in place to evenly spaced levels and mixes the result with the input. The size
 * of the amount picks one of two paths: one tracks the step index in lastStep and feeds each jump
 * to the residual ring, the other rounds without the ring. The rounding path empties the ring and
 * sets lastStep afresh, because the first path measures its next jump from there.
 */
#include "BitCrusher.h"

#include <cmath>

namespace {

// floor(v) as a step index; out-of-range and NaN inputs are held to a range an
// int can carry instead of overflowing the conversion.
int32_t crusherStepIndex(float v) {
    const float f = std::floor(v);
    // The negated test also catches NaN, which fails the comparison and so becomes the lower
    // limit.
    if (!(f > -1.0e9f))
        return -1000000000;
    if (f > 1.0e9f)
        return 1000000000;
    return static_cast<int32_t>(f);
}

} // namespace

void BitCrusher::reset() {
    residual.reset();
    steps = 4.0f;
}

void BitCrusher::setResolution(float x) {
    if (std::signbit(x))
        x = 0.0f;
    else if (x > 1.0f)
        x = 1.0f;
    steps = std::exp2(14.0f * x * x * x + 2.0f);
}

void BitCrusher::setSampleRate(float) {
    lastStep = 0;
    residual.clear();
}

void BitCrusher::process(float* buffer, int count, float amount, float mix) {
    if (steps >= 64000.0f)
        return;
    if (amount >= 0.001f || amount <= -0.001f) {
        for (int i = 0; i < count; ++i) {
            const float v = buffer[i];
            const int32_t k = crusherStepIndex(v * steps);
            const float level = static_cast<float>(k) / steps;
            if (k != lastStep) {
                residual.addStep(level - static_cast<float>(lastStep) / steps, 0.0f);
                lastStep = k;
            }
            const float r = residual.pending != 0 ? residual.next() : 0.0f;
            buffer[i] = (level + r * amount) * mix + v * (1.0f - mix);
        }
        return;
    }
    // Half a step added before floor turns truncation into rounding: with 4 steps e is 0.125, so
    // 0.2 becomes floor(1.3) / 4 = 0.25.
    const float e = static_cast<double>(steps) > 0.1 ? 0.5f / steps : 0.0f;
    const bool wetOnly = static_cast<double>(mix) > 0.999 && static_cast<double>(mix) < 1.001;
    for (int i = 0; i < count; ++i) {
        const float v = buffer[i];
        float out = std::floor((v + e) * steps) / steps * mix;
        if (!wetOnly)
            out += (1.0f - mix) * v;
        buffer[i] = out;
    }
    residual.clear();
    if (count > 0)
        lastStep = crusherStepIndex(buffer[count - 1] * steps);
}
