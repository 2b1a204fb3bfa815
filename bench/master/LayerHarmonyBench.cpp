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

using Places = std::vector<std::pair<int, float>>;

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
    constexpr int kSineStep = 1;
    const int intervals[4] = {7, 12, 4, -5};
    for (int l = 0; l < 2; ++l) {
        auto set = [&part, l](int place, float value) {
            const int index = RhLayeredSynth::layerParameter(l, place);
            part.setValue(index, value);
            part.applyParameterChange(index, value);
        };
        set(RhLayeredSynth::kTypePlace, indexToParameterValue(kSineStep));
        set(196, 1.0f);
        set(RhLayeredSynth::kMultiplierPlace, 1.0f);
        set(RhLayeredSynth::kMultiplierTypePlace, indexToParameterValue(1));
        set(kPhaseSyncPlace, 1.0f);
        for (int i = 0; i < 4; ++i) {
            set(kHarmonyFirst + i, 1.0f);
            set(kHarmonyFirst + 5 + i, 0.7f);
            set(kHarmonyFirst + 10 + i, 0.2f + 0.2f * float(i));
            set(kHarmonyFirst + 15 + i, 0.5f);
            set(kHarmonyFirst + 20 + i, indexToParameterValue(intervals[i] + 24));
            for (int row = 5; row < 8; ++row)
                set(kHarmonyFirst + 5 * row + i, 0.5f);
        }
        set(kHarmonyMixPlace, 0.5f);
        for (const auto& [place, value] : extra)
            set(place, value);
    }
    part.flushParameterChanges();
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
