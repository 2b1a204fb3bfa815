#pragma once
// SysExConverter: turns the System Exclusive messages that some hardware
// synthesizers send for every front-panel edit into NRPN controller events
// (CC 99, 98, 6 and optionally 38), so that MIDI learns can bind them.
// One converter per supported device, chosen by the device's name.
#include "SimpleString.h"

#include <cstdint>

class MidiEventList;

class SysExConverter {
public:
    explicit SysExConverter(const char* deviceName);
    virtual ~SysExConverter();

    // Appends the events of one message (bytes from the 0xF0 to the 0xF7
    // included) to the list; messages in another layout are ignored.
    virtual void convert(int count, const std::uint8_t* bytes, int channel, MidiEventList& list) = 0;
    // 1, or 0 for the devices that report their controls without a channel
    // of their own. Nothing calls it yet.
    virtual int deviceFlag() const { return 1; }

    SimpleString deviceName;
    SimpleString secondText;  // the profile's maker code text; kept, not used
};

// The converter whose device name equals `deviceName` ignoring case, or null.
SysExConverter* createSysExConverter(const char* secondText, const char* deviceName);

// Appends one NRPN (n, v) on the channel: CC 99 = n / 128, CC 98 = n % 128,
// CC 6 = v / 128 and, withLsb, CC 38 = v % 128. Numbers 98 and 99 are sent as
// 12098 and 12099. The list's count stops at 199, so a full list keeps
// overwriting its last slot, which is never handed on. Gives the count.
int buildNRPNmessagesFromSysEx(int n, int v, int channel, MidiEventList& list, bool withLsb);
