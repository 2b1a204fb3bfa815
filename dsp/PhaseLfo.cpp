/*
 * Generates low-frequency waveforms from a wrapping 32-bit phase. A tick evaluates the waveform at
 * the current or a shifted phase and then advances the phase by a precomputed step. The block
 * rate, tempo and sync setters recompute that step, while restartAt and syncToPosition move the
 * phase itself and share the stored start offset.
 */
#include "PhaseLfo.h"

#include "SignalBlock.h"

#include <cmath>

int32_t lfoPhaseUnits(float value)
{
    // Products beyond the int64 range only come from absurd rates; clamp them.
    if (!(value == value))
        return 0;
    if (value >= 9.0e18f)
        value = 9.0e18f;
    else if (value <= -9.0e18f)
        value = -9.0e18f;
    // Going through int64 and uint32 keeps the low 32 bits: 3221225472 becomes -1073741824, the
    // same point on the phase circle.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value)));
}

float lfoBasicWaveform(int32_t waveform, int32_t p)
{
    const float v = static_cast<float>(p) * 4.656612873077393e-10f; // 2^-31
    switch (waveform) {
    case 0: return (std::fabs(v) - 0.5f) * 2.0f;
    case 1: return p >= 0 ? 1.0f : -1.0f;
    case 2: return v;
    case 3: return std::sin(static_cast<float>(p) * 1.46287493e-9f);
    default: return 0.0f;
    }
}

void PhaseLfo::set(int32_t newWaveform, float newRate, float skew)
{
    rate = newRate;
    waveform = newWaveform;
    step = lfoPhaseUnits(tickPeriod * kLfoCycle * newRate);
    // Skew 0.25 gives s = -0.5, rise 4v + 3 and fall -1.333v + 0.333: the value runs from -1 at v
    // = -1 to 1 at v = -0.5 and back to -1 at v = 1.
    const float s = 2.0f * skew - 1.0f;
    skewThreshold = lfoPhaseUnits(2147450880.0f * s);
    riseSlope = 2.0f / (s + 1.0f);
    riseOffset = riseSlope - 1.0f;
    fallSlope = -2.0f / (1.0f - s);
    fallOffset = 2.0f * s / (1.0f - s) + 1.0f;
}

float PhaseLfo::valueAt(int32_t p)
{
    switch (waveform) {
    case 4: {
        // A new value at the zero crossing and at the wrap: twice per cycle.
        const int32_t next = lfoWrapAdd(phase, step);
        if ((phase < 0) != (next < 0)) {
            const uint32_t state = nextNoiseState();
            // The low 30 bits scale to 0..2, so the held value lies between -1 and 1.
            heldValue = static_cast<float>(state & 0x3FFFFFFFu) * 1.8626451e-9f - 1.0f;
        }
        return heldValue;
    }
    case 5: {
        const float v = static_cast<float>(p) * 4.656612873077393e-10f;
        if (p < skewThreshold)
            return v * riseSlope + riseOffset;
        return v * fallSlope + fallOffset;
    }
    default:
        return lfoBasicWaveform(waveform, p);
    }
}

float PhaseLfo::tick()
{
    const float value = valueAt(phase);
    phase = lfoWrapAdd(phase, step);
    return value;
}

float PhaseLfo::tickAt(float offset)
{
    const int32_t shift = lfoPhaseUnits((offset - 0.5f) * kLfoCycle);
    const float value = valueAt(lfoWrapAdd(phase, shift));
    phase = lfoWrapAdd(phase, step);
    return value;
}

void PhaseLfo::setBlockRate(float sampleRate)
{
    tickRate = sampleRate * 0.03125f;
    tickPeriod = 32.0f / sampleRate;
    updateStep();
}

void PhaseLfo::updateStep()
{
    // A bar has four beats, hence 240: 120 bpm with syncBars 1 gives 0.5 cycles per second.
    const float cycles = tempoSync ? tempo / (syncBars * 240.0f) : rate;
    step = lfoPhaseUnits(tickPeriod * kLfoCycle * cycles);
}

void PhaseLfo::setTempo(float bpm)
{
    tempo = bpm;
    updateStep();
}

void PhaseLfo::setSyncLength(float wholeNotes)
{
    syncBars = wholeNotes;
    updateStep();
}

void PhaseLfo::setSyncOn(bool on)
{
    tempoSync = on ? 1 : 0;
    updateStep();
}

void PhaseLfo::restartAt(float offset)
{
    startPhase = offset;
    phase = lfoPhaseUnits((offset - 0.5f) * kLfoCycle);
}

void PhaseLfo::syncToPosition(double position)
{
    if (!tempoSync)
        return;
    const double x = position / syncBars + startPhase;
    // A negative x leaves a negative fraction, which the 32-bit wrap folds back: x = -0.25 gives
    // -0.75 cycles, almost the same phase as +0.25.
    const double units = (x - std::trunc(x) - 0.5) * 4294901760.0;
    phase = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(units)));
}
