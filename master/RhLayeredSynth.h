#pragma once
// The engine of one part of a multi: two layers, each playing synthesis or a
// sound source of the sample database (a main source with its release and
// legato companions), and the note path that turns one played note into
// per-layer zone choices, levels and samples inside one voice, with legato
// hand-over, timbre shift, flourish figures, pedal sounds and the hand-over
// to the arpeggiator.
//
// Threads: built and destroyed on the main thread while the part does not
// render. The note start, note-off, pedal and block hooks run on the audio
// thread inside the base's render: they allocate nothing and wait on no
// lock (the event queue is only tried). Voice allocation and the voice count
// take two process-wide mutexes so that parts allocate one at a time.
#include "ArpNoteSchedule.h"
#include "DrumKitKeymap.h"
#include "FlourishTemplate.h"
#include "GrooveSettings.h"
#include "LayerSoundSources.h"
#include "LoadTracker.h"
#include "ModOutput.h"
#include "SynthEngine.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

class Arpeggiator;
class LayeredArpHost;
class GroovePlayer;
class LayeredSynthVoice;
class LoadTracker;
class Loop;
class ModComponent;
class PartHost;
class SampleDatabaseWithSpigots;
class SampleVoice;
class StringList;
class ThinRule;
struct LoadReporter;
struct VstMidiEvent;

// What the arpeggiator voice's groove player reads besides its pattern: the
// clock choice, the swing, the groove-lock strength and the snap to grid,
// with the three further defaults the player reads.
struct ArpPlaybackSettings {
    GrooveSettings groove;
    int32_t clockChoice = 0;
    float swing = 0.0f;
    float grooveLock = 1.0f;
    float defaults[3] = {1.0f, 1.0f, 0.5f};
    int32_t snapToGrid = 0;
};

class RhLayeredSynth : public SynthEngine, public DrumKeymapOwner {
public:
    static constexpr int kVoiceCount = 65;
    static constexpr int kSourceTypeLoaded = 10000;
    static constexpr int kBuiltInTypeFirst = 9000;
    // Origin tags of the notes the engine queues for itself.
    static constexpr int kArpeggiatorTag = 35;
    static constexpr int kFlourishStepTag = 52;
    static constexpr int kFlourishLoopTag = 53;
    static constexpr int kEngineTag = 54;
    static constexpr int kPedalDownNote = 128;
    static constexpr int kPedalUpNote = 129;

    // Part-local parameters this engine reads.
    static constexpr int kShare = 2477;
    static constexpr int kPoly = 2496;
    static constexpr int kUseLegato = 2518;
    static constexpr int kLegatoInterval = 2519;
    static constexpr int kSoloMode = 2520;
    static constexpr int kArpMode = 2637;
    static constexpr int kArpClock = 2638;
    static constexpr int kArpSpan = 2639;
    static constexpr int kArpLength = 2640;
    static constexpr int kArpSwing = 2641;
    static constexpr int kArpVelocityMix = 2642;
    static constexpr int kArpOnOff = 2644;
    static constexpr int kArpSnapToGrid = 2645;
    static constexpr int kArpPhase = 2648;
    static constexpr int kArpReset = 2651;
    static constexpr int kArpSpeed = 2652;
    static constexpr int kArpPlay = 2653;
    // Places within a layer's voice block (from 7 + 422 l).
    enum LayerPlace {
        kTypePlace = 0, kKeyTrackPlace = 19, kStartSlopePlace = 24, kMultiplierTypePlace = 25,
        kMultiplierPlace = 26, kFlourishTemplatePlace = 28, kFlourishSpeedPlace = 29, kFlourishLoopPlace = 30,
        kGrainDirectionPlace = 158, kGrainAccumulatePlace = 159,
        kFilterModulePlace = 300  // the filter module's on switch, its first place
    };
    // The module is on for a stored value above this.
    static constexpr float kFilterOnThreshold = 0.01f;
    // The arpeggiator is on for a stored "arp on" above this.
    static constexpr float kArpOnThreshold = 0.01f;
    // Places within a layer's sample-playback block (from 2032 + 34 l).
    enum PlaybackPlace {
        kSubLayerVolume = 0, kSubLayerActive = 5, kSubLayerMute = 10, kSubLayerFlip = 15, kReleaseVolume = 20,
        kPedalLevel = 21, kReleaseCrossfade = 23, kReleaseRule = 24, kEnsembleRelease = 27, kReversePlayback = 28,
        kTimbre = 29, kTimbreMode = 30, kMogrify = 31, kReleaseKeyTrack = 32
    };
    static int layerParameter(int layer, int place) { return 7 + 422 * layer + place; }
    static int playbackParameter(int layer, int place) { return 2032 + 34 * layer + place; }

