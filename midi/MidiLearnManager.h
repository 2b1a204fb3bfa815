#pragma once
// MidiLearnManager: the table of MIDI learns of the master engine under one
// mutex, the learn in progress (capture windows, range training), the
// controller state of incoming NRPN, RPN and 14-bit sequences, the
// application of incoming values to learned targets, the learn storage forms
// and the host automation lookups.
//
// Threads. The editor's operations lock the mutex. The three calls the audio
// thread makes per event (preprocessController, defineStep,
// applyControllerValue) only try the mutex and pass over an event that finds
// it busy (counted in busySkips()); they never allocate, and their listener
// calls and change notices wait in a fixed queue that the main thread empties
// with deliverPendingNotices(). Learn records are never freed while the
// manager lives (free slots are reused), so learn pointers stay valid.
#include "GrowableArray.h"
#include "MidiLearn.h"
#include "MidiLearnEngine.h"
#include "Timers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class IntArray;
class MidiLearnManager;
class XmlElement;

// The learn table's mutex. A holder that waited for it (the editor, a
// restore, the main thread) republishes the host automation bindings as it
// lets go; a holder that only tried it (the audio thread) does so only when
// it changed a binding. Host parameter calls then read the bindings without
// ever taking the lock.
class LearnTableMutex {
public:
    explicit LearnTableMutex(MidiLearnManager& table) : table_(table) {}
    LearnTableMutex(const LearnTableMutex&) = delete;
    LearnTableMutex& operator=(const LearnTableMutex&) = delete;
    void lock()
    {
        mutex_.lock();
        republish_ = true;
    }
    bool try_lock()
    {
        if (!mutex_.try_lock())
            return false;
        republish_ = false;
        return true;
    }
    void unlock();
    // A holder that waits only to read the table: nothing to republish as it
    // lets go, unless it marks a change.
    void lockToRead()
    {
        mutex_.lock();
        republish_ = false;
    }
    // The holder changed a host automation binding.
    void markBindingsChanged() { republish_ = true; }

private:
    std::mutex mutex_;
    MidiLearnManager& table_;
    bool republish_ = false;
};

class MidiLearnManager {
public:
    static constexpr int kHostAutomationIds = 512;

    // What a host automation id is bound to: the target and the choice count
    // of the first learn of kind host automation with that id (-1 and 0 when
    // none).
    struct HostBinding {
        int target;
        int choiceCount;
    };
    static constexpr int kMaxCapturePoints = 99;

    explicit MidiLearnManager(MidiLearnEngine* engine);
    virtual ~MidiLearnManager();
    MidiLearnManager(const MidiLearnManager&) = delete;
    MidiLearnManager& operator=(const MidiLearnManager&) = delete;

    // ---- the table's virtual operations
    // Learn attribute form of one parameter (target index + targetBase).
    virtual void writeLearnAttributes(XmlElement& element, const char* prefix, int index);
    // Gives the learn whose enabled state an activation learn set, or null.
    virtual MidiLearn* readLearnAttributes(const XmlElement& element, const char* prefix, int index);
    // Reads only the learns of the parameter stored with this kind (device);
    // the number read.
    int readLearnAttributesOfKind(const XmlElement& element, const char* prefix, int index, int kind);
    virtual void remapTargets(const IntArray& oldIndexes, const IntArray& newIndexes);
    virtual void setLearnsAllChannels(int keepCloned, int allChannels);
    virtual MidiLearn* addLearn(int target, int kind, int number, int channel, int inverted, int toggled,
                                int ignored, int nrpn, const LibraryItemRef* item, int choiceCount,
                                int callerHoldsLock);
    virtual void armLearn(int inverted, int kind);
    virtual int beginLearn(int target, const LibraryItemRef* item, int choiceCount, MidiLearn** out);
    virtual void setLearnMode(int mode);
    virtual void clearLearns(int hostOnly, int capturesOnly);
    virtual void addListener(MidiLearnListener* listener);
    virtual void removeListener(MidiLearnListener* listener);
    virtual void spreadLearnsToParts(int first, int last, int step);
    // Audio thread. True when a learn took the event.
    virtual bool applyControllerValue(int channel, int number, int value, int kind, int nrpn);
    // Audio thread. True when applyControllerValue would take a note-on of
    // this key on this channel, without applying it: the master decides as
    // the note arrives whether the parts play it, and applies the learn at
    // the note's frame.
    bool learnTakesNote(int channel, int note);
    virtual void setToggled(int toggled, int target);

