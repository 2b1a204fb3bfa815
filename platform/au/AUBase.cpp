/*
 * Implements the base of an audio unit: scopes own elements, elements hold parameter values, and
 * input and output elements also hold a stream format and sample storage. Host requests arrive at
 * the Dispatch methods, pass null and size checks, and reach property switches that derived units
 * can extend. PostConstructor must run before elements are used, DoInitialize before real output,
 * and PreDestructor before destruction. DoRender runs Render once per time slice into the output
 * elements' buffers and copies from there for each bus. The MIDI and instrument classes at the end
 * add message checks and neutral defaults on top.
 */
#include "AUBase.h"

#include "AuComponent.h"

#include <algorithm>
#include <cstring>

// ---- elements ----------------------------------------------------------------

OSStatus AUElement::GetParameter(AuParameterId id, float* value) const
{
    // A linear search over id and value pairs. The value pointer may be null, which turns the call
    // into a pure existence test; HasParameter relies on that.
    for (const auto& parameter : parameters_) {
        if (parameter.first == id) {
            if (value != nullptr)
                *value = parameter.second;
            return kAuNoErr;
        }
    }
    return kAuErrInvalidParameter;
}

// An unknown id is appended, not refused, so this is also how a parameter comes into being on an
// element. The order of first calls becomes the order ParameterIds reports. Appending can move the
// stored pairs, so hold no reference into them across this call.
void AUElement::SetParameter(AuParameterId id, float value)
{
    for (auto& parameter : parameters_) {
        if (parameter.first == id) {
            parameter.second = value;
            return;
        }
    }
    parameters_.emplace_back(id, value);
}

bool AUElement::HasParameter(AuParameterId id) const
{
    return GetParameter(id, nullptr) == kAuNoErr;
}

std::vector<AuParameterId> AUElement::ParameterIds() const
{
    std::vector<AuParameterId> ids;
    ids.reserve(parameters_.size());
    for (const auto& parameter : parameters_)
        ids.push_back(parameter.first);
    return ids;
}

AUIOElement::AUIOElement(const AuStreamFormat& format) : format_(format) {}

// Turning the state off releases the memory at once; swapping with an empty vector gives up the
// capacity, which clear() would keep. Turning it on allocates nothing: storage appears at the next
// AllocateBuffer.
void AUIOElement::SetWillAllocateBuffer(bool state)
{
    willAllocate_ = state;
    if (!state) {
        std::vector<float>().swap(storage_);
        bufferFrames_ = 0;
        bufferList_.numberBuffers = 0;
    }
}

// Lays all channels out in one block, one after the other. With 2 channels and 512 frames the
// block holds 1024 floats, channel 1 starts at float 512, and each buffer spans 2048 bytes.
// Pointers obtained earlier from GetChannelData or the buffer list must be fetched again
// afterwards.
void AUIOElement::AllocateBuffer(std::uint32_t maxFrames)
{
    // Each channel takes one entry of the fixed-size buffer list, so the channel count is capped
    // at the number of entries.
    const std::uint32_t channels = std::min(format_.channelsPerFrame, kAuMaxBuffersPerList);
    if (!willAllocate_ || channels == 0 || maxFrames == 0) {
        std::vector<float>().swap(storage_);
        bufferFrames_ = 0;
        bufferList_.numberBuffers = 0;
        return;
    }
    storage_.assign(static_cast<std::size_t>(channels) * maxFrames, 0.0f);
    bufferFrames_ = maxFrames;
    bufferList_.numberBuffers = channels;
    // Runs over the whole list, not just the channels in use, so that entries left from a wider
    // format do not keep pointers into the old block.
    for (std::uint32_t c = 0; c < kAuMaxBuffersPerList; ++c) {
        AuBuffer& buffer = bufferList_.buffers[c];
        buffer.numberChannels = 1;
        buffer.data = c < channels ? storage_.data() + static_cast<std::size_t>(c) * maxFrames : nullptr;
        buffer.dataByteSize = c < channels ? maxFrames * static_cast<std::uint32_t>(sizeof(float)) : 0;
    }
}

// Readies the buffers for one block and fills them with silence. Returns null when there is no
// storage or when the block is longer than what was allocated, and the caller must treat that as a
// failed render.
AuBufferList* AUIOElement::PrepareBuffer(std::uint32_t frames)
{
    if (storage_.empty() || frames > bufferFrames_)
        return nullptr;
    for (std::uint32_t c = 0; c < bufferList_.numberBuffers; ++c) {
        AuBuffer& buffer = bufferList_.buffers[c];
        // The pointer is set afresh for each block because the list is open to change through
        // GetBufferList. The stride stays bufferFrames_ even for a short block: with 512 frames
        // allocated and 128 requested, channel 1 still starts at float 512 while its byte size
        // drops to 512.
        buffer.data = storage_.data() + static_cast<std::size_t>(c) * bufferFrames_;
        buffer.dataByteSize = frames * static_cast<std::uint32_t>(sizeof(float));
        std::memset(buffer.data, 0, buffer.dataByteSize);
    }
    return &bufferList_;
}

float* AUIOElement::GetChannelData(std::uint32_t channel)
{
    if (channel >= bufferList_.numberBuffers)
        return nullptr;
    return static_cast<float*>(bufferList_.buffers[channel].data);
}

// Shrinking destroys elements from the end, so lower indices keep their meaning. Elements are held
// by pointer, which means growing the list does not move those already there. The format is used
// only where the scope holds input or output elements.
void AUScope::SetNumberOfElements(std::uint32_t count, const AuStreamFormat& format)
{
    while (elements_.size() > count)
        elements_.pop_back();
    while (elements_.size() < count) {
        if (io_)
            elements_.push_back(std::make_unique<AUIOElement>(format));
        else
            elements_.push_back(std::make_unique<AUElement>());
    }
}

AUElement* AUScope::GetElement(AuElementIndex index) const
{
    return index < elements_.size() ? elements_[index].get() : nullptr;
}

