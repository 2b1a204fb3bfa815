/*
 * Processes blocks of 32 samples with one control curve shared by the channels. A mono detector
 * signal is high-passed and followed by an envelope, whose ratio to the threshold becomes the
 * curve; once smoothed, it crossfades each channel with its own low-pass. Envelope and filter
 * states carry over from block to block until reset.
 */
#include "LowpassGateProcessor.h"

#include "ProcessorControls.h"
#include "SignalBlock.h"

#include <algorithm>
#include <cmath>

namespace {

const ParamEntry kParams[1] = {
    {{0, 0.0f, 100.0f}, "Amount", "%"},
};

} // namespace

LowpassGateProcessor::LowpassGateProcessor() : TableDspProcessor(kParams, 1, 0, 0)
{
    setup(2, 2, 44100.0f);
    reset();
}

LowpassGateProcessor::~LowpassGateProcessor() = default;

void LowpassGateProcessor::setup(int numInputs, int, float sampleRate)
{
    channels_ = std::clamp(numInputs, 1, 2);
    sampleRate_ = sampleRate;
    detectorHighpass_.sampleRate = smoother_.sampleRate = sampleRate;
    detectorHighpass_.setHighpass(100.0f);
    smoother_.setCutoff(160.0f);
    for (FirstOrder& f : lowpass_) {
        f.sampleRate = sampleRate;
        f.setCutoff(40.0f);
    }
    // Attack leaves a tenth of the distance after 50 ms, and release leaves a tenth of the level
    // after 100 ms. At 44,100 Hz that is 2205 and 4410 samples.
    attack_ = 1.0f - std::pow(10.0f, -1.0f / (0.05f * sampleRate));
    release_ = std::pow(10.0f, -1.0f / (0.1f * sampleRate));
}

void LowpassGateProcessor::reset()
{
    clearState(detectorHighpass_);
    clearState(smoother_);
    for (FirstOrder& f : lowpass_)
        clearState(f);
    envelope_ = 0.0f;
}

void LowpassGateProcessor::apply(int index, float, float n)
{
    // The range runs from -85 dB at n = 0 to -5 dB at n = 1; n = 0.5 gives -45 dB.
    if (index == 0)
        threshold_ = decibelsToGain(80.0f * n - 85.0f);
}

void LowpassGateProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    alignas(16) float detector[32];
    if (channels_ >= 2) {
        for (int i = 0; i < 32; ++i)
            detector[i] = (inputs[0].data[i] + inputs[1].data[i]) * 0.5f;
    } else {
        std::copy(inputs[0].data, inputs[0].data + 32, detector);
    }
    detectorHighpass_.processInPlace(detector);
    float env = envelope_;
    for (int i = 0; i < 32; ++i) {
        const float a = std::fabs(detector[i]);
        if (a >= env)
            env += (a - env) * attack_;
        else
            env *= release_;
        // Both branches meet at 1, so there is no jump at the threshold. With a threshold of 0.1,
        // an envelope of 0.05 gives 0.5.
        control_[i] = env >= threshold_ ? 1.0f : env / threshold_;
    }
    // Storing exact zero keeps the multiplying release from running on into denormal values during
    // silence.
    envelope_ = env < 0.00001f ? 0.0f : env;
    smoother_.processInPlace(control_);
    for (int c = 0; c < channels_; ++c) {
        const float* in = inputs[c].data;
        float* out = outputs[c].data;
        alignas(16) float low[32];
        // The low-pass needs its own buffer because the fade still reads the unfiltered input.
        lowpass_[c].processBlock(low, in);
        for (int i = 0; i < 32; ++i)
            out[i] = low[i] + (in[i] - low[i]) * control_[i];
    }
}
