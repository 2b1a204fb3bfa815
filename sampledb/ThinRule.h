#pragma once
// ThinRule: which samples of a sound source are loaded (thinning): velocity
// layers, keys, round robins, legato material and layer hit stacks.
//
// Every sound source keeps the rule it was last loaded with, every use of a
// sound in a part has one, and the loader combines them. Patches store a rule
// as one XML element (callers name it "ThinRule").
#include "NoteList.h"

#include <cstdint>

class XmlElement;

class ThinRule {
public:
    // Velocity choices.
    enum {
        kAllVelocities = 0,      // 1, 2, 3: every second, third, fourth layer
        kSingleVelocity = 4,
        kLayersReachingRange = 5, // maximum velocity reaches velocityRange
        kLayersStartingInRange = 6 // minimum velocity is at most velocityRange
    };
    // Pitch choices: 0 all keys; 2 to 37 the keys of the pitch set; 38 no key;
    // 1 the set as it stands (no set is built).
    enum { kAllPitches = 0, kStoredPitches = 1, kFirstPitchSet = 2, kLastPitchSet = 37, kNoPitches = 38 };

    // Without defaults: every choice 0. With defaults: velocity 5, pitch 28,
    // one round robin, legato 1, velocity range 65 and the pitch set built.
    // Either way: one release round robin and every layer on.
    explicit ThinRule(bool withDefaults);
    ThinRule(const ThinRule& other);
    ThinRule& operator=(const ThinRule& other);
    void copyFrom(const ThinRule& other) { *this = other; }

    // Sets the four choices; the pitch set is rebuilt when pitch is above 1.
    void set(int velocity, int pitch, int rounds, int legatoValue);

    // Compares the choices, the velocity range and the layer flags (not the
    // release round robins, not the pitch set).
    bool operator==(const ThinRule& other) const;
    bool operator!=(const ThinRule& other) const { return !(*this == other); }

    void setFlag(int bit, bool on);          // bit taken mod 32
    bool isLayerEnabled(int bit) const;      // bit taken mod 32

    // Whether a zone spanning the keys minPitch .. maxPitch is kept: always for
    // pitch choice 0, else when the pitch set holds a note in that span.
    bool keepsZone(int minPitch, int maxPitch) const;

    // Velocity, pitch and round robins take the given values where they are 0
    // (the pitch set rebuilt for a new pitch of 2 or more); legato takes the
    // given value where it is 1.
    void fillUnset(int velocity, int pitch, int rounds, int legatoValue);
    // The smaller velocity, pitch and round-robin choices of the two; the set
    // is rebuilt when the other's pitch choice was smaller and is 2 or more.
    void combineMinimum(const ThinRule& other);

    // Writing: the element elementName with "ThinP", "ThinV", "ThinRR"
    // (round robins + 100), "ThinRelRR", "ThinL", "ThinVelRange" and, unless
    // the pitch choice is 0, the pitch set as "PV" children. Reading: the
    // attributes of the given element (old files store round robins v < 100
    // as 5 - v), then the stored pitch set; a rule with a built pitch choice
    // whose element stores no notes keeps the set built from its choice.
    void serialize(XmlElement& element, bool write, const char* elementName);

    // Rebuilds the pitch set from the pitch choice (nothing below 2).
    void buildPitchSet();

    int32_t velocityChoice = 0;
    int32_t pitchChoice = 0;
    int32_t roundRobins = 0;
    int32_t releaseRoundRobins = 1;
    int32_t legato = 0;
    uint32_t layerFlags = 0xffffffffu;
    int32_t velocityRange = 0;
    NoteList pitchSet;   // (note, 64, 0) items
};
