#pragma once
// Power Filter (type 14): the synthesizer's stereo filter in its nine dual
// modes, with drive and output level, and two LFOs stepped once per block
// that sweep the cutoff and the spread of the two sections, free or synced.
//
// A new unit passes its input until "Type" is set. The filter's work buffers
// are made at construction, so setting a type later allocates nothing.
// Settings arrive as single atomics from any thread and reach the filter and
// the LFOs at the start of each call.
#include "Lfo.h"
#include "RackUnit.h"
#include "SynthFilter.h"

#include <atomic>
#include <cstdint>

class PowerFilter : public RackUnit {
public:
    static constexpr int kLongestBlock = 4096;

    PowerFilter();

    void setSampleRate(float rate) override;
    void reset() override {}
    void getParameterName(int index, char* text) override;
    // Filters the inputs into the outputs (in place when they are the same).
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    // Does nothing.
    void processAccumulating(float* const*, float* const*, int) override {}

    // The filter type number set last (0 until "Type" is set), and the
    // filter processing runs with (audio thread).
    int typeNumber() const { return typeNumber_.load(std::memory_order_relaxed); }
    const SynthFilter& filter() const { return filter_; }
    // How often processing has stepped each LFO.
    int64_t cutoffLfoTicks() const { return cutoffTicks_; }
    int64_t widthLfoTicks() const { return widthTicks_; }
    float cutoffLfoHz() const { return cutoffHz_.load(std::memory_order_relaxed); }

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
    float readParameter(int index) override;
    // The program keeps what reading answers (sync flags, no dead value).
    float programEntry(int index, float) override { return readParameter(index); }

private:
    void workOutRates();
    void beginBlock();

    SynthFilter filter_;
    Lfo cutoffLfo_, widthLfo_;
    std::atomic<int> typeNumber_{0};
    std::atomic<float> rate_{44100.0f};
    std::atomic<float> cutoffHz_{0.0f}, widthHz_{0.0f};
    float appliedRate_ = 0.0f;
    int appliedType_ = 0;
    float appliedDrive_ = -1.0f, appliedLevel_ = -1.0f;
    float appliedCutoffLfo_[2] = {-1.0f, -1.0f}, appliedWidthLfo_[2] = {-1.0f, -1.0f};
    int64_t cutoffTicks_ = 0, widthTicks_ = 0;
};
