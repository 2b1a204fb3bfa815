/*
 * Limits peaks in two ways. processSample() and limitPositive() smooth over time through
 * attackStep() and releaseStep(), which share above, envelope, glide, last and offset, while
 * shapeSample() is a curve without memory that reads the knee fields. The steps read above as the
 * previous sample left it, so callers update above and last only after a step returns.
 * setCeiling() resets drive to 1, so setDrive() has to follow it.
 */
#include "SoftClipper.h"

#include <cmath>

// Leaves drive, active and threshold alone; in a new object they hold the header's defaults.
void SoftClipper::init() {
    halfThreshold = 1.0f;
    ceiling = 1.0f;
    kneeAmount = 0.0f;
    kneeStart = 0.0f;
    kneeWidth = 2.0f;
    kneeEnd = 2.0f;
    mix = 0.0f;
    above = 0;
    envelope = 0.0f;
    decay = 0.0f;
    glide = 0.0f;
    last = 0.0f;
    offset = 0.0f;
}

void SoftClipper::setCeiling(float level) {
    ceiling = level;
    decay = 0.75f;
    glide = 0.75f;
    drive = 1.0f;
}

void SoftClipper::setThreshold(float t) {
    if (static_cast<double>(t) < 0.01)
        t = 0.01f;
    // The float 0.99 lies just above the double 0.99: a threshold of 0.99 is inactive.
    active = static_cast<double>(t) <= 0.99 ? 1 : 0;
    if (!active)
        t = 0.99f;
    halfThreshold = 0.5f * t;
    ceiling = t / 1.5f;
    threshold = t;
}

// With threshold 0.8 and k 0.5, halfThreshold is 0.4, the knee starts at 0.2, is 0.4 wide and ends
// at 0.6, and the ceiling is 0.4. The cap of 0.99 keeps the smoothing weights shrinking even for k
// = 1.
void SoftClipper::setKnee(float k) {
    decay = static_cast<double>(k) > 0.99 ? 0.99f : k;
    glide = decay;
    kneeAmount = k;
    kneeStart = k * halfThreshold;
    kneeWidth = 2.0f * (halfThreshold - kneeStart);
    ceiling = static_cast<float>(static_cast<double>(kneeWidth) * 0.5 + kneeStart);
    kneeEnd = kneeWidth + kneeStart;
}

float SoftClipper::processSample(float x) {
    const float v = static_cast<float>(
        static_cast<double>(x) * (1.0 - static_cast<double>(ceiling) + static_cast<double>(drive)));
    const float magnitude = std::fabs(v);
    float out;
    if (magnitude > ceiling) {
        const float m = attackStep(magnitude);
        out = v < 0.0f ? -m : m;
        above = 1;
        last = out;
    } else if (v < 0.0f) {
        envelope = 0.0f;
        above = 0;
        out = v;
        last = v;
    } else {
        out = releaseStep(v, false);
        above = 0;
        last = out;
    }
    if (v < 0.0f)
        return mix * out + (1.0f - mix) * v;
    return out;
}

float SoftClipper::shapeSample(float x) const {
    bool negative = false;
    if (x < 0.0f) {
        if (static_cast<double>(mix) < 0.1)
            return x;
        x = -x;
        negative = true;
    }
    const float a = x * drive;
    float c;
    if (a > kneeEnd) {
        c = ceiling;
    } else if (a <= kneeStart) {
        c = a;
    } else {
        // The slope falls from 1 at kneeStart to 0 at kneeEnd, so both joins are smooth. In the
        // setKnee example, a = 0.4 gives t = 0.5, weight 0.75 and c = 0.15 + 0.2 = 0.35. A
        // zero-width knee never gets here, since kneeStart and kneeEnd then coincide.
        const float t = (a - kneeStart) / kneeWidth;
        const double weight = (1.0 - static_cast<double>(t)) * 0.5 + 0.5;
        c = static_cast<float>(weight * static_cast<double>(a - kneeStart)) + kneeStart;
    }
    if (negative)
        return -(a * (1.0f - mix)) - c * mix;
    return c;
}

float SoftClipper::attackStep(float magnitude) {
    // The weight of the input shrinks by decay every sample.
    float c;
    if (above) {
        c = envelope;
    } else {
        envelope = decay;
        c = decay;
    }
    if (static_cast<double>(c) > 0.01) {
        // With decay 0.75 the first weight is already 0.5625: ceiling 0.5 and magnitude 1 give
        // 0.78125. At a weight of 0.01 or less the output sits on the ceiling.
        c = c * decay;
        envelope = c;
        return ceiling * (1.0f - c) + magnitude * c;
    }
    return ceiling;
}

float SoftClipper::releaseStep(float v, bool restartOffset) {
    // Glide from the last output back to the input.
    float c;
    if (above) {
        if (restartOffset)
            offset = last - v;
        envelope = 1.0f;
        glide = decay;
        c = 1.0f;
    } else {
        c = envelope;
    }
    if (static_cast<double>(c) > 0.01) {
        const float cNext = c * glide;
        envelope = cNext;
        // Shrinking glide as well speeds up the fade: with decay 0.75 the weights go 0.75, then
        // 0.75 * 0.5625 = 0.42.
        glide = glide * decay;
        const float out = (1.0f - cNext) * v + cNext * (last - offset);
        offset = last - out;
        return out;
    }
    return v;
}

void SoftClipper::limitPositive(float* buffer, int count) {
    const float factor = 1.0f - ceiling + drive;
    for (int i = 0; i < count; ++i) {
        const float v = factor * buffer[i];
        // Negative samples keep the scaling but leave envelope and last untouched, whereas
        // processSample() zeroes the envelope there and so ends a release.
        if (v < 0.0f) {
            above = 0;
            buffer[i] = v;
            continue;
        }
        float out;
        if (v > ceiling) {
            out = attackStep(v);
            above = 1;
        } else {
            out = releaseStep(v, true);
            above = 0;
        }
        last = out;
        buffer[i] = out;
    }
}
