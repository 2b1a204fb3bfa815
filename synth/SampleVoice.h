#pragma once
// The sound source that plays sampled sound in a voice: up to four sublayers
// (the samples the sample database chose for one note, each with its level),
// each streamed through its own reader at the pitch of the note, with release
// samples and a release fade after the note ends. The same object serves the
// sounds built from its partials (48 detuned readers per sublayer): the
// tonewheel organ over the layer's shared wheel streams, partial sets, unison
// stacks and grain ensembles, through its partial-bank interface.
//
// Everything runs on the owner's audio thread except construction,
// destruction and buildPartials/buildGrainRoom; rendering never allocates.
// The 48 partials (their 192 readers) and the four grain ensembles are
// raw room until the owner's main thread builds them for a sound that plays
// them: most voices never do, and building them with every voice would make
// a part write hundreds of pages at its start. Until built, the sounds that
// need them stay silent; the audio thread never builds anything.
#include "AudioBlock.h"
#include "EnvelopeGenerator.h"
#include "GrainEnsembleRenderer.h"
#include "HugePageArena.h"
#include "PartialBank.h"
#include "PartialSet.h"
#include "SampleFileSpigot.h"
#include "SoundGenerator.h"
#include "SpigotReader.h"
#include "TonewheelRenderer.h"
#include "UnisonStack.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class LayerZoneFinder;
class TSSC;

// One chosen sample of a note: its tap, a second tap with its level (carried
// for the owner, not played here), its level and its gain knob.
struct VoiceSampleSlot {
    SampleFileSpigot* tap = nullptr;
    SampleFileSpigot* secondTap = nullptr;
    float level = 0.0f;
    float secondLevel = 0.0f;
    float gainKnob = 0.0f;
};

// The samples chosen for one note, handed to the sample voice at its start.
struct VoiceSampleChoice {
    VoiceSampleSlot slots[4];
    float releaseKnob = 0.0f; // 0..1
    int32_t releaseKind = 0;  // 0..7
};

// A built-in source: one looped channel held in memory for the whole process.
struct BuiltInSampleSource {
    int32_t loopStart;
    int32_t loopEnd;
    int32_t rootNote;
    int32_t frameCount;
    float rootReference;
    const char* name;
    const float* data;
    float sampleRate;
    SampleFileSpigot* spigot;
};

// Sample voices are large (a part builds them for its voices' sound sources):
// they come from the huge-page arena.
class SampleVoice : public SoundGenerator, public PartialBank, public hugepages::FromArena {
public:
    static constexpr int kSublayers = 4;
    static constexpr int kPartials = PartialBank::kPartialCount;
    static constexpr int kEightGrains = 8;

    // The state of one grain of the eight-grain ensemble.
    struct GrainState {
        int32_t state;       // 0 playing, 1 waiting, 2 to trigger
        int32_t countdown, countdownBase;
        float timingWalk;
        int64_t position;
        int64_t length;      // the drifting grain length
        float lengthDrift;
        float scatter;
        int32_t intervalCount;
        float ratio, glideStep, glideTarget;
        int32_t glideDirection; // 0 none, 1 down, 2 up
        int64_t end, fadeInEnd, fadeOutStart;
        float envelope, envelopeStep;
        float leftGain, rightGain;
        float startFraction;
        int32_t firstTrigger;
        int32_t firstGrain;
    };

    struct Partial {
        SpigotReader readers[kSublayers];
    };

    SampleVoice();
    explicit SampleVoice(float hz);
    ~SampleVoice() override;

    // ---- the sound-source operations
    void stop() override;
    bool isFinished() override { return finished != 0; }
    bool isSustaining() override;
    void setFrequency(float hz) override;
    bool isActive() override { return true; }
    int tickSample(float* outLeft, float* outRight) override;
    void readSample(float* outLeft, float* outRight) override;
    // One block (at most 128 frames) replacing the buffers. The three
    // control values are not used by this source.
    void render(float* left, float* right, int frames, int perSampleFlag, const float* perSampleValues,
                float control0, float control1, float control2) override;
    float nextSample() override { return 0.0f; }
    virtual float auxValue() { return 0.0f; }

