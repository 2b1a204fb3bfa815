/*
 * Compresses one or two channels in 32-sample blocks with one of two feedback compressors, picked
 * by a model switch. Parameters arrive in apply, which sets targets on smoothed gains, and process
 * glides the current values towards them. In both compressors the gain for a sample comes from a
 * detector fed with earlier output, so envelopes, gains and filter histories have to carry over
 * from block to block. The outer processor owns both inner ones, translates its parameters into
 * theirs and, while active, runs only the chosen one. A new sample rate must go through setup,
 * which derives the filters and time constants from it.
 */
#include "VocalCompressor.h"

#include "ProcessorControls.h"
#include "SignalBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The position in this table is the index BandCompressorProcessor::apply switches on.
// VocalCompressorProcessor::apply addresses the same positions through setNormalized, so a new
// order means changing both.
const ParamEntry kBandParams[5] = {
    {{0, 0.0f, 100.0f}, "Dry", "%"},
    {{2, 0.0f, 1.0f}, "Vocal Mod", nullptr},
    {{0, 0.0f, 100.0f}, "Compression", "%"},
    {{0, 0.0f, 100.0f}, "Wet", "%"},
    {{0, -15.0f, 15.0f}, "Level", "dB"},
};

// Wet sits at 1 here but at 3 in kBandParams, which is why the vocal processor sends one control
// to two different indices.
const ParamEntry kLevellerParams[4] = {
    {{0, 0.0f, 100.0f}, "Dry", "%"},
    {{0, 0.0f, 100.0f}, "Wet", "%"},
    {{0, 0.0f, 100.0f}, "Compression", "%"},
    {{0, -15.0f, 15.0f}, "Level", "dB"},
};

const ParamEntry kVocalParams[6] = {
    {{2, 0.0f, 1.0f}, "Model", nullptr},
    {{0, 0.0f, 100.0f}, "Dry", "%"},
    {{0, 0.0f, 100.0f}, "Wet", "%"},
    {{2, 0.0f, 1.0f}, "Vocal Mod", nullptr},
    {{0, 0.0f, 100.0f}, "Compression", "%"},
    {{0, -15.0f, 15.0f}, "Level", "dB"},
};

// 1 - base^(-1 / (tau fs)) with the base the circuits were tuned with.
float timeCoefficient(float tau, float rate) { return 1.0f - std::pow(2.7185f, -1.0f / (tau * rate)); }

// Values below 1e-4, which is -80 dB, read as -10000, so silence never reaches the logarithm.
float meterDecibels(float v) { return v < 1e-4f ? -10000.0f : 20.0f * std::log10(v); }

// One sample through a section (feedback terms added).
inline float biquadSample(Biquad& f, float x)
{
    const float y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 + f.a1 * f.y1 + f.a2 * f.y2;
    // The older slot has to take its value before the newer one is overwritten, or one sample of
    // history is lost.
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}

} // namespace

void CompressorMix::setCounts(int numInputs, int numOutputs)
{
    inputs = std::clamp(numInputs, 1, 2);
    // inputs is clamped first because it stands in for a missing output count: (2, 0) gives two
    // outputs, (1, 5) gives one input and two outputs.
    outputs = std::clamp(numOutputs <= 0 ? inputs : numOutputs, 1, 2);
}

void CompressorMix::step()
{
    for (SmoothedControl* g : {&dry, &wet, &level, &pre, &post})
        g->step();
}

void CompressorMix::jump()
{
    // Skips the glide, so the next block starts from the target gains.
    for (SmoothedControl* g : {&dry, &wet, &level, &pre, &post})
        g->current = g->target;
}

// --- the band compressor ------------------------------------------------------------

float BandCompressor::gainOf(float env) { return std::max(0.01f, 10.0f - 110.0f * env); }

// The gain for each sample comes from the envelope the samples before it left, and the envelope
// then follows the compressed output. An envelope of 0.05 gives a gain of 10 - 5.5 = 4.5, so an
// input of 0.1 leaves as 0.45 and pulls the envelope up. The gain floor takes over at an envelope
// of about 0.091.
void BandCompressor::process(float* x, int count)
{
    float env = envelope;
    for (int i = 0; i < count; ++i) {
        const float y = x[i] * gainOf(env);
        const float a = std::fabs(y);
        if (a > env) {
            // The square law never carries the envelope past the level it
            // follows (it could for very loud input).
            const float d = a - env;
            env += std::min(d * d * attack, d);
        } else {
            // The release aims 0.08 below the output level, so the envelope sinks towards zero,
            // and the gain climbs back towards 10, while the output stays at or under 0.08.
            env += (std::max(0.0f, a - 0.08f) - env) * release;
        }
        x[i] = y;
    }
    envelope = env;
    shaper.process(x, count);
}

