#pragma once
#include <cstdint>

// One-knob mono filter: the negative half of the knob is a low-pass sweeping
// down from fully open, the positive half a high-pass sweeping up, the centre
// is bypass; a second parameter sets the resonance. The knob glides within a
// block; a change of side fades the old filter out, passes one block dry and
// fades the new filter in, so the switch never clicks.
class BipolarFilterUnit {
public:
    BipolarFilterUnit();
    virtual ~BipolarFilterUnit() = default;

    // Writes "Murrik filter" (text holds at least 14 bytes).
    virtual void getName(char* text);
    // Filters the buffer in place.
    virtual void process(float* buffer, int64_t count);
    virtual int parameterCount() { return 2; }
    // 0 the knob (-1..1), 1 the resonance (0..1); other indexes do nothing.
    virtual void setParameter(int index, float value);
    virtual float getParameter(int index);

    // Stores the rate and clears the parameters, the states and the pending
    // side change.
    void setSampleRate(float rate);

    // The shared cutoff table: 801 fractions of the Nyquist frequency of 44100 Hz.
    static const float* cutoffTable();

    float knob = 0.0f;
    float resonance = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    float current = 0.999f;
    int64_t mode = 0; // 0 bypass, 1 low-pass, 2 high-pass
    bool restartPending = false;
    bool fadeInPending = false;
    float sampleRate = 44100.0f;
    float clipKnee = 0.5f;
    float clipCeiling = 5.0f;
    float clipUpper = 4.0f, clipLower = -4.0f;
    float spare = 1.0f;
    float clipLimit = 6.0f;

private:
    struct Coefficients {
        float b0, b1, b2, a1, a2;
    };
    Coefficients design(int64_t filterMode, float position, float q) const;
    float softClip(float y) const;
};
