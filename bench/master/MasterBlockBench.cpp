// The names of all 756 master parameters (display names through the engine,
// the racks holding units in some slots) and a reset of the master's block,
// as the editor asks for them on the main thread. Target: 2 ms for both.
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "MasterEngineBase.h"
#include "MasterParamBlocks.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

namespace {

class NamedUnit : public EffectUnit {
public:
    NamedUnit() : EffectUnit(15) {}
    void processBlock(AudioBlock&) override {}
};

EffectUnit* makeNamedUnit() { return new NamedUnit; }

class BenchMasterBase : public MasterEngineBase {
public:
    BenchMasterBase() : MasterEngineBase(8, kLastParameter), block(this) { attachMasterBlock(&block); }
    RhEngine* getPartEngine(int) override { return nullptr; }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    MasterEngineBaseParamBlock block;
};

void BM_MasterNamesAndBlockReset(benchmark::State& state)
{
    EffectsRack::registerUnit(26, makeNamedUnit);
    BenchMasterBase master;
    for (int r = 0; r < MasterEngineBase::kRackCount; ++r)
        master.setParameter(MasterEngineBase::kRackFirst[r] + 17 * (r % 4), 0, 0, indexToParameterValue(26));
    char text[64];
    for (auto _ : state) {
        for (int i = 0; i < MasterEngineBase::kParameterCount; ++i) {
            master.getParameterName(i, text);
            benchmark::DoNotOptimize(text[0]);
        }
        master.block.resetToDefaults();
    }
    EffectsRack::registerUnit(26, nullptr);
}
BENCHMARK(BM_MasterNamesAndBlockReset)->Unit(benchmark::kMicrosecond);

} // namespace
