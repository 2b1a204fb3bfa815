#pragma once
// The rack's flanger (type 24): a stereo delay of 44100-sample lines read by
// two or four taps that one LFO moves, mixed with the dry signal; the first
// tap is fed back, optionally inverted and optionally through a low-pass.
//
// The same class is a building block: a chorus unit derives from it (lines,
// taps and LFO are protected), and the dual filter kernel of the DSP library
// holds four of them as tuned feedback combs (registerKernelFlanger).
//
// Settings arrive as single atomics from any thread (the rack's display probe
// sets and restores values from the editor thread); processing takes them at
// the start of each call, where the delay set-up and the LFO follow them.
#include "Lfo.h"
#include "LowpassBiquad.h"
#include "RackUnit.h"

#include <atomic>
#include <cstdint>
#include <memory>

class Flanger : public RackUnit {
public:
    static constexpr int kPlaces = 12;
    static constexpr int64_t kLineLength = 44100;
    static constexpr int kRampSamples = 500;

    Flanger();
    ~Flanger() override;

    void setSampleRate(float rate) override;
    // The first call initialises (lines, LFO, programs); later calls only
    // silence the lines.
    void reset() override;
    void getParameterName(int index, char* text) override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    void initPrograms() override;

    // Both feedback low-passes to 50 + 19500 x^3 Hz (resonance 0); a value
    // within 0.001 of 1 switches the filter off.
    void setFilterCutoff(float x);
    // Always 0: the unit stores no pending value.
    float takePendingValue();
    // Silences both lines: they read as silence until rewritten, so no large
    // clear runs at once on the audio thread.
    void clearBuffers();
    // A line of kLineLength zeros; throws std::bad_alloc when there is no room.
    static float* zeroedLine();
    // First call: lines of kLineLength samples (one when mono), LFO rate,
    // programs, program 0. Later calls: clearBuffers.
    void initialise(bool mono);
    // 4 in four-tap mode (50 x Poles above 0.5), else 2.
    int poleCount() const;

    // The linearly interpolated line value `offset` (<= 0) samples from
    // position (a pointer into the line that starts at start).
    static float readTap(const float* position, const float* start, int64_t length, float offset);
    // Four such taps (offsets above 0 are first set to 0, in the record too);
    // out0 = scale sum g_k t_k, out1 = scale sum (1 - g_k) t_k; answers t_0.
    static float readFourTaps(const float* position, float offsets[4], const float* start, int64_t length,
                              const float gains[4], float scale, float& out0, float& out1);

    // The next chunk of `remaining` frames: cut where either position
    // reaches the end of a line of `length`; both positions then advance by
    // it, wrapping.
    static int64_t takeChunk(int64_t remaining, int64_t length, int64_t& writeIndex, int64_t& readIndex);

    bool initialised() const { return initialised_; }
    bool filterOn() const { return filterOn_; }
    // The state processing ran with last (audio thread).
    int64_t delayLength() const { return delayLength_; }
    float smoothedDelay() const { return smoothedDelay_; }
    // The LFO value and the delay length the taps stood at after the last sample.
    float sweepValue() const { return sweep_; }
    float centreValue() const { return centre_; }
    float lfoRateHz() const { return lfoRateHz_.load(std::memory_order_relaxed); }
    const LowpassBiquad& filter(int channel) const { return filters_[channel]; }

protected:
    // For units built on the flanger: their type's parameter count.
    explicit Flanger(int type);

    // The names a chorus unit built on the flanger uses for the same operations.
    void setupOrClear(bool mono) { initialise(mono); }
    void setInternalParameter(int index, float value) { setParameter(index, value); }
    int tapCount() const { return poleCount(); }
    static float readDelayTap(const float* position, const float* start, int64_t length, float offset)
    {
        return readTap(position, start, length, offset);
    }
    // The delay set-up with x (MaxDelay): it reaches the lines, the ramp and
    // the LFO at the start of the next processing call.
    void setDelayGeometry(float x) { setParameter(4, x); }

    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
    // The program keeps what reading answers (limits applied).
    float programEntry(int index, float) override { return readParameter(index); }

    // The line value `offset` samples back on a channel, silence where the
    // line has not been written since it was last silenced.
    float tap(int channel, float offset) const;
    void processChunk(float* const* inputs, float* const* outputs, int64_t n, int replace, bool right);

    // The lines are pages mapped straight from the system, which come zeroed,
    // rather than heap blocks written to zero: every synthesis voice carries
    // flangers of its own, and an untouched line costs a voice no resident
    // memory (and no time) until the flanger first plays.
    struct LineRelease {
        void operator()(float* line) const;
    };
    std::unique_ptr<float[], LineRelease> lines_[2];
    int64_t bufferLength_ = -1;
    int64_t writeIndex_ = 0;
    int64_t readIndex_ = 0;
    // Samples written to each line since it was silenced (at most the length).
    int64_t written_[2] = {0, 0};
    Lfo lfo_;
    float centre_ = 0.0f;
    float sweep_ = 0.0f;

private:
    void workOutRate();
    // Applies what was set since the last call (audio thread).
    void beginBlock();
    void delaySetUp(float x);
    void designFilters(float x);

    bool initialised_ = false;
    bool mono_ = false;
    std::atomic<float> rate_{44100.0f};
    std::atomic<float> rateValue_{0.195f};
    std::atomic<float> lfoRateHz_{0.0f};
    std::atomic<float> filterCutoff_{1.0f};

    // What processing runs with.
    float appliedRate_ = 0.0f;
    float appliedMaxDelay_ = -1.0f;
    float appliedDepth_ = -1.0f;
    float appliedRateHz_ = -1.0f;
    float appliedLfo_ = -1.0f;
    float appliedCutoff_ = -1.0f;
    int64_t delayLength_ = 2;
    int32_t rampCount_ = 0;
    float smoothedDelay_ = 0.0f;
    float rampStep_ = 0.0f;
    float mix_ = 1.0f, volume_ = 1.0f, feedback_ = 0.8f, invert_ = 1.0f, phase_ = 1.0f, poles_ = 0.0f;
    LowpassBiquad filters_[2];
    bool filterOn_ = false;
};

// Gives the dual filter kernel of the DSP library its flangers (called by
// registerRackUnits).
void registerKernelFlanger();