    // ---- table access
    MidiLearn* findLearn(int target, int channel, int number, int inverted, int kind,
                         const char* const* namePair, int n, int callerHoldsLock);
    void removeLearnsOfTarget(int target, const LibraryItemRef* item, int callerHoldsLock);
    int findLearnOfTarget(int n, int target, int* channel, int* inverted, int* kind = nullptr,
                          int* toggled = nullptr, MidiLearn** learn = nullptr);
    int copyLearnAt(int index, MidiLearn& out) const;
    MidiLearn* learnAt(int index) const;
    int indexOfLearn(const MidiLearn* learn);
    int indexOfTarget(int target);
    void clearLearnsInRange(int first, int last);
    void sortLearns();
    void describeTarget(int target, SimpleString& out) const;
    MidiLearn* activationSibling(const MidiLearn* learn) const;
    int guiTargetOf(const MidiLearn& key, int value);
    void clearGuiTargets(const MidiLearn* key);
    // The audio thread's form: false (nothing cleared) while the table is busy.
    bool tryClearGuiTargets(const MidiLearn* key);
    int toggleEndless(int target);
    void notifyListeners(int target, MidiLearn* learn, int flag, int callerHoldsLock);
    void addMissingCaptureValue(MidiLearn* learn, const MidiLearn* source, float value);
    int learnCount() const { return learns_.count(); }

    // ---- locked services for the master's learn commands (MidiLearnTableServices.cpp)
    // copyLearnAt under the table's lock: 1 copied, 0 an undefined entry, -1
    // past the last entry.
    int copyLearnAtLocked(int index, MidiLearn& out);
    // True on the thread that is calling the listeners: the table's lock is
    // held there, so a listener that looks into the table passes that it
    // holds it (the lock is not recursive).
    bool isNotifyingOnThisThread() const;
    // The table's lock for a read, taken unless this thread is notifying (it
    // holds the lock already): listeners may read the table while told of a change.
    std::unique_lock<LearnTableMutex> lockForReading();
    // Copies of the defined learns bound to a load target whose item (or one
    // of whose capture points' items) is namePair's (name, library), in table
    // order, at most `limit`; `first` (may be null) receives the first. The
    // number found. Takes the lock unless this thread is notifying.
    int copyItemLearns(int target, const char* const* namePair, int limit,
                       std::vector<std::unique_ptr<MidiLearn>>* out, MidiLearn* first);
    // Copies of every defined learn whose target loads an item, in table order.
    int copyLoadLearns(std::vector<std::unique_ptr<MidiLearn>>& out);
    // A copy of the n-th defined learn bound to target; 0 when there is none.
    int copyLearnOfTarget(int target, int n, MidiLearn& out);
    // Unbinds the first defined learn bound to target (its target and number
    // become -1); 0 when there is none.
    int unbindLearnOfTarget(int target);
    // A new learn for target made from copy: added with copy's kind, number
    // and channel, then given every field of copy. Null when it duplicated one.
    MidiLearn* addLearnCopy(int target, const MidiLearn& copy);
    // Moves the first defined learn bound to `from` to `to`; 0 when none.
    int retargetLearn(int from, int to);
    // Resets the learn when it is still one of the table's, under the lock, and
    // tells the listeners; 0 when the table no longer holds it.
    int resetTableLearn(const MidiLearn* learn);
    // The host automation lookups for callers on any thread: they only try
    // the lock and answer -1 (no binding) while the table is busy.
    int tryFindHostAutomationId(int target);
    int tryFindTargetOfHostAutomationId(int id);
    // findLearn for callers on the audio thread (host parameter calls): it
    // only tries the lock and answers null (no learn) while the table is busy.
    MidiLearn* tryFindLearn(int target, int channel, int number, int inverted, int kind, int n);

    // ---- learning and applying
    // Audio thread. False when the event goes no further.
    bool preprocessController(int* number, int* value, int* hiResValue, const char** message, int* nrpn,
                              int* mpe);
    // Audio thread. The learn this event completed or updated, or null.
    MidiLearn* defineStep(int channel, int number, int kind, int value, int listenerFlag, int nrpn);
    void learnTarget(int target, const char* name, int mode, const LibraryItemRef* item);
    void learnTargetWithRange(int target, int choiceCount, int inverted, int flex);
    int removeCapturePoint(int target, int byName, const char* name, float paramValue);
    static int findCapturePoint(const MidiLearn* learn, int rawValue, float* paramValue,
                                SimpleString* choiceName, const LibraryItemRef** item);
    void applyHostNrpnDefaults();
    int firstFreeAutomationId() const;
    // Ends a learn in progress: no timer, nothing in progress, no parked point.
    void clearRangeTraining();
    bool isHiResLearn(const MidiLearn& learn) const;
    // True when the learn's controller values arrive 14 bits wide (0..16383).
    bool isFourteenBitValue(const MidiLearn& learn) const;

