#pragma once
// Reads a stream at any speed: Catmull-Rom interpolation below unity speed,
// linear interpolation just above it, and two sliding three-tap smoothing
// kernels for faster reads.
#include <cstdint>

struct Resampler {
    float frac = 0.0f;     // fractional read position, 0 <= frac < 1 between calls
    float step = 1.0f;     // input samples consumed per output sample
    float tail[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // the last four inputs of the previous call
    int32_t consumed = 0;  // new input samples a call uses

    // `count` outputs from `work`. The call overwrites work[0..3] with `tail`;
    // the new input follows from work[4]. The owner sets `consumed` and sizes
    // `work` for 4 + the inputs `count` outputs need + 3 of look-ahead.
    void process(float* out, float* work, int count);
    // The same kernels with other speed bands; sets `consumed` itself. The
    // caller places the four samples before the new input at in[0..3].
    void processBlock(float* out, const float* in, int count);

    // One kernel each, whatever the step.
    void processCubic(float* out, const float* in, int count);
    void processWide(float* out, const float* in, int count);   // (0.2465, 0.507, 0.2465)
    void processNarrow(float* out, const float* in, int count); // (0.2037, 0.5926, 0.2037)
    void processLinear(float* out, const float* in, int count);
};
