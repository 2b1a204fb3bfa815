/*
 * Filters a stereo block in place: each channel passes through its drive limiter, then the section
 * the current type selects, then the output level. tuneSections turns the stored cutoff and
 * resonance into coefficients for the current type alone, so other sections keep older tuning
 * until setType selects them. Left and right have separate limiter and section objects, so no
 * filter state crosses between them. setType resets before it tunes, because reset hands the
 * sections their sample rate.
 */
#include "SynthFilterBase.h"

#include <algorithm>
#include <cmath>

// The setDrive call resolves to the base version even while a derived object is being built, as
// virtual calls in a constructor do.
SynthFilterBase::SynthFilterBase() {
    for (int c = 0; c < 2; ++c) {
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

// Squaring gives the low range more of the knob's travel: 0 gives 50 Hz, 0.5 gives 0.25 x 20050 +
// 50 = 5062.5 Hz, 1 gives 20100 Hz.
void SynthFilterBase::setCutoffResonance(float knob, float res) {
    cutoff = knob * knob * 20050.0f + 50.0f;
    resonance = res;
    tuneSections();
}

void SynthFilterBase::tuneSections() {
    const float hz = cutoff, r = resonance;
    switch (type) {
    case 1:
        for (int c = 0; c < 2; ++c) {
            if (poles == 4) {
                // The ladder takes its values as plain fields, so retune has to follow both
                // assignments.
                ladders[c].cutoff = hz;
                ladders[c].resonance = r;
                ladders[c].retune();
            } else {
                lowpass[c].setCutoffResonance(0, hz, r);
            }
        }
        break;
    case 2:
        for (Section& s : bandPass)
            s.designBandPass(hz, r);
        break;
    case 3:
        for (Section& s : highPass)
            s.designHighPass(hz, r);
        break;
    case 4:
        for (Section& s : notch)
            s.designNotch(hz, r);
        break;
    default:
        break;
    }
}

void SynthFilterBase::process(float* left, float* right, int count) {
    // Type 0 bypasses everything, limiter and level included; an unlisted type still gets both.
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
                ladders[c].process(x, count);
            } else {
                lowpass[c].process(x, count, 0);
            }
            break;
        case 2:
            bandPass[c].processBandPass(x, count);
            break;
        case 3:
            highPass[c].process(x, count);
            break;
        case 4:
            notch[c].process(x, count);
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
            // Both type 1 variants are covered whatever poles says, since setPoles switches
            // between them without a reset.
            lowpass[c].sanitize();
            ladders[c].sanitize();
            break;
        case 2:
            bandPass[c].sanitize();
            break;
        case 3:
            highPass[c].sanitize();
            break;
        case 4:
            notch[c].sanitize();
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
        lowpass[c].setSampleRate(rate);
        ladders[c].setSampleRate(rate);
    }
    setSampleRate(rate);
}
