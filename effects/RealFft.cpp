#include "RealFft.h"

#include "SignalBlock.h"

#include <cmath>

namespace {

// Pi / 4 as the tables take it.
constexpr float kQuarterPi = 0.7853982f;

int log2Of(int n)
{
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    return bits;
}

} // namespace

RealFft::~RealFft() { release(); }

void RealFft::release()
{
    if (twiddles_)
        alignedFree(twiddles_);
    if (realTwiddles_)
        alignedFree(realTwiddles_);
    if (swaps_)
        alignedFree(swaps_);
    twiddles_ = realTwiddles_ = nullptr;
    swaps_ = nullptr;
    n_ = 0;
}

int RealFft::passCountOf(int n)
{
    // Radix-2 stages of the n/2-point complex transform: the first pass takes
    // two, the last one or two, each middle pass two.
    const int stages = log2Of(n) - 1;
    const int rest = stages > 2 ? stages - 2 : 0;
    const int last = rest % 2 == 1 ? 1 : (rest > 0 ? 2 : 0);
    return 2 + (rest - last) / 2;
}

bool RealFft::init(int n)
{
    release();
    if (n < 8 || (n & (n - 1)) != 0)
        return false;
    n_ = n;
    half_ = n / 2;
    log2Half_ = log2Of(half_);
    passes_ = passCountOf(n);
    inverseScale_ = 2.0f / float(n);

    const int quarter = n / 4;
    twiddles_ = static_cast<float*>(alignedAlloc(sizeof(float) * 2 * quarter, 16));
    realTwiddles_ = static_cast<float*>(alignedAlloc(sizeof(float) * 2 * quarter, 16));
    swaps_ = static_cast<int32_t*>(alignedAlloc(sizeof(int32_t) * half_, 16));
    if (!twiddles_ || !realTwiddles_ || !swaps_) {
        release();
        return false;
    }
    // Angles in single precision from pi/4: 2 pi / (n/2) = (pi/4) / (n/16).
    const float complexStep = kQuarterPi / (float(half_) / 8.0f);
    const float realStep = kQuarterPi / (float(n) / 8.0f);
    for (int k = 0; k < quarter; ++k) {
        twiddles_[2 * k] = std::cos(complexStep * float(k));
        twiddles_[2 * k + 1] = std::sin(complexStep * float(k));
        realTwiddles_[2 * k] = std::cos(realStep * float(k));
        realTwiddles_[2 * k + 1] = std::sin(realStep * float(k));
    }
    swapCount_ = 0;
    for (int i = 0; i < half_; ++i) {
        int reversed = 0;
        for (int b = 0; b < log2Half_; ++b)
            if (i & (1 << b))
                reversed |= 1 << (log2Half_ - 1 - b);
        if (i < reversed) {
            swaps_[swapCount_++] = i;
            swaps_[swapCount_++] = reversed;
        }
    }
    swapCount_ /= 2;
    return true;
}

void RealFft::bitReverse(float* data) const
{
    for (int s = 0; s < swapCount_; ++s) {
        float* a = data + 2 * swaps_[2 * s];
        float* b = data + 2 * swaps_[2 * s + 1];
        const float re = a[0], im = a[1];
        a[0] = b[0];
        a[1] = b[1];
        b[0] = re;
        b[1] = im;
    }
}

// Two radix-2 stages at once: sub-transforms of `quarter` points combine into
// transforms of 4 x quarter points. direction -1 conjugates the twiddles.
void RealFft::radix4Stage(float* data, int quarter, int direction) const
{
    const int span = 4 * quarter;
    const int stride1 = half_ / (2 * quarter);  // twiddle index step of W(2q)
    const int stride2 = half_ / span;           // of W(4q)
    const float sign = direction >= 0 ? 1.0f : -1.0f;
    for (int block = 0; block < half_; block += span) {
        for (int k = 0; k < quarter; ++k) {
            float* a0 = data + 2 * (block + k);
            float* a1 = a0 + 2 * quarter;
            float* a2 = a1 + 2 * quarter;
            float* a3 = a2 + 2 * quarter;
            const float c1 = twiddles_[2 * k * stride1], s1 = sign * twiddles_[2 * k * stride1 + 1];
            const float c2 = twiddles_[2 * k * stride2], s2 = sign * twiddles_[2 * k * stride2 + 1];
            // First stage: t1 = W(2q)^k times a1 and a3.
            const float x1r = c1 * a1[0] - s1 * a1[1], x1i = c1 * a1[1] + s1 * a1[0];
            const float x3r = c1 * a3[0] - s1 * a3[1], x3i = c1 * a3[1] + s1 * a3[0];
            const float b0r = a0[0] + x1r, b0i = a0[1] + x1i;
            const float b1r = a0[0] - x1r, b1i = a0[1] - x1i;
            const float b2r = a2[0] + x3r, b2i = a2[1] + x3i;
            const float b3r = a2[0] - x3r, b3i = a2[1] - x3i;
            // Second stage: W(4q)^k b2, and W(4q)^(k+q) b3 = W(4q)^k (+-i) b3.
            const float c2r = c2 * b2r - s2 * b2i, c2i = c2 * b2i + s2 * b2r;
            const float t3r = c2 * b3r - s2 * b3i, t3i = c2 * b3i + s2 * b3r;
            const float c3r = -sign * t3i, c3i = sign * t3r;
            a0[0] = b0r + c2r;
            a0[1] = b0i + c2i;
            a2[0] = b0r - c2r;
            a2[1] = b0i - c2i;
            a1[0] = b1r + c3r;
            a1[1] = b1i + c3i;
            a3[0] = b1r - c3r;
            a3[1] = b1i - c3i;
        }
    }
}

