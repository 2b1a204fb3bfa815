#pragma once
// GroovePlayer: plays one loop of the groove library in time with the host.
// The loop's slice sequence becomes a list of timed hits (one slice of the
// loop's audio each), computed once at the build tempo and rescaled to the
// current tempo as it plays, so tempo changes act at once without a rebuild.
// Hits play on twelve lanes (slice voices) that add into component 0 of a
// sound-component pool; an owner's listener reports the tempo and hears
// about hits. Before building, the player can vary its own copy of the loop:
// re-time, rotate, thin, quantise and shift it (the library loop never
// changes). It can also record what it played into sixteen history slots.
//
// Real time: the player renders frame by frame without allocating or
// loading. prepareLoop (main thread) loads the loop's audio and sizes the
// hits, the history, the embedded loop and the re-timing pool beforehand;
// a build that would need more room than prepared fails (status -1).
#include "Loop.h"
#include "LoopSlice.h"
#include "SliceSequence.h"
#include "SliceVoice.h"
#include "SoundGenerator.h"

#include <cstdint>

class GrooveSettings;
class ModComponent;
class SoundComponent;
class TimeSignatureChoice;

// One timed slice of the schedule (56 bytes).
struct GrooveHit {
    float* left;          // null: a silent hit
    float* right;
    std::int32_t frames;
    float start;          // frames from the loop start at the build tempo
    float duration;
    float leadIn;
    std::int32_t hitClass;
    std::int32_t slice;
    std::int32_t velocity;
    std::int32_t tag;
    std::int32_t audible;
    float speed;

    void clear();
};

// What the player tells its listener (fields as each event code uses them).
struct GrooveEvent {
    float startFrames = 0.0f;
    float startQuarters = 0.0f;
    float speed = 0.0f;
    std::int32_t slice = 0;     // event 2: the negated slice index; event 5: the slice index
    std::int32_t velocity = 0;
    float durationFrames = 0.0f;
    float leadInFrames = 0.0f;
    std::int32_t hitIndex = 0;
    const Loop* loop = nullptr;
};

class GrooveListener {
public:
    virtual ~GrooveListener() = default;
    // Codes: 1 first hit of a loop (0 of a fill), 2 silent hit due, 3 stopped,
    // 4 a fill reaches its end, 5 audible hit due (non-zero keeps it silent).
    virtual int event(int code, const GrooveEvent& e) = 0;
    // The host tempo.
    virtual float tempo(float defaultTempo) = 0;
};

class GroovePlayer : public SoundGenerator {
public:
    static constexpr int kLanes = 12;
    static constexpr int kHistorySlots = 16;
    static constexpr int kMaxClassOffsets = 256;
    static constexpr int kTemplateTimes = 4096;

    GroovePlayer(int eventsOnly, int live, float frequency, float rate);
    ~GroovePlayer() override;

    // ---- set-up (main thread)
    // Loads the loop's audio and makes room for playing and varying it.
    void prepareLoop(const Loop& loop);
    // Grows the hits to the loop's step count + 1.
    void ensureHitCapacity(const Loop* loop);
    void restart(float frequency, float rate);
    void setTempoScale(float scale) { tempoScale = scale; }
    void setComponentPool(ModComponent* pool) { componentPool = pool; }
    ModComponent* pool() const;
    // The pool players share when they have none of their own.
    static ModComponent* sharedPool();

    // ---- starting
    int start(Loop* loop, int snap, int startFrames, int reverse, const TimeSignatureChoice* choice, float rate,
              float gainValue, float tempoScaleValue, int rotate, int positionFrames, GrooveListener* listenerValue,
              int option, int quantiseFlag, int channelMode, int startArgument, GrooveSettings* settings,
              int playModeValue);
    void startWholeFile(Loop* loop, int slice, float gainValue);
    void startAtQuarter(Loop* loop, float rate, int offsetFrames, const TimeSignatureChoice* choice, int rotate,
                        GrooveSettings* settings, float quarters, float gainValue);
    // The step engine: hits from the loop's sequence (or one slice of the whole file).
    void buildHits(Loop* loop, int startValue, int reuse, int rememberAudio, int channelMode, float rate,
                   float tempoScaleValue, int startArgument);
    // Makes the hit at `frames` current; 1 at the loop start, 0 when nothing can be located.
    int locate(float frames);
    // The loop length of a running player, in beats: the loop end moves
    // there, and hits that begin at or after it wait until the length grows
    // again. Nothing for a player without hits, a whole file or a length
    // that is not above 0. Audio thread: allocates nothing.
    void setSequenceLength(float beats);

