#pragma once
// The root of every engine: the part engines and the master derive from it.
//
// It owns a flat table of normalised parameter values with a 32-byte name per
// parameter, per-parameter listeners, engine-wide value hooks and a deferred
// pass that hands changed parameters to applyParameterChange on the rendering
// thread; the primitives that store parameters and texts as XML attributes,
// steered by the load flags; a timed event queue; the host transport; eight
// stereo output accumulators; a small program list; and the current patch.
//
// Its operations are shaped after a VST 2.4 effect: the plug-in shell forwards
// the host's calls (process, events, parameters, programs, chunks, capability
// queries) to the operations of the same meaning.
//
// Threads: the audio thread runs processReplacing, render, processEvents,
// dispatchDueEvents, updateTransport and the deferred pass; none of them
// allocates, touches a file or waits for a lock. Parameters may be set from any
// thread: values, dirty flags and the pass counter are atomics, and listener
// and hook lists are published arrays that walkers read without a lock.
#include "AudioBlock.h"
#include "EngineEventQueue.h"
#include "EngineObservers.h"
#include "ListenerTable.h"
#include "LibraryItemRef.h"
#include "ParameterHost.h"
#include "ParameterSerializer.h"
#include "PendingSlotWork.h"
#include "SimpleString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class EffectUnit;
class EffectsRack;
class HostListener;
class LibraryVersionList;
class MidiLearnManager;
class StringList;
class UndoManager;
struct MidiProgramName;
struct VstEvent;
struct VstEvents;

// Load flags: what a read of a patch or multi takes from the document.
enum : uint32_t {
    kLoadValues = 1u << 0,          // parameters and texts; missing ones take defaults
    kLoadSoundSources = 1u << 15,   // the layers' sampled sound sources
    kLoadCustomControls = 1u << 28, // the custom controls
    kLoadMidiLearns = 1u << 29,     // MIDI learns and the hardware profile of a multi
    kLoadEverything = 0xffffffffu,
};

class RhEngine : public ParameterSerializer, public ParameterHost {
public:
    static constexpr int kAccumulatorCount = 8;
    static constexpr int kNameSize = 32;
    // The longest block rendered in one go; longer host blocks are split.
    static constexpr int kMaxBlockFrames = 4096;
    // Changes the deferred pass delivers at most per call.
    static constexpr int kChangesPerPass = 160;

    // The host callback and two further values of a VST effect's constructor
    // are accepted and ignored.
    RhEngine(int programCount, int parameterCount, void* hostCallback = nullptr, int unusedA = 0,
             int unusedB = 0);
    ~RhEngine() override;

    // ---- XML primitives (ParameterSerializer, ParamBlockEngine)

    // Writing: the value under key (or the alternate key when alternate keys
    // are on and one is given); answers -1. Reading with load-flag bit 0:
    // readFloatParameter; answers its result (-1 without bit 0). The observer
    // and afterParameterAttribute hear of both.
    int serializeFloatParameter(XmlElement& xml, const char* key, int index, int writing, const char* alternateKey,
                                int apply, float defaultValue) override;
    int serializeIntParameter(XmlElement& xml, const char* key, int index, int defaultStep, int writing,
                              const char* alternateKey) override;
    // serializeFloatParameter with default 0 and apply 0: a read keeps the value.
    int serializeTextParameter(XmlElement& xml, const char* key, int index, int writing,
                               const char* alternateKey) override;
    int serializeTextAttribute(XmlElement& xml, const char* key, SimpleString* text, int writing,
                               const char* defaultValue, int observerIndex) override;
    uint32_t beginFullLoad() override;

    virtual void writeFloatParameter(XmlElement& xml, const char* key, int index);
    // 1 found under the first key tried (the alternate key when alternate keys
    // are on and one is given), 2 under the other, 0 nowhere (the default is
    // then the value). With apply the parameter is set to the value.
    virtual int readFloatParameter(XmlElement& xml, const char* key, int index, const char* alternateKey, int apply,
                                   float defaultValue);
    virtual void writeIntParameter(XmlElement& xml, const char* key, int index);
    // As readFloatParameter for a choice step; always sets the parameter.
    virtual int readIntParameter(XmlElement& xml, const char* key, int index, int defaultStep,
                                 const char* alternateKey);
    // Called after every parameter attribute written, and after those read
    // while bit 28 or 29 is set (the custom controls store theirs here).
    virtual void afterParameterAttribute(XmlElement& xml, const char* key, int index, int writing, int reserved,
                                         int flag);
    virtual void setUseAlternateKeys(int flag) { useAlternateKeys_ = flag; }
    virtual int getUseAlternateKeys() { return useAlternateKeys_; }

