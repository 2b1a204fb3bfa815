#pragma once
// A multi-head tape echo: the input passes a compressor, then up to three
// tape decks record it with saturation onto a tape loop read by four heads
// with wow, hiss and feedback through selectable record heads; the output
// runs through a tone shelf and two equaliser sections and is mixed with the
// dry input. Decks 1 and 2 take the "Top" controls, deck 3 the "Bot" ones;
// the second channel is played by deck 2 (sharing deck 1's wow) or deck 3.
#include "Biquad.h"
#include "CompressorProcessors.h"
#include "DelayLine.h"
#include "EnvelopeFollower.h"
#include "FirstOrder.h"
#include "Oversampler.h"
#include "PhaseLfo.h"
#include "Resampler.h"
#include "SignalBlock.h"
#include "TableDspProcessor.h"
#include "WaveShaper.h"
#include "WrapperProcessors.h"

struct TapeEchoDeck {
    static constexpr int kTapeLength = 262144;
    // The longest head delay in samples: below the tape's length and within
    // the range of the 13-bit fixed-point read position.
    static constexpr float kMaxDelaySamples = 240000.0f;
    static constexpr float kHeadGains[4] = {0.95f, 0.97f, 1.02f, 1.0f};

    TapeEchoDeck();

    void setSampleRate(float rate);
    void reset();
    // One deck's head targets and wow rates from its time T (seconds).
    void setTime(float seconds);
    void setPlayHead(int head, bool on);
    void setRecordHead(int head, bool on);
    // O and F are written; lfo1/lfo2 above -1000 replace the deck's own wow.
    void processBlock(float* out, const float* in, float* feedback, bool active, float lfo1 = -1000.0f,
                      float lfo2 = -1000.0f);
    // 20 log10 of the detector, or -10000 below 0.0001.
    float level() const;

    float sampleRate = 0.0f;
    int startupCountdown = 128;
    float feedbackGain = 0.0f, feedbackTarget = 0.0f;
    float inputGain = 0.0f, inputTarget = 1.0f;
    Biquad feedbackFilter;
    FirstOrder highpass132;
    FirstOrder preEmphasis;
    FirstOrder highpass170;
    FirstOrder deEmphasis;
    EnvelopeFollower detector;
    Upsampler2xCubic upsampler;
    WaveShaper shaper;
    HalfbandState downsampler;
    DelayLine tape;
    PhaseLfo wow1;
    PhaseLfo wow2;
    float lastWow1 = 0.0f, lastWow2 = 0.0f;
    float wowDepth = 0.1f;
    float wowRate1 = 0.92f, wowRate2 = 2.0f;
    float headTarget[4] = {0.0f, 0.075f, 0.15f, 0.225f};
    float headCurrent[4] = {0.0f, 0.075f, 0.15f, 0.225f};
    float headSmoothed[4] = {0.0f, 0.075f, 0.15f, 0.225f};
    int32_t headPosition[4] = {0, 0, 0, 0};
    FirstOrder headSmoother; // the 2 Hz one-pole at the block rate, shared by the heads
    float slewUp = 0.0f, slewDown = 0.0f;
    int mode = 0;
    int playMask = 8;
    int recordMask = 8;
    bool jump = false;
    float noiseGain = 0.0f;
    int noiseIndex = 0;
    Resampler noiseResampler;
    float noiseWork[4 + 192 + 8] = {};
};

class TapeEchoProcessor : public TableDspProcessor, public TapeEchoFeedback {
public:
    static constexpr int kParamCount = 39;

    TapeEchoProcessor();
    ~TapeEchoProcessor() override;

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    void setTempo(float bpm) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;
    float getMeter(int index) override;
    SignalBlock* feedbackBlocks() override { return feedback_; }

    void updateTimes();
    void updateEq();

    const TapeEchoDeck& deck(int i) const { return decks_[i]; }
    const Biquad& eq(int channel, int section) const { return eq_[channel][section]; }

protected:
    void apply(int index, float value, float normalised) override;

private:
    int numInputs_ = 2;
    int numOutputs_ = 2;
    float sampleRate_ = 0.0f;
    SustainProcessor sustain_;
    TapeEchoDeck decks_[3];
    int stereoMode_ = 0;
    int deck3Plays_ = 0;
    SignalBlock feedback_[2];
    SignalBlock silence_;
    SignalBlock compressed_[2];
    float mix_ = 0.2f, mixTarget_ = 0.2f;
    float outputGain_ = 1.0f, outputTarget_ = 1.0f;
    FirstOrder tone_[2];
    Biquad eq_[2][2];
    float time_ = 0.301f;
    float secondTimeMultiplier_ = 1.0f;
    bool sync_ = false;
    float tempo_ = 120.0f;
    float noteValue_ = 0.5f;
    int timeFirstSet_ = -1;
    int syncFirstSet_ = -1;
    float eqOn_ = 0.0f;
    float eq1Gain_ = 0.0f, eq1Freq_ = 400.0f, eq1Q_ = 1.0f;
    float eq2Gain_ = 0.0f, eq2Freq_ = 2000.0f, eq2Q_ = 1.0f;
    float toneNorm_ = 0.5f;
};
