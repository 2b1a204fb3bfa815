#pragma once
// The 32-sample adapter that the processor host and the block stream share: it
// turns the channel arrays of one call of any length into 32-sample input
// blocks and gathers the processed output blocks back into the arrays.
//
// Direct path: while nothing is pending, every call is a multiple of 32 frames
// and `direct` is set, blocks are taken straight from the arrays (no delay).
// FIFO path: otherwise; `direct` is cleared and stays so until its owner sets it
// again. Input is queued in the FIFOs and the output is the processed input
// delayed by exactly 32 samples.
//
// Usage: for (bool ready = fifo.begin(...); ready; ready = fifo.next())
//            process the input blocks into the output blocks;
// Calls longer than the FIFOs' room run in chunks inside begin/next, so any
// frame count is accepted and nothing is written past a FIFO.
#include <cstdint>

constexpr int kBlockFifoLength = 24576;
// The most frames one FIFO pass takes (the FIFO less the 32 it may hold).
constexpr int kBlockFifoChunk = kBlockFifoLength - 32;

class BlockFifo {
public:
    // Arrays of the owner, one per lane: a FIFO of kBlockFifoLength floats and
    // a 32-float block per input, a 32-float block per output. When guard is
    // set, the first guardedInputs input blocks receive their 32 samples plus
    // the guard's (added while they are copied in, which costs no extra pass).
    struct Lanes {
        float* const* fifos;
        float* const* inputBlocks;
        float* const* outputBlocks;
        const float* guard = nullptr;
        int guardedInputs = 0;
    };

    // inputFill 32, nothing pending, direct path allowed.
    void restart();

    // Starts a call over `frames` frames. True when the input blocks hold a
    // block to process; false when the call was served from pending output.
    bool begin(float* const* outputs, int outputCount, const float* const* inputs, int inputCount,
               int frames, const Lanes& lanes);
    // Delivers the processed output blocks; true when the next input block is ready.
    bool next();

    int32_t inputFill = 32;      // samples held in each FIFO
    int32_t outputPending = 0;   // samples of the last output block not yet delivered
    int32_t written = 0;         // FIFO path: position in the outputs (within the chunk)
    int32_t consumed = 0;        // FIFO path: position in the FIFOs
    int32_t direct = 1;
    int32_t frameCount = 0;      // frames of the current call
    int32_t directPosition = 0;  // direct path: position in the arrays

private:
    bool beginChunk();
    // Input block c takes 32 samples of sources[c] from offset (plus the guard
    // where it applies).
    void loadInputBlocks(const float* const* sources, int offset);
    void finishChunk();

    float* const* outputs_ = nullptr;
    const float* const* inputs_ = nullptr;
    int outputCount_ = 0;
    int inputCount_ = 0;
    Lanes lanes_{};
    int32_t chunkStart_ = 0;
    int32_t chunkFrames_ = 0;
};
