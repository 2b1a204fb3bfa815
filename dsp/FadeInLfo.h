#pragma once
// A four-waveform LFO (triangle, square, saw, sine) whose output can fade in
// by 40 dB over a set time.
#include <cstdint>

struct FadeInLfo {
    float tickRate = 1378.125f;
    float tickPeriod = 1.0f / 1378.125f;
    int32_t waveform = 0;     // 0 .. 3 as in PhaseLfo; other values give 0
    float rate = 0.0f;
    int32_t fadeTicks = 0;
    int32_t fadeRemaining = 0;
    float fadeFactor = 1.0f;
    float fadeGain = 1.0f;
    int32_t step = 0;
    int32_t phase = -2147450880;

    void set(int32_t newWaveform, float newRate, float fadeSeconds);
    // Starts a fade from -40 dB over fadeTicks ticks.
    void startFade();
    float tick();
};

// Gains for a pan position 0 (left) to 1 (right) from the 130-entry pan law.
void panGains(float position, float& left, float& right);
// Entry i of the pan law (0 .. 129).
void panLawEntry(int index, float& left, float& right);