    // programCount and programTable: the factory programs (names applied to
    // the program list); parameterCount and firstProductParameter: the
    // part's size and the product's own range; timeScaleFlag,
    // modEnvelopeCount and loader go to the base as they are. A null
    // database means the process-wide one.
    RhLayeredSynth(void* owner, int programCount, const char* const* programTable, int parameterCount,
                   int firstProductParameter, int timeScaleFlag, int modEnvelopeCount,
                   SingleDataBackgroundLoadManager* loader, SampleDatabaseWithSpigots* database, PartHost* partHost,
                   Index* libraryIndex, int arpeggiatorFlag);
    ~RhLayeredSynth() override;

    // ---- voices
    // Creates the 65 layered voices once (under a process-wide mutex).
    virtual void allocateVoices();
    // Grows the voice pool to n (at most 65), under a second process-wide
    // mutex; the sounding voices go on.
    virtual void setVoiceCount(int n);
    int voicesAllocated() const { return voicesAllocated_; }

    // ---- the note path (audio thread)
    // Both layers of one voice: zones, levels, samples, legato, pedal sounds,
    // timbre stage, then the voice's mode (arpeggiator, flourish or normal).
    virtual void startNoteLayers(VoiceBase* voice, const int32_t* notes, const float* frequencies, int velocity,
                                 int phaseOffset, float noteFrequency);
    // The note-off of one voice of a released note.
    virtual void onNoteReleased(VoiceBase* voice, int offset);
    // Once per block: the arpeggiator's modulated values.
    virtual void updateBlockModulations(int blockIndex);
    // Each change of the sustain pedal; with pedalSounds, note 128 (down) or
    // 129 (up) is played as an engine note.
    virtual void handleSustainPedal(int down, int pedalSounds);
    // A queued loop-restart note (tag 53) of a flourish.
    virtual void restartFlourishLoop(int note, int velocity, int offset);
    // Queues the flourish figure of the layer's template for the note.
    void playFlourish(int note, int velocity, int layer, int offset);
    // Queues an engine note: velocity mixed by "ArpVelMix" between the two,
    // with a note-off "ArpLen" x length later when asked.
    void queueTaggedNote(int note, int velocityA, int velocityB, int length, int tag, int withNoteOff, int start);

    // ---- arpeggiator support
    // An arpeggiated note (voice kind 35): velocity mixed as queueTaggedNote
    // mixes it, its note-off "ArpLen" x length later. It starts `delay`
    // frames after the clock's frame while the clock runs (else after the
    // next pass's first frame), at that very frame (see ArpNoteSchedule).
    void scheduleArpNote(int note, int velocityA, int velocityB, int length, int delay);
    const ArpNoteSchedule& arpSchedule() const { return arpSchedule_; }
    // Main thread: every voice's groove player gets room for the pattern the
    // arpeggiator plays, so that the clock can build it whatever its length.
    // The caller holds the engine lock (the arpeggiator's voice plays its own).
    void prepareArpPlayers(const Loop& pattern);
    GroovePlayer* findArpVoicePlayer();
    // The held notes of the first active voice that is neither an
    // arpeggiator note nor released, as (note, velocity) pairs.
    int collectHeldChord(int32_t* pairs, int capacity, int sort);
    int samplesToNextArpStep();
    bool isArpOrSoloActive();
    // The arpeggiator plays the held keys of one voice: while it is on, a
    // new key joins the sounding voice's key stack as in solo mode.
    bool isMono() override;
    void notesStarted(int voiceLimit) override;
    float getSongPosition() override;
    Arpeggiator* arpeggiator() const { return arpeggiator_.get(); }
    LayeredArpHost* arpHost() const { return arpHost_.get(); }
    // The unreleased voices' notes as (note, velocity) pairs.
    int collectSoundingNotes(int32_t* pairs, int capacity);
    // The phase offset the arpeggiator voice's start handed its player.
    int arpPhaseOffset() const { return arpPhaseOffset_; }
    // Empties the pitch-bend curve and sets its start value.
    void clearBendCurve(float startValue);
    ArpPlaybackSettings& arpPlaybackSettings() { return arpSettings_; }
    // The time signature the arpeggiator's pattern is re-timed to as its player starts
    // (a TimeSignatureChoice parameter value; 0, "Original" A, keeps the pattern's own).
    // Set on the main thread, read by the next start on the audio thread.
    void setArpTimeSignature(float value) { arpTimeSignature_.store(value, std::memory_order_relaxed); }
    float arpTimeSignature() const { return arpTimeSignature_.load(std::memory_order_relaxed); }

