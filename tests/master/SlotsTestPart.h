#pragma once
// A layered part engine for the tests of parameter changes and sound-source
// slots: it reaches the layered synth's protected state (the stop request,
// the count mutex of its background loads, the active voices) and sets
// arpeggiator patterns.
#include "Arpeggiator.h"
#include "GrooveSettings.h"
#include "LayeredPartEngine.h"
#include "NoteList.h"
#include "SimpleString.h"
#include "SliceSequence.h"
#include "ValueConversions.h"
#include "VoiceBase.h"

#include <memory>
#include <mutex>

class SlotsTestPart : public LayeredPartEngine {
public:
    explicit SlotsTestPart(SampleDatabaseWithSpigots* database = nullptr,
                           SingleDataBackgroundLoadManager* loader = nullptr)
        : LayeredPartEngine(nullptr, database, nullptr, nullptr, 0, 6, loader, 0)
    {
        setSampleRate(44100.0f);
        settle();
    }
    ~SlotsTestPart() override { stopJobs(1); }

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

    VoiceBase* firstActiveVoice()
    {
        VoiceBase* head = activeVoiceHead_.get();
        return head->next != head ? head->next : nullptr;
    }

    int stopState() const { return stopState_; }
    void clearStopState() { stopState_ = 0; }
    std::mutex& loadCountMutex() { return loadCountMutex_; }
    void setLoadsUnfinished(int n) { loadsUnfinished_.store(n); }
    // A stop has asked the wait-then-audition job to end, and whether that job is still queued or running.
    bool waitAborted() const { return abortWait_.load() != 0; }
    bool waitJobActive() const { return waitJobActive_.load() != 0; }
};
