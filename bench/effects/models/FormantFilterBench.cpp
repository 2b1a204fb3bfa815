// The formant filter: one stereo call of 128 frames at 44.1 kHz against 2 %
// of the 2.9 ms block budget (58 us), with the LFOs still and with both
// sweeping. The allocation check lives in the tests.
#include "../rack-units/RackUnitBench.h"
#include "FormantFilter.h"

#include <benchmark/benchmark.h>

static void BM_FormantFilter128(benchmark::State& state)
{
    FormantFilter unit;
    unit.setSampleRate(44100.0f);
    unit.reset();
    if (state.range(0) != 0) {
        unit.setParameter(FormantFilter::kHeadRate, 0.1f);
        unit.setParameter(FormantFilter::kHeadDepth, 0.6f);
        unit.setParameter(FormantFilter::kVowelRate, 0.2f);
        unit.setParameter(FormantFilter::kVowelDepth, 0.8f);
    }
    processStereoBlocks(state, unit, 0.02);
}
BENCHMARK(BM_FormantFilter128)->ArgName("lfos")->Arg(0)->Arg(1);
