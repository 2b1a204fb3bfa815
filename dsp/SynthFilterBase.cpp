#include "SynthFilterBase.h"

#include "FilterState.h"

#include <algorithm>
#include <cmath>

namespace {

// The voiced angular factor, slightly below two pi.
constexpr float kAngular = 6.2824f;


// sin and cos of the section's angle; the design frequency stays below the
// Nyquist frequency so that the sections remain stable at any rate.
void sectionAngle(const SynthFilterBase::Section& s, float hz, float& sine, float& cosine) {
    const float w = std::min(hz, 0.49f * s.sampleRate) * kAngular / s.sampleRate;
    sine = std::sin(w);
    cosine = std::cos(w);
}

void runDirectForm(SynthFilterBase::Section& s, float* x, int count) {
    float x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    for (int i = 0; i < count; ++i) {
        const float in = x[i];
        const float y = s.b0 * in + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        x[i] = y;
    }
    s.x1 = x1;
    s.x2 = x2;
    s.y1 = y1;
    s.y2 = y2;
}

void runBandPass(SynthFilterBase::Section& s, float* x, int count) {
    float x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    for (int i = 0; i < count; ++i) {
        // The previous output is fed back into the input.
        const float v = x[i] + 0.9f * y1;
        const float y = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        x[i] = y * s.gain;
    }
    s.x1 = x1;
    s.x2 = x2;
    s.y1 = y1;
    s.y2 = y2;
}

void sanitizeSection(float& x1, float& x2, float& y1, float& y2) {
    x1 = withoutAbnormal(x1);
    x2 = withoutAbnormal(x2);
    y1 = withoutAbnormal(y1);
    y2 = withoutAbnormal(y2);
}

} // namespace

void SynthFilterBase::LadderPair::retune() {
    const float r = 0.8f * resonance + 0.05f;
    first.setCutoffAndResonance(cutoff - (0.4f * spread * cutoff + 0.1f), r);
    second.setCutoffAndResonance(1.9f * spread * cutoff + 0.1f + cutoff, r);
    gain = std::min(1.5f, resonance + 1.0f);
}

SynthFilterBase::SynthFilterBase() {
    for (int c = 0; c < 2; ++c) {
        ladders[c].first.setCutoffAndResonance(999.9f, 0.45f);
        ladders[c].second.setCutoffAndResonance(1000.1f, 0.45f);
        lowpass[c].sampleRate = 44100.0f;
        lowpass[c].setCutoffResonance(0, 10000.0f, 0.2f);
        limiters[c].init();
        limiters[c].setCeiling(0.5f);
    }
    setDrive(0.0f);
}

void SynthFilterBase::setType(int newType) {
    type = newType;
    reset(sampleRate);
    tuneSections();
}

void SynthFilterBase::setPoles(int n) {
    poles = n == 4 ? 4 : 2;
}

void SynthFilterBase::setSpread(float spread) {
    for (LadderPair& pair : ladders) {
        pair.spread = spread;
        pair.retune();
    }
}

void SynthFilterBase::setDrive(float drive) {
    for (SoftClipper& limiter : limiters)
        limiter.setThreshold(1.0f - drive);
}

void SynthFilterBase::setCutoffResonance(float knob, float res) {
    cutoff = knob * knob * 20050.0f + 50.0f;
    resonance = res;
    tuneSections();
}

void SynthFilterBase::tuneSections() {
    const float hz = cutoff, r = resonance;
    float sine, cosine;
    switch (type) {
    case 1:
        for (int c = 0; c < 2; ++c) {
            if (poles == 4) {
                ladders[c].cutoff = hz;
                ladders[c].resonance = r;
                ladders[c].retune();
            } else {
                lowpass[c].setCutoffResonance(0, hz, r);
            }
        }
        break;
    case 2: {
        const float q = 0.9f * r + 0.1f;
        for (Section& s : bandPass) {
            sectionAngle(s, hz, sine, cosine);
            const float alpha = sine / (2.0f * q);
            s.gain = 0.4f * q + 0.5f;
            s.b0 = alpha / (1.0f + alpha);
            s.b1 = 0.0f;
            s.b2 = -alpha / (1.0f + alpha);
            s.a1 = -2.0f * cosine / (1.0f + alpha);
            s.a2 = (1.0f - alpha) / (1.0f + alpha);
        }
        break;
    }
    case 3: {
        const float q = 2.5f * r + 0.5f;
        for (Section& s : highPass) {
            sectionAngle(s, hz, sine, cosine);
            const float alpha = sine / (2.0f * q);
            s.b0 = s.b2 = (1.0f + cosine) / 2.0f / (1.0f + alpha);
            s.b1 = -(1.0f + cosine) / (1.0f + alpha);
            s.a1 = -2.0f * cosine / (1.0f + alpha);
            s.a2 = (1.0f - alpha) / (1.0f + alpha);
        }
        break;
    }
    case 4: {
        const float q = 0.9f - 0.8f * r;
        for (Section& s : notch) {
            sectionAngle(s, hz, sine, cosine);
            const float alpha = sine / (2.0f * q);
            s.b0 = s.b2 = 1.0f / (1.0f + alpha);
            s.b1 = s.a1 = -2.0f * cosine / (1.0f + alpha);
            s.a2 = (1.0f - alpha) / (1.0f + alpha);
        }
        break;
    }
    default:
        break;
    }
}

void SynthFilterBase::process(float* left, float* right, int count) {
    if (type == 0)
        return;
    float* const channels[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
        float* x = channels[c];
        if (limiters[c].active)
            limiters[c].limitPositive(x, count);
        switch (type) {
        case 1:
            if (poles == 4) {
                ladders[c].first.process(x, count);
                ladders[c].second.process(x, count);
                for (int i = 0; i < count; ++i)
                    x[i] *= ladders[c].gain;
            } else {
                lowpass[c].process(x, count, 0);
            }
            break;
        case 2:
            runBandPass(bandPass[c], x, count);
            break;
        case 3:
            runDirectForm(highPass[c], x, count);
            break;
        case 4:
            runDirectForm(notch[c], x, count);
            break;
        default:
            break;
        }
        // Levels of 0.99 and above leave the output as it is.
        if (level < 0.99f) {
            for (int i = 0; i < count; ++i)
                x[i] *= level;
        }
    }
}

void SynthFilterBase::sanitize() {
    for (int c = 0; c < 2; ++c) {
        switch (type) {
        case 1:
            sanitizeSection(lowpass[c].x1, lowpass[c].x2, lowpass[c].y1, lowpass[c].y2);
            ladders[c].first.sanitize();
            ladders[c].second.sanitize();
            break;
        case 2:
            sanitizeSection(bandPass[c].x1, bandPass[c].x2, bandPass[c].y1, bandPass[c].y2);
            break;
        case 3:
            sanitizeSection(highPass[c].x1, highPass[c].x2, highPass[c].y1, highPass[c].y2);
            break;
        case 4:
            sanitizeSection(notch[c].x1, notch[c].x2, notch[c].y1, notch[c].y2);
            break;
        default:
            break;
        }
    }
}

void SynthFilterBase::reset(float rate) {
    for (int c = 0; c < 2; ++c) {
        for (Section* s : {&bandPass[c], &notch[c], &highPass[c]}) {
            s->sampleRate = rate;
            s->clearState();
        }
        lowpass[c].sampleRate = rate;
        lowpass[c].x1 = lowpass[c].x2 = lowpass[c].y1 = lowpass[c].y2 = 0.0f;
        ladders[c].first.setSampleRate(rate);
        ladders[c].second.setSampleRate(rate);
    }
    setSampleRate(rate);
}
