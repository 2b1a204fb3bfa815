#pragma once
// Processors that re-package another processor: a fixed control and a
// remapped index, an extra dry/wet blend, a bare delay voice, or two
// processors joined. Each forwards to the processor it wraps.
#include "DelayVoiceProcessor.h"
#include "FilteredChorusProcessor.h"
#include "PedalCircuitProcessor.h"

#include <cstdint>
#include <memory>

// Type 7: a variant-5 pedal whose "Low" stays fully up; the wrapper's index
// 1 reaches the pedal's "High" (index 3).
class RemappedPedalProcessor : public DspProcessor {
public:
    RemappedPedalProcessor();
    ~RemappedPedalProcessor() override;

    void reset() override { inner->reset(); }
    void setup(int numInputs, int numOutputs, float sampleRate) override
    {
        inner->setup(numInputs, numOutputs, sampleRate);
    }
    int describe(ProcessorInfo& info) override { return inner->describe(info); }
    float setNormalized(int index, int queryOnly, float x) override;
    float setValue(int index, int queryOnly, float value) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int) override { inner->process(outputs, inputs, 0); }
    // Bank I, drive and clipping, banks II and III of the pedal.
    void setStageSwitches(const uint8_t switches[3]);

    std::unique_ptr<PedalCircuitProcessor> inner;
};

// Type 15: the filtered chorus with "Low" and "High" fixed, blended with the
// dry input by its own smoothed "Effect" amount.
class ChorusBlendProcessor : public DspProcessor {
public:
    ChorusBlendProcessor();

    void reset() override { chorus.reset(); }
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    // Indices 2 and 3 ("Low", "High") answer 0 and change nothing.
    float setNormalized(int index, int queryOnly, float x) override;
    float setValue(int index, int queryOnly, float value) override;
    int describe(ProcessorInfo& info) override { return chorus.describe(info); }
    void setPosition(double songPosition) override { chorus.setPosition(songPosition); }
    void setTempo(float bpm) override { chorus.setTempo(bpm); }
    void setChannelLink(int link) override;
    void process(SignalBlock* outputs, SignalBlock* inputs, int) override;

    FilteredChorusProcessor chorus;
    int32_t channelCount = 2;
};

// Type 20: the flanger's delay voice alone, its delay time, destination,
// amount and output level fixed.
class FlangerVoiceProcessor : public DspProcessor {
public:
    FlangerVoiceProcessor();

    void reset() override { flanger.voice.reset(); }
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    // Indices 2, 6, 7 and 8 answer 0 and change nothing.
    float setNormalized(int index, int queryOnly, float x) override;
    float setValue(int index, int queryOnly, float value) override;
    // The flanger's table without its sync controls: nine parameters.
    int describe(ProcessorInfo& info) override;
    // The voice's modulators run free of the song position.
    void setPosition(double) override {}
    void setTempo(float bpm) override { flanger.voice.setTempo(bpm); }
    void setChannelLink(int link) override { channelLink = link; }
    void process(SignalBlock* outputs, SignalBlock* inputs, int) override;

    FlangerProcessor flanger;
    int32_t channelCount = 2;
};

// What the joined processor of type 56 needs of its tape echo: the pair of
// feedback blocks that the pitch modulation works on before each block.
class TapeEchoFeedback {
public:
    virtual SignalBlock* feedbackBlocks() = 0;

protected:
    ~TapeEchoFeedback() = default;
};

// The parameters of type 56; its first 39 entries are the tape echo's own.
extern const ParamEntry tapeEchoPitchParams[47];

// Type 56: a tape echo (indices 0..38) and a pitch modulation (39..46, its
// own index - 39), both made through the registry of outside processor types.
class TapeEchoPitchProcessor : public DspProcessor {
public:
    static constexpr int kEchoParams = 39;
    static constexpr int kParamCount = 47;

    // Takes both processors over; the echo must offer its feedback blocks.
    TapeEchoPitchProcessor(std::unique_ptr<DspProcessor> pitch, std::unique_ptr<DspProcessor> echo,
                           TapeEchoFeedback* feedback);
    ~TapeEchoPitchProcessor() override;

    void reset() override;
    void setup(int numInputs, int numOutputs, float sampleRate) override;
    int describe(ProcessorInfo& info) override;
    float setNormalized(int index, int queryOnly, float x) override;
    float setValue(int index, int queryOnly, float value) override;
    void setTempo(float bpm) override { echo->setTempo(bpm); }
    void process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount) override;

    std::unique_ptr<DspProcessor> pitch;
    std::unique_ptr<DspProcessor> echo;
    TapeEchoFeedback* feedback;
    SignalBlock feedbackCopy[2];
};
