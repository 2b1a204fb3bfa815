#include "BlockStream.h"

#include "HugePageArena.h"
#include "SignalBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Every rack of every part has a stream: the FIFOs are a large share of an
// instance's memory and come from the huge-page arena.
float* zeroedArray(int floats)
{
    auto* p = static_cast<float*>(hugepages::take(floats * sizeof(float)));
    if (!p)
        throw std::bad_alloc();
    std::memset(p, 0, floats * sizeof(float));
    return p;
}

void freeArray(float*& p, int floats)
{
    hugepages::give(p, floats * sizeof(float));
    p = nullptr;
}

} // namespace

void BlockStream::init()
{
    channels = 1;
    fifo = BlockFifo();
    // An owner whose construction this throws out of never calls release:
    // what was taken so far goes back here.
    try {
        for (int c = 0; c < 2; ++c) {
            fifos_[c] = zeroedArray(kBlockFifoLength);
            outputBlocks_[c] = zeroedArray(kSignalBlockSize);
            inputBlocks_[c] = zeroedArray(kSignalBlockSize);
        }
    } catch (const std::bad_alloc&) {
        release();
        throw;
    }
}

void BlockStream::release()
{
    for (int c = 0; c < 2; ++c) {
        freeArray(fifos_[c], kBlockFifoLength);
        freeArray(outputBlocks_[c], kSignalBlockSize);
        freeArray(inputBlocks_[c], kSignalBlockSize);
    }
}

bool BlockStream::begin(float* const* outputs, const float* const* inputs, int frameCount)
{
    const int count = std::clamp<int>(channels, 0, 2);
    const BlockFifo::Lanes lanes{fifos_, inputBlocks_, outputBlocks_};
    return fifo.begin(outputs, count, inputs, count, frameCount, lanes);
}

bool BlockStream::next()
{
    return fifo.next();
}

void ShortDelay::init()
{
    std::memset(stored, 0, sizeof stored);
    delay = 0;
    channels = 1;
}

void ShortDelay::clear()
{
    std::memset(stored, 0, sizeof stored);
}

void ShortDelay::process(float* const* outputs, const float* const* inputs, int n)
{
    if (n <= 0)
        return;
    const int d = std::clamp<int>(delay, 0, kMaxDelay);
    const int count = std::clamp<int>(channels, 0, 2);
    float held[kMaxDelay];
    for (int c = 0; c < count; ++c) {
        float* out = outputs[c];
        const float* in = inputs[c];
        float* keep = stored[c];
        if (d == 0) {
            if (out != in)
                std::memmove(out, in, n * sizeof(float));
        } else if (d <= n) {
            // The input's last d samples are kept before an in-place output overwrites them.
            std::memcpy(held, in + (n - d), d * sizeof(float));
            std::memmove(out + d, in, (n - d) * sizeof(float));
            std::memcpy(out, keep, d * sizeof(float));
            std::memcpy(keep, held, d * sizeof(float));
        } else {
            std::memcpy(held, in, n * sizeof(float));
            std::memcpy(out, keep, n * sizeof(float));
            std::memmove(keep, keep + n, (d - n) * sizeof(float));
            std::memcpy(keep + (d - n), held, n * sizeof(float));
        }
    }
}
