/*
 * Convolves 32-sample blocks with a set of coefficients, keeping the last n - 1 inputs so that the
 * result runs on across blocks. Each processing form appends the input to the history, forms 32
 * dot products and then shifts the history, so the forms can be alternated from block to block.
 * After a failed allocation there are no taps and the output is silence.
 */
#include "FirFilter.h"

#include "SignalBlock.h"

#include <cmath>
#include <cstring>

namespace {

float* firAllocZeroed(int32_t count)
{
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(count);
    auto* p = static_cast<float*>(alignedAlloc(bytes, 16));
    if (p)
        std::memset(p, 0, bytes);
    return p;
}

} // namespace

FirFilter::FirFilter()
{
    allocateArrays(16);
}

FirFilter::~FirFilter()
{
    releaseArrays();
}

void FirFilter::releaseArrays()
{
    if (history)
        alignedFree(history);
    if (kernel)
        alignedFree(kernel);
    if (window)
        alignedFree(window);
    history = kernel = window = nullptr;
    tapCount = 0;
}

bool FirFilter::allocateArrays(int32_t n)
{
    releaseArrays();
    // A block needs n - 1 old samples and 32 new ones; the last dot product reads up to index n +
    // 30.
    history = firAllocZeroed(n + 32);
    kernel = firAllocZeroed(n);
    window = firAllocZeroed(n);
    if (!history || !kernel || !window) {
        releaseArrays();
        return false;
    }
    tapCount = n;
    return true;
}

void FirFilter::buildWindow()
{
    const int32_t n = tapCount;
    for (int32_t i = 0; i < n; ++i)
        window[i] = 1.0f;
    if (n < 4)
        return;
    // Raised-cosine flanks over the first and the third quarter's end; the
    // constant is 3.1415 as the stored responses were made with it.
    const int32_t q = n / 4;
    const int32_t r = 3 * n / 4;
    // With n = 16, entries 0 to 3 rise through about 0.15, 0.5, 0.85 and 1, and entries 12 to 15
    // mirror them.
    for (int32_t i = 0; i < q; ++i) {
        const float v = (std::cos(static_cast<float>(i) * 3.1415f / static_cast<float>(q)) + 1.0f) * 0.5f;
        window[q - 1 - i] = v;
        window[r + i] = v;
    }
}

bool FirFilter::setKernel(int32_t count, const float* coefficients)
{
    if (count < 1)
        return false;
    // An unchanged count keeps the input history, so new coefficients take over without a gap.
    if (count != tapCount || !kernel) {
        if (!allocateArrays(count))
            return false;
        buildWindow();
    }
    // Reversed so that coefficients[0] meets the newest sample in a plain forward dot product.
    for (int32_t i = 0; i < tapCount; ++i)
        kernel[i] = coefficients[tapCount - 1 - i];
    return true;
}

void FirFilter::clear()
{
    if (history)
        std::memset(history, 0, sizeof(float) * static_cast<std::size_t>(tapCount));
}

bool FirFilter::beginBlock(SignalBlock& out, const SignalBlock& in)
{
    if (tapCount < 1 || !history) {
        std::memset(out.data, 0, sizeof(float) * 32);
        return false;
    }
    // The input is copied before any output is written, so in and out may be the same block.
    std::memcpy(history + tapCount - 1, in.data, sizeof(float) * 32);
    return true;
}

void FirFilter::endBlock()
{
    // memmove, because source and destination overlap once n - 1 exceeds 32.
    std::memmove(history, history + 32, sizeof(float) * static_cast<std::size_t>(tapCount - 1));
}

void FirFilter::process(SignalBlock& out, const SignalBlock& in)
{
    if (!beginBlock(out, in))
        return;
    const int32_t n = tapCount;
    float* dst = out.data;
    for (int j = 0; j < 32; ++j) {
        float sum = 0.0f;
        for (int32_t k = 0; k < n; ++k)
            sum += kernel[k] * history[j + k];
        dst[j] = sum;
    }
    endBlock();
}

// Leaves the stored kernel alone; the outside array must hold tapCount values.
void FirFilter::processWith(SignalBlock& out, const SignalBlock& in, const float* coefficients)
{
    if (!beginBlock(out, in))
        return;
    const int32_t n = tapCount;
    float* dst = out.data;
    for (int j = 0; j < 32; ++j) {
        float sum = 0.0f;
        for (int32_t k = 0; k < n; ++k)
            sum += coefficients[n - 1 - k] * history[j + k];
        dst[j] = sum;
    }
    endBlock();
}

void FirFilter::processCrossfade(SignalBlock& out, const SignalBlock& in, const float* coefficientsA,
                                 const float* coefficientsB)
{
    if (!beginBlock(out, in))
        return;
    const int32_t n = tapCount;
    float* dst = out.data;
    for (int j = 0; j < 32; ++j) {
        // t runs from 0 to 31/32, so the change is complete only when the next block starts from
        // set B.
        const float t = static_cast<float>(j) * 0.03125f;
        float sum = 0.0f;
        for (int32_t k = 0; k < n; ++k)
            sum += (coefficientsB[k] * t + coefficientsA[k] * (1.0f - t)) * window[k] * history[j + k];
        dst[j] = sum;
    }
    endBlock();
}
