#pragma once
// Real-input Fourier transforms of one power-of-two size n (8 and up), in
// single precision, whole or cut into passes that can be spread over calls.
//
// Packed format of the transform of x[0..n-1] (n floats, in place):
//   element 0: sum of x[j]                     (zero frequency)
//   element 1: sum of x[j] (-1)^j              (half the sampling rate)
//   elements 2k, 2k+1 (k = 1 .. n/2 - 1): sum of x[j] cos(2 pi j k / n) and
//   sum of x[j] sin(2 pi j k / n)
// that is, bin k of the transform with a positive exponent. Products of two
// transforms are the transform of the circular convolution, so convolution
// works directly in this format.
//
// The transform is an n/2-point complex FFT of the samples taken in pairs
// (bit reversal, then radix-4 stages with a final radix-2 stage when log2(n/2)
// is odd) and a real-input step that separates the even and odd halves. The
// passes: forward pass 0 is the bit reversal and the first radix-4 stage, each
// further pass one radix-4 stage, and the last pass the final stage with the
// real-input step. The inverse runs the real-input step first, in pass 0 with
// the bit reversal and the first stage. Unscaled, the inverse returns n/2
// times the signal; `inverse` scales by 2/n.
#include <cstdint>

class RealFft {
public:
    RealFft() = default;
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    // Builds the tables for size n (a power of two, at least 8); false when
    // n is not such a size or memory is exhausted.
    bool init(int n);
    int size() const { return n_; }
    // Passes of a whole transform: 2 + the number of middle radix-4 stages.
    int passCount() const { return passes_; }

    // In place: samples to packed transform.
    void forward(float* data) const;
    // In place: packed transform to samples (scaled by 2/n).
    void inverse(float* data) const;
    // One pass of the unscaled transform (direction +1 forward, -1 inverse).
    void transformPass(int direction, float* data, int pass) const;
    // All passes in one call.
    void transformAll(int direction, float* data) const;

    // The number of passes of an n-point transform (n a power of two >= 8).
    static int passCountOf(int n);

private:
    void release();
    void bitReverse(float* data) const;
    void radix4Stage(float* data, int quarter, int direction) const;
    void radix2Stage(float* data, int direction) const;
    void realPostStep(float* data) const;
    void realPreStep(float* data) const;
    // Radix-4 stages run before the last pass's own stage(s).
    int stageQuarter(int pass) const;

    int n_ = 0;
    int half_ = 0;        // complex points
    int log2Half_ = 0;
    int passes_ = 0;
    float inverseScale_ = 0.0f;  // 2 / n
    float* twiddles_ = nullptr;  // (cos, sin) of 2 pi k / (n/2), k < n/4
    float* realTwiddles_ = nullptr;  // (cos, sin) of 2 pi k / n, k < n/4
    int32_t* swaps_ = nullptr;   // bit-reversal pairs (i, j), i < j, in complex points
    int swapCount_ = 0;
};