    // ---- note capture
    void beginNoteCapture();
    // Copies the captured (note, velocity) pairs (at most capacity pairs)
    // once, then capturing stops; answers the pairs, -1 when not capturing.
    int takeNoteCapture(int32_t* pairs, int capacity);
    static constexpr int kCaptureCapacity = 321;
    bool isCapturingNotes() const { return capturing_; }

    // ---- the engine mutex (one with the root's)
    void lock() { lockEngine(); }
    void unlock() { unlockEngine(); }

    // Writes the engine's state for diagnosis.
    void dumpState(FILE* file);

    // ---- state
    LayerSoundSources& layerSources(int layer) { return layerSources_[layer & 1]; }
    // A note-off handed back to a held note: the next note start plays
    // legato, and the target note's own note-off ends the hand-back.
    bool legatoPending() const { return legatoPending_ != 0; }
    int legatoTargetNote() const { return legatoTargetNote_; }
    // Restarts of the arpeggiator's player by "ArpReset".
    int arpResetCount() const { return arpResets_; }
    // Released by the engine, by its note-off or by the pedal logic.
    bool isVoiceReleased(VoiceBase* voice);
    ModSource& arpValue(int i) { return arpValues_[i & 3]; }
    ModComponent* rootComponent() const { return rootComponent_.get(); }
    float tuningReference() const { return tuningReference_; }
    int partNumber() const { return partNumber_; }
    void setPartNumber(int part) { partNumber_ = part; }
    SampleDatabaseWithSpigots* database() const { return database_; }
    PartHost* partHost() const { return partHost_; }
    Index* libraryIndex() const { return libraryIndex_; }
    ThinRule& thinRule(int i) const { return *thinRules_[i < 0 ? 0 : i > 2 ? 2 : i]; }
    // The zone choices a layer took at the last note start.
    int lastPreparedZoneCount(int layer) const { return prepared_[layer & 1].zoneCount; }
    // The timbre-stage value a layer took at the last note start.
    float lastTimbreStage(int layer) const { return prepared_[layer & 1].timbreStage; }

    int resolveItemPath(const SimpleString& path, LibraryItemRef* ref, SimpleString& out) override;

    // ---- parameter changes and sound-source slots

