#pragma once
#include "CubicLadderFilter.h"
#include "LowpassBiquad.h"
#include "RbjSection.h"
#include "SoftClipper.h"

#include <cstdint>

// The classic sections of the synth filter, one set per filter type: type 1 a
// pair of four-pole ladders per channel (or a resonant low-pass biquad with two
// poles), type 2 a resonant band-pass, type 3 a high-pass, type 4 a notch;
// before them a drive limiter per channel, after them an output level.
// Settings are knob-like values 0..1; everything runs on the owner's audio thread.
class SynthFilterBase {
public:
    using Section = RbjSection;
    using LadderPair = CubicLadderPair;

    SynthFilterBase();
    virtual ~SynthFilterBase() = default;

    // Stores the type, resets with the stored rate and tunes the type's sections.
    virtual void setType(int newType);
    virtual int getType() const { return type; }
    // 4 poles for 4, else 2.
    virtual void setPoles(int n);
    virtual int getPoles() const { return poles; }
    virtual void setSpread(float spread);
    // Both limiters' threshold becomes 1 - drive.
    virtual void setDrive(float drive);
    virtual void reserved() {}
    // Cutoff Hz = knob^2 x 20050 + 50; retunes the current type's sections.
    virtual void setCutoffResonance(float knob, float res);
    virtual void process(float* left, float* right, int count);
    // States of the current type's sections that are NaN, infinite or subnormal become 0.
    virtual void sanitize();
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    // Every section takes the rate with cleared states; then setSampleRate.
    virtual void reset(float rate);
    virtual void setLevel(float newLevel) { level = newLevel; }

    float level = 1.0f;
    Section bandPass[2], notch[2], highPass[2];
    LadderPair ladders[2];
    float cutoff = 10000.0f;
    float resonance = 0.5f;
    float sampleRate = 44100.0f;
    int32_t type = 0;
    SoftClipper limiters[2];
    LowpassBiquad lowpass[2];
    int32_t poles = 4;

protected:
    // Designs the current type's sections for the stored cutoff and resonance.
    void tuneSections();
};
