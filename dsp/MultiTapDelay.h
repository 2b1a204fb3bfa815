#pragma once
// Sums up to 32 delayed and scaled copies of a signal into each 32-sample
// block, from a power-of-two ring of at least 32 samples.
#include <cstdint>

struct SignalBlock;

class MultiTapDelay {
public:
    static constexpr int32_t kMaxTaps = 32;

    int32_t tapDelays[kMaxTaps] = {}; // samples
    float tapGains[kMaxTaps] = {};
    int32_t ringSize = 0;   // a power of two, at least 32
    int32_t tapCount = 0;   // 0 .. 32
    int32_t writeIndex = 0; // always a multiple of 32
    float* ring = nullptr;  // 16-byte aligned, owned

    MultiTapDelay() = default;
    ~MultiTapDelay();
    MultiTapDelay(const MultiTapDelay&) = delete;
    MultiTapDelay& operator=(const MultiTapDelay&) = delete;

    // Frees any earlier ring, then allocates one of `size` samples rounded up
    // to a power of two of at least 32. Returns false (no ring) on failure.
    bool allocate(int32_t size);
    void release();
    // Write index 0 and the whole ring zeroed.
    void clear();
    // Count clamped to 0 .. 32.
    void setTaps(int32_t count, const int32_t* delays, const float* gains);
    void process(SignalBlock& out, const SignalBlock& in);
    // The 32 samples starting `delay` samples before the write index.
    void readDelayed(SignalBlock& out, int32_t delay) const;
};

// Small parameter records set to their defaults by one-line setters.
struct DelayLengthSetting {
    int32_t length = 0;
    int32_t offset = 0;
};
// length 661500 (15 s at 44100 Hz), the field after it 0.
void setDefaultLength(DelayLengthSetting& record);

struct TimeCountSetting {
    float time = 0.0f;
    int32_t count = 0;
    float rate = 0.0f; // 1 / (0.1 time)
};
void setTimeAndCount(TimeCountSetting& record, float time, int32_t count);
