// The rack's own cost around four pass-through units, one 128-frame block per
// iteration, on the direct path and the buffered (32-sample) path. The
// baseline is the four units' processBlock calls on the same block. Target:
// the rack's overhead within 2 % of the 2.9 ms block budget.
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "OverheadReport.h"

#include <benchmark/benchmark.h>

namespace {

class PassThroughUnit : public EffectUnit {
public:
    PassThroughUnit() : EffectUnit(1) {}
    void processBlock(AudioBlock& block) override { benchmark::DoNotOptimize(block.channels[0][0]); }
};

void fillBlock(AudioBlock& block)
{
    block.init(2);
    block.frameCount = 128;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            block.channels[c][i] = 0.001f * float(i);
}

} // namespace

static void BM_EffectsRackFourPassThroughUnits(benchmark::State& state)
{
    const bool buffered = state.range(0) != 0;
    EffectsRack::registerUnit(1, [] { return static_cast<EffectUnit*>(new PassThroughUnit); });
    EffectsRack rack(4);
    for (int s = 0; s < 4; ++s) {
        rack.setSlotType(s, 1);
        rack.setSlotActive(s, true);
    }
    rack.bufferedPath = buffered;
    AudioBlock block;
    for (int i = 0; i < 100; ++i) {  // past the fade-ins
        fillBlock(block);
        rack.process(block, 1);
    }
    PassThroughUnit units[4];
    double measured = 0.0, baseline = 0.0;
    for (auto _ : state) {
        fillBlock(block);
        double t0 = threadCpuNs();
        rack.process(block, 1);
        measured += threadCpuNs() - t0;
        fillBlock(block);
        t0 = threadCpuNs();
        for (PassThroughUnit& u : units)
            u.processBlock(block);
        baseline += threadCpuNs() - t0;
    }
    reportOverhead(state, measured, baseline, 2.0, "the block budget");
    EffectsRack::registerUnit(1, nullptr);
}
BENCHMARK(BM_EffectsRackFourPassThroughUnits)->Arg(0)->Arg(1);