    // ---- starting a note
    // sample: a single tap played instead of the entry when not null.
    // pitchMode 0 and 1 play the first present sample at its recorded pitch.
    void start(SampleFileSpigot* sample, const void* sublayerData, int octaveMode, int grainVariant, int pitchMode,
               float hz, float rate, int alternateData, const VoiceSampleChoice* entry, int releaseFollowsPitch,
               const float* partialSetConfig, LayerZoneFinder* releaseSources, int note, int velocity,
               int generatorsOn, const float* organSettings, int retrigger, TSSC* wheels);
    virtual void startBuiltIn(const float* data, float hz, float rate);
    void startFromSource(const BuiltInSampleSource* record, const float* data, float hz, float rate);
    // Moves every sublayer reader to a fraction of its playable range.
    void setStartOffset(int fadeType, float fraction);
    // The layer's grain (E1..E11) and unison (U1..U5) inputs; any may be null.
    void setGrainParameters(ModSource* const* grainInputs, int positionMode, ModSource* const* unisonInputs,
                            int voice, int grainVariant);

    // ---- the partial bank
    void restartPartial(int partial, int fadeType, int flag, int layer, float fraction) override;
    float partialPosition(int partial) override;
    void setPartialFrequency(int partial, float hz) override;
    int renderPartial(int partial, AudioBlock* block, int frames, int perSampleFlag, const float* perSampleValues,
                      int add, int layer) override;
    float baseFrequency() override { return frequency; }
    float sampleRate() override { return SoundGenerator::sampleRate; }

    // ---- the built-in source "Rough"
    static int builtInSourceCount() { return 1; }
    static const BuiltInSampleSource* builtInSource(int index);
    // The built-in data is page-locked: by the first sample voice built while
    // none lived, until the last one is destroyed.
    static bool builtInDataLocked();

    // The grain paths of a block (unison stacks or grain ensembles); 1 when
    // the grains replaced the buffers.
    virtual int renderGrains(float* left, float* right, int frames, int perSampleFlag, const float* perSampleValues,
                             float octave, float spreadRange, ModSource* u1, ModSource* u2, ModSource* u3);

    // The grains as the editor draws them, only while the voice is not
    // rendering: the ensemble of the loudest sublayer (state) and the
    // eight-grain ensemble (set, grains 8 to 47 idle). Each is inactive
    // while the voice plays no grains of that kind.
    void copyGrainPictures(GrainPicture& state, GrainPicture& set) const;

    // The generator of the eight-grain ensemble, shared by all sample voices
    // (tests reset it): uniform in -1..1.
    static float eightGrainRandom();
    static void resetEightGrainRandom(uint64_t state = 123456);

    SpigotReader& sublayerReader(int i) { return readers[i]; }
    SpigotReader& releaseReader(int i) { return releaseReaders[i]; }
    // Main thread, before the audio thread can play a sound that needs them:
    // the partials' readers (partial sets, unison stacks, grains), and the
    // grain ensembles' voices. Each runs once.
    void buildPartials();
    void buildGrainRoom();
    bool partialsBuilt() const { return partialsBuilt_.load(std::memory_order_acquire) != 0; }
    bool grainRoomBuilt() const { return grainRoomBuilt_.load(std::memory_order_acquire) != 0; }
    // Only once built.
    SpigotReader& partialReader(int partial, int sublayer) { return room()[partial].readers[sublayer]; }
    int32_t retryPending(int i) const { return retry[i].pending; }

