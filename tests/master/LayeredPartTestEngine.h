#pragma once
// A layered part engine for the tests of parameter changes and sound-source
// slots: it reaches the layered synth's protected state, can carry an
// arpeggiator driven by the engine's own parameters, and can hold the count
// mutex of its background loads.
#include "Arpeggiator.h"
#include "GrooveSettings.h"
#include "LayeredPartEngine.h"
#include "NoteList.h"
#include "SimpleString.h"
#include "SliceSequence.h"
#include "ValueConversions.h"

#include <memory>
#include <mutex>

// The arpeggiator's host over a part engine's parameter table; the clock
// and notes do nothing.
class EngineArpHost : public ArpeggiatorHost {
public:
    explicit EngineArpHost(RhEngine& engine) : engine_(engine) {}
    float arpParameter(int index) override { return engine_.getParameter(index); }
    void setArpParameter(int index, float value) override { engine_.RhEngine::setParameter(index, 0, 0, value); }
    float arpModulatedGate() override { return engine_.getParameter(kArpLen); }
    float arpModulatedSpeed() override { return engine_.getParameter(kArpSpd); }
    ParamBlockEngine* arpParameterSerializer() override { return nullptr; }
    bool arpIsFullLoad() override { return false; }
    float arpTempo() override { return 120.0f; }
    float arpSampleRate() override { return 44100.0f; }
    float arpSongPosition() override { return 0.0f; }
    void collectHeldNotes(SmallNoteList& out, bool sorted) override
    {
        (void)sorted;
        out.clear();
    }
    void collectSoundingNotes(SmallNoteList& out) override { out.clear(); }
    void startArpNote(int, int, int, int, int) override {}
    void arpStopVoices(int) override {}
    void resetPlaybackRate() override {}
    void clearBendCurve(float) override {}
    bool addBendPoint(float, float) override { return true; }
    void startSlideCurve(int) override {}
    void setFullBendRange() override {}
    void startArpPlayer(Loop*, float, float, GrooveListener*, int) override { ++playerStarts; }
    void updateArpPlayer(Loop*, float lengthBeats) override
    {
        ++playerUpdates;
        lastLength = lengthBeats;
    }
    bool arpPlayerStep(ArpPlayerStep& out) override
    {
        out = ArpPlayerStep();
        return false;
    }
    GrooveSettings* feelSettings() override { return &feel; }
    bool grooveAvailable() override { return false; }
    void patchName(SimpleString& out) override { out.assign("Test"); }
    void lockEngine() override { mutex.lock(); }
    void unlockEngine() override { mutex.unlock(); }

    int playerStarts = 0;
    int playerUpdates = 0;
    float lastLength = 0.0f;
    GrooveSettings feel;
    std::mutex mutex;

private:
    RhEngine& engine_;
};

class LayeredTestPart : public LayeredPartEngine {
public:
    explicit LayeredTestPart(SampleDatabaseWithSpigots* database = nullptr,
                             SingleDataBackgroundLoadManager* loader = nullptr)
        : LayeredPartEngine(nullptr, database, nullptr, nullptr, 0, 6, loader, 0)
    {
        setSampleRate(44100.0f);
        settle();
    }
    ~LayeredTestPart() override
    {
        stopJobs(1);
    }

    // The layered synth's own arpeggiator.
    Arpeggiator& arp() { return *arpeggiator(); }
    // A pattern of n steps of one clock step each (at the present clock);
    // 0 leaves only the end marker, which is no pattern.
    void setPattern(int n)
    {
        Arpeggiator& a = arp();
        SliceSequence steps(1);
        steps.steps.clear();
        const int ticks = static_cast<int>(a.getClockBeats() * steps.ticksPerQuarter + 0.5f);
        for (int i = 0; i <= n; ++i) {
            SliceSequenceStep step;
            step.init(i * ticks, i < n ? (i + 1) * ticks : 0, 0, 100, -1);
            steps.appendStep(&step);
        }
        a.setPatternSteps(steps, true, false);
    }

    // Runs the deferred pass until every changed parameter was delivered
    // (a pass takes at most 160).
    void settle()
    {
        for (int i = 0; i < 64; ++i)
            flushParameterChanges();
    }

    int stopState() const { return stopState_; }
    void clearStopState() { stopState_ = 0; }
    std::mutex& loadCountMutex() { return loadCountMutex_; }
    void setLoadsUnfinished(int n) { loadsUnfinished_.store(n); }

private:
    std::unique_ptr<EngineArpHost> arpHost_;
    std::unique_ptr<Arpeggiator> ownArp_;
};
