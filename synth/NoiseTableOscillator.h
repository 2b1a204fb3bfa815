#pragma once
// Pitched noise: a wavetable oscillator that reads the built-in band-limited
// periodic-noise tables one entry per frame, without interpolation. Unlike the
// wavetable sets it sounds at its frequency value (increment 4096 × f / rate),
// and plays frequencies below 10 Hz at their own rate.
#include "WavetableOscillator.h"

class NoiseTableOscillator : public WavetableOscillator {
public:
    NoiseTableOscillator(float hz = 440.0f, float rate = 44100.0f);
    ~NoiseTableOscillator() override;

    void setFrequency(float f) override;
    bool fillsEveryFrame() const override { return true; }
    void render(float* left, float* right, int count, int useFm, const float* fm, float c0, float c1,
                float c2) override;
    float nextSample() override;
    float nextPulseSample(float width) override;
    void setFrequencyEx(int, float x) override { setFrequency(x); }

    // A new note: base fields reset, the frequency applied, a random start
    // between 600 and 800 table entries.
    void restart(float hz, float rate);

    float noisePhase = 600.0f;    // in (0, 4096]
    float noiseIncrement = 0.0f;
    int32_t noiseTableNumber = 0;
    const float* noiseTable = nullptr;

private:
    void advance();
};
