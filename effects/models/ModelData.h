#pragma once
// Recorded data of the modelled processors, made at build time by
// tools/tables/make_model_data.py.
#include <cstdint>

constexpr int kTapeNoiseLoopLength = 76709;
constexpr int kSpringImpulseLength = 12288;

// Tape hiss at 44,100 Hz, signed 16-bit.
extern const int16_t tapeNoiseLoop[kTapeNoiseLoopLength];
// One impulse per spring model at 44,100 Hz.
extern const float springImpulses[4][kSpringImpulseLength];
