/*
 * Stands in for the platform's MIDI input, so a test can play both the system and the devices.
 * createInputPort keeps the read procedure and its context, and deliver later calls that procedure
 * with a packet list built from plain bytes. Connections, disconnections and disposals are
 * recorded for the test to check, and addSource must fill the source list before the code under
 * test asks for it.
 */
#pragma once
// A MIDI input backend for tests: named sources, connection results, and
// packet lists delivered on a thread of its own, as a real receive thread would.
#include "MidiInputBackend.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

class FakeMidiBackend : public MidiInputBackend {
public:
    std::uint32_t createClient(const char* name) override
    {
        clientName = name;
        return 7;
    }
    std::uint32_t createInputPort(std::uint32_t, const char* name, MidiReadProc readProc, void* readContext) override
    {
        portName = name;
        proc = readProc;
        context = readContext;
        return 9;
    }
    int sourceCount() override { return static_cast<int>(sources.size()); }
    MidiSourceInfo sourceInfo(int index) override { return sources[static_cast<size_t>(index)]; }
    int connectSource(std::uint32_t, int index) override
    {
        // The index is recorded before the status is returned, so a refused connection shows up
        // here too.
        connected.push_back(index);
        return connectStatus;
    }
    int disconnectSource(std::uint32_t, int index) override
    {
        disconnected.push_back(index);
        return 0;
    }
    void disposePort(std::uint32_t) override { ++disposals; }
    void disposeClient(std::uint32_t) override { ++disposals; }

    void addSource(const char* name, const char* device = "", int entities = 1)
    {
        MidiSourceInfo info;
        std::strncpy(info.name, name, sizeof info.name - 1);
        info.hasEntity = true;
        // An empty device name gives a source that has an entity but no device.
        info.hasDevice = *device != 0;
        std::strncpy(info.deviceName, device, sizeof info.deviceName - 1);
        info.deviceEntityCount = entities;
        sources.push_back(info);
    }

    // Sends the bytes in packets of at most `packetSize` bytes from another
    // thread and waits for it.
    void feed(const std::vector<std::uint8_t>& bytes, size_t packetSize = 5)
    {
        // Joining before the return lets the lambda borrow the bytes by reference, and makes what
        // the callback wrote visible to the checks after feed.
        std::thread receiver([&] { deliver(bytes, packetSize); });
        receiver.join();
    }

    void deliver(const std::vector<std::uint8_t>& bytes, size_t packetSize)
    {
        // The room grows by 11 bytes for each payload byte, so even one byte per packet is allowed
        // for: 12 bytes give 4 + 132 + 16 = 152.
        std::vector<std::uint8_t> list(4 + bytes.size() * 11 + 16);
        size_t size = 0;
        // packetSize must be above zero, since the loop advances by it. With 12 bytes and a size
        // of 5 the packets start at 0, 5 and 10 and hold 5, 5 and 2 bytes.
        for (size_t at = 0; at < bytes.size(); at += packetSize) {
            size_t n = std::min(packetSize, bytes.size() - at);
            platformAppendMidiPacket(list.data(), size, list.size(), at, bytes.data() + at,
                                     static_cast<std::uint16_t>(n));
        }
        if (proc)
            proc(list.data(), size, context);
    }

    std::string clientName, portName;
    MidiReadProc proc = nullptr;
    void* context = nullptr;
    std::vector<MidiSourceInfo> sources;
    std::vector<int> connected, disconnected;
    int connectStatus = 0;
    // Ports and clients share this count, so tearing down one of each gives 2.
    int disposals = 0;
};
