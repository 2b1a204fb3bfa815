#pragma once
// Convolves a stereo signal with a stereo impulse response loaded at run time,
// without latency. Impulses are kept at 44100 Hz and resampled to the running
// rate whenever it changes by more than 1 Hz; the partition layout (2048,
// 4096, 8192 or 131072 taps) follows the loaded length. Above 48 kHz the
// convolution runs at half the rate on 16-sample blocks (half-band
// decimation in, cubic interpolation out).
//
// Loads run on a loader thread while the owning unit keeps the audio thread
// out of process; the loaded and busy flags make process silent until the
// first load is complete and while any load is in progress.
#include "TableDspProcessor.h"
#include "Oversampler.h"
#include "PartitionedConvolver.h"

#include <atomic>
#include <cstdint>

class ImpulseConvolver : public TableDspProcessor {
public:
    static constexpr int kLayoutCount = 4;
    static constexpr int kLayoutLengths[kLayoutCount] = {2048, 4096, 8192, 131072};
    static constexpr int kMaxImpulse = 131072;
    // Capacity of each channel's store: the longest impulse plus the
    // resampler's headroom.
    static constexpr int kStoreLength = 142998;
    static constexpr int kParamCount = 2;
    static const ParamEntry kParams[kParamCount];

    // The object is about 1.1 MB: allocate it on the heap.
    ImpulseConvolver();
    ~ImpulseConvolver() override;

    void reset() override;
    // Reconfigures (and reloads the impulse) when the rate moves by more than 1 Hz.
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    // frames: frameCount interleaved (left, right) pairs at 44100 Hz, cut to
    // 131072; a non-zero `which` does nothing.
    void loadImpulse(int which, float* frames, int frameCount) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    float outputGain() const { return gain_; }
    int impulseLength() const { return impulseLength_; }
    bool halfRate() const { return halfRate_; }
    float sampleRate() const { return sampleRate_; }
    const PartitionedConvolver& engine(int channel) const { return *current_[channel]; }
    bool isBusy() const { return busy_.load(std::memory_order_acquire) != 0; }
    // Reloads so far (one per load and per reconfiguration).
    int reloadCount() const { return reloads_; }

protected:
    void apply(int index, float value, float normalised) override;

private:
    void reconfigure(float rate);
    void reload();

    PartitionedConvolver engines_[kLayoutCount][2];
    PartitionedConvolver* current_[2];
    float scratch_[2][32] = {};
    // The impulse proper at 44100 Hz, then zeros (reads past it count as zeros).
    float stores_[2][kStoreLength];
    // Samples of each store the impulse fills; every sample past them is zero.
    int32_t storeUsed_ = 0;
    HalfbandState decimators_[2];
    Upsampler2xCubic upsamplers_[2];
    std::atomic<uint8_t> loaded_{0};
    std::atomic<uint8_t> busy_{0};
    float gain_ = 1.0f;
    int32_t channelCount_ = 0;
    float sampleRate_ = 1.0f;
    int32_t impulseLength_ = 2048;
    bool halfRate_ = false;
    int reloads_ = 0;
};
