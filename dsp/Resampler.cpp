#include "Resampler.h"

#include <cmath>

namespace {

inline float resampleCubic(const float* w, float f)
{
    const float ym = w[0], y0 = w[1], y1 = w[2], y2 = w[3];
    const float c1 = (y1 - ym) * 0.5f;
    const float c2 = ym - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym);
    return ((c3 * f + c2) * f + c1) * f + y0;
}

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

// The advance rules of the bands.
inline void resampleAdvanceFree(float& f, int& p, float step)
{
    f += step;
    while (f >= 1.0f) {
        f -= 1.0f;
        ++p;
    }
}

inline void resampleAdvanceByTwo(float& f, int& p, float step)
{
    f += step - 2.0f;
    p += 2;
    while (f >= 1.0f) {
        f -= 1.0f;
        ++p;
    }
}

inline void resampleAdvanceOneOrTwo(float& f, int& p, float step)
{
    f += step - 1.0f;
    if (f >= 1.0f) {
        f -= 1.0f;
        p += 2;
    } else {
        p += 1;
    }
}

enum class ResampleBand { Cubic, Linear, Narrow, Wide };

void resampleRun(float* out, const float* w, int count, float& frac, float step, ResampleBand band)
{
    float f = frac;
    int p = 0;
    for (int k = 0; k < count; ++k) {
        switch (band) {
        case ResampleBand::Cubic:
            out[k] = resampleCubic(w + p, f);
            resampleAdvanceFree(f, p, step);
            break;
        case ResampleBand::Wide:
            out[k] = resampleWide(w + p, f);
            resampleAdvanceByTwo(f, p, step);
            break;
        case ResampleBand::Narrow:
            out[k] = resampleNarrow(w + p, f);
            resampleAdvanceOneOrTwo(f, p, step);
            break;
        case ResampleBand::Linear:
            out[k] = resampleLinear(w + p, f);
            resampleAdvanceOneOrTwo(f, p, step);
            break;
        }
    }
    frac = f;
}

// The forced-kernel forms advance by the step itself, whatever band it is in.
void resampleForced(float* out, const float* w, int count, float& frac, float step, float (*kernel)(const float*, float))
{
    float f = frac;
    int p = 0;
    for (int k = 0; k < count; ++k) {
        out[k] = kernel(w + p, f);
        resampleAdvanceFree(f, p, step);
    }
    frac = f;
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
    resampleRun(out, work, count, frac, step, band);
    const int c = consumed > 0 ? consumed : 0;
    for (int i = 0; i < 4; ++i)
        tail[i] = work[c + i];
}

void Resampler::processBlock(float* out, const float* in, int count)
{
    const float reach = static_cast<float>(count) * step + frac;
    consumed = reach > 0.0f && reach < 2.0e9f ? static_cast<int32_t>(reach) : 0;
    ResampleBand band;
    if (step <= 1.25f)
        band = ResampleBand::Cubic;
    else if (step >= 2.0f)
        band = ResampleBand::Wide;
    else if (step > 1.5f)
        band = ResampleBand::Narrow;
    else
        band = ResampleBand::Linear;
    resampleRun(out, in, count, frac, step, band);
}

void Resampler::processCubic(float* out, const float* in, int count)
{
    resampleForced(out, in, count, frac, step, resampleCubic);
}

void Resampler::processWide(float* out, const float* in, int count)
{
    resampleForced(out, in, count, frac, step, resampleWide);
}

void Resampler::processNarrow(float* out, const float* in, int count)
{
    resampleForced(out, in, count, frac, step, resampleNarrow);
}

void Resampler::processLinear(float* out, const float* in, int count)
{
    resampleForced(out, in, count, frac, step, resampleLinear);
}
