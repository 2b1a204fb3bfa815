#pragma once
// The stereo engine of the analog phasers and the phase vibrato: two
// tempo-syncable modulators (the right one starts 0.35 cycle ahead), a level
// follower on the input that can deepen the sweep, one PhaserStage per channel,
// a first-order tone low-pass, and the wet/dry law of the model.
#include "FirstOrder.h"
#include "PhaseLfo.h"
#include "PhaserStage.h"
#include "ProcessorControls.h"
#include "SignalBlock.h"

#include <cstdint>

struct PhaserCore {
    // Model settings, made by the owner before setup.
    struct Model {
        int32_t waveform;      // PhaseLfo waveform: 3 sine, 0 triangle
        int32_t law;
        int32_t stages;
        float t2, t1;          // seconds
        float nonlinearity;
        float feedback;
        float sensitivity;     // level follower to depth: 3 x this
        float toneHz;
    };

    int32_t numInputs = 2;
    int32_t numOutputs = 2;
    PhaseLfo left;
    PhaseLfo right;
    float rightStart = 0.35f;  // cycles
    PhaserStage stage[2];
    FirstOrder detector;       // 240 Hz high-pass of the follower's input
    float envelope = 0.0f;
    float envelopeCoef = 0.0f;
    FirstOrder tone[2];
    float toneHz = 10000.0f;
    SmoothedControl depth{0.5f, 0.5f};
    SmoothedControl wet{0.5f, 0.5f};
    SmoothedControl level{1.0f, 1.0f};
    float dryLaw = 1.0f;       // dry gain = 1 - dryLaw x wet
    float sensitivity = 0.0f;
    float envToDepth = 0.0f;
    float rate = 1.0f;         // Hz
    float sampleRate = 0.0f;

    PhaserCore();
    void configure(const Model& model);
    void setup(int inputs, int outputs, float rate);
    void reset();
    void setRate(float hz);
    void setNoteLength(float wholeNotes);
    void setSync(bool on);
    void setTempo(float bpm);
    void setPosition(double songPosition);
    void process(SignalBlock* outputs, const SignalBlock* inputs, int linked);
};
