#pragma once
// Our own Audio Unit base: a unit has scopes (global, input, output, group), each
// with elements; input and output elements carry a stream format and, when they
// allocate their own, a buffer list. The base answers the host's calls (property
// by number, parameters, render, MIDI, state) with sound defaults and hands each
// one to a virtual operation a unit overrides. Calls that name a property, scope
// or element that does not exist answer the agreed status codes; nothing here
// throws to the host.
//
// Threads: set-up, properties and state on the host's main thread; DoRender (and
// so Render) on its render thread, which never allocates here; the MIDI calls on
// the thread the host chooses.
#include "AuEvents.h"
#include "AuStateDictionary.h"
#include "AuTypes.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct AuComponentInstanceRecord;
using AuComponentInstance = AuComponentInstanceRecord*;

// An element: the parameters stored for it (units that keep their parameters
// elsewhere override the unit's parameter calls instead).
class AUElement {
public:
    AUElement() = default;
    virtual ~AUElement() = default;
    AUElement(const AUElement&) = delete;
    AUElement& operator=(const AUElement&) = delete;

    // kAuErrInvalidParameter when the element holds no such parameter.
    OSStatus GetParameter(AuParameterId id, float* value) const;
    // Adds the parameter when it is new (not on the render thread then).
    void SetParameter(AuParameterId id, float value);
    bool HasParameter(AuParameterId id) const;
    // Ids in the order they were first set.
    std::vector<AuParameterId> ParameterIds() const;

    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

private:
    std::vector<std::pair<AuParameterId, float>> parameters_;
    std::string name_;
};

// An input or output element: a stream format, and its own buffers when it
// allocates them (the default).
class AUIOElement : public AUElement {
public:
    explicit AUIOElement(const AuStreamFormat& format);

    const AuStreamFormat& GetStreamFormat() const { return format_; }
    // Keeps the buffers; AllocateBuffer makes them fit the new channel count.
    void SetStreamFormat(const AuStreamFormat& format) { format_ = format; }

    bool WillAllocateBuffer() const { return willAllocate_; }
    void SetWillAllocateBuffer(bool state);
    // One buffer of maxFrames floats per channel (at most kAuMaxBuffersPerList);
    // frees them when the element does not allocate its own.
    void AllocateBuffer(std::uint32_t maxFrames);
    bool HasBuffer() const { return !storage_.empty(); }
    std::uint32_t BufferFrames() const { return bufferFrames_; }

    // Points the buffer list at the element's own buffers, sized for `frames`
    // (at most BufferFrames()), and zeroes them. Null when the element has no
    // buffers of its own or frames exceeds them. Never allocates.
    AuBufferList* PrepareBuffer(std::uint32_t frames);
    AuBufferList& GetBufferList() { return bufferList_; }
    // The prepared buffer of a channel; null beyond the list.
    float* GetChannelData(std::uint32_t channel);

    // Inputs only: the connection that feeds the element (no source unit: none).
    const AuConnection& GetConnection() const { return connection_; }
    void SetConnection(const AuConnection& connection) { connection_ = connection; }

private:
    AuStreamFormat format_;
    bool willAllocate_ = true;
    std::vector<float> storage_;
    std::uint32_t bufferFrames_ = 0;
    AuBufferList bufferList_;
    AuConnection connection_;
};

// The elements of one scope, indexed from 0.
class AUScope {
public:
    AUScope(AuScopeId id, bool ioElements) : id_(id), io_(ioElements) {}

    AuScopeId GetScope() const { return id_; }
    std::uint32_t GetNumberOfElements() const { return static_cast<std::uint32_t>(elements_.size()); }
    // Adds elements (in a fresh format) or removes them from the end.
    void SetNumberOfElements(std::uint32_t count, const AuStreamFormat& format = AuStreamFormat());
    // Null when missing.
    AUElement* GetElement(AuElementIndex index) const;
    // Null when missing or not an input or output element.
    AUIOElement* GetIOElement(AuElementIndex index) const;
    bool HoldsIOElements() const { return io_; }

private:
    AuScopeId id_;
    bool io_;
    std::vector<std::unique_ptr<AUElement>> elements_;
};

class AUBase {
public:
    AUBase(AuComponentInstance instance, std::uint32_t numInputs, std::uint32_t numOutputs,
           std::uint32_t numGroups = 0);
    virtual ~AUBase();
    AUBase(const AUBase&) = delete;
    AUBase& operator=(const AUBase&) = delete;

    // Made right after construction by the component entry: creates the scopes'
    // elements with the counts given to the constructor.
    virtual void PostConstructor();
    // Right before destruction: Cleanup when initialised.
    virtual void PreDestructor();

    AuComponentInstance GetComponentInstance() const { return instance_; }
    const AuComponentDescription& GetComponentDescription() const;

