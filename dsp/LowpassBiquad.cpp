#include "LowpassBiquad.h"

#include <cmath>
#include <initializer_list>

namespace {

inline float lowpassBiquadClean(float v) {
    const int kind = std::fpclassify(v);
    return (kind == FP_ZERO || kind == FP_NORMAL) ? v : 0.0f;
}

} // namespace

LowpassBiquad::LowpassBiquad()
    : inputGain(1.0f), sampleRate(44100.0f), b0(1.0f), b1(0.0f), b2(0.0f), a1(0.0f), a2(0.0f), x1(0.0f), x2(0.0f),
      y1(0.0f), y2(0.0f), knee{0, 0, 0, 0, 0, 0} {}

void LowpassBiquad::setCutoffResonance(int flag, float cutoffHz, float resonance) {
    inputGain = (1.0f - cutoffHz / sampleRate * resonance) * 0.5f + 0.5f;
    // 6.2824 rather than two pi: the filters were voiced with this constant.
    const float w = cutoffHz * 6.2824f / sampleRate;
    const float sine = std::sin(w);
    const float cosine = std::cos(w);
    const float q = flag != 0 ? 3.0f * resonance + 0.2f : 4.5f * resonance + 0.5f;
    const float alpha = sine / (2.0f * q);
    const float a0 = 1.0f + alpha;
    b0 = 0.5f * (1.0f - cosine) / a0;
    b1 = (1.0f - cosine) / a0;
    b2 = 0.5f * (1.0f - cosine) / a0;
    a1 = -2.0f * cosine / a0;
    a2 = (1.0f - alpha) / a0;
    const float kneeSet[6] = {1.0000001f, 0.8f, 0.3f, -0.3f, 1.0f, 1.3f};
    for (int i = 0; i < 6; ++i)
        knee[i] = kneeSet[i];
}

void LowpassBiquad::process(float* buffer, int count, int saturating) {
    if (saturating) {
        processSaturating(buffer, count);
        return;
    }
    sanitize();
    const float gain = inputGain, c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    float in1 = x1, in2 = x2, out1 = y1, out2 = y2;
    for (int i = 0; i < count; ++i) {
        const float x = buffer[i] * gain;
        const float y = c0 * x + c1 * in1 + c2 * in2 - d1 * out1 - d2 * out2;
        in2 = in1;
        in1 = x;
        out2 = out1;
        out1 = y;
        buffer[i] = y;
    }
    x1 = in1; x2 = in2; y1 = out1; y2 = out2;
}

void LowpassBiquad::processSaturating(float* buffer, int count) {
    sanitize();
    const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    float in1 = x1, in2 = x2, out1 = y1, out2 = y2;
    for (int i = 0; i < count; ++i) {
        const float x = buffer[i];
        const float y = c0 * x + c1 * in1 + c2 * in2 - d1 * out1 - d2 * out2;
        in2 = in1;
        in1 = x;
        out2 = out1;
        const float square = y * y;
        // The fed-back state is bent by a gentle cubic; the output is not.
        out1 = y - 0.05f * (square > 1.0f ? 1.0f : square) * y;
        buffer[i] = y;
    }
    x1 = in1; x2 = in2; y1 = out1; y2 = out2;
}

void LowpassBiquad::setSampleRate(float rate) {
    sampleRate = rate;
    x1 = x2 = y1 = y2 = 0.0f;
}

void LowpassBiquad::sanitize() {
    x1 = lowpassBiquadClean(x1);
    x2 = lowpassBiquadClean(x2);
    y1 = lowpassBiquadClean(y1);
    y2 = lowpassBiquadClean(y2);
}

void LowpassBiquadPair::setSampleRate(float rate) {
    sectionA.setSampleRate(rate);
    sectionB.setSampleRate(rate);
}

void LowpassBiquadPair::setCutoffResonance(int flag, float cutoffHz, float resonance) {
    sectionA.setCutoffResonance(flag, cutoffHz, resonance);
    sectionB.setCutoffResonance(flag, cutoffHz, resonance);
}

void LowpassBiquadPair::process(float* buffer, int count) {
    switch (mode) {
    case 0:
        sectionB.process(buffer, count, 0);
        break;
    case 1:
        sectionA.process(buffer, count, 0);
        sectionB.process(buffer, count, 0);
        break;
    case 2:
        sectionA.processSaturating(buffer, count);
        sectionB.processSaturating(buffer, count);
        break;
    default:
        break;
    }
}
