#pragma once
// "Vintage Tremolo" (effect type 48): the level of the signal, or its stereo
// position ("Panning" on), follows an LFO whose value is slewed once per
// processing call by a step the "Age" knob sets; above Age 0.5 the tremolo
// also gains level. Waves "Opto", "Sine" and "Triangle" are the LFO's square
// with short edges, its sine and its triangle.
//
// Settings are single atomics: the audio thread hands Speed, Depth, Wave and
// Age to the LFO and the slew at the start of each call, so the editor's
// display probe never touches the LFO under the audio thread's feet.
#include "GainRamp.h"
#include "Lfo.h"
#include "RackUnit.h"

#include <atomic>

class VintageTremolo : public RackUnit {
public:
    static constexpr int kSpeed = 0, kDepth = 1, kAge = 2, kWave = 3, kLevel = 4, kPanning = 5;

    VintageTremolo();

    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    // The rate reaches the LFO, then a reset, at the start of the next call
    // (a rate may be set while the audio thread processes).
    void setSampleRate(float rate) override;
    // No previous pan and gain, the LFO at phase 0 without fade-in.
    void reset() override;
    void getParameterName(int index, char* text) override;
    // Always empty.
    void getParameterLabel(int index, char* text) override;

    // LFO frequency of a Speed knob: 0.3 .. 4.5 Hz below 0.5, 4.5 .. 13 Hz above.
    static float speedToHz(float speed);
    // The slew step of an Age knob: max(1e-6, 10^(-2 v)).
    static float ageToSlewStep(float age);
    // The LFO waveform of a Wave entry (0 Opto 3, 1 Sine 0, 2 Triangle 2); -1 keeps it.
    static int waveformOfEntry(int entry);
    // The tremolo's gain before the level: (s + 1 - depth / 2) A^depth A, times
    // B^((age - 0.5) 2) above Age 0.5.
    static float tremoloGain(float slewed, float depth, float age);

    // Audio-side state, for inspection.
    Lfo lfo;
    float target = 0.0f;
    float slewStep = 0.001f;
    float slewed = 0.0f;
    GainRampState panGain;
    // The position and gain the last call applied.
    float lastPosition = 0.5f, lastGain = 0.0f;

protected:
    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;

private:
    // Hands the settings that changed to the LFO and the slew.
    void takeSettings();

    float takenSpeed_ = -1.0f, takenDepth_ = -1.0f, takenWave_ = -1.0f, takenAge_ = -1.0f;
    std::atomic<float> rate_{44100.0f};
    std::atomic<bool> ratePending_{false};
};
