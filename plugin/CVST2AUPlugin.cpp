/*
 * Presents a VST plug-in as an Audio Unit instrument by being both at once: one object is the unit
 * the host calls and the plug-in those calls drive. Host calls for parameters, state, formats and
 * rendering become VST calls on the same object, and the plug-in's own requests come back through
 * routeHostRequest to answerHostRequest. Initialize opens the plug-in and builds the channel
 * arrays that Render fills; until then Render and the MIDI handlers return success and do nothing.
 * MIDI waits in a queue that Render drains before it asks for audio. The time stamp Render stores
 * and the unit's sample rate feed the time record the plug-in asks for.
 */
#include "CVST2AUPlugin.h"

#include "DadudOzuduv.h"
#include "DiagnosticsLog.h"
#include "RunLoop.h"
#include "WellKnownFolders.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <sys/stat.h>

namespace {

// The unit whose own automation report runs on this thread: its SetParameter
// is the echo of a value the plug-in already holds. Kept per thread, so that a
// host setting the same parameter on another thread meanwhile is not ignored.
thread_local const CVST2AUPlugin* tReportingUnit = nullptr;

// The two sets differ by the tempo flag: the musical time callback supplies no tempo. Both are
// ORed into the record, so a tempo flag set by the beat callback survives the second set.
constexpr std::uint32_t kTimeRecordBeatFlags = kVstTimeSigValid | kVstBarsValid | kVstTempoValid | kVstPpqPosValid;
constexpr std::uint32_t kTimeRecordMeasureFlags = kVstTimeSigValid | kVstBarsValid | kVstPpqPosValid;

// A double cut to int, 0 when it is no number or lies outside int's range.
std::int32_t toInt(double value)
{
    // Written as a negated range test so that NaN, which fails every comparison, also ends at 0.
    // Casting an out-of-range double to int is undefined, so the test has to come first. The
    // bounds are exclusive: 2147483647.5 passes and becomes 2147483647, while exactly
    // -2147483648.0 gives 0.
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return 0;
    // The cast cuts toward zero, so -0.5 becomes 0 and not -1; timeRecord shifts its values before
    // calling where it needs rounding down.
    return static_cast<std::int32_t>(value);
}

// An unsigned count as the plug-in's signed fields hold it, cut at their top.
std::int32_t fitInt32(std::uint32_t value)
{
    // Without the cap, a large count would turn negative in a signed field: 3000000000 becomes
    // 2147483647 here.
    const auto top = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(value > top ? top : value);
}

// Shared by both entry points at the end of the file, so either way in builds the same kind of
// unit.
AUBase* makeUnit(AuComponentInstance instance) { return new CVST2AUPlugin(instance); }

} // namespace

// ---------------------------------------------------------------------------
// Description and construction

VstIntPtr CVST2AUPlugin::answerZero(AEffect*, std::int32_t, std::int32_t, VstIntPtr, void*, float) { return 0; }

// Reads the plug-in's fixed facts from a throwaway instance, so the constructor can hand the input
// count to MusicDeviceBase without consulting its own effect record.
const VstPluginDescription& CVST2AUPlugin::description()
{
    // A function-local static: the probe is built on the first call, one thread at a time, and
    // later calls return the stored result.
    static const VstPluginDescription made = [] {
        // The probe runs its constructor in full but is never resumed, so it
        // makes no master.
        VexoPlugin probe(&CVST2AUPlugin::answerZero);
        // The effect record belongs to the probe, which is destroyed when this lambda returns, so
        // the values are copied out and no pointer is kept.
        const AEffect* effect = probe.getAeffect();
        VstPluginDescription d;
        d.inputs = effect->numInputs;
        d.outputs = effect->numOutputs;
        d.parameters = effect->numParams;
        d.programs = effect->numPrograms;
        d.uniqueId = effect->uniqueID;
        d.replacing = (effect->flags & kVstFlagCanReplacing) != 0;
        d.programChunks = (effect->flags & kVstFlagProgramChunks) != 0;
        return d;
    }();
    return made;
}

// Both event lists get the same capacities because queue_ is drained into processing_ at each
// render. The plug-in base starts with a callback that answers 0, so requests made while it is
// being constructed do not reach a half-built unit.
CVST2AUPlugin::CVST2AUPlugin(AuComponentInstance instance)
    : MusicDeviceBase(instance, static_cast<std::uint32_t>(description().inputs), 1, 1),
      VexoPlugin(&CVST2AUPlugin::answerZero),
      queue_(kEventCapacity, kSysExBytes),
      processing_(kEventCapacity, kSysExBytes)
{
    // Made with the answer-0 callback like the probe; from here on the
    // plug-in's host requests reach this object.
    host_ = &CVST2AUPlugin::routeHostRequest;
    // Matches the single configuration SupportedNumChannels offers, no inputs and two outputs.
    setNumOutputs(2);
}

