#pragma once
// One channel of an analog phaser: an input section that models the first
// light-dependent or transistor-controlled network, then pairs of first-order
// all-pass sections with a soft square-law nonlinearity after each pair, then
// a 35 Hz high-pass. The corner of every section follows the modulation value
// through the stage's law.
#include "Biquad.h"
#include "FirstOrder.h"

#include <cstdint>

struct PhaserStage {
    float sampleRate = 44100.0f;
    float nonlinearity = 0.08f;   // h of v + h v^2
    float feedback = 0.02f;       // c of the input section
    // Histories of the all-pass pairs (at most two pairs).
    struct PairState {
        float in2 = 0.0f, out2 = 0.0f;   // the A2 section: last input and output
        float in1 = 0.0f, out1 = 0.0f;   // the A1 section
    } pairs[2];
    int32_t law = 0;              // 0 exponential (light-dependent), 1 rational (transistor)
    int32_t stages = 4;           // 4 or 6
    float t2 = 0.0005305321f;     // seconds
    float t1 = 0.0001591596f;
    FirstOrder highpass;          // 35 Hz on the output
    Biquad input;

    void setRate(float rate);
    void reset();
    // 32 samples of in into out at modulation value x in -1..1.
    void process(float* out, const float* in, float x);
    // The corner factor b of the law at modulation value x.
    float lawFactor(float x) const;
};
