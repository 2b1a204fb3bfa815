#pragma once
// The engine of one part: its two synth layers, its modulation outputs and
// feeds with the table that routes them, its voice pools, its two part effect
// racks, its modulation envelopes, its tuning and the per-part state that the
// render path, the parameter code and the patch readers share.
//
// The class is abstract: the layered synth and the product's engine derive
// from it and supply rendering, the audio-side application of changes, item
// paths and the loader callback. It is built and torn down on the main thread
// while nothing renders; everything the audio thread will use is made here,
// never while playing. A construction that fails part-way destroys what it
// built, in reverse order.
//
// Members are listed in the order the constructor makes them; the teardown
// order differs where the destructor says so.
#include "BlockStream.h"
#include "CustomControlsEngine.h"
#include "MasterPart.h"
#include "GainRamp.h"
#include "GrainPicture.h"
#include "GrowableArray.h"
#include "LibraryItemRef.h"
#include "ModOutput.h"
#include "ParameterTextSource.h"
#include "PartParameterNames.h"
#include "SoundSourceLoadTarget.h"
#include "SynthEngineParamBlock.h"
#include "VoicePool.h"
#include "VoiceRouting.h"

#include <atomic>
#include <cstdint>
#include <memory>

class BipolarFilterUnit;
class DepthEnvelope;
class EffectsRack;
class GrooveLibraryList;
class IntArray;
struct HarmonicsSettings;
struct VstEvent;
class LadderFilter;
class Loop;
class LoopSuite;
class ModSourceTable;
class MorphGroupSet;
class MotionRecorder;
class SingleDataBackgroundLoadManager;
class StoredEnvelope;
class StringList;
class SynthLayer;
class SynthVoice;
class ThinRule;
class TuningTable;
class VoiceBase;
class VoicePool;
class WaveBank;
struct BlockKernelParams;
struct ControllerSources;
struct PartLfo;
class ModControllerMap;
class ParameterListener;
class OrganSettings;

