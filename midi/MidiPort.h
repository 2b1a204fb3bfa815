#pragma once
// MidiPort: MIDI straight from the hardware synthesizer of a hardware profile,
// independent of the host. It assembles System Exclusive messages byte by byte
// on the MIDI backend's receive thread, hands each finished message to the
// device's SysExConverter, and gives the resulting controller events to the
// engine once per audio block.
//
// A busy flag makes the converter's writing and the hand-over exclusive: the
// receive thread waits for it in 1 ms steps, the audio thread never waits and
// skips the hand-over instead. Nothing on either path allocates.
#include "MidiEventList.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class MidiInputBackend;
class SysExConverter;

class MidiPort {
public:
    static constexpr int kBufferSize = 256;

    // Null uses the platform's current backend.
    explicit MidiPort(MidiInputBackend* backend = nullptr);
    ~MidiPort();
    MidiPort(const MidiPort&) = delete;
    MidiPort& operator=(const MidiPort&) = delete;

    // Makes the converter for the device and connects every source; true when
    // the converter exists and at least one connection succeeded.
    bool open(const char* secondText, const char* deviceName);
    // The same with a converter made elsewhere (the port takes it over).
    bool openWithConverter(SysExConverter* converter, const char* deviceName);
    // Disconnects every source and deletes the converter.
    void close();
    // The events collected since the last call, or null while the converter
    // writes (they come with a later call). Audio thread.
    MidiEventList* takeEvents();

    // The backend's read procedure (context = the port). Receive thread.
    static void readPackets(const std::uint8_t* packetList, std::size_t size, void* context);
    // Assembly of one byte of the incoming stream.
    void receiveByte(std::uint8_t c);

    int channel() const { return channel_; }
    bool hasConverter() const { return converter_ != nullptr; }
    // SysEx messages dropped for being longer than the assembly buffer.
    int droppedMessages() const { return dropped_.load(std::memory_order_relaxed); }

    std::uint8_t undefinedF5Data = 0;

private:
    void acquireBusyWaiting();
    void releaseBusy() { busy_.store(0, std::memory_order_release); }
    void disconnectAll();
    void finishSysEx();

    MidiInputBackend* backend_;
    SysExConverter* converter_ = nullptr;
    std::atomic<int> busy_{0};
    MidiEventList fillList_;
    MidiEventList handList_;
    int channel_ = 0;
    std::uint32_t client_ = 0;
    std::uint32_t port_ = 0;
    std::uint8_t runningStatus_ = 0;
    int remaining_ = 0;
    int inSysEx_ = 0;
    bool overflow_ = false;
    std::uint16_t length_ = 0;
    std::uint8_t buffer_[kBufferSize] = {};
    std::atomic<int> dropped_{0};
};
