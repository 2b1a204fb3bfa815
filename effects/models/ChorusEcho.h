#pragma once
// Chorus Echo (type 25): a stereo modulated delay of 200000-sample lines read
// with 4-point interpolation at a position a raised-cosine oscillator sweeps
// between two lengths (the channels in opposite directions), with feedback of
// either polarity, a two-pole tone filter, soft saturation, width and an
// equal-power mix. Modes: two choruses, a free echo, a tempo-locked echo.
#include "MixRamp.h"
#include "RackUnit.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ChorusEchoEngine {
public:
    static constexpr int64_t kLineLength = 200000;
    static constexpr int kTableSize = 8192;

    // 0 means 44100.
    explicit ChorusEchoEngine(int64_t sampleRate);
    virtual ~ChorusEchoEngine();

    // index 0..11 (others ignored), value held to 0..1.
    virtual void setParameter(int index, float x);
    virtual float getParameter(int index) const;
    // One sample of channel 0 or 1.
    virtual float process(int channel, float x);
    virtual void setTempo(float beatsPerSecond);

    // Lines made on the first call; later calls silence them (they read as
    // silence until rewritten, so nothing large is cleared at once).
    void reset();
    void setSampleRate(int64_t rate);

    int64_t sampleRate;
    float mix = 0.0f, dryGain = 1.0f, wetGain = 0.0f;
    float feedbackGain = 0.0f, invertFeedback = 0.0f;
    float width = 0.0f, processing = 0.0f, tone = 0.0f, depth = 0.0f;
    float syncOn = 0.0f;
    float freeRateHz = 0.0f, rateKnob = 0.0f;
    double syncFactor = 1.0;
    float maxDelayScale = 0.0f;
    float mode = 0.0f;
    float toneOnWetOnly = 0.0f;
    double lfoPhase[2] = {0.0, 0.0};
    int64_t targetShort = 0, targetLong = 0;
    float stage1[2] = {0.0f, 0.0f}, stage2[2] = {0.0f, 0.0f};
    float currentShort = 0.0f, currentLong = 0.0f, glideStepShort = 0.0f, glideStepLong = 0.0f;
    int32_t glideCount = 0;
    float delayKnob = 0.0f;
    MixRamp wetRamp, dryRamp;
    int32_t processingStarted = 0;
    float tempoBeatsPerSecond = 2.0f;

private:
    void setDelay(float x);
    float read(int channel, double position) const;

    float lfoTable_[kTableSize];
    std::unique_ptr<float[]> lines_[2];
    int32_t writeIndex_[2] = {0, 0};
    // Samples written to each line since it was silenced (at most its length).
    int64_t written_[2] = {0, 0};
    float wetLeft_ = 0.0f;
};

class ChorusEcho : public RackUnit {
public:
    ChorusEcho();

    void setSampleRate(float rate) override;
    void reset() override;
    int getTailKind() override;
    void getParameterName(int index, char* text) override;
    void getParameterLabel(int index, char* text) override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    // Places 0-13 except 7.
    bool setParameterFromText(int index, const char* text) override;

    // The engine processing runs with (audio thread).
    const ChorusEchoEngine& engine() const { return engine_; }
    float levelGain() const;

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
    float readParameter(int index) override;
    float programEntry(int index, float value) override;

private:
    // Sends the places set since the last call to the engine (audio thread).
    void beginBlock();
    void sendPlace(int index, float value);

    ChorusEchoEngine engine_;
    std::atomic<float> rate_{44100.0f};
    std::atomic<uint32_t> changed_{0};
    int64_t appliedRate_ = 44100;
    float syncFlag_ = 0.0f;
};
