#pragma once
// The DSP of the dynamics units: a soft output limiter, a per-sample dynamics
// core with a ratio or a limit gain law, a decibel compressor core whose gain
// follows every fourth sample, a tape-style saturator and a gate. Settings
// arrive as single atomics (from any thread) and are turned into the
// coefficients a block runs with at its start; the detector states belong to
// the audio thread.
#include <atomic>
#include <cstdint>

// A soft limiter: cubic pre-shaping of samples held within +-sqrt(2), then a
// gain with instant attack that recovers 99.9 % in the release time.
class SoftLimiter {
public:
    SoftLimiter();
    void reset() { gain = 1.0f; }
    // 0 means 44100.
    void setup(int64_t sampleRate, double releaseMs);
    float limitSample(float y);

    float gain = 1.0f;

private:
    std::atomic<double> releaseCoefficient_{0.0};
};

// Settings shared by both cores: configure() by kind (1 threshold, 2 ratio,
// 3 attack, 4 release, 5 make-up, 6 limiter switch) and readValue() of the
// displayed quantities (1 -t, 2 ratio, 3 attack ms / 100, 4 release ms / 100,
// 5 make-up).
class DynamicsSettings {
public:
    explicit DynamicsSettings(bool decibelRatio) : decibelRatio_(decibelRatio) {}
    virtual ~DynamicsSettings() = default;
    void configure(int kind, float minimum, float maximum, float value, float power);
    float readValue(int kind) const;

    // The times follow the rate; the limiter is set up again.
    virtual void setSampleRate(int64_t sampleRate) = 0;
    // Takes the settings for the samples that follow.
    virtual void beginBlock() = 0;
    // detectorMode > 0.5: RMS, else peak. Writes y, returns the gain.
    virtual float processSample(int channel, float* output, float detectorMode, float x) = 0;

protected:
    struct Block {
        double attackCoefficient, releaseCoefficient;
        float t, ratio, makeup;
        bool limit;
    };
    Block snapshot(int64_t sampleRate) const;

private:
    bool decibelRatio_;
    std::atomic<float> t_{0.0f};
    std::atomic<float> ratio_{1.0f};
    std::atomic<double> attackMs_{0.0};
    std::atomic<double> releaseMs_{0.0};
    std::atomic<float> makeup_{0.0f};
    std::atomic<float> limit_{0.0f};
};

enum class GainLaw { Ratio, Limit };

// Both channels in one object; the limiter follows the louder channel.
class DynamicsCore : public DynamicsSettings {
public:
    DynamicsCore(GainLaw law, int64_t sampleRate);
    void setSampleRate(int64_t sampleRate) override;
    void beginBlock() override;
    float processSample(int channel, float* output, float detectorMode, float x) override;

    double envelope[2] = {0.0, 0.0};
    double gain[2] = {1.0, 1.0};
    SoftLimiter limiter;

private:
    GainLaw law_;
    std::atomic<int64_t> sampleRate_;
    Block block_{};
};

// The ratio in decibels above the threshold; a held detector shared by both
// channels, taken every fourth sample of a channel, when the gain is computed.
class DecibelCompressorCore : public DynamicsSettings {
public:
    explicit DecibelCompressorCore(int64_t sampleRate);
    void setSampleRate(int64_t sampleRate) override;
    void beginBlock() override;
    // Both detector modes take the sample's magnitude.
    float processSample(int channel, float* output, float detectorMode, float x) override;

    double detector = 0.0;
    double envelope[2] = {0.0, 0.0};
    int32_t counter[2] = {0, 0};  // calls per channel, modulo 4
    float gain[2] = {1.0f, 1.0f};
    SoftLimiter limiter;

private:
    std::atomic<int64_t> sampleRate_;
    Block block_{};
    float thresholdDb_ = 0.0f;
    float thresholdLinear_ = 0.0f;
    float slope_ = 0.0f;
};

// Drive into a hard clip at the ceiling, then a two-pole tone low-pass.
class TapeSaturator {
public:
    void reset();
    // kind 0: saturation s (clip level 10^(-0.8 s), ceiling
    // 0.9 (1 - 0.2 s)^10 + 0.1); kind 1: tone. Values held to 0..1.
    void configure(int kind, float value);
    // 0 the clip level, 1 the tone, else 0.
    float readValue(int kind) const;
    void beginBlock();
    float processSample(int channel, float x);

    float lastMagnitude = 0.0f;
    float lastGain = 0.0f;
    float stage1[2] = {0.0f, 0.0f};
    float stage2[2] = {0.0f, 0.0f};

private:
    std::atomic<float> saturation_{-1.0f};  // none set yet: no clipping
    std::atomic<float> tone_{0.0f};
    float clipLevel_ = 0.0f;
    float ceiling_ = 1.0f;
    float k_ = 0.5f;
};

// A gate per channel: held open for the hold time below the threshold, then
// faded linearly over the release to the range level; reopened linearly over
// the attack. Times in samples follow the rate.
class GateCore {
public:
    explicit GateCore(int64_t sampleRate);
    void setSampleRate(int64_t sampleRate);
    // 0 threshold 0.35 v^3, 1 attack 0.1 + 399.9 v^2 ms, 2 release
    // 0.1 + 3999.9 v^2 ms, 3 hold 2000 v^2 ms, 4 range 90 v^2 - 90 dB.
    void configure(int kind, float value);
    // 0 the threshold, 1..4 the time or range divided by 100.
    float readValue(int kind) const;
    void beginBlock();
    float processSample(int channel, float* output, float x);

    int32_t holdCount[2] = {0, 0};
    int32_t releaseCount[2] = {0, 0};
    int32_t attackCount[2] = {0, 0};
    int32_t gating[2] = {0, 0};
    int32_t opening[2] = {0, 0};
    float envelope[2] = {0.0f, 0.0f};
    float gain[2] = {1.0f, 1.0f};

private:
    std::atomic<int64_t> sampleRate_;
    std::atomic<float> threshold_{0.0f};
    std::atomic<float> attackMs_{0.1f};
    std::atomic<float> releaseMs_{0.1f};
    std::atomic<float> holdMs_{0.0f};
    std::atomic<float> rangeDb_{-90.0f};
    float blockThreshold_ = 0.0f;
    float holdSamples_ = 0.0f;
    float releaseSamples_ = 0.0f;
    float attackSamples_ = 0.0f;
    float rangeGain_ = 0.0f;
};