    // -- parameter changes (RhLayeredSynthParameters.cpp). Any thread; what
    // allocates or locks waits for runMainThreadTasks when it comes from
    // another thread than the main one.
    float setParameter(int index, int optionA, int optionB, float value) override;
    void applyParameterChange(int index, float value) override;
    // An edit of the editor or the host: 0 written plainly, -1 linked by
    // "share", else 1 when layer A was written for the selection, +2 for B.
    int editLayerParameter(int index, int source, float value);
    float setLayerParameter(int index, int source, float value) override;
    // Names of the arpeggiator's parameters come from its block.
    const char* getParameterNameText(int index, SimpleString& out, bool shortKey, bool withPrefix) override;
    // "ArpSpd" shows its rate factor.
    void getParameterDisplay(int index, char* text, float value) override;
    // Layer-local places that "share" links, and those never linked.
    static bool isSharedLayerPlace(int place);
    static bool isUnlinkedLayerPlace(int place);
    int layerEditSelected(int layer) const;
    int layerEditSelectionCount() const;
    // Runs the work other threads left for the main thread; answers the
    // task bits it ran.
    int runMainThreadTasks() override;
    // A read on the main thread is in force when it returns: the reactions
    // that need that thread (the polyphony, the arpeggiator's span and saved
    // steps, the share copy) run after the engine mutex is released.
    int loadXml(XmlElement& xml, uint32_t flags, void* extra) override;
    int pendingMainThreadTasks() const { return mainThreadTasks_.load(std::memory_order_acquire); }
    bool hasMainThreadWork() const override { return pendingMainThreadTasks() != 0 || hasPendingSlotWork(); }
    enum MainThreadTask {
        kTaskVoiceCount = 1, kTaskShareCopy = 2, kTaskEnvelopeCopy = 4, kTaskClockPattern = 8,
        kTaskSpanPattern = 16,
        kTaskRestoreSteps = 32,  // the arpeggiator's saved steps back over an edit
        kTaskEffectSlots = 64,   // rack type changes and impulse choices (RhEngine's store)
        kTaskLayerStreams = 128,  // the organ stream sets of the layers whose sound changed
        kTaskAllocateVoices = 256,  // a voice pool asked to grow off the main thread
        kTaskVoiceRooms = 512       // the voices' partials and grain rooms a sound now needs
    };
    // Main thread (or a load's end): builds in every voice of the pool what
    // the part's present sound plays through (a sample voice and its
    // partials, a built-in source, the grain ensembles, the arpeggiator's
    // groove player), before a note can need it. Voices the pool takes later
    // are built alike. Nothing is ever taken down again.
    void buildVoiceRooms();
    // What layer l's sound needs: kRoomSample (the element's sample voice,
    // for a sampled layer), kRoomPartials, kRoomGrains (a sampled layer's
    // sample voice's partials and ensembles, the oscillator's ensemble; a
    // built-in source plays neither), kRoomFilter (the element's filter
    // kernel, while the layer's filter module is on), kRoomSubs (the layer
    // oscillator's sub-oscillators, for every multiplier) and kRoomBuiltIn
    // (the voice's built-in source of the layer).
    enum VoiceRoom {
        kRoomPartials = 1, kRoomGrains = 2, kRoomFilter = 4, kRoomSubs = 8, kRoomSample = 16, kRoomBuiltIn = 32
    };
    static constexpr int kLayerRoomBits = 8;
    // Not a layer's: the voice's groove player, while the arpeggiator is on.
    static constexpr int kRoomGroove = 1 << (kLayerRoomBits * kLayerCount);
    int layerVoiceRooms(int layer);
    // What the whole part needs: each layer's rooms (kLayerRoomBits bits per
    // layer) and kRoomGroove.
    int wantedVoiceRooms();
    // buildVoiceRooms here on the main thread, else by a load's end or the
    // main thread's next pass.
    void requestVoiceRooms();
    // The rooms the voices have been built with.
    int builtVoiceRooms() const { return builtVoiceRooms_.load(std::memory_order_acquire); }
    // A layer's "type", "vmt" or "vma" changed: its organ stream set follows
    // on the main thread (RhLayeredSynthMultiplier.cpp).
    void layerSoundChanged(int layer) override;
    void layerFilterSwitched(int layer) override;

