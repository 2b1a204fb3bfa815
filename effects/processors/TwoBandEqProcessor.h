#pragma once
// A two-band studio equaliser: per channel a low shelf, peak or high-pass,
// then a high shelf, peak or low-pass, then a smoothed output gain. Corner
// frequencies are prewarped so that the set frequency holds at every rate.
#include "Biquad.h"
#include "ProcessorControls.h"
#include "TableDspProcessor.h"

class TwoBandEqProcessor : public TableDspProcessor {
public:
    TwoBandEqProcessor();

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    // The frequency whose unwarped bilinear image lands on f at the rate.
    static float prewarp(float f, float rate);

    int32_t channels = 2;
    float sampleRate = 44100.0f;
    Biquad band1[2];  // per channel
    Biquad band2[2];
    SmoothedControl gain{1.0f, 1.0f};
    struct Band {
        float gainDb;
        float freq;
        float q;
        int32_t mode; // 0 shelf, 1 peak, 2 pass filter
    } settings[2] = {{0.0f, 400.0f, 1.0f, 1}, {0.0f, 4000.0f, 1.0f, 1}};

protected:
    void apply(int index, float value, float normalised) override;

private:
    void design(int band);
};
