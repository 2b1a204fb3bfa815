// The pedal, studio and modulation units' own cost around their processors:
// one call of 128 stereo frames at 44.1 kHz through the unit (processChannels:
// request pick-up, gain ramps, tempo, the flanger's own mix) against its
// processors' processDirect alone (for the
// wah: the wah's and its compressor's). Target: overhead within 5 % of the
// processors' cost, also printed as a share of the 2.9 ms block budget. A
// knob change of the multi-pedal, which reaches all eleven models, is timed
// and printed. The allocation check lives in the tests.
#include "../OverheadReport.h"
#include "EffectsRack.h"
#include "ModelUnits.h"
#include "PedalUnits.h"
#include "UnitBenchBlock.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The processors alone: what the unit's call costs without its own work.
void processorsOnly(ModelEffectUnit& unit, float* const* io, int frames)
{
    unit.processDirect(io, io, frames);
    if (auto* wah = dynamic_cast<CryingWah*>(&unit))
        wah->compressor->processDirect(io, io, frames);
}

void unitOverhead(benchmark::State& state, int type, void (*prepare)(EffectUnit&) = nullptr)
{
    registerModelUnits();
    std::unique_ptr<EffectUnit> created(EffectsRack::createUnit(type));
    auto& unit = dynamic_cast<ModelEffectUnit&>(*created);
    unit.setSampleRate(44100.0f);
    for (int i = 0; i < unit.numParams; ++i)
        if (unit.getProcessorParameter(i, 0) != ModelEffectUnit::kSelectsModel)
            unit.setParameter(i, EffectsRack::getDefaultValue(type, i));
    if (prepare)
        prepare(unit);
    UnitBenchBlock block;
    float* const* io = block.io;
    constexpr int kCalls = 20;
    double unitNs = 0.0, directNs = 0.0;
    for (auto _ : state) {
        double t0 = threadCpuNs();
        for (int c = 0; c < kCalls; ++c) {
            block.refill();
            unit.processChannels(io, io, 128);
        }
        double t1 = threadCpuNs();
        for (int c = 0; c < kCalls; ++c) {
            block.refill();
            processorsOnly(unit, io, 128);
        }
        double t2 = threadCpuNs();
        benchmark::ClobberMemory();
        unitNs += (t1 - t0) / kCalls;
        directNs += (t2 - t1) / kCalls;
    }
    reportOverhead(state, unitNs, directNs, 5.0, "processDirect");
}

} // namespace

static void BM_PedalUnit128(benchmark::State& state) { unitOverhead(state, int(state.range(0))); }
BENCHMARK(BM_PedalUnit128)->ArgName("type")->Arg(34)->Arg(35)->Arg(36)->Arg(39)->Arg(40)->Arg(41)->Arg(45)->Arg(47);

// The modulation units (the chorus at its default, Warmth off).
static void BM_ModulationUnit128(benchmark::State& state) { unitOverhead(state, int(state.range(0))); }
BENCHMARK(BM_ModulationUnit128)->ArgName("type")->Arg(37)->Arg(38)->Arg(42)->Arg(43)->Arg(44);

// The chorus with its warming equaliser in the processor's post-filter slot
// (on both sides of the comparison): printed.
static void BM_ChorusWithWarmth128(benchmark::State& state)
{
    unitOverhead(state, 38, [](EffectUnit& unit) { unit.setParameter(3, 1.0f); });
}
BENCHMARK(BM_ChorusWithWarmth128);

// One Drive change of the multi-pedal: the value goes to all eleven models.
static void BM_StompboxKnobReachesElevenModels(benchmark::State& state)
{
    StompboxModeler unit;
    float value = 0.0f;
    for (auto _ : state) {
        unit.setParameter(0, value);
        value = value > 0.99f ? 0.0f : value + 0.01f;
    }
    reportBudget(state, 0.0);
    state.SetLabel("printed only: a knob change reaching eleven pedal models");
}
BENCHMARK(BM_StompboxKnobReachesElevenModels);
