// The part engine as one part of a multi: the requests the master makes of
// every part.
#include "SynthEngine.h"

#include "CustomControl.h"
#include "TuningTable.h"
#include "VstEventRecords.h"

#include <cstring>

void SynthEngine::setLatch(int on) { latch_.store(on ? 1 : 0, std::memory_order_relaxed); }

void SynthEngine::setTriggerMode(int mode) { triggerMode_.store(mode, std::memory_order_relaxed); }

void SynthEngine::setSustainEnable(int on) { sustainEnable_.store(on ? 1 : 0, std::memory_order_relaxed); }

void SynthEngine::setSpigotStreaming(int choice) { spigotStreaming_.store(choice, std::memory_order_relaxed); }

void SynthEngine::setRoundRobinAlgorithm(int algorithm)
{
    roundRobinAlgorithm_.store(algorithm, std::memory_order_relaxed);
}

void SynthEngine::setReferencePitch(float hertz)
{
    // Built aside from the notes in force and copied in whole under the
    // document lock, as a scale file is.
    TuningTable built = tuning();
    built.setReferenceFrequency(hertz);
    installTuning(built);
}

int SynthEngine::loadTuningFile(const char* path)
{
    // The master's scale: read whatever the part's own scope preference says
    // and leave the part's own tuning path alone.
    return loadTuningFile(path, 0);
}

float SynthEngine::setLayerParameter(int index, int source, float value)
{
    setParameter(index, source, 0, value);
    return 0.0f;
}

void SynthEngine::setCustomControl(int index, float value, IntArray& driven)
{
    setParameterAndListRoutings(index, driven, value);
}

void SynthEngine::stopBackgroundJobs(int wait)
{
    // Dropping the queued loads always waits for the one in progress; the
    // derived engine's own jobs stop through its hook.
    stopJobs(wait);
    cancelQueuedLoads();
}

void SynthEngine::auditionNote(int note, int velocity, int lengthFrames, int mode)
{
    if (note < 0)
        note = 60;
    if (note > 127 || velocity < 0)
        return;
    if (lengthFrames < 0)
        lengthFrames = int(4.0f * getSampleRate());
    VstMidiEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = kVstMidiEventType;
    event.byteSize = int32_t(sizeof event);
    event.midiData[1] = char(note);
    unsigned char bytes[32];
    auto queue = [&](int status, int data2, int due) {
        event.midiData[0] = char(status);
        event.midiData[2] = char(data2 > 127 ? 127 : data2);
        std::memcpy(bytes, &event, sizeof bytes);
        bytes[31] = kEngineNoteTag;
        eventQueue().push(bytes, due, this);
    };
    if (mode != 2)
        queue(0x90, velocity, 0);
    if (mode != 1)
        queue(0x80, 0, mode == 2 ? 0 : lengthFrames);
}

const int* SynthEngine::noteTable(int which)
{
    static_assert(sizeof(int) == sizeof(int32_t), "note tables are read as int");
    return reinterpret_cast<const int*>(noteTables_[which == 1 ? 1 : 0]);
}
