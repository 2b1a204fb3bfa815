// One voice of the layered synth whose two synthesis layers each play four
// harmony voices: one 128-frame block's time as a share of the block's own
// length at 44.1 kHz ("budget_share"; in the thread's processor time
// "cpu_budget_share"), with the allocations counted while it renders
// ("allocations", to be 0). Targets (Release build): 2 % of the budget, and
// 0.5 % more with the waveshaper on both layers.
#include "../../tests/master/LayeredTestPart.h"
#include "LayerVoiceBench.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace layer_harmony_bench {

using layer_voice_bench::Places;

// Layer places of the harmony voices and the waveshaper.
constexpr int kPhaseSyncPlace = 101;
constexpr int kHarmonyFirst = 102;  // voice switches 102..105, then rows of five
constexpr int kHarmonyMixPlace = 148;
constexpr int kShaperFirst = 409;   // on, type, position, depth, gain, mix

// Both layers play a sine with four harmony voices (a fifth, an octave, a
// third and a fourth below, spread across the field) at mix 0.5, then the
// extra places.
void setUpHarmony(LayeredTestPart& part, const Places& extra)
{
    const int intervals[4] = {7, 12, 4, -5};
    Places places{{RhLayeredSynth::kMultiplierPlace, 1.0f},
                  {RhLayeredSynth::kMultiplierTypePlace, indexToParameterValue(1)},
                  {kPhaseSyncPlace, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        places.push_back({kHarmonyFirst + i, 1.0f});
        places.push_back({kHarmonyFirst + 5 + i, 0.7f});
        places.push_back({kHarmonyFirst + 10 + i, 0.2f + 0.2f * float(i)});
        places.push_back({kHarmonyFirst + 15 + i, 0.5f});
        places.push_back({kHarmonyFirst + 20 + i, indexToParameterValue(intervals[i] + 24)});
        for (int row = 5; row < 8; ++row)
            places.push_back({kHarmonyFirst + 5 * row + i, 0.5f});
    }
    places.push_back({kHarmonyMixPlace, 0.5f});
    places.insert(places.end(), extra.begin(), extra.end());
    layer_voice_bench::setUpSineLayers(part, places);
}

void BM_OneVoiceBothLayersFourHarmonyVoices(benchmark::State& state)
{
    LayeredTestPart part(58);
    setUpHarmony(part, {});
    layer_voice_bench::renderBlocks(state, part);
    state.SetLabel("target 2 % of the block budget");
}
BENCHMARK(BM_OneVoiceBothLayersFourHarmonyVoices)->Unit(benchmark::kMicrosecond);

void BM_OneVoiceBothLayersFourHarmonyVoicesAndShaper(benchmark::State& state)
{
    LayeredTestPart part(58);
    setUpHarmony(part, {{kShaperFirst, 1.0f},
                        {kShaperFirst + 1, indexToParameterValue(0)},
                        {kShaperFirst + 2, indexToParameterValue(0)},
                        {kShaperFirst + 3, 0.8f},
                        {kShaperFirst + 4, 1.0f},
                        {kShaperFirst + 5, 1.0f}});
    layer_voice_bench::renderBlocks(state, part);
    state.SetLabel("target 2.5 % of the block budget");
}
BENCHMARK(BM_OneVoiceBothLayersFourHarmonyVoicesAndShaper)->Unit(benchmark::kMicrosecond);

} // namespace layer_harmony_bench
