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
    // In place; sanitises the states first.
    void process(float* buffer, int count);

    float outputGain;
    float damping;
    float warp;
    float b0, b1, b2, a1, a2;
    float y1, y2;
    float x1, x2;
    float sampleRate;
    // Limiter fields (the knee that goes with the section); the processing
    // does not read them.
    float curve;
    float ceiling;
    float upper;
    float lower;
    float unity;
    float kneeEnd;
};