// The final radix-2 stage: two halves of n/4 points combine.
void RealFft::radix2Stage(float* data, int direction) const
{
    const int h = half_ / 2;
    const float sign = direction >= 0 ? 1.0f : -1.0f;
    for (int k = 0; k < h; ++k) {
        float* a = data + 2 * k;
        float* b = data + 2 * (k + h);
        const float c = twiddles_[2 * k], s = sign * twiddles_[2 * k + 1];
        const float xr = c * b[0] - s * b[1], xi = c * b[1] + s * b[0];
        b[0] = a[0] - xr;
        b[1] = a[1] - xi;
        a[0] += xr;
        a[1] += xi;
    }
}

// From the complex transform Z of the sample pairs to the real transform:
// Y[k] = E + w^k O and Y[m-k] = conj(E - w^k O), with E = (Z[k] + conj Z[m-k]) / 2,
// O = -i (Z[k] - conj Z[m-k]) / 2 and w = e^(2 pi i / n).
void RealFft::realPostStep(float* data) const
{
    const int m = half_;
    for (int k = 1; k < m / 2; ++k) {
        float* zk = data + 2 * k;
        float* zm = data + 2 * (m - k);
        const float er = 0.5f * (zk[0] + zm[0]), ei = 0.5f * (zk[1] - zm[1]);
        const float dr = zk[0] - zm[0], di = zk[1] + zm[1];
        const float or_ = 0.5f * di, oi = -0.5f * dr;
        const float c = realTwiddles_[2 * k], s = realTwiddles_[2 * k + 1];
        const float wr = c * or_ - s * oi, wi = c * oi + s * or_;
        zk[0] = er + wr;
        zk[1] = ei + wi;
        zm[0] = er - wr;
        zm[1] = -(ei - wi);
    }
    const float a0 = data[0], a1 = data[1];
    data[0] = a0 + a1;
    data[1] = a0 - a1;
}

// The inverse of realPostStep, leaving half the complex transform's values so
// that the unscaled inverse returns n/2 times the samples.
void RealFft::realPreStep(float* data) const
{
    const int m = half_;
    const float nyquist = 0.5f * (data[0] - data[1]);
    data[0] -= nyquist;
    data[1] = nyquist;
    for (int k = 1; k < m / 2; ++k) {
        float* yk = data + 2 * k;
        float* ym = data + 2 * (m - k);
        // E = (Y[k] + conj Y[m-k]) / 2, D = Y[k] - conj Y[m-k], O = D conj(w^k) / 2.
        const float er = 0.5f * (yk[0] + ym[0]), ei = 0.5f * (yk[1] - ym[1]);
        const float dr = yk[0] - ym[0], di = yk[1] + ym[1];
        const float c = realTwiddles_[2 * k], s = realTwiddles_[2 * k + 1];
        const float or_ = 0.5f * (c * dr + s * di), oi = 0.5f * (c * di - s * dr);
        // Z[k] = E + i O, Z[m-k] = conj(E - i O).
        yk[0] = er - oi;
        yk[1] = ei + or_;
        ym[0] = er + oi;
        ym[1] = -(ei - or_);
    }
}

int RealFft::stageQuarter(int pass) const
{
    // Pass p (p >= 0) combines sub-transforms of 4^p points.
    return 1 << (2 * pass);
}

void RealFft::transformPass(int direction, float* data, int pass) const
{
    if (pass < 0 || pass >= passes_)
        return;
    const int stages = log2Half_;
    const bool last = pass == passes_ - 1;
    if (pass == 0) {
        if (direction < 0)
            realPreStep(data);
        bitReverse(data);
        if (stages >= 2)
            radix4Stage(data, 1, direction);
        else if (stages == 1)
            radix2Stage(data, direction);
    } else if (!last) {
        radix4Stage(data, stageQuarter(pass), direction);
    } else {
        // The stages left after pass 0 and the middle passes: none, one or two.
        const int done = 2 + 2 * (passes_ - 2);
        const int left = stages - done;
        if (left == 2)
            radix4Stage(data, half_ / 4, direction);
        else if (left == 1)
            radix2Stage(data, direction);
    }
    if (last && direction >= 0)
        realPostStep(data);
}

void RealFft::transformAll(int direction, float* data) const
{
    for (int pass = 0; pass < passes_; ++pass)
        transformPass(direction, data, pass);
}

void RealFft::forward(float* data) const { transformAll(1, data); }

void RealFft::inverse(float* data) const
{
    transformAll(-1, data);
    for (int i = 0; i < n_; ++i)
        data[i] *= inverseScale_;
}
