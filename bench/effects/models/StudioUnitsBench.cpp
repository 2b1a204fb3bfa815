// The Wah-Wah, the Vintage 3-Band EQ and Zuzad Ezadavu: one call of 128
// stereo frames at 44.1 kHz with their factory settings. Targets: wah 0.5 %,
// vintage equaliser 0.3 %, Zuzad Ezadavu 1.5 % of the 2.9 ms block budget.
// One whole design of the wah's five sweep tables: target 2 ms, printed.
// The allocation check lives in the tests.
#include "../../dsp/BenchBudget.h"
#include "EffectsRack.h"
#include "ModelUnits.h"
#include "UnitBenchBlock.h"
#include "WahWah.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void unitBlock(benchmark::State& state, int type, double targetPercent)
{
    registerModelUnits();
    std::unique_ptr<EffectUnit> unit(EffectsRack::createUnit(type));
    unit->setSampleRate(44100.0f);
    unit->setTempo(120.0f);
    UnitBenchBlock block;
    for (auto _ : state) {
        block.refill();
        unit->processChannels(block.io, block.io, 128);
        benchmark::ClobberMemory();
    }
    reportBudget(state, kBlockBudgetSeconds * 1e9 * targetPercent / 100.0);
    state.SetLabel("target " + std::to_string(targetPercent).substr(0, 3) + " % of the block budget");
}

} // namespace

static void BM_WahWah128(benchmark::State& state) { unitBlock(state, 13, 0.5); }
BENCHMARK(BM_WahWah128);

static void BM_VintageEq3Band128(benchmark::State& state) { unitBlock(state, 8, 0.3); }
BENCHMARK(BM_VintageEq3Band128);

static void BM_ZuzadEzadavu128(benchmark::State& state) { unitBlock(state, 51, 1.5); }
BENCHMARK(BM_ZuzadEzadavu128);

// One design of all 8192 entries of the five tables.
static void BM_WahSweepTables(benchmark::State& state)
{
    auto tables = std::make_unique<WahFilter::SweepTables>();
    float cutoff = 0.0f;
    for (auto _ : state) {
        WahFilter::buildSweepTables(*tables, cutoff, 0.5f, 44100, 0, WahFilter::kTableSize);
        cutoff = cutoff > 0.99f ? 0.0f : cutoff + 0.01f;
        benchmark::ClobberMemory();
    }
    reportBudget(state, 2e6);
    state.SetLabel("target 2 ms per design, printed");
}
BENCHMARK(BM_WahSweepTables)->Unit(benchmark::kMicrosecond);
