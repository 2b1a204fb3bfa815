#pragma once
// One voice of a part: everything that sounds for one played key. Up to four
// elements (the layers of the patch) each play one sound source (a sample
// voice, a layer oscillator or a stereo noise source, or a source the owner
// attaches) with optional FM and ring modulators, amp and filter envelopes, a
// filter kernel, an insert stage, level, gain and pan. The voice also owns an
// LFO and a modulation envelope whose values it publishes to the part's
// modulation matrix, a note stack for legato playing and glides, and a fade.
// It renders 128 frames at a time into one stereo block per element.
//
// Everything runs on the owner's audio thread; nothing is allocated after
// construction. Every parameter is read from a ModSource feed for this voice.
#include "AudioBlock.h"
#include "BlockKernel.h"
#include "BlockKernelStage.h"
#include "HugePageArena.h"
#include "LayerEnvelope.h"
#include "LayerOscillator.h"
#include "Lfo.h"
#include "ModOutput.h"
#include "NoiseTableOscillator.h"
#include "SampleVoice.h"
#include "StereoNoiseSource.h"
#include "VoiceBase.h"
#include "WavetableOscillator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class LayerZoneFinder;
class StoredEnvelope;
class TSSC;
class TuningTable;
struct WaveformBundleList;

// The part engine's insert record as the voice reads it.
struct VoiceInsertSetting {
    int32_t on = 0;       // 0 skips the insert
    int32_t type = 0;     // type / 6 + 1 and type % 6 + 1 select the stage's shape
    int32_t position = 0; // 0 before the filter, 1 after it, 2 after the pan
    float mode = 0.0f;
};

// The settings of start, one array entry per element.
struct SynthVoiceStart {
    ModSource* const* cutoffSources = nullptr;
    int32_t elementCount = 0;
    SoundGenerator* const* sources = nullptr;
    const float* gains = nullptr;
    ModSource* const* coarseSources = nullptr;
    int32_t startDelay = 0;
    VoiceSourcePool* pool = nullptr;
    void* const* companions = nullptr;
    const float* glideStartFrequencies = nullptr;
    const int32_t* glideLengths = nullptr; // frames
    ModSource* const* panSources = nullptr;
    ModSource* modEnvelopeDepth = nullptr;
};

// The settings of startModulators, one array entry per element.
struct SynthVoiceModulators {
    const float* fineRanges = nullptr; // semitones
    StoredEnvelope* const* ampEnvelopes = nullptr;
    StoredEnvelope* const* filterEnvelopes = nullptr;
    StoredEnvelope* modEnvelope = nullptr;
    float tempo = 120.0f;
    float sampleRate = 44100.0f;
    float modSpeedKnob = -1.0f;
    ModOutput* modEnvelopeOutput = nullptr;
    ModOutput* const* ampOutputs = nullptr;
    ModOutput* const* filterOutputs = nullptr;
    const int32_t* publishFlags = nullptr;
    ModOutput* lfoOutput = nullptr;
    const Lfo* templateLfo = nullptr;
    const float* ampSpeeds = nullptr;
    const float* filterSpeeds = nullptr;
    const float* thirdSpeeds = nullptr;
};

// The source settings of one element for startSources.
struct SynthElementSource {
    int32_t kind = 0; // 1, 5 layer oscillator; 2 noise; 3 sample voice; else none of the voice's own
    // The layer oscillator.
    int32_t layerKind = 0;
    const LayerBundleLists* bundleLists = nullptr;
    int32_t fadeMode = 0;
    float phase = 0.0f, coherence = 1.0f, drift = 0.0f, driftDepth = 0.0f, glide = 0.05f;
    const float* organSettings = nullptr;
    float baseFrequency = 440.0f;
    // FM and ring modulators: kind 0 none.
    int32_t fmKind = 0, fmRatioMode = 1;
    ModSource* fmFrequency = nullptr;
    ModSource* fmDepth = nullptr;
    const WaveformBundleList* fmBundles = nullptr;
    int32_t ringKind = 0, ringRatioMode = 1;
    ModSource* ringFrequency = nullptr;
    ModSource* ringDepth = nullptr;
    const WaveformBundleList* ringBundles = nullptr;
    ModSource* fine = nullptr;
    ModSource* control0 = nullptr;
    ModSource* control1 = nullptr;
    ModSource* control2 = nullptr;
    int32_t control1Integer = 0, control2Integer = 0;
    ModSource* level = nullptr;
    const float* settings = nullptr; // the partial-set configuration
    ModSource* mix = nullptr;
    float fmScale = 1.0f;
    float ringGain = 1.0f;
};

