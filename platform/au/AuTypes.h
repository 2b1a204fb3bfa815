#pragma once
// The plain records and numbers of our own Audio Unit base: status codes, scopes,
// property numbers, the render time stamp, buffer lists, parameter descriptions,
// stream formats and the host's callback table. Everything is declared here from
// what the wrapper over this base needs; there is no Audio Unit host on Linux, so
// the layouts only have to agree with this base and its callers.
#include <cstddef>
#include <cstdint>
#include <cstring>

using OSStatus = std::int32_t;
using AuParameterId = std::uint32_t;
using AuElementIndex = std::uint32_t;
using AuPropertyId = std::uint32_t;

// Status codes. 0 is success; the others are the codes the units and hosts agree on.
enum : OSStatus {
    kAuNoErr = 0,
    kAuErrGeneric = -1,
    kAuErrFileNotFound = -43,
    kAuErrMemoryFull = -108,
    kAuErrInvalidPropertyValue = -10851,    // also: a parameter id out of range, an element without buffers
    kAuErrNoHostCallback = -10863,          // the host gave no such callback
    kAuErrPropertyNotWritable = -10865,
    kAuErrInvalidScope = -10866,
    kAuErrTooManyFramesToProcess = -10874,
    kAuErrInvalidElement = -10877,
    kAuErrInvalidParameter = -10878,        // also: a null state or destination
    kAuErrInvalidProperty = -10879,
};

enum AuScopeId : std::uint32_t {
    kAuScopeGlobal = 0,
    kAuScopeInput = 1,
    kAuScopeOutput = 2,
    kAuScopeGroup = 3,
};
constexpr std::uint32_t kAuScopeCount = 4;

// Property numbers this base knows, and those its wrapper answers itself.
enum : AuPropertyId {
    kAuPropertyClassInfo = 0,            // AuStateDictionary*: get saves, set restores
    kAuPropertyMakeConnection = 1,       // AuConnection
    kAuPropertySampleRate = 2,           // double
    kAuPropertyParameterList = 3,        // AuParameterId[]
    kAuPropertyParameterInfo = 4,        // AuParameterInfo; the element is the parameter id
    kAuPropertyStreamFormat = 8,         // AuStreamFormat
    kAuPropertyElementCount = 11,        // uint32
    kAuPropertyLatency = 12,             // double seconds
    kAuPropertySupportedNumChannels = 13,// AuChannelInfo[]
    kAuPropertyMaximumFramesPerSlice = 14,// uint32
    kAuPropertyOlderViewComponents = 18,
    kAuPropertyTailTime = 20,            // double seconds
    kAuPropertyBypass = 21,              // uint32
    kAuPropertyRenderQuality = 26,       // uint32
    kAuPropertyHostCallbacks = 27,       // AuHostCallbackInfo
    kAuPropertyCocoaUI = 31,             // AuCocoaViewInfo
    kAuPropertyOfflineRender = 37,       // uint32
    kAuPropertyDependentParameters = 45, // AuDependentParameter[]
    kAuPropertyInstrumentCount = 1000,   // uint32
};

// The time stamp a render call is given. Flag bits say which fields hold.
enum : std::uint32_t {
    kAuTimeStampSampleTimeValid = 1u << 0,
    kAuTimeStampHostTimeValid = 1u << 1,
    kAuTimeStampRateScalarValid = 1u << 2,
    kAuTimeStampWordClockTimeValid = 1u << 3,
    kAuTimeStampSmpteTimeValid = 1u << 4,
};

struct AuSmpteTime {
    std::int16_t subframes = 0;
    std::int16_t subframeDivisor = 0;
    std::uint32_t counter = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::int16_t hours = 0;
    std::int16_t minutes = 0;
    std::int16_t seconds = 0;
    std::int16_t frames = 0;
};

struct AuTimeStamp {
    double sampleTime = 0.0;
    std::uint64_t hostTime = 0;
    double rateScalar = 0.0;
    std::uint64_t wordClockTime = 0;
    AuSmpteTime smpteTime;
    std::uint32_t flags = 0;
    std::uint32_t reserved = 0;
};

// Non-interleaved buffers: one buffer per channel, each of one channel.
constexpr std::uint32_t kAuMaxBuffersPerList = 8;

