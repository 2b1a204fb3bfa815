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