    // -- sound-source slots and background loading (RhLayeredSynthSlots.cpp,
    // RhLayeredSynthSlots.h). Off the audio thread.
    struct SlotLoadProgress;
    using MasterPart::setLayerSoundSource;
    int setLayerSoundSource(int layer, LibraryItemRef* item, ThinRule* rule, int attributesKnown,
                            int stopJobs) override;
    // As above; releaseName (when given) takes the release source's name.
    int setLayerSoundSource(int layer, LibraryItemRef* item, ThinRule* rule, int attributesKnown, int stopJobs,
                            SimpleString* releaseName);
    class SoundSourceObject* loadLayerSlot(int layer, LibraryItemRef* source, int synchronous, int slot,
                                           ThinRule* thinning, void* progress, int reservedA,
                                           int reservedB) override;
    void clearLayerSlot(int layer, int notify, int slot) override;
    class SoundSourceObject* reloadLayerSlot(int layer, LibraryItemRef* source, int stopJobs, int slot,
                                             ThinRule* thinning);
    int getLayerSlotRef(int layer, int slot, LibraryItemRef& out) override;
    // Cancels (when asked) and waits until no load is queued or running.
    // stopBackgroundJobs of the master reaches it through stopJobs. 1.
    int stopJobs(int cancel) override;
    int onBackgroundLoadDone(SoundSourceLoadJob* job);
    int loadQueuedJob(SoundSourceLoadJob* job, int reserved) override;
    // The database's question at each pass of a progressive load: 0 stop,
    // 1 attach now with the rule, 2 finished, 3 skip the pass.
    int onLoadTrackerEvent(int kind, ThinRule& rule, LoadReporter* progress);
    int placeLoadedSource(class SoundSourceObject* object, int* slotOut, LoadReporter* progress) override;
    int placeLoadedSourceAt(class SoundSourceObject* object, int* slotOut, LoadReporter* progress) override;
    int cancelSlotForItem(class SoundSourceObject* object, int* slotOut) override;
    // The master's questions about loads (RhLayeredSynthLoadReports.cpp):
    // a load of this part stops once a tracker was cancelled or the loader
    // shuts down; the progress mark is up once enough of the part's loading
    // sounds is there to be heard.
    int shouldStopLoad(LoadReporter* progress) override;
    int loadProgressMark() override { return loadCancelFlag(); }
    void getNoteRangeLimits(int layer, int slot, int& low, int& high);
    int isLoadPending() const;
    // The slot's present request: every load asked for the slot and every
    // emptying of it makes a new one, and only a load of the present request
    // may place its object there (an older load finishing late, in whatever
    // order, leaves the slot to the newer). 0 for other layers and slots.
    uint32_t slotRequest(int layer, int slot) const;
    void visitLayerSources(PartSoundSourceVisitor& visitor) override;
    void collectThinRules(const LibraryItemRef& item, int& count, ThinRule* rules, int* reverse,
                          int capacity) override;
    void refreshLayerStream(int layer);
    int startWaitForLoads();
    int waitForLoadsThenAudition();
    // The pool job's body: the wait and audition unless a stop ended it.
    void finishWaitJob();
    int getLoadProgress(int& a, int& b) override;
    void listLayerSourceNames(StringList& list);
    // The part's drum keymap (main thread; no audio-thread path reads it): the
    // keymap editor takes a copy and hands the whole keymap back, which
    // replaces the part's entries in one step under the keymap's lock.
    void copyDrumKeymap(DrumKitKeymap& out) override;
    void setDrumKeymap(const DrumKitKeymap& keymap) override;
    void getKeymapSlotNames(StringList& names) override { listLayerSourceNames(names); }
    // Where the keymap reads the current value of a controller for its entries'
    // conditions (not owned; null: no condition holds).
    void attachKeymapControllers(const ControllerValueTable* table);
    void releaseUnusedSounds();
    // The sample database's current message into out: 1 when it has one;
    // 0, out emptied, when it has none or the part has no database.
    virtual int getDatabaseMessage(SimpleString& out);
    int isProgressiveLoading();
    // 1 interactive (the default); 3 loads reversible taps.
    void setSourceLoadMode(int mode) { sourceLoadMode_.store(mode, std::memory_order_relaxed); }
    int sourceLoadMode() const { return sourceLoadMode_.load(std::memory_order_relaxed); }
    LoadTracker& loadTracker(int i) { return loadTrackers_[i & 3]; }
    int loadsQueued() const { return loadsQueued_.load(std::memory_order_acquire); }
    int loadsUnfinished() const { return loadsUnfinished_.load(std::memory_order_acquire); }
    // Layers whose organ stream set waits for the main thread's next pass to
    // be built from the source just placed (a load is not playable before).
    int streamBuildsPending() const;
    int loadCancelFlag() const { return cancelLoads_.load(std::memory_order_acquire); }
    // The pause between two looks at the loads in flight while waiting to
    // audition (0.5 s), at most 60 of them.
    void setLoadWaitStep(long long microseconds) { loadWaitStep_ = microseconds; }
    int loadWaitCount() const { return loadWaitCount_.load(std::memory_order_relaxed); }
    // ---- end of parameter changes and sound-source slots

    // ---- the editor's layer waveform and the wavetable capture
    // (RhLayeredSynthLayerWaveform.cpp; editor thread)
    // A sound-source layer (type 10000, mode -1) drawn from its sample: n
    // samples streamed at frequency (100 Hz when negative) so that they show
    // referenceFrequency cycles, from the zone nearest the frequency at
    // velocity 120; or, with overview, the sample of key 60 (into
    // sampleOut): with minimum and maximum its first channel in n buckets
    // of floor(frames / n) frames, else streamed at its root key. Answers
    // 10000 (also when no sample was chosen, drawing nothing); every other
    // layer and mode is drawn by the part engine.
    int renderLayerWaveform(float referenceFrequency, int layer, int n, float* buffer, int mode, float frequency,
                            float* minimum, float* maximum, SampleFileSpigot** sampleOut, int overview) override;
    // Layer A as 64 band-limited tables exported as a bundle named after the
    // patch; 1 when the bundle was written.
    int captureLayerWavetable(int reRender);
    // The lowest and highest value of each of n buckets of floor(frames / n)
    // samples (999 and -999 for empty buckets); frames past the last bucket
    // are not looked at.
    static void overviewBuckets(const float* samples, int frames, int n, float* minimum, float* maximum);
    // ---- end of the layer waveform

protected:
    // The base's hooks the note path hangs on.
    // Builds the voices on the main thread outside a render; elsewhere it
    // leaves them to the main thread's next task run.
    void buildSynthVoicePool() override;
    void startVoiceModules(VoiceBase* voice, const VoiceStartRecord& record) override;
    void releaseVoice(VoiceBase* voice, int offset) override;
    void onSustainPedal(int down, int offset) override;
    void beginBlock(int frames) override;

