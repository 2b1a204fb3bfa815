/*
 * Opens and closes units behind component instances and exposes them to a host through a small
 * table of function pointers. AuMakeFactoryInterface hands out a record; its Open and Close go
 * through AuComponentEntry, while Lookup returns plain functions that find the unit again on each
 * call and forward to it. The unit itself lives in the instance's storage, which the entry and the
 * record's functions share. A call made before a successful open or after the unit is closed finds
 * no storage and gets an error status, but Close also frees the record, so its pointer must not be
 * used afterwards.
 */
#include "AuComponent.h"

#include <mutex>
#include <new>

namespace {

std::once_flag openMutexOnce;
std::mutex* openMutex = nullptr;

// Hands out the one mutex for the whole process; call_once lets several threads make the first
// open at the same time and still share a single mutex.
std::mutex& componentOpenMutex()
{
    // Made once, never destroyed: a unit may be opened while the process ends.
    std::call_once(openMutexOnce, [] { openMutex = new std::mutex; });
    return *openMutex;
}

OSStatus openUnit(AuComponentInstance instance, AuUnitMaker maker)
{
    if (instance == nullptr || maker == nullptr)
        return kAuErrInvalidParameter;
    // Held while maker and PostConstructor run, so neither may open another unit through the entry
    // on this thread: std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(componentOpenMutex());
    // Tested under the lock, so of two threads opening the same instance only one makes a unit.
    if (instance->storage != nullptr)
        return kAuErrGeneric;
    // Declared outside the try so the handlers can delete it. It is still null when maker itself
    // throws, and deleting null does nothing.
    AUBase* unit = nullptr;
    try {
        unit = maker(instance);
        if (unit == nullptr)
            return kAuErrGeneric;
        unit->PostConstructor();
        // Stored only after PostConstructor has returned, so a failed open leaves the storage null
        // and the instance can be opened again.
        instance->storage = unit;
        return kAuNoErr;
    } catch (const AuStatusError& error) {
        delete unit;
        return error.status;
    } catch (const std::bad_alloc&) {
        delete unit;
        return kAuErrMemoryFull;
    } catch (int status) {
        delete unit;
        return status;
    } catch (...) {
        delete unit;
        return kAuErrGeneric;
    }
}

OSStatus closeUnit(AuComponentInstance instance)
{
    if (instance == nullptr || instance->storage == nullptr)
        return kAuErrGeneric;
    AUBase* unit = instance->storage;
    // Cleared before the teardown, so AuGetUnit and the lookup functions already answer as if
    // closed while PreDestructor runs.
    instance->storage = nullptr;
    unit->PreDestructor();
    delete unit;
    return kAuNoErr;
}

// ---- the factory's interface record -------------------------------------------

struct FactoryRecord {
    AuPlugInInterface interface;  // first, so that the interface pointer is the record's
    AuUnitMaker maker;
    AuComponentInstance instance;
};

// Valid only for pointers that came from AuMakeFactoryInterface, since the cast relies on the
// interface being the record's first member.
FactoryRecord* recordOf(AuPlugInInterface* self)
{
    return reinterpret_cast<FactoryRecord*>(self);
}

// Reads the storage afresh each time instead of caching the unit, so an instance closed directly
// through the entry yields null here and not a stale pointer.
AUBase* unitOf(AuPlugInInterface* self)
{
    if (self == nullptr)
        return nullptr;
    FactoryRecord* record = recordOf(self);
    return record->instance != nullptr ? record->instance->storage : nullptr;
}

OSStatus factoryOpen(AuPlugInInterface* self, AuComponentInstance instance)
{
    if (self == nullptr)
        return kAuErrInvalidParameter;
    FactoryRecord* record = recordOf(self);
    // A record serves one instance at a time. It is remembered only when the open succeeds, so a
    // failed Open may be retried on the same record.
    if (record->instance != nullptr)
        return kAuErrGeneric;
    const OSStatus status = AuComponentEntry(kAuSelectOpen, instance, record->maker);
    if (status == kAuNoErr)
        record->instance = instance;
    return status;
}

OSStatus factoryClose(AuPlugInInterface* self)
{
    if (self == nullptr)
        return kAuErrInvalidParameter;
    FactoryRecord* record = recordOf(self);
    if (record->instance != nullptr)
        AuComponentEntry(kAuSelectClose, record->instance, nullptr);
    delete record;
    return kAuNoErr;
}

OSStatus lookupInitialize(AuPlugInInterface* self)
{
    AUBase* unit = unitOf(self);
    return unit != nullptr ? unit->DoInitialize() : kAuErrGeneric;
}

OSStatus lookupUninitialize(AuPlugInInterface* self)
{
    AUBase* unit = unitOf(self);
    if (unit == nullptr)
        return kAuErrGeneric;
    // DoCleanup reports no status, so the answer is 0 whenever a unit exists.
    unit->DoCleanup();
    return kAuNoErr;
}

OSStatus lookupGetPropertyInfo(AuPlugInInterface* self, AuPropertyId id, std::uint32_t scope, AuElementIndex element,
                               std::uint32_t* outSize, bool* outWritable)
{
    AUBase* unit = unitOf(self);
    return unit != nullptr ? unit->DispatchGetPropertyInfo(id, scope, element, outSize, outWritable) : kAuErrGeneric;
}

OSStatus lookupGetProperty(AuPlugInInterface* self, AuPropertyId id, std::uint32_t scope, AuElementIndex element,
                           void* data, std::uint32_t* ioSize)
{
    AUBase* unit = unitOf(self);
    return unit != nullptr ? unit->DispatchGetProperty(id, scope, element, data, ioSize) : kAuErrGeneric;
}

OSStatus lookupSetProperty(AuPlugInInterface* self, AuPropertyId id, std::uint32_t scope, AuElementIndex element,
                           const void* data, std::uint32_t size)
{
    AUBase* unit = unitOf(self);
    return unit != nullptr ? unit->DispatchSetProperty(id, scope, element, data, size) : kAuErrGeneric;
}

OSStatus lookupGetParameter(AuPlugInInterface* self, AuParameterId id, std::uint32_t scope, AuElementIndex element,
                            float* value)
{
    AUBase* unit = unitOf(self);
    if (unit == nullptr)
        return kAuErrGeneric;
    if (value == nullptr)
        return kAuErrInvalidParameter;
    return unit->GetParameter(id, scope, element, value);
}

OSStatus lookupSetParameter(AuPlugInInterface* self, AuParameterId id, std::uint32_t scope, AuElementIndex element,
                            float value, std::uint32_t bufferOffset)
{
    AUBase* unit = unitOf(self);
    return unit != nullptr ? unit->SetParameter(id, scope, element, value, bufferOffset) : kAuErrGeneric;
}

OSStatus lookupReset(AuPlugInInterface* self, std::uint32_t scope, AuElementIndex element)
{
    AUBase* unit = unitOf(self);
    return unit != nullptr ? unit->DoReset(scope, element) : kAuErrGeneric;
}

OSStatus lookupRender(AuPlugInInterface* self, std::uint32_t* ioFlags, const AuTimeStamp* timeStamp,
                      std::uint32_t bus, std::uint32_t frames, AuBufferList* ioData)
{
    AUBase* unit = unitOf(self);
    if (unit == nullptr)
        return kAuErrGeneric;
    if (timeStamp == nullptr)
        return kAuErrInvalidParameter;
    return unit->DoRender(ioFlags, *timeStamp, bus, frames, ioData);
}

OSStatus lookupMidiEvent(AuPlugInInterface* self, std::uint32_t status, std::uint32_t data1, std::uint32_t data2,
                         std::uint32_t offsetSampleFrame)
{
    // AUBase and AUMIDIBase are unrelated, so this cast across succeeds only for a unit derived
    // from both, such as MusicDeviceBase. A missing unit also gives null, and both cases answer
    // kAuErrGeneric.
    auto* midi = dynamic_cast<AUMIDIBase*>(unitOf(self));
    return midi != nullptr ? midi->MIDIEvent(status, data1, data2, offsetSampleFrame) : kAuErrGeneric;
}

OSStatus lookupSysEx(AuPlugInInterface* self, const std::uint8_t* data, std::uint32_t length)
{
    auto* midi = dynamic_cast<AUMIDIBase*>(unitOf(self));
    return midi != nullptr ? midi->SysEx(data, length) : kAuErrGeneric;
}

// Naming Proc explicitly makes the compiler check each function against the call shape the host
// will cast back to, before the type is lost in void*.
template <typename Proc>
void* asPointer(Proc proc)
{
    return reinterpret_cast<void*>(proc);
}

// Needs no opened unit, as the answer depends on the selector alone: 1 gives lookupInitialize, 11
// gives lookupSysEx, 0 or 12 gives null.
void* factoryLookup(std::int16_t selector)
{
    switch (selector) {
    case kAuLookupInitialize: return asPointer<AuInitializeProc>(lookupInitialize);
    case kAuLookupUninitialize: return asPointer<AuUninitializeProc>(lookupUninitialize);
    case kAuLookupGetPropertyInfo: return asPointer<AuGetPropertyInfoProc>(lookupGetPropertyInfo);
    case kAuLookupGetProperty: return asPointer<AuGetPropertyProc>(lookupGetProperty);
    case kAuLookupSetProperty: return asPointer<AuSetPropertyProc>(lookupSetProperty);
    case kAuLookupGetParameter: return asPointer<AuGetParameterProc>(lookupGetParameter);
    case kAuLookupSetParameter: return asPointer<AuSetParameterProc>(lookupSetParameter);
    case kAuLookupReset: return asPointer<AuResetProc>(lookupReset);
    case kAuLookupRender: return asPointer<AuRenderProc>(lookupRender);
    case kAuLookupMidiEvent: return asPointer<AuMidiEventProc>(lookupMidiEvent);
    case kAuLookupSysEx: return asPointer<AuSysExProc>(lookupSysEx);
    default: return nullptr;
    }
}

}  // namespace

OSStatus AuComponentEntry(std::int32_t selector, AuComponentInstance instance, AuUnitMaker maker)
{
    switch (selector) {
    case kAuSelectOpen:
        return openUnit(instance, maker);
    case kAuSelectClose:
        return closeUnit(instance);
    default:
        return kAuErrGeneric;
    }
}

AUBase* AuGetUnit(AuComponentInstance instance)
{
    return instance != nullptr ? instance->storage : nullptr;
}

AuPlugInInterface* AuMakeFactoryInterface(AuUnitMaker maker)
{
    // The record starts without an instance and belongs to the host until it calls Close, which
    // deletes it.
    auto* record = new FactoryRecord{{factoryOpen, factoryClose, factoryLookup, nullptr}, maker, nullptr};
    return &record->interface;
}

AUBase* AuFactoryUnit(AuPlugInInterface* self)
{
    return unitOf(self);
}
