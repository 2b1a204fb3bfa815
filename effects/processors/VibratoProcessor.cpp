/*
 * Drives two vibratos, each by sending every engine parameter, tempo and reset to both engines of
 * a pair, so that the two stay set alike. Constructors fix the settings that the tables don't
 * offer, and apply maps the remaining ones to engine units. The audio goes through the pair's
 * process together with channelLink. The level is handled differently: the delay vibrato sets it
 * as the voices' mix, while the phase vibrato scales the outputs after its cores have run.
 */
#include "VibratoProcessor.h"

#include <cmath>
#include <initializer_list>

namespace {

const ParamEntry kDelayVibratoParams[] = {
    {{1, 0.9f, 20.0f}, "Speed", "Hz"},
    {{0, 0.0f, 100.0f}, "Depth", "%"},
    {{0, 0.0f, 100.0f}, "Level", "%"},
    {{2, 0.0f, 15.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_enable", nullptr},
};

const ParamEntry kPhaseVibratoParams[] = {
    {{1, 0.1f, 14.0f}, "Speed", "Hz"},
    {{0, 0.0f, 100.0f}, "Depth", "%"},
    {{0, 0.0f, 100.0f}, "Level", "%"},
    {{2, 0.0f, 15.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_enable", nullptr},
};

// Six all-pass stages at the time constant of 1000 Hz, fully wet.
const PhaserCore::Model kVibratoCore = {3, 0, 6, 0.0001591596f, 0.0001591596f, 0.08f, 0.1f, 0.0f, 10000.0f};

} // namespace

// At 50 the exponent is -0.8, a gain of about 0.158 or -16 dB. Zero is still a gain of about
// 0.025, so the control never mutes.
float vibratoLevel(float percent) { return std::pow(10.0f, (percent / 100.0f - 1.0f) * 1.6f); }

DelayVibratoProcessor::DelayVibratoProcessor() : TableDspProcessor(kDelayVibratoParams, 5, 2, 1)
{
    for (ModulatedDelayVoice* v : {&voices.a, &voices.b}) {
        v->setLfoShape(true, 1);
        v->setSweep(10000.0f, 0.0f, 2.0f);
        v->setFeedback(0.0f);
        // Current and target are set together, so the voice starts at its base delay and full mix
        // rather than gliding there.
        v->baseDelay.current = v->baseDelay.target = 4.0f;
        v->mix.current = v->mix.target = 1.0f;
        v->destination = 0;
        v->amount = 0.0f;
        v->setRouting();
    }
}

void DelayVibratoProcessor::apply(int index, float value, float)
{
    // The loop surrounds the switch so that no change can reach one voice without the other.
    for (ModulatedDelayVoice* v : {&voices.a, &voices.b}) {
        switch (index) {
        case 0:
            v->lfoBaseRate = value;
            break;
        case 1:
            // Full depth is 0.5, not 1: a setting of 100 gives 0.5 and 40 gives 0.2.
            v->depth.target = value * 0.5f / 100.0f;
            break;
        case 2:
            v->mix.target = vibratoLevel(value);
            v->outputScaling = 1.0f;
            break;
        case 3:
            v->setNoteValue(vibratoNoteLength(value));
            break;
        case 4:
            v->setSync(value > 0.5f);
            break;
        default:
            break;
        }
    }
}

void DelayVibratoProcessor::reset()
{
    voices.a.reset();
    voices.b.reset();
}

void DelayVibratoProcessor::setup(int numInputs, int numOutputs, float sampleRate)
{
    voices.a.setup(numInputs, numOutputs, sampleRate);
    voices.b.setup(numInputs, numOutputs, sampleRate);
}

void DelayVibratoProcessor::setTempo(float bpm)
{
    voices.a.setTempo(bpm);
    voices.b.setTempo(bpm);
}

void DelayVibratoProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    voices.process(outputs, inputs, channelLink);
}

PhaseVibratoProcessor::PhaseVibratoProcessor() : TableDspProcessor(kPhaseVibratoParams, 5, 3, 1)
{
    for (PhaserCore* c : {&cores.a, &cores.b}) {
        c->configure(kVibratoCore);
        // Held fully wet, because Level belongs to the gain applied after the cores and not to
        // their wet amount.
        c->wet.current = c->wet.target = 1.0f;
        c->dryLaw = 1.0f;
    }
}

void PhaseVibratoProcessor::apply(int index, float value, float)
{
    // Level is one control shared by both cores, so it is handled once here before the loop over
    // the pair.
    if (index == 2) {
        level.target = vibratoLevel(value);
        return;
    }
    for (PhaserCore* c : {&cores.a, &cores.b}) {
        switch (index) {
        case 0:
            c->setRate(value);
            break;
        case 1:
            c->depth.target = value / 100.0f;
            break;
        case 3:
            c->setNoteLength(vibratoNoteLength(value));
            break;
        case 4:
            c->setSync(value > 0.5f);
            break;
        default:
            break;
        }
    }
}

void PhaseVibratoProcessor::reset()
{
    cores.a.reset();
    cores.b.reset();
}

void PhaseVibratoProcessor::setup(int inputs, int outputs, float sampleRate)
{
    cores.a.setup(inputs, outputs, sampleRate);
    cores.b.setup(inputs, outputs, sampleRate);
    // The output count is kept because process receives no count of its own and needs it to bound
    // the gain loop.
    numInputs = inputs;
    numOutputs = outputs;
}

void PhaseVibratoProcessor::setPosition(double songPosition)
{
    cores.a.setPosition(songPosition);
    cores.b.setPosition(songPosition);
}

void PhaseVibratoProcessor::setTempo(float bpm)
{
    cores.a.setTempo(bpm);
    cores.b.setTempo(bpm);
}

void PhaseVibratoProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    // One gain is taken per block and used for every output, which keeps the channels balanced.
    // The level member starts at zero, so Level has to be applied before the effect is heard.
    const float gain = level.step();
    cores.process(outputs, inputs, channelLink);
    for (int ch = 0; ch < numOutputs && ch < 2; ++ch)
        blockScale(outputs[ch].data, gain);
}