    // Parts allocate voices one at a time.
    static std::mutex& voiceAllocationMutex();
    // The voice as a layered voice (null for any other).
    LayeredSynthVoice* layeredVoice(VoiceBase* voice);
    // Searches from the start (or the end) of the active list for a voice
    // within the legato interval of note, in mode 0, not released, whose
    // handed-over flag is handedOver.
    LayeredSynthVoice* findLegatoPartner(VoiceBase* self, int note, bool fromEnd, bool handedOver);
    // Whether some active voice with a note up to 127 is sustained by the
    // pedal (neither released nor held by its key).
    bool anyPedalSustainedVoice();
    // The voice's own key is down (not only held by the pedal).
    bool isKeyHeld(VoiceBase* voice);
    // "pedLvl"'s gain for a pedal-sound note (dB table by the last velocity).
    float pedalSoundLevel(int layer);

    // Per-layer values the note start prepares for the voice.
    struct PreparedLayer {
        // The element's source: 3 sound source, 1 layer oscillator, 2 noise
        // (the synthesis kinds), 0 nothing of the voice's own.
        int32_t kind = 0;
        int32_t oscillatorShape = 0;  // the oscillator's table kind (kind 1)
        int32_t reverse = 0;
        int32_t keyTrack = 0;
        int32_t releaseKeyTrack = 0;
        float startSlope = 0.0f;
        int32_t grainDirection = 0;
        int32_t grainAccumulate = 0;
        int32_t zoneNote = 0;
        int32_t legato = 0;
        float levels[4] = {};
        float releaseVolume = 0.0f;
        float releaseCrossfade = 0.0f;
        int32_t releaseRule = 0;
        class SampleFileSpigot* samples[4] = {};
        int32_t zoneCount = 0;
        float timbreStage = 0.5f;
        float timbreShift = 1.0f;
    };
    PreparedLayer prepared_[2];
    // The reader the waveform display streams through, made on first use
    // (deleted where the reader's class is known).
    struct DisplayReaderDeleter {
        void operator()(class SpigotReader* reader) const;
    };
    std::unique_ptr<class SpigotReader, DisplayReaderDeleter> displayReader_;
    // The element level of a layer's source: the layer's own level is the
    // renderer's.
    ModSource unityLevel_;
    // A feed held at the centre (0.5) for the elements' pan.
    ModSource centreFeed_;
    void startSampleLayers(LayeredSynthVoice* voice, int velocity, float noteFrequency);
    // What a voice's two elements read from their layers at a note start:
    // pitch feeds, the filter record and its feeds, the filter envelope's
    // amount, and the glide from the part's previous note.
    struct LayerVoiceFeeds {
        ModSource* coarse[2] = {};
        ModSource* fine[2] = {};
        float fineRanges[2] = {};
        struct BlockKernelParams* kernels[2] = {};
        ModSource* cutoffs[2] = {};
        ModSource* resonances[2] = {};
        float cutoffScales[2] = {1.0f, 1.0f};
        float envelopeAmounts[2] = {};
        int32_t envelopeInverts[2] = {};
        int32_t publish[2] = {};
        float glideStarts[2] = {};
        int32_t glideLengths[2] = {};
    };
    // Fills feeds from the start record of the note being started on key.
    void prepareLayerVoiceFeeds(int key, LayerVoiceFeeds& feeds);
    // The voice's insert per element from its layer's waveshaper, copied
    // into the voice at the note start (RhLayeredSynthVoiceShaping.cpp).
    void startLayerInserts(LayeredSynthVoice* voice);
    // A synthesis layer (RhLayeredSynthOscillators.cpp): the element kind and
    // oscillator table its "type" step names, when the layer is on.
    void prepareSynthesisLayer(int layer, int typeStep, PreparedLayer& p);
    // The source settings of a synthesis layer's element: the oscillator's
    // table and its three controls (the layer's shape, symmetry and hard
    // sync feeds).
    void setSynthesisElement(int layer, class SynthLayer* owner, const PreparedLayer& p,
                             struct SynthElementSource& element);
    // The voice multiplier of a layer (RhLayeredSynthMultiplier.cpp): its
    // "vmt" step while "vma" is on, else -1; the organ or grain ensemble it
    // puts on a synthesis element, and on a sample voice.
    int layerMultiplier(int layer);
    void setMultiplierElement(int layer, class SynthLayer* owner, class SynthVoice& voice,
                              struct SynthElementSource& element);
    void configureMultiplierSource(int layer, class SynthLayer* owner, class SynthVoice& voice);
    void prepareSampleMultiplier(int layer, class SynthLayer* owner, int key, int legato,
                                 struct SynthSourceDetails& details);
    void startSampleMultiplier(int layer, class SynthLayer* owner, class SynthVoice& voice);
    // The harmony voices of a layer (LayerHarmonyVoices.cpp): with "vma" on
    // and "vmt" step 1, the voice's own partial-set configuration of the
    // layer made from the layer's harmonics and this note's intervals, given
    // to the element with the harmony mix feed and the phase switch.
    void setHarmonyElement(int layer, class SynthLayer* owner, LayeredSynthVoice& voice,
                           struct SynthElementSource& element);
    // The layers whose stream set waits for the main thread (bit per layer).
    std::atomic<int32_t> pendingLayerStreams_{0};
    std::atomic<int32_t> builtVoiceRooms_{0};
    // Builds the rooms bits (four per layer) in one voice.
    void buildRoomsOf(LayeredSynthVoice* voice, int rooms, float sampleRate);
    void refreshPendingLayerStreams();
    // Per layer, the loaded waveforms of its own table as the oscillator's
    // bundle list (filled at each note start that plays them); made with the
    // engine.
    // A layer's FM and ring modulators and its voice multiplier
    // (RhLayeredSynthModulators.cpp), on synthesis and sampled elements
    // alike. prepareLayerModulators fills the element before the voice's
    // sources start and the multiplier's feeds for after;
    // startLayerMultiplier hands those to the started source.
    void prepareLayerModulators(int layer, class SynthLayer* owner, struct SynthElementSource& element,
                                struct LayerMultiplierFeeds& feeds);
    void setLayerModulatorShapes(class SynthVoice* voice, class SynthLayer* const* owners);
    void startLayerMultiplier(class SynthVoice* voice, int layer, const struct LayerMultiplierFeeds& feeds);
    // The waveform lists a note start hands to its elements, per layer
    // (RhLayeredSynthBundles.h): the synthesis oscillator's own table and
    // the FM and ring slots' waveforms.
    struct VoiceBundles;
    struct VoiceBundlesDeleter {
        void operator()(VoiceBundles* bundles) const;
    };
    std::unique_ptr<VoiceBundles, VoiceBundlesDeleter> voiceBundles_;

