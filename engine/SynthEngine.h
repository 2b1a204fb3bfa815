#pragma once
// The engine of one part: its two synth layers, its modulation outputs and
// feeds with the table that routes them, its voice pools, its two part effect
// racks, its modulation envelopes, its tuning and the per-part state that the
// render path, the parameter code and the patch readers share.
//
// The class is abstract: the layered synth and the product's engine derive
// from it and supply rendering, the audio-side application of changes, item
// paths and the loader callback. It is built and torn down on the main thread
// while nothing renders; everything the audio thread will use is made here,
// never while playing. A construction that fails part-way destroys what it
// built, in reverse order.
//
// Members are listed in the order the constructor makes them; the teardown
// order differs where the destructor says so.
#include "BlockStream.h"
#include "CustomControlsEngine.h"
#include "GainRamp.h"
#include "GrowableArray.h"
#include "LibraryItemRef.h"
#include "ModOutput.h"
#include "ParameterTextSource.h"
#include "PartParameterNames.h"
#include "SoundSourceLoadTarget.h"
#include "SynthEngineParamBlock.h"

#include <cstdint>
#include <memory>

class BipolarFilterUnit;
class DepthEnvelope;
class EffectsRack;
class LadderFilter;
class ModSourceTable;
class MorphGroupSet;
class MotionRecorder;
class SingleDataBackgroundLoadManager;
class StoredEnvelope;
class StringList;
class SynthLayer;
class ThinRule;
class TuningTable;
class VoiceBase;
class VoicePool;
class WaveBank;
struct BlockKernelParams;
struct ControllerSources;
struct PartLfo;

