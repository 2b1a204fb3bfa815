#pragma once
// The master engine of a multi: the part engines behind one global parameter
// index space (the master's 756 places, then 2974 places per part), the
// side effects of the master's parameters, names and display texts, the
// multi's undo ring and MIDI learn table, reset and teardown.
#include "IntArray.h"
#include "LibraryItemRef.h"
#include "MasterEngineBase.h"
#include "MasterPart.h"
#include "MidiLearnEngine.h"
#include "MidiLearnManager.h"
#include "SampleDatabaseListener.h"
#include "MPE.h"
#include "SimpleString.h"
#include "TuningTable.h"
#include "UndoManager.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

class BrowserRemote;
class Index;
class AttributeList;
class InputMapper;
class PointerArray;
class SingleDataBackgroundLoadManager;
class ThinRule;
class MasterEngineBaseParamBlock;
class SampleDatabaseWithSpigots;
class StringList;
struct VstMidiEvent;

// How part engines call back into the master; every operation does nothing
// unless the master answers it.
class PartHost {
public:
    virtual ~PartHost() = default;
    virtual void hook() {}
    virtual void forEachPartSoundSource(PartSoundSourceVisitor& visitor) { (void)visitor; }
    // Appends, part by part, the thinning rule and reverse switch of every
    // layer slot naming `item` (see MasterPart::collectThinRules).
    virtual void collectPartThinRules(const LibraryItemRef& item, int& count, ThinRule* rules, int* reverse,
                                      int capacity)
    {
        (void)item; (void)count; (void)rules; (void)reverse; (void)capacity;
    }
    // A load's report from its thread: fraction 0 .. 1 as it goes, above
    // 0.999 when done, below 0 to ask whether to stop. 1 tells it to stop.
    virtual int reportSoundSourceProgress(SoundSourceObject* item, LoadReporter* context, float fraction)
    {
        (void)item; (void)context; (void)fraction;
        return 0;
    }
    virtual void postLoadCompleteNotice() {}
    virtual void postErrorNotice(const char* text) { (void)text; }
    virtual void requestMemoryUsage(int now) { (void)now; }
    virtual void pruneUserLibraries(PointerArray& list) { (void)list; }
};

class DadudOzuduv;

// The multi as a listener of the sample database, registered while the
// parts exist (DadudOzuduvSources.cpp): the sounds in use and the thinning
// asked for are the parts' layer slots, a database message is an error
// notice. Loads ask from their own threads; the link answers without a
// virtual call on the master, so a master whose destructor has begun (and
// not yet left the database) is never dispatched through.
class MultiDatabaseLink : public SampleDatabaseListener {
public:
    explicit MultiDatabaseLink(DadudOzuduv* master) : master_(master) {}
    void collectSoundsInUse(PointerArray& sounds) override;
    void getThinInformationFromAll(const LibraryItemRef& sound, int& count, ThinRule& rule, int& reverse) override;
    void showMessage(const char* text, int flag) override;
    void indexesLoaded(PointerArray& libraryIndexes) override { (void)libraryIndexes; }

private:
    DadudOzuduv* master_;
};

// The hook every part engine runs its parameter changes through.
class PartValueHook : public ValueHook {};

// The library name and multi path while a multi is being opened; the
// resolver of the item references read from a multi.
class LoadContext : public ItemPathResolver {
public:
    ~LoadContext() override = default;
    // While a multi file is being opened (both texts set) the item is that
    // file: its name and folder from the path, its library the given one.
    // Otherwise the multi search index finds the item's folder. Nonzero when
    // found.
    int resolveItemPath(const SimpleString& library, LibraryItemRef* item, SimpleString& path) override;
    SimpleString libraryName;
    SimpleString multiPath;
};

