#pragma once
#include <cstdint>

// Resonant second-order low-pass (the audio-equaliser cookbook form), with an
// optional saturating feedback state.
class LowpassBiquad {
public:
    static constexpr float kHighestCutoffOfRate = 0.45f;

    LowpassBiquad();

    // Stores the rate and clears the states; the coefficients stay.
    void setSampleRate(float rate);
    // Each state that is not zero or a normal number becomes 0.
    void sanitize();
    // flag non-zero: Q = 3 r + 0.2, else Q = 4.5 r + 0.5. The cutoff is held
    // to kHighestCutoffOfRate of the rate, which keeps the section stable.
    void setCutoffResonance(int flag, float cutoffHz, float resonance);
    // In place; saturating selects processSaturating.
    void process(float* buffer, int count, int saturating);
    void processSaturating(float* buffer, int count);

    float inputGain;
    float sampleRate;
    float b0, b1, b2, a1, a2;
    float x1, x2;
    float y1, y2;
    float knee[6];   // written by setCutoffResonance, not read
};

// One or two sections in series: mode 0 one section (B), 1 two, 2 two saturating.
class LowpassBiquadPair {
public:
    LowpassBiquadPair() : mode(0) {}

    void setSampleRate(float rate);
    void setMode(int32_t m) { mode = m; }
    void setCutoffResonance(int flag, float cutoffHz, float resonance);
    void process(float* buffer, int count);
    // Two pairs (the channels of a stereo filter) in one pass, the same as
    // each one's process.
    static void processPair(LowpassBiquadPair& left, LowpassBiquadPair& right, float* leftBuffer,
                            float* rightBuffer, int count);
    // Two stereo filters (first[0] and first[1] the channels of one, second
    // the other's) in one pass, the same as each one's processPair.
    static void processTwoPairs(LowpassBiquadPair* first, float* firstLeft, float* firstRight,
                                LowpassBiquadPair* second, float* secondLeft, float* secondRight, int count);

    int32_t mode;
    LowpassBiquad sectionA;
    LowpassBiquad sectionB;
};
