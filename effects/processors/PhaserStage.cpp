/*
 * Turns one 32-sample block of one channel into phased sound. The modulation value first becomes a
 * corner factor, which retunes the input section and the all-pass coefficients once per block. The
 * samples then run through the input section, one or two all-pass pairs and the output high-pass.
 * The corners are worked out from the sample rate, so the rate is set before processing.
 */
#include "PhaserStage.h"

#include "ProcessorControls.h"
#include "SignalBlock.h"

#include <cmath>

void PhaserStage::setRate(float rate)
{
    sampleRate = rate;
    highpass.sampleRate = rate;
    highpass.setHighpass(35.0f);
    input.sampleRate = rate;
}

void PhaserStage::reset()
{
    for (PairState& p : pairs)
        p = PairState();
    clearState(highpass);
    clearState(input);
}

float PhaserStage::lawFactor(float x) const
{
    if (law == 0) {
        const float u = std::exp(x - 2.0f);
        return (1.0f + u) / (20.0f * u);
    }
    const float y = (x + 1.0f) * 0.5f;
    // The two branches meet at y = 0.95, where the quotient is also about 9.749, so a sweep passes
    // without a jump.
    if (y > 0.95f)
        return (y - 0.95f) * 26.5f + 9.749f;
    return ((0.8191f * y - 1.098f) * y + 1.153f) / ((y - 2.072f) * y + 1.153f);
}

void PhaserStage::process(float* out, const float* in, float x)
{
    const float b = lawFactor(x);
    const float c = feedback;
    const float d = t2 * b;
    const float e = (c + 1.0f) * d * d;
    input.setAnalog(e, -(2.0f + c) * d, 1.0f, e, 2.0f * (1.0f - c) * d, c + 1.0f);
    input.processBlock(out, in);

    const float g1 = 2.0f * sampleRate * b * t1;
    const float g2 = 2.0f * sampleRate * d;
    const float a1 = (g1 - 1.0f) / (g1 + 1.0f);
    const float a2 = (g2 - 1.0f) / (g2 + 1.0f);
    const int passes = (stages - 2) / 2;
    const float h = nonlinearity;
    for (int i = 0; i < kSignalBlockSize; ++i) {
        float v = -out[i];
        for (int k = 0; k < passes && k < 2; ++k) {
            PairState& p = pairs[k];
            const float o = a2 * (p.out2 - v) + p.in2;
            p.in2 = v;
            p.out2 = o;
            const float m = a1 * (p.out1 - o) + p.in1;
            p.in1 = o;
            p.out1 = m;
            v = -(m + h * m * m);
        }
        // One pair cancels the negation made on entry; two pairs leave the signal inverted, so six
        // stages need one more sign change.
        out[i] = stages == 6 ? -v : v;
    }
    highpass.processInPlace(out);
}
