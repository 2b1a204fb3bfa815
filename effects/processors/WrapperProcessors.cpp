/*
 * Adapts existing processors to other parameter layouts without doing the signal work itself. The
 * pedal, chorus and flanger wrappers preset some inner parameters in their constructors, then
 * redirect or refuse outside access to them. The tape echo wrapper joins two processors behind one
 * index range and runs the pitch stage on the echo's feedback. Presets go straight to the inner
 * object, because the wrapper's own setters would redirect or drop them.
 */
#include "WrapperProcessors.h"

#include "SignalBlock.h"

// The position of an entry is its parameter index, so the order matters. Entries below kEchoParams
// must follow the echo's own numbering, and those from there on the pitch processor's, counted
// from zero again. That is why names such as "Mix" and "sync_speed" occur twice.
const ParamEntry tapeEchoPitchParams[TapeEchoPitchProcessor::kParamCount] = {
    {{0, -15.0f, 15.0f}, "In Level", "dB"},
    {{0, 0.0f, 10.0f}, "Mix", nullptr},
    {{0, -15.0f, 15.0f}, "Out Level", "dB"},
    {{1, 0.07f, 1.3f}, "Time", "s"},
    {{2, 0.0f, 10.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_onoff", nullptr},
    {{0, 0.0f, 10.0f}, "Feedback Top", nullptr},
    {{2, 0.0f, 2.0f}, "Selector Top", nullptr},
    {{2, 0.0f, 1.0f}, "Play 1 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Play 2 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Play 3 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Play 4 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 1 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 2 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 3 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 4 Top", nullptr},
    {{1, 0.5f, 2.0f}, "2nd Time Mult", "x"},
    {{0, 0.0f, 10.0f}, "Feedback Bot", nullptr},
    {{2, 0.0f, 2.0f}, "Selector Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Play 1 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Play 2 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Play 3 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Play 4 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 1 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 2 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 3 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 4 Bot", nullptr},
    {{0, -10.0f, 10.0f}, "Tone", nullptr},
    {{2, 0.0f, 2.0f}, "Stereo Mode", nullptr},
    {{0, 0.0f, 10.0f}, "Wow", nullptr},
    {{2, 0.0f, 1.0f}, "EQon", nullptr},
    {{0, -15.0f, 15.0f}, "EQ1 Gain", nullptr},
    {{1, 40.0f, 5000.0f}, "EQ1 Freq", nullptr},
    {{4, 0.2f, 20.0f}, "EQ1 Q", nullptr},
    {{0, -15.0f, 15.0f}, "EQ2 Gain", nullptr},
    {{1, 200.0f, 20000.0f}, "EQ2 Freq", nullptr},
    {{4, 0.2f, 20.0f}, "EQ2 Q", nullptr},
    {{2, 0.0f, 1.0f}, "Stereo hide/show", nullptr},
    {{0, 0.0f, 10.0f}, "Noise", nullptr},
    {{2, -12.0f, 12.0f}, "Pitch", "Semi"},
    {{0, -100.0f, 100.0f}, "Pitch Fine", "Cent"},
    {{2, -12.0f, 12.0f}, "Depth", "Semi"},
    {{0, -100.0f, 100.0f}, "Depth Fine", "Cent"},
    {{1, 0.1f, 10.0f}, "Rate", "Hz"},
    {{0, 0.0f, 100.0f}, "Mix", nullptr},
    {{3, -40.0f, 12.0f}, "Level", "dB"},
    {{2, 0.0f, 3.0f}, "sync_speed", nullptr},
};

// --- type 7 ----------------------------------------------------------------

RemappedPedalProcessor::RemappedPedalProcessor() : inner(std::make_unique<PedalCircuitProcessor>(5))
{
    // Inner parameter 1 is set to the top of its range here. The setters below send index 1
    // elsewhere, so they can't change it later.
    inner->setNormalized(1, 0, 1.0f);
}

RemappedPedalProcessor::~RemappedPedalProcessor() = default;

float RemappedPedalProcessor::setNormalized(int index, int queryOnly, float x)
{
    // Index 1 lands on inner parameter 3, and so does index 3 itself; other indices pass through
    // unchanged. setValue has to use the same mapping, or the two would address different
    // controls.
    return inner->setNormalized(index == 1 ? 3 : index, queryOnly, x);
}

float RemappedPedalProcessor::setValue(int index, int queryOnly, float value)
{
    return inner->setValue(index == 1 ? 3 : index, queryOnly, value);
}

// The array parameter is really a pointer, so the caller must supply at least three elements.
void RemappedPedalProcessor::setStageSwitches(const uint8_t switches[3])
{
    for (int k = 0; k < 3; ++k)
        inner->stageSwitches[k] = switches[k];
}

// --- type 15 ---------------------------------------------------------------

ChorusBlendProcessor::ChorusBlendProcessor()
{
    // Parameters 2 and 3 are pinned to the bottom and the top of their ranges, and the setters
    // below keep them there.
    chorus.setNormalized(2, 0, 0.0f);
    chorus.setNormalized(3, 0, 1.0f);
}

void ChorusBlendProcessor::setup(int numInputs, int numOutputs, float sampleRate)
{
    channelCount = numInputs;
    chorus.setup(numInputs, numOutputs, sampleRate);
}

float ChorusBlendProcessor::setNormalized(int index, int queryOnly, float x)
{
    // The pinned parameters answer 0, even to a query, and the chorus never sees the call.
    if (index == 2 || index == 3)
        return 0.0f;
    return chorus.setNormalized(index, queryOnly, x);
}

float ChorusBlendProcessor::setValue(int index, int queryOnly, float value)
{
    if (index == 2 || index == 3)
        return 0.0f;
    return chorus.setValue(index, queryOnly, value);
}

void ChorusBlendProcessor::setChannelLink(int link)
{
    channelLink = link;
    // The chorus processes its channels by its own link setting, so it needs the value as well as
    // the wrapper.
    chorus.channelLink = link;
}

void ChorusBlendProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    // The chorus fills the outputs first, then the untouched inputs are blended in by its effect
    // amount. Inputs and outputs must therefore be separate buffers.
    chorus.process(outputs, inputs, 0);
    const float amount = chorus.effect.step();
    mixDryWet(outputs, inputs, 1, 0, amount, 1.25f);
}

// --- type 20 ---------------------------------------------------------------

FlangerVoiceProcessor::FlangerVoiceProcessor()
{
    // Parameters 0 to 5 start at the middle of their normalised range, while 6 to 8 get a real
    // value of 0. Of the first group, index 2 stays at its midpoint because the setters refuse it.
    for (int i = 0; i <= 5; ++i)
        flanger.setNormalized(i, 0, 0.5f);
    for (int i = 6; i <= 8; ++i)
        flanger.setValue(i, 0, 0.0f);
}

void FlangerVoiceProcessor::setup(int numInputs, int numOutputs, float sampleRate)
{
    channelCount = numInputs;
    flanger.voice.setup(numInputs, numOutputs, sampleRate);
}

int FlangerVoiceProcessor::describe(ProcessorInfo& info)
{
    flanger.describe(info);
    // The flanger fills in its own description, then the list is cut to the first nine entries.
    info.paramCount = 9;
    return 1;
}

namespace {
// These indices are listed by describe but can't be moved: both setters return 0 for them.
// Adjustable are 0, 1, 3, 4 and 5.
bool fixedFlangerControl(int index) { return index == 2 || index >= 6; }
} // namespace

float FlangerVoiceProcessor::setNormalized(int index, int queryOnly, float x)
{
    return fixedFlangerControl(index) ? 0.0f : flanger.setNormalized(index, queryOnly, x);
}

float FlangerVoiceProcessor::setValue(int index, int queryOnly, float value)
{
    return fixedFlangerControl(index) ? 0.0f : flanger.setValue(index, queryOnly, value);
}

void FlangerVoiceProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    // Runs the voice directly rather than through the flanger's process, with this wrapper's link
    // setting. setup addresses the voice in the same way.
    flanger.voice.process(outputs, inputs, channelLink);
}

