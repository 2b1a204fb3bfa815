/*
 * Turns the control values of three delay effects into settings of one shared voice and hands
 * audio blocks to it. Each constructor picks a control table and fixes the voice's starting sound;
 * afterwards apply receives a table index and writes the matching voice field, passing shared
 * controls to applyMixAndRouting under an offset. Table order and switch cases therefore have to
 * change together. The stereo chorus alone adds a dry/wet blend after the voice has run.
 */
#include "DelayVoiceProcessor.h"

#include <cmath>
#include <iterator>

namespace {

// Row order is the index that apply switches on. The two rows named sync_speed differ by position
// and range: first a note length, then a switch read against 0.5.
const ParamEntry kFlangerParams[] = {
    {{1, 0.1f, 10.0f}, "Speed", "Hz"},
    {{0, 0.0f, 100.0f}, "Depth", "%"},
    {{1, 0.0005f, 0.01f}, "Delay", "mS"},
    {{1, 1000.0f, 20000.0f}, "Color", "Hz"},
    {{0, 0.0f, 100.0f}, "Resonance", nullptr},
    {{0, 0.0f, 100.0f}, "Mix", "%"},
    {{2, 0.0f, 2.0f}, "Dest", nullptr},
    {{0, -100.0f, 100.0f}, "Amount", "%"},
    {{3, -40.0f, 12.0f}, "Out Level", "dB"},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
};

const ParamEntry kFeedbackChorusParams[] = {
    {{1, 0.2f, 4.0f}, "Speed", "Hz"},
    {{0, 0.0f, 100.0f}, "Depth", "%"},
    {{1, 0.0005f, 0.006f}, "Delay", "S"},
    {{0, 0.0f, 100.0f}, "Mix", "%"},
    {{2, 0.0f, 2.0f}, "Dest", nullptr},
    {{0, -100.0f, 100.0f}, "Amount", "%"},
    {{3, -40.0f, 12.0f}, "Out Level", "dB"},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
};

const ParamEntry kStereoChorusParams[] = {
    {{1, 0.4f, 4.0f}, "Speed", "Hz"},
    {{0, 0.0f, 100.0f}, "Depth", "%"},
    {{0, 0.0f, 100.0f}, "Mix", nullptr},
    {{2, 0.0f, 18.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
    {{0, 0.0f, 100.0f}, "Stereo", nullptr},
};

constexpr int count(const ParamEntry* begin, const ParamEntry* end) { return static_cast<int>(end - begin); }

} // namespace

DelayVoiceProcessor::DelayVoiceProcessor(const ParamEntry* table, int n) : TableDspProcessor(table, n, 2, 1)
{
    voice.destination = 0;
    voice.amount = 0.0f;
    voice.setRouting();
    voice.setLevelDb(0.0f);
}

void DelayVoiceProcessor::reset() { voice.reset(); }

void DelayVoiceProcessor::setup(int numInputs, int numOutputs, float sampleRate)
{
    voice.setup(numInputs, numOutputs, sampleRate);
}

// The voice's modulators run free of the song position.
void DelayVoiceProcessor::setPosition(double) {}

void DelayVoiceProcessor::setTempo(float bpm) { voice.setTempo(bpm); }

void DelayVoiceProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    voice.process(outputs, inputs, channelLink);
}

void DelayVoiceProcessor::applyMixAndRouting(int offset, float value)
{
    switch (offset) {
    case 0:
        voice.mix.target = value / 100.0f;
        // Any value other than 1 makes the voice skip its own output gain, so once Mix has been
        // applied its block leaves the voice unscaled.
        voice.outputScaling = 0.0f;
        break;
    case 1:
        voice.destination = static_cast<int32_t>(value);
        // The envelope gains depend on destination and amount together, so a change to either
        // recomputes them.
        voice.setRouting();
        break;
    case 2:
        voice.amount = value / 100.0f;
        voice.setRouting();
        break;
    case 3:
        voice.setLevelDb(value);
        break;
    case 4:
        voice.setNoteValue(syncNoteLength(value));
        break;
    case 5:
        voice.setSync(value > 0.5f);
        break;
    default:
        break;
    }
}

FlangerProcessor::FlangerProcessor()
    : DelayVoiceProcessor(kFlangerParams, count(std::begin(kFlangerParams), std::end(kFlangerParams)))
{
    voice.setLfoShape(true, 0);
    voice.setFeedback(0.0f);
    voice.polarity = 0.0f;
    voice.baseDelay.target = 1.73f;
}

void FlangerProcessor::apply(int index, float value, float)
{
    switch (index) {
    case 0:
        voice.lfoBaseRate = value;
        break;
    case 1:
        voice.depth.target = value / 100.0f;
        break;
    case 2:
        voice.baseDelay.target = value * 1000.0f;
        break;
    case 3:
        // Both band edges are angular frequencies. Raising the control widens the band at both
        // ends: 1000 gives about 465 to 1000 Hz, 20000 about 104 to 20000 Hz.
        voice.bandHighpass = 6.284f * 14700.0f / std::sqrt(value);
        voice.bandLowpass = 6.284f * value;
        voice.designBand();
        break;
    case 4: {
        // Maps 0..100 to 0.15..0.97, so the feedback stays positive and below 1 at full resonance.
        const float c = 0.0082f * value + 0.15f;
        voice.setFeedback(c);
        voice.polarity = c;
        break;
    }
    default:
        applyMixAndRouting(index - 5, value);
        break;
    }
}

FeedbackChorusProcessor::FeedbackChorusProcessor()
    : DelayVoiceProcessor(kFeedbackChorusParams,
                          count(std::begin(kFeedbackChorusParams), std::end(kFeedbackChorusParams)))
{
    voice.setLfoShape(true, 1);
    voice.setSweep(2300.0f, 0.2f, 1.4f);
    voice.setFeedback(-0.7f);
    voice.polarity = -0.7f;
    voice.baseDelay.target = 1.73f;
}

void FeedbackChorusProcessor::apply(int index, float value, float)
{
    switch (index) {
    case 0:
        voice.lfoBaseRate = value;
        break;
    case 1:
        // Full depth is 0.6, not 1: the inverse law divides by 1 + depth * LFO, which for an LFO
        // within -1..1 stays at 0.4 or above unless the envelope adds depth.
        voice.depth.target = value * 0.6f / 100.0f;
        break;
    case 2:
        voice.baseDelay.target = value * 1000.0f;
        break;
    default:
        applyMixAndRouting(index - 3, value);
        break;
    }
}

StereoChorusProcessor::StereoChorusProcessor()
    : DelayVoiceProcessor(kStereoChorusParams, count(std::begin(kStereoChorusParams), std::end(kStereoChorusParams)))
{
    voice.setLfoShape(true, 1);
    voice.setSweep(2300.0f, 0.0f, 2.0f);
    voice.setFeedback(0.0f);
    voice.polarity = 0.0f;
    voice.baseDelay.target = 4.0f;
    // A quarter cycle between the LFOs sets the channels apart; when they are linked the voice
    // uses LFO 0 for both.
    voice.lfo[1].phase = lfoWrapAdd(voice.lfo[0].phase, lfoPhaseUnits(0.25f * kLfoCycle));
}

void StereoChorusProcessor::apply(int index, float value, float normalised)
{
    switch (index) {
    case 0:
        voice.lfoBaseRate = value;
        break;
    case 1:
        voice.depth.target = value * 0.6f / 100.0f;
        break;
    case 2:
        applyMixAndRouting(0, value);
        break;
    case 3:
    case 4:
        // This table has no Dest, Amount or Out Level, so its rows 3 and 4 map to the shared
        // offsets 4 and 5.
        applyMixAndRouting(index + 1, value);
        break;
    case 5: {
        // The offset also becomes where LFO 1 restarts, so that a reset keeps
        // the stereo spread that was set.
        const float offset = 0.5f * normalised;
        voice.lfo1Offset = offset;
        voice.lfo[1].startPhase = offset;
        // Placed relative to where LFO 0 is now, so the spread changes without restarting the
        // sweep. A normalised 1 gives half a cycle, putting the channels in opposition.
        voice.lfo[1].phase = lfoWrapAdd(voice.lfo[0].phase, lfoPhaseUnits(offset * kLfoCycle));
        break;
    }
    default:
        break;
    }
}

void StereoChorusProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    voice.process(outputs, inputs, channelLink);
    // The dry input is read here, after the voice has written the outputs, so the two must not
    // overlap.
    const float m = voice.mix.step();
    mixDryWet(outputs, inputs, voice.outputScaling == 0.0f ? 1 : 0, 0, m, 1.0f);
}
