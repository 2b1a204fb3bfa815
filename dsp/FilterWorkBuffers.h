#pragma once
#include <cstdint>

// Polyphase half-band decimator of the oversampled synth filter: for each of
// two channels, the even input samples run through one cascade of six
// first-order all-pass sections (path B) and the odd ones through another
// (path A); the two path outputs are summed. The section states live in
// sliding history buffers: each input pair is written two floats below the
// previous one, so no per-sample shifting is needed, and when the write
// position reaches the start of a buffer the newest history is copied back to
// its end.
//
// Also known as `HalfBandDecimator` in the synth filter's texts.
class FilterWorkBuffers {
public:
    static constexpr int kSections = 6;
    static constexpr int kHistory = 3 * kSections + 2;               // 20
    static constexpr int kSize = 200 - (kHistory % 2);               // 200
    static constexpr int kRestart = kSize - kHistory;                // 180

    // The all-pass coefficients of path A (odd samples) and path B (even samples).
    static const float kPathA[kSections];
    static const float kPathB[kSections];

    FilterWorkBuffers() = default;
    ~FilterWorkBuffers() { release(); }
    FilterWorkBuffers(const FilterWorkBuffers&) = delete;
    FilterWorkBuffers& operator=(const FilterWorkBuffers&) = delete;

    // Allocates and zeroes the four buffers and sets the positions. When an
    // allocation fails everything is released again and answers false;
    // decimate then does nothing.
    bool init();
    // Zeroes the buffers; the positions stay.
    void clear();
    void release();
    bool isReady() const { return pathA0 != nullptr; }

    // Reads 2 n input samples per channel starting `offset` samples before each
    // input pointer and writes (mode 1) or adds (any other mode) n output
    // samples per channel, scaled so that a constant input c comes out as 4 g c.
    void decimate(const float* in0, const float* in1, int offset, float* out0, float* out1, int n, int mode,
                  float gain);

    // One channel at the current write position (which they leave alone):
    // count input samples (an odd last one is ignored) give count / 2 outputs,
    // stored or added as (odd path + even path) x gain; output is advanced.
    void decimateStore(const float* input, float*& output, int count, int channel, float gain);
    void decimateAdd(const float* input, float*& output, int count, int channel, float gain);

    // One sample through a six-section all-pass chain on a history window s of
    // at least 21 floats (s[0] takes x, section k writes s[3 k] and reads its
    // previous output at s[3 k + 2] and previous input at s[3 k - 1]).
    static float allpassChain(float* s, const float* c, float x);

    float* pathA0 = nullptr;
    float* pathA1 = nullptr;
    float* pathB0 = nullptr;
    float* pathB1 = nullptr;
    int32_t history = kHistory;
    int32_t slideTo = kRestart;
    int32_t restart = kRestart;
    int32_t position = kRestart;
    int32_t size = kSize;
    int32_t historyCopy = kHistory;

private:
    template <bool Add>
    void decimateChannel(const float* input, float*& output, int count, int channel, float gain);
    template <bool Add>
    void decimateBoth(const float* input0, const float* input1, float*& output0, float*& output1, int count,
                      float gain);
};

// destination[i] = (source[i] + 1e-16) - 1e-16: values too small to survive the
// addition become 0.
void copyFlushingDenormals(float* destination, const float* source, int count);
