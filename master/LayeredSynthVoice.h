#pragma once
// One voice of a layered part. Besides what a synthesis voice plays, it has
// a groove player for when it is the part's arpeggiator voice, a silent
// generator that keeps a flourish voice on the active list while its figure
// plays as queued notes, one built-in sample source per layer, and the timbre
// stage: per output pair a bit crusher and a bipolar filter for each channel.
//
// The elements' sample voices, the built-in sources and the groove player
// are built by the owner's main thread when the part's sound needs them
// (most parts play neither samples nor the arpeggiator, and each costs a
// voice dozens of written pages); until then the audio thread leaves them out.
//
// A voice whose place a newer legato note took (handed over) fades out over
// its next block and is silent afterwards, while it stays on the active list
// until its release.
//
// Audio thread only after construction; nothing is allocated while playing.
#include "BipolarFilterUnit.h"
#include "BitCrusher.h"
#include "PartialSet.h"
#include "SampleVoice.h"
#include "SoundGenerator.h"
#include "SynthVoice.h"

#include <atomic>
#include <cstdint>

class GroovePlayer;
class Loop;
class ModComponent;
struct HarmonicsSettings;
class TuningTable;

// The generator of a flourish voice: plays nothing and never finishes, so the
// voice stays on the active list while its queued steps sound.
class SilentGenerator : public SoundGenerator {
public:
    // Fixed settings; the seed is kept for the voice's own use.
    void reset(int seed) { seed_ = seed; frameCounter = 0; }
    float nextSample() override { return 0.0f; }
    int seed() const { return seed_; }

private:
    int32_t seed_ = 0;
};

class LayeredSynthVoice : public SynthVoice {
public:
    static constexpr int kTimbrePairs = 4;
    // A part's two layers play through elements 0 and 1; the voice's other
    // elements have no oscillator or noise source of their own.
    static constexpr int kLayers = 2;
    enum Mode { kNormal = 0, kArpeggiator = 1, kFlourish = 2 };
    enum ExtraKind { kNoExtra = 0, kPlaceholderExtra = 2, kGrooveExtra = 6 };

    LayeredSynthVoice(int index, TuningTable* tuning, ModComponent* rootComponent);
    ~LayeredSynthVoice() override;

    void reset() override;
    // Arpeggiator and flourish voices release at once (normal release; the
    // arpeggiator's groove player also ends); a normal voice is marked
    // released at offset, the first time only.
    void release(int offset);
    // Handed-over voices fade over one block and are silent afterwards; the
    // timbre stage runs over each output pair that has it on.
    int render(AudioBlock* const* outputs, int mixDown, const float* newGains, float* previousGains) override;
    SplitFilter beginSplitRender(AudioBlock* const* outputs, int mixDown, const float* newGains,
                                 float* previousGains) override;
    int endSplitRender(AudioBlock* const* outputs, int mixDown) override;
    // The synth voice's lines and this voice's own flags, insert records and
    // harmony sources.
    void prefetchBlock() const override;
    // Bit crush, then filter, the pair's channels when its stage is on.
    void processTimbreStage(int pair, float* left, float* right, int frames);
    // Switches pair's stage on for a stage value outside 0.499 .. 0.501 (the
    // filters reset for the note frequency, position 2 x stage - 1, second
    // setting 0.2; the crushers at resolution 1 - |2 x stage - 1|), else off.
    void setTimbreStage(int pair, float stage, float noteFrequency, float sampleRate);
    bool timbreStageOn(int pair) const { return pair >= 0 && pair < kTimbrePairs && stageOn_[pair]; }
    BipolarFilterUnit& timbreFilter(int pair, int channel) { return filters_[pair & 3][channel & 1]; }
    BitCrusher& timbreCrusher(int pair, int channel) { return crushers_[pair & 3][channel & 1]; }

    void markHandedOver() { handedOver_ = 1; }
    bool isHandedOver() const { return handedOver_ != 0; }
    bool fadeOutRendered() const { return fadeRendered_ != 0; }

