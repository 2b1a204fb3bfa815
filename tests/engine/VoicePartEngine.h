#pragma once
// A part engine whose synthesis-voice pool holds real synthesis voices, fed
// MIDI messages directly: for the tests and fuzzing of the note paths.
#include "ModSourceTable.h"
#include "PartParameterLayout.h"
#include "SynthEngine.h"
#include "SynthVoice.h"
#include "VoicePool.h"
#include "VstEventRecords.h"

#include <cstring>

class VoicePartEngine : public SynthEngine {
public:
    // Four programs, so that program changes have somewhere to go.
    explicit VoicePartEngine(int voices, bool withRate = true)
        : SynthEngine(nullptr, 4, 0, 0, PartLayout::kParameterCount, 1, PartLayout::kModEnvelopeBase, 0, 4, nullptr)
    {
        for (int i = 0; i < voices; ++i)
            voicePools_[1]->add(new SynthVoice(i));
        synthVoicePoolBuilt_ = 1;
        if (withRate)
            setSampleRate(44100.0f);
        resetVelocityTable();
    }

    void applyParameterChange(int, float) override {}
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    int resolveItemPath(const SimpleString&, LibraryItemRef*, SimpleString&) override { return 0; }
    int loadQueuedJob(SoundSourceLoadJob*, int) override { return 0; }

    // One MIDI message with its frame offset and source tag.
    int send(int status, int data1, int data2, int offset = 0, int tag = 0)
    {
        VstMidiEvent event;
        std::memset(&event, 0, sizeof event);
        event.type = kVstMidiEventType;
        event.byteSize = sizeof event;
        event.deltaFrames = offset;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(data1);
        event.midiData[2] = static_cast<char>(data2);
        event.reserved2 = static_cast<char>(tag);
        return handleEvent(reinterpret_cast<VstEvent*>(&event), 0);
    }
    VoiceBase* firstActive() { return activeVoiceHead_->next != activeVoiceHead_.get() ? activeVoiceHead_->next : nullptr; }
    VoiceBase* listEnd() { return activeVoiceHead_.get(); }
    int activeCount()
    {
        int n = 0;
        for (VoiceBase* v = activeVoiceHead_->next; v != activeVoiceHead_.get(); v = v->next)
            ++n;
        return n;
    }
    // Every voice on the list ages by frames (the voices' render does it
    // when the part plays).
    void ageActive(int frames)
    {
        for (VoiceBase* v = activeVoiceHead_->next; v != activeVoiceHead_.get(); v = v->next)
            static_cast<SynthVoice*>(v)->framesRendered += frames;
    }
};

// Routes a source to the registered target with the id through table slot.
inline int routeModSource(ModSourceTable& table, const ModOutput* source, int targetId, int slot)
{
    table.setSlotSource(table.indexOfModulator(source), slot);
    const int entry = table.findEntryById(targetId);
    table.setSlotDestination(entry, slot);
    return entry;
}