    float clampedValue(const ModSource& record) const;
    // A played note-on (velocity 0: a note-off) queued at offset.
    void queueNoteOn(int note, int velocity, int offset);

    // The arpeggiator's side of the note path (RhLayeredSynthArp.cpp).
    void resetArpeggiator();
    void startArpeggiatorPattern(GroovePlayer& player, int phaseOffset);
    void restartArpeggiator();
    void arpLengthChanged();
    void arpSwingChanged();

    // ---- fields, in construction order
    std::unique_ptr<LayeredArpHost> arpHost_;
    std::unique_ptr<Arpeggiator> arpeggiator_;
    int32_t arpPhaseOffset_ = 0;
    GroovePlayer* startingArpPlayer_ = nullptr;
    LayerSoundSources layerSources_[2];
    ArpPlaybackSettings arpSettings_;
    std::atomic<float> arpTimeSignature_{0.0f};
    // "ArpLen", "ArpSwing", "ArpSpd", "ArpReset".
    ModSource arpValues_[4];
    static constexpr int kLoadTrackers = 4;
    LoadTracker loadTrackers_[kLoadTrackers];
    std::atomic<int32_t> loadsQueued_{0};
    std::atomic<int32_t> loadsUnfinished_{0};
    std::atomic<int32_t> cancelLoads_{0};
    std::mutex jobsMutex_;
    int32_t captured_[2 * kCaptureCapacity] = {};
    int32_t captureCount_ = 0;
    bool capturing_ = false;
    SampleDatabaseWithSpigots* database_ = nullptr;
    PartHost* partHost_ = nullptr;
    Index* libraryIndex_ = nullptr;
    std::unique_ptr<ModComponent> rootComponent_;
    float tuningReference_ = 440.0f;
    int32_t legatoPending_ = 0;
    int32_t legatoTargetNote_ = -1;
    int32_t arpResets_ = 0;
    int32_t arpResetWasOn_ = 0;
    int32_t layerSelected_[2] = {1, 0};
    int32_t layerSelectedCount_ = 1;
    int32_t voicesAllocated_ = 0;
    int32_t partNumber_ = 0;
    int32_t blockIndex_ = 0;
    std::unique_ptr<ThinRule> thinRules_[3];
    // The arpeggiator's notes waiting for their frame, and the frame of the
    // pass its clock is at while it runs (-1 outside).
    ArpNoteSchedule arpSchedule_;
    int32_t arpClockFrame_ = -1;
    // Set when a voice becomes an arpeggiator voice, cleared by the clock
    // pass that finds none: without one the pass skips its walk over every
    // voice.
    bool arpVoiceMayRun_ = false;
    // Each pass: the arpeggiator voices' clocks over its frames, then the
    // arpeggiated notes due inside it, each at its own frame.
    void runArpClocks(int frames);
    void playDueArpNotes(int frames);