BandCompressorCore::BandCompressorCore()
{
    for (int b = 0; b < 4; ++b) {
        // fast must be set before the call to setup below, which gives the two upper bands half
        // the attack and release times of the two lower ones.
        bands[b].fast = b >= 2;
        bands[b].shaper.setCurve(1, 0.5f, -0.5f, 0.2f, -0.2f);
    }
    outputShaper.setCurve(1, 1.0f, -1.0f, 0.7f, -0.7f);
    setup(44100.0f);
}

void BandCompressorCore::setup(float rate)
{
    lowpass80.sampleRate = highpass3000.sampleRate = highpass9000.sampleRate = rate;
    lowpass80.setLowpass(80.0f, 2.0f);
    highpass3000.setHighpass(3000.0f, 2.0f);
    // The corner is held under half the sample rate: at 16000 Hz it becomes 7200 Hz.
    highpass9000.setHighpass(std::min(9000.0f, rate * 0.45f), 2.0f);
    for (BandCompressor& b : bands) {
        b.attack = timeCoefficient(b.fast ? 0.01f : 0.02f, rate);
        b.release = timeCoefficient(b.fast ? 0.06f : 0.12f, rate);
    }
}

void BandCompressorCore::reset()
{
    clearState(lowpass80);
    clearState(highpass3000);
    clearState(highpass9000);
    for (BandCompressor& b : bands)
        b.envelope = 0.0f;
}

void BandCompressorCore::processBand(float* out, const float* t)
{
    alignas(16) float low[32], mid[32], high[32], air[32];
    lowpass80.processBlock(low, t);
    highpass3000.processBlock(high, t);
    highpass9000.processBlock(air, t);
    // mid is what the other two filters leave, so low, mid and high add up to t again. It has to
    // be taken before the bands are compressed in place. The air band overlaps high and is extra
    // treble on top of that sum.
    for (int i = 0; i < 32; ++i)
        mid[i] = t[i] - low[i] - high[i];
    float* band[4] = {low, mid, high, air};
    for (int b = 0; b < 4; ++b)
        bands[b].process(band[b], 32);
    // vocal only drops low and mid from the sum. Their compressors have still run, so their
    // envelopes are current when it is switched off.
    for (int i = 0; i < 32; ++i)
        out[i] = vocal ? high[i] + air[i] : low[i] + mid[i] + high[i] + air[i];
    outputShaper.process(out, 32);
}

BandCompressorProcessor::BandCompressorProcessor() : TableDspProcessor(kBandParams, 5, 0, 0)
{
    setup(1, 1, 44100.0f);
    reset();
}

void BandCompressorProcessor::setup(int numInputs, int numOutputs, float sampleRate)
{
    mix_.setCounts(numInputs, numOutputs);
    for (BandCompressorCore& c : cores_)
        c.setup(sampleRate);
}

void BandCompressorProcessor::reset()
{
    mix_.jump();
    for (BandCompressorCore& c : cores_)
        c.reset();
}

void BandCompressorProcessor::apply(int index, float v, float n)
{
    switch (index) {
    case 0: mix_.dry.target = v / 100.0f; break;
    case 1: cores_[0].vocal = cores_[1].vocal = n >= 0.5f; break;
    case 2:
        // More compression drives harder and makes up less: n = 0 gives -24 dB before and +18 dB
        // after, n = 0.5 gives -12 and +8, n = 1 gives 0 and -2.
        mix_.pre.target = decibelsToGain(24.0f * n - 24.0f);
        mix_.post.target = decibelsToGain(18.0f - 20.0f * n);
        break;
    case 3: mix_.wet.target = v / 100.0f; break;
    case 4: mix_.level.target = decibelsToGain(v); break;
    default: break;
    }
}

void BandCompressorProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    // The gains step once per sample; both channels take the same steps.
    alignas(16) float pre[32], wetGain[32], dryGain[32];
    for (int i = 0; i < 32; ++i) {
        mix_.step();
        pre[i] = mix_.pre.current;
        // The factor 0.5 averages the compressed signal with the plain input, which the last loop
        // adds together.
        wetGain[i] = mix_.wet.current * mix_.level.current * 0.5f * mix_.post.current;
        dryGain[i] = mix_.dry.current * mix_.level.current;
    }
    const int channels = mix_.outputs >= 2 ? 2 : 1;
    for (int c = 0; c < channels; ++c) {
        // A single input feeds both outputs. in is read again after processBand has filled out, so
        // input and output blocks must not share memory.
        const float* in = inputs[std::min(c, mix_.inputs - 1)].data;
        float* out = outputs[c].data;
        alignas(16) float t[32];
        for (int i = 0; i < 32; ++i)
            t[i] = in[i] * pre[i];
        cores_[c].processBand(out, t);
        for (int i = 0; i < 32; ++i)
            out[i] = wetGain[i] * (out[i] + in[i]) + dryGain[i] * in[i];
    }
}

// --- the leveller ---------------------------------------------------------------------

void LevellerCore::setup(float rate)
{
    for (Biquad* b : {&inputHighpass, &shelf, &detectorHighpass, &detectorShelf})
        b->sampleRate = rate;
    inputHighpass1.sampleRate = rate;
    // With the first-order stage below this forms a third-order highpass that keeps DC out of the
    // gain loop.
    inputHighpass.setHighpass(16.0f, 1.2f);
    inputHighpass1.setHighpass(16.0f);
    shelf.setFromFirstOrderPair(0.42f, 1000.0f, 0.42f, 4000.0f, 0.0f, 125660.0f, 1.0f, 125660.0f);
    detectorHighpass.setHighpass(16.0f, 1.2f);
    detectorShelf.setFromFirstOrderPair(0.0396f, 400.0f, 0.0396f, 3400.0f, 1.0f, 0.0f, 1.0f, 314.15f);
    attack = timeCoefficient(0.015f, rate);
    release = timeCoefficient(0.15f, rate);
}

void LevellerCore::reset()
{
    clearState(inputHighpass);
    clearState(inputHighpass1);
    clearState(shelf);
    clearState(detectorHighpass);
    clearState(detectorShelf);
    // These two belong together: exp(-0.5 * -5) is e^2.5, the gain at the lowest detector reading.
    // If only one were changed, the gain would jump after the first sample.
    gain = kMaxGain;
    detector = -5.0f;
}

// Each output sample is measured to set the gain of the next. Since the gain is the inverse square
// root of the detected power, a steady input that rises by 10 dB comes out only about 5 dB louder
// once the detector has settled above its floor.
void LevellerCore::processCore(float* out, const float* in, float p, float q)
{
    inputHighpass.processBlock(out, in);
    inputHighpass1.processInPlace(out);
    shelf.processInPlace(out);
    detectorHighpass.flushState();
    detectorShelf.flushState();
    const float scale = 4.0f * p;
    float g = gain;
    float e = detector;
    for (int i = 0; i < 32; ++i) {
        const float y = out[i] * scale * g;
        const float s = biquadSample(detectorShelf, biquadSample(detectorHighpass, y));
        // The detector reads power on a log scale from e^-5 up; the top
        // bound keeps it finite for any input.
        const float level = std::clamp(std::log(s * s + 0.0000001f), -5.0f, 80.0f);
        const float d = level - e;
        if (level > e)
            e += std::min(d * d * attack, d);
        else
            e += d * release;
        // e is the logarithm of a power, so the factor 0.5 brings it back to amplitude: a settled
        // s of 0.5 gives a gain of about 2.
        g = std::exp(-0.5f * e);
        out[i] = y;
    }
    gain = g;
    detector = e;
    blockScale(out, 0.08f * q);
}

LevellerProcessor::LevellerProcessor() : TableDspProcessor(kLevellerParams, 4, 0, 0)
{
    meter_.setMode(1);
    setup(1, 1, 44100.0f);
    reset();
}

void LevellerProcessor::setup(int numInputs, int numOutputs, float sampleRate)
{
    mix_.setCounts(numInputs, numOutputs);
    for (LevellerCore& c : cores_)
        c.setup(sampleRate);
    meter_.setSampleRate(sampleRate);
}

void LevellerProcessor::reset()
{
    mix_.jump();
    for (LevellerCore& c : cores_)
        c.reset();
    meter_.reset();
}

void LevellerProcessor::apply(int index, float v, float n)
{
    switch (index) {
    case 0: mix_.dry.target = v / 100.0f; break;
    case 1: mix_.wet.target = v / 100.0f; break;
    case 2:
        // At n = 0.5 both gains are 0 dB. The ends give -16 dB before with +9 after, and +16
        // before with -9 after.
        mix_.pre.target = decibelsToGain(32.0f * n - 16.0f);
        mix_.post.target = decibelsToGain(9.0f - 18.0f * n);
        break;
    case 3: mix_.level.target = decibelsToGain(v); break;
    default: break;
    }
}

void LevellerProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    // The gains move one step per block here, not per sample, and go on moving while the processor
    // is inactive.
    mix_.step();
    if (!active) {
        // This path writes no output, so the caller has to fill the blocks itself.
        meter_.decayBlock();
        return;
    }
    const float wet = mix_.wet.current * mix_.level.current;
    const float dry = mix_.dry.current * mix_.level.current;
    const int channels = mix_.outputs >= 2 ? 2 : 1;
    for (int c = 0; c < channels; ++c) {
        const float* in = inputs[std::min(c, mix_.inputs - 1)].data;
        float* out = outputs[c].data;
        alignas(16) float x[32];
        // The dry mix at the end reads this copy, since out already holds the wet signal by then.
        std::memcpy(x, in, sizeof x);
        cores_[c].processCore(out, x, mix_.pre.current, mix_.post.current);
        blockScale(out, wet);
        // The meter sees the first channel's wet signal, after the level gain and before the dry
        // part is added.
        if (c == 0)
            meter_.processBlock(out);
        blockAccumulateScaled(out, x, dry);
    }
}

float LevellerProcessor::getMeter(int) { return meterDecibels(meter_.output); }

// --- the vocal compressor -------------------------------------------------------------

VocalCompressorProcessor::VocalCompressorProcessor() : TableDspProcessor(kVocalParams, 6, 0, 0)
{
    setup(1, 1, 44100.0f);
    reset();
}

void VocalCompressorProcessor::setup(int numInputs, int numOutputs, float sampleRate)
{
    inputs_ = std::clamp(numInputs, 1, 2);
    band_.setup(numInputs, numOutputs, sampleRate);
    leveller_.setup(numInputs, numOutputs, sampleRate);
}

void VocalCompressorProcessor::reset()
{
    band_.reset();
    leveller_.reset();
    gain_.current = gain_.target;
}

void VocalCompressorProcessor::apply(int index, float v, float n)
{
    switch (index) {
    case 0: {
        const int model = v > 0.5f ? 1 : 0;
        // The model that is not chosen stops running and its history goes stale, so the one
        // switched to starts from a reset. Sending the same model again disturbs nothing.
        if (model != model_) {
            model_ = model;
            if (model == 0)
                band_.reset();
            else
                leveller_.reset();
        }
        break;
    }
    case 1:
        band_.setNormalized(0, 0, n * n);
        leveller_.setNormalized(0, 0, n * n);
        break;
    case 2:
        wet_ = n;
        // The band model's wet share also depends on compression, so case 4 repeats this formula
        // and the two must stay alike. With both controls at 0.5 it gives (0.3 + 0.3) * 0.25 =
        // 0.15.
        band_.setNormalized(3, 0, (0.3f + 0.6f * compression_) * n * n);
        leveller_.setNormalized(1, 0, n * n);
        break;
    case 3: band_.setNormalized(1, 0, n); break;
    case 4:
        compression_ = n;
        band_.setNormalized(2, 0, n);
        band_.setNormalized(3, 0, (0.3f + 0.6f * n) * wet_ * wet_);
        leveller_.setNormalized(2, 0, n);
        break;
    // Level acts on the output of either model, and the inner Level parameters are not touched
    // here.
    case 5: gain_.target = decibelsToGain(v); break;
    default: break;
    }
}

void VocalCompressorProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount)
{
    if (!active) {
        // Called only for its meter: setActive keeps leveller_.active equal to active, so this
        // decays the meter and returns. The copy then passes the input through.
        leveller_.process(outputs, inputs, sideChainCount);
        for (int c = 0; c < inputs_; ++c)
            blockCopy(outputs[c], inputs[c]);
        return;
    }
    gain_.step();
    if (model_ == 0)
        band_.process(outputs, inputs, sideChainCount);
    else
        leveller_.process(outputs, inputs, sideChainCount);
    blockScale(outputs[0].data, gain_.current);
    if (inputs_ >= 2)
        blockScale(outputs[1].data, gain_.current);
}

float VocalCompressorProcessor::getMeter(int index) { return leveller_.getMeter(index); }

void VocalCompressorProcessor::setActive(int state)
{
    active = state;
    // Only the leveller needs the state, as the band compressor's process does not read it. Going
    // to 1 resets it, so it does not resume with an old gain.
    if (state != leveller_.active) {
        leveller_.active = state;
        if (state == 1)
            leveller_.reset();
    }
}
