#pragma once
// The arpeggiator of a part: a step pattern, played by the part's groove
// player as a clock, fires one event per step; at each step the held notes
// are ordered by the mode, spread over octaves, and the chosen note (or the
// whole chord) is started through the part engine with the step's modifier
// (transposition, chord voicing or inversion, lowest or highest note, step
// divider, slide). The arpeggiator also keeps its pattern (working, edited
// and backup sequences), reads and writes the "ARP" element and the "Arp"
// presets, and records what it plays into a Standard MIDI file.
//
// Threads: step events, slides, late notes and note recording run on the
// audio thread and neither allocate nor lock (note lists stay inline; the
// recording's event room is reserved when it is armed). The editor's pattern
// edits and the save of a pending edit take the part engine's lock and swap
// whole sequences; the file of a recording is written by pollRecording on
// the main thread.
#include "GroovePlayer.h"
#include "NoteList.h"
#include "ParamBlock.h"
#include "SimpleString.h"
#include "SliceSequence.h"

#include <atomic>
#include <cstdint>

class GrooveSettings;
class Loop;
class XmlElement;

// The player's step under way, as catchLateNote asks for it.
struct ArpPlayerStep {
    int32_t index = -1;            // step of the pattern, -1 none
    int32_t storedValue = 0;       // the step's stored value (value - 200)
    float lengthSamples = 0.0f;
    float samplesToNext = 0.0f;    // until the next step begins
};

// What the arpeggiator asks of its part engine. The layered synth of a part
// implements it; tests use a small stand-in.
class ArpeggiatorHost {
public:
    virtual ~ArpeggiatorHost() = default;

    // ---- parameters (engine indexes; the block lies at 2637 .. 2653)
    virtual float arpParameter(int index) = 0;
    virtual void setArpParameter(int index, float value) = 0;
    // "ArpLen" and "ArpSpd" including their modulation.
    virtual float arpModulatedGate() = 0;
    virtual float arpModulatedSpeed() = 0;
    // The reader and writer of parameter attributes (the engine root).
    virtual ParamBlockEngine* arpParameterSerializer() = 0;
    // True while a document is read with its values (a full load).
    virtual bool arpIsFullLoad() = 0;

    // ---- time
    virtual float arpTempo() = 0;
    virtual float arpSampleRate() = 0;
    virtual float arpSongPosition() = 0;

    // ---- notes
    // The notes the part holds (pitch, velocity), sorted ascending unless
    // sorted is false (then in the order they were played). Audio thread.
    virtual void collectHeldNotes(SmallNoteList& out, bool sorted) = 0;
    // The notes the part's unreleased voices sound. Audio thread.
    virtual void collectSoundingNotes(SmallNoteList& out) = 0;
    // Starts an arpeggiated note (voice kind 35): velocity = played x mix +
    // step x (1 - mix) with mix = "ArpVelMix". Audio thread.
    virtual void startArpNote(int note, int stepVelocity, int playedVelocity, int lengthSamples,
                              int delaySamples) = 0;
    // stopVoices of the part engine (mode 4: fade out voices not held).
    virtual void arpStopVoices(int mode) = 0;

    // ---- slides: the part's pitch-bend curve (8192 = no bend)
    virtual void resetPlaybackRate() = 0;
    // Empties the curve and sets its start value.
    virtual void clearBendCurve(float startValue) = 0;
    virtual bool addBendPoint(float samples, float value) = 0;
    virtual void startSlideCurve(int samples) = 0;
    // Sets the part's pitch-bend ranges ("pbup", "pbdn") to 24 where they differ.
    virtual void setFullBendRange() = 0;

    // ---- the clock: the part's groove player for the arpeggiator
    // Starts it over the loop: gain 1, the length in beats, the rate, the
    // listener, root note 60, the part's feel sequence and the play mode.
    virtual void startArpPlayer(Loop* loop, float lengthBeats, float rate, GrooveListener* listener,
                                int playMode) = 0;
    // Hands it the loop again with a new length in beats.
    virtual void updateArpPlayer(Loop* loop, float lengthBeats) = 0;
    // Main thread, under lockEngine: the players that may play the loop get
    // room for all of its steps.
    virtual void prepareArpPlayers(const Loop& loop) { (void)loop; }
    // The step it plays now; false when it plays none.
    virtual bool arpPlayerStep(ArpPlayerStep& out) = 0;
    // The part's feel groove settings (whose template is the feel sequence).
    virtual GrooveSettings* feelSettings() = 0;
    // Whether the part has its groove object and it answers for entry 0.
    virtual bool grooveAvailable() = 0;

