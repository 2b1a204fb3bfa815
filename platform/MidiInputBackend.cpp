/*
 * Supplies the MIDI input backend in use and builds packet lists byte by byte. Until a backend is
 * installed, lookups yield a built-in one that reports zero sources and refuses connections. The
 * installed pointer is swapped atomically, so lookups take no lock, but the installed object must
 * outlive its use.
 */
#include "MidiInputBackend.h"

#include <atomic>
#include <cstring>

namespace {

// No MIDI hardware is reachable: clients and ports exist, sources do not.
class NoSourcesBackend final : public MidiInputBackend {
public:
    std::uint32_t createClient(const char*) override { return 1; }
    std::uint32_t createInputPort(std::uint32_t client, const char*, MidiReadProc, void*) override
    {
        return client ? 1 : 0;
    }
    int sourceCount() override { return 0; }
    MidiSourceInfo sourceInfo(int) override { return MidiSourceInfo(); }
    int connectSource(std::uint32_t, int) override { return -1; }
    int disconnectSource(std::uint32_t, int) override { return -1; }
    void disposePort(std::uint32_t) override {}
    void disposeClient(std::uint32_t) override {}
};

NoSourcesBackend defaultBackend;
std::atomic<MidiInputBackend*> installed{nullptr};

} // namespace

MidiInputBackend* platformMidiInputBackend()
{
    MidiInputBackend* backend = installed.load(std::memory_order_acquire);
    return backend ? backend : &defaultBackend;
}

void platformSetMidiInputBackend(MidiInputBackend* backend)
{
    installed.store(backend, std::memory_order_release);
}

void platformAppendMidiPacket(std::uint8_t* list, std::size_t& size, std::size_t capacity,
                              std::uint64_t timeStamp, const std::uint8_t* bytes,
                              std::uint16_t length)
{
    if (size < 4) {
        if (capacity < 4)
            return;
        std::memset(list, 0, 4);
        size = 4;
    }
    // Each packet costs 10 header bytes plus its data, so a three-byte message in a fresh list
    // moves size from 4 to 17. One that does not fit is dropped whole, leaving the count as it
    // was.
    if (size + 10 + length > capacity)
        return;
    std::uint32_t count;
    std::memcpy(&count, list, 4);
    std::memcpy(list + size, &timeStamp, 8);
    std::memcpy(list + size + 8, &length, 2);
    std::memcpy(list + size + 10, bytes, length);
    size += 10 + length;
    ++count;
    std::memcpy(list, &count, 4);
}
