// 64 note-ons in one block into a part whose synthesis-voice pool is full
// of sounding voices: each start runs the voice limit (one voice too many)
// and steals the voice it released. An all-notes-off after the notes keeps
// every voice a release candidate for the next round, and the voices age by
// one block. Target: 5 % of the 2.9 ms block at 44.1 kHz, 145 us. The
// allocation check lives in the tests.
#include "BenchPartEngine.h"
#include "PartParameterLayout.h"
#include "SynthVoice.h"
#include "ValueConversions.h"
#include "VoicePool.h"
#include "VstEventRecords.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

class NoteStartPart : public BenchPartEngine {
public:
    NoteStartPart()
    {
        for (int i = 0; i < VoicePool::kPlaces; ++i)
            voicePools_[1]->add(new SynthVoice(i));
        synthVoicePoolBuilt_ = 1;
        setSampleRate(44100.0f);
        resetVelocityTable();
        setParameter(2496, 0, 0, indexToParameterValue(VoicePool::kPlaces - 2));  // 64 voices
    }
    void send(int status, int key, int velocity)
    {
        VstMidiEvent event;
        std::memset(&event, 0, sizeof event);
        event.type = kVstMidiEventType;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(key);
        event.midiData[2] = static_cast<char>(velocity);
        handleEvent(reinterpret_cast<VstEvent*>(&event), 0);
    }
    void ageVoices(int frames)
    {
        VoiceBase* head = activeVoiceHead_.get();
        for (VoiceBase* v = head->next; v != head; v = v->next)
            static_cast<SynthVoice*>(v)->framesRendered += frames;
    }
};

} // namespace

// 64 note-ons into a full pool, each stealing a voice, then all notes off;
// trimmed: the four trims of both layers' amplitude envelopes set, so every
// start plays a trimmed copy of each layer's envelope.
static void sixtyFourNoteOnsStealing(benchmark::State& state, bool trimmed)
{
    NoteStartPart part;
    for (int l = 0; trimmed && l < 2; ++l)
        for (int place : {24, 25, 26, 28})
            part.setParameter(PartLayout::ampEnvelopeFirstIndex(l) + place, 0, 0, 0.3f);
    for (int k = 0; k < VoicePool::kPlaces; ++k)
        part.send(0x90, 20 + k, 100);
    part.send(0xB0, 123, 0);
    for (auto _ : state) {
        for (int k = 0; k < 64; ++k)
            part.send(0x90, 30 + k, 1 + k);
        part.send(0xB0, 123, 0);
        part.ageVoices(128);
    }
    state.counters["voices"] = part.voicePool(1).count();
    state.counters["target_us"] = 145.0;
}

static void BM_SixtyFourNoteOnsStealing(benchmark::State& state) { sixtyFourNoteOnsStealing(state, false); }
BENCHMARK(BM_SixtyFourNoteOnsStealing)->Unit(benchmark::kMicrosecond);

static void BM_SixtyFourNoteOnsStealingWithTrims(benchmark::State& state) { sixtyFourNoteOnsStealing(state, true); }
BENCHMARK(BM_SixtyFourNoteOnsStealingWithTrims)->Unit(benchmark::kMicrosecond);