struct AuBuffer {
    std::uint32_t numberChannels = 1;
    std::uint32_t dataByteSize = 0;
    void* data = nullptr;
};

struct AuBufferList {
    std::uint32_t numberBuffers = 0;
    AuBuffer buffers[kAuMaxBuffersPerList];
};

// The format of the samples at an element: 32-bit float, non-interleaved.
struct AuStreamFormat {
    double sampleRate = 44100.0;
    std::uint32_t channelsPerFrame = 2;
};

// One supported channel configuration (-1 means "any").
struct AuChannelInfo {
    std::int16_t inChannels;
    std::int16_t outChannels;
};

// Parameter description. Flag bits as the hosts read them.
enum : std::uint32_t {
    kAuParameterFlagHighResolution = 1u << 23,
    kAuParameterFlagIsGlobalMeta = 1u << 28,
    kAuParameterFlagIsReadable = 1u << 30,
    kAuParameterFlagIsWritable = 1u << 31,
};
enum AuParameterUnit : std::uint32_t { kAuParameterUnitGeneric = 0 };

struct AuParameterInfo {
    char name[52] = {};
    AuParameterUnit unit = kAuParameterUnitGeneric;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    std::uint32_t flags = 0;
};

// A parameter this one depends on.
struct AuDependentParameter {
    std::uint32_t scope;
    AuParameterId parameterId;
};

class AUBase;

// A connection of another unit's output to one of this unit's inputs.
struct AuConnection {
    AUBase* sourceUnit = nullptr;
    std::uint32_t sourceOutputNumber = 0;
    std::uint32_t destInputNumber = 0;
};

// A factory preset as the host names it.
struct AuPreset {
    std::int32_t presetNumber = 0;
    const char* presetName = nullptr;
};

// Note parameters of the note-instance interface (offered by no unit here).
struct AuNoteParams {
    float pitch = 0.0f;
    float velocity = 0.0f;
};

// The host's callbacks: each answers 0 when it filled what it was given
// (null pointers are skipped). 40 bytes, as the property's size says.
using AuHostBeatAndTempoProc = OSStatus (*)(void* hostUserData, double* currentBeat, double* currentTempo);
using AuHostMusicalTimeLocationProc = OSStatus (*)(void* hostUserData, std::uint32_t* deltaSampleOffsetToNextBeat,
                                                   float* timeSigNumerator, std::uint32_t* timeSigDenominator,
                                                   double* currentMeasureDownBeat);
using AuHostTransportStateProc = OSStatus (*)(void* hostUserData, bool* isPlaying, bool* transportStateChanged,
                                              double* currentSampleInTimeLine, bool* isCycling,
                                              double* cycleStartBeat, double* cycleEndBeat);

struct AuHostCallbackInfo {
    void* hostUserData = nullptr;
    AuHostBeatAndTempoProc beatAndTempoProc = nullptr;
    AuHostMusicalTimeLocationProc musicalTimeLocationProc = nullptr;
    AuHostTransportStateProc transportStateProc = nullptr;
    void* reserved = nullptr;
};
static_assert(sizeof(AuHostCallbackInfo) == 40, "the host callback table is 40 bytes");

// The view a unit offers: the address of its view bundle and the class that makes the view.
struct AuCocoaViewInfo {
    const char* bundleLocation;
    const char* viewClassName;
};
static_assert(sizeof(AuCocoaViewInfo) == 16, "the view record is 16 bytes");

// Which component a unit is: three four-character codes.
struct AuComponentDescription {
    std::uint32_t componentType = 0;
    std::uint32_t componentSubType = 0;
    std::uint32_t componentManufacturer = 0;
    std::uint32_t componentFlags = 0;
};

// A property value handed out into the caller's room (sized by the property's
// info), and one taken in from the caller's bytes when there are enough.
template <typename T> inline OSStatus copyOut(void* data, const T& value)
{
    std::memcpy(data, &value, sizeof value);
    return kAuNoErr;
}

template <typename T> inline bool copyIn(const void* data, std::uint32_t size, T* value)
{
    if (data == nullptr || size < sizeof(T))
        return false;
    std::memcpy(value, data, sizeof(T));
    return true;
}