CVST2AUPlugin::~CVST2AUPlugin()
{
    // Runs while host_ still routes here, so whatever the plug-in asks while closing gets this
    // unit's answers.
    Cleanup();
    // The plug-in's destructor (editor, then master) may still ask its host;
    // this object's answers are gone by then.
    host_ = &CVST2AUPlugin::answerZero;
}

// Static because the VST callback is a plain function pointer; it finds the unit again from the
// effect record. The cast goes through VexoPlugin since the unit has several bases and the pointer
// may need adjusting at each step.
VstIntPtr CVST2AUPlugin::routeHostRequest(AEffect* effect, std::int32_t request, std::int32_t index,
                                          VstIntPtr value, void* pointer, float number)
{
    // Only a unit installs this callback, so the effect's object is one.
    auto* unit = static_cast<CVST2AUPlugin*>(static_cast<VexoPlugin*>(AudioEffectX::fromEffect(effect)));
    // A null object stays null through both casts, so a record without one gets 0.
    return unit ? unit->answerHostRequest(request, index, value, pointer, number) : 0;
}

// ---------------------------------------------------------------------------
// Life cycle

OSStatus CVST2AUPlugin::Initialize()
{
    // A repeated call changes nothing. The acquire pairs with the release store at the end of the
    // set-up, so a thread that sees true also sees the finished arrays.
    if (initialised_.load(std::memory_order_acquire))
        return kAuNoErr;
    try {
        open();
        const VstPluginDescription& d = description();
        // Negative counts are taken as 0, which lets later code cast them to unsigned sizes.
        inputCount_ = d.inputs > 0 ? d.inputs : 0;
        outputCount_ = d.outputs > 0 ? d.outputs : 0;
        if (inputCount_ > 0) {
            // The trailing parentheses zero the array, so each input pointer starts null. With no
            // inputs both arrays stay unallocated, which is why isInputConnected also tests the
            // array itself.
            inputs_.reset(new float*[static_cast<std::size_t>(inputCount_)]());
            inputConnected_.reset(new unsigned char[static_cast<std::size_t>(inputCount_)]());
        }
        // Holds at least one slot, so processReplacing gets a real array even when the plug-in has
        // no outputs.
        outputs_.reset(new float*[static_cast<std::size_t>(outputCount_ > 0 ? outputCount_ : 1)]());
        for (std::int32_t i = 0; i < inputCount_; ++i) {
            // Inputs count as connected from the start, for the plug-in and in the unit's own
            // table alike; SetConnection changes both together later.
            dispatch(kPluginConnectInput, i, 1, nullptr, 0.0f);
            inputConnected_[static_cast<std::size_t>(i)] = 1;
        }
        for (std::int32_t i = 0; i < outputCount_; ++i)
            dispatch(kPluginConnectOutput, i, 1, nullptr, 0.0f);
        resume();
        // Hands the stored rate to the plug-in and works out latency_ and tailTime_ from it.
        changeSampleRate(sampleRate_);
        // The timer runs from here on, but fxIdle is not called until the plug-in has asked for
        // idle time, which sets idleEnabled_. The lambda holds a bare this, so the timer must be
        // stopped before the object goes.
        idleTimer_ = std::make_unique<AuIdleTimer>(RunLoop::currentShared(), 100, 10, [this] {
            if (idleEnabled_.load(std::memory_order_relaxed))
                fxIdle();
        });
        // One output element for each stereo pair: 8 outputs give 4 elements, and an odd last
        // output gets none.
        SetNumberOfElements(kAuScopeOutput, static_cast<std::uint32_t>(outputCount_ / 2));
        // Set last, so Render and the MIDI handlers, which test it first, do not pass before the
        // arrays and connections are ready.
        initialised_.store(true, std::memory_order_release);
    } catch (...) {
        // A unit that could not be set up still answers success; it renders
        // nothing while not initialised.
    }
    return kAuNoErr;
}

void CVST2AUPlugin::Cleanup()
{
    // Done ahead of the initialised check, because a set-up that threw after making the timer
    // leaves the flag false with the timer still running.
    if (idleTimer_) {
        idleTimer_->Invalidate();
        idleTimer_.reset();
    }
    if (!initialised_.load(std::memory_order_acquire))
        return;
    // Lowered before the plug-in closes and the arrays go, so a Render or MIDI call that starts
    // afterwards turns back at its own check.
    initialised_.store(false, std::memory_order_release);
    close();
    inputs_.reset();
    outputs_.reset();
    inputConnected_.reset();
    // With the counts at 0, SetConnection and isInputConnected reject each index by range and do
    // not reach for the released arrays.
    inputCount_ = 0;
    outputCount_ = 0;
}

OSStatus CVST2AUPlugin::Reset(std::uint32_t scope, AuElementIndex element)
{
    resume();
    // Mains off, then on, is the VST way to suspend and resume. The on has to come last, or the
    // plug-in would be left suspended after a reset.
    dispatch(kPluginMainsChanged, 0, 0, nullptr, 0.0f);
    dispatch(kPluginMainsChanged, 0, 1, nullptr, 0.0f);
    return MusicDeviceBase::Reset(scope, element);
}