    // ---- the rest
    // The patch name without the modified mark.
    virtual void patchName(SimpleString& out) = 0;
    // Holds the pattern and the clock still for a main-thread writer: the
    // part engine's mutex (shared with the root's), which the render's voices
    // hold, and whatever else the render holds while it applies parameter
    // changes. Main thread only; not reentrant.
    virtual void lockEngine() = 0;
    virtual void unlockEngine() = 0;
};

// The receiver of a recording's state, messages, name and path (the editor).
class ArpRecordingListener {
public:
    virtual ~ArpRecordingListener() = default;
    virtual void recordingStateChanged(int state) = 0;
    virtual void recordingMessage(const char* text) = 0;
    virtual void recordingFileName(const char* name) = 0;
    virtual void recordingPosition(int a, int b, float tempo) = 0;
    virtual void recordingFilePath(const char* path) = 0;
};

// The "Arp" block: 17 parameters at 2637 .. 2653.
class ArpParamBlock : public DefinedParamBlock {
public:
    static constexpr int kBaseIndex = 2637;
    static constexpr int kParameterCount = 17;
    enum {
        kMode = 0, kClock, kSpan, kLength, kSwing, kVelMix, kOctave, kOnOff, kSnapToGrid, kSnapGravity,
        kFeelGroove, kPhase, kTrigger, kTriggerCompanion, kReset, kSpeed, kPlay
    };

    ArpParamBlock();
    ParamDefinitionTable* definitionTable() override;
    void defineNames() override;
    // The stored parameters only (not "ArpTrigger" and its companion), as
    // the "ARP" element holds them. Answers how many were read.
    int serializeBlock(XmlElement& element, ParamBlockEngine* engine, int mode) override;
    static ParamDefinitionTable& table();
    // The attributes "ArpMode" ... "ArpSnpGrvty" in their stored order, at
    // the engine indexes plus offset; with skipGravity "ArpSnpGrvty" is left
    // out (read from an older key instead). Answers how many were read.
    static int serializeAttributes(XmlElement& element, ParamBlockEngine* engine, int offset, bool writing,
                                   bool skipGravity);
};

// Engine indexes of the block's parameters.
enum ArpParameter : int {
    kArpMode = 2637,
    kArpClock = 2638,
    kArpSpan = 2639,
    kArpLen = 2640,
    kArpSwing = 2641,
    kArpVelMix = 2642,
    kArpOct = 2643,
    kArpOnOff = 2644,
    kArpSnapToGridOnOff = 2645,
    kArpSnpGrvty = 2646,
    kArpFeelGrooveOnOff = 2647,
    kArpPhase = 2648,
    kArpTrigger = 2649,
    kArpTriggerCompanion = 2650,
    kArpReset = 2651,
    kArpSpd = 2652,
    kArpPly = 2653,
};

// The note orders ("ArpMode" choices).
enum ArpMode : int {
    kArpModeChord = 0, kArpModeUp, kArpModeDown, kArpModeUpDown, kArpModeUpDownPlus, kArpModeDownUp,
    kArpModeDownUpPlus, kArpModeRandom, kArpModeAsPlayed, kArpModeRepeat2, kArpModeRepeat4, kArpModeJoin,
    kArpModeSpread, kArpModeJoinSpread, kArpModeSpreadJoin, kArpModeStairsUp, kArpModeStairsDown,
    kArpModeStairsUpDown, kArpModeStairsDownUp, kArpModeCount
};

// Display names of modes, octave ranges and step values.
const char* arpModeName(int mode);
const char* arpOctaveName(int choice);
// The name of a step value as the editor shows it ("Transpose" for -24 ..
// 56, "" for values that play nothing).
const char* arpStepValueName(int value);

