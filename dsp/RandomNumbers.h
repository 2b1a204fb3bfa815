#pragma once
// The process-wide random generator of voices and units (separate from the
// noise generator of the signal blocks): a linear congruential generator
// x <- x * 196314165 + 907633515 (mod 2^32), seeded from the hash of the local
// time stamp with milliseconds when the program is loaded (and again by any
// draw that finds the state 0).
#include <atomic>
#include <cstdint>

// The generator state.
extern std::atomic<uint32_t> randomState;

// 32-bit MurmurHash2 (multiplier 1540483477, shift 24).
uint32_t murmurHash2(const void* key, int length, uint32_t seed);
// The seed made from a time stamp text: its MurmurHash2 with seed 2634.
uint32_t randomSeedFromTimestamp(const char* text);

// A float in [-1, 1): the low 23 bits of the new state as the mantissa of a
// number in [2, 4), minus 3.
float randomBipolar();
// The same value from any generator state (its low 23 bits).
float bipolarFromState(uint64_t state);
// (randomBipolar() + 1) * 0.5, in [0, 1).
float randomUnipolar();
