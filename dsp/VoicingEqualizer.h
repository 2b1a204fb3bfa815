#pragma once
// A pair of pre- and post-filter chains that remove one of eight tonal
// voicings (A) and apply another (B), with one of four pairs of tilt filters
// and matching gains. For equal kinds the A and B sections are each other's
// inverse, so the chains skip a pair whose two kinds are equal.
#include "Biquad.h"
#include "FirstOrder.h"
#include "SignalBlock.h"

#include <cstdint>

struct VoicingEqualizer {
    int32_t tiltB = 0;     // 0 .. 3
    int32_t tiltA = 0;
    int32_t voicingB = 0;  // 0 .. 7
    int32_t voicingA = 0;
    // Divides the block before the pre chain and multiplies it after the post
    // chain; set by the owner.
    float level = 1.0f;
    // One section per channel.
    Biquad peakA[2];
    Biquad peakB[2];
    FirstOrder shelfA[2];
    FirstOrder shelfB[2];
    FirstOrder preTiltA[2];
    FirstOrder postTiltA[2];
    FirstOrder preTiltB[2];
    FirstOrder postTiltB[2];
    float preGain = 1.0f;
    float postGain = 1.0f;

    // Zeroes the state of every section of both channels.
    void clear();
    // Channel 0 only; configure copies the rate to channel 1.
    void setSampleRate(float fs);
    // Rebuilds every section and both gains from the four kinds.
    void configure();
    void processPre(int32_t channel, SignalBlock& block);
    void processPost(int32_t channel, SignalBlock& block);
};
