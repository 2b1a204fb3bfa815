#pragma once
// The Audio Unit wrapper over a master of stand-in parts that records what the
// wrapper hands it (events, output counts, output pointers) and plays a short
// burst at every note-on, and a host that answers the unit's time callbacks
// from fields a test sets.
#include "../../master/MultiTextParts.h"
#include "../ShellTestSupport.h"
#include "AuComponent.h"
#include "AuEvents.h"
#include "CVST2AUPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

class RecordingMaster : public StandInMaster {
public:
    // Parts that write their parameters into the multi, so that a state holds them.
    MasterPart* createPartEngine(int, void*) override { return new ElementPart; }
    static constexpr int kMaxEvents = 1024;
    static constexpr int kBurstFrames = 8;
    static constexpr int kBurstSpacing = 16;

    struct Seen {
        std::int32_t type;
        std::int32_t byteSize;
        std::int32_t deltaFrames;
        unsigned char midi[4];
        char noteOffVelocity;
        std::int32_t dumpBytes;
        unsigned char dump[16];
    };

    int processEvents(VstEvents* events) override
    {
        ++eventCalls;
        lastCount = events ? events->numEvents : -1;
        // The list holds as many pointers as it says, more than its declared two.
        VstEvent* const* list = events ? events->events : nullptr;
        for (int i = 0; events && i < events->numEvents; ++i) {
            const VstEvent* e = list[i];
            if (e->type == kVstMidiEventType) {
                const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
                if (((m->midiData[0] & 0xF0) == 0x90) && m->midiData[2] != 0 && pendingCount < kMaxEvents)
                    pending[pendingCount++] = m->deltaFrames;
            }
            if (seenCount >= kMaxEvents)
                continue;
            Seen& s = seen[seenCount++];
            std::memset(&s, 0, sizeof s);
            s.type = e->type;
            s.byteSize = e->byteSize;
            s.deltaFrames = e->deltaFrames;
            if (e->type == kVstMidiEventType) {
                const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
                std::memcpy(s.midi, m->midiData, 4);
                s.noteOffVelocity = m->noteOffVelocity;
            } else if (e->type == kVstSysExEventType) {
                const auto* x = reinterpret_cast<const VstSysExEventRecord*>(e);
                s.dumpBytes = x->dumpBytes;
                std::memcpy(s.dump, x->sysexDump, static_cast<size_t>(std::min(x->dumpBytes, 16)));
            }
        }
        return 1;
    }
    void setNumOutputs(int n) override
    {
        told = n;
        if (n > mostTold)
            mostTold = n;
        StandInMaster::setNumOutputs(n);
    }
    void processReplacing(float**, float** outputs, int frames) override
    {
        ++renders;
        toldAtRender = told;
        for (int i = 0; i < 16; ++i)
            pointers[i] = outputs[i];
        // The n-th note-on of this block sounds as a short burst at frame 16n
        // on the first pair, so that every note is one onset in the output.
        if (burstsOn) {
            for (int f = 0; f < frames; ++f)
                outputs[0][f] = outputs[1][f] = 0.0f;
            for (int n = 0; n < pendingCount; ++n) {
                const int at = kBurstSpacing * n;
                if (at + kBurstFrames > frames) {
                    ++crowded;
                    continue;
                }
                for (int f = at; f < at + kBurstFrames; ++f)
                    outputs[0][f] = outputs[1][f] = 0.5f;
            }
        }
        pendingCount = 0;
    }
    Seen seen[kMaxEvents];
    int seenCount = 0;
    int eventCalls = 0;
    int lastCount = 0;
    int told = 0, mostTold = 0, toldAtRender = 0, renders = 0;
    float* pointers[16] = {};
    bool burstsOn = false;
    int pending[kMaxEvents] = {};
    int pendingCount = 0;
    int crowded = 0;
};

class TestUnit : public CVST2AUPlugin {
public:
    explicit TestUnit(AuComponentInstance instance = nullptr) : CVST2AUPlugin(instance) {}
    RecordingMaster* recording() const { return static_cast<RecordingMaster*>(master()); }

    void setParameter(std::int32_t index, float value) override
    {
        vstSets.push_back({index, value});
        CVST2AUPlugin::setParameter(index, value);
    }
    std::int32_t fxIdle() override
    {
        ++idles;
        return 0;
    }
    void open() override { ++opens; }
    void close() override { ++closes; }
    void suspend() override { ++suspends; }
    void resume() override
    {
        ++resumes;
        CVST2AUPlugin::resume();
    }
    bool setBypass(bool state) override
    {
        bypassCalls.push_back(state);
        return true;
    }

    std::vector<std::pair<int, float>> vstSets;
    std::vector<bool> bypassCalls;
    int idles = 0, opens = 0, closes = 0, suspends = 0, resumes = 0;
    std::string viewFolder;
    bool failMaster = false;

protected:
    DadudOzuduv* makeMaster() override
    {
        if (failMaster)
            throw std::runtime_error("no master");
        return new RecordingMaster;
    }
    std::string viewBundleFolder() override { return viewFolder; }
};


// The host's view of the timeline, answered to the unit's callbacks.
struct HostTimeline {
    OSStatus beatStatus = 0;
    double beat = 0.0, tempo = 120.0;
    bool playing = false;
    OSStatus measureStatus = 0;
    std::uint32_t toNextBeat = 0;
    float numerator = 4.0f;
    std::uint32_t denominator = 4;
    double downbeat = 0.0;

    static OSStatus beatAndTempo(void* user, double* beat, double* tempo)
    {
        auto* h = static_cast<HostTimeline*>(user);
        if (beat)
            *beat = h->beat;
        if (tempo)
            *tempo = h->tempo;
        return h->beatStatus;
    }
    static OSStatus transport(void* user, bool* playing, bool*, double*, bool*, double*, double*)
    {
        if (playing)
            *playing = static_cast<HostTimeline*>(user)->playing;
        return 0;
    }
    static OSStatus measure(void* user, std::uint32_t* toNext, float* numerator, std::uint32_t* denominator,
                            double* downbeat)
    {
        auto* h = static_cast<HostTimeline*>(user);
        if (toNext)
            *toNext = h->toNextBeat;
        if (numerator)
            *numerator = h->numerator;
        if (denominator)
            *denominator = h->denominator;
        if (downbeat)
            *downbeat = h->downbeat;
        return h->measureStatus;
    }
};

// A stereo buffer list a host hands to the unit's render call.
struct HostBuffers {
    explicit HostBuffers(std::uint32_t frames) : left(frames, 9.0f), right(frames, 9.0f)
    {
        list.numberBuffers = 2;
        list.buffers[0] = {1, static_cast<std::uint32_t>(frames * sizeof(float)), left.data()};
        list.buffers[1] = {1, static_cast<std::uint32_t>(frames * sizeof(float)), right.data()};
    }
    std::vector<float> left, right;
    AuBufferList list;
};

// A unit made as the component entry makes it (constructor, then the base's
// post-construction step), over the recording master.
std::unique_ptr<TestUnit> newUnit()
{
    auto unit = std::make_unique<TestUnit>();
    unit->PostConstructor();
    return unit;
}

// The same, initialised (its recording master made).
std::unique_ptr<TestUnit> initialisedUnit()
{
    auto unit = newUnit();
    EXPECT_EQ(unit->DoInitialize(), kAuNoErr);
    EXPECT_NE(unit->recording(), nullptr);
    return unit;
}

AuTimeStamp sampleTime(double t)
{
    AuTimeStamp stamp;
    stamp.sampleTime = t;
    stamp.flags = kAuTimeStampSampleTimeValid;
    return stamp;
}

} // namespace
