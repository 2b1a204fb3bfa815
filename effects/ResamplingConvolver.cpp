/*
 * Turns a stored impulse into a partitioned-convolution kernel and runs blocks of 32 samples
 * through it. setImpulse keeps the samples and picks a plan, configure sets the engine up for it,
 * and makeKernel resamples, fades and loads the kernel; a rate change repeats the last two steps.
 * The configured_ flag ties them together: while it is false, makeKernel does nothing and
 * processBlock writes silence.
 */
#include "ResamplingConvolver.h"

#include "Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Plan {
    int length;
    int stages;
    int multipliers[3];
};

// Rows must stay in ascending length, because setImpulse takes the first one that is long enough.
// In each row the length divided by the product of the used multipliers is 128, as in 4096 / (4 x
// 4 x 2).
const Plan kPlans[] = {
    {512, 2, {2, 2, 0}},
    {1024, 2, {4, 2, 0}},
    {2048, 2, {4, 4, 0}},
    {4096, 3, {4, 4, 2}},
    {8192, 3, {4, 4, 4}},
};

const Plan* planFor(int length)
{
    for (const Plan& p : kPlans)
        if (p.length == length)
            return &p;
    return nullptr;
}

} // namespace

void resampleImpulse(float* out, int count, const float* in, int available, float step)
{
    if (count <= 0)
        return;
    // The negated test also catches NaN, which a plain step <= 0 would let through.
    if (!(step > 0.0f))
        step = 1.0f;
    Resampler resampler;
    resampler.step = step;
    // Outputs below `direct` read at most in[floor(k step) + 3] < available
    // (one sample of margin for the rounding of the read position).
    const double reach = (double(available) - 5.0) / double(step);
    // With 100 samples available and step 2, reach is 47.5 and direct 47; output 46 then reads up
    // to in[95].
    const int direct = reach <= 0.0 ? 0 : int(std::min<double>(reach, count));
    resampler.frac = 0.0f;
    resampler.processBlock(out, in, direct);
    for (int k = direct; k < count; ++k) {
        const double position = double(k) * double(step);
        const double whole = std::floor(position);
        // Positions grow with k, so once one lies past the input the remaining outputs are zero
        // too.
        if (whole >= double(available)) {
            std::fill(out + k, out + count, 0.0f);
            return;
        }
        const int index = int(whole);
        float window[4];
        for (int j = 0; j < 4; ++j)
            window[j] = index + j < available ? in[index + j] : 0.0f;
        Resampler one;
        one.step = step;
        one.frac = float(position - whole);
        if (one.frac >= 1.0f)
            one.frac = 0.0f;
        one.processBlock(out + k, window, 1);
    }
}

ResamplingConvolver::ResamplingConvolver() { engine_.init(); }

void ResamplingConvolver::setSampleRate(float rate)
{
    if (std::fabs(rate - sampleRate_) <= 1.0f)
        return;
    sampleRate_ = rate;
    halfRate_ = rate > 48000.0f;
    if (planLength_ > 0) {
        configure();
        makeKernel();
    }
}

void ResamplingConvolver::configure()
{
    const Plan* plan = planFor(planLength_);
    const int hop = halfRate_ ? 16 : 32;
    // A missing plan short-circuits, leaving the engine untouched.
    configured_ = plan && engine_.configure(hop, plan->stages, plan->multipliers, plan->length, hop);
    ++reconfigurations_;
    decimator_.reset();
    upsampler_ = Upsampler2xCubic();
}

void ResamplingConvolver::clear()
{
    if (configured_)
        engine_.reset();
    decimator_.reset();
    upsampler_ = Upsampler2xCubic();
}

void ResamplingConvolver::setImpulse(const float* samples, int count, int kernelLength, float rateFactor)
{
    const int n = samples ? std::max(count, 0) : 0;
    // The extra leading zero is the left neighbour that output 0 needs; a null or empty impulse
    // leaves just that zero.
    impulse_.assign(size_t(n) + 1, 0.0f);
    if (n > 0)
        std::copy(samples, samples + n, impulse_.begin() + 1);
    kernelLength_ = std::clamp(kernelLength, 0, kMaxKernel);
    rateFactor_ = rateFactor;

    int length = planFor(kernelLength_) ? kernelLength_ : planLength_;
    // For a first kernel of 600 samples this picks 1024.
    if (length == 0) {
        length = kMaxKernel;
        for (const Plan& p : kPlans)
            if (p.length >= kernelLength_) {
                length = p.length;
                break;
            }
    }
    if (length != planLength_ || !configured_) {
        planLength_ = length;
        configure();
    }
    makeKernel();
}

void ResamplingConvolver::makeKernel()
{
    if (!configured_)
        return;
    const float rate = halfRate_ ? sampleRate_ * 0.5f : sampleRate_;
    // At 96000 Hz the convolution runs at 48000, so a rate factor of 1 gives a step of 0.91875.
    const float step = rate > 0.0f ? rateFactor_ * 44100.0f / rate : 1.0f;
    const int length = std::min(kernelLength_, planLength_);
    std::fill(kernel_, kernel_ + kMaxKernel, 0.0f);
    resampleImpulse(kernel_, length, impulse_.data(), int(impulse_.size()), step);
    // The last quarter fades out: 1 at its start, towards 0 at the end.
    const int fadeStart = length - length / 4;
    // For 512 samples the fade covers 384 to 511. Below 4 samples fadeLength is 0 and the loop is
    // skipped, so nothing divides by zero.
    const int fadeLength = length - fadeStart;
    for (int i = fadeStart; i < length; ++i)
        kernel_[i] *= float(0.5 + 0.5 * std::cos(M_PI * double(i - fadeStart) / double(fadeLength)));
    engine_.loadImpulse(kernel_);
}

void ResamplingConvolver::processBlock(float* out, const float* in)
{
    if (!configured_) {
        std::fill(out, out + 32, 0.0f);
        return;
    }
    if (halfRate_) {
        float half[16];
        float wet[16];
        Downsampler2x::process(decimator_, half, in, 16);
        engine_.process(wet, half);
        upsampler_.process(out, wet, 16);
    } else {
        engine_.process(out, in);
    }
}