    int mode() const { return mode_; }
    void setMode(int mode) { mode_ = mode; }
    bool isReleasedByOwner() const { return ownerReleased_ != 0; }
    int ownerReleaseOffset() const { return ownerReleaseOffset_; }
    // A new note start: mode 0, not handed over, not released, no extra
    // generator (the layers' built-in sources are set by their owner).
    void beginNote();

    // Main thread, once each: the groove player (with room for the pattern
    // when one is given); layer's built-in source.
    void buildGroovePlayer(const Loop* pattern = nullptr);
    void buildBuiltInSource(int layer);
    // Null until built.
    GroovePlayer* groovePlayer() const { return groovePlayer_.load(std::memory_order_acquire); }
    bool groovePlayerBuilt() const { return groovePlayer() != nullptr; }
    bool builtInSourceBuilt(int layer) const { return builtInBuilt_[layer & 1].load(std::memory_order_acquire) != 0; }
    SilentGenerator& placeholder() { return placeholder_; }
    // Only once built.
    SampleVoice& builtInSource(int layer) { return *builtIn_[layer & 1]; }
    SoundGenerator* extraGenerator() const { return extra_; }
    int extraKind() const { return extraKind_; }
    // The arpeggiator voice's clock over a pass of `frames`, from the frame
    // its start waits for; *clockFrame is the frame in the pass while a step
    // of it plays. Nothing for other voices or a released one.
    void runClock(int frames, int32_t* clockFrame);
    void setExtraGenerator(SoundGenerator* generator, int kind)
    {
        extra_ = generator;
        extraKind_ = kind;
    }
    SoundGenerator* layerExtra(int layer) const { return layerExtra_[layer & 1]; }
    void setLayerExtra(int layer, SoundGenerator* generator) { layerExtra_[layer & 1] = generator; }
    int layerKeyTrack(int layer) const { return keyTrack_[layer & 1]; }
    void setLayerKeyTrack(int layer, int choice) { keyTrack_[layer & 1] = choice; }
    // The insert record of each layer's element as its note start copied it.
    VoiceInsertSetting& insertRecord(int layer) { return inserts_[layer & 1]; }
    // The harmony voices' configuration of each layer's element: the voice's
    // own copy, filled at its note start (switches, intervals for this note,
    // waveforms), so a later note's start does not retune it. With a source
    // record given, refreshHarmonyRecords copies that record's modulated
    // values (level, pan, tune and the shape offsets) in before every block.
    float* harmonyRecord(int layer) { return harmony_[layer & 1]; }
    void setHarmonySource(int layer, const HarmonicsSettings* settings) { harmonySource_[layer & 1] = settings; }
    const HarmonicsSettings* harmonySource(int layer) const { return harmonySource_[layer & 1]; }
    void refreshHarmonyRecords();
    // After the synth voice's pass: the timbre stages and a handed-over
    // voice's fade over the outputs' `frames` frames.
    void finishOutputs(AudioBlock* const* outputs, int frames);
    TuningTable* tuningTable() const { return tuning_; }
    ModComponent* rootComponent() const { return root_; }

private:
    std::atomic<GroovePlayer*> groovePlayer_{nullptr};
    BipolarFilterUnit filters_[kTimbrePairs][2];
    BitCrusher crushers_[kTimbrePairs][2];
    int32_t stageOn_[kTimbrePairs] = {};
    TuningTable* tuning_ = nullptr;
    ModComponent* root_ = nullptr;
    int32_t mode_ = kNormal;
    int32_t handedOver_ = 0;
    int32_t ownerReleased_ = 0;
    int32_t ownerReleaseOffset_ = 0;
    int32_t fadeRendered_ = 0;
    SoundGenerator* extra_ = nullptr;
    int32_t extraKind_ = kNoExtra;
    SilentGenerator placeholder_;
    std::atomic<int32_t> builtInBuilt_[2] = {};
    SampleVoice* builtIn_[2] = {};  // built apart, when first needed
    SoundGenerator* layerExtra_[2] = {};
    int32_t keyTrack_[2] = {};
    VoiceInsertSetting inserts_[2];
    float harmony_[2][kPartialSetConfigSize] = {};
    const HarmonicsSettings* harmonySource_[2] = {};
};
