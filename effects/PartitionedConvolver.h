#pragma once
// Convolution of one channel with an impulse of up to 131072 samples without
// added latency, at an even cost per call of `hop` (16 or 32) samples.
//
// The impulse is cut into consecutive segments, one per ConvolutionStage, with
// partitions that grow from stage to stage (the first as short as the hop).
// Stage k >= 1 starts exactly at 2 P(k), its own delay, so the sum of all
// stages is the whole convolution with no delay when the first partition is
// the hop. The layout (configure): with first partition B, hop H, multipliers
// M[] and impulse length L, stage 0 takes 2 M0 H samples (B = H) or
// (2 M0 - 2) B; then P1 = M0 B, and each middle stage k takes (2 Mk - 2) Pk
// with P(k+1) = Mk Pk; the last stage takes the rest. A stage in which the
// impulse ends takes the rest and ends the layout. Rests are rounded up to
// whole partitions (the padding).
#include "ConvolutionStage.h"

#include <cstdint>

class PartitionedConvolver {
public:
    static constexpr int kMaxStages = 8;
    static constexpr int kMaxHop = 32;

    PartitionedConvolver() = default;
    ~PartitionedConvolver();
    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    void init();
    // Builds the stages (any earlier ones are deleted; load the impulse again).
    // False for a layout it cannot build (hop above 32 or not dividing the
    // partitions, sizes not powers of two, no memory); nothing is left built then.
    bool configure(int firstPartition, int stageCount, const int* multipliers, int impulseLength, int hop);
    // Reads impulseLength samples (the caller guarantees them) into every stage;
    // with `available` below that, only that many, the rest counting as zeros.
    // May run on another thread than process.
    void loadImpulse(const float* samples, int available = -1);
    void reset();
    // hop samples in, hop samples out (in and out may be the same array).
    void process(float* out, const float* in);
    void release();

    int stageCount() const { return stageCount_; }
    int hop() const { return hop_; }
    int impulseLength() const { return impulseLength_; }
    int padding() const { return padding_; }
    int segmentOffset(int stage) const { return segmentOffsets_[stage]; }
    const ConvolutionStage* stage(int k) const { return stages_[k]; }

private:
    float scratch_[kMaxHop] = {};
    int32_t stageCount_ = 0;
    int32_t hop_ = 0;
    int32_t impulseLength_ = 0;
    int32_t padding_ = 0;
    int32_t firstPartition_ = 0;
    int32_t partitionSizes_[kMaxStages - 1] = {};
    int32_t segmentOffsets_[kMaxStages] = {};
    ConvolutionStage* stages_[kMaxStages] = {};
};
