#pragma once
// The plug-in's face towards a VST 2.4 host, in three layers: the adaptor holds
// the master and answers the engines' host requests (tempo, time, display,
// offline state) from the host; the instrument adaptor has no audio inputs; the
// mapped instrument binds the host's 512 parameters to engine parameters
// through host-automation learns and turns engine-side changes into undo steps
// and host automation.
#include "AudioEffectX.h"
#include "HostListener.h"
#include "RunLoop.h"
#include "SharedIdleStandIn.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

class DadudOzuduv;
class PluginEditor;

class VstEngineAdaptor : public AudioEffectX, public HostListener {
public:
    VstEngineAdaptor(VstHostCallback host, std::int32_t programCount, std::int32_t parameterCount);
    ~VstEngineAdaptor() override;

    // ---- operations the shell adds
    // The master; the adaptor only hands out what it holds, the product makes it.
    virtual DadudOzuduv* getEngine() { return master_; }
    virtual void pushParametersToHost() {}
    virtual void engineParameterChanged(int index, int automate, int gesture, float value);
    virtual void setEngineProgramName(const char* name);
    virtual float getHostTempo();
    virtual int getHostTimeSignature(int& numerator, int& denominator);
    virtual double getHostTimeInfo(float& tempo, int& toNextBeat, int& toNextBar, int& samplesPerBar, int& playing,
                                   double factor);
    virtual void requestDisplayUpdate();
    virtual int isOfflineRendering();
    virtual int isProcessLevelOffline();

    // ---- the engines' requests to the host
    float getTempo() override { return getHostTempo(); }
    double getTimeInfo(float& tempo, int& toNextBeat, int& toNextBar, int& samplesPerBar, int& playing,
                       double factor) override
    {
        return getHostTimeInfo(tempo, toNextBeat, toNextBar, samplesPerBar, playing, factor);
    }
    void updateDisplay() override { requestDisplayUpdate(); }
    int getTimeSignature(int& numerator, int& denominator) override
    {
        return getHostTimeSignature(numerator, denominator);
    }
    int isOffline() override { return isProcessLevelOffline(); }
    void parameterChanged(int index, int automate, int gesture, float value) override
    {
        engineParameterChanged(index, automate, gesture, value);
    }
    void setTransportOffset(int frames) override { transportOffset_.store(frames, std::memory_order_relaxed); }

    DadudOzuduv* master() const { return master_; }
    int isLogicHost() const { return logicHost_; }
    PluginEditor* pluginEditor() const;

protected:
    DadudOzuduv* master_ = nullptr;
    int logicHost_ = 0;
    // Frames from the host block's first frame to the frame being rendered;
    // the editor may ask for the time beside the audio thread.
    std::atomic<int> transportOffset_{0};
};

class VstInstrumentAdaptor : public VstEngineAdaptor {
public:
    VstInstrumentAdaptor(VstHostCallback host, std::int32_t programCount, std::int32_t parameterCount);
};

class VstMappedInstrument : public VstInstrumentAdaptor {
public:
    static constexpr int kHostParameterCount = 512;
    // The value a display request passes so that the text shows the current value.
    static constexpr float kCurrentValueMarker = 1.17549435e-38f;
    static constexpr int kQueuedUndoSteps = 256;

    // A host that sends no idle call this long after a resume gets the stand-in.
    static constexpr int kIdleWaitMs = 200;
    static constexpr int kStandInIntervalMs = 10;
    // An instance the host has not called for this many stand-in ticks (and
    // that waits for no hand-over or load) rests: its ticks come this far
    // apart until the next call, on the shared thread's grid, so that resting
    // instances share one wake-up. A main-thread request ends the rest and
    // asks for a tick at the stand-in's next look (within its 10-ms step); a
    // call from the audio thread (which must not take the stand-in's lock)
    // ends the rest at its next tick. Half a second of quiet is rest enough:
    // nine instances left alone must not keep a core busy for seconds.
    static constexpr int kQuietTicksBeforeRest = 25;
    static constexpr int kRestingIntervalMs = 200;

    VstMappedInstrument(VstHostCallback host, std::int32_t programCount, std::int32_t parameterCount);
    ~VstMappedInstrument() override;

