#pragma once

// Two-pole low-pass or high-pass section (bilinear transform with tan
// pre-warping) whose fed-back output is bent by a gentle cubic. The four-stage
// filter keeps four of them.
//
// Also known as `SaturatingBiquad` (design's last argument is called shape there).
class SaturatingSection {
public:
    SaturatingSection();

    // Stores the rate, clears coefficients and states, writes the default
    // limiter fields. The section is silent until the next design.
    void setSampleRate(float rate);
    // type 1 designs a high-pass, any other value a low-pass. The cutoff is
    // limited to a quarter of the sample rate; drive sets the limiter fields.
    void design(int type, float cutoffHz, float resonance, float drive);
    // Each of the four states that is not zero or a normal number becomes 0.
    void sanitize();
    // Sets the limiter's ceiling and threshold (the threshold kept at least
    // 0.001 below the ceiling) and the knee that joins them.
    void setLimiter(float newCeiling, float threshold);
    // The limiter mapping: values inside (lower, upper) pass; beyond them a
    // quadratic knee rises to the ceiling at kneeEnd, and past it the output
    // stays at the ceiling. Odd-symmetric.
    float limit(float y) const;
    // limit() over a block, in place.
    void limitBlock(float* buffer, int count) const;
    // In place; sanitises the states first.
    void process(float* buffer, int count);

    float outputGain;
    float damping;
    float warp;
    float b0, b1, b2, a1, a2;
    float y1, y2;
    float x1, x2;
    float sampleRate;
    // Limiter fields (the knee that goes with the section); process() does
    // not read them, limit() does.
    float curve;
    float ceiling;
    float upper;
    float lower;
    float unity;
    float kneeEnd;
};
