#pragma once
#include <cstdint>

// Coefficients and state of up to eight second-order low-pass sections whose
// corners split the frequency range into bands at octave spacing (600, 1200
// and 2400 Hz by default, four bands). The bank itself processes no audio.
// Sections run y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
class CrossoverFilterBank {
public:
    static constexpr int kMaxSections = 8;

    struct Section {
        float sampleRate = 44100.0f;
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float state[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // x1, x2, y1, y2
    };

    // Resting coefficients at 44100 Hz, four bands at 600, 1200 and 2400 Hz.
    void init();
    // Crossover i = 600 x 2^i Hz with resonance 0.5 for i = 0 .. n - 2.
    void setBandCount(int n);
    // init, then setBandCount (n).
    void resetAll(int n);
    // Store the value, then redesign every crossover (below 50 Hz designs at 50).
    void setCrossover(int index, float hz);
    void setResonance(int index, float r);
    // The other bank's frequencies with the given resonances, redesigned.
    void copyFrom(const CrossoverFilterBank& other, const float* resonances);
    // Feedback states of magnitude at most the smallest normal float become 0.
    void flushDenormals();
    void resetState();

    float crossover[kMaxSections] = {600.0f, 1200.0f, 2400.0f};
    int32_t bandCount = 4;
    float resonance[kMaxSections] = {0.5f, 0.5f, 0.5f};
    Section sections[kMaxSections];

private:
    int designedCount() const;
    int activeSections() const;
    // 1/Q = 1.3 r + 0.1 with the 50 Hz floor; `fixed` designs 1/Q = 0.75 without it.
    void design(int index, bool fixed);
    void redesign();
};
