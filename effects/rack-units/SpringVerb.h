#pragma once
// Spring Verb (type 31): four damped feedback delay lines per channel, an
// optional two-band tone control before or after them, a dry/wet mix, a
// mid/side width stage and an output gain.
#include "EchoReverbParts.h"
#include "PendingSettings.h"
#include "RackUnit.h"

#include <cstdint>
#include <memory>

// The delay lines, the tone control and the mix. Lengths and shelves follow
// the rate given (lengths are set off the audio thread).
class SpringCombReverb {
public:
    explicit SpringCombReverb(int64_t rate);
    virtual ~SpringCombReverb();
    SpringCombReverb(const SpringCombReverb&) = delete;
    SpringCombReverb& operator=(const SpringCombReverb&) = delete;

    // Value clamped to 0..1: 0 mix, 1 time, 2 damping, 3 eqAfter, 4 bass,
    // 5 treble, 6 eqOn; above 6 nothing.
    virtual void setParameter(int index, float value);
    virtual float getParameter(int index) const;
    virtual void process(int channel, float* out, float sample);
    virtual void clear();
    // New line lengths (zeroed) and shelves for the rate.
    void setSampleRate(int64_t rate);

    int64_t rate() const { return rate_; }
    int lineLength(int line) const { return lengths_[line]; }
    float feedback() const { return 0.7f + 0.28f * time_; }
    float damping() const { return damping_; }
    float dryGain() const { return dry_.current; }
    float wetGain() const { return wet_.current; }
    float wetTarget() const { return wet_.target; }
    // Normalised b0 b1 b2 a1 a2 of channel 0's low (0) or high (1) shelf.
    void shelfCoefficients(int which, double out[5]) const;

private:
    void designShelves();
    double tone(int channel, double x);

    int64_t rate_;
    std::unique_ptr<float[]> lines_[8];
    int lengths_[8] = {};
    int indexes_[8] = {};
    double states_[8] = {};
    float time_ = 0.0f, damping_ = 0.4f, eqOn_ = 0.0f, eqAfter_ = 0.0f;
    float bassDb_ = -15.0f, trebleDb_ = -15.0f;
    echoparts::Biquad low_[2], high_[2];
    echoparts::GainGlide dry_, wet_;
};

// The mid/side width stage. Its gains settle at 10/9 of their targets.
class StereoWidener {
public:
    explicit StereoWidener(int64_t rate);
    // Only index 0 does anything.
    void setWidth(int index, float value);
    float getWidth(int index) const { return index == 0 ? width_ : 0.0f; }
    void process(float& left, float& right);
    static void panLaw(int position, float& side, float& mid);

    int position() const { return position_; }
    float makeUp() const { return makeUp_; }
    float targetMid() const { return targetMid_; }
    float targetSide() const { return targetSide_; }
    float currentSide() const { return currentSide_; }
    float currentMid() const { return currentMid_; }

private:
    int position_ = 110;
    float width_ = 0.5f;
    float currentMid_ = 0.0f, currentSide_ = 0.0f;
    float targetMid_ = 0.0f, targetSide_ = 0.0f;
    float makeUp_ = 1.2f;
    int64_t rate_;
};

class SpringVerb : public RackUnit {
public:
    SpringVerb();
    void setSampleRate(float rate) override;
    void reset() override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    void initPrograms() override;
    // Not for the four empty places.
    bool setParameterFromText(int index, const char* text) override;

    void applyPendingSettings();
    SpringCombReverb& engine() { return engine_; }
    StereoWidener& widener() { return widener_; }
    float masterGain() const;

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;

private:
    SpringCombReverb engine_;
    StereoWidener widener_;
    PendingSettings pending_;
};
