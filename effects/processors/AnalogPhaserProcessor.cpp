/*
 * Runs one of three phaser models on a single PhaserCore. The model number picks a parameter
 * table, a row of fixed core settings and a dry law at construction; from then on apply turns knob
 * values into core settings, while position, tempo, set-up and audio pass straight to the core.
 * The three tables share one index order, so a single switch serves them, and index 1 is the one
 * whose meaning depends on the model.
 */
#include "AnalogPhaserProcessor.h"

namespace {

const ParamEntry kModelParams[3][5] = {
    {
        {{1, 0.12f, 10.8f}, "Speed", "Hz"},
        {{0, 0.0f, 100.0f}, "Depth", nullptr},
        {{0, 0.0f, 100.0f}, "Mix", "%"},
        {{2, 0.0f, 18.0f}, "sync_speed", nullptr},
        {{2, 0.0f, 1.0f}, "sync_enable", nullptr},
    },
    {
        {{1, 0.5f, 10.0f}, "Speed", "Hz"},
        {{0, 0.0f, 100.0f}, "Depth", "%"},
        {{0, 0.0f, 100.0f}, "Level", "%"},
        {{2, 0.0f, 18.0f}, "sync_speed", nullptr},
        {{2, 0.0f, 1.0f}, "sync_enable", nullptr},
    },
    {
        {{1, 0.15f, 10.0f}, "Speed", "Hz"},
        {{0, 0.0f, 100.0f}, "Resonance", "%"},
        {{0, 0.0f, 100.0f}, "Level", "%"},
        {{2, 0.0f, 18.0f}, "sync_speed", nullptr},
        {{2, 0.0f, 1.0f}, "sync_enable", nullptr},
    },
};

// T2 and T1 are the time constants of 300 Hz and 1000 Hz (model 1), 1700 Hz
// (model 2) and 2400 Hz (model 3).
const PhaserCore::Model kModels[3] = {
    {3, 0, 4, 0.0005305321f, 0.0001591596f, 0.08f, 0.02f, 0.06f, 10000.0f},
    {0, 0, 6, 9.362332e-5f, 9.362332e-5f, 0.4f, 0.02f, 0.0f, 10000.0f},
    {0, 1, 4, 6.631651e-5f, 6.631651e-5f, 0.02f, 0.2f, 0.0f, 7000.0f},
};

const float kDryLaw[3] = {1.0f, 0.0f, 0.15f};

// Numbers outside 1..3 become row 0, so 7 acts as model 1 and the table lookups stay in bounds.
int modelIndex(int model) { return model >= 1 && model <= 3 ? model - 1 : 0; }

} // namespace

AnalogPhaserProcessor::AnalogPhaserProcessor(int m)
    : TableDspProcessor(kModelParams[modelIndex(m)], 5, 2, 1), model(modelIndex(m) + 1)
{
    const int k = model - 1;
    core.configure(kModels[k]);
    core.dryLaw = kDryLaw[k];
    // Index 1 is Resonance in model 3, so no knob moves the depth. It is pinned at 1, and current
    // is set along with target so that it does not ramp there.
    if (model == 3)
        core.depth.current = core.depth.target = 1.0f;
}

void AnalogPhaserProcessor::apply(int index, float value, float normalised)
{
    switch (index) {
    case 0:
        core.setRate(value);
        break;
    case 1:
        if (model == 1) {
            // The full knob gives 0.7 here against 1.0 in model 2; a knob at 50 gives 0.35.
            core.depth.target = value * 0.7f / 100.0f;
        } else if (model == 2) {
            core.depth.target = value / 100.0f;
        } else {
            // Maps 0..1 to a feedback of 0.2..0.9, for example 0.5 to 0.55, and writes it to the
            // first two stages at once, without a smoothed target.
            const float c = 0.7f * normalised + 0.2f;
            core.stage[0].feedback = core.stage[1].feedback = c;
        }
        break;
    case 2:
        core.wet.target = value / 100.0f;
        break;
    case 3:
        core.setNoteLength(syncNoteLength(value));
        break;
    case 4:
        core.setSync(value > 0.5f);
        break;
    default:
        break;
    }
}

void AnalogPhaserProcessor::reset() { core.reset(); }

void AnalogPhaserProcessor::setup(int numInputs, int numOutputs, float sampleRate)
{
    core.setup(numInputs, numOutputs, sampleRate);
}

void AnalogPhaserProcessor::setPosition(double songPosition) { core.setPosition(songPosition); }

void AnalogPhaserProcessor::setTempo(float bpm) { core.setTempo(bpm); }

void AnalogPhaserProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    core.process(outputs, inputs, channelLink);
}
