/*
 * Implements the ring reads and writes behind combs, all-passes, taps, modulated delays and
 * reverse playback. Fixed-delay calls move readIndex and writeIndex together, so the distance set
 * by setDelay and clear carries over between blocks; per-sample and modulated delays work from
 * writeIndex alone. Taps also count back from writeIndex, so a block must be written before it can
 * be tapped. Reverse mode uses writeIndex as the position inside a segment and swaps the two
 * buffers at each segment's end.
 */
#include "DelayLine.h"

#include "FilterState.h"
#include "SignalBlock.h"
#include "VectorIir.h"
#include "WaveShaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 97 is enough for the whole search: the next prime is 101 and 101 * 101 = 10201, beyond the limit
// of 9999.
constexpr uint32_t kDelaySmallPrimes[24] = {3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37, 41,
                                            43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 97};

// trunc(x) for a fixed-point delay, kept inside the int32 range.
inline int32_t delayFixedPoint(float x)
{
    // NaN would pass through the clamp below, and converting it to an integer is undefined, so it
    // becomes 0.
    if (!(x == x))
        return 0;
    x = std::min(std::max(x, -2.0e9f), 2.0e9f);
    return static_cast<int32_t>(x);
}

} // namespace

int32_t nextPowerOfTwo(int32_t n)
{
    int32_t size = 1;
    while (size < n && size < (1 << 30))
        size <<= 1;
    return size;
}

bool hasSmallFactor(uint32_t n)
{
    for (uint32_t p : kDelaySmallPrimes)
        if (n % p == 0)
            return true;
    return false;
}

// Steps over odd numbers only: 90 starts at 91 = 7 * 13 and ends at 101, since 97 divides itself.
// Beyond 9999 the number is returned untested.
uint32_t nextCoprimeLength(uint32_t n)
{
    uint32_t m = n | 1u;
    while (m <= 9999u && hasSmallFactor(m))
        m += 2;
    return m;
}

DelayLine::DelayLine(int32_t length, bool withSecondBuffer) : wantSecondBuffer_(withSecondBuffer)
{
    size = nextPowerOfTwo(length);
    mask = size - 1;
    // The starting delay is half the ring: a length of 1000 gives size 1024, mask 1023 and delay
    // 512.
    delay = writeIndex = size / 2;
    readIndex = 0;
    buffer = static_cast<float*>(alignedAlloc(sizeof(float) * static_cast<std::size_t>(size), 16));
    if (withSecondBuffer)
        buffer2 = static_cast<float*>(alignedAlloc(sizeof(float) * static_cast<std::size_t>(size), 16));
}

DelayLine::~DelayLine()
{
    if (buffer2)
        alignedFree(buffer2);
    if (buffer)
        alignedFree(buffer);
}

void DelayLine::clear()
{
    primed = 1;
    if (buffer)
        std::memset(buffer, 0, sizeof(float) * static_cast<std::size_t>(size));
    if (buffer2)
        std::memset(buffer2, 0, sizeof(float) * static_cast<std::size_t>(size));
    playing = 0;
    // Restores the distance the fixed-delay calls rely on; in reverse mode the next step sees a
    // finished segment and swaps buffers.
    writeIndex = delay;
    readIndex = 0;
}

void DelayLine::setDelay(int32_t samples)
{
    const int32_t d = std::max(0, std::min(samples, size - 1));
    // The recording index counts down from the segment length, so a new length waits until
    // reverseStep starts the next segment.
    if (reverseMode) {
        pendingDelay = d;
        return;
    }
    // Before the first clear only the number is stored. With size 1024, writeIndex 100 and a delay
    // growing from 200 to 300, the read index goes from 924 to 824 and 824..923 are zeroed. For a
    // shorter delay that loop would run on round the ring and erase live samples.
    if (primed) {
        const int32_t r = (size - d + writeIndex) & mask;
        if (d >= delay && buffer) {
            // The span between the new and the old read position holds samples
            // written long ago; a longer delay would replay them.
            for (int32_t i = r; i != readIndex; i = (i + 1) & mask)
                buffer[i] = 0.0f;
        }
        readIndex = r;
    }
    delay = d;
}

// The block loops run over at most two contiguous stretches of the ring per
// index (up to the buffer's end, then from its start) instead of masking every
// index; each sample sees the same operations in the same order.
template <typename Step>
void DelayLine::runSplit(int32_t& r, int32_t& w, Step step)
{
    int i = 0;
    while (i < 32) {
        // Neither index crosses the ring's end within a run: size 1024, r = 1000 and w = 500 give
        // runs of 24 and 8.
        const int32_t run = std::min(std::min(32 - i, size - r), size - w);
        step(i, buffer + r, buffer + w, run);
        i += run;
        r = (r + run) & mask;
        w = (w + run) & mask;
    }
}

