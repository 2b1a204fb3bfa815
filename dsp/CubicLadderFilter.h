#pragma once

// Four-stage ladder low-pass with global feedback and a cubic soft clipper on
// the last stage.
//
// Also known as `LadderFilter` in the synth voice's texts (construction is its
// `init`, setSampleRate its `setRateAndClear`, setCutoffAndResonance its `tune`).
class CubicLadderFilter {
public:
    CubicLadderFilter();
    explicit CubicLadderFilter(int tagValue);

    void setTag(int value) { tag = static_cast<float>(value); }
    void setSampleRateOnly(float rate) { sampleRate = rate; }
    // Stores the rate and clears the eight states; the coefficients stay.
    void setSampleRate(float rate);
    // Cutoff clamped to 10..20000 Hz, resonance to 0.0001..0.9999.
    void setCutoffAndResonance(float cutoffHz, float res);
    void setCutoff(float cutoffHz) { setCutoffAndResonance(cutoffHz, resonance); }
    void setResonance(float res) { setCutoffAndResonance(cutoff, res); }
    // Each state that is not zero or a normal number becomes 0.
    void sanitize();
    void process(float* buffer, int count);

    float tag;
    float sampleRate;
    float cutoff;
    float resonance;
    float y1, y2, y3, y4;
    float x0, z1, z2, z3;
    float feedback;
    float k;
    float p;
};

// Two ladders in series, tuned apart by the spread, then scaled by `gain`:
// the first at cutoff - (0.4 spread cutoff + 0.1), the second at
// cutoff (1 + 1.9 spread) + 0.1, both with resonance 0.8 r + 0.05, and
// gain = min(1.5, 1 + r). Constructed at 999.9 and 1000.1 Hz, resonance 0.45.
struct CubicLadderPair {
    CubicLadderPair();
    void retune();
    void setSampleRate(float rate);
    void sanitize();
    void process(float* buffer, int count);
    // Two pairs (the channels of a stereo filter) in one pass, the same as
    // each one's process.
    static void processPair(CubicLadderPair& left, CubicLadderPair& right, float* leftBuffer, float* rightBuffer,
                            int count);
    // Two stereo pairs in series (first[c], then second[c], on channel c) in
    // one pass: the same as processPair of the first two and then of the second two.
    static void processSeries(CubicLadderPair (&first)[2], CubicLadderPair (&second)[2], float* leftBuffer,
                              float* rightBuffer, int count);

    CubicLadderFilter first, second;
    float gain = 1.5f;
    float cutoff = 1000.0f;
    float resonance = 0.5f;
    float spread = 0.0f;
};
