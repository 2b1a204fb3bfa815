#pragma once
// The event records of the VST 2.4 plug-in interface, declared here from their
// documented layout (type, size and field order), shared by the MIDI services
// that produce events and the plug-in shell that receives them from hosts.
#include <cstddef>
#include <cstdint>

enum : std::int32_t {
    kVstMidiEventType = 1,
    kVstSysExEventType = 6,
};

// The common head of every event: 32 bytes in all.
struct VstEvent {
    std::int32_t type;
    std::int32_t byteSize;     // bytes after these two fields: 24
    std::int32_t deltaFrames;  // offset into the current block
    std::int32_t flags;
    char data[16];
};

// A short MIDI message.
struct VstMidiEvent {
    std::int32_t type;         // kVstMidiEventType
    std::int32_t byteSize;     // 32 as written by this system
    std::int32_t deltaFrames;
    std::int32_t flags;
    std::int32_t noteLength;
    std::int32_t noteOffset;
    char midiData[4];          // status, data 1, data 2, 0
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// A System Exclusive message: the dump is owned by the sender.
struct VstSysExEventRecord {
    std::int32_t type;         // kVstSysExEventType
    std::int32_t byteSize;
    std::int32_t deltaFrames;
    std::int32_t flags;
    std::int32_t dumpBytes;
    std::intptr_t reserved1;
    char* sysexDump;
    std::intptr_t reserved2;
};

// A list of events handed over in one call: the count, a reserved word, then
// the event pointers (declared with two; real lists allocate as many as they hold).
struct VstEvents {
    std::int32_t numEvents;
    std::intptr_t reserved;
    VstEvent* events[2];
};

static_assert(sizeof(VstEvent) == 32, "VstEvent is 32 bytes");
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent is 32 bytes");
static_assert(offsetof(VstMidiEvent, midiData) == 24, "midiData follows six ints");
static_assert(offsetof(VstEvents, events) == 2 * sizeof(void*), "event pointers follow the reserved word");
