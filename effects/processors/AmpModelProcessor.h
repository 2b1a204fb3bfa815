#pragma once
// Valve amplifier models: input filtering, two triode stages (at twice the
// rate up to 48 kHz), a passive tone stack between or before them, a power
// stage with sag, presence and output level. One class body runs the chain;
// the voicings (processor types 30 to 37) differ only in six hooks that set
// component values. The base keeps a neutral voicing.
//
// Records: first-order records 0..3 feed cascade A, 4 and 5 post-cascade A
// (with biquads 2 and 3), 6..9 cascade B between the stages (biquad 4 runs
// there too, one copy per channel in biquads 0 and 1), 10 and 11 post-cascade
// B (with biquads 5 and 6). Designs happen in setValue and setup only.
#include "Biquad.h"
#include "CircuitStage.h"
#include "EnvelopeGainClipper.h"
#include "FirstOrder.h"
#include "Oversampler.h"
#include "ProcessorControls.h"
#include "TableDspProcessor.h"
#include "TriodeNetwork.h"
#include "VectorIir.h"

#include <cstdint>
#include <memory>

class alignas(16) AmpModelProcessor : public TableDspProcessor {
public:
    enum { kDrive, kBass, kMid, kHigh, kPresence, kVolume, kMode1, kMode2, kLevel, kLowHigh, kParamCount };
    // Above this rate the triode stages run at the rate itself.
    static constexpr float kHighestOversampledRate = 48000.0f;

    AmpModelProcessor();
    ~AmpModelProcessor() override;

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    // Ten parameters, latency 13.
    int describe(ProcessorInfo& info) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    // The voicing hooks, in the order a set-up runs them: initVoicing,
    // updateDrive, updateToneStack, updatePresence, updateVolume, updateModes.
    // The base's initVoicing is the common part every voicing runs first; its
    // other hooks do nothing.
    virtual void initVoicing();
    virtual void updatePresence() {}
    virtual void updateDrive() {}
    virtual void updateVolume() {}
    virtual void updateToneStack() {}
    virtual void updateModes() {}

    // Copies the records into the cascades and moves the power-stage gain
    // one smoothing step.
    void applyFilters();

    struct alignas(16) ChannelCascades {
        VectorFirstOrder a;     // first-order records 0..3
        VectorIir postA;        // records 4, 5, biquads 2, 3
        VectorFirstOrder b;     // records 6..9, at the stage rate
        VectorIir postB;        // records 10, 11, biquads 5, 6
    } cascades[2];

    Biquad biquads[7];
    FirstOrder firsts[12];
    FirstOrder preEmphasis[2];
    FirstOrder deEmphasis[2];

    alignas(16) float work[2][64] = {};
    Upsampler2xCubic upsamplers[2];
    Oversampler decimators[2];
    CircuitStage stage1;
    CircuitStage stage2;
    EnvelopeGainClipper power[2];

    SmoothedControl inputGain{0.0f, 0.0f};
    SmoothedControl interStageGain{0.0f, 0.0f};
    SmoothedControl powerDrive{0.0f, 0.0f};
    SmoothedControl powerGain{0.0f, 0.0f};
    SmoothedControl outputLevel{0.0f, 0.0f};

    float driveBoost = 1.0f;
    int32_t lowHigh = 0;
    float sampleRate = 1.0f;  // so that the first setup applies
    float stageRate = 1.0f;
    int32_t channelCount = 0;
    float levelDb = 0.0f;

    // Knob positions 0..1 and the switches.
    float drive = 0.5f;
    float high = 0.5f;
    float bass = 0.5f;
    float mid = 0.5f;
    float volume = 0.8f;
    float presence = 0.5f;
    int32_t mode1 = 0;
    int32_t mode2 = 0;

    // 0 after reset, rising to 1 over 18 ms.
    float fadeRamp = 1.0f;
    // Gain of the first stage's voicing (the hooks derive input gains from it).
    float voicingGain = 1.0f;

protected:
    void apply(int index, float value, float normalised) override;

    // The drive hook of most voicings: drive boost 10^(7 drive / 20), the
    // pre-emphasis shelf at boost^2 and the de-emphasis at boost^0.4.
    void applyCommonDrive();
    // Both 5000 Hz shelves: the pre-emphasis at the given ratio, the
    // de-emphasis at boost^0.4.
    void designEmphasis(float preEmphasisRatio);
    // A stage's table from a network's plate voltages; the time constants of
    // its grid and output coupling.
    static void voiceStage(CircuitStage& stage, float low, float operating, float high, float gridResistance,
                           float gain, float couplingCapacitance, float couplingResistance);

private:
    void runBetweenStages(int c, float* x, float c2);
};

// The voicings of processor types 30 to 37; null for any other type.
std::unique_ptr<AmpModelProcessor> createAmpModelProcessor(int type);
