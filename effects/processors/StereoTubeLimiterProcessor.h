#pragma once
// A two-channel variable-gain tube limiter: each channel's gain cell falls as
// a control voltage rises, the voltage charged from a rectified side chain
// through a six-position RC timing network; an output transformer adds
// saturation and even harmonics. Channels work as left/right or mid/side and
// may share one side chain; the core can run two times oversampled; a
// parallel mix blends with the dry input.
#include "Biquad.h"
#include "EnvelopeFollower.h"
#include "FirstOrder.h"
#include "Oversampler.h"
#include "ProcessorControls.h"
#include "SignalBlock.h"
#include "TableDspProcessor.h"
#include "WaveShaper.h"

#include <cstdint>

struct LimiterChannel {
    // The timing network: conductances, inverse capacitances (1 / (b C)),
    // the charge factor, the release conductance and the node voltages (V1
    // is the control voltage).
    double G1 = 0.0, G2 = 0.0;
    double c1 = 0.0, c2 = 0.0, c3 = 0.0;
    double chargeFactor = 0.00125;
    double Gr = 0.0;
    double V1 = 0.0, V2 = 0.0, V3 = 0.0;

    SmoothedControl inputGain{1.0f, 1.0f};
    SmoothedControl outputLevel{1.0f, 1.0f};
    float thresholdGain = 0.0f;
    float dcThreshold = 0.2f;

    Biquad afterCell;        // high shelf after the gain cell
    Biquad transformerPeak;
    Biquad secondPeak;
    FirstOrder sideChainHighpass;
    float sideChainCorner = 40.0f;
    FirstOrder dcBlock;
    WaveShaper transformer;
    WaveShaper rectifier;

    float sampleRate = 44100.0f;
    int32_t timingMode = 0;  // 0 .. 5
    int32_t model = 0;       // 0 .. 2
    int32_t flag = 0;        // 0 for L (left or mid), 1 for R (right or side)
    float evenHarmonics = 0.25f;
    float harmonicDrive = 1.0f;
    EnvelopeFollower inputDetector;
    EnvelopeFollower outputDetector;
    float gainReductionDb = -14.0f;
    float harmonicReading = 0.0f;
    alignas(16) float scratch[32] = {};

    // Timing network, filters, curves and harmonics from rate, model, mode
    // and flag.
    void redesign();
    void setSideChainCorner(float hz);
    void reset();
    // Y = the cell's gain times X; the side chain S (may be X) drives the
    // control voltage. Returns the output level the transformer stage takes.
    float gainCell(float* Y, const float* X, const float* S);
    // Saturation and even harmonics at the level x, then the DC block and
    // the second peak; updates the output detector and harmonic reading.
    void transformerStage(float* Y, float x);
};

class StereoTubeLimiterProcessor : public TableDspProcessor {
public:
    enum {
        kRightGain, kRightThreshold, kRightDcThreshold, kRightMode, kLeftGain, kLeftThreshold, kLeftDcThreshold,
        kLeftMode, kParallelMix, kLevel, kLatVert, kSideChainRight, kSideChainLeft, kRightLevel, kLeftLevel, kModel,
        kMeterCalibration, kMeterScale, kOversampling, kStereoLink, kHarmonics, kParamCount
    };

    StereoTubeLimiterProcessor();

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    // 21 parameters, latency 3 while oversampling.
    int describe(ProcessorInfo& info) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;
    // 0/1 gain reduction of R/L (decays by 0.96 per reading), 2/3 input,
    // 4/5 output, 6/7 harmonics of R/L.
    float getMeter(int index) override;
    float getGroupMeter(int group, int reserved, int index) override;
    void idle(int sampleCount) override;

    int32_t channelCount = 2;
    float sampleRate = 44100.0f;
    LimiterChannel left;   // left or mid
    LimiterChannel right;  // right or side
    SmoothedControl outputLevel{1.0f, 1.0f};
    SmoothedControl mix{1.0f, 1.0f};
    uint8_t latVert = 0;
    uint8_t stereoLink = 0;
    uint8_t oversampling = 0;
    HalfbandState upsamplers[2];
    Oversampler decimators[2];
    alignas(16) float oversampled[2][64] = {};
    SignalBlock dry[2];
    SignalBlock wet[2];
    SignalBlock mid;
    SignalBlock side;

protected:
    void apply(int index, float value, float normalised) override;

private:
    void runCore(float* out0, float* out1, const float* in0, const float* in1);
};