// The downcast is valid because SetNumberOfElements fills a scope marked io_ with AUIOElement
// objects; other scopes answer null here. Code that adds elements in another way would have to
// keep that rule.
AUIOElement* AUScope::GetIOElement(AuElementIndex index) const
{
    return io_ ? static_cast<AUIOElement*>(GetElement(index)) : nullptr;
}

// ---- the unit ------------------------------------------------------------------

namespace {

// Has static lifetime so that GetComponentDescription can return a reference even when the unit
// has no instance.
const AuComponentDescription kNoDescription{};

// Emits the highest byte first whatever the machine's own order: the float 1.0, whose bits are
// 0x3F800000, is appended as 3F 80 00 00.
void writeBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t readBigEndian32(const std::uint8_t* in)
{
    // Each byte is widened to unsigned before its shift; left as a promoted int, a first byte of
    // 0x80 or more would be shifted into the sign bit. The caller must make sure that four bytes
    // are there.
    return (static_cast<std::uint32_t>(in[0]) << 24) | (static_cast<std::uint32_t>(in[1]) << 16) |
           (static_cast<std::uint32_t>(in[2]) << 8) | static_cast<std::uint32_t>(in[3]);
}


}  // namespace

// Tells a wrong scope from a wrong element, so hosts get the matching error. The global and group
// scopes count as wrong here because they carry no stream format. On a scope error the output
// pointer is left untouched.
OSStatus AUBase::FindIOElement(std::uint32_t scope, AuElementIndex element, AUIOElement** out)
{
    AUScope* found = FindScope(scope);
    if (found == nullptr || !found->HoldsIOElements())
        return kAuErrInvalidScope;
    *out = found->GetIOElement(element);
    return *out != nullptr ? kAuNoErr : kAuErrInvalidElement;
}

// Asks twice: a null buffer yields the count, then the sized vector is filled. The final resize
// trims the vector if the second call delivers fewer ids, and the minimum keeps it from growing
// with entries nobody wrote.
OSStatus AUBase::ParameterIds(std::uint32_t scope, std::vector<AuParameterId>* ids)
{
    std::uint32_t count = 0;
    OSStatus status = GetParameterList(scope, nullptr, 0, &count);
    if (status != kAuNoErr)
        return status;
    ids->resize(count);
    status = GetParameterList(scope, ids->data(), count, &count);
    ids->resize(std::min<std::size_t>(count, ids->size()));
    return status;
}

// The order of both lists matters, since scopes_ and initialCounts_ are indexed by scope number.
// The scopes are still empty when the constructor ends; the counts are only remembered for
// PostConstructor.
AUBase::AUBase(AuComponentInstance instance, std::uint32_t numInputs, std::uint32_t numOutputs,
               std::uint32_t numGroups)
    : instance_(instance),
      initialCounts_{1, numInputs, numOutputs, numGroups},
      scopes_{AUScope(kAuScopeGlobal, false), AUScope(kAuScopeInput, true), AUScope(kAuScopeOutput, true),
              AUScope(kAuScopeGroup, false)}
{
}

AUBase::~AUBase() = default;

// Creates the elements, so it has to run before anything that looks one up; until then
// GetOutput(0) finds nothing. The global count of 1 is the only one SetNumberOfElements accepts
// for that scope.
void AUBase::PostConstructor()
{
    for (std::uint32_t scope = 0; scope < kAuScopeCount; ++scope)
        SetNumberOfElements(scope, initialCounts_[scope]);
}

// The destructor does not call Cleanup itself, so an initialized unit has to come through here
// while the derived object is still whole.
void AUBase::PreDestructor()
{
    DoCleanup();
}

const AuComponentDescription& AUBase::GetComponentDescription() const
{
    return instance_ != nullptr ? instance_->description : kNoDescription;
}

// A repeated call succeeds without running Initialize again. If Initialize fails, the unit stays
// uninitialized and DoCleanup will not call Cleanup, so a failing Initialize has to release
// whatever it had already acquired.
OSStatus AUBase::DoInitialize()
{
    if (initialized_)
        return kAuNoErr;
    const OSStatus status = Initialize();
    if (status == kAuNoErr) {
        initialized_ = true;
        // Forgets the last rendered slice, so the first DoRender after initializing cannot mistake
        // old buffers for the current block.
        renderedOnce_ = false;
    }
    return status;
}

// Does nothing on a unit that is not initialized, which lets PreDestructor follow an explicit
// cleanup without running Cleanup twice.
void AUBase::DoCleanup()
{
    if (!initialized_)
        return;
    Cleanup();
    initialized_ = false;
}

OSStatus AUBase::DoReset(std::uint32_t scope, AuElementIndex element)
{
    // Without this, a host that resets and then renders the same sample time again would get the
    // samples from before the reset.
    renderedOnce_ = false;
    return Reset(scope, element);
}

OSStatus AUBase::Reset(std::uint32_t, AuElementIndex)
{
    return kAuNoErr;
}

// An unknown number falls back to the global scope, because a reference cannot report absence.
// Numbers that need checking go through FindScope, which answers null.
AUScope& AUBase::GetScope(std::uint32_t scope)
{
    return scopes_[scope < kAuScopeCount ? scope : kAuScopeGlobal];
}

AUScope* AUBase::FindScope(std::uint32_t scope)
{
    return scope < kAuScopeCount ? &scopes_[scope] : nullptr;
}

AUElement* AUBase::GetElement(std::uint32_t scope, AuElementIndex element)
{
    AUScope* found = FindScope(scope);
    return found != nullptr ? found->GetElement(element) : nullptr;
}

