#pragma once
// What the master of a multi asks of a part engine. The master reaches its
// parts only through these operations, so any engine that answers them can be
// a part: the product's part engine (SynthEngine and the engines built on it)
// or a small stand-in. Every part is a custom-controls engine: its 72 custom
// controls sit at part parameters 2552 .. 2623, which the master's linking of
// custom controls across parts relies on.
//
// The interface lives with the engine root, below the master, so that the
// part engine can implement it directly; the master only forward-declares the
// input mapper it hands over.
#include "CustomControlsEngine.h"
#include "IntArray.h"

class Index;
class InputMapper;
class LibraryItemRef;
class MidiLearn;
class MPE;
class ModControllerMap;
class PointerArray;
class SoundSourceObject;
class ThinRule;
class XmlElement;
class SimpleString;
struct LoadReporter;

// Told each loaded sound-source object of a part's layer slots.
class PartSoundSourceVisitor {
public:
    virtual ~PartSoundSourceVisitor() = default;
    virtual void visitSoundSource(SoundSourceObject* object) = 0;
};

class MasterPart : public CustomControlsEngine {
public:
    static constexpr int kCustomControlFirst = 2552;
    static constexpr int kRefreshParameter = 4;

    MasterPart(int programCount, int parameterCount)
        : CustomControlsEngine(programCount, parameterCount, kCustomControlFirst, kRefreshParameter)
    {
    }

    // Voice stop modes: 0 pending, 2 all at once, 3 release all.
    virtual void stopVoices(int mode) = 0;
    virtual void setLatch(int on) = 0;
    virtual void setTriggerMode(int mode) = 0;
    virtual void setSustainEnable(int on) = 0;
    virtual void setMidiChannel(int channel) = 0;
    virtual void setSpigotStreaming(int choice) = 0;
    virtual void setRoundRobinAlgorithm(int algorithm) = 0;
    virtual void setReferencePitch(float hertz) = 0;
    virtual int loadTuningFile(const char* path) = 0;
    // A parameter of a layer (part indexes 7 .. 850); the result is the
    // master's result of the set.
    virtual float setLayerParameter(int index, int source, float value) = 0;
    // Sets custom control `index` and lists the part parameters it drives.
    using CustomControlsEngine::setCustomControl;
    virtual void setCustomControl(int index, float value, IntArray& driven) = 0;
    // Stops the part's background loads; waits for them when asked.
    virtual void stopBackgroundJobs(int wait) = 0;
    // mode 1 note-on only, 2 note-off only, else both.
    virtual void auditionNote(int note, int velocity, int lengthFrames, int mode) = 0;
    // Table 0 or 1 of 128 entries.
    virtual const int* noteTable(int which) = 0;
    virtual void setInputMapper(InputMapper* mapper) { (void)mapper; }
    virtual void setControllerMap(ModControllerMap* map) { (void)map; }
    // The multi's MPE zones, switch and per-channel bend ranges.
    virtual void setMpeSettings(MPE* settings) { (void)settings; }
    // The process-wide index of the patch libraries (null before it is built).
    virtual void setPatchIndex(Index* index) { (void)index; }
    // Work the part left for the main thread (from changes that came in on
    // other threads); the master runs it from its own main-thread tasks.
    // Answers what ran (0: nothing).
    virtual int runMainThreadTasks() { return 0; }
    // Any thread: whether such work waits now (the audio thread asks after
    // each render step, so it must only read flags).
    virtual bool hasMainThreadWork() const { return false; }
    // The name a host shows for part parameter q, cut to the buffer's size;
    // here the parameter table's name.
    virtual void copyParameterDisplayName(int q, char* buffer, int bufferSize);

    // ---- what the sample database asks of the multi, part by part

    // Each loaded object of the part's layer slots, the first layer's slots
    // 0 .. 2 first. A part without sound-source slots visits nothing.
    virtual void visitLayerSources(PartSoundSourceVisitor& visitor) { (void)visitor; }
    // For every layer slot whose reference names `item`: appends the slot's
    // thinning rule at rules[count] and its layer's reverse-playback switch at
    // reverse[count] and raises count, while count < capacity.
    virtual void collectThinRules(const LibraryItemRef& item, int& count, ThinRule* rules, int* reverse,
                                  int capacity)
    {
        (void)item; (void)count; (void)rules; (void)reverse; (void)capacity;
    }

    // ---- what the master's learn commands ask of a part (MidiLearnReport.cpp)
    // The part's custom controls: the part itself unless it keeps them apart.
    virtual CustomControlsEngine* customControlsEngine() { return this; }
    // The effect rack holding part parameter q: its kind (0 the common rack,
    // 1 the aux rack, 2 and 3 the layers' racks), the slot and the place in
    // the slot. False when no rack holds q.
    virtual bool findPartRackParameter(int q, int* kind, int* slot, int* position);

