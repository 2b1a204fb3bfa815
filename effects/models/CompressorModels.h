#pragma once
// Two modelled analogue stereo compressors (processor types 51 and 52). Each
// holds three stages: stage 1 for the stereo-linked mode, stages 2 and 3 for
// the mid and side signals in mid/side mode. Their time constants come from
// the resistor and capacitor values of the circuits they model, evaluated at
// the sample rate. Both mix the processed signal with the dry one
// ("Parallel"), have mid and side solo switches and four level meters.
#include "EnvelopeFollower.h"
#include "FirstOrder.h"
#include "TableDspProcessor.h"
#include "WaveShaper.h"

// What the processors ask of a stage of either model.
struct CompressorStage {
    // 1 or 0: the solo switches silence a stage's output.
    float soloFactor = 1.0f;

    virtual ~CompressorStage() = default;
    virtual void setup(int channelCount, float rate) = 0;
    virtual void reset() = 0;
    // One block in place; detector holds the channels the detector hears.
    virtual void process(float* const* io, const float* const* detector) = 0;
};

// Stage of model A: an RC-timed feedback detector with stepped ratio curves
// and an output shaper that adds even harmonics.
struct CompressorStageA : CompressorStage {
    int channels = 2;
    float sampleRate = 44100.0f;
    float drive = 1.0f, driveTarget = 1.0f;
    float outputGain = 1.0f, outputTarget = 1.0f;
    float attackPosition = 0.0f, releasePosition = 0.0f;
    int ratioStep = 0;
    float offset = -0.32f;  // c
    float slope = 1.0f;     // b
    double attackCoef = 0.0, releaseCoef = 0.0;
    double envelope = 0.0;  // d
    float previousDetector[2] = {0.0f, 0.0f};
    float gainMeter = 1.0f; // a gain ratio, 1 is no reduction
    FirstOrder highpassIn[2], lowpass[2], highpassOut[2];
    WaveShaper shaper;

    CompressorStageA();
    void setup(int channelCount, float rate) override;
    // Time constants, offset and slope from the positions and the step.
    void update();
    void reset() override;
    // The gain of envelope d.
    static double gainOf(double d) { return d <= 0.0 ? 1.0 : 1.0 / (100.0 * d * d + 1.0); }
    void process(float* const* io, const float* const* detector) override;

private:
    void follow(double level);
};

// Stage of model B: attack, ratio and release networks with an automatic
// two-state release, a side-chain high-pass and a decibel gain law.
struct CompressorStageB : CompressorStage {
    static constexpr float kK = 0.042f;

    int channels = 2;
    float sampleRate = 44100.0f;
    float inputGain = 1.0f, inputTarget = 1.0f;
    float makeUp = 1.0f, makeUpTarget = 1.0f;
    float t = 0.0f;
    float ratioFactor = 13.986f;
    WaveShaper shaper1, shaper2;
    double attackResistance = 17553.0, releaseResistance = 482425.0;
    float attackPosition = 0.0f, ratioPosition = 0.0f, releasePosition = 0.0f;
    double attack1 = 0.0, attack2 = 0.0, release1 = 0.0, release2 = 0.0;
    bool autoRelease = false;
    double cv1 = 1e-6, auxiliary = 1e-6;
    double lastCv = 0.0;
    float sidechainHz = 0.0f;
    FirstOrder sidechain[2];
    FirstOrder cvLowpass;
    float meterDb = 0.0f;
    float fullScaleOffset = 0.0f;
    float cvBlock[32] = {};

    CompressorStageB();
    void setup(int channelCount, float rate) override;
    void setThreshold(float normalised);
    void setAttack(float n);
    void setRatio(float n);
    void setRelease(float n);
    void setSidechain(float hz);
    void updateCoefficients();
    void reset() override;
    void process(float* const* io, const float* const* detector) override;
};

// Shared frame of the two models: channels, meters, mode and parallel amount.
class CompressorModelBase : public TableDspProcessor {
public:
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void reset() override;
    void idle(int sampleCount) override;
    float getMeter(int index) override;

    int channels() const { return channels_; }
    bool midSide() const { return midSide_ && channels_ == 2; }
    float parallel() const { return parallel_; }
    const EnvelopeFollower& meter(int i) const { return meters_[i]; }

protected:
    CompressorModelBase(const ParamEntry* table, int count);
    // The gain-reduction readout in dB of stage 1 (stereo-linked), 2 or 3;
    // a read relaxes the stored value toward no reduction.
    virtual float readReduction(int stage) = 0;
    // Stage 0 (stereo-linked), 1 (mid) or 2 (side).
    virtual CompressorStage& stageAt(int i) = 0;
    void setMode(bool midSide);
    void setSolo(bool mid, bool side);
    void passThrough(SignalBlock* outputs, SignalBlock* inputs);
    // Meters, the stages in either mode, the parallel mix (wet times the
    // processed signal, 1 - parallel times the dry one) and the way back to
    // left and right. The side signal is the difference times splitSide,
    // and its mix is scaled by mixedSide.
    void route(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount, float wet, float splitSide,
               float mixedSide);
    void meterCalibration(float dB);
    void meterFullScale(float dB);
    float meterLevel(int i) const;

    int channels_ = 2;
    float sampleRate_ = 44100.0f;
    bool midSide_ = false;
    bool midSolo_ = false, sideSolo_ = false;
    float parallel_ = 0.0f, parallelTarget_ = 0.0f;
    EnvelopeFollower meters_[4];
    float mid_[32] = {}, side_[32] = {};
    float dryMid_[32] = {}, drySide_[32] = {};
    float detectMid_[32] = {}, detectSide_[32] = {};
};

class CompressorModelA : public CompressorModelBase {
public:
    CompressorModelA();
    int describe(ProcessorInfo& info) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    const CompressorStageA& stage(int i) const { return stages_[i]; }

protected:
    void apply(int index, float value, float normalised) override;
    float readReduction(int stage) override;
    CompressorStage& stageAt(int i) override { return stages_[i]; }

private:
    CompressorStageA stages_[3];
};

class CompressorModelB : public CompressorModelBase {
public:
    CompressorModelB();
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    const CompressorStageB& stage(int i) const { return stages_[i]; }
    float outputGain() const { return outputGain_; }

protected:
    void apply(int index, float value, float normalised) override;
    float readReduction(int stage) override;
    CompressorStage& stageAt(int i) override { return stages_[i]; }

private:
    CompressorStageB stages_[3];
    float outputGain_ = 0.0f, outputTarget_ = 0.0f;
};
