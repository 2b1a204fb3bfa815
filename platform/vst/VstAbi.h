#pragma once
// The binary interface between a VST 2.4 host and a plug-in module, declared
// here from its documented layout: the effect record a plug-in hands the host,
// the request numbers in both directions, and the time and pin records. A host
// that loads native modules on Linux calls through exactly these offsets, so
// every record carries size and offset checks below.
#include "VstEventRecords.h"

#include <cstddef>
#include <cstdint>

struct AEffect;

// The host's entry into the plug-in (requests below) and the plug-in's entry
// into the host (host requests below) share one shape.
using VstIntPtr = std::intptr_t;
using VstHostCallback = VstIntPtr (*)(AEffect* effect, std::int32_t request, std::int32_t index, VstIntPtr value,
                                      void* pointer, float number);
using VstDispatcherProc = VstIntPtr (*)(AEffect* effect, std::int32_t request, std::int32_t index, VstIntPtr value,
                                        void* pointer, float number);
using VstProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, std::int32_t frames);
using VstProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, std::int32_t frames);
using VstSetParameterProc = void (*)(AEffect* effect, std::int32_t index, float value);
using VstGetParameterProc = float (*)(AEffect* effect, std::int32_t index);

// Four characters packed big-end first, as the interface writes its tags.
constexpr std::int32_t vstFourCharacters(char a, char b, char c, char d)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr std::int32_t kVstEffectMagic = vstFourCharacters('V', 's', 't', 'P');
constexpr std::int32_t kVstVersion2400 = 2400;

// Bits of AEffect::flags.
enum : std::int32_t {
    kVstFlagHasEditor = 1 << 0,
    kVstFlagCanReplacing = 1 << 4,
    kVstFlagProgramChunks = 1 << 5,
    kVstFlagIsSynth = 1 << 8,
    kVstFlagNoSoundInStop = 1 << 9,
    kVstFlagCanDoubleReplacing = 1 << 12,
};

