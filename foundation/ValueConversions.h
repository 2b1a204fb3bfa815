#pragma once
// Value steps (normalised 0..1 parameter values <-> whole-number steps: 50
// coarse steps below 0.99, 100,000 fine steps above), byte-order helpers,
// integer PCM sample decoding and length-prefixed texts.
#include <cstdint>

int32_t parameterValueToIndex(float value);
float indexToParameterValue(int32_t index);

// A normalised value that came from outside (a host, a stored state) made
// safe for an engine: NaN becomes `fallback`, and the result is clamped to
// 0..1, so infinities and values beyond the ends give the nearer end.
float boundedParameterValue(float value, float fallback);

uint16_t swapBytes16(uint32_t value);
uint32_t swapBytes32(uint32_t value);
// Reverses the four bytes stored at the address; returns the new value.
uint32_t reverseBytes32InPlace(void* address);
// Little-endian fields need no conversion on this platform.
inline uint32_t fromLittleEndian32(uint32_t value) { return value; }
inline int32_t fromLittleEndianInt32(int32_t value) { return value; }
inline uint16_t nativeFromLittleEndian16(uint16_t value) { return value; }
// The 32-bit value stored at the address (any alignment), unchanged.
int32_t readInt32(const void* address);
inline int32_t readLittleEndian32(const void* address) { return readInt32(address); }

// One sample of integer PCM data as an unscaled float (divide by 2^(bits-1)).
// Big-endian: 2 or 3 bytes per sample; little-endian: 1 (unsigned, 128 is
// zero), 2 or 3. Other sizes give 0.
float bigEndianSampleToFloat(const void* bytes, int bytesPerSample);
float littleEndianSampleToFloat(const void* bytes, int bytesPerSample);

// Turns a NUL-ended text into a length byte (at most 255) followed by the
// text's bytes, in place; the buffer must hold length + 1 bytes. Returns it.
unsigned char* toLengthPrefixedTextInPlace(char* text);
// The same into a 256-byte buffer owned by the calling thread; the thread's
// next call overwrites it.
const unsigned char* toLengthPrefixedText(const char* text);