    // ---- documents and state

    virtual int serializeXml(XmlElement& xml, uint32_t flags, int writing, void* extra);
    virtual int beforeXmlLoad(uint32_t flags);
    virtual int afterXmlLoad(uint32_t flags);
    // Reads a document under the XML mutex, with the loading flag raised and
    // the load notice cleared first.
    virtual int loadXml(XmlElement& xml, uint32_t flags, void* extra);
    virtual void clearLoadNotice();
    virtual int getLoadNotice(SimpleString& out);
    virtual void setLoadNotice(const SimpleString& text);
    virtual void setLoadNotice(const char* text);

    // The engine's state as one block of bytes (the part engine's patch text,
    // the master's multi text); the root has none and answers 0.
    virtual int getChunk(void** data, int isPreset);
    virtual int setChunk(const void* data, int size, int isPreset);
    virtual int loadStateText(const SimpleString& text, uint32_t loadFlags);
    // The chunk as text; 0 when the engine gave none.
    virtual int getStateText(SimpleString& out);
    // 0 when the file is missing (nothing loaded).
    virtual int loadStateFile(const char* path, uint32_t loadFlags);
    // 0 when there was no state or the file could not be written whole.
    virtual int saveStateFile(const char* path);

    // ---- parameters

    // Stores the value, marks it for the deferred pass and calls the
    // parameter's listeners; answers the last listener's result or the value.
    // An index outside the table changes nothing and answers the value. The
    // two options are for the overriding engines.
    float setParameter(int index, int optionA, int optionB, float value) override;
    float getParameter(int index) override;
    virtual float setParameterSimple(int index, float value) { return setParameter(index, 0, 0, value); }
    virtual float getParameterEx(int index, int flag);
    // The stored value; callers keep to the parameter count.
    virtual float getParameterValue(int index);
    // setParameter, then every value hook (their results are not used).
    virtual float setParameterAndNotifyHooks(int index, int optionA, int optionB, float value);
    virtual int applyParameterRecord(const float* value, const int* index);
    // The deferred reaction to a changed parameter, on the rendering thread.
    virtual void applyParameterChange(int index, float value) = 0;
    virtual void getParameterName(int index, char* text);
    // Fills the parameter's 32-byte name (31 characters kept).
    void setParameterNameText(int index, const char* name);
    virtual void getParameterLabel(int index, char* text);
    virtual void getParameterText(int index, char* text);
    // The value with three decimals.
    virtual void getParameterDisplay(int index, char* text, float value);
    virtual int hostToEngineIndex(int index) { return index; }
    virtual int engineToHostIndex(int index) { return index; }
    virtual void addValueHook(ValueHook* hook);
    virtual void removeValueHook(ValueHook* hook);
    virtual void addParameterListener(ParameterListener* listener, int index, intptr_t context);
    virtual void removeParameterListener(ParameterListener* listener, int index);
    // Tells the routing listeners of every routed target again (a part engine;
    // nothing here), so that what shows the modulation catches up after a refresh.
    virtual void refreshRoutingListeners() {}
    virtual void setSerializationObserver(SerializationObserver* observer) { observer_ = observer; }
    SerializationObserver* getSerializationObserver() const { return observer_; }

    // ParameterHost
    void setBlockParameter(int localIndex, int baseIndex, float value) override;
    int64_t getSongPositionSamples() override;