class Arpeggiator : public GrooveListener {
public:
    // Bias of the stored step value: stored = value - 200.
    static constexpr int kValueBias = 200;
    static constexpr int kHiddenMarker = 3000;
    static constexpr int kCutMarker = 9876;
    // Recording states.
    enum { kRecordIdle = 0, kRecordFinished = 1, kRecordWaiting = 2, kRecordRunning = 3 };

    explicit Arpeggiator(ArpeggiatorHost* host);
    ~Arpeggiator() override;
    Arpeggiator(const Arpeggiator&) = delete;
    Arpeggiator& operator=(const Arpeggiator&) = delete;

    // ---- player callback (audio thread)
    // Kind 2: a step (raw value = -(stored value)); kind 5: 1 when the flag
    // of the player's record is clear; other kinds 1.
    int onPlayerEvent(int kind, int rawValue, int stepVelocity, float lengthSamples, float positionQuarters,
                      float positionSamples, int recordFlag);
    float getTempo();
    // GrooveListener: event 2 and 5 go to onPlayerEvent; the tempo is the part's.
    int event(int code, const GrooveEvent& e) override;
    float tempo(float defaultTempo) override;

    // ---- player set-up
    void start();
    void updateClock(bool retrigger);
    void loadGroove(const SliceSequence* sequence, const char* name);
    const SimpleString& grooveName() const { return grooveName_; }

    // ---- part-engine hooks
    void catchLateNote();
    void reset();

    // ---- pattern storage (editor)
    float getClockBeats();
    int getSpanChoice();
    float getTicksPerQuarter();
    int getTicksPerStep();
    bool copyPatternSteps(SliceSequence& target, int scaling);
    void setPatternSteps(const SliceSequence& sequence, bool alsoBackup, bool callerHoldsLock);
    SliceSequence* getPlayerSequence();
    int applySpan(SliceSequence& sequence);
    // The part engine's reaction to a new "ArpSpan": the pattern copied, the
    // span applied to the copy, the copy set as the pattern and the clock
    // updated with retrigger. Main thread.
    void spanChanged();
    // Whether a pattern exists (the working sequence or a pending edit has steps).
    bool hasPattern() const;
    // The same answer for the main thread outside the engine's locks: the step
    // count of the last pattern put in place, published by the main thread's
    // own rewrites (the render's swap of a pending edit keeps the pattern).
    bool patternInPlace() const { return placedSteps_.load(std::memory_order_acquire) > 1; }
    // ---- saved steps: the pattern (and its backup) as the patch last wrote
    // or read it, which an edit can be undone to as a whole.
    bool hasSavedSteps() const { return saved_.count() > 1; }
    const SliceSequence& savedSequence() const { return saved_; }
    const SliceSequence& savedBackupSequence() const { return savedBackup_; }
    // Asks for the saved steps back: sets the restore flag and raises
    // "ArpTrigger" and its companion 2650, whose change brings them back
    // (restoreSavedSteps). False, and nothing raised, without saved steps.
    bool requestRestore();
    bool restorePending() const { return restorePending_.load(std::memory_order_acquire) != 0; }
    // With the restore flag set: clears it; the edited sequence and the
    // backup take the saved ones and the edit is pending (the saved steps are
    // the active pattern). Answers whether it restored. Main thread: it
    // allocates and takes the part engine's lock.
    bool restoreSavedSteps();

    // The body of "ARP" and of the "Arp" presets; the caller opens and closes
    // the element. Writing puts the attributes, ends them and writes the
    // children. Answers 1.
    int serializeXml(XmlElement& element, int parameterOffset, bool writing);
    // Removes the markers from a velocity (then 0 .. 127).
    static int clearMarkers(int velocity);
    // x kept within low .. high; low for a value that is not a number.
    static double bounded(double x, double low, double high) { return x > low ? (x < high ? x : high) : low; }

