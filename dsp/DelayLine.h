#pragma once
// Circular delay buffers of a power-of-two length with a write index and a read
// index, and the 32-sample block operations the time-based effects are built
// from: feedback combs, Schroeder all-pass sections, modulated reads with linear
// or 4-point (Catmull-Rom) interpolation, fixed and moving taps, and a reverse
// playback mode. Every block operation handles exactly 32 samples.
//
// Construction leaves the buffers uncleared: owners set `feedback` and the
// delay and call clear() before the first block. When an allocation fails,
// ok() is false and every block operation outputs silence.
#include "Biquad.h"

#include <cstdint>

class WaveShaper;
class VectorFirstOrder;

class DelayLine {
public:
    int32_t primed = 0;            // 1 after the first clear()
    float* buffer = nullptr;       // `size` floats, 16-byte aligned
    float* buffer2 = nullptr;      // second buffer of the reverse mode, or null
    int32_t segmentLength[2] = {0, 0}; // reverse mode: the segment held by each buffer
    int32_t playing = 0;           // reverse mode: 0 `buffer` plays, 1 `buffer2`
    int32_t pendingDelay = -1;     // a delay waiting for the next reverse segment
    uint8_t reverseMode = 0;
    int32_t size = 1;              // a power of two
    int32_t mask = 0;              // size - 1
    int32_t delay = 0;             // samples between the write and the read index
    int32_t writeIndex = 0;        // in reverse mode, the position in the segment
    int32_t readIndex = 0;
    float feedback = 0.5f;

    explicit DelayLine(int32_t length, bool withSecondBuffer = false);
    virtual ~DelayLine();
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // False when a buffer could not be allocated.
    bool ok() const { return buffer != nullptr && (!wantSecondBuffer_ || buffer2 != nullptr); }

    void clear();
    // Limited to 0 .. size - 1. Growing the delay zeroes the stale samples that
    // would otherwise become audible.
    void setDelay(int32_t samples);

    void processComb(float* out, const float* in);
    void processAllpass(float* out, const float* in);
    void readWriteBlock(float* out, const float* in);
    void writeBlock(const float* in);
    // A float delay in samples per output sample, linear interpolation.
    void processPerSampleDelay(float* out, const float* in, const float* delays);

    // 32 samples ending `extra` samples before the write index.
    void readTap(float* dst, int32_t extra) const;
    void readTapScaled(float* dst, int32_t extra, float gain) const;
    void readTapAdd(float* dst, int32_t extra, float gain) const;
    // Moving taps: `position` is the previous block's delay in samples * 8192;
    // the delay slides to `delay` across the block. They return the new position.
    int32_t readTapCubic(float* dst, int32_t position, float delay, float gain) const;
    int32_t readTapCubicAdd(float* dst, int32_t position, float delay, float gain) const;
    int32_t readTapLinear(float* dst, int32_t position, float delay, float gain) const;
    int32_t readTapLinearAdd(float* dst, int32_t position, float delay, float gain) const;

    // Reverse playback: each segment of `delay` samples is recorded backwards
    // and played forwards. Needs the second buffer.
    void setReverse(bool on);
    void processReverse(float* out, const float* in, Biquad& biquad, float feedbackGain);
    // The same, with the recorded signal filtered, shaped and run through a
    // pipelined first-order cascade block-wise before it is written.
    void processReverseShaped(float* out, const float* in, Biquad& biquad, const WaveShaper& shaper,
                              VectorFirstOrder& pipeline, float feedbackGain);

protected:
    // 4-point interpolation around buffer[j], t the fraction toward the older samples.
    float cubicAt(int32_t j, float t) const;

private:
    bool wantSecondBuffer_ = false;

    template <typename Step>
    void runSplit(int32_t& readAt, int32_t& writeAt, Step step);
    // 32 samples from the ring starting at `start`, and into it.
    void copyFromRing(float* dst, int32_t start) const;
    void copyToRing(int32_t start, const float* src);
    template <bool Add, bool Cubic>
    int32_t readMovingTap(float* dst, int32_t position, float delay, float gain) const;
    // One sample of the reverse mode up to the recording; returns the played
    // value and where the recorded value goes.
    struct ReverseStep {
        float played;
        float gain;
        float* record;
        int32_t recordIndex;
    };
    ReverseStep reverseStep();
};

// A feedback delay whose delay moves linearly from the previous block's value to
// the given one across each block. `modulatedDelay` (samples * 4096) must be set
// by the owner before the first block.
class ModulatedDelayLine : public DelayLine {
public:
    int32_t modulatedDelay = 0;

    explicit ModulatedDelayLine(int32_t length) : DelayLine(length, false) {}
    void process(float* out, const float* in, float delaySamples);

protected:
    template <typename Filter>
    void processThrough(float* out, const float* in, float delaySamples, Filter filter);
};

// A modulated delay line with a biquad in its feedback path.
class FilteredDelayLine : public ModulatedDelayLine {
public:
    Biquad loopFilter;

    explicit FilteredDelayLine(int32_t length) : ModulatedDelayLine(length) {}
    void process(float* out, const float* in, float delaySamples);
};

// True when n is divisible by one of the odd primes 3 .. 97.
bool hasSmallFactor(uint32_t n);
// The first odd length from n up that has no small factor (searched up to 9999).
uint32_t nextCoprimeLength(uint32_t n);
// The smallest power of two >= n; 1 for n <= 1; at most 2^30.
int32_t nextPowerOfTwo(int32_t n);
