// The layered synth's voice multipliers on the audio thread: one 128-frame
// block's time as a share of the block's own length at 44.1 kHz
// ("budget_share"; in the thread's processor time "cpu_budget_share"), with
// the allocations counted while it renders ("allocations", to be 0).
// Targets (Release build): one voice whose two synthesis layers play as
// nine-drawbar organs at 5 % of the budget, one voice of 24 grains at 10 %;
// 65 voices of sampled organs on both layers (over their tonewheel stream
// sets, every key a tap of its own) printed.
#include "../../tests/master/LayeredTestPart.h"
#include "../../tests/master/SineInstrument.h"
#include "LayerVoiceBench.h"
#include "SynthLayer.h"
#include "TSSC.h"
#include "ValueConversions.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

// Named apart: the benchmark sources of this folder are built together.
namespace multiplier_bench {

using layer_voice_bench::Places;
using layer_voice_bench::setPlaces;

constexpr int kSineStep = 1;
constexpr int kGrainStep = 2;
constexpr int kOrganStep = 3;
constexpr int kAmpEnvelopeOnPlace = 196;
constexpr int kFirstDrawbarPlace = 32;
constexpr int kGrainCountPlace = 150;

// Every drawbar of the manual fully out, percussion and foldback as a
// fresh patch has them.
Places nineDrawbarOrgan()
{
    Places p = {{RhLayeredSynth::kMultiplierPlace, 1.0f},
                {RhLayeredSynth::kMultiplierTypePlace, indexToParameterValue(kOrganStep)}};
    for (int d = 0; d < 9; ++d)
        p.push_back({kFirstDrawbarPlace + d, 1.0f});
    return p;
}

void BM_OneVoiceBothLayersNineDrawbarOrgans(benchmark::State& state)
{
    LayeredTestPart part(58);
    layer_voice_bench::setUpSineLayers(part, nineDrawbarOrgan());
    layer_voice_bench::renderBlocks(state, part, 1);
    state.SetLabel("target 5 % of the block budget");
}
BENCHMARK(BM_OneVoiceBothLayersNineDrawbarOrgans)->Unit(benchmark::kMicrosecond);

// "gran" at 1: the ensemble's largest count, 24 grains, on layer A alone.
void BM_OneVoiceTwentyFourGrains(benchmark::State& state)
{
    LayeredTestPart part(58);
    setPlaces(part, {0}, {{RhLayeredSynth::kTypePlace, indexToParameterValue(kSineStep)}, {kAmpEnvelopeOnPlace, 1.0f}});
    setPlaces(part, {1}, {{kAmpEnvelopeOnPlace, 0.0f}});
    setPlaces(part, {0},
              {{RhLayeredSynth::kMultiplierPlace, 1.0f},
               {RhLayeredSynth::kMultiplierTypePlace, indexToParameterValue(kGrainStep)},
               {kGrainCountPlace, 1.0f},       // 24 grains
               {kGrainCountPlace + 1, 0.3f},   // density: sparse, every grain keeps its own timing
               {kGrainCountPlace + 2, 0.5f},   // octave jumps
               {kGrainCountPlace + 3, 0.5f},   // pitch scatter
               {kGrainCountPlace + 5, 0.5f},   // fade shape
               {kGrainCountPlace + 6, 1.0f},   // pan spread
               {kGrainCountPlace + 7, 1.0f},   // the octave
               {kGrainCountPlace + 12, 1.0f}}); // continuations
    layer_voice_bench::renderBlocks(state, part, 1);
    state.SetLabel("target 10 % of the block budget");
}
BENCHMARK(BM_OneVoiceTwentyFourGrains)->Unit(benchmark::kMicrosecond);

// A tonewheel library in memory: every key its own looped sine, each on a
// tap of its own, as a library of wheels is made. (One sample under every
// key would put all the wheels of both layers' stream sets, 182 readers, on
// one tap, whose 256 reader places then leave the voices room for 37 notes.)
struct WheelInstrument {
    WheelInstrument() : instrument(std::make_unique<InstrumentMultisample>("Wheels"))
    {
        std::vector<float> wave(44100);
        for (size_t k = 0; k < wave.size(); ++k)
            wave[k] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 262.0 * static_cast<double>(k) / 44100.0));
        for (int key = 0; key < 128; ++key) {
            taps.push_back(std::make_unique<SampleFileSpigot>());
            taps.back()->setFromFloats(wave.data(), 0, static_cast<int32_t>(wave.size()), 0,
                                       static_cast<int32_t>(wave.size()) - 1, 440.0f, 44100.0f, 60);
            // A group of its own: a zone finds its sample by the bundle's
            // name within its group.
            groups.push_back(std::make_unique<SampledInstrument>("Wheel"));
            instrument->zones.addObject(makeSampleZone(taps.back().get(), groups.back().get(), 60, key, key), 0);
        }
    }
    ~WheelInstrument()
    {
        instrument.reset();
        groups.clear();
    }
    std::vector<std::unique_ptr<SampleFileSpigot>> taps;
    std::vector<std::unique_ptr<SampledInstrument>> groups;
    std::unique_ptr<InstrumentMultisample> instrument;
};

// Both layers play the wheels as nine-drawbar organs: every drawbar reads
// the layer's tonewheel streams, which the part advances each block.
void BM_SixtyFiveSampledOrganVoices(benchmark::State& state)
{
    static WheelInstrument* wheels = new WheelInstrument();
    LayeredTestPart part(58);
    for (int l = 0; l < 2; ++l) {
        part.setLayerSource(l, true);
        part.setValue(RhLayeredSynth::playbackParameter(l, RhLayeredSynth::kSubLayerActive), 1.0f);
        part.setValue(RhLayeredSynth::playbackParameter(l, RhLayeredSynth::kSubLayerVolume), 0.75f);
        part.applyParameterChange(RhLayeredSynth::playbackParameter(l, RhLayeredSynth::kSubLayerMute), 0.0f);
        part.layerSources(l).setSource(wheels->instrument.get(), 0, 0, 127);
    }
    for (int l = 0; l < 2; ++l)
        for (const auto& [place, value] : nineDrawbarOrgan())
            part.setParameter(RhLayeredSynth::layerParameter(l, place), 0, 0, value);
    part.flushParameterChanges();
    if (!part.layer(0)->streams->isLoaded() || !part.layer(1)->streams->isLoaded()) {
        state.SkipWithError("the tonewheel streams did not load");
        return;
    }
    layer_voice_bench::renderBlocks(state, part, 65);
    if (part.activeCount() != 65)
        state.SkipWithError("not every one of the 65 notes sounds");
    state.SetLabel("printed");
    for (int l = 0; l < 2; ++l)
        part.layerSources(l).setSource(nullptr, 0, -1, -1);
}
BENCHMARK(BM_SixtyFiveSampledOrganVoices)->Unit(benchmark::kMicrosecond);

} // namespace multiplier_bench