// The detailed source settings of configureSource.
struct SynthSourceDetails {
    // Layer oscillator (kinds 1, 5): the grain ensemble (null inputs: none)
    // and the five unison references (null: none).
    ModSource* const* ensembleInputs = nullptr;
    int32_t positionMode = 0;
    int32_t octaveMode = 2;
    int32_t grainVariant = 0;
    ModSource* ensembleLevel = nullptr;
    ModSource* const* unisonSources = nullptr;
    // Sample voice (kind 3): the arguments of its start.
    SampleFileSpigot* sample = nullptr;
    const void* sublayerData = nullptr;
    int32_t pitchMode = 2;
    float frequency = 440.0f;
    float sampleRate = 44100.0f;
    int32_t alternateData = 0;
    const VoiceSampleChoice* entry = nullptr;
    int32_t releaseFollowsPitch = 0;
    const float* partialSetConfig = nullptr;
    LayerZoneFinder* releaseSources = nullptr;
    int32_t note = 60;
    int32_t velocity = 100;
    int32_t generatorsOn = 0;
    const float* organSettings = nullptr;
    int32_t retrigger = 1;
    TSSC* wheels = nullptr;
};

// Voices are the bulk of an instance's memory: they come from the huge-page
// arena, which a new instance faults in 2 MB at a time.
class SynthVoice : public VoiceBase, public hugepages::FromArena {
public:
    static constexpr int kNoteStackCapacity = 128;

    struct NoteStackEntry {
        float frequency[kElements];
        int32_t key;
        int32_t heldByPedal;
        int32_t keyValue;
    };

    // buildSampleVoices false leaves the elements' sample voices unbuilt
    // until buildSampleVoice (an owner whose sounds mostly play no sample).
    // Only the first ownElements elements get a layer oscillator and a noise
    // source of their own (an owner that starts fewer elements); a later
    // element given either kind plays nothing.
    explicit SynthVoice(int voiceIndex, bool buildSampleVoices = true, int ownElements = kElements);
    ~SynthVoice() override;

    void reset() override;
    int currentKey() override;

    // ---- starting a note: start first, then the modulators and sources
    virtual void start(int32_t* activeFlags, int note, ModSource* const* resonanceSources, float gainScale,
                       float sampleRate, const SynthVoiceStart& settings);
    virtual void startModulators(const SynthVoiceModulators& m);
    virtual void startSources(int count, const SynthElementSource* elements, float sampleRate, ModSource* bend,
                              const TuningTable* tuning);
    void configureSource(int element, const SynthSourceDetails& details);
    // Ring shapes 0, 1, 2 then FM shapes 0, 1, 2; four feeds each.
    void setModulatorShapes(ModSource* const* ring0, ModSource* const* ring1, ModSource* const* ring2,
                            ModSource* const* fm0, ModSource* const* fm1, ModSource* const* fm2);
    // params: six arrays of four feeds.
    void setInserts(int count, const VoiceInsertSetting* const* records, ModSource* const* const* params);
    void setFilterRecords(int count, BlockKernelParams* const* records, ModSource* const* cutoffs,
                          ModSource* const* resonances, const float* cutoffScales, float sampleRate);
    void startSimple(const int32_t* activeFlags, SoundGenerator* const* sources, void* const* companions,
                     VoiceSourcePool* pool, int startDelay, int count, int note);

