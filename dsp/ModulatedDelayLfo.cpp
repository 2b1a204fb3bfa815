/*
 * Delays 32-sample blocks by an amount that an LFO slides up and down, as a feedback echo or as an
 * all-pass. Each block ticks the LFO once for a target offset and moves the read point towards it
 * in equal steps, with modOffset carrying the position into the next block. The ring, its indices
 * and the feedback gain come from the base class. Call setRate before reset, because reset places
 * modOffset with the current depth.
 */
#include "ModulatedDelayLfo.h"

#include <cmath>
#include <cstring>

ModulatedDelayLfo::ModulatedDelayLfo(int32_t length) : DelayLine(length, false)
{
    feedback = 0.5f;
    // 1378.125 is 44100 / 32, one tick for each 32-sample block at 44100 Hz.
    lfo.tickRate = 1378.125f;
    lfo.tickPeriod = 1.0f / 1378.125f;
    lfo.waveform = 0;
    lfo.syncBars = 1.0f;
    lfo.tempo = 120.0f;
    lfo.tempoSync = 0;
    // The phase starts at 0x80008000 and has already run one tick at the
    // default step; the LFO then slows to 0.015 Hz.
    lfo.step = 3116482;
    lfo.phase = kLfoStartPhase;
    lfo.tick();
    lfo.rate = 0.015f;
    lfo.step = lfoPhaseUnits(lfo.tickPeriod * kLfoCycle * lfo.rate);
    setTriangleSegments();
}

void ModulatedDelayLfo::setTriangleSegments()
{
    lfo.skewThreshold = 0;
    lfo.riseSlope = 2.0f;
    lfo.riseOffset = 1.0f;
    lfo.fallSlope = -2.0f;
    lfo.fallOffset = 1.0f;
}

void ModulatedDelayLfo::setSampleRate(float rate)
{
    lfo.setBlockRate(rate);
}

void ModulatedDelayLfo::setRate(float depthSamples, float rate)
{
    lfo.rate = rate;
    lfo.waveform = 0;
    lfo.step = lfoPhaseUnits(lfo.tickPeriod * kLfoCycle * rate);
    setTriangleSegments();
    depth = depthSamples * 65536.0f;
}

void ModulatedDelayLfo::reset(float startPhase)
{
    clear();
    lfo.startPhase = startPhase;
    lfo.phase = lfoPhaseUnits((startPhase - 0.5f) * kLfoCycle);
    modOffset = lfoPhaseUnits(lfo.tick() * depth);
}

void ModulatedDelayLfo::beginBlock()
{
    const int32_t target = lfoPhaseUnits(lfo.tick() * depth);
    // The division drops a remainder, which the next block makes up because it measures from where
    // this one really ended: from 0 to 1000 the step is 31 and the block ends at 992.
    modIncrement = static_cast<int32_t>((static_cast<int64_t>(target) - modOffset) / 32);
}

void ModulatedDelayLfo::process(float* out, const float* in)
{
    beginBlock();
    if (buffer) {
        for (int i = 0; i < 32; ++i) {
            const int32_t pos = modOffset + i * modIncrement;
            const float frac = static_cast<float>(pos & 0xFFFF) * 1.52587890625e-5f; // 2^-16
            // The upper bits are whole samples, the low 16 a fraction: pos 98304 reads 1.5 samples
            // further back.
            const int32_t j = (readIndex + i - (pos >> 16)) & mask;
            const float y0 = buffer[j];
            const float y = y0 + (buffer[(j - 1) & mask] - y0) * frac;
            out[i] = y;
            buffer[writeIndex] = y * feedback + in[i];
            writeIndex = (writeIndex + 1) & mask;
        }
    } else {
        std::memset(out, 0, sizeof(float) * 32);
    }
    modOffset += 32 * modIncrement;
    readIndex = (readIndex + 32) & mask;
}

void ModulatedDelayLfo::processAllpass(float* out, const float* in)
{
    beginBlock();
    if (buffer) {
        for (int i = 0; i < 32; ++i) {
            const int32_t pos = modOffset + i * modIncrement;
            const float t = static_cast<float>(pos & 0xFFFF) * 1.52587890625e-5f;
            const int32_t j = (readIndex + i - (pos >> 16)) & mask;
            // The gain here and in the write below must match, or the section stops being
            // all-pass.
            const float y = cubicAt(j, t) - feedback * in[i];
            out[i] = y;
            buffer[writeIndex] = y * feedback + in[i];
            writeIndex = (writeIndex + 1) & mask;
        }
    } else {
        std::memset(out, 0, sizeof(float) * 32);
    }
    modOffset += 32 * modIncrement;
    readIndex = (readIndex + 32) & mask;
}
