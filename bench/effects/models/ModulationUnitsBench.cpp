// The tremolo, envelope filter, retro flanger and retro phaser: one stereo
// call of 128 frames at 44.1 kHz against a share of the 2.9 ms block budget.
// Targets: tremolo 0.5 %, envelope filter (a 24 dB type, compressor on) 3 %,
// flanger 1 %, phaser with 12 stages 1.5 %. The allocation check lives in the
// tests.
#include "../rack-units/RackUnitBench.h"
#include "EnvelopeFilter.h"
#include "RetroFlanger.h"
#include "RetroPhaser.h"
#include "ValueConversions.h"
#include "VintageTremolo.h"

#include <benchmark/benchmark.h>

static void BM_VintageTremolo128(benchmark::State& state)
{
    VintageTremolo unit;
    unit.setSampleRate(44100.0f);
    unit.setParameter(VintageTremolo::kPanning, float(state.range(0)));
    unit.setParameter(VintageTremolo::kAge, 0.7f);
    processStereoBlocks(state, unit, 0.005);
}
BENCHMARK(BM_VintageTremolo128)->ArgName("panning")->Arg(0)->Arg(1);

static void BM_EnvelopeFilter24dbCompressed128(benchmark::State& state)
{
    EnvelopeFilter unit;
    unit.setSampleRate(44100.0f);
    unit.setParameter(EnvelopeFilter::kType, indexToParameterValue(6));  // "LPF Warm 24db"
    unit.setParameter(EnvelopeFilter::kCompressorOn, 1.0f);
    unit.setParameter(EnvelopeFilter::kSensitivity, 0.8f);
    processStereoBlocks(state, unit, 0.03);
}
BENCHMARK(BM_EnvelopeFilter24dbCompressed128);

static void BM_RetroFlanger128(benchmark::State& state)
{
    RetroFlanger unit;
    unit.setSampleRate(44100.0f);
    unit.setParameter(8, 1.0f);  // "DIRTY": the saturation's division too
    processStereoBlocks(state, unit, 0.01);
}
BENCHMARK(BM_RetroFlanger128);

static void BM_RetroPhaser12Stages128(benchmark::State& state)
{
    RetroPhaser unit;
    unit.setSampleRate(44100.0f);
    unit.setParameter(4, indexToParameterValue(3));
    processStereoBlocks(state, unit, 0.015);
}
BENCHMARK(BM_RetroPhaser12Stages128);