// Changes a scope's element count after creation as well as during it. The global scope is fixed
// at one element.
OSStatus AUBase::SetNumberOfElements(std::uint32_t scope, std::uint32_t count)
{
    AUScope* found = FindScope(scope);
    if (found == nullptr)
        return kAuErrInvalidScope;
    if (scope == kAuScopeGlobal && count != 1)
        return kAuErrInvalidPropertyValue;
    // Taken before the change so that only the added elements get buffers below. Going from 1 to 3
    // allocates for indices 1 and 2 and leaves element 0 with its samples; when shrinking, the
    // loop does not run.
    const std::uint32_t before = found->GetNumberOfElements();
    // New elements take the format of the first one, so that a host that set a
    // rate keeps it on the elements that follow.
    AuStreamFormat format;
    if (AUIOElement* first = found->GetIOElement(0))
        format = first->GetStreamFormat();
    found->SetNumberOfElements(count, format);
    for (std::uint32_t i = before; i < count; ++i) {
        if (AUIOElement* element = found->GetIOElement(i))
            element->AllocateBuffer(maxFramesPerSlice_);
    }
    return kAuNoErr;
}

// Gives each input and output storage for the current slice limit. This also clears their samples
// and can move the memory, so channel pointers taken earlier no longer hold.
void AUBase::ReallocateBuffers()
{
    for (std::uint32_t scope : {kAuScopeInput, kAuScopeOutput}) {
        AUScope& io = scopes_[scope];
        for (std::uint32_t i = 0; i < io.GetNumberOfElements(); ++i)
            io.GetIOElement(i)->AllocateBuffer(maxFramesPerSlice_);
    }
}

void AUBase::SetMaxFramesPerSlice(std::uint32_t frames)
{
    // Stored first, because ReallocateBuffers reads the new limit from this field.
    maxFramesPerSlice_ = frames;
    ReallocateBuffers();
}

// ---- properties --------------------------------------------------------------

OSStatus AUBase::DispatchGetPropertyInfo(AuPropertyId id, std::uint32_t scope, AuElementIndex element,
                                         std::uint32_t* outSize, bool* outWritable)
{
    // The results pass through locals, so the caller's variables change only on success and either
    // pointer may be null.
    std::uint32_t size = 0;
    bool writable = false;
    const OSStatus status = GetPropertyInfo(id, scope, element, &size, &writable);
    if (status != kAuNoErr)
        return status;
    if (outSize != nullptr)
        *outSize = size;
    if (outWritable != nullptr)
        *outWritable = writable;
    return kAuNoErr;
}

OSStatus AUBase::DispatchGetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element, void* data,
                                     std::uint32_t* ioSize)
{
    if (data == nullptr || ioSize == nullptr)
        return kAuErrInvalidParameter;
    std::uint32_t size = 0;
    bool writable = false;
    const OSStatus info = GetPropertyInfo(id, scope, element, &size, &writable);
    if (info != kAuNoErr)
        return info;
    // GetProperty is not told the buffer size, so this check is what keeps it within the caller's
    // memory. For the element count the size is 4: a caller offering 3 bytes is refused, and one
    // offering 16 gets 4 back in ioSize.
    if (*ioSize < size)
        return kAuErrInvalidPropertyValue;
    const OSStatus status = GetProperty(id, scope, element, data);
    if (status == kAuNoErr)
        *ioSize = size;
    return status;
}

OSStatus AUBase::DispatchSetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element,
                                     const void* data, std::uint32_t size)
{
    if (data == nullptr)
        return kAuErrInvalidParameter;
    // The size is passed on unchecked here, since each property in SetProperty has its own rule
    // for it.
    return SetProperty(id, scope, element, data, size);
}

OSStatus AUBase::GetPropertyInfo(AuPropertyId id, std::uint32_t scope, AuElementIndex element,
                                 std::uint32_t* outSize, bool* outWritable)
{
    std::uint32_t size = 0;
    bool writable = false;
    // The sizes set here must equal what GetProperty writes for the same id, because
    // DispatchGetProperty checks the caller's buffer against them alone. A new property therefore
    // needs a case in both switches, and one in SetProperty for writing or for the read-only
    // answer.
    switch (id) {
    case kAuPropertyClassInfo:
        // The property's value is a pointer to a dictionary, not the dictionary itself, so the
        // size is that of a pointer even when reading: the caller passes in the address to be
        // filled.
        size = sizeof(AuStateDictionary*);
        writable = true;
        break;
    case kAuPropertyMakeConnection:
        if (Inputs().GetIOElement(element) == nullptr)
            return kAuErrInvalidElement;
        size = sizeof(AuConnection);
        writable = true;
        break;
    case kAuPropertySampleRate:
        size = sizeof(double);
        writable = true;
        break;
    case kAuPropertyParameterList: {
        std::uint32_t count = 0;
        const OSStatus status = GetParameterList(scope, nullptr, 0, &count);
        if (status != kAuNoErr)
            return status;
        size = count * static_cast<std::uint32_t>(sizeof(AuParameterId));
        break;
    }
    case kAuPropertyParameterInfo:
        size = sizeof(AuParameterInfo);
        break;
    case kAuPropertyStreamFormat: {
        AUIOElement* io = nullptr;
        if (const OSStatus status = FindIOElement(scope, element, &io); status != kAuNoErr)
            return status;
        size = sizeof(AuStreamFormat);
        // Depends on the unit's state, not only on the id: by default it turns false once the unit
        // is initialized.
        writable = StreamFormatWritable(scope, element);
        break;
    }
    case kAuPropertyElementCount:
        if (FindScope(scope) == nullptr)
            return kAuErrInvalidScope;
        size = sizeof(std::uint32_t);
        writable = scope != kAuScopeGlobal;
        break;
    case kAuPropertyLatency:
    case kAuPropertyTailTime:
        size = sizeof(double);
        break;
    case kAuPropertySupportedNumChannels: {
        const AuChannelInfo* info = nullptr;
        const std::uint32_t count = SupportedNumChannels(&info);
        // A count of zero is how a unit says it does not offer this property, so the id is
        // reported as unknown instead of as an empty list.
        if (count == 0)
            return kAuErrInvalidProperty;
        size = count * static_cast<std::uint32_t>(sizeof(AuChannelInfo));
        break;
    }
    case kAuPropertyMaximumFramesPerSlice:
        size = sizeof(std::uint32_t);
        writable = true;
        break;
    case kAuPropertyHostCallbacks:
        size = sizeof(AuHostCallbackInfo);
        writable = true;
        break;
    case kAuPropertyOfflineRender:
        size = sizeof(std::uint32_t);
        writable = true;
        break;
    default:
        return kAuErrInvalidProperty;
    }
    if (outSize != nullptr)
        *outSize = size;
    if (outWritable != nullptr)
        *outWritable = writable;
    return kAuNoErr;
}

