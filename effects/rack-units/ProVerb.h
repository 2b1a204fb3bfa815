#pragma once
// The ZED-Urid unit (type 32): a stereo algorithmic reverb over the tap
// network, with a pre-delay after the network (it delays the wet signal), a
// low and a high first-order shelf on the wet signal, width and an
// equal-power mix. Hold freezes the network; the unit sleeps when its input
// has been silent for longer than its tail.
#include "EffectUnit.h"
#include "PendingSettings.h"
#include "TapNetworkReverb.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Coefficients of the shelf b0 (1 + c2 z^-1) / (1 - c1 z^-1).
struct ShelfCoefficients {
    float b0 = 1.0f, c1 = 0.0f, c2 = 0.0f;
};

// Gain g at 0 Hz (low) or at the Nyquist frequency (high), 1 at the other
// end; f is the corner over the sample rate. g of 0 or 1 gives a flat shelf.
ShelfCoefficients designLowShelf(double f, float g);
ShelfCoefficients designHighShelf(double f, float g);

// Glides shelf coefficients through their bit patterns (b0, 1.000002 - c1,
// 1.000002 + c2), which moves the pole and zero on a nearly logarithmic scale
// of their distance from 1.
class ShelfCoefficientRamp {
public:
    ShelfCoefficientRamp();
    void start(const ShelfCoefficients& target, int64_t steps);
    // One step; the coefficients in use are taken from the patterns.
    void step(ShelfCoefficients& inUse);
    // m steps at once.
    void advance(int64_t m, ShelfCoefficients& inUse);
    int64_t stepsLeft() const { return count_; }

private:
    void read(ShelfCoefficients& inUse) const;
    int32_t pattern_[3];
    int64_t increment_[3] = {0, 0, 0};
    int64_t count_ = 0;
};

// A stereo delay whose delay changes cross-fade with an equal-power law over
// 25 ms. A clear forgets the recorded frames without zeroing the buffer: a
// read of a frame written before it gives silence.
class CrossfadeDelayLine {
public:
    static constexpr int64_t kBufferLength = 262144;  // floats, interleaved: 131072 frames

    explicit CrossfadeDelayLine(float rate);
    void setDelay(float ms);
    float delayMs() const { return delayMs_; }
    void process(float& left, float& right);
    void finishFade();
    void clear();
    bool fading() const { return fadeLeft_ > 0; }
    int64_t fadeLeft() const { return fadeLeft_; }

private:
    void retarget();
    float read(int64_t index) const;

    int64_t fadeLeft_ = 0;
    float fadePosition_ = 0.0f, fadeStep_ = 0.0f;
    int64_t readIndex_ = 0, oldReadIndex_ = 0, writeIndex_ = 0;
    float delayMs_ = 0.0f;
    float fadeMs_ = 25.0f;
    float rate_;
    // Frames written since the last clear (at most the buffer's frames).
    int64_t written_ = 0;
    std::unique_ptr<float[]> buffer_;
};

class ProVerb : public EffectUnit {
public:
    static constexpr int kNumPrograms = 8;

    struct ProVerbProgram {
        char name[24];
        std::atomic<float> values[20];
    };

    ProVerb();
    ~ProVerb() override;

    void processChannels(float* const* inputs, float* const* outputs, int frames) override;
    // A new rate builds the network and the pre-delay for it at once.
    void setSampleRate(float rate) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    int getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    // The first reset starts the unit; every reset applies all parameters and
    // empties the network (in portions over the next blocks) and the pre-delay.
    void reset() override;

    // The stored parameters changed since the last block, applied now.
    void applyPendingSettings();
    bool started() const { return started_; }
    TapNetworkReverbWithFade& network() { return *network_; }
    PairedTapNetworkKernel& kernel() { return *kernel_; }
    CrossfadeDelayLine& preDelay() { return *preDelay_; }
    float targetDirect() const { return targetDirect_; }
    float targetCross() const { return targetCross_; }
    float targetDry() const { return targetDry_; }
    float currentDry() const { return currentDry_; }
    float currentCross() const { return currentCross_; }
    float tailTotalMs() const { return tailTotalMs_; }
    double tailLeftTotal() const { return tailLeftTotal_; }
    const ShelfCoefficients& lowShelf() const { return lowShelf_; }
    const ShelfCoefficients& highShelf() const { return highShelf_; }
    // Resets made by the blow-up guard.
    int64_t guardResets() const { return guardResets_; }

private:
    void buildEngine();
    void apply(int index, float v);
    void widthStep();
    void tailStep();
    void processChunk(const float* inL, const float* inR, float* outL, float* outR, int64_t n, bool& blown);

    ProVerbProgram programs_[kNumPrograms];
    std::unique_ptr<PairedTapNetworkKernel> kernel_;
    std::unique_ptr<TapNetworkReverbWithFade> network_;
    std::unique_ptr<CrossfadeDelayLine> preDelay_;
    PendingSettings pending_;
    bool started_ = false;
    bool hold_ = false;
    double tailLeftTotal_ = -1, tailLeftNetwork_ = -1;
    float rate_ = 44100.0f;
    float tailTotalMs_ = 20000.0f, tailNetworkMs_ = 20000.0f;
    float smooth_ = 1.0f;
    float targetDirect_ = 1, currentDirect_ = 1, targetCross_ = 1, currentCross_ = 1, targetDry_ = 1, currentDry_ = 1;
    float wetGain_ = 0.0f, width_ = 0.0f;
    float lowShelfDb_ = 0.0f, highShelfDb_ = 0.0f;
    ShelfCoefficients lowShelf_, highShelf_, lowTarget_, highTarget_;
    ShelfCoefficientRamp lowRamp_, highRamp_;
    float shelfState_[4] = {0, 0, 0, 0};
    float scratch_[4][64];
    int64_t guardResets_ = 0;
};
