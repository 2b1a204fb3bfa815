#pragma once
// A layer's sound as 64 band-limited single-cycle tables of 4096 samples,
// the tables a morphable wavetable oscillator reads: table i keeps the
// harmonics below half the rate at the pitch it serves. The tables are made
// in the process-wide capture buffer and exported as a waveform bundle named
// after the part's patch. Editor thread.
#include <cstdint>

class SynthEngine;

struct LayerWavetableCapture {
    static constexpr int kTables = 64;
    static constexpr int kLength = 4096;
    // The pitch a layer is first drawn at (mode -1, one cycle in 4096 samples).
    static constexpr float kCaptureFrequency = 97.99885f;

    // The frequency table i serves: 440 x 2^((2i - 69) / 12) x 2.
    static double tableFrequency(int i);
    // The highest bin table i keeps: 44100 / tableFrequency(i), truncated.
    static int lastKeptBin(int i);

    // Fills tables (kTables x kLength floats) from layer 0 of the engine:
    // drawn once at the capture frequency, or again at each table's own
    // frequency with reRender. Answers 1; 0 (tables untouched) when the
    // transforms cannot be planned.
    static int buildTables(SynthEngine& engine, int reRender, float* tables);
    // Zeroes every bin above lastKeptBin(i) of a half-complex spectrum of
    // kLength values (the real part at j, the imaginary part at kLength - j).
    static void bandLimit(double* spectrum, int i);
    // Builds the tables in the capture buffer, aligns their frames to one
    // another (each frame first with reRender) and writes the bundle "$HOME/
    // <patch name>.mrvwf". Answers 1 when the bundle was written. Captures
    // from several threads run one at a time.
    static int capture(SynthEngine& engine, int reRender);
};