OSStatus AUBase::GetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element, void* data)
{
    switch (id) {
    case kAuPropertyClassInfo: {
        // The caller's dictionary receives the state.
        AuStateDictionary* state = nullptr;
        std::memcpy(&state, data, sizeof state);
        return SaveState(state);
    }
    case kAuPropertyMakeConnection: {
        AUIOElement* input = Inputs().GetIOElement(element);
        if (input == nullptr)
            return kAuErrInvalidElement;
        return copyOut(data, input->GetConnection());
    }
    case kAuPropertySampleRate: {
        // A scope with input or output elements answers for the requested element; other scopes
        // answer with the rate of output 0. If no such element exists, the rate of a default
        // format is returned and the call still succeeds.
        AUIOElement* io = nullptr;
        if (AUScope* found = FindScope(scope); found != nullptr && found->HoldsIOElements())
            io = found->GetIOElement(element);
        else
            io = GetOutput(0);
        return copyOut(data, io != nullptr ? io->GetStreamFormat().sampleRate : AuStreamFormat().sampleRate);
    }
    case kAuPropertyParameterList: {
        // Written through a local copy: the caller's bytes need not be aligned.
        std::vector<AuParameterId> ids;
        const OSStatus status = ParameterIds(scope, &ids);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (status == kAuNoErr && !ids.empty())
            std::memcpy(data, ids.data(), ids.size() * sizeof(AuParameterId));
        return status;
    }
    case kAuPropertyParameterInfo: {
        AuParameterInfo info;
        // For this property the element argument carries the parameter id, not an element index.
        const OSStatus status = GetParameterInfo(scope, element, &info);
        if (status == kAuNoErr)
            copyOut(data, info);
        return status;
    }
    case kAuPropertyStreamFormat: {
        AUIOElement* io = nullptr;
        const OSStatus status = FindIOElement(scope, element, &io);
        return status != kAuNoErr ? status : copyOut(data, io->GetStreamFormat());
    }
    case kAuPropertyElementCount: {
        AUScope* found = FindScope(scope);
        if (found == nullptr)
            return kAuErrInvalidScope;
        return copyOut(data, found->GetNumberOfElements());
    }
    case kAuPropertyLatency:
        return copyOut(data, GetLatency());
    case kAuPropertyTailTime:
        return copyOut(data, GetTailTime());
    case kAuPropertySupportedNumChannels: {
        const AuChannelInfo* info = nullptr;
        const std::uint32_t count = SupportedNumChannels(&info);
        if (count == 0 || info == nullptr)
            return kAuErrInvalidProperty;
        std::memcpy(data, info, count * sizeof(AuChannelInfo));
        return kAuNoErr;
    }
    case kAuPropertyMaximumFramesPerSlice:
        return copyOut(data, maxFramesPerSlice_);
    case kAuPropertyHostCallbacks:
        return copyOut(data, hostCallbacks_);
    case kAuPropertyOfflineRender:
        return copyOut(data, offlineRender_);
    default:
        return kAuErrInvalidProperty;
    }
}

