#pragma once
// Low-frequency oscillator driven by a 32-bit wrapping phase that the owner
// advances once per tick (usually once per 32-sample block). One cycle is
// 4294901760 phase units (0xFFFF0000), so an LFO runs 1 - 2^-16 slower than its
// nominal rate.
#include <cstdint>

// Phase units per cycle.
constexpr float kLfoCycle = 4294901760.0f;
// The phase owners start from (0x80008000).
constexpr int32_t kLfoStartPhase = -2147450880;

// trunc(value) as a wrapping 32-bit phase quantity (no undefined overflow for
// the large products of rates and cycle lengths).
int32_t lfoPhaseUnits(float value);

// a + b with 32-bit wrap-around, as phases add.
inline int32_t lfoWrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Triangle (0), square (1), saw (2) and sine (3) at a phase; 0 for other
// waveforms. Shared with the fade-in LFO.
float lfoBasicWaveform(int32_t waveform, int32_t phase);

struct PhaseLfo {
    float tickRate = 1378.125f;         // ticks per second (44100 / 32)
    float tickPeriod = 1.0f / 1378.125f; // seconds per tick
    int32_t waveform = 0;  // 0 triangle, 1 square, 2 saw, 3 sine, 4 random hold, 5 skewed triangle
    float rate = 1.0f;     // cycles per second
    float syncBars = 1.0f; // cycle length in bars of four beats when tempo-synchronised
    float tempo = 120.0f;
    uint8_t tempoSync = 0;
    int32_t step = 3116482;      // phase increment per tick (1 Hz at the default tick rate)
    int32_t skewThreshold = 0;   // phase at which the skewed triangle turns
    float startPhase = 0.0f;
    float heldValue = 0.0f;
    float riseSlope = 2.0f;
    float riseOffset = 1.0f;
    float fallSlope = -2.0f;
    float fallOffset = 1.0f;
    int32_t phase = kLfoStartPhase;

    // skew must lie strictly between 0 and 1; 0.5 gives a symmetric triangle.
    void set(int32_t newWaveform, float newRate, float skew);
    // The value at the current phase, then the phase advances by one step.
    float tick();
    // The value at the phase shifted by (offset - 0.5) of a cycle, then the
    // phase advances. tickAt(0.5) equals tick().
    float tickAt(float offset);

    // Tick rate and period for one tick per 32-sample block at sampleRate; the
    // step follows.
    void setBlockRate(float sampleRate);
    // The step from the free rate, or from tempo and syncBars when synchronised.
    void updateStep();
    // Each stores its setting and recomputes the step.
    void setTempo(float bpm);
    void setSyncLength(float wholeNotes);
    void setSyncOn(bool on);
    // Remembers offset (in cycles) as the start phase and moves the phase there.
    void restartAt(float offset);
    // A synchronised LFO takes the phase of the song position (in whole notes),
    // shifted by its start phase; a free one is left alone.
    void syncToPosition(double position);

private:
    float valueAt(int32_t p);
};