    // The deferred pass: applyParameterChange for every changed parameter, at
    // most kChangesPerPass per call; a set is delivered by up to two complete walks.
    void flushParameterChanges();
    // Every waiting change at once, in complete walks.
    void deliverAllParameterChanges();
    // Main thread, while nothing renders (a resume): the complete delivery a
    // read asked of the next pass, made now, so that the first render after
    // the resume finds nothing to apply. Changes waiting for passes of their
    // own stay for the render.
    void deliverRequestedChanges();
    // Asks the next pass (on the thread that renders, where changes are
    // applied) to deliver every waiting change rather than its share: after
    // a read has marked thousands, so that the first notes meet the whole
    // patch rather than its first changes.
    void requestFullDelivery();
    // Calls the parameter's listeners without storing the value.
    float notifyParameterListeners(int index, float value);
    // Stores the value with no changed mark and no listener call: a switch
    // that sets itself back after acting. Any thread; outside the table nothing.
    void storeValueUnmarked(int index, float value);
    // Marks the parameter for the next deferred pass without storing it or
    // calling listeners: a change the pass could not apply yet.
    void keepParameterChanged(int index);
    // True while a change of the parameter waits for the deferred pass.
    bool isParameterPending(int index) const;
    void notifyRoutingListeners(int added, int removed);
    // Every value hook with the same incoming value; the last hook's result.
    float filterParameterValue(int index, float value);
    // Parameter integers of parameter blocks: 0 .. 100000.
    int getIntParameter(int index);
    void setIntParameter(int index, int n);
    int getParameterCount() const { return parameterCount_; }
    int dirtyPassCounter() const { return passCounter_.load(std::memory_order_relaxed); }

    // ---- programs

    virtual int getProgramNameIndexed(int category, int index, char* text);
    // Re-applies every parameter and asks the host to refresh its display.
    virtual void setProgram(int index);
    int getProgram() const { return currentProgram_; }
    int getProgramCount() const { return programCount_; }
    virtual void commitProgramName();
    // The name the shell's set-program-name call writes (31 characters kept).
    void setProgramEditName(const char* name);
    void setProgramName(int index, const char* name);
    virtual void nextProgram();
    virtual void previousProgram();
    virtual int getMidiProgramName(int channel, MidiProgramName* record);
    virtual int getCurrentMidiProgram(int channel, MidiProgramName* record);
    void setProgramNavigator(ProgramNavigator* navigator) { navigator_ = navigator; }
    // -1 steps forward, -2 back, anything else selects that entry.
    void stepProgram(int a);
    void listProgramNames(StringList& list, int n);

    // ---- host, audio and events

    virtual void setHostListener(HostListener* listener) { hostListener_ = listener; }
    HostListener* getHostListener() const { return hostListener_; }
    virtual int getLoadProgress(int& a, int& b);
    virtual MidiLearnManager* getMidiLearnManager() { return nullptr; }
    virtual void process(float** inputs, float** outputs, int frames);
    // Renders the host block into the accumulators of the output pairs and
    // copies them out, in pieces of at most kMaxBlockFrames.
    virtual void processReplacing(float** inputs, float** outputs, int frames);
    // Queues every host event, its frame offset held within the host's block
    // (see setHostBlockSize), due at once, or at the start of its render pass
    // when the engine renders in passes (eventPassFrames); answers 1.
    virtual int processEvents(VstEvents* events);
    // The frames of the passes render dispatches the due events between; 0
    // when it dispatches them only as it starts.
    virtual int eventPassFrames() const { return 0; }
    // The longest block the host renders. Event offsets beyond it (or below 0)
    // are taken as its last (first) frame; until a host tells, offsets are
    // only kept below kLongestEventOffset.
    void setHostBlockSize(int frames);
    int hostBlockSize() const { return hostBlockSize_; }
    static constexpr int kLongestEventOffset = 1 << 24;
    virtual void resume() {}
    virtual int handleEvent(VstEvent* event, int lateness);
    virtual void updateHostDisplay();
    virtual int render(AudioBlockList** accumulators, int frames, float a, float b, int flagA, int flagB) = 0;
    // Hands every due event to handleEvent; answers 1.
    virtual int dispatchDueEvents(int frames);
    virtual void notesStarted(int voiceLimit) { (void)voiceLimit; }
    virtual int getPartCount() { return 0; }
    virtual void setSampleRate(float rate);
    virtual float getSampleRate() { return sampleRate_; }
    virtual int getTimeSignature(int& numerator, int& denominator);
    // 120 without a host listener, else the host's tempo, at least 10.
    virtual float getTempo();
    // Clamped to 0 .. 2 * kAccumulatorCount.
    virtual void setNumOutputs(int n);
    virtual int getNumOutputs() { return outputCount_; }
    virtual int getNumOutputPairs() { return getNumOutputs() / 2; }
    virtual int canDo(const char* text);
    EngineEventQueue& eventQueue() { return eventQueue_; }

    // ---- transport

