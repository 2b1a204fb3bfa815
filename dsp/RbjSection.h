#pragma once

// A second-order section of the audio-equaliser cookbook kind, designed from a
// cutoff in Hz and a resonance 0..1. Its feedback coefficients are subtracted:
//   y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
// `gain` is the band-pass output gain. The design angle uses 6.2824 (slightly
// below two pi) and holds the frequency below 0.49 x the sample rate, so the
// section stays stable at any rate.
struct RbjSection {
    float sampleRate = 44100.0f;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    float gain = 1.0f;

    void clearState() { x1 = x2 = y1 = y2 = 0.0f; }
    // Each state that is not zero or a normal number becomes 0.
    void sanitize();
    // Q = 0.9 r + 0.1, gain = 0.4 Q + 0.5; run with processBandPass.
    void designBandPass(float hz, float resonance);
    // Q = 0.9 - 0.8 r.
    void designNotch(float hz, float resonance);
    // Q = 2.5 r + 0.5.
    void designHighPass(float hz, float resonance);
    // Direct form I, in place.
    void process(float* x, int count);
    // 0.9 x the previous output is added to each input sample before the
    // section, and the output is scaled by `gain`.
    void processBandPass(float* x, int count);
};
