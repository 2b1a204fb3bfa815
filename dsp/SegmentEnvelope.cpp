/*
 * Each stage entry loads value, increment and remaining together, and a stage whose length is not
 * positive hands straight on, so start() with no lengths set lands in the sustain. Stepping value
 * and counting remaining down is left to the envelope's user.
 */
#include "SegmentEnvelope.h"

#include <cmath>

void SegmentEnvelope::start()
{
    if (attackSamples > 0) {
        value = -0.666f;
        stage = 0;
        // Multiplied in once per attack sample, this shrinks value a thousandfold, from -0.666 to
        // -0.000666, just short of the hold's 0.
        increment = std::pow(10.0f, -3.0f / static_cast<float>(attackSamples));
        remaining = attackSamples;
        return;
    }
    enterHold();
}

void SegmentEnvelope::enterHold()
{
    if (holdSamples > 0) {
        stage = 1;
        increment = 0.0f;
        value = 0.0f;
        remaining = holdSamples;
        return;
    }
    enterDecay();
}

void SegmentEnvelope::enterDecay()
{
    if (decaySamples > 0) {
        value = 0.0f;
        increment = sustainLevel / static_cast<float>(decaySamples);
        stage = 2;
        remaining = decaySamples;
        return;
    }
    enterSustain();
}

void SegmentEnvelope::enterSustain()
{
    value = sustainLevel;
    increment = 0.0f;
    stage = 3;
    remaining = kOpenEnded;
}

void SegmentEnvelope::enterRelease()
{
    if (releaseSamples > 0) {
        remaining = releaseSamples;
        stage = 4;
        increment = (-1.0f - value) / static_cast<float>(releaseSamples);
        return;
    }
    remaining = kOpenEnded;
    value = -1.0f;
    increment = 0.0f;
}

void SegmentEnvelope::stop()
{
    value = -1.0f;
    increment = 0.0f;
    remaining = kOpenEnded;
}
