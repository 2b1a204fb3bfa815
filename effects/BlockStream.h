#pragma once
// Fixed 32-sample processing inside host calls of any length, for up to two
// channels: begin hands out the first input block, the caller processes it into
// the output block, next delivers it and hands out the following one. The same
// direct and FIFO paths as the processor host (BlockFifo).
//
//   for (bool ready = s.begin(out, in, n); ready; ready = s.next())
//       work(s.inputBlock(c) -> s.outputBlock(c));
#include "BlockFifo.h"

class BlockStream {
public:
    // channels 1 (owners set 2 right after), the direct path, cleared arrays.
    void init();
    void release();

    bool begin(float* const* outputs, const float* const* inputs, int frameCount);
    bool next();

    float* inputBlock(int channel) { return inputBlocks_[channel]; }
    float* outputBlock(int channel) { return outputBlocks_[channel]; }

    int32_t channels = 1;  // 0 to 2
    BlockFifo fifo;        // its direct flag may be set again by the owner

private:
    float* fifos_[2] = {nullptr, nullptr};
    float* inputBlocks_[2] = {nullptr, nullptr};
    float* outputBlocks_[2] = {nullptr, nullptr};
};

// The name the master engine's code knows the stream by.
using BlockFeeder = BlockStream;

// Delays up to two channels by a fixed number of samples (0 to 64), keeping a
// dry path aligned with one that went through 32-sample processing.
struct ShortDelay {
    static constexpr int kMaxDelay = 64;

    float stored[2][kMaxDelay];
    int32_t delay;     // 0 after init
    int32_t channels;  // 1 after init

    void init();
    // Zeroes the stored samples; delay and channels stay.
    void clear();
    // outputs may be the inputs.
    void process(float* const* outputs, const float* const* inputs, int frameCount);
};