    virtual void setTransport(int toBeat, int toBar, int perBeat, int perBar, float tempo, float beats);
    // Once per block: follows the host's transport (or runs free without one).
    virtual void updateTransport(int frames);
    virtual int tempoChanged(float tempo);
    virtual int transportStateChanged(int stopped);
    virtual float getSongPosition() { return songPositionBeats_; }
    int samplesToNextBeat() const { return samplesToBeat_; }
    int samplesToNextBar() const { return samplesToBar_; }
    int samplesPerBeat() const { return samplesPerBeat_; }
    int samplesPerBar() const { return samplesPerBar_; }
    int isTransportStopped() const { return transportStopped_; }
    int isTempoKnown() const { return tempoKnown_; }
    void setSubBlockIndex(int index) { subBlockIndex_ = index; }

    // ---- locks and load flags

    // The engine mutex around rendering and walks of the active voices.
    int lockEngine();
    // The render's form: 1 when taken, 0 when another thread holds it.
    int tryLockEngine();
    void unlockEngine();
    // A document read (loadXml) holds the read lock for its whole length; a
    // render tries it first and adds nothing that buffer when a read runs,
    // so it never sees a part half old, half new. The render's form answers 0
    // while a writer waits in lockDocument, so that a render that comes back
    // block after block cannot keep a restore out.
    int tryLockDocumentRead()
    {
        if (documentWaiters_.load(std::memory_order_acquire) > 0)
            return 0;
        return xmlMutex_.try_lock() ? 1 : 0;
    }
    void unlockDocumentRead() { xmlMutex_.unlock(); }
    // The writers' blocking form (main thread: document reads, tuning and
    // sample-rate changes). Recursive: a patch read sets its own tuning on the
    // same thread while it holds the lock.
    void lockDocument();
    void unlockDocument() { xmlMutex_.unlock(); }
    int isLoading() const { return loading_.load(std::memory_order_relaxed); }
    // Raised while a document is read outside loadXml (a pasted module).
    void setLoading(int on) { loading_.store(on, std::memory_order_relaxed); }
    // Raised when a document read ends; the renderer takes it (1 when it was
    // raised) and skips that buffer.
    int takeLoadFinishedMark() { return loadFinished_.exchange(0, std::memory_order_acq_rel); }
    int isFullLoad() const { return (loadFlags_ & kLoadValues) != 0; }
    int hasLoadFlag(uint32_t bits) const { return (loadFlags_ & bits) != 0; }
    uint32_t getLoadFlags() const { return loadFlags_; }
    void setLoadFlags(uint32_t value) { loadFlags_ = value; }
    void addLoadFlags(uint32_t bits) { loadFlags_ |= bits; }
    void removeLoadFlags(uint32_t bits) { loadFlags_ &= ~bits; }
    void copyLoadFlags(const RhEngine& from) { loadFlags_ = from.loadFlags_; }
    static uint32_t setFlagBits(uint32_t a, uint32_t b) { return a | b; }
    static uint32_t clearFlagBits(uint32_t a, uint32_t b) { return a & ~b; }
    // Presets 0 .. 4 (any other index: everything).
    virtual void setLoadMode(int mode);

    // ---- the current patch and other services

    virtual void copyAttributes(AttributeList& out);
    virtual void setModified(int flag) { modified_ = flag; }
    int isModified() const { return modified_; }
    void getPatchName(SimpleString& out, int markModified);
    LibraryItemRef& currentPatch() { return currentPatch_; }
    // The product's name, version, short form (the multi extension's suffix),
    // folder and the addition to default multi names; the root fills nothing.
    virtual void getProductInfo(SimpleString* name, SimpleString* version, SimpleString* shortName,
                                SimpleString* folder, SimpleString* nameAddition);
    // The product's library records found on disk; false (and nothing listed)
    // for an engine that belongs to no product.
    virtual bool listFactoryLibraries(LibraryVersionList& list, int mode)
    {
        (void)list;
        (void)mode;
        return false;
    }
    virtual void setAuxiliarySetting(int value) { (void)value; }
    virtual int ensureInitialState(int flag);
    virtual void announceContentChange(int value) { (void)value; }
    virtual void swapModulationTargets(int firstA, int firstB);
    virtual void clearModulationTargets(int first);
    void setUndoManager(UndoManager* undo) { undo_ = undo; }
    UndoManager* getUndoManager() const { return undo_; }
    // Set after an ordinary load; an undo that reloads the part's state clears
    // it, so the editor's refresh after that load resumes recording instead.
    // Main thread.
    int patchLoadedMark = 1;
    int getPartNumber() const { return partNumber_; }
    void setPartNumber(int n) { partNumber_ = n; }
    int getRandomSeed() const { return randomSeed_; }
    void setControlSetExport(int flag) { controlSetExport_ = flag; }
    int isControlSetExport() const { return controlSetExport_; }

