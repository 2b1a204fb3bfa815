#pragma once
// A layered part engine opened up for the note-path tests: MIDI messages in,
// the active voices, the queued engine notes and the prepared layer values
// out. Layer A plays its (empty) sound-source slots and layer B the
// built-in source, which keeps a voice sounding while a test looks at it.
#include "AudioBlock.h"
#include "EngineEventQueue.h"
#include "LayeredPartEngine.h"
#include "LayeredSynthVoice.h"
#include "ValueConversions.h"
#include "VoicePool.h"
#include "VstEventRecords.h"

#include <cstring>
#include <vector>

class LayeredTestPart : public LayeredPartEngine {
public:
    struct Queued {
        int status;
        int note;
        int velocity;
        int tag;
        int due;
    };

    explicit LayeredTestPart(int poly = 9)
        : LayeredPartEngine(nullptr, nullptr, nullptr, nullptr, 0, 6, nullptr, 0)
    {
        storeValueUnmarked(kPoly, indexToParameterValue(poly));
        setSampleRate(44100.0f);
        resetVelocityTable();
        setLayerSource(0, true);
        storeValueUnmarked(layerParameter(1, kTypePlace), indexToParameterValue(kBuiltInTypeFirst));
        storeValueUnmarked(layerParameter(1, 196), 1.0f);
        // Layers sound the played key: no transposition, middle octave.
        for (int l = 0; l < 2; ++l)
            setChoice(layerParameter(l, 9), 24);
        setChoice(19, 2);
        // Tune, fine tune and the part's pitch at their centres, as every
        // patch sets them.
        for (int index : {layerParameter(0, 6), layerParameter(0, 7), layerParameter(1, 6), layerParameter(1, 7), 2494}) {
            storeValueUnmarked(index, 0.5f);
            applyParameterChange(index, 0.5f);
        }
        // The first block after the rate change returns every voice.
        renderBlock();
    }

    void setLayerSource(int layer, bool on)
    {
        storeValueUnmarked(layerParameter(layer, kTypePlace), indexToParameterValue(on ? kSourceTypeLoaded : 0));
        storeValueUnmarked(layerParameter(layer, 196), on ? 1.0f : 0.0f);
    }
    void setChoice(int index, int step) { storeValueUnmarked(index, indexToParameterValue(step)); }
    void setValue(int index, float value) { storeValueUnmarked(index, value); }

    // The values above are stored without the product's reaction, so the
    // voices get what the stored sound plays through (the main thread's
    // part in the product) before each message.
    int send(int status, int data1, int data2, int tag = 0)
    {
        buildVoiceRooms();
        VstMidiEvent event;
        std::memset(&event, 0, sizeof event);
        event.type = kVstMidiEventType;
        event.byteSize = sizeof event;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(data1);
        event.midiData[2] = static_cast<char>(data2);
        event.reserved2 = static_cast<char>(tag);
        return handleEvent(reinterpret_cast<VstEvent*>(&event), 0);
    }
    // One 128-frame block: the damper sweep, the voices, then the due events.
    void renderBlock() { render(nullptr, 128, 1.0f, 0.5f, 0, 0); }

    std::vector<LayeredSynthVoice*> activeVoices()
    {
        std::vector<LayeredSynthVoice*> out;
        for (VoiceBase* v = activeVoiceHead_->next; v != activeVoiceHead_.get(); v = v->next)
            out.push_back(dynamic_cast<LayeredSynthVoice*>(v));
        return out;
    }
    int activeCount()
    {
        int n = 0;
        for (VoiceBase* v = activeVoiceHead_->next; v != activeVoiceHead_.get(); v = v->next)
            ++n;
        return n;
    }
    // Voices of the note that are not released.
    int soundingVoices(int note)
    {
        int n = 0;
        for (LayeredSynthVoice* v : activeVoices())
            if (v != nullptr && v->note == note && !isVoiceReleased(v))
                ++n;
        return n;
    }
    // Every queued record, in queue order, as they would become due after
    // `elapsed` frames; the queue keeps them.
    std::vector<Queued> queued()
    {
        std::vector<Queued> out;
        EngineEventQueue& queue = eventQueue();
        EngineEventRecord records[64];
        const int far = 1 << 28;
        const int n = queue.popDue(records, 64, far);
        for (int i = 0; i < n; ++i) {
            const auto* bytes = records[i].event;
            out.push_back({bytes[24] & 0xF0, bytes[25], bytes[26], bytes[31], records[i].dueOffset + far});
        }
        for (int i = 0; i < n; ++i)
            queue.push(records[i].event, records[i].dueOffset + far, this);
        return out;
    }
    void clearQueue()
    {
        EngineEventRecord records[64];
        while (eventQueue().popDue(records, 64, 1 << 28) > 0) {
        }
    }

    using RhLayeredSynth::pedalSoundLevel;
    using RhLayeredSynth::prepared_;
    void setLastVelocity(int v) { lastVelocity_ = v; }
};

// The voices' first layer output, summed as the part mixes them, over blocks
// of 128 frames (the part's effect chain is left out). With the part's pass,
// the part renders each block first (its pass advances what the voices share,
// such as an organ layer's wheels), so a voice renders twice a block.
inline std::vector<float> renderVoicesLeft(LayeredTestPart& part, int blocks, bool partPass = false)
{
    std::vector<float> out;
    AudioBlock layerBlocks[2];
    for (int b = 0; b < blocks; ++b) {
        if (partPass)
            part.renderBlock();
        std::vector<float> sum(128, 0.0f);
        for (LayeredSynthVoice* voice : part.activeVoices()) {
            for (AudioBlock& block : layerBlocks) {
                block.initStereo();
                block.frameCount = 128;
            }
            AudioBlock* outputs[2] = {&layerBlocks[0], &layerBlocks[1]};
            float gains[2] = {1.0f, 1.0f}, previous[2] = {1.0f, 1.0f};
            voice->render(outputs, 0, gains, previous);
            for (int k = 0; k < 128; ++k)
                sum[size_t(k)] += layerBlocks[0].channel(0)[k];
        }
        out.insert(out.end(), sum.begin(), sum.end());
    }
    return out;
}
