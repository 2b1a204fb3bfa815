// Voices of a part: the sample voice over four streamed sublayers, the
// tonewheel stream set with every key in use, and the layered-synth voice on
// four layer oscillators (one voice, and 64 of them).
#include "BlockKernel.h"
#include "LayerZoneFinder.h"
#include "ModOutput.h"
#include "SampleFileSpigot.h"
#include "SampleVoice.h"
#include "SimpleString.h"
#include "StoredEnvelope.h"
#include "SynthVoice.h"
#include "TSSC.h"
#include "TuningTable.h"
#include "ValueText.h"
#include "WavetableSets.h"

#include "../dsp/BenchBudget.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

// The targets are shares of one 128-frame block's 2.9 ms (see BenchBudget.h).
namespace {

constexpr float kRate = 44100.0f;

void label(benchmark::State& state, double percent) {
    reportBudget(state, kBlockBudgetSeconds * 1e9 * percent / 100.0);
}

// A looped tap of a few seconds of a slightly inharmonic tone, as a sample
// of a library would be.
std::unique_ptr<SampleFileSpigot> loopedTap(int rootNote, int frames) {
    std::vector<float> v(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k)
        v[static_cast<size_t>(k)] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * k / 100.0) +
                                                       0.1 * std::sin(2.0 * M_PI * k / 33.1));
    auto tap = std::make_unique<SampleFileSpigot>();
    tap->setFromFloats(v.data(), 0, frames, 1000, frames - 1, 440.0f, kRate, rootNote);
    return tap;
}

class WheelSources : public LayerZoneFinder {
public:
    WheelSources() : name_("Wheels") {
        for (int n = 0; n < 128; ++n)
            taps_.push_back(loopedTap(n, 20000));
    }
    SampleFileSpigot* findZones(int key, int, int, int*, SampleChoiceList*, int, int, int, int) override {
        return key >= 0 && key < 128 ? taps_[static_cast<size_t>(key)].get() : nullptr;
    }
    const SimpleString& sourceName() const override { return name_; }

private:
    SimpleString name_;
    std::vector<std::unique_ptr<SampleFileSpigot>> taps_;
};

} // namespace

// Four streamed sublayers at the note's pitch. Target: 0.5 % of the block budget.
static void BM_SampleVoiceFourSublayers(benchmark::State& state) {
    std::unique_ptr<SampleFileSpigot> taps[4];
    VoiceSampleChoice entry;
    for (int i = 0; i < 4; ++i) {
        taps[i] = loopedTap(60 + i, 200000);
        entry.slots[i] = {taps[i].get(), nullptr, 0.5f, 0.0f, 0.75f};
    }
    auto voice = std::make_unique<SampleVoice>();
    voice->start(nullptr, nullptr, 2, 0, 2, noteToFrequencyAt(64, 440.0f), kRate, 0, &entry, 0, nullptr, nullptr, 64,
                 100, 0, nullptr, 1, nullptr);
    voice->setFrequency(voice->frequency);
    float left[128], right[128];
    for (auto _ : state) {
        voice->render(left, right, 128, 0, nullptr, 0.0f, 0.0f, 0.0f);
        benchmark::DoNotOptimize(left);
    }
    label(state, 0.5);
}
BENCHMARK(BM_SampleVoiceFourSublayers);

// One block of all 91 wheels. Target: 10 % of the block budget.
static void BM_TsscAdvanceAll91(benchmark::State& state) {
    auto sources = std::make_unique<WheelSources>();
    TuningTable table;
    table.setEqualTemperament();
    auto set = std::make_unique<TSSC>();
    set->load(sources.get(), &table, kRate);
    for (unsigned k = 0; k < TSSC::kKeys; ++k)
        set->fetchKeyBlock(k);
    for (auto _ : state)
        benchmark::DoNotOptimize(set->advAll(128));
    label(state, 10.0);
}
BENCHMARK(BM_TsscAdvanceAll91);

namespace {

// A voice of four layer-oscillator elements with amp and filter envelopes, an
// LFO and a modulation envelope, each element through its own kernel.
struct FourOscillatorVoice {
    std::unique_ptr<SynthVoice> voice;
    ModSource level[4], pan[4], coarse[4], fine[4], sync[4], cutoff[4], resonance[4], bend;
    StoredEnvelope amp[4], filter[4], mod;
    BlockKernelParams params[4];
    ModOutput lfoOut, modOut, ampOut[4], filterOut[4];
    Lfo shape;
    AudioBlock blocks[4];

    FourOscillatorVoice(int index, int kernelType) : voice(std::make_unique<SynthVoice>(index)) {
        bend.base = 0.5f;
        for (int i = 0; i < 4; ++i) {
            level[i].base = 0.5f;
            pan[i].base = 0.2f + 0.2f * i;
            coarse[i].base = 0.5f;
            fine[i].base = 0.5f + 0.01f * i;
            cutoff[i].base = 0.6f;
            resonance[i].base = 0.3f;
            resetParameters(params[i]);
            params[i].typeA = kernelType;
            filter[i].enabled = 1;
        }
        shape.setFrequency(3.0f);
        start();
    }