    // ---- parameter changes and sound-source slots: helpers and fields
    void recountLayerSelection();
    int arpPatternStepCount();
    void onArpClockChanged(float previousValue);
    void rescaleArpPattern(float oldBeats);
    void rebuildModEnvelopeZero();
    void handEnvelopeToVoices(int layer, int group);
    // For a place of modulation envelope 0 or of a layer's amplitude or
    // filter envelope: the base's reaction, then the hand-over; false for
    // any other place.
    bool applyEnvelopeHandOver(int index, float value);
    void applyArpParameter(int index, float value);
    void applyArpSpan();
    // The arpeggiator's saved steps back when asked for, then its clock
    // updated without retrigger.
    void restoreArpSteps();
    void requestVoiceCount(int n);
    void copySharedLayerPlaces();
    void copyLayerEnvelope(int fromLayer, int place);
    void addMainThreadTask(int task);
    // Loads the source the slot names now and places it when the slot still
    // names it once loaded; the caller has set the slot's reference.
    class SoundSourceObject* loadNamedSlot(int layer, LibraryItemRef* source, int slot, ThinRule* thinning,
                                           LoadReporter* record);
    // A queued job's synchronous load, which leaves the slot's reference as
    // it is now rather than writing the job's source back into it.
    class SoundSourceObject* loadQueuedSlot(SoundSourceLoadJob& job, SlotLoadProgress& record);
    class SoundSourceObject* loadSoundSource(LibraryItemRef& source, const ThinRule& rule, int reverse,
                                             LoadReporter* progress);
    // The first empty slot naming the object, passing over the slot of an own
    // load (record) whose request was overtaken.
    int findSlotNaming(class SoundSourceObject* object, int* slotOut, const LoadReporter* record = nullptr);
    // Under slotPlacementMutex_: a new request of the slot, which overtakes
    // every load asked for it before.
    uint32_t newSlotRequest(int layer, int slot);
    // Whether the record is one of this part's loads whose request the slot
    // has overtaken. A placement asks under slotPlacementMutex_, which every
    // new request is made under, so that none slips in between.
    bool overtaken(const LoadReporter* record) const;
    int placeIntoSlot(class SoundSourceObject* object, int layer, int slot);
    // Whether the slot's reference names the item (under its mutex).
    bool slotNames(int layer, int slot, const SimpleString& name);
    bool lookUpSourcePath(LibraryItemRef& source);
    bool lookUpSourceAttributes(LibraryItemRef& source);
    bool anyTrackerCancelled() const;
    std::atomic<int32_t> mainThreadTasks_{0};
    std::atomic<int32_t> pendingVoiceCount_{7};
    std::atomic<int32_t> pendingEnvelopeCopies_{0};
    std::atomic<float> pendingClockBeats_{0.0f};
    std::atomic<int32_t> sourceLoadMode_{1};
    std::mutex loadCountMutex_;
    // Makes a loaded object's placement (is its slot still naming it? then
    // place it) one step against a slot being emptied or renamed meanwhile,
    // so a load overtaken by an edit never lands in the slot it left.
    // Loader, editor and main threads only: renders never take it.
    std::mutex slotPlacementMutex_;
    // Each slot's present request (slotRequest), changed under the mutex above.
    std::atomic<uint32_t> slotRequests_[2][LayerSoundSources::kSlots] = {};
    // Guards the slots' composed thinning, which the database asks for
    // while other loads compose theirs.
    std::mutex thinningMutex_;
    std::mutex keymapMutex_;
    DrumKitKeymap drumKeymap_{"Keymap"};
    long long loadWaitStep_ = 500000;
    std::atomic<int32_t> loadWaitCount_{0};
    // The wait-then-audition job of this part is queued or running; a stop
    // with cancel ends it and waits for it, so it never outlives the part.
    std::atomic<int32_t> waitJobActive_{0};
    std::atomic<int32_t> abortWait_{0};
};
