// The model unit's own cost around its processor: processChannels (request
// pick-up, fade ramps, host) against processDirect (host only), 128 frames in
// place, idle and during a model fade. Target: overhead within 5 % of the
// processing cost; also printed as a share of the 2.9 ms block budget. Run
// over pass-through processors (the cost of the host alone as the baseline)
// and over a real one, the bucket-brigade chorus, whose own cost the target
// is stated against.
#include "../../tests/effects/TestUnits.h"
#include "ChorusProcessor.h"
#include "OverheadReport.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>


namespace {

// Two chorus models; parameter 0 selects the model, the others are passed on.
class ChorusModelUnit : public ModelEffectUnit {
public:
    ChorusModelUnit() : ModelEffectUnit(4)
    {
        for (int k = 0; k < 2; ++k) {
            hosts[k] = new DspProcessorHost(new ChorusProcessor);
            hosts[k]->setup(2, 2, sampleRate);
        }
    }
    int isChoiceParameter(int) override { return 0; }
    void getChoiceText(int, int, SimpleString& text) override { text.assign(""); }
    int getProcessorParameter(int index, int) override { return index == 0 ? kSelectsModel : index - 1; }
};

void unitOverhead(benchmark::State& state, ModelEffectUnit& unit, bool duringFade)
{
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

static void passThroughUnit(benchmark::State& state, bool duringFade)
{
    std::vector<TestParameter> table = {{"Model", ModelEffectUnit::kSelectsModel, {}}, {"Mix", 0, {}}};
    TestModelUnit unit(table, 2);
    unitOverhead(state, unit, duringFade);
}

static void chorusUnit(benchmark::State& state, bool duringFade)
{
    ChorusModelUnit unit;
    for (int p = 1; p < 4; ++p)
        unit.setParameter(p, 0.5f);
    unitOverhead(state, unit, duringFade);
}

static void BM_ModelUnitIdle128(benchmark::State& state) { passThroughUnit(state, false); }
BENCHMARK(BM_ModelUnitIdle128);

static void BM_ModelUnitFading128(benchmark::State& state) { passThroughUnit(state, true); }
BENCHMARK(BM_ModelUnitFading128);

static void BM_ChorusModelUnitIdle128(benchmark::State& state) { chorusUnit(state, false); }
BENCHMARK(BM_ChorusModelUnitIdle128);

static void BM_ChorusModelUnitFading128(benchmark::State& state) { chorusUnit(state, true); }
BENCHMARK(BM_ChorusModelUnitFading128);
