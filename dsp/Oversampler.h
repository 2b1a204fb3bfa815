#pragma once
// Rate changers for the nonlinear stages: polyphase half-band filters made of
// two chains of first-order all-pass sections (y = a x + s; s = x - a y), the
// interpolating upsamplers without filters, and the per-channel Oversampler
// composite (2x or 4x) with its latency-aligning delays.
#include <cstdint>

struct SignalBlock;

// The section states of chain A in chain order, then those of chain B; index 5
// holds the chain-B output of the previous odd input sample (decimation only).
struct HalfbandState {
    float s[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float& heldOdd() { return s[5]; }
    void reset();
};

// The steep set's seven section states (no held sample).
struct SteepHalfbandState {
    float s[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    void reset();
};

// 2x interpolators: out[2i] = A(in[i]), out[2i+1] = B(in[i]).
struct Upsampler2x {
    static void process(HalfbandState& state, float* out, const float* in, int count);
    static void reset(HalfbandState& state) { state.reset(); }
};
struct Upsampler2xLight {
    static void process(HalfbandState& state, float* out, const float* in, int count);
    static void reset(HalfbandState& state) { state.reset(); }
};
struct Upsampler2xSteep {
    static void process(SteepHalfbandState& state, float* out, const float* in, int count);
};

// 2x decimators: out[i] = (A(in[2i]) + held) / 2, then held = B(in[2i+1]).
struct Downsampler2x {
    static void process(HalfbandState& state, float* out, const float* in, int count);
};
struct Downsampler2xLight {
    static void process(HalfbandState& state, float* out, const float* in, int count);
};
struct Downsampler2xLow {
    static void process(HalfbandState& state, float* out, const float* in, int count);
};

// The half-band coefficient sets: chain A then chain B.
struct HalfbandCoefficients {
    const float* chainA;
    int countA;
    const float* chainB;
    int countB;
};
HalfbandCoefficients halfbandSteep();
HalfbandCoefficients halfbandStandard();
HalfbandCoefficients halfbandLight();
HalfbandCoefficients halfbandLow();

// Per-channel oversampling state of an effect processor. 2x mode:
// Upsampler2x of 32 samples (up1), the stage on 64, downsample(). 4x mode:
// Upsampler2x into upScratch (up1), Upsampler2xLight of those 64 (up2), the
// stage on 128, downsample64().
struct Oversampler {
    float upScratch[64] = {};
    HalfbandState up1;   // standard set
    HalfbandState up2;   // light set
    float downScratch[64] = {};
    HalfbandState down1; // low set
    HalfbandState down2; // standard set
    int32_t factor = 2;  // 4 for 4x mode, any other value 2x
    float ring[4] = {};
    float history[4] = {};

    // 32 samples to 128 in two stages (up1 into upScratch, then up2).
    void upsample4x(float* out, const float* in);
    // 128 samples to 32 in two stages (down1 into downScratch, then down2).
    void downsample64(float* out, const float* in);
    // 64 samples to 32.
    void downsample(float* out, const float* in);
    // 32 samples to 16.
    void downsample32(float* out, const float* in);
    void reset();
    // The plain path's latency matching the oversampled one (4 samples in 4x
    // mode, 3 in 2x): dst = the kept history followed by src; the filters
    // restart.
    void shiftHistoryIn(SignalBlock& dst, const SignalBlock& src);
    // Delays a block in place by the same latency.
    void shiftHistoryOut(SignalBlock& block);

    int latency() const { return factor == 4 ? 4 : 3; }

private:
    void resetFilters();
};

// 2x by the 4-point half-sample kernel (-1, 9, 9, -1)/16; lags one input sample.
struct Upsampler2xCubic {
    float h[3] = {0.0f, 0.0f, 0.0f}; // last three inputs, oldest first
    void process(float* out, const float* in, int count);
};

// 32 samples to 128 by Catmull-Rom interpolation; lags two input samples.
struct Upsampler4xCubic {
    float h[3] = {0.0f, 0.0f, 0.0f};
    void process(float* out, const float* in);
};

// 32 samples to 128 by linear interpolation; lags one input sample.
struct Upsampler4xLinear {
    float last = 0.0f;
    void process(float* out, const float* in);
};
