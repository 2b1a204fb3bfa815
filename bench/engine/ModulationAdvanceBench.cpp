// One 128-frame block of a part's modulation advance with all eight LFOs and
// all six modulation envelopes routed: without a class-2 feed (one pass) and
// with LFO 1 on LFO 2's rate (four passes of 32 frames). Targets: 1 % and
// 3 % of the 2.9 ms block at 44.1 kHz, 29 us and 87 us. The allocation check
// lives in the tests.
#include "BenchPartEngine.h"
#include "ModSourceTable.h"
#include "PartLfo.h"
#include "PartParameterLayout.h"
#include "SynthEngine.h"

#include <benchmark/benchmark.h>

namespace {

using BenchPart = BenchPartEngine;

void route(ModSourceTable& table, const ModOutput* source, int targetId, int slot)
{
    table.setSlotSource(table.indexOfModulator(source), slot);
    table.setSlotDestination(table.findEntryById(targetId), slot);
}

void modulationAdvance(benchmark::State& state, bool classTwo, double targetMicroseconds)
{
    BenchPart part;
    part.setSampleRate(44100.0f);
    ModSourceTable& table = part.modulationTable();
    // Layer feeds of class 0: pan, tune and the cutoffs of both layers.
    const int plainTargets[] = {18, 13, 440, 435, 310, 732, 14, 436};
    for (int j = 0; j < SynthEngine::kLfoCount; ++j) {
        part.lfo(j)->unit.main.setFrequency(1.0f + float(j));
        const int lfo2Rate = PartLayout::kLfoFirst + PartLayout::kLfoSize * 1 + 3;
        route(table, &part.lfo(j)->output, classTwo && j == 0 ? lfo2Rate : plainTargets[j], j);
    }
    for (int k = 0; k < SynthEngine::kModEnvelopeCount; ++k)
        route(table, part.getModEnvelopeSource(k), plainTargets[k], SynthEngine::kLfoCount + k);
    for (auto _ : state) {
        part.advanceModulationSources(128, 1, 0);
        benchmark::DoNotOptimize(part.lfo(0)->output.value);
    }
    state.counters["passes"] = part.lastAdvancePassCount();
    state.counters["target_us"] = targetMicroseconds;
}

} // namespace

static void BM_ModulationAdvanceOneBlock(benchmark::State& state) { modulationAdvance(state, false, 29.0); }
BENCHMARK(BM_ModulationAdvanceOneBlock)->Unit(benchmark::kMicrosecond);

static void BM_ModulationAdvanceOneBlockClassTwo(benchmark::State& state) { modulationAdvance(state, true, 87.0); }
BENCHMARK(BM_ModulationAdvanceOneBlockClassTwo)->Unit(benchmark::kMicrosecond);