    // The grains of the eight-grain ensemble (grain i plays partial i's readers).
    GrainState eightGrains[kEightGrains];
    struct RetrySlot {
        int32_t pending;
        SampleFileSpigot* sample;
        int32_t alternateData;
    } retry[kSublayers];
    const void* sublayerData = nullptr;
    ModSource* grainInputs[12] = {};  // E1..E11 at 1..11
    ModSource* unisonInputs[6] = {};  // U1..U5 at 1..5
    int32_t positionMode = 0;
    int32_t grainVoice = -1;
    int32_t grainMode = 0; // 0 off, 1 on, 2 sublayer data given
    float eightGrainInterval = 1.0f;
    float mixGainMemory = -1.0f;
    int32_t finished = 0;
    int32_t pitchMode = 0;
    int32_t releaseFollowsPitch = 0;
    BufferedSpigotReader readers[kSublayers];
    EnvelopeGenerator envelopes[2];
    SpigotReader releaseReaders[kSublayers];
    int32_t releaseState = 0; // 0 none, 1 starting, 2 releasing
    float releaseGain = 1.0f;
    float releaseKnob = 0.0f;
    int32_t releasePosition = 0;
    int32_t releaseLength = 0;
    float releaseSampleGain = 1.0f;
    int32_t samplesPlayed = 0;
    float levels[kSublayers] = {1.0f, 1.0f, 1.0f, 1.0f};
    float releaseGainKnob = 0.75f;
    PartialSet partialSets[kSublayers];
    UnisonStack unisonStacks[kSublayers];
    int32_t octaveJumpMode = 2;
    int32_t randomDirection = 0;
    int32_t releaseKind = 0;
    float startFraction = 0.0f;
    int32_t ensembleActive = 0;
    int32_t grainVariant = 0;
    TonewheelRenderer organ;
    const float* organSettings = nullptr;
    LayerZoneFinder* releaseSources = nullptr;
    int32_t note = -1;
    int32_t velocity = 0;
    int32_t generatorsOn = 0;
    int32_t drawbarKeys[20];
    TSSC* wheels = nullptr;
    // The sublayers' samples as attached at the start (partials attach to them).
    SampleFileSpigot* sublayerTaps[kSublayers] = {};
    int32_t sublayerAlternate[kSublayers] = {};
    // The sublayer whose partials the grains play at the moment.
    int32_t grainLayer = 0;
    // The release lookup of the last note (what was asked of the sources).
    int32_t releaseLookupVelocity = -1;
    int32_t releaseLookupCount = 0;
    int32_t releaseLookupDone = 0;
    // The single-sample reads: next frame of each sublayer reader's own
    // buffers and the end flag of their last refill.
    int32_t ownIndex[kSublayers] = {128, 128, 128, 128};
    int32_t ownEnd[kSublayers] = {};
    // The next grain to begin is the first since the grains were reset.
    int32_t eightGrainFresh = 1;

private:
    void construct(float hz);
    // Frequency, rate, period, last samples, mix, partial-set configuration
    // and the release state of a new note.
    void resetNoteState(float hz, float rate, const float* partialSetConfig);
    void prepare(float hz);
    void lookUpReleaseSamples();
    // Attaches partial p's reader of a sublayer to that sublayer's sample at
    // the fanned-out frequency; false when there is no sample or it is busy.
    bool attachPartial(int partial, int layer);
    bool partialAttachNeeded(int partial, int layer) const;
    Partial* room() { return reinterpret_cast<Partial*>(partialRoom_); }
    const Partial* room() const { return reinterpret_cast<const Partial*>(partialRoom_); }
    // The partials when built, else null.
    Partial* builtPartials() { return partialsBuilt() ? room() : nullptr; }
    // The four sublayers' grain ensembles when built, else null.
    GrainEnsembleRenderer* builtEnsembles()
    {
        return grainRoomBuilt() ? reinterpret_cast<GrainEnsembleRenderer*>(ensembleRoom_) : nullptr;
    }
    float partialFrequency(int partial) const;
    // The sublayer with a sample and the highest level (-1 when none).
    int loudestSublayer() const;
    // Where partial p's reader of a sublayer is, 0..1 (0 when detached).
    float readerProgress(int partial, int layer) const;
    void resetEightGrains();
    void renderEightGrains(float* left, float* right, int frames, int perSampleFlag, const float* perSampleValues,
                           float spread, int layer);
    void triggerGrain(GrainState& g, SpigotReader& reader, float density);
    void beginGrain(GrainState& g, int index, float density, float spread);
    float inputValue(const ModSource* input) const;
    // One sample of sublayer i's reader at speed 1 from its own buffers; 1 at the end.
    int readOwnBuffers(int i, float* left, float* right);

    AudioBlock view;
    float grainScratch[2][kAudioBlockFrames];
    float grainFrequencies[kAudioBlockFrames];
    std::atomic<int32_t> partialsBuilt_{0};
    std::atomic<int32_t> grainRoomBuilt_{0};
    alignas(Partial) unsigned char partialRoom_[kPartials * sizeof(Partial)];
    // Even an ensemble's constructor writes a page of it.
    alignas(GrainEnsembleRenderer) unsigned char ensembleRoom_[kSublayers * sizeof(GrainEnsembleRenderer)];
};