// Each sample is read before its place is overwritten, so delay 0 acts as a delay of size samples.
// out is written before in is read, so they must be different arrays.
void DelayLine::processComb(float* out, const float* in)
{
    if (!buffer) {
        std::memset(out, 0, sizeof(float) * 32);
        return;
    }
    const float fb = feedback;
    runSplit(readIndex, writeIndex, [&](int i, const float* from, float* to, int32_t run) {
        for (int32_t k = 0; k < run; ++k) {
            const float y = from[k];
            out[i + k] = y;
            to[k] = y * fb + in[i + k];
        }
    });
}

// With g = feedback and D the delay this is (z^-D - g) / (1 - g z^-D), which has equal gain at all
// frequencies and decays only while |g| < 1. in and out must be different arrays.
void DelayLine::processAllpass(float* out, const float* in)
{
    if (!buffer) {
        std::memset(out, 0, sizeof(float) * 32);
        return;
    }
    const float fb = feedback;
    runSplit(readIndex, writeIndex, [&](int i, const float* from, float* to, int32_t run) {
        for (int32_t k = 0; k < run; ++k) {
            const float y = from[k] - fb * in[i + k];
            out[i + k] = y;
            to[k] = y * fb + in[i + k];
        }
    });
}

// The loop handles the wrap and repeats a ring shorter than a block: size 8 and start 6 copy 2, 8,
// 8, 8 and 6 samples.
void DelayLine::copyFromRing(float* dst, int32_t start) const
{
    const int32_t first = std::min(32, size - start);
    std::memcpy(dst, buffer + start, sizeof(float) * static_cast<std::size_t>(first));
    for (int32_t done = first; done < 32;) {
        const int32_t run = std::min(32 - done, size);
        std::memcpy(dst + done, buffer, sizeof(float) * static_cast<std::size_t>(run));
        done += run;
    }
}

void DelayLine::copyToRing(int32_t start, const float* src)
{
    const int32_t first = std::min(32, size - start);
    std::memcpy(buffer + start, src, sizeof(float) * static_cast<std::size_t>(first));
    // A ring shorter than a block keeps what the last of the samples wrote.
    for (int32_t done = first; done < 32;) {
        const int32_t run = std::min(32 - done, size);
        std::memcpy(buffer, src + done, sizeof(float) * static_cast<std::size_t>(run));
        done += run;
    }
}

// Reading comes first because with a delay above size - 32 the write covers places still to be
// read. Below 32 samples the block's end gets older ring content, not this block's input.
void DelayLine::readWriteBlock(float* out, const float* in)
{
    if (!buffer) {
        std::memset(out, 0, sizeof(float) * 32);
        return;
    }
    copyFromRing(out, readIndex);
    copyToRing(writeIndex, in);
    readIndex = (readIndex + 32) & mask;
    writeIndex = (writeIndex + 32) & mask;
}

void DelayLine::writeBlock(const float* in)
{
    readIndex = (readIndex + 32) & mask;
    if (buffer)
        copyToRing(writeIndex, in);
    writeIndex = (writeIndex + 32) & mask;
}

void DelayLine::processPerSampleDelay(float* out, const float* in, const float* delays)
{
    if (!buffer) {
        std::memset(out, 0, sizeof(float) * 32);
        return;
    }
    const float limit = static_cast<float>(size);
    for (int i = 0; i < 32; ++i) {
        // A delay of 10.25 mixes three quarters of the sample 10 back with one quarter of the one
        // 11 back. A whole part of 0 or size lands on writeIndex, which still holds the oldest
        // sample.
        const float d = std::min(std::max(delays[i], 0.0f), limit);
        const int32_t whole = static_cast<int32_t>(d);
        const float frac = d - static_cast<float>(whole);
        const int32_t j = (writeIndex - whole) & mask;
        const float y0 = buffer[j];
        const float y = y0 + (buffer[(j - 1) & mask] - y0) * frac;
        out[i] = y;
        buffer[writeIndex] = y * feedback + in[i];
        writeIndex = (writeIndex + 1) & mask;
    }
}

void DelayLine::readTap(float* dst, int32_t extra) const
{
    if (!buffer) {
        std::memset(dst, 0, sizeof(float) * 32);
        return;
    }
    // With extra 0 this is the block just written; extra may go up to size - 32 before the read
    // wraps into newer samples.
    copyFromRing(dst, (writeIndex + size - extra - 32) & mask);
}