    void start() {
        SynthVoice& v = *voice;
        // Built as a part builds a voice whose layers' filters are on.
        for (int i = 0; i < 4; ++i)
            v.buildKernel(i, kRate);
        v.reset();
        v.setKey(60, 0);
        int32_t flags[4] = {1, 1, 1, 1};
        SoundGenerator* sources[4];
        ModSource* coarseFeeds[4], *panFeeds[4], *cutoffFeeds[4], *resonanceFeeds[4];
        float gains[4] = {0.7f, 0.7f, 0.7f, 0.7f};
        BlockKernelParams* records[4];
        float scales[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (int i = 0; i < 4; ++i) {
            sources[i] = &v.layerOscillator(i);
            coarseFeeds[i] = &coarse[i];
            panFeeds[i] = &pan[i];
            cutoffFeeds[i] = &cutoff[i];
            resonanceFeeds[i] = &resonance[i];
            records[i] = &params[i];
        }
        SynthVoiceStart s;
        s.elementCount = 4;
        s.sources = sources;
        s.gains = gains;
        s.coarseSources = coarseFeeds;
        s.panSources = panFeeds;
        s.cutoffSources = cutoffFeeds;
        v.start(flags, 60, resonanceFeeds, 1.0f, kRate, s);
        v.setFilterRecords(4, records, cutoffFeeds, resonanceFeeds, scales, kRate);
        StoredEnvelope* ampEnvelopes[4] = {&amp[0], &amp[1], &amp[2], &amp[3]};
        StoredEnvelope* filterEnvelopes[4] = {&filter[0], &filter[1], &filter[2], &filter[3]};
        ModOutput* ampOutputs[4] = {&ampOut[0], &ampOut[1], &ampOut[2], &ampOut[3]};
        ModOutput* filterOutputs[4] = {&filterOut[0], &filterOut[1], &filterOut[2], &filterOut[3]};
        int32_t publish[4] = {1, 1, 1, 1};
        float ranges[4] = {2.0f, 2.0f, 2.0f, 2.0f};
        SynthVoiceModulators m;
        m.fineRanges = ranges;
        m.ampEnvelopes = ampEnvelopes;
        m.filterEnvelopes = filterEnvelopes;
        m.modEnvelope = &mod;
        m.modEnvelopeOutput = &modOut;
        m.ampOutputs = ampOutputs;
        m.filterOutputs = filterOutputs;
        m.publishFlags = publish;
        m.lfoOutput = &lfoOut;
        m.templateLfo = &shape;
        m.sampleRate = kRate;
        v.startModulators(m);
        float amounts[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        float depths[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        v.setEnvelopeDepths(depths, amounts, nullptr, nullptr, 0.5f, -1.0f, nullptr, nullptr, nullptr);
        SynthElementSource e[4];
        for (int i = 0; i < 4; ++i) {
            e[i].kind = 1;
            e[i].layerKind = i % 2 ? kSawsquareFat : kSawsquareThin;
            e[i].baseFrequency = 523.25f * (1.0f + 0.5f * i);
            e[i].level = &level[i];
            e[i].fine = &fine[i];
            e[i].control2 = &sync[i];
        }
        v.startSources(4, e, kRate, &bend, nullptr);
    }

    void render() {
        AudioBlock* outs[4] = {&blocks[0], &blocks[1], &blocks[2], &blocks[3]};
        float gains[4] = {1.0f, 1.0f, 1.0f, 1.0f}, previous[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (AudioBlock& b : blocks)
            b.frameCount = 128;
        voice->render(outs, 0, gains, previous);
    }
};

void voiceBenchmark(benchmark::State& state, int kernelType, double target) {
    FourOscillatorVoice v(0, kernelType);
    int blocks = 0;
    for (auto _ : state) {
        if (++blocks % 2000 == 0)
            v.start();
        v.render();
        benchmark::DoNotOptimize(v.blocks[0].samples);
    }
    label(state, target);
}

} // namespace

// Four layer oscillators with envelopes, an LFO and low-pass biquad kernels.
// Target: 0.7 % of the block budget.
static void BM_SynthVoiceFourOscillators(benchmark::State& state) {
    voiceBenchmark(state, 6, 0.7);
}
BENCHMARK(BM_SynthVoiceFourOscillators);

// The same voice through the kernel's synth-filter type. Target: 2 % of the block budget.
static void BM_SynthVoiceFourOscillatorsSynthFilter(benchmark::State& state) {
    voiceBenchmark(state, 31, 2.0);
}
BENCHMARK(BM_SynthVoiceFourOscillatorsSynthFilter);

// 64 such voices (low-pass biquad kernels), printed as a share of the block budget.
static void BM_SynthVoices64(benchmark::State& state) {
    std::vector<std::unique_ptr<FourOscillatorVoice>> voices;
    for (int i = 0; i < 64; ++i)
        voices.push_back(std::make_unique<FourOscillatorVoice>(i, 6));
    int blocks = 0;
    for (auto _ : state) {
        const bool restart = ++blocks % 2000 == 0;
        for (auto& v : voices) {
            if (restart)
                v->start();
            v->render();
        }
        benchmark::DoNotOptimize(voices[0]->blocks[0].samples);
    }
    label(state, 64 * 0.7);
}
BENCHMARK(BM_SynthVoices64);
