#pragma once
// Owns one DspProcessor and runs it inside calls of any frame count: cuts the
// unit's channel arrays into 32-sample blocks (BlockFifo), adds the denormal
// guard to the main inputs and forwards the unit's parameter and control calls.
// Everything is allocated in the constructor; processing only copies.
#include "BlockFifo.h"
#include "DspProcessor.h"

#include "SignalBlock.h"

class DspProcessorHost {
public:
    static constexpr int kMaxInputs = 2;
    static constexpr int kMaxSideInputs = 2;
    static constexpr int kMaxOutputs = 8;

    // Takes ownership of the processor; calls nothing on it (the owner calls setup).
    explicit DspProcessorHost(DspProcessor* processor);
    virtual ~DspProcessorHost();

    DspProcessorHost(const DspProcessorHost&) = delete;
    DspProcessorHost& operator=(const DspProcessorHost&) = delete;

    // Stores the counts (limited to what the host holds) and sets the processor up.
    void setup(int inputs, int outputs, float sampleRate);
    // Resets the processor and allows the direct path again; the FIFOs and
    // their counts stay as they are.
    void reset();
    // outputs and inputs are channel pointer arrays (they may be the same):
    // the main inputs, then the side-chain inputs.
    void process(float* const* outputs, const float* const* inputs, int frameCount);
    // The processor's setNormalized.
    float setParameter(int index, int queryOnly, float value);
    // The processor's latency, plus 32 when the FIFO path is in use or
    // blockSize (negative counts as 0) is not a multiple of 32.
    int latency(int blockSize);

    int describe(ProcessorInfo& info) { return processor->describe(info); }
    float setValue(int index, int queryOnly, float value) { return processor->setValue(index, queryOnly, value); }
    void loadImpulse(int which, float* frames, int frameCount) { processor->loadImpulse(which, frames, frameCount); }
    void reserved8() { processor->reserved8(); }
    void setPosition(double position) { processor->setPosition(position); }
    void setTempo(float bpm) { processor->setTempo(bpm); }
    void update() { processor->update(); }
    float getMeter(int index) { return processor->getMeter(index); }
    float getGroupMeter(int group, int reserved, int index) { return processor->getGroupMeter(group, reserved, index); }
    void reserved16() { processor->reserved16(); }
    void setActive(int state) { processor->setActive(state); }
    void setChannelLink(int link) { processor->setChannelLink(link); }
    void reserved20() { processor->reserved20(); }
    void reserved21() { processor->reserved21(); }
    void idle(int sampleCount) { processor->idle(sampleCount); }

    DspProcessor* processor;
    int32_t numInputs = 2;
    int32_t numOutputs = 2;
    // Side-chain inputs, 0 to 2 (the model units write their processing mode here).
    int32_t numSideInputs = 0;
    BlockFifo fifo;  // inputFill, outputPending and direct live here

    SignalBlock* outputBlocks() { return blocks_; }
    SignalBlock* inputBlocks() { return blocks_ + kMaxOutputs; }

private:
    float* fifos_[kMaxInputs + kMaxSideInputs];
    SignalBlock* blocks_;  // 8 output blocks, then 4 input blocks
    float* inputBlockData_[kMaxInputs + kMaxSideInputs];
    float* outputBlockData_[kMaxOutputs];
};