void CVST2AUPlugin::changeSampleRate(double rate)
{
    // Stored before the plug-in is told, so a sample rate request it makes from inside
    // setSampleRate already gets the new value.
    sampleRate_ = rate;
    setSampleRate(static_cast<float>(rate));
    // The plug-in takes the rate as a float, so the value it holds is read back and the unit
    // reports the same figure.
    sampleRate_ = getSampleRate();
    // Frames turned into seconds: an initial delay of 441 frames at 44100 gives 0.01. A rate of 0
    // gives 0 instead of a division by zero.
    latency_ = sampleRate_ > 0.0 ? effect_.initialDelay / sampleRate_ : 0.0;
    tailTime_ = sampleRate_ > 0.0 ? getTailSize() / sampleRate_ : 0.0;
}

// ---------------------------------------------------------------------------
// Parameters

OSStatus CVST2AUPlugin::GetParameter(AuParameterId id, std::uint32_t scope, AuElementIndex element, float* value)
{
    // The plug-in's parameters live in the global scope, element 0; other addresses belong to the
    // base class.
    if (scope != kAuScopeGlobal || element != 0)
        return MusicDeviceBase::GetParameter(id, scope, element, value);
    // Unit parameter ids are the plug-in's indices unchanged, so this range check also guards the
    // cast to a signed index below.
    if (id >= kParameterCount)
        return kAuErrInvalidPropertyValue;
    if (value == nullptr)
        return kAuErrInvalidParameter;
    *value = getParameter(static_cast<std::int32_t>(id));
    return kAuNoErr;
}

OSStatus CVST2AUPlugin::SetParameter(AuParameterId id, std::uint32_t scope, AuElementIndex element, float value,
                                     std::uint32_t bufferOffsetInFrames)
{
    if (scope != kAuScopeGlobal || element != 0)
        return MusicDeviceBase::SetParameter(id, scope, element, value, bufferOffsetInFrames);
    if (id >= kParameterCount)
        return kAuErrInvalidPropertyValue;
    // Success is still answered, since the value is already in place; passing it on would set the
    // plug-in again from inside its own report.
    if (tReportingUnit == this)
        return kAuNoErr;
    // The frame offset is not passed on: a global parameter changes at once, not at a point inside
    // the block.
    setParameter(static_cast<std::int32_t>(id), value);
    return kAuNoErr;
}

OSStatus CVST2AUPlugin::GetParameterList(std::uint32_t scope, AuParameterId* ids, std::uint32_t capacity,
                                         std::uint32_t* outCount)
{
    if (scope != kAuScopeGlobal)
        return MusicDeviceBase::GetParameterList(scope, ids, capacity, outCount);
    // A null list asks how many ids there are and gets the full count. With a list, the count is
    // what was written: a capacity of 4 with more parameters than that stores 0, 1, 2, 3 and
    // reports 4.
    std::uint32_t written = 0;
    if (ids != nullptr)
        for (; written < capacity && written < kParameterCount; ++written)
            ids[written] = written;
    if (outCount != nullptr)
        *outCount = ids != nullptr ? written : kParameterCount;
    return kAuNoErr;
}

OSStatus CVST2AUPlugin::GetParameterInfo(std::uint32_t scope, AuParameterId id, AuParameterInfo* info)
{
    if (scope != kAuScopeGlobal)
        return MusicDeviceBase::GetParameterInfo(scope, id, info);
    if (id >= kParameterCount)
        return kAuErrInvalidPropertyValue;
    if (info == nullptr)
        return kAuErrInvalidParameter;
    // The plug-in writes names of at most 32 bytes; the room is generous.
    char name[256] = {};
    getParameterName(static_cast<std::int32_t>(id), name);
    // Bounded by the host's field, which may be shorter than the local buffer.
    copyTextForHost(info->name, name, static_cast<int>(sizeof info->name));
    info->unit = kAuParameterUnitGeneric;
    // VST parameters run from 0 to 1, so each one shows that range and a generic unit.
    info->minValue = 0.0f;
    info->maxValue = 1.0f;
    info->defaultValue = 0.0f;
    info->flags = kParameterFlags;
    return kAuNoErr;
}

void CVST2AUPlugin::setParameterAutomated(std::int32_t index, float value)
{
    // The change goes through the system's parameter call, so the host's listeners hear of it and
    // can record it. No listener is named as the sender, so none is left out. The call comes back
    // to SetParameter, which is why reportAutomation wraps it.
    AuParameterRef parameter;
    parameter.unit = this;
    parameter.parameterId = static_cast<AuParameterId>(index);
    AUParameterSet(nullptr, nullptr, &parameter, value, 0);
}

