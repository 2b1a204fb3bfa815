#pragma once
// SampleDatabaseWithSpigots: the one process-wide sample database. On top of
// SampleDatabase it owns a pool of streaming taps and gives every sample a
// loaded sound may play a tap, one tap shared by every waveform that needs the
// same audio (file, root note, level and pitch reference). Its entry loadKit
// is what a part's layered synth calls for the sound of a layer: it finds or
// reads the sound, gathers the thinning that every use of the sound asks for,
// attaches taps under it (optionally in progressive passes that give the load
// mutex up between them), adds a pass of reversible taps when a use plays the
// sound reversed, watches the sample-memory limit and reports progress,
// cancel, errors and memory to the requester. releaseUnusedSpigots closes the
// taps and unloads the sounds that nothing uses any more.
//
// Threads: four process-wide mutexes. The load mutex serialises every load,
// the tap pool, the libraries and the release; the insert mutex is taken
// after it by every attach pass of a progressive load and by insertSample;
// the listener mutex (after the load mutex) guards the listeners; the
// instance mutex only the creation of the instance. The audio thread takes
// none of them: taps let readers in and out under try-locks.
#include "SampleDatabase.h"
#include "ThinRule.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class HitBundle;
class SampleFileSpigot;
class SampleWaveform;
class SampleDatabaseWithSpigots;