    // ---- data folder, preset files and preferences

    // The shared data folder: the Application Support folder + "Quillmont" +
    // "KIVO" (a link there is followed) + "Shared Data", created when missing.
    // The product's engines give their own folder.
    virtual void getDataFolder(SimpleString& path);
    // The user's default velocity curve: the data folder's "Settings Library/
    // Presets/User/Velocity Curve/User default.velcrv".
    void getUserVelocityCurvePath(SimpleString& path);
    void getSharedDataFolder(SimpleString& path);
    virtual void getImagesFolder(SimpleString& path);
    // D/Settings Library/Presets/MIDI Learn (created when missing), with
    // "Default.midiLrn" appended when asked.
    void getMidiLearnFolder(SimpleString& path, int withDefaultFile);
    // Kind 0 the default multi, 1 the initial multi, 2 the factory default multi.
    void getDefaultMultiPath(SimpleString& path, int kind);
    void getInitialMultiPath(SimpleString& path) { getDefaultMultiPath(path, 1); }
    // Notes the factory library and file name of a file about to be loaded.
    void noteFactoryPath(const char* path, int isMulti);
    void getLibraryName(SimpleString& out);
    void getOriginPatchName(SimpleString& out) { out.assign(&originPatchName); }
    // The object's attributes under a root element, written to a temporary
    // file that replaces path when complete. 0 when it could not be written.
    int saveXmlPresetFile(XmlSerializable* object, int flags, const char* path, const char* rootName);
    // Reads the object from the file's first element when it is named
    // rootName (with the load flags set to read values only). 0 otherwise.
    int loadXmlPresetFile(XmlSerializable* object, int flags, const char* path, const char* rootName);
    // The same from a text, leaving the load flags alone.
    int loadXmlPresetText(XmlSerializable* object, int flags, const SimpleString& text, const char* rootName);
    // A parameter kept in the preference section "RhEngine" as "%.9f".
    void serializeEnginePreference(const char* key, int index, int writing, float defaultValue);
    void serializeEngineTextPreference(const char* key, SimpleString& text, int writing);
    // The preset file of an effect type's default settings, loaded into the
    // slot whose first parameter is given. Answers 1.
    virtual int loadFactoryEffectPreset(int effectType, int slotParameter);
    void getFactoryEffectPresetPath(int effectType, SimpleString& path);
    // Rack presets ("KIVOEffectRack") and effect presets ("KIVOEffect") of
    // the rack or slot whose first parameter is given, through
    // serializeEffectRack and serializeEffectSlot. Saving answers 0 (and
    // leaves no file) when the file could not be written whole; loading reads
    // only a file of its own kind, under a full load, with the load flags
    // restored afterwards, and answers 1.
    virtual int saveRackPreset(const char* path, int rack);
    virtual int loadRackPreset(const char* path, int rack, int keep);
    virtual int saveEffectPreset(const char* path, int slot);
    virtual int loadEffectPreset(const char* path, int slot, int keep);
    // A rack element's content: four "EFFMODULE" children, each through
    // serializeEffectSlot; a read empties the slots no child reached.
    virtual void serializeEffectRack(XmlElement& xml, int firstParameter, int writing, int keep);
    // One effect slot (17 parameters from firstParameter) as the attributes of
    // its element; a read applies the type renames and upgrades when the load
    // flags read values, and keeps P0 of the types that ask for it when
    // keepFirstParameter is set.
    virtual void serializeEffectSlot(XmlElement& xml, int firstParameter, int writing, int keepFirstParameter);
    // Parameter k (0 type, 1 switch, 2.. unit parameters) of the rack slot whose
    // first parameter is parameter - k changes to *value (which may be replaced):
    // a type given by name loads its factory preset unless it is the present
    // type; the rack's unit follows. A new type outside a load leaves the
    // slot's unit parameters equal to the unit's: its factory preset when
    // there is one, else the values the new unit starts with. A unit parameter
    // given by name (an impulse) becomes its index. Off the main thread (and
    // outside a load) a type change and an impulse choice are stored for
    // runPendingSlotWork. Answers 1.
    virtual int applyEffectTypeChange(EffectsRack* rack, int slotIndex, const char* nameText, int parameter,
                                      float* value, int k);
    // Main thread: does the rack work other threads stored, each with the
    // parameter's value at this time. Answers how many were done.
    int runPendingSlotWork();
    bool hasPendingSlotWork() const { return !pendingSlotWork_.empty(); }
    // Deletes a folder inside the data folder holding fewer than 20 files.
    int removeSparseFolder(const char* path);

