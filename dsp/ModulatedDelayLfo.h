#pragma once
// A delay line that carries its own LFO and slides the modulated delay linearly
// across each 32-sample block (chorus and modulated all-pass sections).
#include "DelayLine.h"
#include "PhaseLfo.h"

class ModulatedDelayLfo : public DelayLine {
public:
    PhaseLfo lfo;
    int32_t modOffset = 0;    // modulation offset in samples * 65536
    int32_t modIncrement = 0; // per-sample change of modOffset in the current block
    float depth = 0.0f;       // modulation depth in samples * 65536

    explicit ModulatedDelayLfo(int32_t length);
    ~ModulatedDelayLfo() override = default;

    void setSampleRate(float rate);
    void setRate(float depthSamples, float rate);
    // Clears the line and restarts the LFO at startPhase (0 .. 1).
    void reset(float startPhase);
    // Modulated feedback delay with linear interpolation.
    void process(float* out, const float* in);
    // Modulated Schroeder all-pass with 4-point interpolation.
    void processAllpass(float* out, const float* in);

private:
    void setTriangleSegments();
    void beginBlock();
};