    // ---- rendering (audio thread)
    void stop() override;
    // One frame of the lanes into component 0's input; the outputs are set
    // to 0. Mode 0 play, 1 release, 2 nothing. 1 once nothing sounds any more.
    int renderFrame(float* left, float* right, int mode);
    // renderFrame with the base's gate as the mode.
    int tickSample(float* outLeft, float* outRight) override;
    // One frame through the pool: clear component 0, render, read its output.
    void readSample(float* outLeft, float* outRight) override;
    void render(float* left, float* right, int frames, int perFrameFlag, const float* perFrame, float control0,
                float control1, float control2) override;
    float nextSample() override;
    // The lane render of a voice playing at the file's rate.
    int renderLaneFrame(SliceVoice& voice, int mode, int* done);
    // Recomputes the effective tempo from the listener and the tempo scale.
    void updateTempo();

    // ---- queries
    float getPlayPosition() const;
    bool getPreviousHit(GrooveHit* outHit, float* outFrames, int* outCountdown) const;
    int lastHitInfo(int* outIndex, int* outSlice, int* outWholeFile) const;
    float quartersOfFrames(float frames) const;
    void setFramesToLoopEnd(int frames);
    int startHistory();
    int takeHistory(SliceSequence* outSequence, int cycles, float* outTempo, int* outKey, SimpleString* outName);
    void refreshSliceClasses(const Loop* loop);
    void getCyclePosition(int frames, int* outCycles, float* outQuarters) const;
    int findPreviousSoundingHit(int n) const;
    bool hitOverlaps(int i, int j) const;
    int firstStartedHit() const;
    float getEffectiveTempo() const;
    void pushNextHit();

    // ---- variation
    void applyVariation(const TimeSignatureChoice* choice, int rotate, int extendFlag, int rememberAudio);
    void varyKeepingPosition(const TimeSignatureChoice* choice, int rotate, int extendFlag);
    // A new varied copy of the loop's sequence, through a temporary player
    // that renders into `components`; null for null arguments or a loop
    // without a sequence.
    static SliceSequence* makeVariedSequence(GrooveSettings* settings, const Loop* loop, ModComponent* components,
                                             const TimeSignatureChoice* choice, int rotate, int extendFlag);
    float stepOffset() const;
    static bool shouldStay(float tolerance, float relativeDistance);
    static float swingOffset(int gridIndex, float swing, float grid);
    void quantiseSteps(Loop& copy, int extendFlag);
    // The template times (quarters) for a sequence of the given length; the count.
    int buildTemplateGrid(float lengthQuarters, const GrooveSettings* settings, float* out, int capacity) const;

    // ---- state (public for owners and tests)
    int status() const { return status_; }
    int hitCount() const { return hitCount_; }
    const GrooveHit* hitAt(int i) const { return i >= 0 && i <= hitCount_ ? &hits_[i] : nullptr; }
    int hitIndex() const { return hitIndex_; }
    int countdown() const { return countdown_; }
    float buildTempo() const { return buildTempo_; }
    int laneState(int lane) const { return laneStates[lane]; }
    SliceVoice& lane(int i) { return lanes[i]; }
    const Loop& embeddedLoop() const { return embedded; }
    const SliceSequence& historySlot(int i) const { return *history[i]; }
    int isWaiting() const { return waiting; }
    int cycleCount() const { return cycles; }