void DelayLine::readTapScaled(float* dst, int32_t extra, float gain) const
{
    readTap(dst, extra);
    for (int i = 0; i < 32; ++i)
        dst[i] *= gain;
}

void DelayLine::readTapAdd(float* dst, int32_t extra, float gain) const
{
    if (!buffer)
        return;
    int32_t start = (writeIndex + size - extra - 32) & mask;
    for (int i = 0; i < 32;) {
        const int32_t run = std::min(32 - i, size - start);
        const float* from = buffer + start;
        for (int32_t k = 0; k < run; ++k)
            dst[i + k] += from[k] * gain;
        i += run;
        start = (start + run) & mask;
    }
}

// ym is the newer neighbour, y1 and y2 the older ones; the curve meets y0 at t = 0 and y1 at t =
// 1.
float DelayLine::cubicAt(int32_t j, float t) const
{
    const float y0 = buffer[j & mask];
    const float ym = buffer[(j + 1) & mask];
    const float y1 = buffer[(j - 1) & mask];
    const float y2 = buffer[(j - 2) & mask];
    const float c1 = (y1 - ym) * 0.5f;
    const float c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym);
    return ((c3 * t + c2) * t + c1) * t + y0;
}

template <bool Add, bool Cubic>
int32_t DelayLine::readMovingTap(float* dst, int32_t position, float delaySamples, float gain) const
{
    const int32_t target = delayFixedPoint(delaySamples * 8192.0f);
    // The 64-bit difference cannot overflow. Division drops the remainder: from 819200 (100
    // samples) toward 819281, inc is 2 and the block ends at 819264. Callers pass that returned
    // value back so the next block continues without a jump.
    const int32_t inc = static_cast<int32_t>((static_cast<int64_t>(target) - position) / 32);
    if (!buffer) {
        if (!Add)
            std::memset(dst, 0, sizeof(float) * 32);
        return position + 32 * inc;
    }
    for (int i = 0; i < 32; ++i) {
        const int32_t pos = position + i * inc;
        const float t = static_cast<float>(pos & 0x1FFF) * 1.220703125e-4f; // 2^-13
        float value;
        if (Cubic) {
            // For the same delay the cubic read lies 3 samples further back than the linear one,
            // so its newer neighbour is already written even at delay 0.
            const int32_t j = (writeIndex - 35 + i - (pos >> 13)) & mask;
            value = cubicAt(j, t) * gain;
        } else {
            const int32_t j = (writeIndex + i - (pos >> 13) - 32) & mask;
            value = ((1.0f - t) * buffer[j] + t * buffer[(j - 1) & mask]) * gain;
        }
        if (Add)
            dst[i] += value;
        else
            dst[i] = value;
    }
    return position + 32 * inc;
}

int32_t DelayLine::readTapCubic(float* dst, int32_t position, float delaySamples, float gain) const
{
    return readMovingTap<false, true>(dst, position, delaySamples, gain);
}

int32_t DelayLine::readTapCubicAdd(float* dst, int32_t position, float delaySamples, float gain) const
{
    return readMovingTap<true, true>(dst, position, delaySamples, gain);
}

int32_t DelayLine::readTapLinear(float* dst, int32_t position, float delaySamples, float gain) const
{
    return readMovingTap<false, false>(dst, position, delaySamples, gain);
}

int32_t DelayLine::readTapLinearAdd(float* dst, int32_t position, float delaySamples, float gain) const
{
    return readMovingTap<true, false>(dst, position, delaySamples, gain);
}

void DelayLine::setReverse(bool on)
{
    if (on && !reverseMode) {
        segmentLength[0] = segmentLength[1] = delay & ~1;
        writeIndex = 0;
    }
    reverseMode = on ? 1 : 0;
}

DelayLine::ReverseStep DelayLine::reverseStep()
{
    int32_t length = delay & ~1;
    // The buffers swap roles here, and a waiting delay is taken up before the length is stored for
    // the buffer about to be recorded.
    if (writeIndex >= length) {
        writeIndex = 0;
        playing = 1 - playing;
        if (pendingDelay > 0) {
            delay = pendingDelay;
            length = delay & ~1;
            pendingDelay = -1;
        }
        segmentLength[1 - playing] = length;
    }
    // A length of 4800 fades over 300 samples; the cap applies from 14336 up, and below 16 there
    // is no fade.
    const int32_t fade = std::min(length / 16, 896);
    const int32_t position = writeIndex;
    float* play = playing ? buffer2 : buffer;
    float* record = playing ? buffer : buffer2;

    // After a delay change the playing buffer may hold a shorter segment: its end is faded and the
    // rest is silent. This fade also reaches the feedback, while g shapes only the output.
    const int32_t span = segmentLength[playing];
    float x = 0.0f;
    if (position < span) {
        x = play[position];
        if (fade > 0 && position >= span - fade)
            x *= static_cast<float>(span - position) / static_cast<float>(fade);
    }
    float g = 1.0f;
    if (fade > 0) {
        if (position < fade)
            g = static_cast<float>(position) / static_cast<float>(fade);
        else if (position >= length - fade)
            g = static_cast<float>(length - position) / static_cast<float>(fade);
    }
    writeIndex = position + 1;
    // Recording runs from length - 1 down to 0, so the last sample recorded is the first one
    // played after the swap.
    return ReverseStep{x, g, record, length - 1 - position};
}