class SynthEngine : public MasterPart,
                    public SynthEngineParamBlock,
                    public ItemPathResolver,
                    public ParameterTextSource,
                    public SoundSourceLoadTarget,
                    public PartEngineView {
public:
    static constexpr int kLayerCount = 2;
    static constexpr int kLfoCount = 8;
    static constexpr int kModEnvelopeCount = 6;
    static constexpr int kGroupASources = 14;
    static constexpr int kGroupBSources = 16;
    static constexpr int kRackUnitTargets = 60;  // slot x 15 + unit parameter
    static constexpr int kUnitParameters = 15;
    static constexpr int kVoicePools = 5;
    static constexpr int kRenderBlocks = 13;
    static constexpr int kGainRamps = 5;
    static constexpr int kIndexedValues = 4;
    static constexpr uint32_t kDefaultLoadMode = 0xdfffffffu;

    // Places of group A's records.
    enum GroupA {
        kSceneSelector = 0, kDualSource, kThreeStep, kFourStep, kVelocity, kKey, kConstant, kBipolarConstant,
        kModEnvelope1 // .. kModEnvelope1 + 5
    };
    // Places of group B's records.
    enum GroupB {
        kBias1 = 0, // .. kBias1 + 7
        kAlternate = 8, kAlternateUnipolar, kRandom, kRandom2, kRandom3, kRandom4, kRandomUnipolar, kSpare
    };
    // The run of five feeds at the head of the engine's own feeds.
    enum RunOfFive { kDualSourceA = 0, kDualSourceB, kDualCrossfade, kPartPitch, kNoteVolume };
    // The run of seven: the Vorl axes, then the aux send and return.
    enum RunOfSeven { kVorlAngle = 0, kVorlRadius, kAuxSend, kAuxReturn };

    // owner and integer reach the custom-controls layer (the integer as its
    // program count) with the part's parameter count; the two ignored
    // arguments are kept for the derived engines' argument lists.
    // poolObjects: the sample voices and groove players the two pools of
    // their own start with (all places, or none for an engine that never
    // takes from them, so that a part does not make 130 idle objects).
    SynthEngine(void* owner, int integer, int ignoredA, int ignoredB, int parameterCount, int grooveVoicesOnly,
                int modEnvelopeBase, int timeScaleFlag, int modEnvelopeCount,
                SingleDataBackgroundLoadManager* loader, int poolObjects = VoicePool::kPlaces);
    ~SynthEngine() override;

    // ---- copying the MIDI learns of a per-layer parameter (SynthEngineLearnCopy.cpp)
    // paramId is the parameter as the learn table knows it, partParam its
    // place in the part. The other layer's same parameter loses up to 8 learns
    // and gets copies of up to 8 of paramId's. 0 with the reason in message
    // when nothing could be copied; message is left alone on success.
    static int copyLearnsToOtherLayers(MidiLearnManager* manager, int paramId, int partParam, SimpleString& message);

    // Names are the root's where the bases share one.
    using RhEngine::getParameterCount;
    using RhEngine::getParameterName;

    // ---- operations, in the order of the engine's operation table
    //
    // The root and the custom-controls layer bring the host, audio, program,
    // document, preset and listener operations. The engine's own bodies join
    // in this order as they are built: resume; render; the voice limit;
    // setSampleRate and getTempo; the patch module's read/write with its
    // before/after hooks; the modulated-parameter announcements; the effect
    // module element; the parameter names, value, display and setting;
    // applyParameterChange; the browser attributes; the rack-slot effect
    // selection; setTimeInfo and setTempo; the modulation queries and edits;
    // the patch name and path; the row <-> parameter mapping; the waveform
    // preview; the controller value; MIDI events; the layer loads; the voice
    // start preparations; layer and part effects; the LFO retriggers; the
    // voice pool filling; the modulation envelope queries; the layer,
    // oscillator, envelope and sample-playback elements; waveform alignment
    // and folders.

    // The root's song position, advanced by the pending 128-frame blocks at
    // the engine's rate and tempo; unchanged without pending blocks (or
    // without a sample rate).
    virtual float getSongPositionBeats();
    // Hook for derived engines when the parameter table changed; nothing here.
    virtual void onParameterTableChanged() {}

    // Names of the part's parameters (the module that owns an index names it).
    virtual const char* getParameterNameText(int index, SimpleString& out, bool shortKey, bool withPrefix);
    // The prefixed display name (getParameterNameText's, so that a derived
    // engine's own names count), cut to the buffer's size.
    void copyParameterDisplayName(int index, char* buffer, int bufferSize) override;

    // Hook when the engine is built with an owner; nothing here.
    virtual void onFirstUse() {}
    // Stores the modified mark; a changed mark also sets parameter 5 to 1.0
    // through the notifying setter.
    void setModified(int mark) override;

    // ---- tempo, time scale and LFO synchronisation

    // The time-scale factor of a step of the "Time Scale" parameter: 0.25,
    // 0.3333, 0.5, 1, 2, 3, 4 for steps 0 .. 6, 1 for any other.
    static float timeScaleFactor(int step);
    // The step of factor 1: the part runs at the host's own tempo.
    static constexpr int kHostTempoScaleStep = 3;
    int timeScaleStep();
    // Sets the time scale to kHostTempoScaleStep.
    void followHostTempo();
    // The host's tempo (at least 10; 120 without a host) times the factor.
    float getTempo() override;
    float getTempo(int& timeScaleStep);
    // The host's time information scaled by the factor (positions divided,
    // truncating; tempo and beats multiplied), then stored by the root, which
    // calls tempoChanged when the tempo moved by 0.001 or more.
    void setTransport(int toBeat, int toBar, int perBeat, int perBar, float tempo, float beats) override;
    int tempoChanged(float tempo) override { return setTempo(tempo, nullptr); }
    // Re-tunes the synchronised LFOs and gives the modulation envelopes with
    // sync on the tempo (times the factor when the time-scale flag is set);
    // nothing when 1000 x the tempo, truncated, is the one last applied.
    // Answers 1 and, through usedTempo, the tempo it used. Audio thread.
    virtual int setTempo(float tempo, float* usedTempo);
    // Restarts LFO lfo (0 .. 7; a negative number: all eight) by its reset
    // mode when it is synchronised; 1 when at least one was restarted.
    // Audio thread.
    virtual int retriggerLfos(int lfo);
    virtual int retriggerAllLfos() { return retriggerLfos(-1); }
    // The song position (in samples) that LFOs of reset mode 2 restart at; -1,
    // none, in the part engine.
    virtual int getSongPositionForLfoRestart() { return -1; }
    // Playing and jumped: the renderer restarts the LFOs at its next block.
    // Stopped: every LFO is restarted now.
    void onTransport(int playing, int jumped);
    int isTransportRestartPending() const { return transportRestart_.load(std::memory_order_acquire); }
    // The renderer's take of the transport-restart flag (1 when it was set).
    int takeTransportRestart() { return transportRestart_.exchange(0, std::memory_order_acq_rel); }
    // An LFO rate value as Hz (60 v^3), snapped onto 0.5, 1, 2, 3 and 4 when
    // just beside them; synced, in cycles per beat at the part's tempo.
    float snapLfoRate(float v, int synced);

    // ---- modulation rows and modulation queries
    //
    // The routings are the matrix rows (parameters 1695 + 7 r .. 1701 + 7 r),
    // which the modulation table follows. Queries that the editor makes while
    // the part renders read the rows' published values and the registration
    // lists, which never change once the engine is built.

    // Row of a parameter (0 below 1689, at most 47), first parameter of a row.
    virtual int modRowOfParameter(int p);
    virtual int parameterOfModRow(int r);
    // The two parameters of a controller (-1000: layer 1's filter-module
    // places 1 and 2; -999: layer 2's); id + 2 and id + 3 for other ids.
    virtual int getControllerParameterPair(int id, int& first, int& second);
    // isTarget: p is a routable registered target; isModulated: a row routes
    // to it. Answers the target's present modulated value (0 unregistered).
    virtual float getModulationInfo(int p, int& isTarget, int& isModulated);
    // Source n - 1 of the source list: an LFO gives kind 0 and its number;
    // a layer's filter envelope (number 0), amplitude envelope (1) or
    // modulation envelope i (i + 1) kind 1; 0 for any other source.
    virtual int identifySource(int n, int& kind, int& number);
    // The row of routing `routing` of target p, its source's kind and first
    // parameter, the number of rows routing to p and the source's name.
    // kind 11 and sourceFirst 2169 first; 0 (rowFirst untouched) unrouted.
    virtual int describeTargetModulation(int p, int& kind, int& sourceFirst, int& rowFirst, int routing,
                                         int& routingCount, SimpleString* name);
    // Routes a source of the kind to p in the first free row: 1; 2 when the
    // LFO, envelope or bias group had no free source (its first is used);
    // 0 (nothing written) when every row has a source or the kind names no
    // source of the list.
    virtual int assignModulation(int p, int kind, int& sourceFirst, int& rowFirst);
    // Clears the row holding p (its source and target), or for -1000 / -999
    // a layer's filter-module place 4. Answers 1.
    virtual int clearModulation(int p);
    // Clears every row whose target belongs to layer 0 or 1. Answers 0.
    virtual int clearLayerTargets(int layer);
    // ---- the master's layer templates (SynthEngineLayerTemplate.cpp)
    // clearLayerTargets; the "VOICE" element of a layer at the current
    // element version; describeTargetModulation.
    int clearLayerModulationRows(int layer) override;
    int serializeVoiceElement(XmlElement& xml, int firstParameter, int layer, int writing) override;
    int findModulationRouting(int p, int& kind, int& sourceFirst, int& rowFirst, int routing, int& routingCount,
                              SimpleString* name) override;
    // ---- the matrix rows as XML attributes, and the rack page's routing edits
    // Writes (writing != 0) or reads the 48 rows starting at firstParam as
    // attributes of xml; layer -1 for all rows, 0 or 1 for the rows of one
    // layer (exported under their own numbers, imported into free rows);
    // version: the document's data version (-1 when missing or writing).
    virtual void modulationMatrixXml(XmlElement& xml, int firstParam, int writing, int layer, int version);
    // Routings to the 15 ids from firstA move to the same places from firstB
    // and the other way round.
    void swapModulationTargets(int firstA, int firstB) override;
    // Clears the first row routing to each of the 17 ids from first.
    void clearModulationTargets(int first) override;
    // Rewrites an older document's target name in place ("A Eff1 P3" ->
    // "A E2 P3", "LFO6.." -> "LFO8.." below version 25, "A Filt.." -> "A ..").
    static void renameLegacyModTarget(char* text, int version);
    // The eight LFOs (LFO i at firstParam + 16 i) as "LFO" children: writing
    // ends the caller's start tag first; reading takes the first eight "LFO"
    // children, and at version 24 or below the sixth into LFOs 6, 7 and 8.
    virtual void lfoSetXml(XmlElement& xml, int firstParam, int writing, int version);
    // ---- the velocity curve as XML and as preset files
    // "vcx", "vcy", "vcg", "vcb" (2514..2517) and the curve's name "VCname"
    // (written empty without withName; read only when not empty).
    virtual void exchangeVelocityCurve(XmlElement& xml, int writing, int withName);
    // A "VelocityCurve" file; 0 when it was not written whole (no file left).
    virtual int saveVelocityCurveFile(const char* path, int which);
    // Reads a "VelocityCurve" file and names the curve after the file; 0 (and
    // nothing changed) for a file that does not load or is of another kind.
    virtual int loadVelocityCurveFile(const char* path);

    // ---- the patch's module element "SYNTHENG" and the patch's identity
    // (SynthEnginePatchXml.cpp, SynthEnginePatchIdentity.cpp)
    //
    // Data version written into "Vers"; a document with a higher one loads
    // with a notice left pending.
    static constexpr int kPatchDataVersion = 25;
    // Writes (writing != 0) or reads the part's own settings as attributes of
    // xml and every module of the part as its children. Writing: the caller
    // has opened the start tag and closes the element; this ends the
    // attribute list. Reading takes what the load flags admit; offset is added
    // to the indexes handed to the modules (callers pass 0); resolver finds
    // the files of referenced sound sources and may be null. Off the audio
    // thread, under the part's mutex.
    virtual void readWritePatchXml(XmlElement& xml, int offset, int writing, ItemPathResolver* resolver);
    // The engine element's modules: writing opens "SYNTHENG" inside xml (whose
    // attribute list the caller has ended), fills and closes it; reading takes
    // the first "SYNTHENG" child, or xml itself when it has none (older
    // files). extra is the path resolver (null: the engine's own). Inside
    // loadXml the load hooks below run around it. Answers 1.
    int serializeXml(XmlElement& xml, uint32_t flags, int writing, void* extra) override;
    // The load hooks loadXml runs around a read. Before: the custom-controls
    // layer's preparation. After: parameter 1 (and, after a full load,
    // parameter 2) to 1.0 through the notifying setter, then the
    // custom-controls layer's completion.
    int beforeXmlLoad(uint32_t flags) override;
    int afterXmlLoad(uint32_t flags) override;
    // Parameter 1 to 1.0 through the notifying setter, unless a load is on.
    virtual void notifyParametersReloaded();
    // Fills the layers a read did not find (those from layersRead on) from the
    // "VOICE" elements of the initial multi, and gives each the octave of
    // layer 1. Nothing when the multi cannot be read.
    virtual void fillMissingLayers(int layersRead);
    // Tells the serialisation observer which custom-control parameters the
    // last read moved (from the import map of the pages reader).
    virtual void reportCustomControlMoves();
    // The patch reference's name (and folder). Answer 1.
    virtual int getPatchNameAndPath(SimpleString& name, SimpleString* path);
    virtual int getPatchNameOnly(SimpleString& name) { return getPatchNameAndPath(name, nullptr); }
    // Sets the name (and folder when given), then parameter 5 to 1.0 through
    // the notifying setter. Answer 1.
    virtual int setPatchNameAndPath(const char* name, const char* path);
    virtual int setPatchNameOnly(const char* name) { return setPatchNameAndPath(name, nullptr); }
    // Name and folder from a file path (the name without its extension).
    virtual int setPatchFromPath(const char* filePath);
    // The patch's attribute list with "Osc Type" taken from the live layers.
    virtual int writeBrowserAttributes(AttributeList& out);
    // "Synth Only", "Sample Only" or "Synth+Sample" for the live layers.
    const char* liveOscType();
    // Sets every parameter of the pending scene resets to 0 through the
    // notifying setter (the loading flag down meanwhile), empties the list and
    // asks for a scene update.
    void applyPendingSceneResets();

    // Every target of every slot as no longer modulated, (id, -1), to the
    // routing listeners; with a listener, only to it and only each slot's own
    // target.
    virtual void announceModulatedParameters(ParameterListener* listener);
    // Every parameter a row routes to, once, as modulated, to every routing
    // listener: what shows the modulation catches up after a full refresh.
    void refreshRoutingListeners() override;
    // The targets of one slot: removed, (id, -1); otherwise (-1, id) for a
    // target whose first routing is missing or in this slot. Targets without
    // a parameter id (below 0) are left out.
    void announceSlotTargets(int slot, int removed);
    // The root's rack-slot change, unless a row routes to the parameter.
    int applyEffectTypeChange(EffectsRack* rack, int slotIndex, const char* nameText, int parameter, float* value,
                              int k) override;
    // The table slot's range and last value.
    int getModSlotInfo(int slot, float& a, float& b, float& c);
    // One text per registered target of the list: display names (with the
    // part's prefixes) of ids above 0, else the registered names.
    void listTargetNames(const ModSourceTable& list, StringList& names, int useDisplayNames);
    // The first source of a group that no row uses; -1 when all are used.
    int firstFreeRandomSource();
    int firstFreeLfo();
    int firstFreeModEnvelope();
    // 1 when the envelope whose first place is p has exactly four points.
    int isFourPointEnvelope(int p);
    // The source kind the editor gives a source-list position (-1 for none).
    int sourceKindOf(int position, int& sourceFirst);

    // The controller map the controller sources follow.
    ModControllerMap& controllerMap() const { return sharedControllerMap_ ? *sharedControllerMap_ : *controllerMap_; }

    // A controller value as the part uses it. No response curve is defined
    // for the part's controllers, so the value passes unchanged; controller
    // 19 also sets parameter 441 to it.
    virtual float applyControllerValue(int controller, float value);

    // Per-sub-block hook before the voices render; nothing here.
    virtual void beginBlock(int frames) { (void)frames; }

    // Every feed of the part, in its fixed order.
    virtual void registerModulationTargets();
    // Registers one feed under its parameter's prefixed short key, with the
    // parameter index as id; a disabled feed cannot be routed. Answers its
    // position in the table.
    virtual int registerModulationTarget(ModSource* record, int index, int disabled);
    // Output record of modulation envelope i (0 .. 5); null for others.
    virtual ModOutput* getModEnvelopeSource(int i);
    virtual int getModEnvelopeCount() { return modEnvelopeCount_; }

    // The feature word of the module groups present; every bit here.
    virtual int64_t getFeatureFlags(int mask) { (void)mask; return -1; }
    bool hasFeature(int mask) { return (getFeatureFlags(mask) & mask) != 0; }
    // Value i of four stored floats (i above 3 counts as 3, below 0 as 0).
    virtual void setIndexedValue(int i, float value);
    virtual float getIndexedValue(int i);

    // With the filter module: copies the variant feeds of the layer whose
    // place index is given into its filter-module record and marks it
    // changed; answers the record (null without the feature, and for places
    // that are no variant's).
    virtual BlockKernelParams* refreshFilterVariant(int index);

    // ---- envelopes of the part: access by id, the five controls, edits
    //
    // An envelope id is the first parameter of the envelope's group: layer l
    // has its amplitude envelope at l x 422 + 173 and, with the filter-module
    // feature (and while the layer holds them), its filter envelope at + 277
    // and its pitch envelope at + 386; modulation envelope g (below the count
    // in use) has modEnvelopeId(g). An id can select a layer envelope and a
    // modulation envelope at once; an id that selects nothing reads and
    // changes nothing. Copies carry the points and the envelope's settings
    // (loop, switches, follower sensitivity, changed mark, source kind and
    // external source).
    // Editor and loader threads; none of these runs on the audio thread.

    // Copies the selected envelope into out (a modulation envelope after a
    // layer envelope, replacing it).
    virtual void getEnvelope(int id, StoredEnvelope& out);
    // Copies env into every selected envelope; a modulation envelope gets its
    // changed mark set instead of env's.
    virtual void setEnvelope(int id, const StoredEnvelope& env);
    // Rebuilds the envelope from five controls 0..1 (times t = s^2 / 5):
    // kind 1 four points (attack, decay, sustain, release), kind 2 five (with
    // a hold at full level before the decay), any other kind keeps the
    // present points and changes the times and the sustain level only.
    virtual void setEnvelopeFromControls(int id, int kind, float attack, float second, float third, float sustain,
                                         float release);
    // The five controls back from the times (s = sqrt(5 t)) and the level
    // before the last point.
    virtual void getEnvelopeControls(int id, float& attack, float& second, float& third, float& sustain,
                                     float& release);
    // Changes control `which` (clamped to 0..4), keeping the other four.
    virtual void setEnvelopeControl(int id, int which, float value);
    // Recomputes the envelope's length knob.
    virtual void refreshEnvelope(int id);
    // Whole-envelope edits: 0 repeats the envelope after itself, 1 halves its
    // count, 2 doubles every time, 3 halves every time, 4 deals new points
    // (rebuild, levels, shapes as n, a, b; thinning, level chance and shape
    // chance as c, d, e). Other ops change nothing. Answers true.
    virtual bool editEnvelope(int id, int op, int n = 0, int a = 0, int b = 0, float c = 0.0f, float d = 0.0f,
                              float e = 0.0f);

    // Id of modulation envelope g: 2298 for 0, the base + 37 (g - 1) for 1 to
    // 5, -1 for others.
    virtual int modEnvelopeId(int g);
    // Layer l's amplitude, filter and pitch envelope ids; -1 for a layer
    // other than 0 and 1, and for the last two without the filter-module
    // feature.
    virtual int firstEnvelopeOfLayer(int l);
    virtual int secondEnvelopeOfLayer(int l);
    virtual int thirdEnvelopeOfLayer(int l);
    int modEnvelopeCount() { return getModEnvelopeCount(); }
    // Output record of modulation envelope g (0 .. 5); null for others.
    ModOutput* modEnvelopeState(int g) { return getModEnvelopeSource(g); }
    // The generator of the modulation envelope in use with that id (null
    // when none), and its progress through the envelope (0 when none).
    DepthEnvelope* modEnvelopeGeneratorById(int id);
    float modEnvelopeValueById(int id);
    // The play position of the modulation envelope with that id as a fraction
    // of its length, as the audio thread last published it; 0 for any other
    // id. Any thread: the reader never makes the audio thread wait.
    virtual float envelopePlayPosition(int id);
    // 3 with four or more modulation envelopes in use, else -1 (x unused).
    virtual int lastModEnvelopeIndex(int x);
    virtual int lastModEnvelopeIndexOrZero(int x);
    virtual bool isLastModEnvelope(int x);
    // isLastModEnvelope while "lMEnvP" (2504) is above 0.01.
    virtual bool isPolyLastModEnvelope(int x);

    // ---- groove envelopes: the loops of the first suite of the groove
    // library "Groove Envelopes", found (or made from the groove library
    // source) under the process-wide list's mutex. Off the audio thread.

    // Loop index of that suite; null for a negative index, past the loops, or
    // without the library or suite.
    virtual Loop* getGrooveEnvelope(int index);
    // text := that loop's name; false when there is none.
    virtual bool getGrooveEnvelopeName(int index, SimpleString& text);
    // The first index whose loop has the name; -1 when none has.
    virtual int findGrooveEnvelope(const char* name);
    // Where the groove library is built from when the process-wide list does
    // not hold it yet (null after construction).
    void setGrooveLibrarySource(const GrooveLibraryList* source) { grooveLibrarySource_ = source; }
    const GrooveLibraryList* grooveLibrarySource() const { return grooveLibrarySource_; }

    // ---- the Vorl controller (SynthEngineVorl.cpp)
    //
    // The angle (2536) and radius (2537) of the circular controller morph
    // the parameters of the morph groups, and a recording of their movement
    // becomes modulation envelopes 5 and 6. updateVorl, the recorder's
    // recording and finish check and the conversion they trigger run on the
    // audio thread and never allocate: the recorder's lists, the scratch
    // envelope and the shapes and generators of envelopes 5 and 6 hold room
    // for a full recording from construction. diceVariation and
    // armVorlRecording run where the parameters are set.
    static constexpr int kVorlAngleParameter = 2536;
    static constexpr int kVorlRadiusParameter = 2537;
    static constexpr int kVorlDepth = 2538;
    static constexpr int kVorlAnimated = 2544;
    // The Vorl recorder's "Record" choice; the page hears the recorder's states on it.
    static constexpr int kVorlRecord = 2549;
    static constexpr int kDiceResetNumber = 100000;
    static constexpr int kVariationCapacity = 12;
    // The morph groups from a dice number and a variant (0 .. 3); the reset
    // number leaves one group that drives the scene selector.
    void buildMorphGroups(int number, int variant);
    // Sets the places the last dice changed back to 0.0, then (with apply,
    // while the controller plays or is animated) builds the groups from a
    // (drawn when 0) and varies layer 2's synthesis and both layers' fourth
    // effect slots by its bit fields. Answers a.
    int diceVariation(int a, int apply);
    // Arms the recorder (mode 0 free, n loop lengths); flag 0 gives playback
    // mode 2, else 1. The rows feeding the axes lose their source.
    void armVorlRecording(int mode, int flag);
    // keep: the finished recording becomes envelopes 5 (angle) and 6
    // (radius), each through the row already on its axis or a free one (an
    // axis without either is skipped). Otherwise the axes' rows lose their
    // source. Either way the animated switch follows.
    void convertVorlRecording(int keep);
    // Once per block while the controller plays.
    void updateVorl(int force);
    void followVorlActivity();
    // The breakpoint envelope of an envelope group given by its first
    // parameter: a layer's amplitude or filter envelope, a modulation
    // envelope's shape, or an eight-stage envelope built from the group's
    // parameters (times from tempo-relative values, levels times scale).
    void getEnvelopeForGroup(StoredEnvelope& out, int first, int switchParameter, int flag, float tempo, float scale);
    bool isVorlAnimated();
    // 1 armed or started, 2 recording, 0 otherwise.
    int getRecorderDisplayState();
    // Main thread: tells the listeners of "Record" what the recorder does at
    // every call: 256 while it records, 1025 and 1024 in turn while it is
    // armed (1025 in 15 of every 32 calls), 128 while a converted recording
    // plays, and 1 once, when none of these holds any more.
    void reportVorlRecorder();
    int reportedVorlRecorder() const { return vorlReportedRecord_; }
    int vorlPlaybackCounter() const { return vorlPlaybackCounter_; }
    void setVorlPlaybackCounter(int counter) { vorlPlaybackCounter_ = counter; }
    int variationCount() const { return variationCount_; }
    int variationPlace(int i) const { return i >= 0 && i < variationCount_ ? variations_[i] : -1; }
    int vorlPlaybackDone() const { return vorlPlaybackDone_; }

    // ---- engine services and default bodies (SynthEngineServices.cpp)

    // Loads the current patch again from its file (the reference's folder,
    // name and the patch extension) through loadPatchFile with the flags.
    // False, and nothing loaded, when the folder, the name or the library
    // name is empty, and when the file did not load.
    virtual bool reloadCurrentPatch(uint32_t flags);
    // The extension of the product's patch files: "prt_" + the short form
    // the product's information gives.
    virtual void getPatchFileExtension(SimpleString& out);
    // Marks the part's content as changed: part parameter 2634 to 1.0.
    static constexpr int kContentChangedParameter = 2634;
    void announceContentChange(int value) override;
    // The value texts of a parameter: "0" and "1" appended, for engines that
    // list nothing finer.
    virtual void getParameterValueTexts(int index, StringList& list);
    // The operation a product engine must give; the part engine only writes
    // "ERROR 235002a" on the standard output.
    virtual void runProductOperation();
    // A request from the editor: its kind, its data, an extra word and room
    // for the reply. Forwarding hands the fields to the request hook, which
    // answers 0 here.
    struct EngineRequest {
        int32_t kind = 0;
        int32_t data[4] = {};
        int32_t extra = 0;
        int32_t reply[4] = {};
    };
    virtual int forwardRequest(EngineRequest& request, void* caller);
    virtual int requestHook(int kind, int32_t* data, int flag, int extra, int32_t* reply, void* caller);
    // The editor's waveform of a layer (SynthEngineLayerWaveform.cpp): n
    // samples into buffer, and a copy into minimum and maximum when both are
    // given. Answers the step of the layer's "type". The part engine draws
    // the synthesis waveform (mode cycles, as renderWaveformPreview) for any
    // mode but -1 and for every type but a sound source (10000); engines
    // that play sound sources draw those (referenceFrequency: the cycles of
    // frequency that n samples show; sampleOut: the sample shown).
    static constexpr int kSoundSourceType = 10000;
    virtual int renderLayerWaveform(float referenceFrequency, int layer, int n, float* buffer, int mode,
                                    float frequency, float* minimum, float* maximum, class SampleFileSpigot** sampleOut,
                                    int overview);

    // ---- construction steps and the engine's other operations

    // Play state, voice pools, the eight LFOs and every named output, in the
    // order the matrix and patch files refer to them by.
    void setupModulationSources(void* owner, int grooveVoicesOnly, int poolObjects);
    // The routable unit parameters of a rack (0, 1 the layers' racks, 2, 3 the
    // part's): "<unit> - <parameter>" into names and the feed's registered
    // name into targetNames; continuous parameters and switches are enabled,
    // the others disabled. Answers 1.
    int listRackTargets(int rack, StringList& names, StringList& targetNames);
    // Entry k of the velocity table becomes k.
    void resetVelocityTable();

    // PartEngineView
    uint32_t featureFlags() override { return static_cast<uint32_t>(getFeatureFlags(0)); }
    EffectsRack* layerRack(int layer) override;
    EffectsRack* partRack(int rack) override;
    int customControlLabel(int i, SimpleString& out) override;
    int modEnvelopeBaseParameter(int e) override;

    // ParameterTextSource: the engine's value display.
    int describeParameterValue(int id, float value, char* text) override;

    // ---- sound-source loads (SynthEngineLoads.cpp)

    // Loads a sound source into slot 0 (main), 1 (release samples) or 2
    // (legato samples) of a layer; synchronous is 1 when the caller waits
    // (the background loader's callback does). Derived engines load; the
    // part engine loads nothing and answers null.
    virtual class SoundSourceObject* loadLayerSlot(int layer, LibraryItemRef* source, int synchronous, int slot,
                                                   ThinRule* thinning, void* progress, int reservedA, int reservedB);
    // A queued job through loadLayerSlot, synchronous, with its thinning.
    virtual int loadJobSoundSource(SoundSourceLoadJob* job);
    // SoundSourceLoadTarget, on a pool thread.
    int loadQueuedJob(SoundSourceLoadJob* job, int reserved) override;
    // Frees this engine's queued loads and waits for one in progress to end.
    // A derived engine calls it first thing in its destructor, while its own
    // load operations still exist; the part engine's destructor calls it too.
    // Answers the jobs freed.
    int cancelQueuedLoads();

    // ---- a layer's elements in a patch: voice, oscillator, envelope
    // attributes, effect racks and sample playback (SynthEngineLayerXml.cpp)
    //
    // Each operation writes (writing != 0) or reads its element; F is a
    // layer's first index, l the layer (0 or 1), version the patch's data
    // version (-1 when it had none). Floats go through the root's float
    // exchange, so reads take values only in a full load, and the load flags
    // gate what else is read. Off the audio thread.

    // "VOICE": "pauxl", "pauxipof", "linkvs" (through the observer only),
    // then the children "FILTER", "WAVESHAPER", "OSC", "FENV", "FENVPARAMS",
    // "AENV", "AENVPARAMS" and "EFFRACK".
    virtual void readWriteVoiceModule(XmlElement& xml, int first, int layer, int writing, ItemPathResolver* resolver,
                                      int version);
    // The attributes of an envelope group whose first index is given; a
    // write ends the attribute list. The five stage values and "chsTrg" are
    // written, but a read only shows them to the observer.
    virtual void readWriteEnvelopeKeys(XmlElement& xml, int first, int writing);
    // "OSC": the type with its waveform kind and name, the oscillator's
    // places, the harmonics, organ and waveform-table children, and in older
    // patches the layer's sampled instruments and sample playback.
    virtual void readWriteOscillator(XmlElement& xml, int first, int layer, int writing, ItemPathResolver* resolver,
                                     int version);
    // The granular places of a layer (with the granular feature).
    virtual void exchangeGranularAttributes(XmlElement& xml, int first, int writing);
    // A rack element: four "EFFMODULE" children; a read empties the slots no
    // child reached and ignores children past the fourth.
    virtual void readWriteEffectModule(XmlElement& xml, int rackFirst, int writing, int keep);
    // "MULTISAMPLE" (first: the layer's sample-playback group): the group's
    // places; with withSources the layer's thinning ("ThinRule") and its
    // three sources ("MS_IM_0" .. "MS_IM_2").
    virtual void readWriteMultisample(XmlElement& xml, int first, int layer, int writing, ItemPathResolver* resolver,
                                      int withSources);
    // A source reference element read as the layer's source of that kind:
    // the slot is emptied unless it holds the same item loaded with the same
    // thinning, and the reference is loaded into an emptied slot.
    virtual void readSampledInstrumentXml(XmlElement& xml, int layer, int kind, ItemPathResolver* resolver);
    // The layer's source of that kind as an element named name (onto xml
    // itself when name is null); nothing for a source without a name.
    virtual void writeSampledInstrumentXml(XmlElement& xml, int layer, int kind, ItemPathResolver* resolver,
                                           const char* name);
    // 0 when the layer's source of that kind is the same item and was loaded
    // with the thinning a load would use now (it stays); otherwise the slot
    // is emptied and 1 answered.
    int prepareSourceSlot(LibraryItemRef& ref, int layer, int kind);
    // The thinning a load of the layer's source of that kind uses: reverse
    // playback's fixed thinning, the layer's settings while thinning is on,
    // or none; the sample-layer bits follow the layer's active switches.
    void computeLayerThinRule(int layer, int kind, const ThinRule& settings, ThinRule& out);
    // The "kind" an oscillator type step is stored with (0 synthesis, 1 the
    // bundle's own place, 2 a bundle entry, 3 a table waveform, 4 a sampled
    // instrument) and the entry it names (-1 for none).
    int oscillatorTypeKind(int step, int& entry);
    // The thinning a layer's loaded source of that kind was loaded with.
    ThinRule& loadedThinning(int layer, int kind) const { return *loadedThinning_[layer * 3 + kind]; }
    // The layer's gain the layer effects applied last (-1: none yet).
    float rememberedLayerGain(int layer) const { return rememberedLayerGain_[layer & 1]; }
    void setRememberedLayerGain(int layer, float gain) { rememberedLayerGain_[layer & 1] = gain; }
    // The tonewheel organ's parameter group, made by the first organ element.
    OrganSettings* organSettings() const { return organ_.get(); }
    // The waveform bundle the oscillator types from 9000 address: its number
    // of entries (-1: the engine has none) and entry names; then the table
    // waveforms after it. The part engine has no bundle, and its table
    // waveforms are the wave bank's instruments.
    virtual int oscillatorBundleSize() { return -1; }
    virtual int oscillatorBundleEntryName(int i, SimpleString& out) { (void)i; out.assign(""); return 0; }
    virtual int tableWaveformCount();
    virtual int tableWaveformName(int i, SimpleString& out);
    // Empties slot 0 .. 2 of a layer (3: all three); notify lets the sample
    // database free what no engine plays. The derived engine that holds the
    // layers' sources does it; nothing here.
    virtual void clearLayerSlot(int layer, int notify, int slot) { (void)layer; (void)notify; (void)slot; }
    // After a read went through a layer's three sources; nothing here.
    virtual void finishLayerLoad(int layer) { (void)layer; }
    // Thinning that replaces every layer's own while it is on (the sample
    // database's global settings); none here.
    virtual ThinRule* getThinningOverride() { return nullptr; }
    // A reference element with an inline instrument; nothing in this engine.
    virtual void readInlineSampledInstrument(LibraryItemRef& ref, XmlElement& xml) { (void)ref; (void)xml; }

    // ---- oscillator waveforms and bundles (SynthEngineWaveforms.cpp)
    //
    // Slot kinds: 0 to 3 the FM wave slots, -2 and -3 the layer's two further
    // lists, -1 the layer's own list. A list holds places 0 to 16. These run
    // on the thread that sets the waveform parameter, never on the audio
    // thread.
    static constexpr int kWaveformPlaces = 17;
    // A basic waveform as the oscillator menus list it: its name and its kind.
    struct WaveformMenuEntry {
        char name[64];
        int32_t kind;
    };

    // With a negative value and a name: stores the name's waveform kind for
    // the slot kind as parameter's value (importing the named bundle first
    // when the slot does not hold it) and answers 1; otherwise 0.
    virtual int setWaveformByName(int parameter, const char* name, int layer, int slotKind, float value);
    // Clears the names of the slot's waveforms, so that their places are
    // read again, up to the first one of the named bundle (answer 0: the
    // bundle is there). 1 when no waveform of it was found, for layers above
    // 1 and for a slot without a list; 0 for an unknown slot kind.
    int needsBundleImport(int layer, int slotKind, const char* name);
    // The path of the first bundle-folder entry named name (the index is
    // built once per process); 0 when there is none.
    int findBundlePath(const char* name, SimpleString& path);
    // Loads the members of the bundle folder into places 0, 1, ... and sets
    // the layer's waveform parameter to its own value. 1 when every member
    // loaded; 0 when the member list cannot be read or a member failed.
    int importBundle(const char* path, int layer, int slotKind);
    // Reads the waveform file (relative to the wavetable folder) into place
    // min(place, 16) unless it holds it already, and points the oscillator at
    // the list. 1 when the place holds the file or the slot has no list.
    int loadWaveformFile(int layer, int place, const char* path, int slotKind);
    // 1 with the place's name, or when the slot has no list; 0 for an empty
    // place or one out of range.
    int getWaveformName(int layer, int place, SimpleString& out, int slotKind);
    // The layer's own waveform at place when it holds data, else null.
    class TableWaveform* getLoadedWaveform(int layer, int place);
    // The waveform list of a slot kind, or null.
    class PointerArray* waveformList(int layer, int slotKind) const;
    virtual void getWavetableFolder(SimpleString& path);
    virtual void getBundleArchiveFolder(SimpleString& path);
    // Rotates every table of waveform min(t, 16) of the layer's own list to
    // start at the sample position and answers 0; answers min(t, 16) and
    // changes nothing for another layer or a list that is too short.
    virtual int alignWaveform(int layer, int t, int samplePosition);
    // "Saw1" and "Saw2" of kind 3 for index 0 and 1 (answer 1); 0 otherwise.
    static int getSawWaveformEntry(int index, WaveformMenuEntry* entry);

    // ---- waveform tables as name lists (SynthEngineWaveformTableXml.cpp)
    //
    // Table codes are the slot kinds above: -1 the layer's own list (always
    // there), -2 and -3 its two further lists, 0 to 3 the wave slots.
    // Writing: the names as attributes "wf0", "wf1", ... up to the first
    // place that is not loaded (nothing for an absent or empty table).
    // Reading, under a full load: every name of the table is emptied, then
    // each "wf%d" up to the first missing number is loaded into its place; a
    // waveform that fails posts "Error loading waveform." and the rest load.
    // Another code does nothing. The caller ends the attribute list.
    virtual void waveformTableXml(XmlElement& xml, int layer, int writing, int tableCode);
    // A "MorphableTableOfWaveforms" file with the layer's own list; 0 when it
    // was not written whole (no file left).
    virtual int saveWaveformTableFile(int layer, const char* path);
    // Reads such a file into the layer's own list under a full load (the load
    // flags come back afterwards); 0, and nothing changed, for a file that
    // does not load or has another root.
    virtual int loadWaveformTableFile(int layer, const char* path);

    // ---- upkeep of waveforms and waveform files (SynthEngineWaveformUpkeep.cpp)
    //
    // Turns every frame of waveform min(index, 16) of the layer's own list to
    // the rotation `samples` (by the difference to its present rotation);
    // other layers and places past the list change nothing.
    virtual void setWaveformRotation(int layer, int index, int samples);
    // Empties the name of waveform index of the layer's own list; other
    // layers and places past the list change nothing.
    virtual void clearWaveformName(int layer, int index);
    // Empties names, then lists the "wf0", "wf1", ... values (up to the first
    // missing number) of a "WaveformBundle" document; true when the document
    // loaded, whatever its root.
    virtual bool readWaveformBundleList(const char* path, StringList& names);
    // Re-aligns the frames of every ".mrvwf" file below the folder (subfolders
    // first) and writes them back in place: an archive entry is overwritten
    // inside its archive, a plain file replaced in one step. Only files of
    // exactly one bundle's size are rewritten. Answers the files rewritten.
    virtual int realignWaveformBundleFolder(const char* folder);
    // The same over the wavetable folder.
    virtual int realignWaveformBundles();

    // ---- module presets as texts and files (SynthEngineModulePresets.cpp)
    //
    // Texts carry no declaration, so files begin with their root element;
    // files are read through the archive-aware document. A text or file with
    // another root, or one that does not parse, changes nothing (answer 0).
    // Saves go through a temporary file and answer 0 when nothing was written.
    // Loads from files read under a full load and put the flags back.

    // An "ENV" document of the envelope with that id (envelope ids as for
    // getEnvelope); reading replaces its points and keeps its settings.
    virtual void envelopeToText(int id, SimpleString& text);
    virtual int envelopeFromText(int id, const SimpleString& text);
    virtual int saveEnvelopeFile(int id, const char* path);
    virtual int loadEnvelopeFile(int id, const char* path);
    // A "Granularity" document of layer 0 or 1's granular places; reading
    // from a text keeps the load flags (without the full-load bit it sets
    // nothing). Other layers give the empty text and read nothing.
    virtual void granularityToText(int layer, SimpleString& text);
    virtual int granularityFromText(int layer, const SimpleString& text);
    virtual int saveGranularityFile(int layer, const char* path);
    virtual int loadGranularityFile(int layer, const char* path);
    // A "VoiceModule" document of layer 0 or 1: "VOICE", the layer's matrix
    // rows as "MMVS" and its sample playback as "MULTISAMPLE" (with its
    // sources while the layer plays a sampled instrument); the empty text for
    // other layers. Reading sets the load flags to everything but the custom
    // controls and MIDI learns (they stay so), raises the loading flag while
    // it reads, places the rows into free rows with the older renames, and
    // reads the sources; other layers change nothing, flags included.
    virtual void voiceModuleToText(int layer, SimpleString& text);
    virtual int voiceModuleFromText(int layer, const SimpleString& text);
    virtual int saveVoiceModuleFile(int layer, const char* path);
    virtual int loadVoiceModuleFile(int layer, const char* path);
    // The patch's "MODENVPARAMS" element: the envelope attributes of the
    // group whose first index is given, as readWriteEnvelopeKeys has them.
    virtual void readWriteEnvelopeModule(XmlElement& xml, int first, int writing);

    // ItemPathResolver (derived engines that know the libraries answer), and
    // the two texts the engine keeps beside it.
    SimpleString& itemRedirectText() { return itemRedirectText_; }
    SimpleString& itemFolderText() { return itemFolderText_; }

    // ---- rendering of a part, layer and part effect routing (SynthEngineRender.cpp)
    //
    // render adds one host buffer of the part into the first output list
    // (gain a, pan b; the two integers are ignored), in passes of at most 128
    // frames, one output block per pass. Audio thread: allocates nothing,
    // touches no file and never waits: when another thread holds the engine
    // mutex the buffer adds nothing.
    int render(AudioBlockList** outputs, int frames, float a, float b, int flagA, int flagB) override;
    // The layer's rack over block (unless "bypass"), the layer's level and its
    // aux send; mode goes to the rack unchanged.
    virtual void processLayerEffects(int layer, int frames, AudioBlock& block, int mode);
    // The part racks and their sends, the part gain and pan, the master
    // filter and the peak memories.
    virtual void processPartEffects(int frames, AudioBlock& block, int mode);
    // The rack holding a rack parameter (null for other indexes), with the
    // unit in its slot (null when none), the slot, the place in the slot and
    // the rack kind: 0 part rack 1, 1 part rack 2, 2 layer 1's, 3 layer 2's,
    // -1 none.
    EffectsRack* findRackParameter(int index, class EffectUnit** unit, int* slot, int* place, int* kind);
    // Per-pass hook after the part's block is out; nothing here.
    virtual void endBlock(int activityState) { (void)activityState; }
    // Whether each voice runs its own layer chains (never in this engine).
    virtual int usesPerVoiceLayerChains() { return 0; }
    // The host's time for engines whose time is scaled; the root's transport.
    virtual void updateHostTime(int frames, float factor);
    // One step of the pitch-bend ramp per pass of `frames`: the position
    // moves by the segment's slope, the next point starts the next segment,
    // and the bend follows the position.
    virtual void stepBendRamp(int frames);
    // The sustain pedal and the part's latch (set by the master) as the
    // damper sweep reads them.
    void setSustainPedal(int down) { sustainPedalDown_ = down; }
    void setPartLatch(int on) { latch_ = on; }
    void setOutputLevel(float level) { outputLevel_ = level; }
    void setOutputLevelSwitch(int on) { outputLevelSwitch_ = on; }
    // 1 while voices play and for 0.1 s after, 0 up to 20 s, 2 beyond.
    int activityState() const { return activityState_; }
    // Peak hold per layer and per channel, read and reset by the editor.
    float layerMeter(int layer) const { return layerMeters_[layer & 1]; }
    float peakMemory(int channel) const { return peakMemories_[channel & 1]; }
    void resetMeters();
    int masterFilterActive() const { return bipolarFilterWords_[0]; }
    int masterFilterFrames() const { return bipolarFilterWords_[1]; }
    BipolarFilterUnit& masterFilter(int channel) const { return *bipolarFilters_[channel & 1]; }
    float partPan() const { return partPan_; }
    // The sound id of the voice on a key in the last buffer, and whether a
    // sound id was in use (the editor's keyboard).
    int noteTableEntry(int key) const { return noteTables_[0][key & 127]; }
    int soundFlag(int id) const { return noteTables_[1][id & 127]; }
    AudioBlock& auxBus() { return renderBlocks_[kAuxBus]; }
    void forgetLayerGain(int layer) { rememberedLayerGain_[layer & 1] = -1.0f; }
    // The tone places of a layer with their modulation, for its voices in
    // organ mode.
    const float* organTones(int layer) const { return organTones_[layer & 1]; }
    // The layer's organ settings from its stored places and organ feeds.
    void refreshOrganTones(int layer);

    // ---- voice pools, voice stopping, modulation advance, voice routing,
    // tuning file and layer utilities (SynthEngineVoices.cpp)

    // Fills the synthesis-voice pool with 65 plain voices once; the layered
    // synth fills it with its own voices.
    virtual void buildSynthVoicePool();
    // 0: the next render stops every voice; 1: every voice back to the pool
    // now, 40 s of silence counted and resume; 2: the next render returns all
    // voices; 3: fade out (100 frames) every voice, held voices get their
    // normal release; 4: fade out only voices that are not held; 5: release
    // only held voices. Other modes do nothing. Audio thread.
    void stopVoices(int mode) override;
    // Prepares for playing after a stop or a rate change: stop state 2, each
    // rack it can take reset (a rack busy with a type change is skipped), all
    // racks back on the direct path, compensating delays cleared, the ladder
    // filter at the sample rate, the fifth gain ramp reset and the bend state
    // back to rest. Audio thread; never waits.
    void resume() override;
    int voiceStopState() const { return stopState_; }
    // Samples of silence the renderer still counts (set by stopVoices(1)).
    int64_t silenceCounter() const { return silenceCounter_; }

    // Puts a started voice at the end of the active-voice list, or takes one
    // off it, and publishes the list for the other threads. Audio thread.
    void linkActiveVoice(VoiceBase* voice);
    void unlinkActiveVoice(VoiceBase* voice);
    // Publishes the active-voice list again (after voices changed their
    // released flag or note). Audio thread; allocates nothing.
    void publishActiveVoices();

    // One sounding note as the arpeggiator records it.
    struct SoundingNote {
        int32_t note;
        int32_t secondNote;
    };
    class SoundingNoteCollector {
    public:
        virtual ~SoundingNoteCollector() = default;
        virtual void add(const SoundingNote& note) = 0;
    };
    // One voice as the editor shows it.
    struct VoiceInfo {
        int32_t identifiers[2];
        int32_t note;
        const void* samplePlayback;
        const void* oscillator;
    };
    // Every published voice that is not released, in list order. Any thread.
    void listSoundingNotes(SoundingNoteCollector& collector);
    // Sets the first word of each record to -1, then fills one record per
    // published voice that is not released (the layer's sample-playback and
    // oscillator state) until the records are full. Answers the records
    // filled. Any thread.
    int fillVoiceInfo(VoiceInfo* records, int count, int layer);
    // Main thread. Tries the document read lock and the engine mutex (the
    // render holds both, and only tries them too): when either is held,
    // nothing is written and the answer is -1. Otherwise the
    // id of every record is set to -1, then one record is filled per active
    // voice, in list order, until the records are full; answers the records
    // filled.
    int collectGrainVoices(GrainVoiceRecord* records, int count, int layer);

    void setMidiChannel(int channel) override { midiChannel_ = channel; }

    // Advances the LFOs in use, the modulation envelopes and the modulation
    // table by frames (in steps of 32 when a source feeds a target of class
    // 2), then the wheel glide, the dual source and the constants. Audio
    // thread.
    void advanceModulationSources(int frames, int anyKeyVoice, int allReleased);
    // The frame counts of the passes the last advance ran (at most 64 kept).
    int lastAdvancePassCount() const { return advancePassCount_; }
    int lastAdvancePass(int i) const { return i >= 0 && i < kAdvancePassesKept ? advancePasses_[i] : 0; }

    // The per-output values a voice gets before it renders, one entry per
    // voice output (two). Audio thread.
    using VoiceRouting = ::VoiceRouting;
    void computeVoiceRouting(int key, int soundId, VoiceRouting& out);
    // The layer of a voice output and the sample-playback group it reads;
    // the part engine maps output o to layer o and group o.
    virtual int layerOfVoiceOutput(int key, int output) { (void)key; return output; }
    virtual int mapLayerIndex(int output, int key, int soundId) { (void)key; (void)soundId; return output; }

    // Loads the tuning file of path (only its part from "Settings
    // Library/Presets/Tuning File" on, under the current data folder) or
    // equal temperament; with remember, also stores the path. Off the audio
    // thread. Answers 1 when a file was read.
    int loadTuningFile(const char* path, int remember);
    // Copies a table built elsewhere over the part's own under the document
    // lock: the render reads the table only while it holds that lock.
    void installTuning(const TuningTable& built);
    const SimpleString& tuningPath() const { return tuningPath_; }

    // The pitch ratios of both layers for a played note (with fraction)
    // around each layer's centre note, and the tracking and inversion of the
    // layer's filter module. Fills ratios[2]; answers 0 without the filter
    // module. Audio thread.
    int prepareVoicePitch(float note, float* ratios);

    // Gain of a layer for a normalised key-zone position.
    float layerZoneGain(int layer, float x);
    // The range of LFO lfo (0 .. 7) and its present output; low 0, high 1,
    // answer 0 for another number.
    float getLfoRange(int lfo, float& low, float& high);
    // With value above 0.5: the envelope whose "smp" place is given is set
    // back to not simple (stored value 0, no changed mark) and rebuilt as a
    // simple shape from its five stage places. Answers value.
    float applySimpleEnvelope(int place, float value);
    // The rate to the root, the LFOs, the four racks and the renderer.
    void setSampleRate(float rate) override;
    // Rescales every envelope length the part keeps in samples (each layer's
    // amplitude envelope, its filter and pitch envelopes, the modulation
    // envelopes) by to / from. Scaled rather than rebuilt from the times: an
    // envelope nobody read or edited holds default lengths that its times do
    // not give.
    void scaleEnvelopeLengths(float from, float to);
    // The integer setting handed to the audio-format hook with the rate.
    virtual void onAudioFormat(int setting) { (void)setting; }
    void getProgramChangeState(int* first, int* second) const;
    // The layer's three sound sources loaded again with its thinning (the
    // legato slot only when the thinning is not legato 1). Off the audio
    // thread. Answers the loads started.
    int reloadLayerSoundSources(int layer);
    // A copy of the reference in sound-source slot 0 .. 2 of a layer; the
    // derived engine that holds the layers' sources answers 1.
    virtual int getLayerSlotRef(int layer, int slot, LibraryItemRef& out)
    {
        (void)layer; (void)slot; (void)out;
        return 0;
    }
    // Fills buffer with count samples of a layer oscillator's shape for the
    // editor: which -3 the ring modulator (with the FM feature), -2 the FM
    // oscillator (with feature 0x40000), else the main oscillator; mode
    // cycles (at least 1) of the shape. Noise repeats one 100-value table
    // made once per process. Answers the step of the layer's "type". Editor
    // thread.
    int renderWaveformPreview(int mode, int layer, int count, float* buffer, int which);
    // The table kind of the wavetable oscillator that a synthesis layer's
    // "type" step names (0 thin and 1 fat saw-square, 2 triangle, 3 sine, 4
    // the layer's own waveforms); kNoiseOscillatorShape for noise, and a
    // value outside 0 .. 4 for a step that names no table.
    static constexpr int kNoiseOscillatorShape = -1;
    static int oscillatorShapeOfType(int typeStep);
    // Sets the parameter; for a custom-control parameter (2552 .. 2623) also
    // adds the targets of that control's routings to list, last routing
    // first. Answers the targets added.
    int setParameterAndListRoutings(int index, IntArray& list, float value);
    // 2552 + k for the k-th custom control of the part, else -1.
    int parameterOfCustomControl(const void* control);

    // ---- parameter setting and value display (SynthEngineParameters.cpp)

    // The one way a part parameter changes: rows set by name, the Vorl and
    // scene switches, the audition key, racks, the velocity table, reloads,
    // waveform choices, then the common end (custom controls, glide, modulation
    // notices). Runs on any thread and takes no lock. `text` may be null.
    float setParameter(int index, int optionA, int optionB, float value) override;
    void setParameterWithText(int index, const char* text, int flag, float value);
    // The current value; envelope stage places read the envelope, and custom
    // controls routed outside the controls read their first target.
    float getParameter(int index) override;
    using RhEngine::getParameterValue;
    float getParameterValue(int index, bool followCustomControls);
    // The value's text, cut to `size` bytes (a terminator always written).
    // kCurrentValue as the value shows the parameter's present value.
    static constexpr float kCurrentValue = 1.17549435e-38f;
    void getParameterDisplay(int index, char* text, int size, float value);
    void getParameterDisplay(int index, char* text, float value) override;
    int showParameterDisplay(int index, char* text, int size, float value);
    static float stageTimeValue(int stagePlace, float value);
    // Rebuilds the velocity table from 2514 .. 2517.
    void rebuildVelocityTable();
    // The label kept for visualiser k (0 .. 5), shown before its value.
    void setVisualiserLabel(int k, const char* label);
    int vorlActivityCount() const { return vorlActivity_.load(std::memory_order_relaxed); }
    bool sceneComponent(int k) const { return sceneComponents_[k & 3].load(std::memory_order_relaxed) != 0; }
    // Parameters zeroed when the last Vorl driver stops.
    void addPendingSceneReset(int index);
    int pendingSceneResetCount() const { return pendingSceneResetCount_; }
    int sceneUpdatePending() const { return sceneUpdate_.load(std::memory_order_relaxed); }
    // Product hooks with trivial bodies here.
    virtual void layerSoundChanged(int layer) { (void)layer; }
    // A layer's filter module was switched (on or off); any thread.
    virtual void layerFilterSwitched(int layer) { (void)layer; }
    virtual int stopJobs(int mode) { (void)mode; return 1; }
    virtual int sampleLayerSwitchesActive() { return 1; }
    // Queues an audition note (tag 54) of key (the default audition key when
    // negative, at most 127): mode 2 only the note-off, mode 1 only the
    // note-on, any other both, the note-off after length frames (the default
    // audition length in seconds when negative). Earlier queued audition
    // notes of the key are dropped first. Any thread; it only queues.
    virtual void playPreviewNote(int key, int mode, int length, int velocity);
    void playAuditionNote(int key, int mode, int length, int velocity) { playPreviewNote(key, mode, length, velocity); }

    // ---- MIDI events, note start, voice limit and pitch-bend ramp
    // (SynthEngineMidi.cpp, SynthEngineVoiceStart.cpp). All of it runs on the
    // audio thread inside render, allocates nothing and never waits, except
    // playPreviewNote (it only queues) and setVoicePlaybackRatio (try-lock).

    static constexpr int kPlayedTag = 0;
    static constexpr int kPreviewTag = 54;
    static constexpr int kMaxNoteListeners = 8;

    // Told of every played note start.
    class NoteListener {
    public:
        virtual ~NoteListener() = default;
        virtual void noteStarted(int firstOfPhrase, int offset, float songPosition) = 0;
    };
    // 0 when the list is full.
    int addNoteListener(NoteListener* listener);
    void removeNoteListener(NoteListener* listener);

    // What the engine keeps per place of the synthesis-voice pool.
    struct VoiceState {
        int32_t tag = 0;            // 0 played, 54 audition, others the product's notes
        int32_t firstOfPhrase = 0;  // no key was held when the voice started
        int32_t age = 0;            // frames, for voices that do not count their own
        int32_t keyDown = 0;        // a plain voice's key is held
    };
    // The start record the note start fills for a voice, step by step: its
    // notes and frequencies, the layers' modules and depths, the pitch
    // ratios, the levels; then the voice's start operations take it.
    static constexpr int kStartDepths = 11;
    static constexpr int kSampleLayerMutes = 4;
    struct VoiceStartRecord {
        int32_t key = 0;
        int32_t velocity = 0;
        int32_t place = -1;
        int32_t tag = 0;
        int32_t startPosition = 0;
        int32_t notes[2] = {};
        float pitches[2] = {};
        float frequencies[2] = {};
        int32_t glideFrames[2] = {};
        float gains[2] = {};
        float constants[4] = {};
        // prepareVoiceModules
        SynthLayer* layers[2] = {};
        class PointerArray* waveforms[2] = {};
        StoredEnvelope* ampEnvelopes[2] = {};
        StoredEnvelope* filterEnvelopes[2] = {};
        ModOutput* ampOutputs[2] = {};
        ModOutput* filterOutputs[2] = {};
        ModSource* samplePlayback[2] = {};
        float depths[2][kStartDepths] = {};
        int32_t harmonyRatiosSet[2] = {};
        // prepareVoicePitch
        int32_t pitchRatiosSet = 0;
        float pitchRatios[2] = {1.0f, 1.0f};
        // the modulation envelope that plays per voice (null when none)
        StoredEnvelope* modEnvelope = nullptr;
        ModOutput* modEnvelopeOutput = nullptr;
        float modEnvelopeTempo = 60.0f;
        // prepareVoiceLevels
        float velocityFactors[2] = {1.0f, 1.0f};
        float levelFactors[2][kSampleLayerMutes] = {};
        float envelopeFactors[2] = {1.0f, 1.0f};
        int32_t envelopeFactorsSet[2] = {};
    };

    // The frames of one render pass: control values, ramps and modulation
    // advance once a pass, and a host event falls due at the start of the
    // pass that holds its frame.
    static constexpr int kRenderPassFrames = 128;
    int eventPassFrames() const override { return kRenderPassFrames; }
    // The root's event hook: MIDI records go to processMidiEvent.
    int handleEvent(VstEvent* event, int lateness) override;
    // 0 for a record that is not a MIDI event, else 1. offset: frames into
    // the block the event acts at.
    virtual int processMidiEvent(VstEvent* event, int lateness, int offset);
    // Starts a note: the started voice, or null when none was started.
    VoiceBase* startVoice(int key, int velocity, int offset, int tag);
    // The bend of a 14-bit message (two 7-bit halves) as a playback ratio
    // for the part and every voice.
    void setPitchBend(int low, int high);

    // Releases voices above the limit (negative: the part's own limit).
    virtual void applyVoiceLimit(int limit);
    // "legm" above 0.5.
    virtual bool isMono();
    virtual void releaseVoice(VoiceBase* voice, int offset);
    // 0: no restart, 1: from the start, 2: at the song position.
    virtual int modEnvelopeRestartKind(int first);
    virtual void updateModEnvelopes(int offset, float tempo, float songPosition);
    // Hooks of the derived engines; nothing here.
    virtual void onSustainPedal(int down, int offset) { (void)down; (void)offset; }
    virtual void onVoiceRetuned(int key, int velocity) { (void)key; (void)velocity; }
    virtual void selectProgramByEvent(int program);
    virtual void notifyHost() { updateHostDisplay(); }

    // The voice start preparations: the layers' modules and depths (with
    // the harmony ratios), and the velocity, level and envelope factors.
    virtual void prepareVoiceModules(VoiceBase* voice, const float* pitches, const float* frequencies, int velocity,
                                     int startPosition);
    virtual void prepareVoiceLevels(VoiceBase* voice, int key, int velocity);
    const VoiceStartRecord& voiceStartRecord() const { return startRecord_; }

    // The operations of a voice the engine plays through; the derived
    // engines' voices answer them in full, the bodies here serve the
    // synthesis voice and the plain voice.
    // Start-up from the pool: fresh state, the place's record cleared.
    virtual void beginVoice(VoiceBase* voice, int key, int velocity, int place, int offset, int tag);
    // The voice's start operations with the finished start record.
    virtual void startVoiceModules(VoiceBase* voice, const VoiceStartRecord& record);
    // Releases one key of the voice: 1 when the voice held it.
    virtual int releaseVoiceKey(VoiceBase* voice, int key, const int32_t* glideFrames, int legato);
    virtual int voiceHasNoHeldKeys(VoiceBase* voice);
    // Mono legato: the sounding voice takes the new key.
    virtual void retuneVoice(VoiceBase* voice, int key, const float* frequencies, const int32_t* glideFrames,
                             int velocity, int legato);
    virtual void setVoicePlaybackRatioOf(VoiceBase* voice, float ratio);
    virtual void setVoiceDamperMode(VoiceBase* voice, int mode);
    // Fields of a voice as the engine reads them.
    int voicePlace(const VoiceBase* voice) const;
    // The voice as a synthesis voice (null for a plain voice); known per
    // place of the pool, so the audio thread's walks need no type test.
    SynthVoice* synthVoiceOf(VoiceBase* voice) const;
    // A layer's glide in frames for a note start or release: the glide knob
    // squared times two seconds, in steps of four frames; 0 with glide off.
    int32_t layerGlideFrames(int layer);
    // A parameter's stored value (the play settings the note paths read).
    float stored(int index) { return RhEngine::getParameter(index); }
    VoiceState* voiceState(const VoiceBase* voice);
    int voiceTag(const VoiceBase* voice);
    int voiceAge(VoiceBase* voice);
    int voiceSlot(VoiceBase* voice);
    static int voiceNoteOffSet(const VoiceBase* voice);
    int isVoiceNoteHeld(VoiceBase* voice) const;
    // Frames > 0 fade the voice out over that many frames; 0 its normal
    // release. 1 when the voice's state changed.
    static int beginVoiceRelease(VoiceBase& voice, int frames);
    // Set on the voices the layered synth holds (latches).
    static bool isVoiceHeld(VoiceBase& voice);
    // Ages the voices that do not count their own frames.
    void advanceVoiceAges(int frames);

    // The bend ramp: back to rest (a ratio other than 1 fades out every
    // voice not held), its start on the points already listed, and the
    // slope of a segment in raw bend units per frame.
    void resetPlaybackRate();
    void startBendRamp(int frames);
    void startSlideCurve(int frames) { startBendRamp(frames); }
    double bendRampSlope(int segment);
    // Appends a ramp point (frame position, raw bend 0 .. 16383); false when
    // the list has no room left (room for 64 is made at construction).
    bool addBendRampPoint(float position, float value);
    int bendRampPointCount() const;
    void setBendPosition(double raw) { lastRawBend_ = raw; }
    double bendPosition() const { return lastRawBend_; }
    double bendRampRate() const { return bendRampRate_; }
    int bendRampRemaining() const { return bendRampRemaining_; }
    int bendRampIndex() const { return bendIndex_; }
    double playbackRatio() const { return playbackRatio_; }
    // Hands the ratio to every voice; without engineLocked the engine mutex
    // is tried first and nothing happens when another thread holds it.
    void setVoicePlaybackRatio(bool engineLocked, float ratio);

    // The entry of the velocity table for a velocity clamped to 0 .. 127.
    int mappedVelocity(int velocity) const;
    bool isLayerEnabled(int layer);
    bool isOrganMode(int layer);
    int octaveShiftSemitones();
    // The pitch ratio of each of the four harmonics for note.
    void computeHarmonyRatios(HarmonicsSettings& harmonics, int note, const TuningTable& tuning);
    static int diatonicOffset(int note, int degree, int scaleRow);
    // The process-wide audition defaults (60 and 4 seconds).
    static void setDefaultAuditionKey(int key);
    static int defaultAuditionKey();
    static void setDefaultAuditionLength(float seconds);
    static float defaultAuditionLength();
    // The name of a synthesis waveform type 0 .. 6 into text; 0 (text
    // unchanged) for a type without a name.
    int waveformTypeName(int type, SimpleString& text);
    // Play switches and state the master sets or reads per part.
    // The zone editor sets it on the main thread; the note-on path reads it.
    void setFixedVelocity(int velocity) { fixedVelocity_.store(velocity, std::memory_order_relaxed); }
    int fixedVelocity() const { return fixedVelocity_.load(std::memory_order_relaxed); }
    // The sustain-pedal switch is the master's sustain-enable setting.
    void setSustainPedalSwitch(int on) { setSustainEnable(on); }
    int sustainPedalDown() const { return sustainPedalDown_; }
    float outputLevel() const { return outputLevel_; }
    // Read and cleared by the editor.
    int takeNoteActivity() { return noteActivity_.exchange(0, std::memory_order_acq_rel); }
    void setPatchLoadingMark(int mark) { patchLoadingMark_ = mark; }
    int lastNote() const { return lastNote_; }
    int lastVelocity() const { return lastVelocity_; }
    float lastLayerFrequency(int o) const { return lastLayerFrequencies_[o & 1]; }
    int modEnvelopeFreeRuns(int i) const { return i >= 0 && i < kModEnvelopeCount ? modEnvelopeFreeRuns_[i] : 0; }
    void setModEnvelopeFreeRuns(int i, int runs)
    {
        if (i >= 0 && i < kModEnvelopeCount)
            modEnvelopeFreeRuns_[i] = runs;
    }

    // ---- as a part of a multi (SynthEngineMasterPart.cpp)
    //
    // The master's requests. The latch, trigger, sustain-enable, spigot and
    // round-robin choices are kept here for the layered synth that plays by
    // them; the shared maps and settings are the master's (not owned).
    using CustomControlsEngine::setCustomControl;
    void setLatch(int on) override;
    void setTriggerMode(int mode) override;
    void setSustainEnable(int on) override;
    void setSpigotStreaming(int choice) override;
    void setRoundRobinAlgorithm(int algorithm) override;
    void setReferencePitch(float hertz) override;
    int loadTuningFile(const char* path) override;
    float setLayerParameter(int index, int source, float value) override;
    void setCustomControl(int index, float value, IntArray& driven) override;
    void stopBackgroundJobs(int wait) override;
    // Queues the note's on and off as engine notes (tag 54): the on due now,
    // the off after lengthFrames (a negative note plays 60, a negative length
    // four seconds at the sample rate).
    void auditionNote(int note, int velocity, int lengthFrames, int mode) override;
    const int* noteTable(int which) override;
    void setInputMapper(InputMapper* mapper) override { inputMapper_ = mapper; }
    void setControllerMap(ModControllerMap* map) override { sharedControllerMap_ = map; }
    void setMpeSettings(MPE* settings) override { mpeSettings_ = settings; }
    void setPatchIndex(Index* index) override { patchIndex_ = index; }
    int latchOn() const { return latch_.load(std::memory_order_relaxed); }
    int triggerMode() const { return triggerMode_.load(std::memory_order_relaxed); }
    int sustainEnabled() const { return sustainEnable_.load(std::memory_order_relaxed); }
    int spigotStreaming() const { return spigotStreaming_.load(std::memory_order_relaxed); }
    int roundRobinAlgorithm() const { return roundRobinAlgorithm_.load(std::memory_order_relaxed); }
    InputMapper* inputMapper() const { return inputMapper_; }
    MPE* mpeSettings() const { return mpeSettings_; }
    Index* patchIndex() const { return patchIndex_; }
    static constexpr int kEngineNoteTag = 54;
    // ---- applying changed parameters to the modules (SynthEngineApply.cpp)
    //
    // The root's deferred pass hands each changed parameter here: the value
    // reaches the module objects (matrix rows, LFOs, racks, the master
    // filter, the layers' filter-module, waveshaper and harmonics records,
    // the envelopes) on the audio thread only. Never allocates, never waits:
    // the envelope work below uses room reserved at construction.
    void applyParameterChange(int index, float value) override;
    int sustainMode() const { return sustainMode_; }
    // The row whose source was last set to none, for the editor: answers 1
    // (and the row) once per clearing, 0 when no row was cleared since.
    int takeClearedRow(int& row);
    // The envelope edits of the pass, on the reserved work envelope: the
    // five stage controls (simple shape), one stage control, the chaos deal
    // (levels and shapes by the envelope's chaos amounts) and the re-read
    // and re-write of the envelope.
    void applyEnvelopeStages(int id, float attack, float hold, float decay, float sustain, float release);
    void applyEnvelopeStageValue(int id, int stage, float value);
    void applyEnvelopeChaos(int id, float levelChance, float shapeChance);
    void rewriteEnvelope(int id);
    // The chaos trigger of the envelope whose first place is b: the deal,
    // the re-write, the retrigger, and the trigger set back to 0.
    void triggerEnvelopeChaos(int b);

    // ---- members, for the engine's own operations and the derived engines

    // Thinning of a layer's sound-source slot (layer x 3 + slot).
    ThinRule& layerThinning(int layer, int slot) const { return *layerThinning_[layer * 3 + slot]; }
    SynthLayer* layer(int l) const { return l >= 0 && l < kLayerCount ? layers_[l].get() : nullptr; }
    ModSourceTable& modulationTable() const { return *modTable_; }
    ModOutput& groupA(int i) { return groupA_[i]; }
    ModOutput& groupB(int i) { return groupB_[i]; }
    PartLfo* lfo(int i) const { return i >= 0 && i < kLfoCount ? lfos_[i].get() : nullptr; }
    // Amplitude targets 0 .. 7, rate targets 8 .. 15.
    ModSource* lfoTarget(int i) const { return i >= 0 && i < 2 * kLfoCount ? lfoTargets_[i].get() : nullptr; }
    ModSource& runOfFive(int i) { return runOf5_[i]; }
    ModSource& runOfSix(int i) { return runOf6_[i]; }
    ModSource& runOfEight(int i) { return runOf8_[i]; }
    ModSource& runOfSeven(int i) { return runOf7_[i]; }
    ModSource& partRackTarget(int rack, int k) { return partRackTargets_[rack][k]; }
    ModSource& samplePlaybackTarget(int layer, int k) { return samplePlaybackTargets_[layer][k]; }
    ModSource& filterEnvelopeDepthTarget() { return runOf6_[1]; }
    ControllerSources& controllerSources() const { return *controllerSources_; }
    VoicePool& voicePool(int i) const { return *voicePools_[i]; }
    VoicePool* sampleVoicePool() const { return sampleVoices_; }
    VoicePool* groovePlayerPool() const { return groovePlayers_; }
    ShortDelay& compensatingDelay(int rack) { return compensatingDelays_[rack]; }
    StoredEnvelope& modEnvelopeShape(int i) const { return *modEnvelopeShapes_[i]; }
    DepthEnvelope* modEnvelopeGenerator(int i) const
    {
        return i >= 0 && i < kModEnvelopeCount ? modEnvelopeGenerators_[i].get() : nullptr;
    }
    TuningTable& tuning() const { return *tuning_; }
    MorphGroupSet* morphGroups() const { return morphGroups_.get(); }
    MotionRecorder& recorder() const { return *recorder_; }
    int velocityTableEntry(int k) const
    {
        return velocityTables_[velocityTableCurrent_.load(std::memory_order_acquire)][k & 127].load(
            std::memory_order_relaxed);
    }
    int timeScaleFlag() const { return timeScaleFlag_; }
    int modEnvelope2Base() const { return modEnvelope2Base_; }
    uint32_t loadMode() const { return loadMode_; }
    // The word itself, for the part's browser whose lock menu edits it (main thread).
    uint32_t* loadModeWord() { return &loadMode_; }
    SingleDataBackgroundLoadManager* loader() const { return loader_; }
    int vorlRecordingMode() const { return vorlRecordingMode_; }
    int midiChannel() const { return midiChannel_; }
    int outputLevelSwitch() const { return outputLevelSwitch_; }
    float partGain() const { return partGain_; }

protected:
    SimpleString itemRedirectText_;
    SimpleString itemFolderText_;

    // ---- in construction order
    ThinRule* thinningOverrides_[3] = {};
    std::unique_ptr<ThinRule> layerThinning_[6];  // layer x 3 + source slot
    float partGain_ = 0.0f;
    float partGainSecond_ = 0.0f;
    int32_t timeScaleFlag_;
    std::unique_ptr<SynthLayer> layers_[kLayerCount];
    // Timbre, mogrify and the four sample-layer mutes of each layer.
    ModSource samplePlaybackTargets_[kLayerCount][6];
    std::unique_ptr<WaveBank> waveBank_;
    void* layeredSynthHooks_[2] = {};
    // Pitch bend: playback-rate ratio, last raw bend, the ramp's points
    // (position, value) and its index.
    double playbackRatio_ = 1.0;
    double lastRawBend_ = 8192.0;
    GrowableArray bendPoints_;
    int32_t bendWords_[2] = {};
    int32_t bendIndex_ = -1;
    // Every sounding voice in start order: a sentinel head and the first voice.
    std::unique_ptr<VoiceBase> activeVoiceHead_;
    VoiceBase* activeVoices_ = nullptr;
    std::unique_ptr<LadderFilter> ladderFilter_;
    float ladderShaping_[12] = {5.0f, 1.0f, 0.9f, -0.9f, 1.0f, 1.1f, 5.0f, 1.0f, 0.9f, -0.9f, 1.0f, 1.1f};
    int32_t modEnvelope2Base_;
    // Composite, synthesis voices, sample voices, groove players, spare.
    std::unique_ptr<VoicePool> voicePools_[kVoicePools];
    VoicePool* sampleVoices_ = nullptr;
    VoicePool* groovePlayers_ = nullptr;
    std::unique_ptr<ModSourceTable> modTable_;
    std::unique_ptr<ControllerSources> controllerSources_;
    std::unique_ptr<ModControllerMap> controllerMap_;
    ModOutput groupA_[kGroupASources];
    std::unique_ptr<PartLfo> lfos_[kLfoCount];
    ModOutput groupB_[kGroupBSources];
    // The engine's 146 feeds.
    ModSource runOf5_[5];
    std::unique_ptr<ModSource> lfoTargets_[2 * kLfoCount];
    ModSource runOf6_[6];
    ModSource runOf8_[8];
    ModSource partRackTargets_[2][kRackUnitTargets];
    ModSource runOf7_[7];
    std::unique_ptr<EffectsRack> partRacks_[2];
    AudioBlock rackWorkBlock_;
    ShortDelay compensatingDelays_[2];
    AudioBlock outputBlock_;
    const GrooveLibraryList* grooveLibrarySource_ = nullptr;
    std::unique_ptr<StoredEnvelope> modEnvelopeShapes_[kModEnvelopeCount];
    std::unique_ptr<DepthEnvelope> modEnvelopeGenerators_[kModEnvelopeCount];
    int32_t synthVoicePoolBuilt_ = 0;
    std::unique_ptr<TuningTable> tuning_;
    SimpleString tuningPath_;
    int32_t modEnvelopeCount_;
    float outputLevel_ = 1.0f;
    std::unique_ptr<BipolarFilterUnit> bipolarFilters_[2];
    int32_t bipolarFilterWords_[2] = {};
    int32_t noteTables_[2][128] = {};
    // As a part of a multi.
    std::atomic<int32_t> latch_{0};
    std::atomic<int32_t> triggerMode_{0};
    std::atomic<int32_t> sustainEnable_{1};
    std::atomic<int32_t> spigotStreaming_{1};
    std::atomic<int32_t> roundRobinAlgorithm_{3};
    InputMapper* inputMapper_ = nullptr;
    ModControllerMap* sharedControllerMap_ = nullptr;
    MPE* mpeSettings_ = nullptr;
    Index* patchIndex_ = nullptr;
    int32_t programChangeState_[2] = {64, 64};
    uint32_t loadMode_ = kDefaultLoadMode;
    std::atomic<int32_t> fixedVelocity_{0};
    // Two tables: a rebuild fills the one not in use and publishes it whole,
    // since note starts read the table meanwhile.
    std::atomic<int32_t> velocityTables_[2][128] = {};
    std::atomic<int> velocityTableCurrent_{0};
    // ---- applying changed parameters
    int32_t sustainMode_ = 0;
    std::atomic<int> clearedRowFlag_{0};
    std::atomic<int> clearedRow_{-1};
    // The pass's envelope work space, with room for the largest envelope.
    std::unique_ptr<StoredEnvelope> applyWork_;
    void reserveApplyRoom();
    // The envelope operations on a given work envelope (the public forms
    // make a local one; the audio-side pass uses applyWork_).
    static void resetWorkEnvelope(StoredEnvelope& work);
    void buildEnvelopeFromControls(StoredEnvelope& work, int id, int kind, float attack, float second, float third,
                                   float sustain, float release);
    void readEnvelopeControls(StoredEnvelope& work, int id, float& attack, float& second, float& third,
                              float& sustain, float& release);
    void changeEnvelopeControl(StoredEnvelope& work, int id, int which, float value);
    void refreshEnvelopeWith(StoredEnvelope& work, int id);
    bool editEnvelopeWith(StoredEnvelope& work, int id, int op, int n, int a, int b, float c, float d, float e);
    // The modulation-row and layer steps of the pass; true when one acted.
    bool applyRowPlace(int index, float value);
    bool applyLayerPlace(int layer, int index, float value);
    // The layer's filter-module values that its voices read from the kernel
    // record: the switches, routing, filter types and key tracking.
    static void refreshKernelRecord(SynthLayer& layer);
    void applyMasterFilter(int index, float value);
    // (-1, id) for each target of the row that no other active row routes to.
    void announceLostTargets(int row);
    void resetAllRacks();
    void switchRackSlot(EffectsRack& rack, int slot, bool on, int index);
    void updateVoiceModEnvelopes(int index);

    // ---- the stage controls of the envelopes as their shapes give them,
    // published whenever an envelope is written, for readers on any thread:
    // layers' amplitude envelopes (slots 0, 1), filter envelopes (2, 3) and
    // the six modulation envelopes (4 to 9).
    static constexpr int kStageEnvelopes = 10;
    std::atomic<float> publishedStages_[kStageEnvelopes][5] = {};
    std::atomic<int> stagesPublished_[kStageEnvelopes] = {};
    // The first place of the envelope in a slot (-1 when the part has none).
    int stageEnvelopeId(int slot);
    int stageEnvelopeIdWith(int slot, bool layerEnvelopes, int modEnvelopes);
    // Publishes the shape's five controls for every slot the id selects and
    // stores them, unmarked, as the values of the envelope's stage places, so
    // that re-applying those places (a program re-apply, the pass after a
    // load) rebuilds the shape as it is. A stage place whose own change waits
    // for the pass keeps its value, unless overridePending (a load, whose
    // shapes replace whatever was set before it).
    void publishEnvelopeStages(int id, const StoredEnvelope& shape, bool overridePending = false);
    // A layer envelope's segment lengths in samples, from its times at the
    // engine's rate: the generators play lengths, the editor and the stage
    // controls change times, so every change of times goes through here.
    void layerEnvelopeLengthsFromTimes(StoredEnvelope& shape);
    void modEnvelopeLengthsFromTimes(StoredEnvelope& shape, float tempo);
    // The same for every envelope the part has, read through work.
    void publishAllEnvelopeStages(StoredEnvelope& work, bool overridePending);
    // The control a stage place shows when its envelope's shape is published.
    bool publishedStageValue(int index, float& value);
    // The slot whose envelope's stage places would hold index (-1 for none),
    // whether or not the part has that envelope.
    int stageSlotAt(int index) const;

    // The text of modulation envelope e's first place: the value its first
    // routing gives the target there, as the modulation table shows it.
    void modEnvelopeRoutingText(int e, float value, char* text, int size);

    // ---- row notices of parameter setting, from the rows' published places
    // (never from the table, which the audio side changes meanwhile)
    // The entries row r reaches (its target, and with its all-layers switch
    // the other layers' same place); answers the count.
    int publishedRowEntries(int r, int* entries, int capacity);
    // An active row other than r routes to entry e.
    bool entryUsedByOtherRow(int e, int r);
    // (-1, id) for each entry row r reaches that no other active row uses.
    void announceRowTargetsLost(int r);
    // The row place's notices before it is stored (the target and the
    // all-layers switch), with the filter-variant refresh of a target that
    // lost its last routing. True when it stored the value.
    bool noticeRowChange(int index, float value);
    // Rows routed to a layer's tune place go to its hard-sync place when
    // the switch turns on, and back when it turns off.
    void retargetTuneRows(int layer, float value);

    // ---- parameter setting state
    std::atomic<int> sceneComponents_[4] = {};
    std::atomic<int> vorlActivity_{0};
    std::atomic<int> sceneUpdate_{0};
    static constexpr int kMaxPendingSceneResets = 64;
    float pendingSceneResets_[kMaxPendingSceneResets] = {};
    int pendingSceneResetCount_ = 0;
    char visualiserLabels_[6][32] = {};
    // Written by whichever thread asks for a stop, read by the render.
    std::atomic<int32_t> stopState_{0};
    std::unique_ptr<StoredEnvelope> scratchEnvelope_;
    SimpleString displayTexts_[6];
    int32_t outputLevelSwitch_ = 1;
    float indexedValues_[kIndexedValues] = {};
    GainRampState gainRamps_[kGainRamps];
    std::unique_ptr<MorphGroupSet> morphGroups_;
    std::unique_ptr<MotionRecorder> recorder_;
    double vorlPosition_ = 0.0;
    int32_t vorlRecordingMode_ = 2;
    int32_t vorlPlaybackCounter_ = 0;
    // The activity count the playback counter last took over (audio thread).
    int32_t vorlSeenActivity_ = 0;
    // The last index reportVorlRecorder gave (0 none yet) and its count of
    // armed calls, which makes the blink.
    int32_t vorlReportedRecord_ = 0;
    int32_t vorlArmedReports_ = 0;
    AudioBlock renderBlocks_[kRenderBlocks];
    MidiLearnManager* midiLearnManager_ = nullptr;
    void* masterHook_ = nullptr;
    int32_t masterCounters_[2] = {0, 1};
    SingleDataBackgroundLoadManager* loader_;

    // The Vorl's places changed by the last dice, its playback-done word and
    // the last axis positions the groups were applied at.
    int32_t variations_[kVariationCapacity] = {};
    int32_t variationCount_ = 0;
    int32_t vorlPlaybackDone_ = 0;
    float vorlLastAngle_ = -1.0f;
    float vorlLastRadius_ = -1.0f;

    // Set up with the modulation sources.
    std::atomic<int32_t> midiChannel_{16};
    float pitchReference_[2] = {440.0f, 440.0f};
    int32_t sceneSelectorCounter_ = 0;

    // MIDI events, note start and the bend ramp.
    std::atomic<int> noteActivity_{0};
    int32_t sustainPedalDown_ = 0;
    int32_t patchLoadingMark_ = 0;
    int32_t lastNote_ = 0;
    int32_t lastVelocity_ = 0;
    float lastLayerFrequencies_[2] = {};
    double bendRampRate_ = 0.0;
    int32_t bendRampRemaining_ = 0;
    int32_t modEnvelopeFreeRuns_[kModEnvelopeCount] = {};
    NoteListener* noteListeners_[kMaxNoteListeners] = {};
    VoiceState voiceStates_[65];
    // The pool's places by voice (open addressing) and each place's voice as
    // a synthesis voice, rebuilt when the pool's count changes.
    static constexpr int kPlaceTableSize = 256;
    mutable const VoiceBase* placeKeys_[kPlaceTableSize] = {};
    mutable int16_t placeValues_[kPlaceTableSize] = {};
    mutable SynthVoice* placeSynth_[65] = {};
    mutable int32_t placeTableCount_ = -1;
    void refreshPlaceTable() const;
    // Set while the note start runs the voice limit: the start publishes
    // the list once it has linked the new voice.
    int32_t limitInsideNoteStart_ = 0;
    void publishUnlessStarting();
    VoiceState plainState_;
    VoiceStartRecord startRecord_;

    // Voice stopping, the published voice list and the modulation advance.
    static constexpr int kAdvancePassesKept = 64;
    static constexpr int kPublishedVoices = 65;
    struct PublishedVoice {
        std::atomic<int32_t> note{0};
        std::atomic<int32_t> secondNote{0};
        std::atomic<int32_t> identifiers[2] = {};
        std::atomic<int32_t> released{0};
        std::atomic<const void*> samplePlayback[2] = {};
        std::atomic<const void*> oscillator[2] = {};
    };
    int64_t silenceCounter_ = 0;
    int32_t advancePasses_[kAdvancePassesKept] = {};
    int32_t advancePassCount_ = 0;
    std::atomic<uint32_t> publishedSequence_{0};
    std::atomic<int32_t> publishedCount_{0};
    PublishedVoice publishedVoices_[kPublishedVoices];
    float lastEnvelopeValue_[kModEnvelopeCount] = {};
    // Each modulation envelope's play position, published by the audio thread
    // after every advance for the editor's step lamps.
    std::atomic<float> modEnvelopePlayPositions_[kModEnvelopeCount] = {};
    // The integer setting kept beside the rate, and the rate the renderer reads.
    int32_t audioFormatSetting_ = 0;
    float renderSampleRate_[2] = {};
    // LFO j's "sync" place is on.
    bool isLfoSynced(int j);
    // Copies the published list (count answered) into plain records.
    int readPublishedVoices(SoundingNote* notes, VoiceInfo* infos, int layer, int capacity);

    // Rendering: the places of the render blocks (four voice blocks, the
    // layer buses, the bypass and aux buses, a spare, and the four blocks of
    // the second voice of two whose filters run together), the activity state, the
    // meters, the pedal and latch, the part pan and the layers' last gains.
    enum RenderBlock { kVoiceBlock0 = 0, kBusA = 4, kBusB, kBypassBus, kAuxBus, kSpareBlock, kSecondVoiceBlock0 };
    int32_t activityState_ = 1;
    float layerMeters_[2] = {};
    float peakMemories_[2] = {};
    float partPan_ = 0.5f;
    float voiceLastGains_[2] = {};
    static constexpr int kOrganTones = 29;
    float organTones_[2][kOrganTones] = {};
    // A send's parameter value plus its feed's modulation, held to 0..1.
    float sendAmount(int index, const ModSource& feed);

private:
    void buildLayers();
    // Reads an "ENV" element into the envelope with that id.
    int readEnvelopePreset(int id, XmlElement& root);
    // The layer envelope an id selects (null when none), and the first
    // modulation envelope in use with that id (-1 when none).
    StoredEnvelope* layerEnvelopeById(int id);
    int modEnvelopeIndexById(int id);
    LoopSuite* grooveEnvelopeSuite();
    void fillVoicePools(int grooveVoicesOnly, int objects);
    void registerOutputs();
    void registerLayerTargets(SynthLayer& layer, int first);

    // ---- modulation rows and tempo
    // Source position and target entry of row r from its published places
    // (-1 for none).
    int rowSource(int r);
    int rowTarget(int r);
    // The n-th row routing to entry t (-1 when none) and how many do.
    int findRowOfEntry(int t, int n, int* count);
    int firstFreeRow();
    int isSourceRouted(const ModOutput* source);
    int firstFreeOf(ModOutput* const* group, int count);
    void writeStep(int index, int step);
    // Sets LFO j's frequency from its rate target at the part's tempo.
    void applySyncedLfoRate(int j);

    // ---- the Vorl controller
    // Room for a full recording in the scratch envelope and envelopes 5 and 6.
    void reserveVorlRoom();
    void addVariation(int place);
    void varyLayerSynthesis(int a);
    void varyFourthSlot(int layer, int m, int n);
    // Loads a recorded axis into modulation envelope g through a row on the
    // axis (or a free one); false when no row could be had.
    bool convertVorlAxis(int g, int axisParameter, const float* values, int count, float step, bool angle);
    void releaseVorlRows();
    // getEnvelopeForGroup's work; named: a named envelope may be looked up
    // (never on the audio thread).
    void describeEnvelopeGroup(StoredEnvelope& out, int first, float tempo, float scale, bool named);
    // The four trim factors of a layer envelope group (start, level, time,
    // end); true when any of them changes the envelope.
    bool layerTrimFactors(const SynthLayer& layer, int first, bool amplitude, float* factors);
    // The envelope a voice start of layer l plays: the layer's amplitude (or
    // filter) envelope with its trims, in the layer's own copy.
    StoredEnvelope* trimmedLayerEnvelope(int l, bool amplitude);

    // Raised by onTransport for the renderer.
    std::atomic<int> transportRestart_{0};

    // The layer elements' state: the organ group, the layers' last applied
    // gains and the thinning each loaded source was loaded with.
    std::unique_ptr<OrganSettings> organ_;
    float rememberedLayerGain_[kLayerCount] = {-1.0f, -1.0f};
    std::unique_ptr<ThinRule> loadedThinning_[kLayerCount * 3];
    void exchangeLayerFloat(XmlElement& xml, const char* key, int index, int writing, float defaultValue,
                            uint32_t readFlag, const char* alternateKey = nullptr);
    // Reading answers whether the element held the layer's organ settings.
    bool exchangeOscillatorChildren(XmlElement& xml, int first, int layer, int writing, ItemPathResolver* resolver,
                                    int version, int* sourcesRead);
    void readLayerThinning(XmlElement* ruleElement, int layer, int fullLoad);
    void readSourceReference(LibraryItemRef& ref, int layer, int kind);
    void resetTonewheelPlaces(int first);
};
