/*
 * Cuts calls of any length into 32-sample blocks, either straight from the caller's arrays or
 * through FIFOs that add 32 samples of delay. begin loads the first block, and each next delivers
 * the processed block and loads another, until the call's frames are served. On the FIFO path
 * inputFill + outputPending is 32 between chunks, which bounds the FIFO fill and guarantees input
 * for each block needed.
 */
#include "BlockFifo.h"

#include <algorithm>
#include <cstring>
#include <xmmintrin.h>

namespace {
constexpr int kBlock = 32;
}

void BlockFifo::restart()
{
    inputFill = kBlock;
    outputPending = 0;
    written = 0;
    consumed = 0;
    direct = 1;
}

void BlockFifo::loadInputBlocks(const float* const* sources, int offset)
{
    // Locals, so that the stores into the blocks do not force reloads.
    const float* const guard = lanes_.guard;
    float* const* const blocks = lanes_.inputBlocks;
    const int guarded = guard ? std::min(lanes_.guardedInputs, inputCount_) : 0;
    for (int c = 0; c < guarded; ++c) {
        float* block = blocks[c];
        const float* source = sources[c] + offset;
        for (int i = 0; i < kBlock; i += 4)
            _mm_storeu_ps(block + i, _mm_add_ps(_mm_loadu_ps(source + i), _mm_loadu_ps(guard + i)));
    }
    for (int c = guarded; c < inputCount_; ++c)
        std::memcpy(lanes_.inputBlocks[c], sources[c] + offset, kBlock * sizeof(float));
}

bool BlockFifo::begin(float* const* outputs, int outputCount, const float* const* inputs, int inputCount,
                      int frames, const Lanes& lanes)
{
    outputs_ = outputs;
    outputCount_ = outputCount;
    inputs_ = inputs;
    inputCount_ = inputCount;
    lanes_ = lanes;
    frameCount = frames;
    if (frames <= 0)
        return false;

    if (outputPending == 0 && frames % kBlock == 0 && direct == 1) {
        directPosition = 0;
        loadInputBlocks(inputs_, 0);
        return true;
    }

    // Going back to the direct path would drop the 32 samples of delay in mid-signal, so the flag
    // stays down for later calls too.
    direct = 0;
    chunkStart_ = 0;
    chunkFrames_ = std::min(frames, kBlockFifoChunk);
    if (beginChunk())
        return true;
    // A chunk served from pending output is shorter than a block, so it is
    // the whole call.
    return false;
}

bool BlockFifo::beginChunk()
{
    const int n = chunkFrames_;
    consumed = 0;
    // The whole chunk is queued before any output is written, so an output array may be its own
    // input array.
    for (int c = 0; c < inputCount_; ++c)
        std::memcpy(lanes_.fifos[c] + inputFill, inputs_[c] + chunkStart_, n * sizeof(float));
    inputFill += n;

    // Pending output that covers the whole chunk serves it without a block.
    if (outputPending >= n) {
        // Pending samples are the tail of the last output block, so the owner must leave the
        // output blocks untouched between calls.
        for (int c = 0; c < outputCount_; ++c)
            std::memcpy(outputs_[c] + chunkStart_, lanes_.outputBlocks[c] + (kBlock - outputPending),
                        n * sizeof(float));
        outputPending -= n;
        return false;
    }
    for (int c = 0; c < outputCount_; ++c)
        std::memcpy(outputs_[c] + chunkStart_, lanes_.outputBlocks[c] + (kBlock - outputPending),
                    outputPending * sizeof(float));
    written = outputPending;
    loadInputBlocks(lanes_.fifos, 0);
    return true;
}

void BlockFifo::finishChunk()
{
    // A first call of 20 frames fills the FIFO to 52, uses one block and delivers 20 of its
    // samples: 12 stay pending and 20 stay queued.
    outputPending = written - chunkFrames_;
    inputFill -= consumed;
    for (int c = 0; c < inputCount_; ++c)
        std::memmove(lanes_.fifos[c], lanes_.fifos[c] + consumed, inputFill * sizeof(float));
}

bool BlockFifo::next()
{
    if (direct == 1) {
        for (int c = 0; c < outputCount_; ++c)
            std::memcpy(outputs_[c] + directPosition, lanes_.outputBlocks[c], kBlock * sizeof(float));
        directPosition += kBlock;
        if (directPosition >= frameCount)
            return false;
        loadInputBlocks(inputs_, directPosition);
        return true;
    }

    consumed += kBlock;
    const int n = chunkFrames_;
    const int count = std::min(n - written, kBlock);
    for (int c = 0; c < outputCount_; ++c)
        std::memcpy(outputs_[c] + chunkStart_ + written, lanes_.outputBlocks[c], count * sizeof(float));
    // A full block is counted even when fewer samples were copied; the excess over the chunk
    // becomes outputPending in finishChunk.
    written += kBlock;
    if (written < n) {
        loadInputBlocks(lanes_.fifos, consumed);
        return true;
    }
    finishChunk();
    // A short last chunk may be served wholly from pending output, in which case the loop ends
    // without another block.
    while (chunkStart_ + chunkFrames_ < frameCount) {
        chunkStart_ += chunkFrames_;
        chunkFrames_ = std::min(frameCount - chunkStart_, kBlockFifoChunk);
        if (beginChunk())
            return true;
    }
    return false;
}
