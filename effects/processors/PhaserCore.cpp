/*
 * Sweeps two phaser stages, one per output, with a left and a right LFO whose depth an input
 * envelope can push up. configure and setup prepare coefficients, and process handles a block: it
 * follows the input, steps the controls and both LFOs once, then runs each channel through its
 * stage and tone filter and mixes in the dry input. The tone filters depend on both toneHz and the
 * sample rate, so both of those methods redesign them.
 */
#include "PhaserCore.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

PhaserCore::PhaserCore()
{
    left.restartAt(0.0f);
    right.restartAt(rightStart);
    setup(2, 2, 44100.0f);
}

void PhaserCore::configure(const Model& model)
{
    left.waveform = right.waveform = model.waveform;
    for (PhaserStage& s : stage) {
        s.law = model.law;
        s.stages = model.stages;
        s.t2 = model.t2;
        s.t1 = model.t1;
        s.nonlinearity = model.nonlinearity;
        s.feedback = model.feedback;
    }
    sensitivity = model.sensitivity;
    // A sensitivity of 0.2 becomes 0.6, so an envelope of 0.5 adds 0.3 to the depth.
    envToDepth = 3.0f * model.sensitivity;
    toneHz = model.toneHz;
    const float w = 6.2831853f * toneHz;
    for (FirstOrder& t : tone)
        t.setAnalog(0.0f, w, 1.0f, w);
}

void PhaserCore::setup(int inputs, int outputs, float newRate)
{
    numInputs = inputs;
    numOutputs = outputs;
    if (newRate == sampleRate)
        return;
    sampleRate = newRate;
    left.setBlockRate(newRate);
    right.setBlockRate(newRate);
    for (PhaserStage& s : stage)
        s.setRate(newRate);
    // Applied once per 32-sample block, this decays to 1% in half a second; at 44100 Hz it is
    // about 0.9933.
    envelopeCoef = std::pow(0.01f, 32.0f / (0.5f * newRate));
    detector.sampleRate = newRate;
    detector.setHighpass(240.0f);
    const float w = 6.2831853f * toneHz;
    for (FirstOrder& t : tone) {
        t.sampleRate = newRate;
        t.setAnalog(0.0f, w, 1.0f, w);
    }
}

void PhaserCore::reset()
{
    for (PhaserStage& s : stage)
        s.reset();
    for (FirstOrder& t : tone)
        clearState(t);
    clearState(detector);
    envelope = 0.0f;
    left.restartAt(0.0f);
    right.restartAt(rightStart);
    left.tick();
    right.tick();
}

void PhaserCore::setRate(float hz)
{
    rate = hz;
    for (PhaseLfo* l : {&left, &right}) {
        l->rate = hz;
        // The step is derived from the rate, so it must be refreshed after each write.
        l->updateStep();
    }
}

void PhaserCore::setNoteLength(float wholeNotes)
{
    left.setSyncLength(wholeNotes);
    right.setSyncLength(wholeNotes);
}

void PhaserCore::setSync(bool on)
{
    left.setSyncOn(on);
    right.setSyncOn(on);
}

void PhaserCore::setTempo(float bpm)
{
    left.setTempo(bpm);
    right.setTempo(bpm);
}

void PhaserCore::setPosition(double songPosition)
{
    left.syncToPosition(songPosition);
    right.syncToPosition(songPosition);
}

void PhaserCore::process(SignalBlock* outputs, const SignalBlock* inputs, int linked)
{
    // The follower's input passes through output block 0 before channel 0
    // overwrites it.
    followInputLevel(detector, outputs[0].data, inputs, numInputs, 0.5f, envelopeCoef, envelope);

    const float d0 = depth.step();
    const float wetNow = wet.step();
    const float levelNow = level.step();
    // Both LFOs tick even when linked, so the right one keeps its phase for when linking ends.
    const float values[2] = {left.tick(), right.tick()};
    const float d = std::min(1.0f, d0 + envelope * envToDepth);
    const float wetGain = wetNow * levelNow;
    const float dryGain = (1.0f - dryLaw * wetNow) * levelNow;
    for (int i = 0; i < numOutputs && i < 2; ++i) {
        // The dry input is read again after the stage has written the output, so the two blocks
        // must not share memory.
        const float* in = inputs[i < numInputs ? i : 0].data;
        float* out = outputs[i].data;
        stage[i].process(out, in, d * (linked ? values[0] : values[i]));
        tone[i].processInPlace(out);
        for (int k = 0; k < kSignalBlockSize; ++k)
            out[k] = out[k] * wetGain + in[k] * dryGain;
    }
}
