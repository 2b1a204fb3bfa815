#pragma once
// How a host opens a unit: a component instance names the component and holds
// the unit it opened (its instance storage). The component entry opens with
// selector kAuSelectOpen, serialised by one process-wide mutex, and turns any
// failure into a status; the factory hands the host a small interface record
// (open, close, lookup, a reserved null entry) whose lookup answers the calls a
// host makes of an opened unit.
#include "AUBase.h"

#include <cstdint>

struct AuComponentInstanceRecord {
    AuComponentDescription description;
    AUBase* storage = nullptr;  // the unit, once opened
};

// Thrown by a unit's constructor to answer the host a status of its own.
struct AuStatusError {
    OSStatus status;
};

// Makes the unit for a component instance (it may throw).
using AuUnitMaker = AUBase* (*)(AuComponentInstance instance);

// Entry selectors.
enum : std::int32_t {
    kAuSelectOpen = -1,
    kAuSelectClose = -2,
};

// The component entry. Open: under the process-wide mutex the unit is made, its
// PostConstructor runs, and it becomes the instance storage; answers 0, or
// AuStatusError's status, kAuErrMemoryFull for memory exhaustion, a thrown
// integer, or kAuErrGeneric for anything else (no storage then). Close: the
// unit's PreDestructor, then the unit is deleted and the storage cleared; 0.
// Other selectors: kAuErrGeneric.
OSStatus AuComponentEntry(std::int32_t selector, AuComponentInstance instance, AuUnitMaker maker);

// The unit behind an instance; null before open and after close.
AUBase* AuGetUnit(AuComponentInstance instance);

// ---- the factory interface
// The calls a host looks up on an opened unit (the first argument is the interface).
enum AuLookupSelector : std::int16_t {
    kAuLookupInitialize = 1,
    kAuLookupUninitialize,
    kAuLookupGetPropertyInfo,
    kAuLookupGetProperty,
    kAuLookupSetProperty,
    kAuLookupGetParameter,
    kAuLookupSetParameter,
    kAuLookupReset,
    kAuLookupRender,
    kAuLookupMidiEvent,
    kAuLookupSysEx,
};

struct AuPlugInInterface;
using AuOpenProc = OSStatus (*)(AuPlugInInterface* self, AuComponentInstance instance);
using AuCloseProc = OSStatus (*)(AuPlugInInterface* self);
using AuLookupProc = void* (*)(std::int16_t selector);

struct AuPlugInInterface {
    AuOpenProc Open;
    AuCloseProc Close;
    AuLookupProc Lookup;
    void* reserved;
};

// The call shapes Lookup answers (cast its pointer to the one of the selector).
using AuInitializeProc = OSStatus (*)(AuPlugInInterface* self);
using AuUninitializeProc = OSStatus (*)(AuPlugInInterface* self);
using AuGetPropertyInfoProc = OSStatus (*)(AuPlugInInterface* self, AuPropertyId id, std::uint32_t scope,
                                           AuElementIndex element, std::uint32_t* outSize, bool* outWritable);
using AuGetPropertyProc = OSStatus (*)(AuPlugInInterface* self, AuPropertyId id, std::uint32_t scope,
                                       AuElementIndex element, void* data, std::uint32_t* ioSize);
using AuSetPropertyProc = OSStatus (*)(AuPlugInInterface* self, AuPropertyId id, std::uint32_t scope,
                                       AuElementIndex element, const void* data, std::uint32_t size);
using AuGetParameterProc = OSStatus (*)(AuPlugInInterface* self, AuParameterId id, std::uint32_t scope,
                                        AuElementIndex element, float* value);
using AuSetParameterProc = OSStatus (*)(AuPlugInInterface* self, AuParameterId id, std::uint32_t scope,
                                        AuElementIndex element, float value, std::uint32_t bufferOffset);
using AuResetProc = OSStatus (*)(AuPlugInInterface* self, std::uint32_t scope, AuElementIndex element);
using AuRenderProc = OSStatus (*)(AuPlugInInterface* self, std::uint32_t* ioFlags, const AuTimeStamp* timeStamp,
                                  std::uint32_t bus, std::uint32_t frames, AuBufferList* ioData);
using AuMidiEventProc = OSStatus (*)(AuPlugInInterface* self, std::uint32_t status, std::uint32_t data1,
                                     std::uint32_t data2, std::uint32_t offsetSampleFrame);
using AuSysExProc = OSStatus (*)(AuPlugInInterface* self, const std::uint8_t* data, std::uint32_t length);

// The factory: a new interface record whose Open makes the unit with `maker`
// through the component entry, and whose Close closes the unit and frees the record.
AuPlugInInterface* AuMakeFactoryInterface(AuUnitMaker maker);
// The unit opened through an interface record; null when none.
AUBase* AuFactoryUnit(AuPlugInInterface* self);
