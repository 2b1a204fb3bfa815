/*
 * Keeps recent input in a ring and builds each output block as a weighted sum of older stretches
 * of it. allocate has to succeed before any sound comes out; without a ring, process and
 * readDelayed write silence. process stores a block, sums the taps and then advances writeIndex,
 * so readDelayed counts its delay from the end of the newest block.
 */
#include "MultiTapDelay.h"

#include "SignalBlock.h"

#include <cstring>

MultiTapDelay::~MultiTapDelay()
{
    release();
}

bool MultiTapDelay::allocate(int32_t size)
{
    release();
    int32_t n = 32;
    // A size of 33 gives 64. The 2^30 cap keeps the shift from overflowing.
    while (n < size && n < (1 << 30))
        n <<= 1;
    ring = static_cast<float*>(alignedAlloc(sizeof(float) * static_cast<std::size_t>(n), 16));
    if (!ring)
        return false;
    ringSize = n;
    writeIndex = 0;
    std::memset(ring, 0, sizeof(float) * static_cast<std::size_t>(n));
    return true;
}

void MultiTapDelay::release()
{
    if (ring)
        alignedFree(ring);
    ring = nullptr;
    ringSize = 0;
    writeIndex = 0;
}

void MultiTapDelay::clear()
{
    writeIndex = 0;
    if (ring)
        std::memset(ring, 0, sizeof(float) * static_cast<std::size_t>(ringSize));
}

void MultiTapDelay::setTaps(int32_t count, const int32_t* delays, const float* gains)
{
    if (count < 0)
        count = 0;
    if (count > kMaxTaps)
        count = kMaxTaps;
    tapCount = count;
    for (int32_t j = 0; j < count; ++j) {
        tapDelays[j] = delays[j];
        tapGains[j] = gains[j];
    }
}

void MultiTapDelay::process(SignalBlock& out, const SignalBlock& in)
{
    float* dst = out.data;
    if (!ring) {
        std::memset(dst, 0, sizeof(float) * 32);
        return;
    }
    const int32_t n = ringSize;
    const int32_t m = n - 1;
    const int32_t w = writeIndex;
    // Storing the input first lets a delay of 0 return the current block and lets out and in be
    // the same block. The copy cannot cross the ring's end, since writeIndex is a multiple of 32.
    std::memcpy(ring + w, in.data, sizeof(float) * 32);
    std::memset(dst, 0, sizeof(float) * 32);
    for (int32_t j = 0; j < tapCount; ++j) {
        const int32_t start = (n + w - tapDelays[j]) & m;
        const float g = tapGains[j];
        // With n 128, w 32 and a delay of 50, start is 110: 18 samples come from the end and 14
        // from the beginning, so the masked loop is needed.
        if (start + 32 <= n) {
            const float* src = ring + start;
            for (int k = 0; k < 32; ++k)
                dst[k] += g * src[k];
        } else {
            for (int k = 0; k < 32; ++k)
                dst[k] += g * ring[(start + k) & m];
        }
    }
    writeIndex = (w + 32) & m;
}

void MultiTapDelay::readDelayed(SignalBlock& out, int32_t delay) const
{
    float* dst = out.data;
    if (!ring) {
        std::memset(dst, 0, sizeof(float) * 32);
        return;
    }
    const int32_t m = ringSize - 1;
    // After process, a delay of 32 gives the block just stored.
    const int32_t start = (ringSize + writeIndex - delay) & m;
    for (int k = 0; k < 32; ++k)
        dst[k] = ring[(start + k) & m];
}

void setDefaultLength(DelayLengthSetting& record)
{
    record.length = 661500;
    record.offset = 0;
}

void setTimeAndCount(TimeCountSetting& record, float time, int32_t count)
{
    record.time = time;
    record.count = count;
    // A time of 0.5 gives 20; time must not be 0.
    record.rate = 1.0f / (0.1f * time);
}
