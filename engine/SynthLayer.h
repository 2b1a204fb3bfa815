#pragma once
// One of a part's two synth layers: the container of what the layer's voices
// read while they play - its parameter group, the modulation feeds of its
// modulatable places, its effects rack, its tonewheel stream set, its two
// envelopes and its waveform lists. Which groups exist depends on the engine's
// feature word given to the constructor; a group the word leaves out is a null
// pointer. The layer has no behaviour beyond construction, teardown and the
// waveshaper record; the part engine's render, parameter and patch code reach
// into its members.
//
// Threads: built and destroyed on the main thread while the engine does not
// render; the audio thread only reads and writes the records in place.
#include "ModOutput.h"
#include "PointerArray.h"
#include "StoredEnvelope.h"

#include <cstdint>
#include <memory>

class EffectsRack;
class TSSC;
class VoiceParamBlock;
struct BlockKernelParams;
struct FilterModuleRecord;
struct HarmonicsSettings;

// The waveshaper's settings as the layer's voices read them: the steps of
// the switch, the type and the position, then the values of depth, gain,
// mix, tone, rate reducer, bit crusher and the two morph places.
struct WaveshaperState {
    int32_t active = 0;        // place 0 "act"
    int32_t type = 0;          // place 1 "type"
    int32_t position = 0;      // place 2 "pos"
    float depth = 0.0f;        // place 3 "dpth"
    float gain = 0.0f;         // place 4 "gain"
    float mix = 0.0f;          // place 5 "mix"
    float tone = 0.0f;         // place 6 "tone"
    float rateReduction = 0.0f; // place 8 "srrdc"
    float bitCrush = 0.0f;     // place 7 "bc"
    float morph1 = 0.0f;       // place 9 "mgrfy1"
    float morph2 = 0.0f;       // place 10 "mgrfy2"
};

class SynthLayer {
public:
    // Feature bits of the engine's feature word that decide the groups.
    static constexpr int kFilterModuleFeature = 0x800;
    static constexpr int kGranularFeature = 0x10000;  // granular and harmonics
    static constexpr int kFmFeature = 0x20000;

    static constexpr int kLayerTargets = 11;
    static constexpr int kRackTargets = 60;  // slot x 15 + unit parameter
    static constexpr int kVoiceSettingTargets = 4;
    // The oscillator's amplitude ("atrm"): its place, its feed among the
    // voice-setting targets, and its value of unity gain (the gain is linear
    // in the value, and a new layer or a patch that leaves it out plays at
    // unity).
    static constexpr int kAmplitudePlace = 22;
    static constexpr int kAmplitudeTarget = 2;
    static constexpr float kUnityAmplitude = 0.75f;
    static constexpr int kOrganTargets = 11;
    static constexpr int kFilterEnvelopeTargets = 7;
    static constexpr int kFilterModuleTargets = 13;
    static constexpr int kFmTargets = 10;
    static constexpr int kWaveformLists = 6;  // wave slots 0 to 3, slot kinds -2 and -3
    static constexpr int kHarmonicsTargets = 9;
    static constexpr int kGranularTargets = 16;
    static constexpr int kWaveshaperTargets = 6;
    static constexpr int kWaveshaperPlaces = 11;

    explicit SynthLayer(uint64_t featureWord);
    ~SynthLayer();
    SynthLayer(const SynthLayer&) = delete;
    SynthLayer& operator=(const SynthLayer&) = delete;

    // The layer's parameter group alone, for readers that need its names
    // without a layer (the caller owns it).
    static VoiceParamBlock* makeParamBlock(uint64_t featureWord);

    // Stores waveshaper place 0 to 10 into the record (the first three as
    // their steps); places outside that range store nothing. Answers value.
    static float setWaveshaperPlace(int place, WaveshaperState& record, float value);

    uint64_t features() const { return featureWord; }
    bool hasFeature(uint64_t bits) const { return (featureWord & bits) != 0; }

    // ---- members in construction order
    std::unique_ptr<VoiceParamBlock> paramBlock;
    ModOutput envelopeSource;                   // "... AENV"
    std::unique_ptr<ModSource> panTarget;       // place 11
    std::unique_ptr<ModSource> tuneTarget;      // place 6
    // Places 7, 14, -, 18, -, -, 190 to 194.
    ModSource layerTargets[kLayerTargets];
    std::unique_ptr<ModSource> pulseWidthTarget; // place 15
    ModSource rackTargets[kRackTargets];        // places 200 + 17 slot + parameter
    ModSource voiceSettingTargets[kVoiceSettingTargets]; // places 20, 21, 22, 267
    // Place 1: what the rows add to the layer's level, read at every pass.
    ModSource levelTarget;
    std::unique_ptr<EffectsRack> rack;
    std::unique_ptr<TSSC> streams;
    ModSource organTargets[kOrganTargets];      // places 32 to 40, 42, 43
    std::unique_ptr<BlockKernelParams> blockKernel; // filter module feature
    StoredEnvelope layerEnvelope;
    StoredEnvelope secondEnvelope;
    PointerArray waveforms;       // the layer's own waveforms (the engine deletes them)
    PointerArray oscillatorLists; // oscillator slot -> waveform list
    int32_t filterEnvelopeState[4] = {};
    std::unique_ptr<ModOutput> filterEnvelopeSource; // "... FENV"
    std::unique_ptr<StoredEnvelope> filterEnvelopeShapes[2];
    // The amplitude and filter envelopes with their trims applied, as the
    // last voice start of the layer copied them (made with room, so that a
    // copy on the audio thread never grows them).
    static constexpr int kTrimmedEnvelopeRoom = 64;
    std::unique_ptr<StoredEnvelope> trimmedEnvelopes[2];
    // Places -, -, 294 to 298.
    std::unique_ptr<ModSource> filterEnvelopeTargets[kFilterEnvelopeTargets];
    // Places -, -, -, 304, 303, 316, 321, 311, 302, 314, 319, 315, 320.
    std::unique_ptr<ModSource> filterModuleTargets[kFilterModuleTargets];
    // Places 17, 16, 91, 90, 83, 84, 85, 87, 88, 89.
    std::unique_ptr<ModSource> fmTargets[kFmTargets];
    std::unique_ptr<PointerArray> waveformLists[kWaveformLists]; // own their waveforms
    std::unique_ptr<HarmonicsSettings> harmonics;
    // Places 148, 107, 108, 109, 110, 117, 118, 119, 120.
    std::unique_ptr<ModSource> harmonicsTargets[kHarmonicsTargets];
    // Places 96, 97, 95, 99, 98, 151, 150, 152 to 157, 160, 161, 162.
    std::unique_ptr<ModSource> granularTargets[kGranularTargets];
    // Places 414, 412, 416, 417, 418, 419.
    std::unique_ptr<ModSource> waveshaperTargets[kWaveshaperTargets];
    std::unique_ptr<WaveshaperState> waveshaper;
    // The filter module's places as the engine applies them (filter feature).
    std::unique_ptr<FilterModuleRecord> filterModule;
    const uint64_t featureWord;
};
