#pragma once
// Fundamental-frequency estimate of a mono signal fed in 32-sample blocks.
// The input is low-passed and decimated into a ring of 16-bit samples; for a
// table of candidate periods (lags) the tracker keeps integer running sums of
// lagged products and energies over a window of about twice the longest lag.
// Calls alternate: one estimates from the sums (a frequency in Hz, or -1 when
// no clear period shows), the next advances the sums by the two blocks
// written since and repeats the previous answer.
#include "FirstOrder.h"

#include <cstdint>

class PitchTracker {
public:
    static constexpr int kMaxLags = 150;

    PitchTracker();
    ~PitchTracker();
    PitchTracker(const PitchTracker&) = delete;
    PitchTracker& operator=(const PitchTracker&) = delete;

    // Builds the lag table, the ring and all state. decimation: input samples
    // per ring sample (4, or 8 above 48 kHz); threshold on a 0..1 scale.
    // Allocates; call it off the audio thread.
    void setup(int decimation, float sampleRate, float minimumFrequency, float threshold);
    void reset();
    // 32 input samples; a frequency in Hz or -1.
    float process(const float* input);

    int lagCount() const { return lagCount_; }
    const int32_t* lags() const { return lags_; }
    int ringSize() const { return ringSize_; }
    float decimatedRate() const { return decimatedRate_; }

private:
    void updateSums();
    float estimate();

    alignas(16) float scratch_[32] = {};
    FirstOrder filter_;
    float sampleRate_ = 44100.0f;
    float decimatedRate_ = 11025.0f;
    int decimation_ = 4;
    int samplesPerBlock_ = 8;
    int phase_ = 0;
    float lastResult_ = -1.0f;
    float threshold_ = 0.35f;
    int lagCount_ = 0;
    int32_t lags_[kMaxLags] = {};
    // 64-bit so that a full-scale square wave over the longest window cannot
    // wrap the energy sum.
    int64_t cross_[kMaxLags] = {};
    int64_t energy_[kMaxLags] = {};
    float ratio_[kMaxLags] = {};
    int maxLag_ = 0;
    int ringSize_ = 0;
    int ringMask_ = 0;
    int writeIndex_ = 0;
    int readIndex_ = 0;
    int16_t* ring_ = nullptr;
};

// entry i = (1 - cos(i pi / 256)) / 2 for i = 0..255, entry 256 = 1: the fade
// gains the pitch processors read with a 16.16 fixed-point position.
void fillRaisedCosine(float table[257]);
