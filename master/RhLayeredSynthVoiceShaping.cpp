// What a layer's waveshaper gives the voice's elements at a note start: an
// insert record of the voice's own (a later change of the layer's switches
// does not reach a sounding note) and the six modulation feeds the insert
// reads every block.
#include "RhLayeredSynth.h"

#include "LayeredSynthVoice.h"
#include "SynthLayer.h"

void RhLayeredSynth::startLayerInserts(LayeredSynthVoice* voice)
{
    const VoiceStartRecord& record = voiceStartRecord();
    const VoiceInsertSetting* records[2] = {};
    // The feeds in the order the insert reads them: mix, fold rate (depth),
    // crush, reduction, the reducer's animation and the crusher's force.
    ModSource* feeds[SynthLayer::kWaveshaperTargets][2] = {};
    for (int j = 0; j < kLayerCount; ++j) {
        const SynthLayer* owner = record.layers[j];
        VoiceInsertSetting& insert = voice->insertRecord(j);
        insert = VoiceInsertSetting();
        if (owner == nullptr || !owner->waveshaper || owner->waveshaper->active == 0)
            continue;
        const WaveshaperState& shaper = *owner->waveshaper;
        insert.on = 1;
        insert.type = shaper.type;
        insert.position = shaper.position;
        // The stage's input gain is the gain place itself.
        insert.mode = shaper.gain;
        records[j] = &insert;
        for (int k = 0; k < SynthLayer::kWaveshaperTargets; ++k)
            feeds[k][j] = owner->waveshaperTargets[k].get();
    }
    ModSource* const* params[SynthLayer::kWaveshaperTargets];
    for (int k = 0; k < SynthLayer::kWaveshaperTargets; ++k)
        params[k] = feeds[k];
    voice->setInserts(kLayerCount, records, params);
}
