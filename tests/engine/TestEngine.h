/*
 * Overrides the hooks RhEngine calls while it processes, loads and saves, so that a test can drive
 * the engine and then read from public fields what reached each hook. Calls to dispatch() are
 * numbered, and handleEvent() stamps the current number on the event copies it keeps. Fields set
 * beforehand steer the answers, such as the chunk to hand out or the value handleEvent() returns.
 * midiEvent() builds the short messages to feed in.
 */
#pragma once
// A concrete engine for the tests: it records the deferred changes, the
// handled events and the transport reports, renders a constant per output
// pair, and keeps a chunk text of its own.
#include "DenormalFlush.h"
#include "RhEngine.h"
#include "VstEventRecords.h"

#include <cstring>
#include <string>
#include <vector>

// Holds a byte copy instead of a pointer, so the record stays readable after the event's own
// storage is gone.
struct HandledEvent {
    int call;        // dispatch call number (1-based)
    int lateness;
    unsigned char bytes[32];
};

class TestEngine : public RhEngine {
public:
    explicit TestEngine(int parameterCount = 256, int programCount = 4) : RhEngine(programCount, parameterCount)
    {
        // Room for 4096 entries up front keeps push_back from allocating inside the processing
        // calls up to that length.
        applied.reserve(4096);
        handled.reserve(4096);
        renderFrames.reserve(4096);
        notesStartedCalls.reserve(4096);
        tempoChanges.reserve(4096);
        transportReports.reserve(4096);
    }

    void applyParameterChange(int index, float value) override
    {
        // A full list drops the entry instead of growing, while appliedCount goes on counting.
        // Compare the two to notice dropped entries.
        if (applied.size() < applied.capacity())
            applied.push_back(index);
        ++appliedCount;
        // Sets a second parameter from inside the first one's change: with chainFrom 3 and chainTo
        // 4, applying 3 sets 4 to the same value. The default of -1 matches no real index.
        if (index == chainFrom)
            setParameter(chainTo, 0, 0, value);
    }

    int render(AudioBlockList** accumulators, int frames, float a, float b, int flagA, int flagB) override
    {
        ++renderCalls;
        renderFrames.push_back(frames);
        flushedInRender = ScopedDenormalFlush::isActive();
        lastFloats[0] = a;
        lastFloats[1] = b;
        lastFlags[0] = flagA;
        lastFlags[1] = flagB;
        for (int pair = 0; pair < getNumOutputPairs(); ++pair) {
            AudioBlockList* list = accumulators[pair];
            for (int i = 0; i < list->activeBlockCount(); ++i) {
                AudioBlock* block = list->blockAt(i);
                for (unsigned f = 0; f < block->frameCount; ++f) {
                    // The value tells both pair and call: pair index 1 in the third call gives 302
                    // on the left and -2 on the right. Samples are overwritten, not added.
                    block->channels[0][f] = float(pair + 1) + float(renderCalls) * 100.0f;
                    block->channels[1][f] = -float(pair + 1);
                }
            }
        }
        return 1;
    }

    int handleEvent(VstEvent* event, int lateness) override
    {
        HandledEvent h;
        h.call = dispatchCall;
        h.lateness = lateness;
        // Reads 32 bytes whatever the event's type, so the event passed in must be at least that
        // long.
        std::memcpy(h.bytes, event, 32);
        if (handled.size() < handled.capacity())
            handled.push_back(h);
        return handleAnswer;
    }

    void notesStarted(int voiceLimit) override { notesStartedCalls.push_back(voiceLimit); }
    int tempoChanged(float tempo) override
    {
        tempoChanges.push_back(tempo);
        return 1;
    }
    int transportStateChanged(int stopped) override
    {
        transportReports.push_back(stopped);
        return 1;
    }

    // The pointer leads into chunk itself and holds only until chunk is changed. An empty chunk
    // gives null and size 0.
    int getChunk(void** data, int) override
    {
        *data = chunk.empty() ? nullptr : &chunk[0];
        return int(chunk.size());
    }
    int setChunk(const void* data, int size, int) override
    {
        loadedChunk.assign(static_cast<const char*>(data), size_t(size));
        // Read during the load, because the flags can differ again once the load is over.
        flagsAtLoad = getLoadFlags();
        return 1;
    }

    int dispatch(int frames)
    {
        // Counted before delivery, so events from the first call carry 1.
        ++dispatchCall;
        return dispatchDueEvents(frames);
    }

    int serializeXml(XmlElement&, uint32_t flags, int writing, void*) override
    {
        loadingSeen = isLoading();
        xmlFlags = flags;
        xmlWriting = writing;
        if (raiseNotice)
            setLoadNotice("newer version");
        return 1;
    }
    int beforeXmlLoad(uint32_t) override
    {
        order += "before,";
        return 1;
    }
    int afterXmlLoad(uint32_t) override
    {
        order += "after,";
        loadingAfter = isLoading();
        return 1;
    }

    std::vector<int> applied;
    long appliedCount = 0;
    int chainFrom = -1, chainTo = -1;
    std::vector<HandledEvent> handled;
    int dispatchCall = 0;
    int handleAnswer = 1;
    std::vector<int> notesStartedCalls;
    std::vector<float> tempoChanges;
    std::vector<int> transportReports;
    int renderCalls = 0;
    bool flushedInRender = false;
    std::vector<int> renderFrames;
    float lastFloats[2] = {};
    int lastFlags[2] = {};
    std::string chunk;
    std::string loadedChunk;
    uint32_t flagsAtLoad = 0;
    // -1 means the hook has not run yet, which keeps that apart from a recorded 0.
    int loadingSeen = -1, loadingAfter = -1, xmlWriting = -1;
    uint32_t xmlFlags = 0;
    bool raiseNotice = false;
    std::string order;
};

inline VstMidiEvent midiEvent(int status, int data1, int data2, int deltaFrames = 0)
{
    VstMidiEvent e;
    // Zeroing first gives the fields not set below a known value, so recorded bytes can be
    // compared. A status of 0x90 may turn negative as a char, but reads as 0x90 again through
    // HandledEvent's unsigned bytes.
    std::memset(&e, 0, sizeof(e));
    e.type = kVstMidiEventType;
    e.byteSize = 32;
    e.deltaFrames = deltaFrames;
    e.midiData[0] = char(status);
    e.midiData[1] = char(data1);
    e.midiData[2] = char(data2);
    return e;
}
