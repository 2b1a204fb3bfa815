#pragma once
// MIDI input from attached hardware, as the hardware synthesizer port sees it:
// a client, an input port whose read procedure receives packet lists on the
// backend's own thread, and numbered sources that the port connects to.
//
// The default backend has no sources, so nothing can be opened; a backend
// that reaches real devices (or a test's fake) is installed with
// platformSetMidiInputBackend.
//
// Packet list bytes: a 32-bit count, then per packet an 8-byte time stamp, a
// 16-bit length and that many MIDI bytes, each packet directly after the
// previous one's data (all fields unaligned, native byte order).
#include <cstddef>
#include <cstdint>

using MidiReadProc = void (*)(const std::uint8_t* packetList, std::size_t size, void* context);

// Names of a source, its entity and device, for the log.
struct MidiSourceInfo {
    char name[64] = {};
    bool hasEntity = false;
    char entityName[64] = {};
    bool hasDevice = false;
    char deviceName[64] = {};
    int deviceEntityCount = 0;
};

class MidiInputBackend {
public:
    virtual ~MidiInputBackend() = default;
    // Handles are non-zero; 0 means failure.
    virtual std::uint32_t createClient(const char* name) = 0;
    virtual std::uint32_t createInputPort(std::uint32_t client, const char* name,
                                          MidiReadProc proc, void* context) = 0;
    virtual int sourceCount() = 0;
    virtual MidiSourceInfo sourceInfo(int index) = 0;
    // Status 0 on success.
    virtual int connectSource(std::uint32_t port, int index) = 0;
    virtual int disconnectSource(std::uint32_t port, int index) = 0;
    virtual void disposePort(std::uint32_t port) = 0;
    virtual void disposeClient(std::uint32_t client) = 0;
};

// The backend in use (never null): the installed one, else the default
// backend without sources.
MidiInputBackend* platformMidiInputBackend();
// Null restores the default. The caller keeps owning the backend.
void platformSetMidiInputBackend(MidiInputBackend* backend);

// Appends one packet to a packet list under construction (count first).
void platformAppendMidiPacket(std::uint8_t* list, std::size_t& size, std::size_t capacity,
                              std::uint64_t timeStamp, const std::uint8_t* bytes,
                              std::uint16_t length);