void CVST2AUPlugin::reportAutomation(std::int32_t index, float value)
{
    // The former mark is kept and put back, so a report nested inside another unit's report on the
    // same thread leaves the outer unit still marked.
    const CVST2AUPlugin* outer = tReportingUnit;
    tReportingUnit = this;
    setParameterAutomated(index, value);
    tReportingUnit = outer;
}

void CVST2AUPlugin::notifyGesture(std::int32_t index, AuEventKind kind)
{
    // Tells listeners that a parameter is being grabbed or let go. The plug-in's begin and end
    // requests both end here and differ in the event kind alone.
    AuEvent event;
    event.kind = kind;
    event.parameter.unit = this;
    event.parameter.parameterId = static_cast<AuParameterId>(index);
    AUEventListenerNotify(nullptr, nullptr, &event);
}

// ---------------------------------------------------------------------------
// Programs and state

void CVST2AUPlugin::selectProgram(std::int32_t program)
{
    logMessage("CV2P:setProgram %d", program);
    // The master's own names: the plug-in's name call would make the master,
    // and this runs while the master is being made (its first program).
    char name[512] = {};
    // With no master yet, the name stays empty and the log lines are still written.
    if (DadudOzuduv* engine = master())
        engine->getProgramNameIndexed(0, program, name);
    logMessage("CV2P:setProgram pName=%s", name);
    logMessage("CV2P:setProgram after CSCCS");
    logMessage("CV2P:setProgram after VSDC:setProg");
}

OSStatus CVST2AUPlugin::NewFactoryPresetSet(const AuPreset& preset)
{
    selectProgram(preset.presetNumber);
    return kAuNoErr;
}

OSStatus CVST2AUPlugin::SaveState(AuStateDictionary* outState)
{
    // Comes before the argument check, so even a call with a null pointer leaves the unit
    // initialised.
    DoInitialize();
    if (outState == nullptr)
        return kAuErrInvalidParameter;
    // The result is dropped; the call is made for its effect, before the chunk is read.
    getEngine();
    const OSStatus status = MusicDeviceBase::SaveState(outState);
    if (status != kAuNoErr)
        return status;
    void* data = nullptr;
    // False asks for the whole bank rather than one program, so the single key data0 covers all
    // programs. An empty chunk adds no key, and the save still succeeds with what the base class
    // wrote.
    const std::int32_t size = getChunk(&data, false);
    if (size > 0 && data != nullptr)
        outState->setData("data0", data, static_cast<std::size_t>(size));
    return kAuNoErr;
}