// The master's own 86 places (1 .. 84 the input mapper's), owning the
// block of places 86 .. 754.
class DadudOzuduvEngineParamBlock {
public:
    static constexpr int kParameterCount = 86;
    DadudOzuduvEngineParamBlock(MasterEngineBase* engine, InputMapper* mapper);
    ~DadudOzuduvEngineParamBlock();
    // Short key or display name of place n (0 .. 754); "" elsewhere.
    const char* getParameterName(int n, SimpleString& out, bool useShortKey);
    // Places 0 .. 85 to their defaults through the master's setter, then the
    // owned block.
    void resetToDefaults();
    MasterEngineBaseParamBlock& masterBlock() { return *owned_; }
    // The element "DadudOzuduvEngineParamBlock": the input mapper's own
    // places under its keys, then the owned block's element
    // (DadudOzuduvMulti.cpp).
    void serializeXml(XmlElement& xml, int writing);

private:
    MasterEngineBase* engine_;
    InputMapper* mapper_;
    std::unique_ptr<MasterEngineBaseParamBlock> owned_;
};

class DadudOzuduv : public MasterEngineBase,
                    public PartHost,
                    public PartValueHook,
                    public LoadContext,
                    public UndoManager,
                    public MidiLearnEngine,
                    public MidiLearnManager {
public:
    static constexpr int kFirstPartParameter = 756;
    static constexpr int kAuditionVelocity = 100;
    static constexpr size_t kNameSize = 51;  // 50 characters

    DadudOzuduv(int partCount, int parametersPerPart = kPartParameterCount);
    ~DadudOzuduv() override;

    // The product's part engine for part i.
    virtual MasterPart* createPartEngine(int i, void* arg) = 0;
    // Builds the parts, the input mapper and the parameter block once.
    void constructPartEngines(void* arg);
    bool checkUserFolders();
    virtual bool usesSetupsFolder() { return false; }
    void resume() override;

    MasterPart* part(int i) const { return i >= 0 && i < partCountValue_ ? parts_[i].get() : nullptr; }
    RhEngine* getPartEngine(int i) override { return part(i); }
    InputMapper* inputMapper() const { return mapper_.get(); }
    DadudOzuduvEngineParamBlock* parameterBlock() const { return block_.get(); }
    int partParameterBase(int p) const { return p * parametersPerPart_ + kFirstPartParameter; }
    int parameterCount() const { return parameterCount_; }
    int partsConstructed() const { return partsConstructed_; }
    // Each out-parameter may be null.
    void splitParameterIndex(int index, int* partParameter, int* partIndex, int* rack, int* rackParameter) const;

    float getParameter(int index) override;
    float getParameterEx(int index, int flag) override;
    float setParameter(int index, int source, int persist, float value) override;
    void applyParameterChange(int index, float value) override;
    void controlParameterChanged(int index, int tag, float value);
    void setLiveSlotFromMidi(int kind, int index, int tag, float value);
    void stepLiveSequence(int group, int dual, int forward);
    // Every part loads the scale the "ScaleScope" preference names.
    void applyScaleToParts();
    void applyScaleToParts(const char* path);
    // What sets from other threads left for the main thread: the master
    // tune and its tuning file, the live-slot learns' switch, the round-robin
    // algorithm for the loaded sounds, the MIDI path's log, each part's tasks.
    void runMainThreadTasks();
    bool scaleLoadPending() const { return scaleLoadPending_.load(std::memory_order_acquire) != 0; }

    void getParameterName(int index, char* text) override { getParameterName(index, text, kNameSize); }
    void getParameterName(int index, char* text, size_t size);
    void getMasterParameterName(int index, SimpleString& out, bool useShortKey, const char* prefix);
    void getParameterDisplay(int index, char* text, float value) override { getParameterDisplay(index, text, 64, value); }
    void getParameterDisplay(int index, char* text, size_t size, float value);
    void getParameterText(int index, char* text, size_t size, bool shortKey, bool further);
    void getParameterText(int index, char* text) override { getParameterText(index, text, kNameSize, true, false); }

    void reset();
    void cleanup();
    void cancelAllBackgroundJobs();
    static bool cancellingAllJobs();
    // The process-wide load switch: while set, loads use the database's own
    // thinning rule.
    static int auxiliarySetting();

    // ---- further operations
    void auditionNote(int note, int partIndex, int mode);
    static int auditionNoteNumber;
    static float auditionSeconds;
    void stepPartProgram(int partIndex, int step);
    void listPartProgramNames(int partIndex, StringList& names, int count);
    void collectPartNoteTables(int* last, int* combined);
    // The notes held at the input that reached the parts: notes[n] counts the
    // channels holding note n, velocities[v] the held notes struck at velocity v
    // (two tables of 128). Any thread; the audio thread writes single bytes and
    // never waits for a reader.
    void getHeldNotes(int* notes, int* velocities) const;
    void setAuxiliarySetting(int value) override;
    void completeLastStep(const char* text) override { completeLastUndoStep(text); }
    void completeLastUndoStep(const char* text);
    void ringWriteFailed(const char* path) override;
    static void readVersionAttribute(const char* path, SimpleString& out);
    void setProfileLearnsAnyChannel(int on);
    void attachClient(void* client) override;
    void detachClient(void* client) override;
    float masterTuningFrequency() const { return tuning_.referenceFrequency(); }
    TuningTable& tuningTable() { return tuning_; }
    MPE& mpeSettings() { return mpe_; }
    // The multi's own sound-source loader and thinning rule (null after cleanup).
    SingleDataBackgroundLoadManager* backgroundLoader() const { return loader_.get(); }
    ThinRule* thinRule() const { return thinRule_.get(); }
    SimpleString tuningFilePath;

    // ---- the learn table's engine
    MidiLearnManager* getMidiLearnManager() override { return this; }
    using RhEngine::applyParameterRecord;
    int applyParameterRecord(int kind, float* value, const char* choiceName, MidiLearn* learn, int rawValue) override;
    float getLearnedParameterValue(int target) override;
    int getPartCount() override { return MasterEngineBase::getPartCount(); }
    float filterParameterValue(int index, float value) override;
    void notifyGuiListener() override {}

    // ---- parts' value hook and host
    float hookValue(int index, RhEngine* engine, float value) override;
    void postLoadCompleteNotice() override { postNotice("100", 3); }
    void postErrorNotice(const char* text) override { postNotice(text, 1); }

    // ---- the MIDI learn report and learn commands (MidiLearnReport.cpp)
    // Replaces out with the HTML page "MIDI Learn Assignments".
    void buildMidiLearnReport(SimpleString& out);
    // Copies part 1's learns on MIDI channel 1 to the other parts and channels,
    // with part 1's controls of the MIDI learn page.
    void cloneFirstPartLearns();
    // Resets the parts' custom controls first when asked (mode 0 the MIDI
    // learn page, 1 the others, 2 all); then clears the host automation learns
    // (of them only the load targets with browserOnly), or the load learns
    // (browserOnly alone), or every learn.
    virtual void clearLearns(int hostOnly, int resetCustomControls, int resetMode, int browserOnly);
    using MidiLearnManager::clearLearns;
    // Host calls come from any thread: the id's binding as last published, never waiting on the table.
    int hostToEngineIndex(int id) override { return hostBinding(id).target; }
    int engineToHostIndex(int index) override { return tryFindHostAutomationId(index); }
    // The rack label, slot and place of a flex-learn's target (engine index).
    void findFlexLearnSlot(int target, SimpleString& label, int* slot, int* position);

    float lastSetResult() const { return lastSetResult_.load(std::memory_order_relaxed); }

    // ---- the sample database and the search indexes (DadudOzuduvSources.cpp)
    void forEachPartSoundSource(PartSoundSourceVisitor& visitor) override;
    void collectPartThinRules(const LibraryItemRef& item, int& count, ThinRule* rules, int* reverse,
                              int capacity) override;
    // The process-wide database, kept while the parts are built (null before).
    SampleDatabaseWithSpigots* sampleDatabase() const { return sampleDatabase_; }
    // Part 0's load progress (both 0 while part 0 does not exist).
    int getLoadProgress(int& a, int& b) override;
    // What the multi registers with the database.
    SampleDatabaseListener* databaseListener() { return &databaseLink_; }
    // Builds the process-wide multi and patch indexes once per process.
    virtual void buildSearchIndexes();
    static Index* multiIndex();
    static Index* patchIndex();
    // Deletes both indexes and clears the built flag (process exit).
    static void releaseSearchIndexes();
    // The product's own libraries join a list being built (1 multis, 0
    // patches); nothing here.
    virtual void addProductLibraries(PointerArray& list, int multis, const SimpleString& tagsFolder)
    {
        (void)list; (void)multis; (void)tagsFolder;
    }
    void pruneUserLibraries(PointerArray& list) override;
    // Drops the libraries a product list must not show (see the .cpp).
    static void pruneLibraryList(PointerArray& list);
    // The process-wide read size factor and stream brake of background reads.
    static float readSizeFactor();
    static float streamBrake();
    // ---- the multi text, multi files, default multis and the host state
    // (DadudOzuduvMulti.cpp)
    // Writes the multi as a DadudOzuduv element, or reads one (with
    // readDescription the multi's name and library come from it).
    int serializeXml(XmlElement& element, int writing, int readDescription, LoadContext* context);
    int serializeXml(XmlElement& xml, uint32_t flags, int writing, void* extra) override;
    // Exactly length bytes (up to a zero byte among them) are parsed first;
    // a text without a DadudOzuduv element changes nothing. Load kinds 0 .. 6.
    bool loadMultiData(const char* text, int length, int kind, int ignored, int readDescription);
    // Writes the multi to path (null: the current item's file); true when written.
    bool saveMulti(const char* path, const AttributeList* attributes, int computeSize);
    // The multi text and one zero byte, in a buffer kept until the next call
    // (the user's default multi while no multi was loaded); its length.
    int getChunk(void** data, int isPreset) override;
    int setChunk(const void* data, int size, int isPreset) override;
    // The user's default multi (made from the factory default when missing);
    // its length, 0 when there is none.
    int readDefaultMultiText(SimpleString& out);
    int ensureInitialState(int force) override;
    // Main thread, after a resume, before the host renders again: what the
    // first render would otherwise do inside its block budget (the complete
    // deliveries of the multi and of every part that a read asked for).
    void prepareFirstRender();
    // A round-robin choice not yet handed to the loaded sounds (a load held them).
    // Without a database nothing is loaded to hand it to: it waits for one, and
    // keeps no render waiting.
    bool roundRobinPending() const
    {
        return sampleDatabase_ != nullptr && roundRobinPending_.load(std::memory_order_acquire) >= 0;
    }
    // After a whole state was read: every change it marked reaches the
    // master's next chunk and each part's next pass, and no part skips the
    // pass after its read, so the first notes meet the whole state.
    void readyForFirstNotes();
    // The factory default multi, with the aspects flags names taken back from
    // the user's default multi, saved as the user's default multi.
    // False (and the user's default multi unchanged) when the factory default
    // cannot be read or the result cannot be written.
    virtual bool restoreFactoryDefaultMulti(uint32_t flags);
    // Voids learns on layer parameter 25 or 26 whose partner (same controller)
    // is not learned.
    void dropUnpairedLayerLearns(uint32_t flags);
    // "General"/"LoadNoMIDILearn" begins with '0'.
    bool isLoadMidiLearnEnabled() { return readLoadMidiLearnPreference(); }
    // 0 before any multi was loaded, 1 after the default multi, 2 after a read.
    int initialisedState() const { return initialised_; }
    // Part part reads the index-th element tagged tag (within depth levels)
    // of the multi file at path as its whole state and takes name as its
    // patch name; false when there is no such part, file or element.
    bool loadPartFromMultiFile(int part, const char* name, const char* path, int index, int depth, const char* tag,
                               uint32_t loadFlags);
    // The multi index's entry (folder) of a multi, or the multi being opened
    // (which becomes the current item); 0 when not found.
    virtual int findMultiIndexEntry(const SimpleString& name, const SimpleString& library, SimpleString& entry);
    // Multis read in this process.
    static int multiReadCount();
    // The "vers" of the last multi read.
    SimpleString multiVersion;

    // ---- templates, new multi, multi files from the browser
    // (DadudOzuduvTemplates.cpp). Main thread. The template is the initial
    // multi, read anew each time: its first "SynthSubEngine" is the
    // "Default" part, its second the "Empty" part, its "VOICE" elements are
    // layer templates. Each operation first clears the load switch; false
    // (and nothing changed) when the file, the element or the part is missing.
    bool newMulti();
    bool openInitialMulti();
    bool setPartToDefault(int part);
    bool setPartToEmpty(int part, int notify);
    // The layer takes the template's first (Empty) or its layer-th "VOICE"
    // element (Template); its modulation rows are cleared once it is found.
    bool setLayerToEmpty(int part, int layer);
    bool setLayerToTemplate(int part, int layer);
    // Saves the global settings, opens the multi (kind 5) and lets the
    // database release the sounds no part uses any more.
    bool openMultiFile(const char* path);
    // Reads the index-th element tagged tag (within depth levels) of the file
    // at path with loadFlags: as the whole part (named name, no folder), or
    // into one layer with the part's loading flag raised meanwhile.
    bool loadSubEngineFromFile(int wholePart, int part, int layer, const char* name, const char* path, int index,
                               int depth, const char* tag, uint32_t loadFlags);
    // The data folder + "Settings Library/User Tags".
    void getUserTagsFolder(SimpleString& path);
    // The reference pitch of the master's tuning and of every part's.
    void applyMasterTune(float hertz);
    // Part part's modulation routing lookup (findModulationRouting); 0 for
    // no such part.
    int forwardToPart(int part, int p, int& kind, int& sourceFirst, int& rowFirst, int routing, int& routingCount,
                      SimpleString* name);
    // ---- load progress and memory use (DadudOzuduvProgress.cpp)
    // From the loaders' threads: parameters through the table's atomics,
    // notices through the board's mutex.
    int reportSoundSourceProgress(SoundSourceObject* item, LoadReporter* context, float fraction) override;
    // At once, or (now 0) as one thread-pool job while none is pending.
    void requestMemoryUsage(int now) override;
    // The last fraction (0 .. 1) of the sample-memory budget in use.
    float memoryUsage() const { return memoryUsage_.load(std::memory_order_acquire); }
    // The same value for a display that polls it from the editor's idle.
    const std::atomic<float>* memoryUsageValue() const { return &memoryUsage_; }
    bool memoryRequestPending() const { return memoryRequestPending_.load(std::memory_order_acquire) != 0; }
    static constexpr int kLoadingIndicator = 395;
    // The sample memory in use and still available, in bytes, as the last
    // memory job measured them (available 0 when no figure is known).
    void getMemoryUse(uint64_t& used, uint64_t& available) const;

    // ---- the audio and MIDI path (audio thread unless noted)
    // The host's list through midiEvent, then the hardware port's; answers 1.
    int processEvents(VstEvents* events) override;
    // Learns, MPE and the input mapper's controller table, then the whole
    // list to every part.
    void midiEvent(VstEvents* events);
    // The master's copy of a host event, due at its step (see midiEvent).
    int handleEvent(VstEvent* event, int lateness) override;
    // What one MIDI event changes of the master's own: controller sequences,
    // MPE zones, the input mapper's controller table, a learn in progress or
    // the editor's capture, and the learned targets. 1 when a learn took it,
    // 0 when none did, -1 when it went no further than the learns' table.
    int applyMasterMidi(VstMidiEvent& midi);
    // Keeps the held-note table of getHeldNotes up to date (audio thread).
    void noteHeldNote(int kind, int channel, int d1, int d2);
    virtual void observeMidiMessage(int kind, int data1, int data2, int channel)
    {
        (void)kind; (void)data1; (void)data2; (void)channel;
    }
    // Every part into its output pair and the aux sends, the aux racks into
    // pair A, the master rack and the master gain on pair A, the meters.
    int render(AudioBlockList** outputs, int frames, float a, float b, int flagA, int flagB) override;
    // A master whose renderLatency is kRenderLatency runs its parts and racks
    // in whole 128-frame steps whatever the host's block, so every output
    // lags the host's events by that many frames, at every block size and
    // from the first frame on; with 0 they render each host block as it is.
    // The step is the parts' render pass: their control values, ramps and
    // modulation advance once a pass, so passes cut by the host's block
    // would make the sound depend on the block size.
    static constexpr int kRenderLatency = 128;
    virtual int renderLatency() const { return 0; }
    void setSampleRate(float rate) override;
    int tempoChanged(float tempo) override;
    int transportStateChanged(int stopped) override;
    // The editor's capture of incoming controllers: 0 off; 1 reports each
    // one through value notice 5; 2 clears the editor links of the learns of
    // the next one, then returns to 0.
    void setLearnCaptureMode(int mode) { learnCaptureMode_.store(mode, std::memory_order_relaxed); }
    int learnCaptureMode() const { return learnCaptureMode_.load(std::memory_order_relaxed); }
    // The last captured controller, shared by every master in the process.
    static MidiLearn& capturedMessageRecord();
    // The largest |sample| of pair A's channel since the last take; the
    // editor takes it and it starts again from 0.
    float takePeak(int channel);
    // The same for part p's output pair, as the part leaves it before the
    // racks; 0 for a part or channel outside the multi.
    float takePartPeak(int p, int channel);
    // The main window's browser remote interface, which browser learns step
    // and pick items through: set by the window while it lives, else null.
    BrowserRemote* guiNotificationTarget = nullptr;
    // The search index of multis (0) or patches (1) the loads by name ask;
    // null while there is none.
    virtual Index* searchIndex(int patches) { return patches ? patchIndex() : multiIndex(); }
    // Opens a multi file in the given load kind; answers 1 when it was read
    // (DadudOzuduvMulti.cpp).
    virtual int openMulti(const char* path, const char* library, int kind);
    // A thread-pool job that loads a multi, a patch or a layer's sound
    // source by the name a learn captured.
    static void loadItemByNameJob(void* job);
    // Off the audio thread: drops the queued loads by name and waits for a
    // running one.
    void stopNamedLoads();
    // The MIDI path's diagnostics lines wait in a ring for the main thread,
    // which writes them to the log; the number written.
    static int drainMidiLog();
    // Builds the path's process-wide objects and reads the log switch.
    static void prepareAudioPath();
    static constexpr int kNamedLoadSlots = 16;
    struct NamedLoad;

protected:
    // Streaming settings of the sample database from the stored values.
    virtual void configureStreaming();
    // Whether a part uses custom control index q.
    static bool isCustomControl(int q) { return q >= 2552 && q < 2624; }
    static bool isLayerParameter(int q) { return q >= 7 && q <= 850; }

private:
    void pressModeButton(int button, float value);
    void switchLiveLearns();
    void setPartParameter(int p, int q, int source, int persist, float value, float& result);
    void resetPartMixing(int i);

    int partCountValue_;
    int parametersPerPart_;
    int parameterCount_;
    std::unique_ptr<MasterPart> parts_[8];
    // The latch each part last got from the deferred pass (audio thread).
    bool latchApplied_[8] = {};
    std::unique_ptr<InputMapper> mapper_;
    std::unique_ptr<DadudOzuduvEngineParamBlock> block_;
    int partsConstructed_ = 0;
    TuningTable tuning_;
    MPE mpe_;
    std::unique_ptr<SingleDataBackgroundLoadManager> loader_;
    std::unique_ptr<ThinRule> thinRule_;
    IntArray driven_;
    // Parameter sets come from the host's threads and the editor alike.
    std::atomic<float> lastSetResult_{0.0f};
    std::atomic<int32_t> scaleLoadPending_{0};
    // A master-tune set and a live-learn switch wait for the main thread.
    std::atomic<int32_t> tunePending_{0};
    std::atomic<int32_t> liveLearnSwitchPending_{0};
    void applyMasterTuneSetting();
    int liveHost_ = 0;
    SampleDatabaseWithSpigots* sampleDatabase_ = nullptr;
    MultiDatabaseLink databaseLink_{this};
    friend class MultiDatabaseLink;
    // The parts' answers, without virtual dispatch on the master.
    void visitPartSources(PartSoundSourceVisitor& visitor);
    void collectThinRulesOfParts(const LibraryItemRef& item, int& count, ThinRule* rules, int* reverse,
                                 int capacity);
    void joinSampleDatabase();
    void leaveSampleDatabase();
    void setStreamingFactors(int index, float value);
    // The round-robin algorithm to every sound loaded in the database: at
    // once when the database's load mutex is free, else left pending for
    // runMainThreadTasks, which tries again at each call (a load holds the
    // mutex for its whole length: waiting for it froze the main thread, a
    // restore included, until the load ended). `pending` is set when the
    // call hands over the request already pending. Never on the audio thread.
    void handRoundRobinToSounds(int algorithm, bool pending);
    std::atomic<int32_t> roundRobinPending_{-1};

    // ---- render resources and loads by name
    struct RenderResources;
    struct RenderResourcesDeleter {
        void operator()(RenderResources* resources) const;
    };
    void buildRenderResources();
    void restartRenderResources();
    void renderChunk(AudioBlockList** outputs, int firstBlock, int frames, int pairs);
    // Host frames received since the last step of the render (0 to
    // kRenderLatency - 1): the next render starts that far before the host
    // block's first frame, so events are handed to the parts that much later.
    int renderPendingFrames() const;
    int queueNamedLoad(int part, int layer, const LibraryItemRef* item);
    void runNamedLoad(NamedLoad& load);
    int partOfMasterTarget(int index) const;
    std::unique_ptr<RenderResources, RenderResourcesDeleter> render_;
    static bool isLiveSlotIndex(int index);
    std::atomic<uint32_t> namedLoadGeneration_{0};
    std::atomic<int> namedLoadsBlocked_{0};
    std::atomic<int> namedLoadsQueuing_{0};
    std::mutex namedLoadRunning_;
    std::atomic<int> learnCaptureMode_{0};
    std::atomic<float> peaks_[2];
    std::atomic<float> partPeaks_[8][2] = {};
    // The velocity of each held note by channel and note number; 0 when released.
    std::atomic<uint8_t> heldVelocities_[16][128] = {};
    void raisePartPeaks(int p, const AudioBlockList& buffer, int frames);

    // ---- the multi text
    struct ParsedMulti;
    bool parseMulti(const char* text, int length, ParsedMulti& parsed);
    bool applyMulti(ParsedMulti& parsed, int kind, int readDescription);
    void readPartElement(int p, XmlElement& element, SerializationObserver* observer);
    int initialised_ = 0;
    SimpleString chunk_;

    // ---- templates and memory use
    // The layer takes the template's element-th layer element.
    bool setLayerToTemplate(int part, int layer, int element);
    static void memoryUsageJob(void* master);
    // The pool let the queued job go without running it (its queue was emptied).
    static void memoryUsageDropped(void* master);
    void measureMemoryUsage();
    // Waits until every queued memory job is done (teardown).
    void finishMemoryRequests();
    std::atomic<float> memoryUsage_{0.0f};
    std::atomic<int32_t> memoryRequestPending_{0};
    std::atomic<int32_t> memoryJobsOutstanding_{0};
    std::atomic<uint64_t> memoryUsedBytes_{0};
    std::atomic<uint64_t> memoryAvailableBytes_{0};
};
