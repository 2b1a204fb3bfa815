/*
 * Shifts the signal's phase through a chain of all-pass stages and mixes the result with the
 * input. Each block fixes the stage count and the sweep limits; each sample moves the LFO, derives
 * one coefficient from it and passes the signal through the stages. Unlike a width blend of audio,
 * Width here changes only the right channel's sweep, so neither channel reads the other's samples.
 */
#include "RetroPhaser.h"

namespace {

const int kDspSettings[12] = {kRetroMix,   kRetroStages, kRetroManual,     kRetroFeedback,
                              kRetroInvert, kRetroSync,  kRetroDepth,      kRetroWidth,
                              kRetroProcessing, kRetroRate, kRetroTone,    kRetroToneOnWet};

const RetroParameter kParameters[13] = {
    {"Mix", RetroRole::Mix, kRetroMix, "%"},
    {"Rate", RetroRole::Rate, kRetroRate, "Time"},
    {"Depth", RetroRole::Depth, kRetroDepth, "%"},
    {"Sync", RetroRole::Sync, kRetroSync, " "},
    {"Stage", RetroRole::Stage, kRetroStages, ""},
    {"Manual", RetroRole::Manual, kRetroManual, "%"},
    {"Feedback", RetroRole::Feedback, kRetroFeedback, "%"},
    {"Feed Polarity", RetroRole::Polarity, kRetroInvert, "\xF8"},
    {"Processing", RetroRole::Processing, kRetroProcessing, ""},
    {"Tone", RetroRole::Tone, kRetroTone, " "},
    {"Tone FX", RetroRole::ToneFx, kRetroToneOnWet, " "},
    {"Width", RetroRole::Width, kRetroWidth, "%"},
    {"Level", RetroRole::Level, -1, "dB"},
};

// Half mix, "1/1" under sync, full depth, six stages (held as the value that
// selects them), middle Manual, feedback 0.792, clean, middle tone, tone on
// dry and wet, full width, unity level.
const float kBasicPhaser[13] = {0.5f, 8.0f / 22.0f, 1.0f, 1.0f, 1.0f / 50.0f, 0.5f, 0.8f,
                                0.0f, 0.0f,         0.5f, 0.0f, 1.0f,         0.5f};

const int kStageCounts[4] = {4, 6, 8, 12};

} // namespace

RetroPhaserDsp::RetroPhaserDsp(int64_t sampleRate) : RetroDsp(kDspSettings, 12, 0.99f, sampleRate) {}

int RetroPhaserDsp::stageCount(int stageIndex) { return kStageCounts[stageIndex < 0 ? 0 : (stageIndex > 3 ? 3 : stageIndex)]; }

// At 44100 Hz a middle Manual gives 150 / 44100 = 0.0034 and 4875 / 44100 = 0.1105. Raising Manual
// lifts both limits, the upper one far more.
void RetroPhaserDsp::sweepRange(float manual, double sampleRate, float& sweepMin, float& sweepMax)
{
    const float fs = float(sampleRate);
    sweepMin = (90.0f + 120.0f * manual) / fs;
    sweepMax = (1950.0f + 5850.0f * manual) / fs;
}

void RetroPhaserDsp::reset()
{
    for (int c = 0; c < 2; ++c) {
        w_.tone[c].clear();
        chainInput_[c] = 0.0f;
        // All twelve stages are cleared, not just those in use, so a later switch to more stages
        // starts from silence.
        for (int k = 0; k < kMaxStages; ++k)
            x1_[c][k] = y1_[c][k] = 0.0f;
    }
}

void RetroPhaserDsp::beginBlock()
{
    // The sweep limits below use the sample rate this call puts in w_.
    takeSettings();
    const int k = int(settings.get(kRetroStages) * 3.0f);
    stageIndex_ = k < 0 ? 0 : (k > 3 ? 3 : k);
    sweepRange(settings.get(kRetroManual), w_.sampleRate, sweepMin_, sweepMax_);
}

float RetroPhaserDsp::toneStep(int channel, float input, float w, float)
{
    return w_.tone[channel].run(input, w, 1e-24f);
}

float RetroPhaserDsp::chainStep(int channel, float input)
{
    const float lfo = w_.nextLfo(channel);
    const float range = sweepMax_ - sweepMin_;
    const float left = sweepMin_ + lfo * range;
    // Width 0 gives the left sweep and width 1 its mirror image. At 0.5 the two cancel and the
    // right channel stands still at the middle of the range.
    const float right = left + ((sweepMin_ + (1.0f - lfo) * range) - left) * w_.width;
    const float v = channel == 0 ? left : right;
    lastSweep_[channel] = v;

    const int stages = stageCount(stageIndex_);
    float* x1 = x1_[channel];
    float* y1 = y1_[channel];
    // The last stage's state still holds its output from the previous sample, so the feedback loop
    // has a delay of one sample.
    float x = input + w_.feedback * y1[stages - 1];
    chainInput_[channel] = x;
    // The coefficient falls as the sweep rises: 0.0034 gives about 0.993 and 0.1105 about 0.797.
    // For a positive v it stays strictly between -1 and 1, which keeps each stage stable.
    const float g = (0.98f - v) / (v + 0.98f);
    for (int k = 0; k < stages; ++k) {
        // The new output needs the stage's previous input and output, so both are overwritten only
        // afterwards.
        const float y = (y1[k] + x) * g - x1[k];
        y1[k] = y;
        x1[k] = x;
        x = y;
    }
    return x;
}

void RetroPhaserDsp::processSample(int channel, float* output, float*, float input)
{
    float s = input;
    if (w_.toneOnWetOnly)
        s = toneStep(channel, s, w_.toneW, 0.0f);
    if (w_.dirty)
        s = retroSaturate(s);
    const float wet = chainStep(channel, s);
    // The dry part is the untouched input, even when the chain was fed a filtered or saturated
    // signal.
    float out = wet * w_.wetGain + input * w_.dryGain;
    if (!w_.toneOnWetOnly)
        out = toneStep(channel, out, w_.toneW, 0.0f);
    *output = out;
}

RetroPhaser::RetroPhaser() : RetroUnit(20, kParameters, "Duvor Eduver"), dsp(int64_t(sampleRate))
{
    attach(&dsp);
    finishConstruction(kBasicPhaser, "Basic Phaser");
}
