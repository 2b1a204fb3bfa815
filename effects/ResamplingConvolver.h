#pragma once
// A zero-latency convolver with a kernel of at most 8192 samples made from an
// impulse stored at 44100 Hz: the impulse is resampled to the processing rate
// (times a rate factor that stretches or squeezes it), the last quarter of
// the kernel fades out along a raised cosine, and the partition plan follows
// the kernel length. Above 48 kHz it convolves at half the rate on 16-sample
// hops with two-times decimation before and cubic interpolation after.
//
// Every call except processBlock may allocate; none of them may run while
// another thread is inside processBlock.
#include "Oversampler.h"
#include "PartitionedConvolver.h"

#include <vector>

// out[k] = the fractional resampler's reading of `in` around in[1 + k step]
// (in[0] the left neighbour of output 0), with in[j] = 0 for j >= available.
// Reads stay below `available` whatever the step.
void resampleImpulse(float* out, int count, const float* in, int available, float step);

class ResamplingConvolver {
public:
    static constexpr int kMaxKernel = 8192;

    ResamplingConvolver();
    ResamplingConvolver(const ResamplingConvolver&) = delete;
    ResamplingConvolver& operator=(const ResamplingConvolver&) = delete;

    // A change of more than 1 Hz rebuilds the plan for the rate's hop and
    // remakes the kernel; smaller changes do nothing.
    void setSampleRate(float rate);
    // Clears the signal history; the kernel stays.
    void clear();
    // 32 samples in, 32 out (the arrays may be the same); silence until an
    // impulse was set.
    void processBlock(float* out, const float* in);
    // count samples at 44100 Hz; the kernel is kernelLength samples (at most
    // 8192) at the processing rate, read with step rateFactor x 44100 /
    // processing rate. Kernel lengths 512, 1024, 2048, 4096 and 8192 choose
    // the plan; another length keeps the plan there is (the smallest that
    // holds it when there is none) and is cut or padded to it.
    void setImpulse(const float* samples, int count, int kernelLength, float rateFactor);

    float sampleRate() const { return sampleRate_; }
    bool halfRate() const { return halfRate_; }
    // The kernel capacity of the plan (0 before the first impulse).
    int planLength() const { return planLength_; }
    const PartitionedConvolver& engine() const { return engine_; }
    // The kernel handed to the engine: planLength() samples.
    const float* kernel() const { return kernel_; }
    int reconfigurations() const { return reconfigurations_; }

private:
    void configure();
    void makeKernel();

    PartitionedConvolver engine_;
    std::vector<float> impulse_;  // a zero, then the stored impulse
    float kernel_[kMaxKernel] = {};
    HalfbandState decimator_;
    Upsampler2xCubic upsampler_;
    float sampleRate_ = 44100.0f;
    float rateFactor_ = 1.0f;
    int kernelLength_ = 0;
    int planLength_ = 0;
    bool halfRate_ = false;
    bool configured_ = false;
    int reconfigurations_ = 0;
};