    // ---- recording
    void startRecording(ArpRecordingListener* listener, int bars);
    void updateRecording(int firstNote, float positionBeats);
    // The editor's poll: writes a finished recording's file, reports; answers
    // whether the arpeggiator is on and the current step through the pointer.
    bool pollRecording(int* currentStep);
    void resetRecording();
    // The listener stops hearing of the recording (it goes away). Main thread.
    void forgetRecordingListener(ArpRecordingListener* listener)
    {
        if (listener_ == listener)
            listener_ = nullptr;
    }
    void recordBend(int jump, float delaySamples, float value);
    int recordingState() const { return recordState_.load(); }
    int recordedNoteCount() const { return noteCount_; }
    // Events dropped because the reserved room was full.
    int droppedRecordEvents() const { return droppedEvents_; }
    const SimpleString& recordingName() const { return recordName_; }
    const SimpleString& recordingPath() const { return recordPath_; }
    float recordingStartBeat() const { return startBeat_; }
    float recordingEndBeat() const { return endBeat_; }
    // How many recordings were numbered in this process.
    static int recordingCounter();

    // ---- notes (audio thread)
    void playNote(int note, int stepVelocity, int playedVelocity, int lengthSamples, int delaySamples);
    void applySlides(int note, int transposition, float positionSamples, float lengthSamples);

    // ---- state for the part engine and tests
    int notePosition() const { return notePosition_; }
    float currentStepPosition() const { return currentStep_; }
    int lastNotePlayed() const { return lastNote_; }
    bool slideActive() const { return slideActive_ != 0; }
    bool editPending() const { return editPending_ != 0; }
    const SliceSequence& workingSequence() const { return *working_; }
    const SliceSequence& editedSequence() const { return *edited_; }
    const SliceSequence& backupSequence() const { return *backup_; }
    Loop* patternLoop() { return loop_; }
    // The active pattern: the edited sequence while an edit is pending.
    const SliceSequence& activeSequence() const;
    // A pending edit becomes the working sequence the player plays (what a
    // save does first); nothing when none is pending.
    void swapPendingEdit(bool callerHoldsLock);

    // Ordering of the held notes by a mode and an octave choice (what a step
    // chooses from). Exposed for tests and the editor's display.
    static void orderNotes(int mode, int octaveChoice, const SmallNoteList& held, NoteList& ordered);

private:
    struct RecordedEvent {
        int32_t tick;
        int32_t kind;   // 0 note-on, 1 note-off, 2 bend
        int32_t key;
        int32_t value;  // velocity, or 14-bit bend
    };

    void playStep(int mode, SmallNoteList& held, NoteList& ordered, int value, int stepVelocity,
                  float positionSamples, float lengthSamples);
    void centreBend();
    bool appendRecordEvent(int tick, int kind, int key, int value);
    void recordNote(int note, int stepVelocity, int playedVelocity, int lengthSamples, int delaySamples);
    void recordBendValue(float tick, double bend);
    void finishRecording();
    void buildRecordingName(SimpleString& out);
    float ticksPerQuarterRounded();
    // "ArpSpan" x ticks per step.
    int spanEndTicks();

    ArpeggiatorHost* host_;
    Loop* loop_;
    SliceSequence* working_;
    SliceSequence* edited_;
    uint8_t editPending_ = 0;
    SliceSequence* backup_;
    SimpleString grooveName_;
    int32_t notePosition_ = 0;
    float currentStep_ = 0.0f;

    // recording
    ArpRecordingListener* listener_ = nullptr;
    std::atomic<int> recordState_{kRecordIdle};
    int32_t bars_ = 1;
    float startBeat_ = -1.0f;
    float endBeat_ = -1.0f;
    int32_t noteCount_ = 0;
    double lastBend_ = 0.0;
    int32_t lastBendTick_ = 0;
    float recordTicksPerQuarter_ = 4608.0f;
    float recordTempo_ = 120.0f;
    RecordedEvent* recordEvents_ = nullptr;
    int32_t recordCapacity_ = 0;
    std::atomic<int> recordCount_{0};
    int32_t droppedEvents_ = 0;
    std::atomic<int> writePending_{0};
    SimpleString recordName_;
    SimpleString recordPath_;

    int32_t lateTrigger_ = 0;
    float lastNoteStart_ = 0.0f;   // song position of the last recorded note (beats)
    int32_t lastNote_ = -1;
    uint8_t slideActive_ = 0;
    uint32_t randomState_ = 0x2545F491u;

    // saved steps (main thread) and the restore flag (any thread)
    SliceSequence saved_;
    SliceSequence savedBackup_;
    std::atomic<uint8_t> restorePending_{0};
    void keepSavedSteps(const SliceSequence& pattern);
    std::atomic<int> placedSteps_{1};
};