class SynthEngine : public CustomControlsEngine,
                    public SynthEngineParamBlock,
                    public ItemPathResolver,
                    public ParameterTextSource,
                    public SoundSourceLoadTarget,
                    public PartEngineView {
public:
    static constexpr int kLayerCount = 2;
    static constexpr int kLfoCount = 8;
    static constexpr int kModEnvelopeCount = 6;
    static constexpr int kGroupASources = 14;
    static constexpr int kGroupBSources = 16;
    static constexpr int kRackUnitTargets = 60;  // slot x 15 + unit parameter
    static constexpr int kUnitParameters = 15;
    static constexpr int kVoicePools = 5;
    static constexpr int kRenderBlocks = 9;
    static constexpr int kGainRamps = 5;
    static constexpr int kIndexedValues = 4;
    static constexpr uint32_t kDefaultLoadMode = 0xdfffffffu;

    // Places of group A's records.
    enum GroupA {
        kSceneSelector = 0, kDualSource, kThreeStep, kFourStep, kVelocity, kKey, kConstant, kBipolarConstant,
        kModEnvelope1 // .. kModEnvelope1 + 5
    };
    // Places of group B's records.
    enum GroupB {
        kBias1 = 0, // .. kBias1 + 7
        kAlternate = 8, kAlternateUnipolar, kRandom, kRandom2, kRandom3, kRandom4, kRandomUnipolar, kSpare
    };
    // The run of five feeds at the head of the engine's own feeds.
    enum RunOfFive { kDualSourceA = 0, kDualSourceB, kDualCrossfade, kPartPitch, kNoteVolume };
    // The run of seven: the Vorl axes, then the aux send and return.
    enum RunOfSeven { kVorlAngle = 0, kVorlRadius, kAuxSend, kAuxReturn };

    // owner and integer reach the custom-controls layer (the integer as its
    // program count) with the part's parameter count; the two ignored
    // arguments are kept for the derived engines' argument lists.
    SynthEngine(void* owner, int integer, int ignoredA, int ignoredB, int parameterCount, int grooveVoicesOnly,
                int modEnvelopeBase, int timeScaleFlag, int modEnvelopeCount,
                SingleDataBackgroundLoadManager* loader);
    ~SynthEngine() override;

    // Names are the root's where the bases share one.
    using RhEngine::getParameterCount;
    using RhEngine::getParameterName;

    // ---- operations, in the order of the engine's operation table
    //
    // The root and the custom-controls layer bring the host, audio, program,
    // document, preset and listener operations. The engine's own bodies join
    // in this order as they are built: resume; render; the voice limit;
    // setSampleRate and getTempo; the patch module's read/write with its
    // before/after hooks; the modulated-parameter announcements; the effect
    // module element; the parameter names, value, display and setting;
    // applyParameterChange; the browser attributes; the rack-slot effect
    // selection; setTimeInfo and setTempo; the modulation queries and edits;
    // the patch name and path; the row <-> parameter mapping; the waveform
    // preview; the controller value; MIDI events; the layer loads; the voice
    // start preparations; layer and part effects; the LFO retriggers; the
    // voice pool filling; the modulation envelope queries; the layer,
    // oscillator, envelope and sample-playback elements; waveform alignment
    // and folders.

    // The root's song position, advanced by the pending 128-frame blocks at
    // the engine's rate and tempo; unchanged without pending blocks (or
    // without a sample rate).
    virtual float getSongPositionBeats();
    // Hook for derived engines when the parameter table changed; nothing here.
    virtual void onParameterTableChanged() {}

    // Names of the part's parameters (the module that owns an index names it).
    virtual const char* getParameterNameText(int index, SimpleString& out, bool shortKey, bool withPrefix);
    // The prefixed display name, cut to the buffer's size.
    virtual void copyParameterDisplayName(int index, char* buffer, int bufferSize);

    // Hook when the engine is built with an owner; nothing here.
    virtual void onFirstUse() {}
    // Stores the modified mark; a changed mark also sets parameter 5 to 1.0
    // through the notifying setter.
    void setModified(int mark) override;

    // A controller value as the part uses it. No response curve is defined
    // for the part's controllers, so the value passes unchanged; controller
    // 19 also sets parameter 441 to it.
    virtual float applyControllerValue(int controller, float value);

    // Per-sub-block hook before the voices render; nothing here.
    virtual void beginBlock(int frames) { (void)frames; }

    // Every feed of the part, in its fixed order.
    virtual void registerModulationTargets();
    // Registers one feed under its parameter's prefixed short key, with the
    // parameter index as id; a disabled feed cannot be routed. Answers its
    // position in the table.
    virtual int registerModulationTarget(ModSource* record, int index, int disabled);
    // Output record of modulation envelope i (0 .. 5); null for others.
    virtual ModOutput* getModEnvelopeSource(int i);
    virtual int getModEnvelopeCount() { return modEnvelopeCount_; }

    // The feature word of the module groups present; every bit here.
    virtual int64_t getFeatureFlags(int mask) { (void)mask; return -1; }
    bool hasFeature(int mask) { return (getFeatureFlags(mask) & mask) != 0; }
    // Value i of four stored floats (i above 3 counts as 3, below 0 as 0).
    virtual void setIndexedValue(int i, float value);
    virtual float getIndexedValue(int i);

    // With the filter module: copies the variant feeds of the layer whose
    // place index is given into its filter-module record and marks it
    // changed; answers the record (null without the feature, and for places
    // that are no variant's).
    virtual BlockKernelParams* refreshFilterVariant(int index);

    // ---- construction steps and the engine's other operations

    // Play state, voice pools, the eight LFOs and every named output, in the
    // order the matrix and patch files refer to them by.
    void setupModulationSources(void* owner, int grooveVoicesOnly);
    // The routable unit parameters of a rack (0, 1 the layers' racks, 2, 3 the
    // part's): "<unit> - <parameter>" into names and the feed's registered
    // name into targetNames; continuous parameters and switches are enabled,
    // the others disabled. Answers 1.
    int listRackTargets(int rack, StringList& names, StringList& targetNames);
    // Entry k of the velocity table becomes k.
    void resetVelocityTable();

    // PartEngineView
    uint32_t featureFlags() override { return static_cast<uint32_t>(getFeatureFlags(0)); }
    EffectsRack* layerRack(int layer) override;
    EffectsRack* partRack(int rack) override;
    int customControlLabel(int i, SimpleString& out) override;
    int modEnvelopeBaseParameter(int e) override;

    // ParameterTextSource: the engine's value display.
    int describeParameterValue(int id, float value, char* text) override;

    // ItemPathResolver (derived engines that know the libraries answer), and
    // the two texts the engine keeps beside it.
    SimpleString& itemRedirectText() { return itemRedirectText_; }
    SimpleString& itemFolderText() { return itemFolderText_; }

    // ---- members, for the engine's own operations and the derived engines

    // Thinning of a layer's sound-source slot (layer x 3 + slot).
    ThinRule& layerThinning(int layer, int slot) const { return *layerThinning_[layer * 3 + slot]; }
    SynthLayer* layer(int l) const { return l >= 0 && l < kLayerCount ? layers_[l].get() : nullptr; }
    ModSourceTable& modulationTable() const { return *modTable_; }
    ModOutput& groupA(int i) { return groupA_[i]; }
    ModOutput& groupB(int i) { return groupB_[i]; }
    PartLfo* lfo(int i) const { return i >= 0 && i < kLfoCount ? lfos_[i].get() : nullptr; }
    // Amplitude targets 0 .. 7, rate targets 8 .. 15.
    ModSource* lfoTarget(int i) const { return i >= 0 && i < 2 * kLfoCount ? lfoTargets_[i].get() : nullptr; }
    ModSource& runOfFive(int i) { return runOf5_[i]; }
    ModSource& runOfSix(int i) { return runOf6_[i]; }
    ModSource& runOfEight(int i) { return runOf8_[i]; }
    ModSource& runOfSeven(int i) { return runOf7_[i]; }
    ModSource& partRackTarget(int rack, int k) { return partRackTargets_[rack][k]; }
    ModSource& samplePlaybackTarget(int layer, int k) { return samplePlaybackTargets_[layer][k]; }
    ModSource& filterEnvelopeDepthTarget() { return runOf6_[1]; }
    ControllerSources& controllerSources() const { return *controllerSources_; }
    VoicePool& voicePool(int i) const { return *voicePools_[i]; }
    VoicePool* sampleVoicePool() const { return sampleVoices_; }
    VoicePool* groovePlayerPool() const { return groovePlayers_; }
    ShortDelay& compensatingDelay(int rack) { return compensatingDelays_[rack]; }
    StoredEnvelope& modEnvelopeShape(int i) const { return *modEnvelopeShapes_[i]; }
    DepthEnvelope* modEnvelopeGenerator(int i) const { return modEnvelopeGenerators_[i].get(); }
    TuningTable& tuning() const { return *tuning_; }
    MorphGroupSet* morphGroups() const { return morphGroups_.get(); }
    MotionRecorder& recorder() const { return *recorder_; }
    int velocityTableEntry(int k) const { return velocityTable_[k]; }
    int timeScaleFlag() const { return timeScaleFlag_; }
    int modEnvelope2Base() const { return modEnvelope2Base_; }
    uint32_t loadMode() const { return loadMode_; }
    SingleDataBackgroundLoadManager* loader() const { return loader_; }
    int vorlRecordingMode() const { return vorlRecordingMode_; }
    int midiChannel() const { return midiChannel_; }
    int outputLevelSwitch() const { return outputLevelSwitch_; }
    float partGain() const { return partGain_; }

protected:
    SimpleString itemRedirectText_;
    SimpleString itemFolderText_;

    // ---- in construction order
    ThinRule* thinningOverrides_[3] = {};
    std::unique_ptr<ThinRule> layerThinning_[6];  // layer x 3 + source slot
    float partGain_ = 0.0f;
    float partGainSecond_ = 0.0f;
    int32_t timeScaleFlag_;
    std::unique_ptr<SynthLayer> layers_[kLayerCount];
    // Timbre, mogrify and the four sample-layer mutes of each layer.
    ModSource samplePlaybackTargets_[kLayerCount][6];
    std::unique_ptr<WaveBank> waveBank_;
    void* layeredSynthHooks_[2] = {};
    // Pitch bend: playback-rate ratio, last raw bend, the ramp's points
    // (position, value) and its index.
    double playbackRatio_ = 1.0;
    double lastRawBend_ = 8192.0;
    GrowableArray bendPoints_;
    int32_t bendWords_[2] = {};
    int32_t bendIndex_ = -1;
    // Every sounding voice in start order: a sentinel head and the first voice.
    std::unique_ptr<VoiceBase> activeVoiceHead_;
    VoiceBase* activeVoices_ = nullptr;
    std::unique_ptr<LadderFilter> ladderFilter_;
    float ladderShaping_[12] = {5.0f, 1.0f, 0.9f, -0.9f, 1.0f, 1.1f, 5.0f, 1.0f, 0.9f, -0.9f, 1.0f, 1.1f};
    int32_t modEnvelope2Base_;
    // Composite, synthesis voices, sample voices, groove players, spare.
    std::unique_ptr<VoicePool> voicePools_[kVoicePools];
    VoicePool* sampleVoices_ = nullptr;
    VoicePool* groovePlayers_ = nullptr;
    std::unique_ptr<ModSourceTable> modTable_;
    std::unique_ptr<ControllerSources> controllerSources_;
    ModOutput groupA_[kGroupASources];
    std::unique_ptr<PartLfo> lfos_[kLfoCount];
    ModOutput groupB_[kGroupBSources];
    // The engine's 146 feeds.
    ModSource runOf5_[5];
    std::unique_ptr<ModSource> lfoTargets_[2 * kLfoCount];
    ModSource runOf6_[6];
    ModSource runOf8_[8];
    ModSource partRackTargets_[2][kRackUnitTargets];
    ModSource runOf7_[7];
    std::unique_ptr<EffectsRack> partRacks_[2];
    AudioBlock rackWorkBlock_;
    ShortDelay compensatingDelays_[2];
    AudioBlock outputBlock_;
    void* grooveLibrarySource_ = nullptr;
    std::unique_ptr<StoredEnvelope> modEnvelopeShapes_[kModEnvelopeCount];
    std::unique_ptr<DepthEnvelope> modEnvelopeGenerators_[kModEnvelopeCount];
    int32_t synthVoicePoolBuilt_ = 0;
    std::unique_ptr<TuningTable> tuning_;
    SimpleString tuningPath_;
    int32_t modEnvelopeCount_;
    float outputLevel_ = 1.0f;
    std::unique_ptr<BipolarFilterUnit> bipolarFilters_[2];
    int32_t bipolarFilterWords_[2] = {};
    int32_t noteTables_[2][128] = {};
    int32_t programChangeState_[2] = {64, 64};
    uint32_t loadMode_ = kDefaultLoadMode;
    int32_t fixedVelocity_ = 0;
    int32_t velocityTable_[128] = {};
    int32_t stopState_ = 0;
    std::unique_ptr<StoredEnvelope> scratchEnvelope_;
    SimpleString displayTexts_[6];
    int32_t outputLevelSwitch_ = 1;
    float indexedValues_[kIndexedValues] = {};
    GainRampState gainRamps_[kGainRamps];
    std::unique_ptr<MorphGroupSet> morphGroups_;
    std::unique_ptr<MotionRecorder> recorder_;
    double vorlPosition_ = 0.0;
    int32_t vorlRecordingMode_ = 2;
    int32_t vorlPlaybackCounter_ = 0;
    AudioBlock renderBlocks_[kRenderBlocks];
    MidiLearnManager* midiLearnManager_ = nullptr;
    void* masterHook_ = nullptr;
    int32_t masterCounters_[2] = {0, 1};
    SingleDataBackgroundLoadManager* loader_;

    // Set up with the modulation sources.
    int32_t midiChannel_ = 16;
    float pitchReference_[2] = {440.0f, 440.0f};
    int32_t sceneSelectorCounter_ = 0;

private:
    void buildLayers();
    void fillVoicePools(int grooveVoicesOnly);
    void registerOutputs();
    void registerLayerTargets(SynthLayer& layer, int first);
};