OSStatus CVST2AUPlugin::RestoreState(const AuStateDictionary* state)
{
    DoInitialize();
    if (state == nullptr)
        return kAuErrInvalidParameter;
    DadudOzuduv* engine = getEngine();
    restoreBegin();
    // At least 1, so data0 is looked up even without an engine or with an empty bank.
    const int programs = engine && engine->getProgramCount() > 1 ? engine->getProgramCount() : 1;
    // Looks for the first key that holds bytes and stops there: with data0 missing or empty and
    // data1 filled, data1 is loaded. When no key holds any, the plug-in's state stays as it was
    // and the answer is still success.
    for (int i = 0; i < programs; ++i) {
        selectProgram(i);
        char key[16];
        // The counter is never negative, so the longest key is 4 letters, 10 digits and the
        // terminator, 15 bytes of the 16.
        std::snprintf(key, sizeof key, "data%d", i);
        const AuStateDictionary::Value* value = state->find(key);
        if (value == nullptr)
            continue;
        if (value->kind != AuStateDictionary::Kind::Data)
            return kAuErrGeneric;
        if (value->bytes.empty())
            continue;
        // A chunk longer than the plug-in's size word can say is no chunk of ours.
        if (value->bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            return kAuErrGeneric;
        // The cast drops const because setChunk takes a plain pointer. False marks the bytes as a
        // whole bank, matching what SaveState asks for.
        setChunk(const_cast<std::uint8_t*>(value->bytes.data()), static_cast<std::int32_t>(value->bytes.size()),
                 false);
        break;
    }
    restoreEnd();
    return kAuNoErr;
}

// ---------------------------------------------------------------------------
// Formats and connections

std::uint32_t CVST2AUPlugin::SupportedNumChannels(const AuChannelInfo** outInfo)
{
    // No input channels, two output channels. Static because the host receives a pointer to it
    // that must outlive the call; the return value is the number of entries.
    static const AuChannelInfo kConfigurations[] = {{0, 2}};
    if (outInfo != nullptr)
        *outInfo = kConfigurations;
    return 1;
}

OSStatus CVST2AUPlugin::ChangeStreamFormat(std::uint32_t scope, AuElementIndex element,
                                           const AuStreamFormat& oldFormat, const AuStreamFormat& newFormat)
{
    // Just the fields that differ reach the plug-in, so a channel change alone does not set its
    // rate again.
    if (newFormat.sampleRate != oldFormat.sampleRate)
        changeSampleRate(newFormat.sampleRate);
    if (newFormat.channelsPerFrame != oldFormat.channelsPerFrame)
        setNumOutputs(static_cast<std::int32_t>(newFormat.channelsPerFrame));
    return MusicDeviceBase::ChangeStreamFormat(scope, element, oldFormat, newFormat);
}

OSStatus CVST2AUPlugin::SetConnection(const AuConnection& connection)
{
    // An input number beyond the plug-in's inputs counts as not connected.
    const std::uint32_t input = connection.destInputNumber;
    // inputCount_ is never negative, so the unsigned comparison holds. Before Initialize and after
    // Cleanup it should be 0, and the connection then goes straight to the base class.
    if (input < static_cast<std::uint32_t>(inputCount_) && inputConnected_) {
        const bool connected = connection.sourceUnit != nullptr;
        // A null source unit is how the host removes a connection. The table and the plug-in are
        // updated together, so a later pin question gets the same answer.
        inputConnected_[input] = connected ? 1 : 0;
        dispatch(kPluginConnectInput, static_cast<std::int32_t>(input), connected ? 1 : 0, nullptr, 0.0f);
    }
    return MusicDeviceBase::SetConnection(connection);
}

bool CVST2AUPlugin::isInputConnected(std::int32_t index) const
{
    // The index comes straight from the plug-in's request, so both ends of the range are tested
    // before the table is read.
    return index >= 0 && index < inputCount_ && inputConnected_ && inputConnected_[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------
// MIDI

OSStatus CVST2AUPlugin::HandleMidiEvent(std::uint8_t status, std::uint8_t channel, std::uint8_t data1,
                                        std::uint8_t data2, std::uint32_t startFrame)
{
    // Events that arrive before the set-up are dropped with success, not kept for later.
    if (!initialised_.load(std::memory_order_acquire))
        return kAuNoErr;
    VstMidiEvent event;
    // Zeroes the fields not set below, so the plug-in reads no stray stack bytes.
    std::memset(&event, 0, sizeof event);
    event.type = kVstMidiEventType;
    event.byteSize = 24;
    event.deltaFrames = fitInt32(startFrame);
    // The host passes the two halves of the status byte apart: 0x90 with channel 2 becomes 0x92.
    event.midiData[0] = static_cast<char>(status | channel);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    event.noteOffVelocity = 64;
    // Waits here until the next Render hands it over; deltaFrames then counts from the start of
    // that block.
    queue_.push(event);
    return kAuNoErr;
}

OSStatus CVST2AUPlugin::HandleSysEx(const std::uint8_t* data, std::uint32_t length)
{
    if (!initialised_.load(std::memory_order_acquire))
        return kAuNoErr;
    VstSysExEventRecord event;
    std::memset(&event, 0, sizeof event);
    event.type = kVstSysExEventType;
    event.byteSize = 48;
    event.dumpBytes = fitInt32(length);
    // The queue copies the bytes: the host's buffer may go when this returns.
    event.sysexDump = const_cast<char*>(reinterpret_cast<const char*>(data));
    queue_.push(event);
    return kAuNoErr;
}

// ---------------------------------------------------------------------------
// Render

OSStatus CVST2AUPlugin::Render(std::uint32_t*, const AuTimeStamp& timeStamp, std::uint32_t frames)
{
    if (!initialised_.load(std::memory_order_acquire))
        return kAuNoErr;
    // Only what came since the last render: an empty list when nothing did.
    queue_.drainInto(processing_);
    // Handed over before processReplacing, so the plug-in knows the notes of a block before it
    // plays it. The list lives in processing_, apart from queue_, which takes new events.
    processEvents(processing_.events());
    // Kept for timeRecord, which the plug-in may ask for while it processes this block.
    renderTimeStamp_ = timeStamp;
    // Each block starts from one pair; the loop below raises the count for each further pair that
    // has an element of its own.
    setNumOutputs(2);

    AUScope& outputs = Outputs();
    const std::uint32_t elements = outputs.GetNumberOfElements();
    const std::int32_t pairs = outputCount_ / 2;
    // Every pair plays into element 0 at least; without it there is nowhere to play.
    if (elements == 0 || pairs == 0)
        return kAuErrInvalidElement;
    for (std::uint32_t i = 0; i < elements && static_cast<std::int32_t>(i) < pairs; ++i) {
        AUIOElement* element = outputs.GetIOElement(i);
        if (element == nullptr)
            return kAuErrInvalidElement;
        // These checks run for each element before the plug-in is called, so a bad buffer or too
        // long a block ends the render with an error and no audio is written past a buffer.
        if (!element->WillAllocateBuffer())
            return kAuErrInvalidPropertyValue;
        if (frames > element->BufferFrames())
            return kAuErrTooManyFramesToProcess;
        AuBufferList* list = element->PrepareBuffer(frames);
        float* left = element->GetChannelData(0);
        float* right = element->GetChannelData(1);
        if (list == nullptr || left == nullptr || right == nullptr)
            return kAuErrInvalidPropertyValue;
        // Element i feeds the channels 2i and 2i + 1, so element 1 fills slots 2 and 3.
        outputs_[2 * i] = left;
        outputs_[2 * i + 1] = right;
        if (i == 0) {
            // Pairs without an element of their own play into the first.
            for (std::int32_t pair = 1; pair < pairs; ++pair) {
                outputs_[2 * pair] = left;
                outputs_[2 * pair + 1] = right;
            }
        } else {
            // Pairs play in order, so the count is that of the highest pair reached: i = 2 gives
            // 6.
            setNumOutputs(static_cast<std::int32_t>(2 * i + 2));
        }
    }
    processReplacing(inputs_.get(), outputs_.get(), static_cast<std::int32_t>(frames));
    return kAuNoErr;
}

// ---------------------------------------------------------------------------
// Properties

OSStatus CVST2AUPlugin::GetPropertyInfo(AuPropertyId id, std::uint32_t scope, AuElementIndex element,
                                        std::uint32_t* outSize, bool* outWritable)
{
    std::uint32_t size = 0;
    bool writable = false;
    switch (id) {
    case kAuPropertySampleRate:
        size = sizeof(double);
        writable = true;
        break;
    case kAuPropertyMaximumFramesPerSlice:
    case kAuPropertyInstrumentCount:
        size = sizeof(std::uint32_t);
        break;
    case kAuPropertyOlderViewComponents:
        // Success with a size of 0, though GetProperty refuses the same id.
        break;
    case kAuPropertyBypass:
    case kAuPropertyRenderQuality:
        size = sizeof(std::uint32_t);
        writable = true;
        break;
    case kAuPropertyHostCallbacks:
        size = sizeof(AuHostCallbackInfo);
        writable = true;
        break;
    case kAuPropertyCocoaUI:
        size = sizeof(AuCocoaViewInfo);
        break;
    case kAuPropertyDependentParameters:
        // Logic is told the property does not exist; GetProperty makes the same test, so the two
        // answers agree.
        if (isLogicHost())
            return kAuErrInvalidProperty;
        size = sizeof(AuDependentParameter);
        break;
    case kPropertyPluginAddress:
        size = sizeof(CVST2AUPlugin*);
        break;
    default:
        return MusicDeviceBase::GetPropertyInfo(id, scope, element, outSize, outWritable);
    }
    // Either result pointer may be null when the host wants just one of them.
    if (outSize != nullptr)
        *outSize = size;
    if (outWritable != nullptr)
        *outWritable = writable;
    return kAuNoErr;
}


std::string CVST2AUPlugin::viewBundleFolder()
{
    char folder[4096];
    // A failed lookup gives an empty string, which GetProperty turns into a file-not-found answer.
    return bundleResourcesPath(folder, sizeof folder) ? std::string(folder) : std::string();
}

OSStatus CVST2AUPlugin::GetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element, void* data)
{
    switch (id) {
    case kAuPropertySampleRate:
        return copyOut(data, sampleRate_);
    case kAuPropertyMaximumFramesPerSlice:
        return copyOut(data, GetMaxFramesPerSlice());
    case kAuPropertyOlderViewComponents:
        return kAuErrInvalidProperty;
    case kAuPropertyBypass:
        return copyOut(data, bypass_);
    case kAuPropertyRenderQuality:
        return copyOut(data, renderQuality_);
    case kAuPropertyCocoaUI: {
        const std::string folder = viewBundleFolder();
        if (folder.empty())
            return kAuErrFileNotFound;
        const std::string bundle = folder + "/CocoaUI.bundle";
        struct stat info;
        // The path must exist and be a directory, as a bundle is; otherwise the host is told there
        // is no view.
        if (::stat(bundle.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return kAuErrFileNotFound;
        // The answer carries a bare pointer to this text, so the path is kept in the object and
        // not in a local. The next query replaces it.
        viewBundle_ = bundle;
        AuCocoaViewInfo view{viewBundle_.c_str(), kViewFactoryClass};
        return copyOut(data, view);
    }
    case kAuPropertyDependentParameters: {
        if (isLogicHost())
            return kAuErrInvalidProperty;
        // Ids start at 0, so the last one is the count less one.
        AuDependentParameter last{kAuScopeGlobal, kParameterCount - 1};
        return copyOut(data, last);
    }
    case kAuPropertyInstrumentCount:
        // Typed explicitly so that the copy has the size GetPropertyInfo announces.
        return copyOut(data, std::uint32_t{0});
    case kPropertyPluginAddress: {
        CVST2AUPlugin* self = this;
        return copyOut(data, self);
    }
    default:
        return MusicDeviceBase::GetProperty(id, scope, element, data);
    }
}

OSStatus CVST2AUPlugin::SetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element, const void* data,
                                    std::uint32_t size)
{
    switch (id) {
    case kAuPropertySampleRate: {
        double rate = 0.0;
        // The negated test rejects NaN along with zero and negative rates, and isfinite rejects
        // infinity. A refused value leaves the current rate in place.
        if (!copyIn(data, size, &rate) || !(rate > 0.0) || !std::isfinite(rate))
            return kAuErrInvalidPropertyValue;
        changeSampleRate(rate);
        return kAuNoErr;
    }
    case kAuPropertyMaximumFramesPerSlice:
    case kAuPropertyOlderViewComponents:
        return kAuErrPropertyNotWritable;
    case kAuPropertyBypass: {
        std::uint32_t value = 0;
        if (!copyIn(data, size, &value))
            return kAuErrInvalidPropertyValue;
        // The host's number is kept as given for reading back, while the plug-in gets a yes or no:
        // 2 reads back as 2 and switches bypass on.
        bypass_ = value;
        setBypass(value != 0);
        return kAuNoErr;
    }
    case kAuPropertyRenderQuality: {
        std::uint32_t value = 0;
        if (!copyIn(data, size, &value))
            return kAuErrInvalidPropertyValue;
        renderQuality_ = value;
        return kAuNoErr;
    }
    case kAuPropertyOfflineRender: {
        std::uint32_t value = 0;
        if (!copyIn(data, size, &value))
            return kAuErrInvalidPropertyValue;
        // Relaxed order is enough for a single flag that guards no other data. The base class
        // receives the property as well.
        offlineRender_.store(value, std::memory_order_relaxed);
        return MusicDeviceBase::SetProperty(id, scope, element, data, size);
    }
    case kPropertyOpenEditor: {
        // The data is a pointer to the parent view's pointer, so its size is that of a pointer,
        // not of a view.
        void* parent = nullptr;
        if (!copyIn(data, size, &parent))
            return kAuErrInvalidPropertyValue;
        return dispatch(kPluginEditorOpen, 0, 0, parent, 0.0f) != 0 ? kAuNoErr : kAuErrGeneric;
    }
    default:
        return MusicDeviceBase::SetProperty(id, scope, element, data, size);
    }
}

// ---------------------------------------------------------------------------
// The plug-in's host, answered from the unit's side

std::int32_t CVST2AUPlugin::hostCanDo(const char* text)
{
    // Texts are compared exactly, including case. An unknown or null text gets 0, the same answer
    // as a listed refusal. The yes to supplyIdle is backed by the idle timer, the one to
    // sendVstTimeInfo by timeRecord.
    static const struct {
        const char* text;
        std::int32_t answer;
    } kAnswers[] = {
        {"sendVstEvents", 1},       {"sendVstMidiEvent", 1},    {"sendVstTimeInfo", 1},
        {"receiveVstEvents", 0},    {"receiveVstMidiEvent", 0}, {"receiveVstTimeInfo", 0},
        {"reportConnectionChanges", 0}, {"acceptIOChanges", 0}, {"sizeWindow", 0},
        {"asyncProcessing", 0},     {"offline", 0},             {"supplyIdle", 1},
        {"supportShell", 0},
    };
    if (text == nullptr)
        return 0;
    for (const auto& entry : kAnswers)
        if (std::strcmp(text, entry.text) == 0)
            return entry.answer;
    return 0;
}

VstTimeInfo* CVST2AUPlugin::timeRecord()
{
    // Without a valid sample time there is no position to report, and the plug-in gets a null
    // record. Otherwise the pointer leads to a member that the next request overwrites.
    if ((renderTimeStamp_.flags & kAuTimeStampSampleTimeValid) == 0)
        return nullptr;
    // Fields no callback sets stay 0; the rate is always the unit's own.
    std::memset(&timeInfo_, 0, sizeof timeInfo_);
    timeInfo_.sampleRate = sampleRate_;
    VstTimeInfo& t = timeInfo_;

    double beat = 0.0, tempo = 0.0;
    if (CallHostBeatAndTempo(&beat, &tempo) == kAuNoErr) {
        t.tempo = tempo;
        t.ppqPos = beat;
        // Adding 4 before the cut and taking it off afterwards rounds down for beats just below
        // zero as well: -0.5 gives 3 - 4 = -1, where a plain cut would give 0, and 5.3 gives 5.
        t.barStartPos = toInt(beat + 4.0) - 4;
        // The small step back makes a position exactly on a beat count as that beat: 5.0 gives 5
        // and a distance of 0, while 5.3 gives 6.
        const std::int32_t next = toInt(beat - 0.000001 + 1.0);
        // A stopped or broken tempo gives no distance to the next beat.
        if (tempo > 0.0 && std::isfinite(tempo)) {
            const double rate = sampleRate_;
            // Beats become seconds, then samples. At beat 5.5, tempo 120 and rate 44100, the next
            // beat 6 lies at 3 s or 132300 samples and the position at 2.75 s or 121275, so 11025
            // remain.
            const float toNext = static_cast<float>(static_cast<float>(next * 60 / tempo) * rate);
            const float toHere = static_cast<float>(static_cast<float>(beat * 60 / tempo) * rate);
            t.samplesToNextClock = toInt(static_cast<double>(toNext - toHere));
        }
        // Four-four stands in until the musical time callback below gives the real signature.
        t.timeSigNumerator = 4;
        t.timeSigDenominator = 4;
        t.flags |= static_cast<std::int32_t>(kTimeRecordBeatFlags);
    }

    bool playing = false;
    // The other results are not wanted, so null is passed for them; a failed call leaves the
    // playing flag off.
    if (CallHostTransportState(&playing, nullptr, nullptr, nullptr, nullptr, nullptr) == kAuNoErr && playing)
        t.flags |= kVstTransportPlaying;

    std::uint32_t toNextBeat = 0, denominator = 0;
    float numerator = 0.0f;
    double downbeat = 0.0;
    if (CallHostMusicalTimeLocation(&toNextBeat, &numerator, &denominator, &downbeat) == kAuNoErr) {
        // From here the host's own measure data replaces the values estimated from the beat above.
        t.samplesToNextClock = fitInt32(toNextBeat);
        t.timeSigNumerator = toInt(numerator);
        t.timeSigDenominator = fitInt32(denominator);
        t.barStartPos = downbeat;
        // A bar start after the current position cannot be the current bar, so one is worked out
        // from the position instead. With a position of 0, a numerator of 4 and a downbeat of 4,
        // it becomes 4 - 4 = 0.
        if (downbeat > t.ppqPos)
            t.barStartPos = toInt(t.ppqPos + t.timeSigNumerator) - t.timeSigNumerator;
        t.flags |= static_cast<std::int32_t>(kTimeRecordMeasureFlags);
    }
    return &timeInfo_;
}

// Serves the plug-in's requests from the unit's own state or passes them on to the Audio Unit
// host. Pointers travel as integers in the return value, as the VST interface has it.
VstIntPtr CVST2AUPlugin::answerHostRequest(std::int32_t request, std::int32_t index, VstIntPtr value,
                                           void* pointer, float number)
{
    switch (request) {
    case kHostAutomate:
        reportAutomation(index, number);
        return 0;
    case kHostVersion:
        return 10;
    case kHostPinConnected: {
        // The interface answers 0 for a connected pin; value 0 asks about an input.
        const bool connected = value == 0 ? isInputConnected(index) : isOutputConnected(index);
        return connected ? 0 : 1;
    }
    case kHostGetTime:
        return reinterpret_cast<VstIntPtr>(timeRecord());
    case kHostGetCurrentProcessLevel:
        return isProcessLevelOffline() ? kVstProcessLevelOffline : 0;
    case kHostGetSampleRate:
        // The answer is a whole number, so a fractional rate loses its fraction.
        return static_cast<VstIntPtr>(sampleRate_);
    case kHostGetBlockSize:
        return static_cast<VstIntPtr>(GetMaxFramesPerSlice());
    case kHostGetAutomatableParameterCount:
        return 2147483647;
    case kHostGetParameterQuantization:
        return 127;
    case kHostNeedIdle:
        // Opens the gate in the timer's lambda, so fxIdle is called from the next tick on.
        idleEnabled_.store(true, std::memory_order_relaxed);
        return 1;
    case kHostGetVendorString:
        copyTextForHost(static_cast<char*>(pointer), kHostVendor, kVstVendorTextLength);
        return pointer != nullptr ? 1 : 0;
    case kHostGetProductString:
        copyTextForHost(static_cast<char*>(pointer), kHostProduct, kVstProductTextLength);
        return pointer != nullptr ? 1 : 0;
    case kHostCanDo:
        return hostCanDo(static_cast<const char*>(pointer));
    case kHostGetLanguage:
        return 1;
    case kHostUpdateDisplay:
        // Announces that the parameter list changed, so the host can read the names and values
        // again.
        PropertyChanged(kAuPropertyParameterList, kAuScopeGlobal, 0);
        return 1;
    case kHostBeginEdit:
        notifyGesture(index, kAuEventBeginParameterChangeGesture);
        return 1;
    case kHostEndEdit:
        notifyGesture(index, kAuEventEndParameterChangeGesture);
        return 1;
    default:
        // Vendor version, directory, window size, IO changes, events wanted,
        // tempo at a position: 0 (or null).
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Entry points

extern "C" OSStatus CVST2AUPluginEntry(std::int32_t selector, AuComponentInstance instance)
{
    // Selector-driven way in, with C linkage so that the host finds the name unmangled.
    return AuComponentEntry(selector, instance, &makeUnit);
}

// The other way in: it returns an interface table through which the host makes and calls units.
extern "C" AuPlugInInterface* CVST2AUPluginFactory() { return AuMakeFactoryInterface(&makeUnit); }
