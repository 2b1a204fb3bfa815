#pragma once
// MPE: the MIDI Polyphonic Expression zone layout of the master engine: a
// lower and an upper zone, each a master channel with member channels, and
// the pitch-bend range of every channel.
#include <cstdint>

struct MpeChannelState {
    float first = 1.0f;           // kept for the master engine
    float second = 1.0f;          // kept for the master engine
    std::int32_t spare = 0;       // kept for the master engine
    std::int32_t pitchBendRange = 48;
};

struct MpeZone {
    std::int32_t firstMember = 99;
    std::int32_t memberCount = 0;
    std::int32_t master = 99;     // 99 with no members: the zone is inactive

    bool isActive() const { return memberCount > 0; }
    void deactivate() { firstMember = 99; memberCount = 0; master = 99; }
};

class MPE {
public:
    // Every channel range 48, then a lower zone of 15 members (channel 0 its
    // master) and no upper zone.
    MPE();

    // Defines (count > 0) or removes the upper or lower zone; a zone that the
    // new one overlaps becomes inactive.
    void dZone(int upper, int count);

    MpeChannelState channels[16];
    std::int32_t masterValues[2] = {0, 0};  // kept for the master engine (the first: its MPE switch)
    MpeZone lower;
    MpeZone upper;
};