OSStatus AUBase::SetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element, const void* data,
                             std::uint32_t size)
{
    switch (id) {
    case kAuPropertyClassInfo: {
        const AuStateDictionary* state = nullptr;
        if (!copyIn(data, size, &state))
            return kAuErrInvalidPropertyValue;
        return RestoreState(state);
    }
    case kAuPropertyMakeConnection: {
        AuConnection connection;
        if (!copyIn(data, size, &connection))
            return kAuErrInvalidPropertyValue;
        return SetConnection(connection);
    }
    case kAuPropertySampleRate: {
        double rate = 0.0;
        // Written as a negated comparison so that NaN is refused too: NaN > 0.0 is false, whereas
        // a test for rate <= 0.0 would let it through.
        if (!copyIn(data, size, &rate) || !(rate > 0.0))
            return kAuErrInvalidPropertyValue;
        // A rate for one element, or (global scope) for every input and output.
        AUScope* found = FindScope(scope);
        if (found != nullptr && found->HoldsIOElements()) {
            AUIOElement* io = found->GetIOElement(element);
            if (io == nullptr)
                return kAuErrInvalidElement;
            // Works on a copy in which only the rate differs. The channel count stays equal, so
            // the base ChangeStreamFormat keeps the buffers as they are.
            AuStreamFormat format = io->GetStreamFormat();
            format.sampleRate = rate;
            return ChangeStreamFormat(scope, element, io->GetStreamFormat(), format);
        }
        // Scopes without stream formats, the group scope among them, arrive here. The loop stops
        // at the first element that refuses the rate and returns its error.
        for (std::uint32_t ioScope : {kAuScopeInput, kAuScopeOutput}) {
            AUScope& io = GetScope(ioScope);
            for (std::uint32_t i = 0; i < io.GetNumberOfElements(); ++i) {
                AuStreamFormat format = io.GetIOElement(i)->GetStreamFormat();
                format.sampleRate = rate;
                const OSStatus status = ChangeStreamFormat(ioScope, i, io.GetIOElement(i)->GetStreamFormat(), format);
                if (status != kAuNoErr)
                    return status;
            }
        }
        return kAuNoErr;
    }
    case kAuPropertyStreamFormat: {
        AUIOElement* io = nullptr;
        if (const OSStatus status = FindIOElement(scope, element, &io); status != kAuNoErr)
            return status;
        if (!StreamFormatWritable(scope, element))
            return kAuErrPropertyNotWritable;
        AuStreamFormat format;
        // At least one channel is needed for any storage to exist, and at most as many as the
        // buffer list has entries. The negated comparison also refuses a NaN rate.
        if (!copyIn(data, size, &format) || !(format.sampleRate > 0.0) || format.channelsPerFrame == 0 ||
            format.channelsPerFrame > kAuMaxBuffersPerList)
            return kAuErrInvalidPropertyValue;
        return ChangeStreamFormat(scope, element, io->GetStreamFormat(), format);
    }
    case kAuPropertyElementCount: {
        std::uint32_t count = 0;
        if (!copyIn(data, size, &count))
            return kAuErrInvalidPropertyValue;
        if (scope == kAuScopeGlobal)
            return kAuErrPropertyNotWritable;
        return SetNumberOfElements(scope, count);
    }
    case kAuPropertyMaximumFramesPerSlice: {
        std::uint32_t frames = 0;
        // A limit of zero would make AllocateBuffer drop all storage, after which PrepareBuffer
        // fails for each output.
        if (!copyIn(data, size, &frames) || frames == 0)
            return kAuErrInvalidPropertyValue;
        SetMaxFramesPerSlice(frames);
        return kAuNoErr;
    }
    case kAuPropertyHostCallbacks: {
        // A host may give a shorter table (older hosts know fewer callbacks).
        if (size > sizeof(AuHostCallbackInfo))
            return kAuErrInvalidPropertyValue;
        // Starts from a new structure, not from hostCallbacks_, so entries missing from a shorter
        // table are not carried over from the one set before.
        AuHostCallbackInfo callbacks;
        std::memcpy(&callbacks, data, size);
        hostCallbacks_ = callbacks;
        return kAuNoErr;
    }
    case kAuPropertyOfflineRender: {
        std::uint32_t value = 0;
        if (!copyIn(data, size, &value))
            return kAuErrInvalidPropertyValue;
        offlineRender_ = value;
        return kAuNoErr;
    }
    // These ids are known but read-only, so they get an error of their own, distinct from the one
    // for an unknown id.
    case kAuPropertyParameterList:
    case kAuPropertyParameterInfo:
    case kAuPropertyLatency:
    case kAuPropertyTailTime:
    case kAuPropertySupportedNumChannels:
        return kAuErrPropertyNotWritable;
    default:
        return kAuErrInvalidProperty;
    }
}

// By default formats are open to change only while the unit is not initialized, so Initialize can
// rely on them until Cleanup. Both the property info and the stream format setter consult this
// method.
bool AUBase::StreamFormatWritable(std::uint32_t, AuElementIndex)
{
    return !initialized_;
}

std::uint32_t AUBase::SupportedNumChannels(const AuChannelInfo** outInfo)
{
    if (outInfo != nullptr)
        *outInfo = nullptr;
    return 0;
}

OSStatus AUBase::ChangeStreamFormat(std::uint32_t scope, AuElementIndex element, const AuStreamFormat&,
                                    const AuStreamFormat& newFormat)
{
    AUIOElement* io = nullptr;
    if (const OSStatus status = FindIOElement(scope, element, &io); status != kAuNoErr)
        return status;
    // Must be compared before the new format is stored. Only a different channel count changes the
    // memory needed: going from 1 to 2 channels at 512 frames means 1024 floats instead of 512,
    // while a new rate leaves buffers and samples alone.
    const bool channelsChanged = io->GetStreamFormat().channelsPerFrame != newFormat.channelsPerFrame;
    io->SetStreamFormat(newFormat);
    if (channelsChanged)
        io->AllocateBuffer(maxFramesPerSlice_);
    return kAuNoErr;
}

OSStatus AUBase::SetConnection(const AuConnection& connection)
{
    // The connection names its own target input, so the element argument of the property call
    // plays no part in setting it. The input just keeps the connection; no audio is pulled at this
    // point.
    AUIOElement* input = Inputs().GetIOElement(connection.destInputNumber);
    if (input == nullptr)
        return kAuErrInvalidElement;
    input->SetConnection(connection);
    return kAuNoErr;
}

// ---- parameters ----------------------------------------------------------------

OSStatus AUBase::FindElement(std::uint32_t scope, AuElementIndex element, AUElement** out)
{
    // Accepts all four scopes, unlike FindIOElement, because parameters can sit on any kind of
    // element.
    AUScope* found = FindScope(scope);
    if (found == nullptr)
        return kAuErrInvalidScope;
    *out = found->GetElement(element);
    return *out != nullptr ? kAuNoErr : kAuErrInvalidElement;
}

OSStatus AUBase::GetParameter(AuParameterId id, std::uint32_t scope, AuElementIndex element, float* value)
{
    AUElement* holder = nullptr;
    const OSStatus status = FindElement(scope, element, &holder);
    return status != kAuNoErr ? status : holder->GetParameter(id, value);
}

// The unnamed last argument is ignored in this base version, so a value applies at once and not at
// a position within the block.
OSStatus AUBase::SetParameter(AuParameterId id, std::uint32_t scope, AuElementIndex element, float value,
                              std::uint32_t)
{
    AUElement* holder = nullptr;
    const OSStatus status = FindElement(scope, element, &holder);
    if (status == kAuNoErr)
        holder->SetParameter(id, value);
    return status;
}

OSStatus AUBase::GetParameterList(std::uint32_t scope, AuParameterId* ids, std::uint32_t capacity,
                                  std::uint32_t* outCount)
{
    AUScope* found = FindScope(scope);
    if (found == nullptr)
        return kAuErrInvalidScope;
    std::vector<AuParameterId> list;
    // Element 0 speaks for its whole scope, so a parameter present only on a later element is not
    // listed. A scope without elements gives an empty list and still succeeds.
    if (AUElement* first = found->GetElement(0))
        list = first->ParameterIds();
    const auto count = static_cast<std::uint32_t>(list.size());
    if (ids != nullptr)
        std::copy_n(list.begin(), std::min(count, capacity), ids);
    // The count has two meanings: the full number when no buffer is given, the number written
    // otherwise. With 5 parameters, a null buffer reports 5, and a buffer with room for 3 receives
    // and reports 3.
    if (outCount != nullptr)
        *outCount = ids != nullptr ? std::min(count, capacity) : count;
    return kAuNoErr;
}

