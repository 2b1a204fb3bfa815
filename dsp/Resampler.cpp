/*
 * Produces output by sliding a four-sample window over the input and evaluating one of four
 * kernels at a fractional offset. process and processBlock pick the kernel from step, while the
 * single-kernel methods fix it; all run the same loop on a fixed-point phase. Between calls frac
 * holds only the fraction, so the input itself has to move by the whole samples passed: process
 * does this through tail and consumed, and processBlock reports consumed to the caller.
 */
#include "Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Passes through the samples: f = 0 gives w[1] and f near 1 approaches w[2].
inline float resampleCubic(const float* w, float f)
{
    const float ym = w[0], y0 = w[1], y1 = w[2], y2 = w[3];
    const float c1 = (y1 - ym) * 0.5f;
    const float c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym);
    return ((c3 * f + c2) * f + c1) * f + y0;
}

// Slides a symmetric three-tap kernel from w[0..2] at f = 0 towards w[1..3]. At f = 0.5 the
// weights are about 0.123, 0.377, 0.377 and 0.123, which again add up to about 1.
inline float resampleWide(const float* w, float f)
{
    return (0.24649934f - 0.24649934f * f) * w[0] + (0.507f - 0.26050067f * f) * w[1] +
           (0.24649934f + 0.26050067f * f) * w[2] + 0.24649934f * f * w[3];
}

inline float resampleNarrow(const float* w, float f)
{
    return (0.2037347f - 0.2037347f * f) * w[0] + (0.5926f - 0.3888653f * f) * w[1] +
           (0.2037347f + 0.3888653f * f) * w[2] + 0.2037347f * f * w[3];
}

inline float resampleLinear(const float* w, float f)
{
    return w[1] + (w[2] - w[1]) * f;
}

// The read position as an exact fixed-point phase: 32 bits of whole samples
// and 32 of fraction. Every band advances by the step (the band rules move
// one, two or more samples as the fraction overflows, which is the same
// motion), and the fraction handed to a kernel keeps its top 24 bits, so it
// is exact in a float and stays below 1.
struct ResamplePhase {
    uint64_t position;
    uint64_t increment;

    ResamplePhase(float frac, float step)
    {
        // A frac outside [0, 1) or NaN restarts at 0, and a NaN or negative step stands still. The
        // cap on step keeps the increment at 2^52 or less.
        const double f = frac >= 0.0f && frac < 1.0f ? frac : 0.0;
        const double s = step > 0.0f ? std::min<double>(step, 1048576.0) : 0.0;
        position = static_cast<uint64_t>(f * 4294967296.0);
        increment = static_cast<uint64_t>(std::llround(s * 4294967296.0));
    }
    int index() const { return static_cast<int>(position >> 32); }
    float fraction() const
    {
        return static_cast<float>(static_cast<uint32_t>(position) >> 8) * 5.9604644775390625e-8f; // 2^-24
    }
};

template <typename Kernel>
void resampleRun(float* out, const float* w, int count, float& frac, float step, Kernel kernel)
{
    ResamplePhase phase(frac, step);
    for (int k = 0; k < count; ++k) {
        out[k] = kernel(w + phase.index(), phase.fraction());
        phase.position += phase.increment;
    }
    // Whole samples are dropped here. Starting at 0.5 with step 1.25, three outputs read positions
    // 0.5, 1.75 and 3 and leave 4.25, so frac becomes 0.25 and the window has to move by 4.
    frac = phase.fraction();
}

enum class ResampleBand { Cubic, Linear, Narrow, Wide };

void resampleBand(float* out, const float* w, int count, float& frac, float step, ResampleBand band)
{
    switch (band) {
    case ResampleBand::Cubic:
        resampleRun(out, w, count, frac, step, [](const float* x, float f) { return resampleCubic(x, f); });
        break;
    case ResampleBand::Wide:
        resampleRun(out, w, count, frac, step, [](const float* x, float f) { return resampleWide(x, f); });
        break;
    case ResampleBand::Narrow:
        resampleRun(out, w, count, frac, step, [](const float* x, float f) { return resampleNarrow(x, f); });
        break;
    case ResampleBand::Linear:
        resampleRun(out, w, count, frac, step, [](const float* x, float f) { return resampleLinear(x, f); });
        break;
    }
}

} // namespace

void Resampler::process(float* out, float* work, int count)
{
    for (int i = 0; i < 4; ++i)
        work[i] = tail[i];
    ResampleBand band;
    if (step < 1.0f)
        band = ResampleBand::Cubic;
    else if (step >= 2.0f)
        band = ResampleBand::Wide;
    else if (step > 1.25f)
        band = ResampleBand::Narrow;
    else
        band = ResampleBand::Linear;
    resampleBand(out, work, count, frac, step, band);
    const int c = consumed > 0 ? consumed : 0;
    // With 32 new samples in work[4..35], work[32..35] is kept and becomes the start of the next
    // call's window.
    for (int i = 0; i < 4; ++i)
        tail[i] = work[c + i];
}

void Resampler::processBlock(float* out, const float* in, int count)
{
    // Computed before resampleBand overwrites frac. The range test also turns NaN into 0 and keeps
    // the cast within int32_t.
    const float reach = static_cast<float>(count) * step + frac;
    consumed = reach > 0.0f && reach < 2.0e9f ? static_cast<int32_t>(reach) : 0;
    ResampleBand band;
    // A step of 1.2 is cubic here but linear in process.
    if (step <= 1.25f)
        band = ResampleBand::Cubic;
    else if (step >= 2.0f)
        band = ResampleBand::Wide;
    else if (step > 1.5f)
        band = ResampleBand::Narrow;
    else
        band = ResampleBand::Linear;
    resampleBand(out, in, count, frac, step, band);
}

// Advances frac but leaves consumed alone, so the caller has to work out how far to move its
// input; the same holds for the three methods below.
void Resampler::processCubic(float* out, const float* in, int count)
{
    resampleRun(out, in, count, frac, step, [](const float* x, float f) { return resampleCubic(x, f); });
}

void Resampler::processWide(float* out, const float* in, int count)
{
    resampleRun(out, in, count, frac, step, [](const float* x, float f) { return resampleWide(x, f); });
}

void Resampler::processNarrow(float* out, const float* in, int count)
{
    resampleRun(out, in, count, frac, step, [](const float* x, float f) { return resampleNarrow(x, f); });
}

void Resampler::processLinear(float* out, const float* in, int count)
{
    resampleRun(out, in, count, frac, step, [](const float* x, float f) { return resampleLinear(x, f); });
}