    // ---- the host's calls; each hands over to the virtual operations below
    // Initialize (once; again only after DoCleanup); the unit counts as
    // initialised only when it answers 0. Elements have their buffers from the
    // moment they are made, so rendering never waits for them.
    OSStatus DoInitialize();
    void DoCleanup();
    OSStatus DoReset(std::uint32_t scope, AuElementIndex element);
    bool IsInitialized() const { return initialized_; }

    // Sizes are checked: a get needs *ioSize at least the property's size and
    // answers the size written; a set passes the size on.
    OSStatus DispatchGetPropertyInfo(AuPropertyId id, std::uint32_t scope, AuElementIndex element,
                                     std::uint32_t* outSize, bool* outWritable);
    OSStatus DispatchGetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element, void* data,
                                 std::uint32_t* ioSize);
    OSStatus DispatchSetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element,
                                 const void* data, std::uint32_t size);

    // Renders output element `bus` for the time stamp into ioData: Render runs
    // once per new sample time; ioData's buffers receive the element's samples
    // (buffers with null data are pointed at the element's own). Before
    // initialisation ioData is silenced and Render's answer returned.
    OSStatus DoRender(std::uint32_t* ioFlags, const AuTimeStamp& timeStamp, std::uint32_t bus,
                      std::uint32_t frames, AuBufferList* ioData);

    // ---- operations a unit overrides
    virtual OSStatus Initialize() { return kAuNoErr; }
    virtual void Cleanup() {}
    virtual OSStatus Reset(std::uint32_t scope, AuElementIndex element);
    virtual std::uint32_t Version() { return 0x10000; }

    virtual OSStatus GetPropertyInfo(AuPropertyId id, std::uint32_t scope, AuElementIndex element,
                                     std::uint32_t* outSize, bool* outWritable);
    virtual OSStatus GetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element, void* data);
    virtual OSStatus SetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element, const void* data,
                                 std::uint32_t size);

    // Parameters kept in the elements: kAuErrInvalidScope / kAuErrInvalidElement
    // for a scope or element that does not exist, kAuErrInvalidParameter for an
    // id the element does not hold.
    virtual OSStatus GetParameter(AuParameterId id, std::uint32_t scope, AuElementIndex element, float* value);
    virtual OSStatus SetParameter(AuParameterId id, std::uint32_t scope, AuElementIndex element, float value,
                                  std::uint32_t bufferOffsetInFrames);
    // Writes at most `capacity` ids (ids may be null to count) and answers the
    // count through outCount.
    virtual OSStatus GetParameterList(std::uint32_t scope, AuParameterId* ids, std::uint32_t capacity,
                                      std::uint32_t* outCount);
    virtual OSStatus GetParameterInfo(std::uint32_t scope, AuParameterId id, AuParameterInfo* info);

    virtual OSStatus NewFactoryPresetSet(const AuPreset& preset);
    // The class-info state: "version", "type", "subtype", "manufacturer", "data"
    // (the global parameters) and "name". Null: kAuErrInvalidParameter.
    virtual OSStatus SaveState(AuStateDictionary* outState);
    virtual OSStatus RestoreState(const AuStateDictionary* state);

    virtual double GetLatency() { return 0.0; }
    virtual double GetTailTime() { return 0.0; }
    virtual bool StreamFormatWritable(std::uint32_t scope, AuElementIndex element);
    // Answers how many configurations *outInfo points to (0: any).
    virtual std::uint32_t SupportedNumChannels(const AuChannelInfo** outInfo);
    virtual bool CanScheduleParameters() const { return false; }
    virtual OSStatus ChangeStreamFormat(std::uint32_t scope, AuElementIndex element, const AuStreamFormat& oldFormat,
                                        const AuStreamFormat& newFormat);
    virtual OSStatus SetConnection(const AuConnection& connection);

    // The unit renders every output element for the time stamp into their own
    // buffers (the base renders silence).
    virtual OSStatus Render(std::uint32_t* ioFlags, const AuTimeStamp& timeStamp, std::uint32_t frames);

    // ---- services for units
    AUScope& GetScope(std::uint32_t scope);          // the scope must exist
    AUScope* FindScope(std::uint32_t scope);         // null when not
    AUScope& Globals() { return scopes_[kAuScopeGlobal]; }
    AUScope& Inputs() { return scopes_[kAuScopeInput]; }
    AUScope& Outputs() { return scopes_[kAuScopeOutput]; }
    AUScope& Groups() { return scopes_[kAuScopeGroup]; }
    AUIOElement* GetOutput(AuElementIndex index) { return Outputs().GetIOElement(index); }
    AUIOElement* GetInput(AuElementIndex index) { return Inputs().GetIOElement(index); }
    AUElement* GetElement(std::uint32_t scope, AuElementIndex element);
    // Sets a scope's element count; new input and output elements get their buffers at once.
    OSStatus SetNumberOfElements(std::uint32_t scope, std::uint32_t count);

    std::uint32_t GetMaxFramesPerSlice() const { return maxFramesPerSlice_; }
    // The elements' buffers are made again for the new size (not while rendering).
    void SetMaxFramesPerSlice(std::uint32_t frames);
    bool IsOfflineRender() const { return offlineRender_ != 0; }

    // The host's callbacks: kAuErrNoHostCallback when the host gave none, else the callback's status.
    void SetHostCallbacks(const AuHostCallbackInfo& callbacks) { hostCallbacks_ = callbacks; }
    const AuHostCallbackInfo& GetHostCallbacks() const { return hostCallbacks_; }
    OSStatus CallHostBeatAndTempo(double* currentBeat, double* currentTempo);
    OSStatus CallHostMusicalTimeLocation(std::uint32_t* deltaSampleOffsetToNextBeat, float* timeSigNumerator,
                                         std::uint32_t* timeSigDenominator, double* currentMeasureDownBeat);
    OSStatus CallHostTransportState(bool* isPlaying, bool* transportStateChanged, double* currentSampleInTimeLine,
                                    bool* isCycling, double* cycleStartBeat, double* cycleEndBeat);

    // Listeners hear parameter events and property changes, on the sending
    // thread, without a lock (at most kMaxListeners; false when full). Remove a
    // listener only while no notification can be running.
    bool AddEventListener(AuEventListener* listener);
    void RemoveEventListener(AuEventListener* listener);
    void NotifyListeners(const AuEvent& event);
    // Tells the listeners that a property changed.
    void PropertyChanged(AuPropertyId id, std::uint32_t scope, AuElementIndex element);

    // The preset the unit last took ("Untitled" at first).
    const std::string& GetPresetName() const { return presetName_; }
    std::int32_t GetPresetNumber() const { return presetNumber_; }