// The base describes no parameter. It still separates a bad scope from an unknown parameter, so a
// derived unit can hand over the ids it does not know.
OSStatus AUBase::GetParameterInfo(std::uint32_t scope, AuParameterId, AuParameterInfo*)
{
    return FindScope(scope) == nullptr ? kAuErrInvalidScope : kAuErrInvalidParameter;
}

OSStatus AUBase::NewFactoryPresetSet(const AuPreset& preset)
{
    // The number stays outside the saved state: SaveState writes only the name, and RestoreState
    // leaves this field as it is.
    presetNumber_ = preset.presetNumber;
    presetName_ = preset.presetName != nullptr ? preset.presetName : "Untitled";
    return kAuNoErr;
}

// ---- state ---------------------------------------------------------------------

// The "data" value: for the global scope, the scope number, the count, then each
// parameter's id and value bits, every word big-endian.
OSStatus AUBase::SaveState(AuStateDictionary* outState)
{
    if (outState == nullptr)
        return kAuErrInvalidParameter;
    const AuComponentDescription& description = GetComponentDescription();
    std::vector<AuParameterId> ids;
    OSStatus status = ParameterIds(kAuScopeGlobal, &ids);
    if (status != kAuNoErr)
        return status;
    const auto count = static_cast<std::uint32_t>(ids.size());
    std::vector<std::uint8_t> data;
    // Two header words of 4 bytes each, then two words per parameter: 3 parameters take 8 + 24 =
    // 32 bytes.
    data.reserve(8 + 8 * static_cast<std::size_t>(count));
    writeBigEndian32(data, kAuScopeGlobal);
    writeBigEndian32(data, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        float value = 0.0f;
        status = GetParameter(ids[i], kAuScopeGlobal, 0, &value);
        if (status != kAuNoErr)
            return status;
        // Copying the bit pattern keeps the value exact, with no rounding through text or
        // integers, and avoids reading a float through an integer pointer.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        writeBigEndian32(data, ids[i]);
        writeBigEndian32(data, bits);
    }
    // The dictionary is touched only now, after each parameter has been read, so a failed save
    // leaves it unchanged. The three component codes let RestoreState recognise a state that
    // belongs to another unit.
    outState->setNumber("version", 0);
    outState->setNumber("type", description.componentType);
    outState->setNumber("subtype", description.componentSubType);
    outState->setNumber("manufacturer", description.componentManufacturer);
    outState->setData("data", data.data(), data.size());
    outState->setText("name", presetName_);
    return kAuNoErr;
}

OSStatus AUBase::RestoreState(const AuStateDictionary* state)
{
    if (state == nullptr)
        return kAuErrInvalidParameter;
    const AuComponentDescription& description = GetComponentDescription();
    std::int64_t version = -1, type = -1, subtype = -1, manufacturer = -1;
    // All four numbers must be present and match; a state from another component or with another
    // version is refused before its data is looked at.
    if (!state->findNumber("version", &version) || version != 0 || !state->findNumber("type", &type) ||
        !state->findNumber("subtype", &subtype) || !state->findNumber("manufacturer", &manufacturer) ||
        type != description.componentType || subtype != description.componentSubType ||
        manufacturer != description.componentManufacturer)
        return kAuErrInvalidPropertyValue;

    // Every record is read before any parameter changes, so a damaged state
    // changes nothing.
    std::vector<std::pair<std::uint32_t, std::pair<AuParameterId, float>>> values;
    // The entry is optional: without it the parameters keep their values, and a name can still be
    // restored.
    if (const AuStateDictionary::Value* value = state->find("data")) {
        if (value->kind != AuStateDictionary::Kind::Data)
            return kAuErrInvalidPropertyValue;
        const std::vector<std::uint8_t>& data = value->bytes;
        std::size_t at = 0;
        // Accepts any number of sections, each with its own scope and count, although SaveState
        // writes just the global one. The list may also be empty.
        while (at < data.size()) {
            if (data.size() - at < 8)
                return kAuErrInvalidPropertyValue;
            const std::uint32_t scope = readBigEndian32(&data[at]);
            const std::uint32_t count = readBigEndian32(&data[at + 4]);
            at += 8;
            // Dividing the remaining bytes avoids the overflow that multiplying a huge count by 8
            // could cause. With 24 bytes in total, 16 remain after the header, so a count of 2
            // passes and 3 is refused. This bound keeps the reads below inside the data.
            if (FindScope(scope) == nullptr || count > (data.size() - at) / 8)
                return kAuErrInvalidPropertyValue;
            for (std::uint32_t i = 0; i < count; ++i, at += 8) {
                const std::uint32_t bits = readBigEndian32(&data[at + 4]);
                float number = 0.0f;
                std::memcpy(&number, &bits, sizeof number);
                values.push_back({scope, {readBigEndian32(&data[at]), number}});
            }
        }
    }
    // Also checked before anything is applied, so a name of the wrong kind cannot leave a
    // half-restored unit.
    const AuStateDictionary::Value* name = state->find("name");
    if (name != nullptr && name->kind != AuStateDictionary::Kind::Text)
        return kAuErrInvalidPropertyValue;

    // Each value goes to element 0 of its scope, the same element that SaveState reads from.
    for (const auto& value : values)
        SetParameter(value.second.first, value.first, 0, value.second.second, 0);
    if (name != nullptr)
        presetName_ = name->text;
    return kAuNoErr;
}

// ---- render ----------------------------------------------------------------------

