/*
 * Converts between parameter values and step numbers, reorders bytes, decodes integer samples and
 * builds length-prefixed texts. The two step functions are a matched pair and must change
 * together, since both place the switch from coarse to fine steps at 0.99 and index 50. The byte
 * helpers copy through memcpy, so their addresses need no alignment.
 */
#include "ValueConversions.h"

#include <cstdint>
#include <cstring>

int32_t parameterValueToIndex(float value)
{
    // Values beyond the int32 range (and NaN) saturate instead of overflowing.
    if (value != value)
        return 0;
    if (static_cast<double>(value) < 0.99) {
        // The small offset lifts products that rounding left just below a whole number before the
        // cast truncates: 0.5 becomes 25.001 and then 25.
        const float scaled = value * 50.0f + 0.001f;
        if (scaled <= -2147483648.0f)
            return INT32_MIN;
        return static_cast<int32_t>(scaled);
    }
    // Adding 0.5 rounds to the nearest fine step, absorbing the float's own error. A value of 1.0
    // gives 100000 here and index 100050 in the end.
    const double fine = (static_cast<double>(value) - 0.99) / 0.0000001 + 0.5;
    // The limit is lowered by 50 so that the addition below cannot overflow.
    if (fine >= 2147483647.0 - 50.0)
        return INT32_MAX;
    return static_cast<int32_t>(fine) + 50;
}

// Index 49 gives 0.98, 50 gives 0.99, and everything above 100049 gives 1. Negative indices are
// not clamped: -5 gives -0.1.
float indexToParameterValue(int32_t index)
{
    if (index <= 49)
        return static_cast<float>(index) / 50.0f;
    if (index <= 100049)
        return static_cast<float>(0.99 + static_cast<double>(index - 50) * 0.0000001);
    return 1.0f;
}

float boundedParameterValue(float value, float fallback)
{
    // Only NaN differs from itself. A NaN fallback becomes 0, and a usable one is still clamped
    // below.
    if (value != value)
        value = fallback == fallback ? fallback : 0.0f;
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Only the low 16 bits count: 0x1234 becomes 0x3412.
uint16_t swapBytes16(uint32_t value)
{
    return static_cast<uint16_t>(((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu));
}

uint32_t swapBytes32(uint32_t value)
{
    return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}

uint32_t reverseBytes32InPlace(void* address)
{
    uint32_t value;
    memcpy(&value, address, sizeof value);
    value = swapBytes32(value);
    memcpy(address, &value, sizeof value);
    return value;
}

int32_t readInt32(const void* address)
{
    int32_t value;
    memcpy(&value, address, sizeof value);
    return value;
}

float bigEndianSampleToFloat(const void* bytes, int bytesPerSample)
{
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    switch (bytesPerSample) {
    case 2:
        return static_cast<float>(static_cast<int16_t>((b[0] << 8) | b[1]));
    case 3: {
        const int32_t unsignedValue = (b[0] << 16) | (b[1] << 8) | b[2];
        // Subtracting 2^24 restores the sign: bytes FF FF FE read as 16777214 and become -2. A
        // float holds every 24-bit integer exactly.
        return static_cast<float>(unsignedValue >= 0x800000 ? unsignedValue - 0x1000000 : unsignedValue);
    }
    default:
        return 0.0f;
    }
}

float littleEndianSampleToFloat(const void* bytes, int bytesPerSample)
{
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    switch (bytesPerSample) {
    case 1:
        return static_cast<float>(static_cast<int>(b[0]) - 128);
    case 2:
        return static_cast<float>(static_cast<int16_t>(b[0] | (b[1] << 8)));
    case 3: {
        const int32_t unsignedValue = b[0] | (b[1] << 8) | (b[2] << 16);
        return static_cast<float>(unsignedValue >= 0x800000 ? unsignedValue - 0x1000000 : unsignedValue);
    }
    default:
        return 0.0f;
    }
}

unsigned char* toLengthPrefixedTextInPlace(char* text)
{
    unsigned char* bytes = reinterpret_cast<unsigned char*>(text);
    size_t n = strlen(text);
    if (n > 255)
        n = 255;
    // The ranges overlap, hence memmove. The length is written last because its place holds the
    // first character until the move; the result has no terminating NUL.
    memmove(bytes + 1, bytes, n);
    bytes[0] = static_cast<unsigned char>(n);
    return bytes;
}

const unsigned char* toLengthPrefixedText(const char* text)
{
    thread_local unsigned char buffer[256];
    // At most 255 bytes are examined and kept, so with the length byte the buffer just suffices.
    // Null gives length 0.
    size_t n = text ? strnlen(text, 255) : 0;
    buffer[0] = static_cast<unsigned char>(n);
    if (n > 0)
        memcpy(buffer + 1, text, n);
    return buffer;
}
