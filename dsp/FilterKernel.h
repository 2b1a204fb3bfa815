#pragma once
#include <cstdint>

struct CutoffTable;

// The interface of the oversampled filter kernels that the synth filter and
// the rack's filter unit drive: blocks of 64 samples, cutoff and damping per
// block as table indexes packed in control words.
class FilterKernel {
public:
    FilterKernel() = default;
    virtual ~FilterKernel() = default;

    // level 0 clears the cell states at the next process call, 1 also the coefficients.
    virtual void requestReset(int level) = 0;
    // buffers: left input, left output, right input, right output, each with
    // blockCount x 64 samples; words: the control words of the left and the
    // right channel, one per block.
    virtual void process(float* const buffers[4], const uint32_t* const words[2], int channels, int blockCount,
                         int model) = 0;
    virtual void setCutoffTable(const CutoffTable* table) { cutoffTable = table; }

protected:
    const CutoffTable* cutoffTable = nullptr;
};