void DelayLine::processReverse(float* out, const float* in, Biquad& biquad, float feedbackGain)
{
    // Segments shorter than two samples have nothing to play backwards.
    if (!buffer || !buffer2 || (delay & ~1) < 2) {
        std::memset(out, 0, sizeof(float) * 32);
        return;
    }
    biquad.flushState();
    for (int i = 0; i < 32; ++i) {
        const ReverseStep s = reverseStep();
        const float w = s.played * feedbackGain + in[i];
        // a1 and a2 are added, so they hold negated denominator coefficients. The result is only
        // recorded, and heard when its segment plays.
        const float y = biquad.b0 * w + biquad.b1 * biquad.x1 + biquad.b2 * biquad.x2 + biquad.a1 * biquad.y1 +
                        biquad.a2 * biquad.y2;
        biquad.x2 = biquad.x1;
        biquad.x1 = w;
        biquad.y2 = biquad.y1;
        biquad.y1 = y;
        s.record[s.recordIndex] = y;
        out[i] = s.gain * s.played;
    }
}

void DelayLine::processReverseShaped(float* out, const float* in, Biquad& biquad, const WaveShaper& shaper,
                                     VectorFirstOrder& pipeline, float feedbackGain)
{
    if (!buffer || !buffer2 || (delay & ~1) < 2) {
        std::memset(out, 0, sizeof(float) * 32);
        return;
    }
    float w[32];
    float* target[32];
    int32_t targetIndex[32];
    // Buffer and index are kept per sample because a segment may end inside the block, which
    // changes the recording buffer.
    for (int i = 0; i < 32; ++i) {
        const ReverseStep s = reverseStep();
        w[i] = s.played * feedbackGain + in[i];
        target[i] = s.record;
        targetIndex[i] = s.recordIndex;
        out[i] = s.gain * s.played;
    }
    biquad.processInPlace(w);
    shaper.process(w, 32);
    pipeline.process(w);
    for (int i = 0; i < 32; ++i)
        target[i][targetIndex[i]] = w[i];
}

template <typename Filter>
void ModulatedDelayLine::processThrough(float* out, const float* in, float delaySamples, Filter filter)
{
    const int32_t target = delayFixedPoint(std::min(std::max(delaySamples, 0.0f), static_cast<float>(size)) * 4096.0f);
    // From 409600 (100 samples) to a delay of 101, inc is 128. A dropped remainder stays in
    // modulatedDelay's distance to the target for the next block.
    const int32_t inc = static_cast<int32_t>((static_cast<int64_t>(target) - modulatedDelay) / 32);
    if (!buffer) {
        std::memset(out, 0, sizeof(float) * 32);
        modulatedDelay += 32 * inc;
        return;
    }
    for (int i = 0; i < 32; ++i) {
        const int32_t pos = modulatedDelay + i * inc;
        const float frac = static_cast<float>(pos & 0xFFF) * 2.44140625e-4f; // 2^-12
        const int32_t j = (writeIndex - (pos >> 12)) & mask;
        const float y0 = buffer[j];
        const float y = filter(y0 + (buffer[(j - 1) & mask] - y0) * frac);
        out[i] = y;
        buffer[writeIndex] = y * feedback + in[i];
        writeIndex = (writeIndex + 1) & mask;
    }
    modulatedDelay += 32 * inc;
}

void ModulatedDelayLine::process(float* out, const float* in, float delaySamples)
{
    processThrough(out, in, delaySamples, [](float y) { return y; });
}

// This is not virtual: a call through a ModulatedDelayLine reference runs the version without
// loopFilter.
void FilteredDelayLine::process(float* out, const float* in, float delaySamples)
{
    Biquad& f = loopFilter;
    f.flushState();
    processThrough(out, in, delaySamples, [&f](float x) {
        const float y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 + f.a1 * f.y1 + f.a2 * f.y2;
        f.x2 = f.x1;
        f.x1 = x;
        f.y2 = f.y1;
        f.y1 = y;
        return y;
    });
}
