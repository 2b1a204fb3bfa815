#pragma once
// The class between the layered synth and the product's part engine: it fixes
// the part's size and factory programs, registers the per-layer and
// per-envelope modulation destinations, sizes the voice pool from the
// polyphony, starts the built-in sound sources and rebuilds the five extra
// modulation envelopes of a part from their parameters.
//
// It is never made by itself: the product's engine derives from it.
#include "RhLayeredSynth.h"

class LayeredPartEngine : public RhLayeredSynth {
public:
    static constexpr int kProgramCount = 128;
    static constexpr int kPartParameterCount = 2974;
    static constexpr int kFirstProductParameter = 2754;
    static constexpr int kModEnvelopeStride = 37;
    static constexpr int kExtraModEnvelopes = 5;
    static constexpr int kEnvelopeLengthPlace = 3;
    static constexpr int kEnvelopeSyncPlace = 11;
    static constexpr int kFilterEnvelopeFeature = 2048;
    // Re-applied with their own values after every transport update.
    static constexpr int kTransportParameters[4] = {2656, 2664, 2672, 2680};

    // The factory program names (128 records, see FactoryPrograms.h).
    static const char* const* factoryProgramTable();

    // grooveVoicesOnly, timeScaleFlag and modEnvelopeCount go to the base;
    // arpeggiatorFlag to the arpeggiator.
    LayeredPartEngine(void* owner, SampleDatabaseWithSpigots* database, PartHost* partHost, Index* libraryIndex,
                      int timeScaleFlag, int modEnvelopeCount, SingleDataBackgroundLoadManager* loader,
                      int arpeggiatorFlag);
    ~LayeredPartEngine() override;

    // "poly" choice + 7 voices, once.
    void allocateVoices() override;
    // Envelopes 1 .. 5 are rebuilt from their groups, then the layered
    // synth's reaction; 2654 .. 2753 and 2964 .. 2973 get none.
    void applyParameterChange(int index, float value) override;
    // The root's transport update, then the four parameters again.
    void updateTransport(int frames) override;
    // The built-in sources of both layers, then the layered synth's start.
    void startNoteLayers(VoiceBase* voice, const int32_t* notes, const float* frequencies, int velocity,
                         int phaseOffset, float noteFrequency) override;

    // Registers "Voice%d AmpEnv Depth", "%s AmpEnv Speed", "%s FilterEnv
    // Speed" per layer and "Mod Env %d Depth" / "Mod Env %d Speed" per
    // modulation envelope; called once by the constructor.
    void registerVoiceModulationNames();

    // The modulation envelope group g (1 .. 5) rebuilt from its parameters
    // and handed to the part's modulation envelope g.
    void rebuildModEnvelope(int g);
    int builtInLayerType(int layer);

    // The amplitude-envelope depth of a layer's voice module: the record
    // registered as "Voice%d AmpEnv Depth" (id 0), whose base is the value of
    // part parameter 315 (layer A) or 737 (layer B).
    static constexpr int kVoiceAmpDepthParameters[2] = {315, 737};
    ModSource& voiceAmpEnvelopeDepth(int layer) { return layerRecords_[layer == 1 ? 1 : 0][0]; }
    // The voice-module record a part parameter drives; null for others.
    ModSource* voiceModuleRecord(int index);

    // The records registered for the modulation envelopes' depth and speed.
    ModSource& modEnvelopeDepth(int n) { return envelopeRecords_[n < 0 ? 0 : n > 5 ? 5 : n][0]; }
    ModSource& modEnvelopeSpeed(int n) { return envelopeRecords_[n < 0 ? 0 : n > 5 ? 5 : n][1]; }

    // How often envelope g (1 .. 5) was rebuilt from its parameters.
    int envelopeRebuilds(int g) const { return g >= 0 && g <= 5 ? envelopeRebuilds_[g] : 0; }

protected:
    int32_t envelopeRebuilds_[6] = {};
    ModSource layerRecords_[2][3];
    ModSource envelopeRecords_[6][2];
};