    // Texts of the current patch's origin (the loaders fill them).
    SimpleString factoryLibrary;
    SimpleString factoryFileName;
    SimpleString originLibrary;
    SimpleString originPatchName;

protected:
    // The per-block transport fields; the render loops of derived engines use them.
    int blockFrames_ = 0;
    int hostBlockSize_ = 0;
    int subBlockIndex_ = 0;
    int64_t actedTempoMillis_ = 0;

private:
    // One walk of the changed marks, ending after `limit` deliveries (none
    // when negative); a complete walk counts the pass down.
    // Raised by requestFullDelivery, taken by the next pass.
    std::atomic<int32_t> fullDeliveryPending_{0};
    void walkParameterChanges(int limit);
    // The rack side of a type change, and the unit parameters it brings.
    void changeSlotType(EffectsRack* rack, int slotIndex, int first, int type, bool matchUnit);
    void matchSlotToUnit(EffectsRack* rack, int slotIndex, int first, int type, EffectUnit* unit);
    int observedRead(XmlElement& xml, const char* key, int index, const char* alternateKey, int result);
    void observedWrite(XmlElement& xml, const char* key, int index);
    const char* keyUsedForWriting(const char* key, const char* alternateKey) const;

    const int programCount_;
    const int parameterCount_;

    HostListener* hostListener_ = nullptr;
    AudioBlockList accumulators_[kAccumulatorCount];
    AudioBlockList* accumulatorPointers_[kAccumulatorCount];
    EngineEventQueue eventQueue_;
    float sampleRate_ = 0.0f;
    int currentProgram_ = 0;
    int tempoKnown_ = 0;
    std::atomic<int> loading_{0};
    std::atomic<int> loadFinished_{0};
    int loadNoticeFlag_ = 0;
    SimpleString loadNotice_;
    int partNumber_ = -1;
    char programEditName_[kNameSize] = {};
    int outputCount_ = 2;
    std::atomic<int> programApply_{0};

    std::unique_ptr<std::atomic<float>[]> values_;
    // Name tables from calloc, zero until written: a part has thousands of
    // parameters, most never named; fresh pages come zero from the system, where
    // clearing by hand would bring in each (one fault a page in a new process).
    struct FreeNameTable {
        void operator()(char* p) const;
    };
    using NameTable = std::unique_ptr<char[], FreeNameTable>;
    static NameTable zeroedNameTable(int count);
    NameTable parameterNames_;   // parameterCount_ x kNameSize
    NameTable programNames_;     // programCount_ x kNameSize
    ListenerTable listeners_;
    ListenerTable hooks_;                      // one list
    std::mutex engineMutex_;
    std::recursive_mutex xmlMutex_;
    std::atomic<int> documentWaiters_{0};
    // One bit per parameter, set when its value changed since the last pass.
    std::unique_ptr<std::atomic<uint64_t>[]> dirtyBits_;
    int dirtyWordCount_;
    std::atomic<int> passCounter_{0};
    int randomSeed_ = 0;
    uint32_t loadFlags_ = 0;
    int modified_ = 0;
    LibraryItemRef currentPatch_;
    SerializationObserver* observer_ = nullptr;
    int controlSetExport_ = 0;
    int useAlternateKeys_ = 0;

    // Transport.
    int samplesToBeat_ = 0;
    int samplesToBar_ = 0;
    int samplesPerBeat_ = 0;
    int samplesPerBar_ = 0;
    float tempo_ = 120.0f;
    float songPositionBeats_ = 0.0f;
    int transportStopped_ = 1;
    int previousHostToBeat_ = 0;
    double previousPosition_ = 0.0;
    int hostToBeat_ = 0;

    ProgramNavigator* navigator_ = nullptr;
    UndoManager* undo_ = nullptr;

    PendingSlotWork pendingSlotWork_;
    // Set while a new type's parameters are written, so that the preset read
    // for it (which names the same type) does not start over.
    int matchingSlot_ = 0;
};
