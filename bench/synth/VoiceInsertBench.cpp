// A voice of two layer elements, each through its amp envelope, kernel and
// pan, without and with the shaper insert that a layer's waveshaper gives
// its voices: the insert's extra share of one 128-frame block, and no
// allocation while the voice renders.
#include "BlockKernel.h"
#include "CountingAllocator.h"
#include "ModOutput.h"
#include "StoredEnvelope.h"
#include "SynthVoice.h"
#include "WavetableSets.h"

#include "../dsp/BenchBudget.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr float kRate = 44100.0f;

struct TwoLayerVoice {
    std::unique_ptr<SynthVoice> voice = std::make_unique<SynthVoice>(0);
    ModSource level[2], pan[2], coarse[2], cutoff[2], resonance[2], bend;
    // Mix, fold rate, crush, reduction, animation, force.
    ModSource shaperFeeds[6][2];
    StoredEnvelope amp[2];
    BlockKernelParams params[2];
    VoiceInsertSetting inserts[2];
    AudioBlock blocks[2];

    explicit TwoLayerVoice(bool shaped)
    {
        bend.base = 0.5f;
        for (int i = 0; i < 2; ++i) {
            level[i].base = 0.8f;
            pan[i].base = 0.3f + 0.4f * float(i);
            coarse[i].base = 0.5f;
            cutoff[i].base = 0.6f;
            resonance[i].base = 0.2f;
            resetParameters(params[i]);
            params[i].typeA = 6;
            inserts[i].on = shaped ? 1 : 0;
            inserts[i].type = 0;
            inserts[i].position = i;  // before the filter on one, after it on the other
            inserts[i].mode = 1.0f;
            shaperFeeds[0][i].base = 0.5f;
            shaperFeeds[1][i].base = 0.6f;
        }
        start();
    }

    void start()
    {
        SynthVoice& v = *voice;
        // Built as a part builds a voice whose layers' filters are on.
        for (int i = 0; i < 2; ++i)
            v.buildKernel(i, kRate);
        v.reset();
        v.setKey(60, 0);
        int32_t flags[2] = {1, 1};
        SoundGenerator* sources[2] = {&v.layerOscillator(0), &v.layerOscillator(1)};
        ModSource* coarseFeeds[2] = {&coarse[0], &coarse[1]};
        ModSource* panFeeds[2] = {&pan[0], &pan[1]};
        ModSource* cutoffFeeds[2] = {&cutoff[0], &cutoff[1]};
        ModSource* resonanceFeeds[2] = {&resonance[0], &resonance[1]};
        float gains[2] = {0.7f, 0.7f};
        BlockKernelParams* records[2] = {&params[0], &params[1]};
        float scales[2] = {1.0f, 1.0f};
        SynthVoiceStart s;
        s.elementCount = 2;
        s.sources = sources;
        s.gains = gains;
        s.coarseSources = coarseFeeds;
        s.panSources = panFeeds;
        s.cutoffSources = cutoffFeeds;
        v.start(flags, 60, resonanceFeeds, 1.0f, kRate, s);
        v.setFilterRecords(2, records, cutoffFeeds, resonanceFeeds, scales, kRate);
        const VoiceInsertSetting* insertRecords[2] = {&inserts[0], &inserts[1]};
        ModSource* const* feeds[6];
        for (int k = 0; k < 6; ++k) {
            for (int i = 0; i < 2; ++i)
                shaperFeedPointers[k][i] = &shaperFeeds[k][i];
            feeds[k] = shaperFeedPointers[k];
        }
        v.setInserts(2, insertRecords, feeds);
        StoredEnvelope* ampEnvelopes[2] = {&amp[0], &amp[1]};
        SynthVoiceModulators m;
        m.ampEnvelopes = ampEnvelopes;
        m.sampleRate = kRate;
        v.startModulators(m);
        SynthElementSource e[2];
        for (int i = 0; i < 2; ++i) {
            e[i].kind = 1;
            e[i].layerKind = kSawsquareThin;
            e[i].baseFrequency = 261.63f * float(i + 1);
            e[i].level = &level[i];
        }
        v.startSources(2, e, kRate, &bend, nullptr);
    }

    void render()
    {
        AudioBlock* outs[2] = {&blocks[0], &blocks[1]};
        float gains[2] = {1.0f, 1.0f}, previous[2] = {1.0f, 1.0f};
        for (AudioBlock& b : blocks)
            b.frameCount = 128;
        voice->render(outs, 0, gains, previous);
    }

    ModSource* shaperFeedPointers[6][2] = {};
};

void twoLayerVoice(benchmark::State& state, bool shaped, double targetPercent)
{
    TwoLayerVoice v(shaped);
    int blocks = 0;
    long made = 0;
    for (auto _ : state) {
        if (++blocks % 2000 == 0)
            v.start();
        const long before = benchAllocations.load();
        v.render();
        made += benchAllocations.load() - before;
        benchmark::DoNotOptimize(v.blocks[0].samples);
    }
    state.counters["allocations"] = double(made);
    if (made != 0)
        state.SkipWithError("the voice allocated while rendering");
    reportBudget(state, kBlockBudgetSeconds * 1e9 * targetPercent / 100.0);
}

} // namespace

// Two layer elements without an insert. Target: 2 % of the block budget.
static void BM_TwoLayerVoice(benchmark::State& state)
{
    twoLayerVoice(state, false, 2.0);
}
BENCHMARK(BM_TwoLayerVoice);

// The same with the shaper insert on both elements. Target: 0.5 % more.
static void BM_TwoLayerVoiceWithShaperInserts(benchmark::State& state)
{
    twoLayerVoice(state, true, 2.5);
}
BENCHMARK(BM_TwoLayerVoiceWithShaperInserts);