private:
    void ReallocateBuffers();
    // The element, or kAuErrInvalidScope / kAuErrInvalidElement.
    OSStatus FindElement(std::uint32_t scope, AuElementIndex element, AUElement** out);
    // The input or output element, or kAuErrInvalidScope / kAuErrInvalidElement.
    OSStatus FindIOElement(std::uint32_t scope, AuElementIndex element, AUIOElement** out);
    // Every id of the scope's parameter list.
    OSStatus ParameterIds(std::uint32_t scope, std::vector<AuParameterId>* ids);

    AuComponentInstance instance_;
    std::uint32_t initialCounts_[kAuScopeCount];
    AUScope scopes_[kAuScopeCount];
    bool initialized_ = false;
    std::uint32_t maxFramesPerSlice_ = 1024;
    std::uint32_t offlineRender_ = 0;
    AuHostCallbackInfo hostCallbacks_;
    double lastRenderSampleTime_ = -1.0;
    bool renderedOnce_ = false;
    static constexpr int kMaxListeners = 8;
    std::atomic<AuEventListener*> listeners_[kMaxListeners] = {};
    std::string presetName_ = "Untitled";
    std::int32_t presetNumber_ = -1;
};

// The MIDI entry of a unit: the host's call is split into status and channel.
class AUMIDIBase {
public:
    virtual ~AUMIDIBase() = default;

    // status is the high nibble (0x80..0xF0), channel the low nibble.
    virtual OSStatus HandleMidiEvent(std::uint8_t status, std::uint8_t channel, std::uint8_t data1,
                                     std::uint8_t data2, std::uint32_t startFrame);
    virtual OSStatus HandleSysEx(const std::uint8_t* data, std::uint32_t length);

    // The host's calls.
    OSStatus MIDIEvent(std::uint32_t status, std::uint32_t data1, std::uint32_t data2, std::uint32_t offsetSampleFrame);
    OSStatus SysEx(const std::uint8_t* data, std::uint32_t length);
};

// An instrument: a unit with MIDI and the note-instance interface.
class MusicDeviceBase : public AUBase, public AUMIDIBase {
public:
    MusicDeviceBase(AuComponentInstance instance, std::uint32_t numInputs, std::uint32_t numOutputs,
                    std::uint32_t numGroups = 1);

    virtual OSStatus StartNote(std::uint32_t instrument, std::uint32_t groupId, std::uint32_t* outNoteInstanceId,
                               std::uint32_t offsetSampleFrame, const AuNoteParams& params);
    virtual OSStatus StopNote(std::uint32_t groupId, std::uint32_t noteInstanceId, std::uint32_t offsetSampleFrame);
    virtual OSStatus PrepareInstrument(std::uint32_t instrument);
    virtual OSStatus ReleaseInstrument(std::uint32_t instrument);

    // Instruments answer the instrument count (0) themselves.
    OSStatus GetPropertyInfo(AuPropertyId id, std::uint32_t scope, AuElementIndex element, std::uint32_t* outSize,
                             bool* outWritable) override;
    OSStatus GetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element, void* data) override;
    OSStatus SetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element, const void* data,
                         std::uint32_t size) override;
};
