#pragma once

// Four-stage ladder low-pass tuned by a cubic polynomial and the resonance
// table, with a morph between five response shapes.
//
// Also known as `PoleMixLadder` (its `process(samples, n, slope)` is processBlock).
class LadderFilter {
public:
    LadderFilter();

    // sampleRate = rate; stage states and feedback cleared.
    void setSampleRate(float rate);
    void setCutoffResonance(float cutoffHz, float resonance);
    // One sample of the plain form.
    void processSample(float* output, float x);
    // In place; a morph above 0.001 selects processMorphing.
    void processBlock(float* buffer, int count, float morph);
    void processMorphing(float* buffer, int count, float morph);
    // The plain block form of two filters (the channels of a stereo filter)
    // in one pass, the same as each one's processBlock with morph 0.
    static void processPair(LadderFilter& left, LadderFilter& right, float* leftBuffer, float* rightBuffer,
                            int count);

    float g;            // stage coefficient from the tuning polynomial
    float k;            // feedback gain
    float s1, s2, s3, s4;
    float fb;           // feedback carried to the next sample
    float mix;          // weight of the three-pole blend
    float sampleRate;
    float compensation; // output gain of the block form
};

// g = 3.2937 c - 0.59515 c^2 - 0.69346 c^3 - 1.0072, in double, the shared
// tuning polynomial of the ladder records.
double ladderTuningPolynomial(double c);
