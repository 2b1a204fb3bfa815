#pragma once
#include "LinearGlide.h"
#include "SineTable.h"

#include <cstdint>

// The low-frequency oscillator: advanced once per block by the number of
// samples the block covers, it answers the value at the block's end.
// Waveforms: 0 sine (7 selects it too), 1 sine whose rate drifts at random,
// 2 triangle, 3 square, 4 rising saw, 5 falling saw, 6 a chaotic spiking
// oscillator, 8 random steps. Offset and amplitude can glide; the depth can
// fade in after a retrigger; the output can be inverted or made unipolar.
class Lfo {
public:
    // Moves by 0.001 per tick towards its target.
    using Glide = LinearGlide;

    Lfo();
    virtual ~Lfo() = default;

    // Advances by n samples; answers the new value.
    virtual float tick(int n);
    // Restarts at a phase (0..1 of a cycle) with a fade-in knob and the random
    // sequence of seed 12456; answers the value after n more samples.
    float retrigger(int n, float startPhase, float fadeKnob);

    void setWaveform(int type);
    // At least 0.001 Hz.
    void setFrequency(float hz);
    void setFrequencyScaled(float tenthHz) { setFrequency(10.0f * tenthHz); }
    void setOffsetAmplitudeRate(float newOffset, float newAmplitude, float hz);
    void setOffsetAmplitudeRateScaled(float newOffset, float newAmplitude, float tenthHz);
    void setOffset(float v) { offset = v; }
    void setAmplitude(float v) { amplitude = v; }
    void setOffsetAndAmplitude(float newOffset, float newAmplitude);
    void glideOffsetAndAmplitude(float offsetTarget, float amplitudeTarget);
    void setShapeValue(float v);
    // The random depth; ignored while the waveform is 8.
    void setLevelValue(float v);
    // |knob| < 0.001: no fade-in; else the depth fades in over 5 knob^2 + 0.0001 seconds.
    void setFadeIn(float knob);
    void setInverted(int mode) { invert = mode == 1 ? 1 : 0; }
    void setRandomDirection(int flag) { randomDirection = flag; }
    // Takes effect with the next frequency setting.
    void setSampleRate(float rate) { sampleRate = rate; }
    // The sample rate new LFOs take (44100 until set).
    static void setDefaultSampleRate(float rate);
    float getFrequency() const { return frequency; }
    void copyStateFrom(const Lfo& other) { *this = other; }

    Glide offsetGlide;
    Glide amplitudeGlide;
    int64_t countdown = 0;
    float direction = 1.0f;
    float cycleScale = 1.0f;
    float cycleStep = 0.0f;
    int32_t waveform = 0;
    float driftStep = 0.0f;
    float shapeValue = 0.0f;
    float randomDepth = 0.0f;
    uint64_t randomState = 0;
    int32_t randomDirection = 1;
    float sampleRate = 44100.0f;
    SineTable sine;
    // The chaotic oscillator.
    float v = 0.02f, w = 0.02f;
    float dv = 0.0f, dw = 0.0f;
    float wOffset = 0.9f, wDamping = 0.3f, vRate = 0.3f, stimulusAmplitude = 10.0f;
    float pulseFraction = 0.1f;
    float pulseLength = 0.0f;
    float dt = 0.0f;
    int32_t counter = 0;
    float lastStimulus = 0.0f;
    float samplesPerCycle = 0.0f;
    int32_t invert = 0;
    int32_t unipolar = 0;
    float fade = 1.0f;
    float fadeStep = 0.0f;
    float output = 0.0f;
    float offset = 0.5f;
    float phase = 0.0f;
    float radianStep = 0.0f;
    float amplitude = 0.5f;
    float frequency = 2.0f;
    float doubledOffset = 1.0f;
    float heldLevel = 1.0f;

private:
    void selectWaveform(int type);
    float drawBipolar();
    float drawUnipolar();
    float sineAt(float p) const;
    void drawRate();
    void drawHeldLevel();
    // Square, saws and random steps: the phase in 0..1 however far a tick moved it.
    bool advanceCyclePhase(float samples);
    void tickChaotic(int n, float depth);
};