    // ---- capture learn form (the multi's "MIDIlearn" element)
    void writeCaptureLearns(XmlElement& element);
    int readCaptureLearn(const XmlElement& element, int n);

    // ---- host automation
    int findHostAutomationId(int target) const;
    int findTargetOfHostAutomationId(int id) const;
    // Any thread, lock-free and without waiting: the binding of a host
    // automation id as the table's last holder published it (ids outside
    // 0..511 are unbound).
    HostBinding hostBinding(int id) const;

    // Main thread: runs the listener calls and change notices queued by the audio thread.
    void deliverPendingNotices();
    // Events the audio thread passed over because the table was busy.
    int busySkips() const { return busySkips_.load(std::memory_order_relaxed); }
    bool isArmed() const { return armed_.load(std::memory_order_relaxed) != 0; }
    int learnMode() const { return learnMode_; }
    int trainingLearnIndex() const { return trainingLearn_.load(std::memory_order_relaxed); }
    int lastValue(int number) const { return number >= 0 && number < 128 ? lastValues_[number] : 0; }
    int previousValue() const { return prevValue_; }

    // Settings the master engine makes.
    int targetBase = 0;
    int requireDataEntryLsb = 1;
    int hostIsLive = 0;
    int hiResCoarseMin = -1;
    int acceptOutside = 1;

protected:
    MidiLearn* learnAtIndex(int i) const { return static_cast<MidiLearn*>(learns_.pointerAt(i)); }
    int firstFreeIndex() const;
    MidiLearn* takeFreeEntry();
    // False when the new learn was reset as a duplicate.
    bool resolveDuplicates(MidiLearn* fresh, bool audioThread);
    int indexOfLearnLocked(const MidiLearn* learn) const;
    void setLearnNumber(MidiLearn& learn, int number);
    void writeOneLearnAttributes(XmlElement& element, const char* prefix, const MidiLearn& learn, int n);
    MidiLearn* readOneLearnAttributes(const XmlElement& element, const char* prefix, int index, int n);
    // Reset on the audio thread: items and points go to the retired lists.
    void resetLearnQuietly(MidiLearn& learn);
    void retirePoint(MidiLearnCapturePoint* point);
    void releaseRetired();
    void clearGuiTargetsLocked(const MidiLearn* key);
    void queueListenerCall(int target, MidiLearn* learn, int flag);
    void queueEngineNotice();
    void startTimer();
    // Rebuilds the published host bindings from the table; the caller holds the lock.
    void publishHostBindings();
    friend class LearnTableMutex;

    MidiLearnEngine* engine_;
    GrowableArray learns_;      // MidiLearn*, owned
    GrowableArray listeners_;   // MidiLearnListener*, an emptied slot holds null
    mutable LearnTableMutex mutex_;
    // One word per host automation id, target in the low half, choice count in
    // the high half: a reader always sees one binding whole.
    std::atomic<std::uint64_t> hostBindings_[kHostAutomationIds];
    // Whether any published binding is bound; read and written under the lock.
    bool anyHostBinding_ = false;
    std::atomic<int> armed_{0};
    int learnMode_ = 0;
    int awaitedKind_ = -1;
    int lastValues_[128] = {};
    int prevController_ = -1;
    int prevValue_ = -1;
    int nrpnLsb_ = -1;
    int nrpnMsb_ = -1;
    int dataEntryMsb_ = -1;
    int rpnLsb_ = -1;
    int rpnMsb_ = -1;
    std::atomic<int> learnInProgress_{-1};
    int captureInProgress_ = -1;
    Stopwatch timer_;
    bool timerRunning_ = false;
    std::atomic<int> trainingLearn_{-1};
    int trainingMin_ = 16383;
    int trainingMax_ = 0;
    MidiLearnCapturePoint* parkedPoint_ = nullptr;  // a point displaced at value 0

    // Audio-thread leftovers, freed on the main thread.
    GrowableArray retiredPoints_;
    GrowableArray retiredItems_;

    struct Notice {
        int engineNotice;
        int target;
        MidiLearn* learn;
        int flag;
    };
    static constexpr int kNoticeCapacity = 64;
    void pushNotice(const Notice& notice);
    Notice notices_[kNoticeCapacity] = {};
    std::atomic<int> noticeHead_{0};
    std::atomic<int> noticeTail_{0};
    std::atomic<int> busySkips_{0};
    std::atomic<int> droppedNotices_{0};
    // Audio thread: takes the table's lock unless a learn is armed, there is
    // no engine or another thread holds it (then counted in busySkips).
    bool tryLockForAudioThread();
};