    Loop* loop = nullptr;
    Loop* builtLoop = nullptr;
    float rateRatio = 1.0f;
    std::int32_t playMode = 0;
    std::int32_t firstFrame = 0;
    std::int32_t pause = 0;
    std::int32_t snapFlag = 1;
    float audioRateRatio = 1.0f;
    float sequenceTempo = 120.0f;
    float effectiveTempo = 120.0f;
    float previousTempo = 120.0f;
    std::int32_t wholeFile = 0;
    GrooveSettings* grooveSettings = nullptr;
    float gain = 1.0f;
    std::int32_t drift = 0;
    float framesPerTick = 45.9375f;
    GrooveListener* listener = nullptr;
    float tempoScale = 1.0f;

private:
    void resetLanes();
    void rebuildLaneLists();
    int freeLane() const;
    SoundComponent* componentOfClass(int hitClass) const;
    const LoopSlice* sliceOf(const Loop* l, int index) const;
    float toCurrent(float framesAtBuild) const;
    void sendEvent(int code, const GrooveEvent& e);
    void startDueHits();
    void startHit(int index, int reuseNext);
    void advanceHit();
    // The countdown (and carry) for a hit that many frames after the located position.
    void countFramesTo(double frames);
    int randomHit(int avoid, bool bySpacing) const;
    // The hits before the loop end (all of them unless a length was set).
    int playableCount() const;
    void recordHit(int index, float levelValue);
    void renderLanes(int mode);
    bool anyLaneSounding() const;
    float loopLengthFrames() const;
    bool buildFromSequence(Loop* l, float* const* channels, int units, bool stereo);
    bool buildWholeFile(Loop* l, int startValue, int channelMode, float* const* channels, int units, bool stereo);
    void reverseHits();

    std::int32_t eventsOnly = 0;
    std::int32_t live = 0;
    std::int32_t recordTiming = 0;
    std::int32_t option = 0;
    std::int32_t savedChannelMode = 0;
    std::int32_t savedStartArgument = 0;
    ModComponent* componentPool = nullptr;
    std::int32_t countdown_ = 0;
    float buildTempo_ = 120.0f;
    std::int32_t hitIndex_ = 0;
    std::int32_t status_ = -1;
    std::int32_t waiting = 0;
    std::int32_t framesToEnd = 0;
    std::int32_t audioFrames = 0;
    std::int32_t hitCount_ = 0;
    std::int32_t lastRandomHit = -1;
    GrooveHit* hits_ = nullptr;
    std::int32_t hitCapacity = 0;
    std::int32_t cycles = 0;
    std::int32_t frameCounter_ = 0;
    std::int32_t firstHitReported = 0;
    SliceTspSettings tspSettings;
    // The class offsets and template times are left unset: a variation reads
    // only the entries it wrote (classOffsetCount, the grid's count). A part
    // builds a hundred players, and clearing them would make their pages
    // resident for nothing.
    SliceClassOffset classOffsets[kMaxClassOffsets];
    std::int32_t classOffsetCount = 0;
    Loop embedded;
    std::int32_t silentCounter = 0;
    SliceVoice lanes[kLanes];
    std::int32_t laneStates[kLanes] = {};
    SliceVoice* playingLanes[kLanes + 1] = {};
    SliceVoice* fadingLanes[kLanes + 1] = {};
    std::int32_t releaseSeen = 0;
    MemoryAudioFile* lastAudio = nullptr;
    // The slots, made together in one allocation (historyRoom_): a part
    // holds many players, and one block each keeps building a part short.
    SliceSequence* history[kHistorySlots] = {};
    SliceSequence* historyRoom_ = nullptr;
    std::int32_t historySlotIndex = 0;
    std::int32_t loopKey = 0;
    std::int32_t historyState = 0;
    SliceVoiceSettings defaultVoice;
    std::int32_t reservedSteps = 0;
    float templateTimes[kTemplateTimes];
    float pendingLeadIn_ = -1.0f;   // what is left of the first hit's lead-in after a locate into it
    std::int32_t currentSilent_ = 0;
    std::int32_t lastStartedTag_ = 0;
    std::int32_t currentAllow_ = 1;
    std::int32_t jumpTarget_ = -1;
    std::int32_t reversed_ = 0;     // the hits of every build play in reverse order
    std::int32_t playableHits_ = 0; // hits before a set loop end; 0: all of them
    double carry_ = 0.0;            // frames the rounded countdowns are behind the hits' own times
};