OSStatus AUBase::Render(std::uint32_t*, const AuTimeStamp&, std::uint32_t frames)
{
    // The base version produces silence, since PrepareBuffer clears the samples. It covers all
    // outputs and not a single bus, because DoRender serves the other buses of a slice from the
    // same call. A block longer than the allocated storage fails here.
    AUScope& outputs = Outputs();
    for (std::uint32_t i = 0; i < outputs.GetNumberOfElements(); ++i) {
        if (outputs.GetIOElement(i)->PrepareBuffer(frames) == nullptr)
            return kAuErrInvalidPropertyValue;
    }
    return kAuNoErr;
}

OSStatus AUBase::DoRender(std::uint32_t* ioFlags, const AuTimeStamp& timeStamp, std::uint32_t bus,
                          std::uint32_t frames, AuBufferList* ioData)
{
    if (ioData == nullptr || ioFlags == nullptr)
        return kAuErrInvalidParameter;
    if (ioData->numberBuffers > kAuMaxBuffersPerList)
        return kAuErrInvalidPropertyValue;
    // The bytes needed per channel, as each buffer holds one channel of floats: 512 frames take
    // 2048 bytes.
    const std::size_t bytes = static_cast<std::size_t>(frames) * sizeof(float);
    // Before initialization Render still runs, but its samples are not handed out: the host's
    // buffers are silenced instead. Missing or too small buffers are passed over, and the slice is
    // not recorded as rendered.
    if (!initialized_) {
        const OSStatus status = Render(ioFlags, timeStamp, frames);
        for (std::uint32_t c = 0; c < ioData->numberBuffers; ++c) {
            AuBuffer& buffer = ioData->buffers[c];
            if (buffer.data != nullptr && buffer.dataByteSize >= bytes)
                std::memset(buffer.data, 0, bytes);
        }
        return status;
    }
    if (frames > maxFramesPerSlice_)
        return kAuErrTooManyFramesToProcess;
    AUIOElement* output = GetOutput(bus);
    if (output == nullptr)
        return kAuErrInvalidElement;
    if (ioData->numberBuffers != output->GetStreamFormat().channelsPerFrame)
        return kAuErrInvalidPropertyValue;
    // All buffers are checked before rendering, so a refused call neither writes samples nor uses
    // up the slice. A null pointer is allowed here and means that the host wants to be given the
    // unit's own memory.
    for (std::uint32_t c = 0; c < ioData->numberBuffers; ++c) {
        if (ioData->buffers[c].data != nullptr && ioData->buffers[c].dataByteSize < bytes)
            return kAuErrInvalidPropertyValue;
    }
    // Every bus of one time slice comes from one render of all elements.
    const bool sampleTimeValid = (timeStamp.flags & kAuTimeStampSampleTimeValid) != 0;
    // Bus 0 at sample time 4096 renders; bus 1 at 4096 skips this and only copies; a call at 4608
    // renders again. Without a valid sample time, slices cannot be told apart, so each call
    // renders.
    if (!renderedOnce_ || !sampleTimeValid || timeStamp.sampleTime != lastRenderSampleTime_) {
        const OSStatus status = Render(ioFlags, timeStamp, frames);
        if (status != kAuNoErr)
            return status;
        // Recorded only after success, so if a render fails, the next bus of that slice tries
        // again instead of copying unfinished buffers.
        renderedOnce_ = true;
        lastRenderSampleTime_ = timeStamp.sampleTime;
    }
    AuBufferList& own = output->GetBufferList();
    for (std::uint32_t c = 0; c < ioData->numberBuffers; ++c) {
        AuBuffer& buffer = ioData->buffers[c];
        // The output may hold fewer buffers than its format has channels, for instance when it has
        // no storage; a host buffer for such a channel is cleared.
        float* samples = c < own.numberBuffers ? static_cast<float*>(own.buffers[c].data) : nullptr;
        if (buffer.data == nullptr) {
            // Hands out the unit's memory without a copy. The samples stay valid only until the
            // next render or reallocation overwrites or moves them.
            buffer.data = samples;
            buffer.dataByteSize = static_cast<std::uint32_t>(bytes);
        } else if (samples != nullptr) {
            std::memcpy(buffer.data, samples, bytes);
        } else {
            std::memset(buffer.data, 0, bytes);
        }
    }
    return kAuNoErr;
}

// ---- host callbacks and listeners ------------------------------------------------

OSStatus AUBase::CallHostBeatAndTempo(double* currentBeat, double* currentTempo)
{
    // All three host calls follow this pattern: without a callback they return an error of their
    // own and leave the outputs untouched, so the calling unit has to supply its own defaults. The
    // host's user data is passed back with each call.
    if (hostCallbacks_.beatAndTempoProc == nullptr)
        return kAuErrNoHostCallback;
    return hostCallbacks_.beatAndTempoProc(hostCallbacks_.hostUserData, currentBeat, currentTempo);
}

OSStatus AUBase::CallHostMusicalTimeLocation(std::uint32_t* deltaSampleOffsetToNextBeat, float* timeSigNumerator,
                                             std::uint32_t* timeSigDenominator, double* currentMeasureDownBeat)
{
    if (hostCallbacks_.musicalTimeLocationProc == nullptr)
        return kAuErrNoHostCallback;
    return hostCallbacks_.musicalTimeLocationProc(hostCallbacks_.hostUserData, deltaSampleOffsetToNextBeat,
                                                  timeSigNumerator, timeSigDenominator, currentMeasureDownBeat);
}

OSStatus AUBase::CallHostTransportState(bool* isPlaying, bool* transportStateChanged, double* currentSampleInTimeLine,
                                        bool* isCycling, double* cycleStartBeat, double* cycleEndBeat)
{
    if (hostCallbacks_.transportStateProc == nullptr)
        return kAuErrNoHostCallback;
    return hostCallbacks_.transportStateProc(hostCallbacks_.hostUserData, isPlaying, transportStateChanged,
                                             currentSampleInTimeLine, isCycling, cycleStartBeat, cycleEndBeat);
}

