#pragma once
// One segment of a partitioned convolution: a uniformly partitioned
// overlap-save convolver with partitions of P samples, fed `hop` samples per
// call. With P = hop it transforms, multiplies and transforms back in every
// call and adds no delay. With P > hop it collects a period of P samples and
// spreads the work of one period evenly over its P / hop calls (for P >= 2048
// even the transforms, pass by pass), delaying its output by 2 P.
//
// Impulse loading may run on another thread: the loader fills the inactive
// set of impulse transforms and marks it ready; process swaps it in at its
// next call. The ready flag moves 0 (idle) -> 1 (ready, set by the loader)
// -> 2 (claimed by process while it swaps) -> 0. A loader first withdraws a
// ready set it has not seen swapped (1 -> 0), so a second load never lets the
// audio thread swap in a half-written set.
#include "RealFft.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class ConvolutionStage {
public:
    enum StepKind : int32_t {
        kNoWork = 0,
        kForwardPass = 1,
        kInversePass = 2,
        kNextPartition = 3,
        kContinuePartition = 4,
    };

    ConvolutionStage() = default;
    ~ConvolutionStage();
    ConvolutionStage(const ConvolutionStage&) = delete;
    ConvolutionStage& operator=(const ConvolutionStage&) = delete;

    // Partitions of P samples covering segmentLength samples, hop samples per
    // call (P a power of two and a multiple of hop). False when memory is short.
    bool configure(int partition, int segmentLength, int hop);
    // Transforms the stage's segment of the impulse (samples beyond `available`
    // read as zeros) into the inactive set and marks it ready.
    void loadSegment(const float* impulse, int segmentStart, int available);
    // Clears the signal history; the impulse stays.
    void reset();
    // hop samples in, hop samples out.
    void process(const float* in, float* out);

    int partitionSize() const { return P_; }
    int partitionCount() const { return K_; }
    int stepsPerPeriod() const { return steps_; }
    int lastPartitionPadding() const { return lastPartitionPadding_; }
    // The kind and amount of work of step s (P >= 2048 schedules).
    int stepKind(int s) const { return kinds_ ? kinds_[s] : kNoWork; }
    int stepAmount(int s) const { return amounts_ ? amounts_[s] : 0; }

private:
    void release();
    void swapIfReady();
    // Multiply-accumulate of `count` bins from bin `first` of partition p.
    void multiplyAccumulate(int partition, int first, int count);
    void buildSchedule();
    void startPeriod();
    void finishPeriod();
    float* accumulator(int slot) const { return accumulators_ + size_t(slot) * twoP_; }
    float* transform(float* set, int partition) const { return set + size_t(partition) * twoP_; }

    RealFft fft_;      // used by process
    RealFft loadFft_;  // used by loadSegment
    float* inputs_[2] = {nullptr, nullptr};
    float* output_ = nullptr;
    int32_t K_ = 0;
    int32_t ring_ = 0;
    int32_t P_ = 0;
    int32_t twoP_ = 0;
    int32_t currentInput_ = 0;
    int32_t steps_ = 0;
    int32_t step_ = 0;
    int32_t cursor_ = 0;
    int32_t binOffset_ = 0;
    float* window_ = nullptr;
    float* accumulators_ = nullptr;
    float* sets_[2] = {nullptr, nullptr};
    // Per set, one flag per partition whose transform is all zeros (its
    // samples of the impulse were), so that multiplying by it is skipped.
    uint8_t* silent_[2] = {nullptr, nullptr};
    int32_t activeSet_ = 0;  // written by process only, while it holds the claim
    int32_t* kinds_ = nullptr;
    int32_t* amounts_ = nullptr;
    int32_t* binOffsets_ = nullptr;
    int32_t passes_ = 0;
    int32_t segmentLength_ = 0;
    int32_t lastPartitionPadding_ = 0;
    int32_t hop_ = 0;
    std::atomic<int32_t> newTransforms_{0};
    std::mutex loadMutex_;  // one load at a time (loaders only)
};