// --- type 56 ---------------------------------------------------------------

TapeEchoPitchProcessor::TapeEchoPitchProcessor(std::unique_ptr<DspProcessor> pitchProcessor,
                                               std::unique_ptr<DspProcessor> echoProcessor,
                                               TapeEchoFeedback* echoFeedback)
    : pitch(std::move(pitchProcessor)), echo(std::move(echoProcessor)), feedback(echoFeedback)
{
}

// The two processors are owned and go with this object. The feedback pointer is not owned, so what
// it points to must stay valid for as long as process is called.
TapeEchoPitchProcessor::~TapeEchoPitchProcessor() = default;

void TapeEchoPitchProcessor::reset()
{
    pitch->reset();
    echo->reset();
}

void TapeEchoPitchProcessor::setup(int numInputs, int numOutputs, float sampleRate)
{
    pitch->setup(numInputs, numOutputs, sampleRate);
    echo->setup(numInputs, numOutputs, sampleRate);
}

int TapeEchoPitchProcessor::describe(ProcessorInfo& info)
{
    info.params = tapeEchoPitchParams;
    info.paramCount = kParamCount;
    info.tag = 6;
    info.flag = 0;
    info.latency = 0;
    return 1;
}

float TapeEchoPitchProcessor::setNormalized(int index, int queryOnly, float x)
{
    if (index < 0 || index >= kParamCount)
        return -1.0f;
    // Subtracting kEchoParams restarts the numbering for the pitch processor: index kEchoParams
    // becomes its parameter 0. The range check above keeps either processor from seeing an index
    // outside the joint table.
    return index < kEchoParams ? echo->setNormalized(index, queryOnly, x)
                               : pitch->setNormalized(index - kEchoParams, queryOnly, x);
}

float TapeEchoPitchProcessor::setValue(int index, int queryOnly, float value)
{
    if (index < 0 || index >= kParamCount)
        return -1.0f;
    return index < kEchoParams ? echo->setValue(index, queryOnly, value)
                               : pitch->setValue(index - kEchoParams, queryOnly, value);
}

void TapeEchoPitchProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount)
{
    // The pitch modulation works on copies of the echo's feedback pair and
    // writes its result back into them.
    SignalBlock* blocks = feedback->feedbackBlocks();
    // The copies give the pitch stage an input that its own writes to the feedback blocks can't
    // disturb.
    blockCopy(feedbackCopy[0], blocks[0]);
    blockCopy(feedbackCopy[1], blocks[1]);
    pitch->process(blocks, feedbackCopy, 0);
    // The echo runs last so that it finds the modulated feedback in this same block. It alone gets
    // the side-chain count.
    echo->process(outputs, inputs, sideChainCount);
}
