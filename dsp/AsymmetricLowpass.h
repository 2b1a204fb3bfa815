#pragma once
// Low-passes that smooth rising and falling signal differently: a rising
// sample runs through the slow section, a falling one through a section six
// times faster. Both sections share one last input and one last output.
#include "FirstOrder.h"

#include <cstdint>

struct AsymmetricLowpass {
    FirstOrder rising;
    FirstOrder falling;
    float lastInput = 0.0f;
    float lastOutput = 0.0f;

    void reset();
    void setSampleRate(float rate);
    // Rising section at f, falling section at 6 f.
    void setCutoff(float f);
    void setPassThrough();
    // 32 samples in place.
    void process(float* x);
};

// Two channels whose cutoff sweeps between two end frequencies, geometric in
// between. At 20000 Hz and above it is bypassed. After construction both end
// values hold the plain number 30000 (not its logarithm), so the cutoff stays
// far above 20000 Hz until an end frequency is set.
struct SweptAsymmetricLowpass {
    AsymmetricLowpass channels[2];
    float logEndpoints[2] = {30000.0f, 30000.0f};
    float position = 0.0f;
    int32_t bypassed = 1;
    int32_t channelCount = 2;

    SweptAsymmetricLowpass();

    void setFormat(int32_t channels, float sampleRate);
    void setPosition(float newPosition);
    // index 0 or 1; stores log10 of the frequency.
    void setEndpoint(int32_t index, float frequency);
    void reset();
    // 32 samples of each channel in place (channel 1 only with two channels).
    void process(float* channel0, float* channel1);

private:
    void recompute();
};
