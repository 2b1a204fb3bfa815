/*
 * Runs a stereo modulated delay. Each block turns the delay knob into a range in samples; each
 * sample then reads its channel's ring at an LFO-swept distance behind the write position, feeds
 * the result back and mixes it with the input. The ring is as long as the block's longest delay,
 * so the knob also resizes it. Left must run before right in a frame, because the right width
 * blend reads the finished left output.
 */
#include "RetroFlanger.h"

#include <algorithm>
#include <cstring>

namespace {

const int kDspSettings[11] = {kRetroMix,      kRetroSync,  kRetroRate,       kRetroDepth,
                              kRetroDelay,    kRetroFeedback, kRetroInvert, kRetroWidth,
                              kRetroProcessing, kRetroTone, kRetroToneOnWet};

const RetroParameter kParameters[12] = {
    {"Mix", RetroRole::Mix, kRetroMix, "%"},
    {"Rate", RetroRole::Rate, kRetroRate, "Time"},
    {"Depth", RetroRole::Depth, kRetroDepth, "%"},
    {"Sync", RetroRole::Sync, kRetroSync, " "},
    {"Delay", RetroRole::Delay, kRetroDelay, "ms"},
    {"Feedback", RetroRole::Feedback, kRetroFeedback, "%"},
    {"Feed Polarity", RetroRole::Polarity, kRetroInvert, "\xF8"},
    {"Level", RetroRole::Level, -1, "dB"},
    {"Processing", RetroRole::Processing, kRetroProcessing, ""},
    {"Tone", RetroRole::Tone, kRetroTone, " "},
    {"Tone FX", RetroRole::ToneFx, kRetroToneOnWet, " "},
    {"Width", RetroRole::Width, kRetroWidth, "%"},
};

// Full mix, "2x" under sync, full depth, feedback 0.76, unity level, clean,
// middle tone, tone on dry and wet, full width.
const float kBasicFlanger[12] = {1.0f, 7.0f / 22.0f, 1.0f, 1.0f, 0.25f, 0.8f, 0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 1.0f};

} // namespace

RetroFlangerDsp::RetroFlangerDsp(int64_t sampleRate) : RetroDsp(kDspSettings, 11, 0.95f, sampleRate)
{
    for (std::unique_ptr<float[]>& ring : ring_)
        ring.reset(new float[kRingCapacity]());
    delayRange(0.0f, settings.sampleRate.load(std::memory_order_relaxed), minDelay_, maxDelay_);
}

// At 44100 Hz the whole-sample factors are 2205 and 220 (220.5 truncated), so delay 0 gives 22 and
// 2 samples and delay 1 gives 2205 and 220. The maximum stays at 1 or more because beginBlock uses
// it as a modulus.
void RetroFlangerDsp::delayRange(float delay, int64_t sampleRate, int64_t& minDelay, int64_t& maxDelay)
{
    const float c = retroDelayScale(delay);
    maxDelay = std::max<int64_t>(1, std::min<int64_t>(kRingCapacity, int64_t(float(50 * sampleRate / 1000) * c)));
    minDelay = std::min(maxDelay, int64_t(float(5 * sampleRate / 1000) * c));
}

void RetroFlangerDsp::reset()
{
    for (std::unique_ptr<float[]>& ring : ring_)
        std::memset(ring.get(), 0, sizeof(float) * kRingCapacity);
    for (RetroToneFilter& t : w_.tone)
        t.clear();
}

void RetroFlangerDsp::beginBlock()
{
    // This must come first, since delayRange reads the rate it puts in w_. If the ring then
    // shrinks to 22 samples, a write index of 1000 becomes 1000 % 22 = 10.
    takeSettings();
    delayRange(settings.get(kRetroDelay), int64_t(w_.sampleRate), minDelay_, maxDelay_);
    // A shorter ring keeps its write positions inside it.
    for (int32_t& at : writeIndex_)
        if (at >= maxDelay_ || at < 0)
            at = int32_t(at < 0 ? 0 : at % maxDelay_);
}

void RetroFlangerDsp::processSample(int channel, float* output, float* scratch, float input)
{
    float lfo = w_.nextLfo(channel);
    if (channel == 1)
        lfo = 1.0f - lfo;
    const int64_t ring = maxDelay_;
    float* line = ring_[channel].get();
    int32_t& at = writeIndex_[channel];

    // At the longest delay the read lands on line[at], the oldest sample, so the read has to
    // precede the write further down.
    const float d = float(minDelay_) + float(maxDelay_ - minDelay_) * lfo;
    float r = float(at) - d;
    if (r < 0.0f)
        r += float(ring);
    int64_t i = int64_t(r);
    float f = r - float(i);
    if (i >= ring) {  // a read position rounded up to the ring's end is its start
        i = 0;
        f = 0.0f;
    }
    const float p0 = line[i == 0 ? ring - 1 : i - 1];
    const float p1 = line[i];
    const float p2 = i + 1 < ring ? line[i + 1] : 0.0f;
    const float p3 = i + 2 < ring ? line[i + 2] : 0.0f;
    // With f = 0 this is exactly p1, and it approaches p2 as f nears 1; p0 and p3 only shape the
    // slopes.
    scratch[channel] =
        ((((p3 - p0) * 0.5f + (p1 - p2) * 1.5f) * f + (2.0f * p2 - 2.5f * p1 + p0 - 0.5f * p3)) * f +
         (p2 - p0) * 0.5f) * f + p1;

    // The right wet signal moves toward the left output of this frame as width falls.
    if (channel == 1)
        scratch[1] = scratch[0] + (scratch[1] - scratch[0]) * w_.width;

    // Feedback is taken after the width blend but before this channel's tone filter and
    // saturation, so below full width the right ring also stores some left output.
    line[at] = input + scratch[channel] * w_.feedback;
    if (++at >= ring)
        at = 0;

    if (w_.toneOnWetOnly)
        scratch[channel] = w_.tone[channel].run(scratch[channel], w_.toneW);
    float wet = scratch[channel];
    if (w_.dirty)
        wet = retroSaturate(wet);
    float out = wet * w_.wetGain + input * w_.dryGain;
    if (!w_.toneOnWetOnly)
        out = w_.tone[channel].run(out, w_.toneW);
    *output = out;
}

RetroFlanger::RetroFlanger() : RetroUnit(23, kParameters, "Videz Orudovu"), dsp(int64_t(sampleRate))
{
    // applyParameter and displayText go through dsp_, which is null until this call.
    attach(&dsp);
    finishConstruction(kBasicFlanger, "Basic Flanger");
}
