#pragma once
// Valve Radio (type 16): per channel a gate, an envelope-normalising
// overdrive, a resonant high-pass and low-pass in series and an output gain,
// mixed with the dry signal by an equal-power law through two ramps.
#include "CurveDistortion.h"
#include "DesignExchange.h"
#include "RackUnit.h"

#include <atomic>
#include <cstdint>

class ValveRadioCore {
public:
    // What processing runs with, designed as one set.
    struct Design {
        double highPass[5] = {1, 0, 0, 0, 0};  // b0 b1 b2 a1 a2, normalised
        double lowPass[5] = {1, 0, 0, 0, 0};
        float outputGain = 0.0f;
        float overdrive = 0.0f, floorLevel = 0.0f, driveGain = 1.0f;
        float threshold = 0.0f;
        double attackFactor = 1.0, releaseFactor = 1.0;
    };

    // 0 means 44100.
    explicit ValveRadioCore(int64_t sampleRate);

    // value held to 0..1: 0 low-pass 100 .. 22000 Hz, 1 high-pass 20 ..
    // 10000 Hz, 2 Q 0.5 .. 3, 3 overdrive, 4 gate threshold 0.35 v^2,
    // 5 attack 1 .. 400 ms, 6 release 50 .. 4000 ms, 7 output gain 0 .. 3.5.
    void setParameter(int index, float value);
    // The frequencies and Q / 100, overdrive, threshold, times / 100, gain.
    float getParameter(int index) const;
    void setSampleRate(int64_t rate);
    // Clears the filter histories and the overdrive envelope.
    void reset();

    // Audio side: takes the newest design; then one sample of one channel.
    void beginBlock();
    float processSample(int channel, float x);
    // Shared by both channels; x is the signed input.
    float gateGain(float x);
    // The overdrive of one sample (the input itself at 0.01 and below).
    float drive(float x);

    const Design& running() const { return running_; }
    float gain() const { return gain_; }
    float envelope() const { return envelope_; }

private:
    void redesign();

    std::atomic<int64_t> sampleRate_;
    std::atomic<double> lowPassHz_{2000.0}, highPassHz_{100.0}, q_{0.5};
    std::atomic<float> overdrive_{0.0f}, floorLevel_{0.0f}, driveGain_{1.0f}, threshold_{0.0f};
    std::atomic<float> attackMs_{1.0f}, releaseMs_{50.0f}, outputGain_{0.0f};
    DesignGate gate_;
    PublishedSet<Design> published_;
    // Audio side.
    Design running_;
    double history_[4][4] = {};  // HP L, HP R, LP L, LP R: x1 x2 y1 y2
    float gain_ = 1.0f;
    float envelope_ = 0.0f;
};

class ValveRadio : public RackUnit {
public:
    ValveRadio();
    void setSampleRate(float rate) override;
    void reset() override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    void initPrograms() override;
    bool setParameterFromText(int index, const char* text) override;
    bool getProductString(char* text) override;

    ValveRadioCore& core() { return core_; }
    const LinearRamp& dryRamp() const { return dry_; }
    const LinearRamp& wetRamp() const { return wet_; }

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;

private:
    ValveRadioCore core_;
    std::atomic<float> mix_{0.0f};
    LinearRamp dry_, wet_;
};