    // ---- playing
    // One block: -1 while the start delay runs, 0 while sounding, 1 finished.
    int render(AudioBlock* const* outputs, int mixDown, const float* newGains, float* previousGains) override;
    bool overwritesOutputs(int frames) const override;
    SplitFilter beginSplitRender(AudioBlock* const* outputs, int mixDown, const float* newGains,
                                 float* previousGains) override;
    int endSplitRender(AudioBlock* const* outputs, int mixDown) override;
    // The lines of this voice's next block beyond its front: the envelopes'
    // segment tables, the sources, the filter kernels (see render).
    void prefetchBlock() const override;
    void prefetchDamperSweep() const override
    {
        VoiceBase::prefetchDamperSweep();
        __builtin_prefetch(&noteCount);
        __builtin_prefetch(&noteStack[0].heldByPedal);
    }
    // The front of another voice of this kind (its block-rate members and
    // the hot members of its first two elements' envelopes).
    void prefetchFront(const VoiceBase* voice) const;

protected:
    // What render returns once the front has run and the back is to follow.
    static constexpr int kPassGoesOn = 2;
    // A pass between its front and its back: the frames, the start delay it
    // used, the envelope modes, and the element whose filter ran between the
    // two (-1 none).
    struct Pass {
        int32_t frames = 0;
        int32_t delayed = 0;
        int32_t mode = 0;
        int32_t releaseFrame = -1;
        int32_t releaseMode = 0;
        int32_t filteredElement = -1;
    };
    // The element whose filter a split render may run between the front and
    // the back, or -1 when the render cannot split (see beginSplitRender).
    int filterAheadElement(AudioBlock* const* outputs, int mixDown) const;
    // The front and that element's processing up to its filter; an empty
    // split when the front ended the pass.
    SplitFilter renderAhead(int element, AudioBlock* const* outputs, int mixDown, const float* newGains,
                            float* previousGains);
    // render in two: the front (start delay, modulation, sources, the
    // layers' mix-down) fills the pass and returns kPassGoesOn, or returns
    // render's result; the back (the element loop, its filters but the
    // pass's filtered element's, and the fade) ends the pass.
    int renderFront(AudioBlock* const* outputs, int mixDown, const float* newGains, float* previousGains,
                    Pass& pass);
    int renderBack(AudioBlock* const* outputs, int mixDown, const Pass& pass);

public:
    virtual void processElement(int element, float* left, float* right, int frames);
    void updateModulation(int mode, int frames, int initialising, int mixDown);
    void applyInsert(int element, int position, float* left, float* right, int frames);
    void setNoteRatio(float ratio);
    void setKey(int newKey, int newKeyValue);
    void setEnvelopeDepths(const float* ampDepths, const float* filterAmounts, ModSource* const* amountSources,
                           const int32_t* invertFlags, float modDepth, float modSpeedKnob, const float* ampSpeeds,
                           const float* filterSpeeds, const float* thirdSpeeds);
    void setEnvelopeSpeeds(const float* ampSpeeds, const float* filterSpeeds, const float* ampTempos,
                           const float* filterTempos, const float* thirdSpeeds, float modSpeed, float modTempo,
                           const float* thirdTempos);
    void setAmpEnvelope(int element, StoredEnvelope& envelope);
    void setFilterEnvelope(int element, StoredEnvelope& envelope);
    void setModEnvelope(StoredEnvelope& envelope);
    void setLfo(float amplitude, float hz);
    void retriggerLfo(float phase);
    void scaleElementGains(float factor);
    static float pitchRatio(float coarse, float fine, float range, float bend);
    static float bendSemitones(float value) { return (value - 0.5f) * 48.0f; }

    // ---- note stack, sustain, release
    // False (nothing changed) when the stack is full.
    bool pushNote(int newKey, const float* frequencies, const int32_t* glideLengths, int newKeyValue, int retrigger);
    int removeNote(int oldKey, const int32_t* glideLengths, int retrigger);
    // 1 pedal down, 2 down unless an active source sustains, 0 up.
    void setSustain(int value);
    int isNoteStackEmpty() const { return noteCount == 0; }
    int isNoteHeld() const;
    int getNote() const { return note; }
    // 0: release fast now; n > 0: fade out over n frames. 1 when it changed the state.
    int release(int frames);
    virtual void setLatched(int flag) { latched = flag; }
    virtual int isLatched() { return latched; }

