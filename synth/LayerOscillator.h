#pragma once
// The oscillator of a synth layer: a wavetable oscillator that owns 48 more
// (its sub-oscillators, started lazily per note; raw room until the owner's
// main thread builds them for a sound that plays them) and, depending on the
// layer's settings, replaces or completes its own output with one of the
// generators that play through that bank: the drawbar organ, the unison stack,
// the four-voice partial set or the grain ensemble.
//
// The partial-set configuration of a note is the base's settings pointer and
// its mix the base's mix value; the voice sets both after configure.
#include "GrainEnsembleRenderer.h"
#include "PartialBank.h"
#include "PartialSet.h"
#include "TonewheelRenderer.h"
#include "UnisonStack.h"
#include "WavetableOscillator.h"

#include <atomic>
#include <cstdint>

class TuningTable;
struct ModSource;
struct WaveformBundleList;

// The bundle lists of a layer: list 0 is the layer's own, lists 1..4 serve
// the partial-set voices.
struct LayerBundleLists {
    static constexpr int kMaxLists = 5;
    int32_t count = 0;
    const WaveformBundleList* lists[kMaxLists] = {};
};

class LayerOscillator : public WavetableOscillator, public PartialBank {
public:
    static constexpr int kSubs = PartialBank::kPartialCount;
    enum Mode : int32_t { kModeNone = 0, kModeSetUp = 1, kModeEnsemble = 2, kModePartialSet = 3, kModeOrgan = 4 };
    enum UnisonSource { kVoiceCount = 0, kSpread = 1, kSpreadRange = 2, kWidth = 3, kOctave = 4 };

    LayerOscillator();
    ~LayerOscillator() override;

    // The ensemble renders on its own terms; every other mode reads the
    // table over the whole block first and works on it in place.
    bool fillsEveryFrame() const override { return !(ensembleOn && generatorsOn); }
    void render(float* left, float* right, int count, int useFm, const float* fm, float morph, float shape,
                float sync) override;

    virtual void configure(int kind, const LayerBundleLists* lists, int fadeMode, const float* partialSetConfig,
                           int generatorsOn, float hz, float rate, float startPhase, float coherence, float drift,
                           float driftDepth, float glideAmount, const float* organSettingsValues, int retrigger,
                           const TuningTable* tuning);
    // With inputs (E1..E11 at 0..10) the grain ensemble plays this note; the
    // answer is the ensemble's set-up result. Without, value comes back unchanged.
    float setUpEnsemble(ModSource* const* inputs, int positionMode, int voice, int octaveMode, int variant,
                        ModSource* levelSource, float value);

    // ---- PartialBank: partials are the sub-oscillators
    void restartPartial(int partial, int fadeType, int flag, int layer, float fraction) override;
    float partialPosition(int partial) override;
    void setPartialFrequency(int partial, float hz) override;
    int renderPartial(int partial, AudioBlock* block, int frames, int perSampleFlag, const float* perSampleValues,
                      int add, int layer) override;
    float baseFrequency() override { return frequency; }
    float sampleRate() override { return SoundGenerator::sampleRate; }

    float subFrequency = 440.0f;
    float subSampleRate = 44100.0f;
    int32_t subKind = 0;
    const LayerBundleLists* bundleLists = nullptr;
    float subPhase = 0.0f;
    int32_t subFadeMode = 2;
    float subGlide = 0.05f, subDrift = 0.0f;
    float lastMorph = 0.0f, lastShape = 0.0f, lastSync = 1.0f;
    ModSource* modSources[5] = {};
    // Main thread, before a note can play grains: builds the grain ensemble
    // (nothing until then, as even its constructor writes a page; it lives
    // apart from the oscillator, whose block work stays on few pages). Once.
    void buildEnsemble();
    bool ensembleBuilt() const { return ensembleBuilt_.load(std::memory_order_acquire) != 0; }
    GrainEnsembleRenderer& ensemble() { return *ensemble_; }
    int32_t ensembleOn = 0;
    // The grains of the ensemble as the editor draws them; inactive while the
    // ensemble does not play this note. Only while the voice is not rendering.
    void copyGrainPicture(GrainPicture& out) const;
    ModSource* ensembleLevelSource = nullptr;
    // What every block reads, beside the oscillator's own members: ahead of
    // the partial set, the unison stack and the organ, which are large.
    int32_t partialOverride = 0;
    float lastMainLevel = -1.0f;
    const float* organSettings = nullptr;
    int32_t mode = kModeNone;
    int32_t generatorsOn = 0;
    PartialSet partialSet;
    UnisonStack unison;
    TonewheelRenderer organ;
    // Main thread, before a note can play through the bank (unison, harmony
    // voices, grains, the organ): builds the sub-oscillators. Once. Until
    // then the bank's partials are silent.
    void buildSubs();
    bool subsBuilt() const { return subsBuilt_.load(std::memory_order_acquire) != 0; }
    // Only once built.
    WavetableOscillator& sub(int i) { return subs_[i]; }
    int32_t subStarted[kSubs] = {};

private:
    // A frequency the generators set before the partial's first render of the
    // note; applied after its start (0: none).
    float pendingFrequency[kSubs] = {};
    AudioBlock scratch;
    std::atomic<int32_t> ensembleBuilt_{0};
    std::atomic<int32_t> subsBuilt_{0};
    // Built apart, once each (null until then).
    WavetableOscillator* subs_ = nullptr;
    GrainEnsembleRenderer* ensemble_ = nullptr;
};