// The first pass makes adding a registered listener again a success without a second slot, which
// would bring it each event twice. The second pass claims a free slot; false means a null listener
// or a full table.
bool AUBase::AddEventListener(AuEventListener* listener)
{
    if (listener == nullptr)
        return false;
    for (auto& slot : listeners_) {
        if (slot.load(std::memory_order_acquire) == listener)
            return true;
    }
    for (auto& slot : listeners_) {
        // Reset on each turn, because a failed exchange overwrites it with the listener found in
        // the slot. The exchange itself ensures that two threads cannot both claim the same empty
        // slot.
        AuEventListener* expected = nullptr;
        if (slot.compare_exchange_strong(expected, listener, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

void AUBase::RemoveEventListener(AuEventListener* listener)
{
    for (auto& slot : listeners_) {
        // Set again for each slot for the same reason as when adding. A slot is emptied only if it
        // still holds this listener, so other entries stay, and removing an unknown one changes
        // nothing.
        AuEventListener* expected = listener;
        slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
}

// Listeners run one after another on the calling thread, so a slow one delays the caller. No lock
// is held, which lets a listener add or remove entries from within its callback; slots are read as
// the loop reaches them.
void AUBase::NotifyListeners(const AuEvent& event)
{
    for (auto& slot : listeners_) {
        if (AuEventListener* listener = slot.load(std::memory_order_acquire))
            listener->auEvent(event);
    }
}

void AUBase::PropertyChanged(AuPropertyId id, std::uint32_t scope, AuElementIndex element)
{
    AuEvent event;
    event.kind = kAuEventPropertyChange;
    // The event's parameter part also carries the unit, scope and element for property changes;
    // the property id has a field of its own.
    event.parameter.unit = this;
    event.parameter.scope = scope;
    event.parameter.element = element;
    event.propertyId = id;
    NotifyListeners(event);
}

// ---- MIDI and instruments ----------------------------------------------------------

OSStatus AUMIDIBase::HandleMidiEvent(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint32_t)
{
    // Ignoring a message counts as success, so a unit overrides only the handlers it needs.
    return kAuNoErr;
}

OSStatus AUMIDIBase::HandleSysEx(const std::uint8_t*, std::uint32_t)
{
    return kAuNoErr;
}

OSStatus AUMIDIBase::MIDIEvent(std::uint32_t status, std::uint32_t data1, std::uint32_t data2,
                               std::uint32_t offsetSampleFrame)
{
    // A message starts with a status byte; data bytes are seven bits.
    if (status < 0x80 || status > 0xFF || data1 > 0x7F || data2 > 0x7F)
        return kAuErrInvalidParameter;
    // Splits the status byte into message kind and channel: 0x93 with data 60 and 100 becomes kind
    // 0x90 on channel 3. For statuses from 0xF0 up, the low half is part of the message and not a
    // channel, so a handler must look at both values.
    return HandleMidiEvent(static_cast<std::uint8_t>(status & 0xF0), static_cast<std::uint8_t>(status & 0x0F),
                           static_cast<std::uint8_t>(data1), static_cast<std::uint8_t>(data2), offsetSampleFrame);
}

OSStatus AUMIDIBase::SysEx(const std::uint8_t* data, std::uint32_t length)
{
    // A null pointer is accepted together with length zero and is passed on, so HandleSysEx must
    // check the length before reading.
    if (data == nullptr && length > 0)
        return kAuErrInvalidParameter;
    return HandleSysEx(data, length);
}

MusicDeviceBase::MusicDeviceBase(AuComponentInstance instance, std::uint32_t numInputs, std::uint32_t numOutputs,
                                 std::uint32_t numGroups)
    : AUBase(instance, numInputs, numOutputs, numGroups)
{
}

OSStatus MusicDeviceBase::StartNote(std::uint32_t, std::uint32_t, std::uint32_t*, std::uint32_t, const AuNoteParams&)
{
    // No note-instance interface unless a unit offers one.
    return kAuErrGeneric;
}

// Matches StartNote: with no note instances to start, there is none to stop.
OSStatus MusicDeviceBase::StopNote(std::uint32_t, std::uint32_t, std::uint32_t)
{
    return kAuErrGeneric;
}

// Reports success because the base has nothing to load; ReleaseInstrument does the same for the
// way back.
OSStatus MusicDeviceBase::PrepareInstrument(std::uint32_t)
{
    return kAuNoErr;
}

OSStatus MusicDeviceBase::ReleaseInstrument(std::uint32_t)
{
    return kAuNoErr;
}

OSStatus MusicDeviceBase::GetPropertyInfo(AuPropertyId id, std::uint32_t scope, AuElementIndex element,
                                          std::uint32_t* outSize, bool* outWritable)
{
    // Answered for any scope and element. Ids not handled here go to the base class, which rejects
    // the ones it does not know.
    if (id == kAuPropertyInstrumentCount) {
        if (outSize != nullptr)
            *outSize = sizeof(std::uint32_t);
        if (outWritable != nullptr)
            *outWritable = false;
        return kAuNoErr;
    }
    return AUBase::GetPropertyInfo(id, scope, element, outSize, outWritable);
}

OSStatus MusicDeviceBase::GetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element, void* data)
{
    // Typed explicitly so that the bytes written match the size reported by GetPropertyInfo.
    if (id == kAuPropertyInstrumentCount)
        return copyOut(data, std::uint32_t{0});
    return AUBase::GetProperty(id, scope, element, data);
}

OSStatus MusicDeviceBase::SetProperty(AuPropertyId id, std::uint32_t scope, AuElementIndex element,
                                      const void* data, std::uint32_t size)
{
    // Agrees with the writable flag reported above; without this case the base class would call
    // the property unknown instead of read-only.
    if (id == kAuPropertyInstrumentCount)
        return kAuErrPropertyNotWritable;
    return AUBase::SetProperty(id, scope, element, data, size);
}