    // The value of a feed for this voice, clamped to 0..1 (0 without one);
    // modFeedValueForVoice's arithmetic, inline: a block asks it of a dozen
    // feeds a voice.
    float feedValue(const ModSource* feed) const
    {
        if (!feed)
            return 0.0f;
        const float voiceTerm =
            voiceIndex >= 0 && voiceIndex < kModVoiceCount ? feed->voiceSum[voiceIndex] : feed->lastVoiceSum;
        return clamp01(feed->base + feed->globalSum + voiceTerm);
    }

    // Main thread, before a note can play a sample on the element: builds
    // its sample voice (nothing until then when the owner asked for it: a
    // sample voice writes dozens of pages, its readers' buffers, as it is
    // made). Once per element; the audio thread only asks whether it is
    // built, and an element whose sample voice is not plays nothing.
    void buildSampleVoice(int element);
    bool sampleVoiceBuilt(int element) const
    {
        return element >= 0 && element < kElements &&
               sampleVoiceBuilt_[element].load(std::memory_order_acquire) != 0;
    }
    // Only once built.
    SampleVoice& sampleVoice(int element)
    {
        return *sampleVoices_[element];
    }
    const SampleVoice& sampleVoice(int element) const
    {
        return *sampleVoices_[element];
    }
    int32_t silent = 0;
    float masterPitch = 1.0f;
    int32_t pitchChanged = 0;
    float elementPitch[kElements] = {1.0f, 1.0f, 1.0f, 1.0f};
    float elementGain[kElements] = {};
    ModSource* bend = nullptr;
    uint8_t filterEnvelopeOn[kElements] = {};
    float glideRatio[kElements] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t glideFrames[kElements] = {-1, -1, -1, -1};
    ModSource* panSource[kElements] = {};
    // Main thread, before a note can play a filter on the element: builds its
    // kernel for the rate (nothing until then: a kernel holds dozens of
    // filters and effect units, and most parts never switch a filter on).
    // Once per element; the audio thread only asks whether it is built.
    void buildKernel(int element, float sampleRate);
    bool kernelBuilt(int element) const
    {
        return element >= 0 && element < kElements && kernelBuilt_[element].load(std::memory_order_acquire) != 0;
    }
    // Only once built.
    BlockKernel& kernel(int element) { return *kernels_[element]; }
    ModSource* cutoffSource[kElements] = {};
    ModSource* coarseSource[kElements] = {};
    ModSource* fineSource[kElements] = {};
    float fineRange[kElements] = {};
    ModOutput* ampEnvelopeOutput[kElements] = {};
    ModOutput* lfoOutput = nullptr;
    ModOutput* modEnvelopeOutput = nullptr;
    ModSource* control0Source[kElements] = {};
    ModSource* control1Source[kElements] = {};
    ModSource* control2Source[kElements] = {};
    ModSource* mixSource[kElements] = {};
    ModSource* levelSource[kElements] = {};
    SlewRamp control2Ramp[kElements];
    SlewRamp panRamp[kElements];
    SlewRamp levelRamp[kElements];
    const VoiceInsertSetting* insertSetting[kElements] = {};
    // The element's own oscillator and noise source: only for the first
    // ownElements elements.
    bool hasOwnSources(int element) const { return element >= 0 && element < ownElements_; }
    LayerOscillator& layerOscillator(int element)
    {
        return reinterpret_cast<LayerOscillator*>(oscillatorRoom_)[element];
    }
    const LayerOscillator& layerOscillator(int element) const
    {
        return reinterpret_cast<const LayerOscillator*>(oscillatorRoom_)[element];
    }
    StereoNoiseSource& noiseSource(int element) { return reinterpret_cast<StereoNoiseSource*>(noiseRoom_)[element]; }
    SoundGenerator* ringOscillator[kElements] = {};
    int32_t noteCount = 0;
    int32_t latched = 0;
    int32_t voiceIndex = 0;
    float sampleRate = 44100.0f;
    int32_t framesRendered = 0;
    // The envelope mode of the last rendered block (0 held, 1 release, 2 fast release).
    int32_t lastMode = 0;

private:
    // The members above and these are what every block reads: together, on
    // a few cache lines at the front of the voice, apart from the large
    // envelopes, oscillators, stages and buffers below.
    // The finished flag of the last frame of each element's amp envelope, as last rendered.
    int ampFinishedLast[kElements] = {};
    std::atomic<int32_t> kernelBuilt_[kElements] = {};
    std::atomic<int32_t> sampleVoiceBuilt_[kElements] = {};
    int32_t ownElements_ = kElements;
    // Built apart, each when first needed (null until then): the block work
    // of a voice then stays on a few pages of its own.
    SampleVoice* sampleVoices_[kElements] = {};
    BlockKernel* kernels_[kElements] = {};

public:
    // Read only by elements with a filter (filterRecord to filterEnvelopeOutput)
    // or with FM or ring modulation (baseFrequency to ringDepthRamp), or
    // while gliding.
    BlockKernelParams* filterRecord[kElements] = {};
    float cutoffScale[kElements] = {1.0f, 1.0f, 1.0f, 1.0f};
    ModSource* resonanceSource[kElements] = {};
    float filterEnvelopeAmount[kElements] = {};
    ModSource* filterEnvelopeAmountSource[kElements] = {};
    int32_t filterEnvelopeInvert[kElements] = {};
    int32_t filterEnvelopePublish[kElements] = {};
    ModOutput* filterEnvelopeOutput[kElements] = {};
    float baseFrequency[kElements] = {};
    ModSource* fmDepthSource[kElements] = {};
    ModSource* fmFrequencySource[kElements] = {};
    ModSource* ringDepthSource[kElements] = {};
    ModSource* ringFrequencySource[kElements] = {};
    int32_t fmRatioMode[kElements] = {};
    int32_t ringRatioMode[kElements] = {};
    float fmScale[kElements] = {1.0f, 1.0f, 1.0f, 1.0f};
    float ringGain[kElements] = {1.0f, 1.0f, 1.0f, 1.0f};
    SlewRamp ringDepthRamp[kElements];
    float glideStep[kElements] = {};
    ModSource* modEnvelopeDepth = nullptr;
    NoteStackEntry noteStack[kNoteStackCapacity];
    LayerEnvelope ampEnvelope[kElements];
    LayerEnvelope filterEnvelope[kElements];
    LayerEnvelope modEnvelope;
    Lfo lfo;
    ModSource* insertParameter[6][kElements] = {};
    BlockKernelStage insertLeft[kElements];
    BlockKernelStage insertRight[kElements];
    ModSource* ringShape[3][kElements] = {};
    ModSource* fmShape[3][kElements] = {};
    NoiseTableOscillator fmNoiseOscillators[kElements];
    WavetableOscillator fmOscillators[kElements];
    NoiseTableOscillator ringNoiseOscillators[kElements];
    WavetableOscillator ringOscillators[kElements];
    float fmBuffer[kElements][kAudioBlockFrames];
    float ringBuffer[kElements][kAudioBlockFrames];

private:
    // The modulator of an FM or ring kind, started at f0.
    SoundGenerator* startModulator(int element, bool ring, int kind, float f0, const WaveformBundleList* bundles);
    // Renders a modulator into buffer: gate 0, factors from its settings, the three shape controls.
    void renderModulator(int element, SoundGenerator* modulator, ModSource* (*shapes)[kElements], float* buffer,
                         int frames);
    void setGlide(int element, float oldFrequency, float newFrequency, int32_t length);
    void restartEnvelopes(int element);
    // The removal of removeNote without the pedal test.
    int removeEntry(int oldKey, const int32_t* glideLengths, int retrigger);

    // The pass a split render holds between its two steps.
    Pass pass_;
    float modulatorRight[kAudioBlockFrames];
    alignas(LayerOscillator) unsigned char oscillatorRoom_[kElements * sizeof(LayerOscillator)];
    alignas(StereoNoiseSource) unsigned char noiseRoom_[kElements * sizeof(StereoNoiseSource)];
};
