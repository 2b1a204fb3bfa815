/*
 * Adapts calls of any length to a processor that works on 32-sample blocks. Each call gathers the
 * main and side-chain channel pointers into one list, and the BlockFifo moves samples between
 * those channels and the host's aligned blocks, reporting when a block is ready to process. The
 * buffers and the processor belong to the host and are released with it.
 */
#include "DspProcessorHost.h"

#include "DenormalFlush.h"
#include "SignalBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr int kLanes = DspProcessorHost::kMaxInputs + DspProcessorHost::kMaxSideInputs;
constexpr int kBlockCount = DspProcessorHost::kMaxOutputs + kLanes;
} // namespace

DspProcessorHost::DspProcessorHost(DspProcessor* owned) : processor(owned)
{
    for (float*& fifo : fifos_) {
        fifo = static_cast<float*>(alignedAlloc(kBlockFifoLength * sizeof(float), 16));
        if (!fifo)
            throw std::bad_alloc();
        std::memset(fifo, 0, kBlockFifoLength * sizeof(float));
    }
    // One allocation holds outputs and inputs together: 8 + 2 + 2 = 12 blocks, with the inputs
    // starting at index 8.
    void* raw = alignedAlloc(kBlockCount * sizeof(SignalBlock), 16);
    if (!raw)
        throw std::bad_alloc();
    blocks_ = static_cast<SignalBlock*>(raw);
    for (int i = 0; i < kBlockCount; ++i)
        new (blocks_ + i) SignalBlock();
    for (int i = 0; i < kLanes; ++i)
        inputBlockData_[i] = inputBlocks()[i].data;
    for (int i = 0; i < kMaxOutputs; ++i)
        outputBlockData_[i] = blocks_[i].data;
}

DspProcessorHost::~DspProcessorHost()
{
    for (float* fifo : fifos_)
        alignedFree(fifo);
    alignedFree(blocks_);
    delete processor;
}

void DspProcessorHost::setup(int inputs, int outputs, float sampleRate)
{
    numInputs = std::min(inputs, kMaxInputs);
    numOutputs = std::min(outputs, kMaxOutputs);
    processor->setup(inputs, outputs, sampleRate);
}

void DspProcessorHost::reset()
{
    processor->reset();
    fifo.direct = 1;
}

void DspProcessorHost::process(float* const* outputs, const float* const* inputs, int frameCount)
{
    if (numOutputs <= 0 || frameCount <= 0)
        return;
    // Without a main input the result is silence, and the processor is not run even if side chains
    // are connected.
    if (numInputs <= 0) {
        for (int c = 0; c < numOutputs; ++c)
            std::memset(outputs[c], 0, frameCount * sizeof(float));
        return;
    }

    const int mains = std::min<int>(numInputs, kMaxInputs);
    const int sides = std::clamp<int>(numSideInputs, 0, kMaxSideInputs);
    const float* gathered[kLanes];
    int m = 0;
    for (int i = 0; i < mains; ++i)
        gathered[m++] = inputs[i];
    // Side chains follow the mains without a gap: with one main and one side input, the side chain
    // is inputs[1] and uses input block 1.
    for (int i = 0; i < sides; ++i)
        gathered[m++] = inputs[mains + i];

    // Recursive filters decaying into the subnormal range would otherwise
    // cost many times their usual time per sample.
    ScopedDenormalFlush flush;
    // The main inputs (not the side chains) get the denormal guard.
    const BlockFifo::Lanes lanes{fifos_, inputBlockData_, outputBlockData_, denormalGuardBlock.data, mains};
    SignalBlock* ins = inputBlocks();
    for (bool ready = fifo.begin(outputs, numOutputs, gathered, m, frameCount, lanes); ready;
         ready = fifo.next())
        processor->process(blocks_, ins, sides);
}

float DspProcessorHost::setParameter(int index, int queryOnly, float value)
{
    return processor->setNormalized(index, queryOnly, value);
}

int DspProcessorHost::latency(int blockSize)
{
    ProcessorInfo info;
    processor->describe(info);
    if (blockSize < 0)
        blockSize = 0;
    // A processor latency of 10 gives 10 for blockSize 64 on the direct path, but 42 for blockSize
    // 48, since 48 % 32 is 16.
    return info.latency + ((fifo.direct == 0 || blockSize % 32 != 0) ? 32 : 0);
}