    // ---- what the multi's reader and writer ask of a part
    // The library and path of the multi file being opened while the part
    // reads its element of it (both empty again afterwards).
    virtual void setMultiLoadContext(const char* library, const char* multiPath)
    {
        (void)library; (void)multiPath;
    }
    // The byte size of the sample data the part's layers use, also stored as
    // the part's "size" attribute; a sample already listed in shared counts
    // nothing there, and each counted one is added to it.
    virtual double updateSizeAttribute(PointerArray* shared)
    {
        (void)shared;
        return 0.0;
    }

    // ---- what the master's audio and MIDI path asks of a part; the bodies
    // here stand for a part that renders nothing and loads nothing.

    // Renders frames into out (already cleared and of that length) at the
    // linear gain and pan; firstOnPair tells the part that no part before it
    // wrote to its output pair in this call. A part that feeds an aux send by
    // itself raises that entry of auxActive (four entries).
    virtual int renderPart(AudioBlockList& out, int frames, int firstOnPair, int* auxActive, int muted, float gain,
                           float pan)
    {
        (void)out; (void)frames; (void)firstOnPair; (void)auxActive; (void)muted; (void)gain; (void)pan;
        return 0;
    }
    // The four aux send levels of the part (-1 .. 1) for the next render.
    virtual void setAuxSendLevels(const float* levels) { (void)levels; }
    // The expression switch: on when the multi's "pGAtten" of the part is.
    virtual void setExpressionSwitch(int on) { (void)on; }
    // The value a learn sets on one of this part's parameters, after the
    // part's own learn range and curve.
    virtual float adjustLearnValue(const MidiLearn* learn, int index, float value)
    {
        (void)learn; (void)index;
        return value;
    }
    // The host's transport stopped while the part's latch is on.
    virtual void markLatchedStop() {}
    // The host's transport started; latch is the part's latch state.
    virtual void transportStarted(int restart, int latch) { (void)restart; (void)latch; }
    // 0 when the patch file was read, 1 when it cannot be read, 2 when it is
    // no patch of this product's kind (the part is left as it was).
    virtual int loadPatchFile(const char* path, const char* library, uint32_t loadFlags)
    {
        (void)path; (void)library; (void)loadFlags;
        return 1;
    }
    // The load flags the part keeps for patch loads.
    virtual uint32_t patchLoadFlags() { return kLoadEverything; }
    // Starts loading the sound source item names into layer (0 or 1).
    virtual int setLayerSoundSource(int layer, LibraryItemRef* item, ThinRule* rule, int attributesKnown,
                                    int stopJobs)
    {
        (void)layer; (void)item; (void)rule; (void)attributesKnown; (void)stopJobs;
        return 0;
    }

    // ---- what the master's layer templates and load reports ask of a part
    // Clears the modulation rows whose target belongs to layer (0 or 1).
    virtual int clearLayerModulationRows(int layer)
    {
        (void)layer;
        return 0;
    }
    // Writes or reads (writing 0) the layer element of layer, whose places
    // start at firstParameter; 1 when the part has layers.
    virtual int serializeVoiceElement(XmlElement& xml, int firstParameter, int layer, int writing)
    {
        (void)xml; (void)firstParameter; (void)layer; (void)writing;
        return 0;
    }
    // A loaded (or, At, partly loaded) sound source offered to the part: the
    // layer (0 or 1) whose slot took it, with the slot; -1 when none did.
    virtual int placeLoadedSource(SoundSourceObject* object, int* slotOut, LoadReporter* progress)
    {
        (void)object; (void)slotOut; (void)progress;
        return -1;
    }
    virtual int placeLoadedSourceAt(SoundSourceObject* object, int* slotOut, LoadReporter* progress)
    {
        (void)object; (void)slotOut; (void)progress;
        return -1;
    }
    // Empties the slot waiting for the object: its layer, or -1.
    virtual int cancelSlotForItem(SoundSourceObject* object, int* slotOut)
    {
        (void)object; (void)slotOut;
        return -1;
    }
    // Whether a load should stop: with the progress record of one of this
    // part's loads, 1 or 0; with a record of another part's, -1; with none,
    // whether the part wants its loads stopped.
    virtual int shouldStopLoad(LoadReporter* progress)
    {
        (void)progress;
        return -1;
    }
    // The part's progress mark: enough of its loading sounds can be heard.
    virtual int loadProgressMark() { return 0; }
    // The modulation routing number `routing` of part parameter p: its row,
    // the source's kind and first parameter, the routings to p and the
    // source's name; 0 when p is not routed.
    virtual int findModulationRouting(int p, int& kind, int& sourceFirst, int& rowFirst, int routing,
                                      int& routingCount, SimpleString* name)
    {
        (void)p; (void)kind; (void)sourceFirst; (void)rowFirst; (void)routing; (void)routingCount; (void)name;
        return 0;
    }
};
