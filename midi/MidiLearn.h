#pragma once
// MidiLearn: one binding of the MIDI learn table, from an incoming controller,
// note, program change or host automation id to a target (a global parameter
// index, or the loading of a multi, a patch or a layer's sound source), with
// its value mapping: inversion, toggling, a trained range, endless-encoder
// steps and capture points. A learn has no device field.
#include "GrowableArray.h"
#include "SimpleString.h"

#include <cstdint>

class LibraryItemRef;

// Target ids above the global parameter indexes.
enum : std::int32_t {
    kLearnLastParameterTarget = 888888886,
    kLearnMultiTarget = 888888887,
    kLearnPatchTargetBase = 888888888,   // + part 0..49
    kLearnVoiceTargetBase = 888888938,   // + part * 128 + layer, 0..6399
    kLearnPatchTargetCount = 50,
    kLearnVoiceTargetCount = 6400,
    kLearnNamedChoices = 9999888,        // choiceCount: the capture points name the choices
};

enum : std::int32_t {
    kLearnKindHostAutomation = 0x10,
    kLearnKindNoteOff = 0x80,
    kLearnKindNote = 0x90,
    kLearnKindPolyPressure = 0xA0,
    kLearnKindController = 0xB0,
    kLearnKindProgram = 0xC0,
};

inline bool isCaptureTarget(std::int32_t target) { return target > kLearnLastParameterTarget; }

// A controller position (or note velocity) from which a learn sets a value, a
// named choice or the loading of a library item.
class MidiLearnCapturePoint {
public:
    MidiLearnCapturePoint();
    ~MidiLearnCapturePoint();
    MidiLearnCapturePoint(const MidiLearnCapturePoint&) = delete;
    MidiLearnCapturePoint& operator=(const MidiLearnCapturePoint&) = delete;

    void reset();
    // Every field, with a copy of the item.
    void assign(const MidiLearnCapturePoint& other);

    std::int32_t value = -1;         // -1 = being captured
    float paramValue = -1.0f;        // -1.0 when the point names a choice or an item
    SimpleString name;               // a choice name
    std::int8_t guiView = -1;
    std::uint8_t guiPage = 0;
    LibraryItemRef* item = nullptr;  // owned
};

class MidiLearn {
public:
    MidiLearn();
    ~MidiLearn();
    MidiLearn(const MidiLearn&) = delete;
    MidiLearn& operator=(const MidiLearn&) = delete;

    // Defaults again (the channel stays), no item, no capture points.
    void reset();
    // Copies every field, the item and each capture point.
    void assign(const MidiLearn& other);
    bool isDefined() const { return target >= 0 && number >= 0; }
    bool isFree() const { return target < 0 || number < 0; }

    int capturePointCount() const { return capturePoints.count(); }
    MidiLearnCapturePoint* getCapturePoint(int i) const;
    // Resets and frees every point.
    void clearCapturePoints();
    // Appends a point with a copy of the item; gives it.
    MidiLearnCapturePoint* addCapturePoint(std::int32_t value, float paramValue, const char* name,
                                           std::int8_t guiView, std::uint8_t guiPage,
                                           const LibraryItemRef* item);
    // Appends a point the caller made (the learn takes it over).
    void appendCapturePoint(MidiLearnCapturePoint* point);
    // Takes point i out of the list without deleting it.
    MidiLearnCapturePoint* detachCapturePoint(int i);
    // Sorts the points by value (stable); *follow, when given, is an index
    // that keeps pointing at the same point.
    void sortCapturePoints(int* follow);
    // Room for `extra` more points without growing on the audio thread.
    void reserveCapturePoints(int extra);

    // Appends the learn's description (see the manager's describeTarget).
    void describe(SimpleString& out, int shortForm, int hiResCoarseMin, const char* itemNameFilter) const;

    // Index-coded host value -> fraction of the choices; 1 when converted.
    int choiceFromHostValue(float* value) const { return choiceFromHostValue(choiceCount, value); }
    // Fraction of the choices -> index-coded host value; 1 when converted.
    int snapToChoice(float* value) const { return snapToChoice(choiceCount, value); }
    // The same for a choice count read without the learn (host parameter calls).
    static int choiceFromHostValue(int choiceCount, float* value);
    static int snapToChoice(int choiceCount, float* value);

    std::int32_t target = -1;
    std::int32_t kind = kLearnKindController;
    std::int32_t number = -1;
    std::int32_t channel = 0;        // negative: every channel; -100..-85 remember channel + 100
    std::int32_t inverted = 0;
    std::uint8_t toggled = 0;
    std::uint8_t enabled = 1;
    std::int32_t choiceCount = 0;
    LibraryItemRef* item = nullptr;  // owned
    GrowableArray capturePoints;     // MidiLearnCapturePoint*, owned, sorted by value
    std::int32_t rangeOn = 0;
    std::int32_t rangeMin = 0;
    std::int32_t rangeMax = 127;
    std::int32_t nrpn = 0;
    std::int32_t activation = 0;
    std::int32_t flex = 0;
    std::int8_t guiView = -1;
    std::uint8_t guiPage = 0;
    std::int32_t endless = 0;
    std::int32_t endlessDirection = 1;
    std::int32_t endlessLast = 64;
};

// A new copy of an item (null for null).
LibraryItemRef* copyLibraryItem(const LibraryItemRef* item);
