#pragma once
// The part's eleven performance-controller outputs - wheel, pressure, bend,
// breath, foot, expression, sustain, sostenuto, soft, legato and one free
// controller, in the order of the controller map's entries - and the glide
// state that moves the wheel's output towards a new position instead of
// jumping. Only the bend rests at the centre.
//
// Everything here runs on the audio thread: it allocates nothing, reads the
// controller map's published entries and never touches the preferences.
#include "ModOutput.h"

#include <cstdint>

class ModControllerMap;

struct ControllerSources {
    static constexpr int kCount = 11;
    static constexpr int kWheel = 0;
    static constexpr int kPressure = 1;
    static constexpr int kBend = 2;
    // A wheel move is covered in this many equal steps, the first made at once.
    static constexpr int kWheelSteps = 30;

    ControllerSources() { outputs[kBend].polarity = 1; }

    // The outputs cleared, the glide at its start values, the bend bipolar.
    void reset();
    // One MIDI message through the map: every entry whose kind is the status
    // (and, for a control change, whose number is data1) hands the message's
    // value in 0..1 to its output - the pressure output for the given voice
    // (-1 all voices), every other output for all voices, the wheel through
    // its glide. Answers the last value handed on, or the message's value
    // when no entry matched.
    float applyMidi(const ModControllerMap& map, int status, int data1, int data2, int voice);
    // One glide step of the wheel; 0 once it is within 0.001 of its target.
    int tickWheel();
    // 0 .. 9 for the first ten outputs; -1 for the free controller's and any
    // other record.
    int indexOf(const ModOutput* record) const;

    // The value in 0..1 of a message: a control change's data2, pressure's
    // data1, the 14-bit bend with 8192 at 0.5; 1 for any other status.
    static float normalizedValue(int status, int data1, int data2);

    ModOutput outputs[kCount];

    // The wheel's glide.
    float target = 0.0f;   // the value the wheel glides to
    float step = 0.001f;   // signed change per tick
    float current = 0.0f;  // the wheel's present value
    float minStep = 0.001f; // the unsigned step last computed
    float divisor = 1.0f;
    int32_t useDivisor = 0; // when set the step is divided by divisor
};