    // The host's requests that belong to its main thread (state, names,
    // resume, suspend, sample rate) run in a MainThreadScope.
    VstIntPtr dispatch(std::int32_t request, std::int32_t index, VstIntPtr value, void* pointer,
                       float number) override;
    void setParameter(std::int32_t index, float value) override;
    float getParameter(std::int32_t index) override;
    void getParameterDisplay(std::int32_t index, char* text) override;
    void getParameterName(std::int32_t index, char* text) override;
    void getParameterLabel(std::int32_t index, char* text) override;
    void resume() override;
    void pushParametersToHost() override;
    void engineParameterChanged(int index, int automate, int gesture, float value) override;
    // Engine index in, the host's index out: only a bound parameter reaches the host.
    bool beginEdit(std::int32_t engineIndex) override;
    bool endEdit(std::int32_t engineIndex) override;
    // The host's idle call: the first one stops the stand-in for good.
    std::int32_t fxIdle() override;
    // The entry point's own resume: it makes the master and builds its parts
    // before the host has the plug-in; the host's resumes come later.
    void resumeFromEntry();

    // What the main thread does at every idle call (the host's or the
    // stand-in's): queued undo steps, the master's main-thread tasks and
    // the audio thread's notices, the instance's run loop (at most once a
    // millisecond). Main thread, inside a MainThreadScope.
    void runMainThreadWork();
    // Holds the shell mutex (so the stand-in and the host's main-thread
    // requests never overlap) and lends the instance's run loop to the
    // thread; on the stand-in's thread it also counts as the main thread.
    class MainThreadScope {
    public:
        explicit MainThreadScope(VstMappedInstrument& shell, bool standIn = false);
        ~MainThreadScope();
        MainThreadScope(const MainThreadScope&) = delete;
        MainThreadScope& operator=(const MainThreadScope&) = delete;

    private:
        std::unique_lock<std::recursive_mutex> lock_;
        RunLoop::ScopedCurrent lent_;
        bool standIn_;
    };
    // The loop the instance's sockets and timers (the remote control's) live on.
    const std::shared_ptr<RunLoop>& runLoop() const { return loop_; }
    bool hostGivesIdle() const { return hostIdle_.load(std::memory_order_acquire); }
    // Whether the stand-in is running now, the idle ticks it has run, and the wait
    // before its first tick (-1 when none was started).
    bool standInRunning() const;
    int standInTicks() const;
    int standInFirstDelayMs() const;
    // Whether the stand-in ticks at the resting interval now.
    bool standInResting() const { return resting_.load(std::memory_order_acquire); }

    // A call of the host's: the stand-in does not rest. From a main-thread
    // request it also asks a resting stand-in for a tick at its next look; from the
    // audio thread (noteAudioCall) it only counts.
    void noteHostCall();
    void noteAudioCall() { hostCalls_.fetch_add(1); }

    // Undo steps of changes made on the audio thread wait here until a call on
    // the main thread (idle, or the next engine-side change) records them.
    void recordQueuedUndoSteps();
    // Marks the calling thread as the audio thread for the scope of a process call.
    struct AudioThreadScope {
        AudioThreadScope();
        ~AudioThreadScope();
    };
    static bool onAudioThread();

protected:
    // Ends the stand-in's thread; a subclass that owns the master calls it
    // before the master goes, since the stand-in's ticks reach the master.
    void stopStandIn();
    // The choice count host values of host parameter h bound to engine
    // parameter `target` go through (0: none). Read from the bindings the
    // learn table publishes, so it never waits and never reads a learn that
    // a restore or the editor is resetting.
    int hostChoiceCount(int h, int target) const;
    void recordUndoStep(int index, float oldValue);

private:
    // The host's first resume asks for idle calls and loads the initial
    // multi (no-op after a state restore); every resume arms the stand-in.
    void hostResumed();
    void armStandIn(int firstDelayMs);
    void standInTick();

    std::recursive_mutex shellMutex_;
    std::shared_ptr<RunLoop> loop_;
    // When the main-thread work last stepped loop_.
    std::chrono::steady_clock::time_point loopStepped_{};
    std::unique_ptr<SharedIdleStandIn::Member> standIn_;
    std::atomic<bool> hostIdle_{false};
    // Host calls so far, the count the stand-in's last tick saw, its ticks
    // since the count last moved, and whether it rests.
    // The stand-in's member as host calls and ticks reach it: standIn_ itself
    // changes only on the main thread.
    std::atomic<SharedIdleStandIn::Member*> standInMember_{nullptr};
    std::atomic<unsigned> hostCalls_{0};
    unsigned hostCallsSeen_ = 0;
    int quietTicks_ = 0;
    std::atomic<bool> resting_{false};
    bool resumingFromEntry_ = false;
    bool hostResumedOnce_ = false;
    bool idleGranted_ = false;

    struct QueuedStep {
        int index;
        float oldValue;
    };
    QueuedStep queued_[kQueuedUndoSteps];
    std::atomic<unsigned> queueWrite_{0};
    std::atomic<unsigned> queueRead_{0};
};