// The record a plug-in hands the host: 192 bytes on a 64-bit system.
struct AEffect {
    std::int32_t magic;
    VstDispatcherProc dispatcher;
    VstProcessProc process;  // accumulating; kept for old hosts
    VstSetParameterProc setParameter;
    VstGetParameterProc getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    VstIntPtr reserved1;
    VstIntPtr reserved2;
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;  // the plug-in's own object
    void* user;    // the host's
    std::int32_t uniqueID;
    std::int32_t version;
    VstProcessProc processReplacing;
    VstProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// Requests from the host to the plug-in (the dispatcher's request argument).
enum VstPluginRequest : std::int32_t {
    kPluginOpen = 0,
    kPluginClose = 1,
    kPluginSetProgram = 2,
    kPluginGetProgram = 3,
    kPluginSetProgramName = 4,
    kPluginGetProgramName = 5,
    kPluginGetParameterLabel = 6,
    kPluginGetParameterDisplay = 7,
    kPluginGetParameterName = 8,
    kPluginSetSampleRate = 10,
    kPluginSetBlockSize = 11,
    kPluginMainsChanged = 12,
    kPluginEditorGetRect = 13,
    kPluginEditorOpen = 14,
    kPluginEditorClose = 15,
    kPluginEditorIdle = 19,
    kPluginGetChunk = 23,
    kPluginSetChunk = 24,
    kPluginProcessEvents = 25,
    kPluginCanBeAutomated = 26,
    kPluginStringToParameter = 27,
    kPluginGetProgramNameIndexed = 29,
    kPluginCopyProgram = 30,
    kPluginConnectInput = 31,
    kPluginConnectOutput = 32,
    kPluginGetInputProperties = 33,
    kPluginGetOutputProperties = 34,
    kPluginGetCategory = 35,
    kPluginSetBypass = 44,
    kPluginGetEffectName = 45,
    kPluginGetVendorString = 47,
    kPluginGetProductString = 48,
    kPluginGetVendorVersion = 49,
    kPluginVendorSpecific = 50,
    kPluginCanDo = 51,
    kPluginGetTailSize = 52,
    kPluginIdle = 53,
    kPluginGetVstVersion = 58,
    kPluginGetMidiProgramName = 62,
    kPluginGetCurrentMidiProgram = 63,
    kPluginGetMidiProgramCategory = 64,
    kPluginHasMidiProgramsChanged = 65,
    kPluginGetMidiKeyName = 66,
    kPluginBeginSetProgram = 67,
    kPluginEndSetProgram = 68,
    kPluginStartProcess = 71,
    kPluginStopProcess = 72,
    kPluginSetProcessPrecision = 77,
    kPluginGetMidiInputChannels = 78,
    kPluginGetMidiOutputChannels = 79,
};

// Requests from the plug-in to the host (the host callback's request argument).
enum VstHostRequest : std::int32_t {
    kHostAutomate = 0,
    kHostVersion = 1,
    kHostCurrentId = 2,
    kHostIdle = 3,
    kHostPinConnected = 4,
    kHostWantMidi = 6,
    kHostGetTime = 7,
    kHostProcessEvents = 8,
    kHostTempoAt = 10,
    kHostGetAutomatableParameterCount = 11,
    kHostGetParameterQuantization = 12,
    kHostIoChanged = 13,
    kHostNeedIdle = 14,
    kHostSizeWindow = 15,
    kHostGetSampleRate = 16,
    kHostGetBlockSize = 17,
    kHostGetCurrentProcessLevel = 23,
    kHostGetVendorString = 32,
    kHostGetProductString = 33,
    kHostGetVendorVersion = 34,
    kHostVendorSpecific = 35,
    kHostCanDo = 37,
    kHostGetLanguage = 38,
    kHostGetDirectory = 41,
    kHostUpdateDisplay = 42,
    kHostBeginEdit = 43,
    kHostEndEdit = 44,
};

// The host's process level that means offline rendering.
constexpr std::int32_t kVstProcessLevelOffline = 4;

// The plug-in categories of kPluginGetCategory.
enum : std::int32_t {
    kVstCategoryUnknown = 0,
    kVstCategoryEffect = 1,
    kVstCategorySynth = 2,
};

// Text lengths the interface gives hosts' buffers (the zero included): a
// parameter's name, label and display text get 8 bytes, program names 24, the
// effect's name 32, vendor and product texts and pin labels 64.
enum : std::int32_t {
    kVstProgramNameLength = 24,
    kVstParameterTextLength = 8,
    kVstEffectNameLength = 32,
    kVstVendorTextLength = 64,
    kVstProductTextLength = 64,
    kVstPinLabelLength = 64,
};

// Bits of VstTimeInfo::flags (also the request mask of kHostGetTime).
enum : std::int32_t {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

// The host's transport and timeline: 88 bytes.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;        // position in quarter notes
    double tempo;         // beats per minute
    double barStartPos;   // position of the last bar start, in quarter notes
    double cycleStartPos;
    double cycleEndPos;
    std::int32_t timeSigNumerator;
    std::int32_t timeSigDenominator;
    std::int32_t smpteOffset;
    std::int32_t smpteFrameRate;
    std::int32_t samplesToNextClock;
    std::int32_t flags;
};

// Bits of VstPinProperties::flags.
enum : std::int32_t {
    kVstPinIsActive = 1,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

// An input or output pin as the host shows it: 128 bytes.
struct VstPinProperties {
    char label[kVstPinLabelLength];
    std::int32_t flags;
    std::int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};

// A SysEx dump handed in an event list (the pointer keeps it at 48 bytes).
struct VstMidiSysexEvent {
    std::int32_t type;  // kVstSysExEventType
    std::int32_t byteSize;
    std::int32_t deltaFrames;
    std::int32_t flags;
    std::int32_t dumpBytes;
    VstIntPtr reserved1;
    char* sysexDump;
    VstIntPtr reserved2;
};

// The editor's rectangle answered to kPluginEditorGetRect.
struct VstEditorRect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

// The module's entry point as hosts look it up.
using VstPluginMainProc = AEffect* (*)(VstHostCallback host);

static_assert(sizeof(void*) != 8 || sizeof(AEffect) == 192, "AEffect is 192 bytes on 64-bit systems");
static_assert(sizeof(void*) != 8 || offsetof(AEffect, numPrograms) == 40, "counts follow the four entry points");
static_assert(sizeof(void*) != 8 || offsetof(AEffect, object) == 96, "object pointer after the qualities");
static_assert(sizeof(void*) != 8 || offsetof(AEffect, uniqueID) == 112, "identifier after the user pointer");
static_assert(sizeof(void*) != 8 || offsetof(AEffect, processReplacing) == 120, "replacing process at 120");
static_assert(sizeof(VstTimeInfo) == 88, "VstTimeInfo is 88 bytes");
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64, "time signature after eight doubles");
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties is 128 bytes");
static_assert(sizeof(void*) != 8 || sizeof(VstMidiSysexEvent) == 48, "VstMidiSysexEvent is 48 bytes");
