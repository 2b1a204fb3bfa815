#include "FourStageFilter.h"

#include <algorithm>

namespace {

// Runs N sections in series over a block, sample by sample, so the recursions
// of the sections overlap instead of waiting for each other; the arithmetic of
// each section is that of SaturatingSection::process.
template <int N>
void fourStageRunSections(SaturatingSection* const (&list)[N], float* buffer, int count, float preGain) {
    float c0[N], c1[N], c2[N], d1[N], d2[N], in1[N], in2[N], out1[N], out2[N];
    for (int j = 0; j < N; ++j) {
        SaturatingSection& s = *list[j];
        s.sanitize();
        c0[j] = s.b0; c1[j] = s.b1; c2[j] = s.b2; d1[j] = s.a1; d2[j] = s.a2;
        in1[j] = s.x1; in2[j] = s.x2; out1[j] = s.y1; out2[j] = s.y2;
    }
    for (int i = 0; i < count; ++i) {
        float x = buffer[i] * preGain;
        for (int j = 0; j < N; ++j) {
            const float y = c0[j] * x + c1[j] * in1[j] + c2[j] * in2[j] - d1[j] * out1[j] - d2[j] * out2[j];
            out2[j] = out1[j];
            out1[j] = y - 0.01f * y * y * y;
            in2[j] = in1[j];
            in1[j] = x;
            x = y;
        }
        buffer[i] = x;
    }
    for (int j = 0; j < N; ++j) {
        SaturatingSection& s = *list[j];
        s.x1 = in1[j]; s.x2 = in2[j]; s.y1 = out1[j]; s.y2 = out2[j];
    }
}

} // namespace

FourStageFilter::FourStageFilter() : gain(1.0f), limiterOn(0), mode(0) {
    for (SaturatingSection& s : sections) {
        s.setSampleRate(44100.0f);
        s.design(0, 10000.0f, 0.5f, 0.0f);
    }
    limiter.init();
    setSampleRate(44100.0f);
    set(2, 10000.0f, 0.5f, 0.0f, 0.0f);
}

void FourStageFilter::setSampleRate(float rate) {
    for (SaturatingSection& s : sections)
        s.setSampleRate(rate);
}

void FourStageFilter::set(int32_t newMode, float cutoffHz, float resonance, float drive, float shape) {
    float f;
    if (cutoffHz < 150.0f)
        f = 150.0f - 0.8f * (150.0f - cutoffHz);
    else
        f = 150.0f + (std::min(cutoffHz, 19000.0f) - 150.0f) / 18850.0f * 6000.0f;
    const float r = std::min(resonance, 0.95f);
    gain = (1.0f - r * r * r) * 0.9f + 0.1f;
    mode = newMode;
    const int highPass = (newMode == 3 || newMode == 4) ? 1 : 0;
    const float r1 = 0.9f * resonance;
    sections[0].design(highPass, f, r1, shape);
    sections[1].design(highPass, f, r1, shape);
    const float f2 = highPass ? f * 0.5f : f * 2.0f;
    const float r2 = 0.7f * (1.0f - (1.0f - r1) * (1.0f - r1));
    sections[2].design(highPass, f2, r2, shape);
    sections[3].design(highPass, f2, r2, shape);

    limiter.setThreshold(1.0f - drive);
    limiter.setDrive(2.0f * drive);
    limiter.setKnee(1.0f - drive);
    limiter.setMix(1.0f);
    limiterOn = drive < 0.01f ? 0 : 1;
}

void FourStageFilter::process(float* buffer, int count) {
    if (mode == 0)
        return;
    if (limiterOn && count > 0 && limiter.active) {
        limiter.limitPositive(buffer, count);
    }
    SaturatingSection* const two[2] = {&sections[0], &sections[2]};
    SaturatingSection* const four[4] = {&sections[0], &sections[1], &sections[2], &sections[3]};
    switch (mode) {
    case 1:
    case 3:
        fourStageRunSections(two, buffer, count, 1.0f);
        break;
    case 2:
        fourStageRunSections(four, buffer, count, gain);
        break;
    case 4:
        fourStageRunSections(four, buffer, count, 1.0f);
        break;
    default:
        break;
    }
}
