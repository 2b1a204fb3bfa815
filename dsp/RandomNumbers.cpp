/*
 * Keeps one atomic 32-bit state that each draw steps and then maps to a float. A static object
 * seeds it at load by hashing a time stamp text, and randomBipolar seeds it again the same way
 * when it finds 0, which therefore means unseeded. randomUnipolar only rescales randomBipolar, so
 * both consume the same sequence.
 */
#include "RandomNumbers.h"

#include "SimpleString.h"
#include "Timers.h"

#include <cstring>

std::atomic<uint32_t> randomState{0u};

namespace {

uint32_t seedRandomFromClock()
{
    SimpleString stamp;
    currentTimestamp(stamp, 1);
    return randomSeedFromTimestamp(stamp.text());
}

// Seeds the generator when the program is loaded, so that the first draw on an
// audio thread does not read the clock and build a text.
struct RandomSeedAtLoad {
    RandomSeedAtLoad()
    {
        uint32_t expected = 0;
        // Stores only over 0, so a state already set by a draw from an earlier static constructor
        // survives.
        randomState.compare_exchange_strong(expected, seedRandomFromClock(), std::memory_order_relaxed);
    }
};

const RandomSeedAtLoad randomSeedAtLoad;

} // namespace

uint32_t murmurHash2(const void* key, int length, uint32_t seed)
{
    const uint32_t m = 1540483477u;
    const int r = 24;
    const unsigned char* data = static_cast<const unsigned char*>(key);
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    int remaining = length;
    while (remaining >= 4) {
        // Assembled byte by byte, so the hash depends on neither alignment nor the machine's byte
        // order.
        uint32_t k = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                     static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        remaining -= 4;
    }
    switch (remaining) {
    case 3:
        h ^= static_cast<uint32_t>(data[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= static_cast<uint32_t>(data[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= data[0];
        h *= m;
        break;
    default:
        break;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

uint32_t randomSeedFromTimestamp(const char* text)
{
    return murmurHash2(text, static_cast<int>(std::strlen(text)), 2634u);
}

float randomBipolar()
{
    uint32_t state = randomState.load(std::memory_order_relaxed);
    if (state == 0)
        state = seedRandomFromClock();
    // Wraps modulo 2^32: state 1 becomes 1103947680, whose low 23 bits are 5040032, giving about
    // 0.2016.
    state = state * 196314165u + 907633515u;
    randomState.store(state, std::memory_order_relaxed);
    return bipolarFromState(state);
}

float bipolarFromState(uint64_t state)
{
    // 0x40000000 is the bit pattern of 2.0. The mask keeps sign and exponent fixed, so mantissa 0
    // gives -1 and a full mantissa gives just under 1.
    const uint32_t bits = 0x40000000u | (static_cast<uint32_t>(state) & 0x007FFFFFu);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value - 3.0f;
}

float randomUnipolar()
{
    return (randomBipolar() + 1.0f) * 0.5f;
}
