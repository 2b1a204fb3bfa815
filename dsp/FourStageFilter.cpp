#include "FourStageFilter.h"

#include <algorithm>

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
        // One-sided: negative samples are never limited.
        SoftClipper& l = limiter;
        const float t = l.ceiling;
        const float k = l.decay;
        const float factor = 1.0f - t + l.drive;
        for (int i = 0; i < count; ++i) {
            const float v = factor * buffer[i];
            if (v < 0.0f) {
                l.above = 0;
                buffer[i] = v;
                continue;
            }
            float out;
            if (v > t) {
                float c;
                if (l.above) {
                    c = l.envelope;
                } else {
                    c = k;
                    l.envelope = k;
                }
                if (static_cast<double>(c) > 0.01) {
                    c = c * k;
                    l.envelope = c;
                    out = c * v + (1.0f - c) * t;
                } else {
                    out = t;
                }
                l.above = 1;
            } else {
                float c;
                if (l.above) {
                    l.offset = l.last - v;
                    l.envelope = 1.0f;
                    l.glide = k;
                    c = 1.0f;
                } else {
                    c = l.envelope;
                }
                if (static_cast<double>(c) > 0.01) {
                    const float cNext = c * l.glide;
                    l.envelope = cNext;
                    l.glide = l.glide * k;
                    out = (1.0f - cNext) * v + cNext * (l.last - l.offset);
                    l.offset = l.last - out;
                } else {
                    out = v;
                }
                l.above = 0;
            }
            l.last = out;
            buffer[i] = out;
        }
    }
    switch (mode) {
    case 1:
    case 3:
        sections[0].process(buffer, count);
        sections[2].process(buffer, count);
        break;
    case 2:
        for (int i = 0; i < count; ++i)
            buffer[i] *= gain;
        for (SaturatingSection& s : sections)
            s.process(buffer, count);
        break;
    case 4:
        for (SaturatingSection& s : sections)
            s.process(buffer, count);
        break;
    default:
        break;
    }
}
