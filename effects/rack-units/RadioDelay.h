#pragma once
// Radio Delay (type 30): a stereo echo with a note value per side, timed from
// the host tempo or its own tempo knob, whose echoes pass a resonant high-pass
// and low-pass band like a small radio; an envelope drive sits inside the
// feedback loop or in front of the band.
#include "EchoReverbParts.h"
#include "PendingSettings.h"
#include "RackUnit.h"

#include <cstdint>
#include <memory>

// The delay engine for both channels (0 left, 1 right), used by one thread at
// a time. Lines of 1,920,000 samples (ten seconds at 192 kHz) are allocated
// with the engine; the ring in use is ten seconds at the rate, at most that.
class RadioDelayEngine {
public:
    static constexpr int kLineLength = 1920000;

    explicit RadioDelayEngine(float rate);
    virtual ~RadioDelayEngine();
    RadioDelayEngine(const RadioDelayEngine&) = delete;
    RadioDelayEngine& operator=(const RadioDelayEngine&) = delete;

    // Settings, each value limited below by 0: 0 mix, 1 and 2 the left and
    // right delay in milliseconds (at most 10000), 3 feedback, 4 low-pass
    // knob, 5 high-pass knob, 6 Q knob, 7 drive, 8 the Feedback Loop flag.
    // Filter states that are not normal numbers become 0 afterwards.
    virtual void setParameter(int index, float value);
    // 0 mix, 1 and 2 delays, 3 feedback, 4 low-pass Hz / 100, 5 high-pass
    // Hz / 100, 6 Q / 100, 7 drive, 8 the loop flag.
    virtual float getValue(int index);
    virtual void processSample(int channel, float* result, float in);
    // Clears the filter states. The lines are not zeroed here: a delayed
    // read of a sample older than the reset gives silence instead.
    virtual void reset();
    // The truncated rate; the filters are redesigned, the lines kept.
    virtual void setSampleRate(float rate);
    virtual void updateFilters(int channel);

    int sampleRate() const { return rate_; }
    int ringLength() const { return ring_; }
    int64_t delaySamples(int channel) const;
    float wetGain() const { return wet_.current; }
    float dryGain() const { return dry_.current; }
    // Normalised coefficients b0 b1 b2 a1 a2 of a channel's high-pass (0) or low-pass (1).
    void filterCoefficients(int channel, int which, double out[5]) const;

private:
    struct Channel {
        std::unique_ptr<float[]> line;
        int write = 0;
        float milliseconds = 0.0f;
        // Samples recorded since the last reset (at most the ring).
        int64_t written = 0;
        echoparts::Biquad highPass, lowPass;
    };

    Channel channels_[2];
    int rate_ = 44100;
    int ring_ = 441000;
    float q_ = 0.5f, highCorner_ = 100.0f, lowCorner_ = 2000.0f;
    float mix_ = 0.0f, feedback_ = 0.0f, drive_ = 0.0f, driveFloor_ = 1.0f, driveGain_ = 1.0f;
    bool loop_ = false;
    float envelope_ = 0.0f;
    echoparts::GainGlide wet_, dry_;
};

// Type 30: 12 parameters, 7 programs, over a RadioDelayEngine.
class RadioDelay : public RackUnit {
public:
    RadioDelay();
    void setSampleRate(float rate) override;
    void reset() override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    // Always writes its outputs.
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    void processAccumulating(float* const*, float* const*, int) override {}
    void initPrograms() override;
    bool getProductString(char* text) override;
    // 1 for "receiveVstTimeInfo", otherwise -1.
    int canDo(const char* text) const;

    // 1 / beats of the delay choice stored as choice / 22; choices are
    // limited to 0..22.
    static float noteFactor(float stored);
    // Tempo Sync 0 follows the host tempo; above 0, 40 + 460 v.
    double effectiveTempo();
    float directGain() const;
    float crossGain() const;
    float masterGain() const;
    void applyPendingSettings();
    RadioDelayEngine& engine() { return *engine_; }

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
    float readParameter(int index) override;

private:
    std::unique_ptr<RadioDelayEngine> engine_;
    PendingSettings pending_;
};
