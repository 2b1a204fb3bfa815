#pragma once
// A level-keyed gate (processor type 40): while the input is loud it passes
// unchanged; as its level falls below the threshold the output fades toward a
// 40 Hz low-pass of itself, so quiet passages keep only their lowest
// frequencies. One or two channels, no latency.
#include "FirstOrder.h"
#include "TableDspProcessor.h"

class LowpassGateProcessor : public TableDspProcessor {
public:
    LowpassGateProcessor();
    ~LowpassGateProcessor() override;

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    float threshold() const { return threshold_; }
    float envelope() const { return envelope_; }
    float attack() const { return attack_; }
    float release() const { return release_; }
    // The smoothed control of the last sample (1 passes, 0 is the low-pass).
    float control() const { return control_[31]; }

protected:
    void apply(int index, float value, float normalised) override;

private:
    int channels_ = 2;
    float sampleRate_ = 44100.0f;
    FirstOrder detectorHighpass_;
    float envelope_ = 0.0f;
    float attack_ = 0.0010437f;
    float release_ = 0.99947798f;
    float threshold_ = 0.1f;
    FirstOrder smoother_;
    FirstOrder lowpass_[2];
    alignas(16) float control_[32] = {};
};
