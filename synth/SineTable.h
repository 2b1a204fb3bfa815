#pragma once

// A pointer to the one process-wide table of a sine cycle and the factor that
// turns radians into table positions. The table holds 44100 samples of the
// cycle and repeats its first 100 entries after them, so a reader may step up
// to 100 entries past the end without wrapping. It is built at the first
// construction and lives until the process ends.
class SineTable {
public:
    static constexpr int kCycle = 44100;
    static constexpr int kSize = kCycle + 100;

    SineTable();

    float samplesPerRadian;
    const float* table;
};

// Knob 0..1 to a scale factor 0.1..10 (0.5 is 1) and back.
float knobToScaleFactor(float knob);
float scaleFactorToKnob(float factor);