// A mutex that knows which thread holds it, so that callers (and tests) can
// tell whether a load still has it.
class OwnedMutex {
public:
    void lock()
    {
        mutex_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock()
    {
        if (!mutex_.try_lock())
            return false;
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void unlock()
    {
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    bool heldByCurrentThread() const
    {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{std::thread::id()};
};

// The layered synth's decision about each pass of a progressive load.
class ProgressiveLoadStepper {
public:
    enum { kAbort = 0, kAttachNow = 1, kFinished = 2 };
    virtual ~ProgressiveLoadStepper();
    // Step 0..9; may adjust the rule the pass attaches with. 0 abort, 1
    // attach now with the rule, 2 finished, anything else skips the step.
    virtual int step(int stepNumber, SampleDatabaseWithSpigots* database, InstrumentMultisample* instrument,
                     ThinRule& rule, LoadReporter* reporter) = 0;
};

class SampleDatabaseWithSpigots : public SampleDatabase {
public:
    static constexpr int kInitialSpigots = 2000;
    static constexpr int kDefaultPreloadFrames = 50000;

    explicit SampleDatabaseWithSpigots(int fullyInMemoryFlag = 0);
    ~SampleDatabaseWithSpigots() override;

    // The process-wide database (not fully in memory), made on the first call
    // and deleted at process exit.
    static SampleDatabaseWithSpigots* getInstance();

    static OwnedMutex& loadMutex();
    static std::mutex& insertMutex();
    static std::mutex& instanceMutex();

    // Registers the listener; the first call also fills the tap pool and
    // discovers the libraries under the root folders.
    void addListener(const StringList& roots, SampleDatabaseListener* listener);

    // The load of a layer's sound (see the class comment); the sound or null.
    // The sound is returned also when attaching its taps failed.
    SoundSourceObject* loadKit(int isKit, const char* libraryName, const char* soundName, const char* itemPath,
                               ProgressiveLoadStepper* stepper, LoadReporter* reporter, int enabled, int spigotnKind,
                               int roundRobinMode, int* foundOut, int reportDone, const ThinRule* callerRule,
                               XmlElement* patchElement);
    SoundSourceObject* loadInstrumentForLayer(const char* libraryName, const char* soundName, const char* itemPath,
                                              ProgressiveLoadStepper* stepper, LoadReporter* reporter, int enabled,
                                              int spigotnKind, int roundRobinMode, int* foundOut, int reportDone,
                                              const ThinRule* callerRule, XmlElement* patchElement);
    SoundSourceObject* loadKitForLayer(const char* libraryName, const char* soundName, const char* itemPath,
                                       int enabled, int spigotnKind, int roundRobinMode, int* foundOut,
                                       int reportDone);

    // A load queued for later; runQueuedLoad runs it and deletes it.
    struct QueuedLoad {
        int isKit = 0;
        SimpleString libraryName;
        SimpleString soundName;
        SimpleString itemPath;
        SampleDatabaseWithSpigots* database = nullptr;
        int spigotnKind = 1;
        ThinRule rule{false};
    };
    static void runQueuedLoad(QueuedLoad* load);

    // Gives the waveform a tap for the kind (shared when one fits); 1 when it
    // has one, 0 on failure (also when the memory limit was reached, though
    // the tap then stays attached).
    int createSpigot(SampleWaveform* waveform, int kind, int preloadWhole, LoadReporter* reporter,
                     float pitchFactor, float levelFactor);
    void insertSample(const char* libraryName, InstrumentMultisample* instrument, int key, int velocity,
                      const char* path, int flag) override;
    // An allocated tap without readers that closes goes back to the pool.
    void releaseSpigot(SampleFileSpigot* tap);
    void recomputeMemoryInUse();
    void markSessionSpigotsInUse(DrumKitSession* session);
    // Closes the taps no used sound and no reader holds, then unloads the
    // sounds no listener uses; nothing while a load is in progress.
    void releaseUnusedSpigots();
    void unloadUnusedSounds() override { releaseUnusedSpigots(); }
    // Global streaming settings of the master engine: preload frames (at
    // least 1000), bytes per read (100..480000, stored only), two flags (the
    // first unused, the second stored process-wide), the taps' read-ahead
    // switch, an unused float, and the memory limit in bytes (negative: the
    // budget).
    void setStreamingSettings(int preload, int bytesPerReadValue, int firstFlag, int secondFlag, int readAhead,
                              float unused, float limitBytes);
    void notifyPartChanged() {}

    // The names other parts of the system use.
    void configureStreaming(int preload, int bytesPerReadValue, int firstFlag, int secondFlag, int readAhead,
                            float unused, float limitBytes)
    {
        setStreamingSettings(preload, bytesPerReadValue, firstFlag, secondFlag, readAhead, unused, limitBytes);
    }
    void releaseUnusedSounds() { releaseUnusedSpigots(); }
    void settleSpigots() { releaseUnusedSpigots(); }

    // The editor's rule for the thin lock, published whole: a load copies it
    // once per attach step and never sees half a change.
    void setGlobalThinRule(const ThinRule& rule);
    ThinRule getGlobalThinRule() const;

    // Pool inspection.
    int getSpigotCount() const { return spigots.count(); }
    SampleFileSpigot* getSpigot(int index) const;

    // Bytes the memory check counts on top of the taps (tests stand in for
    // memory they cannot allocate).
    void setExtraAccountedBytes(float bytes) { extraAccountedBytes.store(bytes); }

    // The process-wide flag that setStreamingSettings stores.
    static int storedStreamingFlag();

    std::atomic<int32_t> activeSpigotCount{0};
    std::atomic<int32_t> attachedReaderCount{0};
    std::atomic<float> memoryLimit{0.0f};
    std::atomic<float> memoryInUse{0.0f};
    PointerArray spigots;
    std::atomic<int32_t> preloadFrames{kDefaultPreloadFrames};
    std::atomic<int32_t> thinLock{0};
    std::atomic<int32_t> loadsInProgress{0};
    int32_t nearLimitWarned = 0;
    int32_t spigotsSinceReport = 0;
    int32_t initialised = 0;
    std::atomic<int32_t> bytesPerRead{0};

private:
    // The attach step of the sound with the rule in force for the kind; 1
    // when the step answered 1.
    int attachWithThinning(SoundSourceObject* sound, int kind, const ThinRule* rule,
                           ProgressiveLoadStepper* stepper, LoadReporter* reporter);
    int attachInstrumentProgressively(InstrumentMultisample* instrument, const ThinRule& rule,
                                      ProgressiveLoadStepper* stepper, int kind, LoadReporter* reporter);
    int attachInstrumentZones(InstrumentMultisample* instrument, const ThinRule& rule, int kind,
                              LoadReporter* reporter);
    // The number of waveforms of the bundle that got a new tap, or -1.
    int attachSpigotsToSingleSound(SoundSourceObject* sound, HitBundle* bundle, const ThinRule& rule, int kind,
                                   float pitch, float level, int preloadWhole, LoadReporter* reporter);
    // Whether the tap can stand in for the wanted one.
    static bool tapMatches(const SampleFileSpigot* tap, int rootNote, const char* path, float level,
                           float aReference, int kind);
    // 1, or 0 after the "reached" or "not available" message.
    int checkMemory(LoadReporter* reporter);
    // Every waveform the sound plays.
    template <class Visit>
    static void forEachWaveform(SoundSourceObject* sound, Visit visit);
    // Waveforms of the loaded groups whose tap went back to the pool forget it.
    void forgetReleasedTaps();
    // The release itself; the load mutex is held.
    void releaseUnderLoadMutex(SoundSourceObject* keep);
    void releaseAfterLoad(SoundSourceObject* keep);
    void reportMemory(LoadReporter* reporter);
    // The pool's allocated taps by path and its lowest free slot, kept in step
    // with every tap's allocated flag under the load mutex, so that finding a
    // tap to share or a free one does not search the whole pool.
    struct TapIndex;
    SampleFileSpigot* findSharedTap(int rootNote, const char* path, float level, float aReference, int kind) const;
    SampleFileSpigot* takeFreeTap();
    void addPoolTap(SampleFileSpigot* tap);
    void markTapAllocated(SampleFileSpigot* tap);
    void markTapReleased(SampleFileSpigot* tap);

    std::unique_ptr<TapIndex> tapIndex_;
    mutable std::mutex globalRuleMutex_;
    ThinRule globalThinRule_{false};
    std::atomic<float> extraAccountedBytes{0.0f};
};
