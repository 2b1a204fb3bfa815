// The model unit's own cost around its processor: processChannels (request
// pick-up, fade ramps, host) against processDirect (host only), 128 frames in
// place, idle and during a model fade. Target: overhead within 5 % of the
// processing cost; also printed as a share of the 2.9 ms block budget.
#include "../../tests/effects/TestUnits.h"
#include "OverheadReport.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>


namespace {

void unitOverhead(benchmark::State& state, bool duringFade)
{
    std::vector<TestParameter> table = {{"Model", ModelEffectUnit::kSelectsModel, {}}, {"Mix", 0, {}}};
    TestModelUnit unit(table, 2);
    unit.setSampleRate(44100.0f);
    alignas(16) float left[128];
    alignas(16) float right[128];
    for (int i = 0; i < 128; ++i)
        left[i] = right[i] = 0.25f;
    float* io[2] = {left, right};

    constexpr int kCalls = 20;  // shorter than a fade-out (27 calls)
    int model = 0;
    double unitNs = 0.0, directNs = 0.0;
    for (auto _ : state) {
        if (duringFade) {
            state.PauseTiming();
            model ^= 1;
            for (int i = 0; i < 128; ++i)
                left[i] = right[i] = 0.25f;  // the fade scales the buffers down
            unit.setParameter(0, indexToParameterValue(model));
            unit.processChannels(io, io, 128);  // picks the request up
            state.ResumeTiming();
        }
        const double t0 = threadCpuNs();
        for (int i = 0; i < kCalls; ++i)
            unit.processChannels(io, io, 128);
        const double t1 = threadCpuNs();
        for (int i = 0; i < kCalls; ++i)
            unit.processDirect(io, io, 128);
        const double t2 = threadCpuNs();
        benchmark::ClobberMemory();
        unitNs += (t1 - t0) / kCalls;
        directNs += (t2 - t1) / kCalls;
        if (duringFade && !unit.fading)
            state.SkipWithError("the fade ended inside the measurement");
    }
    reportOverhead(state, unitNs, directNs, 5.0, "processDirect");
}

} // namespace

static void BM_ModelUnitIdle128(benchmark::State& state) { unitOverhead(state, false); }
BENCHMARK(BM_ModelUnitIdle128);

static void BM_ModelUnitFading128(benchmark::State& state) { unitOverhead(state, true); }
BENCHMARK(BM_ModelUnitFading128);
