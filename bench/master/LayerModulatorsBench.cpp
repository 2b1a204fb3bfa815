// One voice of the layered synth whose two synthesis layers play through
// their modulators or their unison stacks: one 128-frame block's time as a
// share of the block's own length at 44.1 kHz ("budget_share"; in the
// thread's processor time "cpu_budget_share"), with the
// allocations counted while it renders ("allocations", to be 0). Targets
// (Release build): both layers in eight-voice unison at 5 % of the budget,
// FM and ring on both layers at 0.5 %.
#include "../../tests/master/LayeredTestPart.h"
#include "LayerVoiceBench.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace {

using layer_voice_bench::Places;

void BM_OneVoiceBothLayersEightVoiceUnison(benchmark::State& state)
{
    LayeredTestPart part(58);
    layer_voice_bench::setUpSineLayers(part, {{RhLayeredSynth::kMultiplierPlace, 1.0f},
                          {RhLayeredSynth::kMultiplierTypePlace, indexToParameterValue(0)},
                          {95, 1.0f},    // eight voices
                          {96, 0.5f},    // spread
                          {97, 1.0f},    // width
                          {99, indexToParameterValue(2)},
                          {21, 0.7f},    // drift
                          {100, 0.5f}}); // drift depth
    layer_voice_bench::renderBlocks(state, part);
    state.SetLabel("target 5 % of the block budget");
}
BENCHMARK(BM_OneVoiceBothLayersEightVoiceUnison)->Unit(benchmark::kMicrosecond);

void BM_OneVoiceBothLayersFmAndRing(benchmark::State& state)
{
    LayeredTestPart part(58);
    layer_voice_bench::setUpSineLayers(part, {{79, 1.0f}, {80, 1.0f}, {16, 0.25f}, {17, 0.5f},
                          {86, 1.0f}, {92, 1.0f}, {90, 0.3f}, {91, 0.5f}});
    layer_voice_bench::renderBlocks(state, part);
    state.SetLabel("target 0.5 % of the block budget");
}
BENCHMARK(BM_OneVoiceBothLayersFmAndRing)->Unit(benchmark::kMicrosecond);

// The same voice without modulators or unison, for comparison.
void BM_OneVoiceBothLayersPlain(benchmark::State& state)
{
    LayeredTestPart part(58);
    layer_voice_bench::setUpSineLayers(part, {});
    layer_voice_bench::renderBlocks(state, part);
}
BENCHMARK(BM_OneVoiceBothLayersPlain)->Unit(benchmark::kMicrosecond);

} // namespace
