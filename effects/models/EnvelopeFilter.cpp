/*
 * Turns the loudness of the left input into a moving filter cutoff and blends the filtered signal
 * with the dry one. A piece of audio passes through processPiece in a fixed order: takeSettings
 * hands over the stored parameters, the detector yields the cutoff, the kernel filters both
 * channels, and the halved, optionally compressed result meets the dry copy under two gain glides.
 * Parameter calls leave their values in atomics, and a new sample rate waits behind a flag until
 * the next piece picks it up.
 */
#include "EnvelopeFilter.h"

#include "FilterTypeMenus.h"
#include "KnobCurves.h"
#include "PedalUnits.h"
#include "SignalBlock.h"
#include "ValueConversions.h"
#include "ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Entries 11 to 13 stay null because getParameterName sends those indices to the compressor before
// it reads this table; 14 is named here although its value is forwarded to the compressor as well.
const char* const kNames[15] = {"Mix",    "Sensitivity", "Env Shape", "Invert",           "Type",
                                "",       "Resonance",   "Filter Gain", "Cutoff",         "Spread",
                                "Compressor On/Off", nullptr, nullptr, nullptr, "Compressor Gain"};

const float kProgram[15] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                            0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};

constexpr int kCompressorCount = 4;

// NaN fails the first comparison and comes out as 0.
float clamp01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

bool isCompressorText(int index) { return index >= EnvelopeFilter::kFirstCompressor && index < 14; }

} // namespace

// ---------------------------------------------------------------- detector

RmsEnvelopeDetector::RmsEnvelopeDetector() { setSampleRate(44100.0f); }

float RmsEnvelopeDetector::sensitivityOfKnob(float v)
{
    return v < 0.5f ? 0.3f * v : 0.15f + 0.7f * (v - 0.5f);
}

float RmsEnvelopeDetector::timeOfKnob(float v) { return 0.06f + 1.54f * v; }

float RmsEnvelopeDetector::cutoffOfPosition(float c)
{
    // Position 0 gives 0.17 * 0.7 = 0.119 and position 1 gives 0.8 * 0.7 = 0.56. The exponential
    // keeps the lower half of the travel small: 0.5 gives about 0.163.
    return ((std::pow(80.0f, c) - 1.0f) * 0.63f / 79.0f + 0.17f) * 0.7f;
}

void RmsEnvelopeDetector::updateDecay()
{
    // A factor per group, chosen so that the groups within the time multiply to 0.01, which is -40
    // dB. With 0.4 s at 44100 Hz that is 17640 samples or 551.25 groups, and a decay of about
    // 0.9917. Time and rate must both be above zero.
    decay = float(std::pow(0.01, double(kGroup) / (double(time) * double(sampleRate))));
}

void RmsEnvelopeDetector::setSampleRate(float rate)
{
    sampleRate = rate;
    updateDecay();
    highPass.sampleRate = rate;
    highPass.setHighpass(400.0f);
}

void RmsEnvelopeDetector::reset()
{
    level = 0.0f;
    highPass.x1 = highPass.y1 = 0.0f;
}

void RmsEnvelopeDetector::setSensitivity(float a)
{
    mappedSensitivity = a;
    sensitivityTarget = a * scale1 * scale2;
}

void RmsEnvelopeDetector::setTime(float seconds)
{
    time = seconds;
    updateDecay();
}

void RmsEnvelopeDetector::takeGroup(const float* x, int n)
{
    std::copy(x, x + n, work);
    float d = decay;
    if (n == kGroup) {
        highPass.processInPlace(work);
    } else {
        // The outputs of the first n samples depend on those samples alone;
        // the state is then the one after sample n - 1.
        std::fill(work + n, work + kGroup, 0.0f);
        highPass.processInPlace(work);
        highPass.x1 = x[n - 1];
        highPass.y1 = work[n - 1];
        // Feeding zeros leaves a filter tail behind sample n - 1; it is wiped so that it adds
        // nothing to the energy.
        std::fill(work + n, work + kGroup, 0.0f);
        // Scales the fall to the shorter length: a group of 8 uses the fourth root of decay, so
        // four of them fall as far as one full group.
        d = std::pow(decay, float(n) / float(kGroup));
    }
    const float energy = blockEnergy(work);
    level = d * level + std::sqrt(energy / float(n)) * (1.0f - d);
}

float RmsEnvelopeDetector::process(const float* channel, int frames, float& curved, float& position,
                                   float& softCurved, float offset, float* envelope)
{
    for (int done = 0; done < frames; done += kGroup)
        takeGroup(channel + done, std::min(kGroup, frames - done));
    // Moves 8 percent of the way once per call, so the speed of this smoothing depends on the
    // number of calls and not on their length.
    smoothedSensitivity += (sensitivityTarget - smoothedSensitivity) * 0.08f;
    if (std::fabs(smoothedSensitivity) < 1e-6f)
        smoothedSensitivity = 0.0f;
    const float e = clamp01(50.0f * smoothedSensitivity * level);
    if (envelope)
        *envelope = polarity * e;
    curved = (std::pow(80.0f, e) - 1.0f) / 79.0f;
    // The offset is the resting place at silence. With offset 0.5 and e 0.3, polarity +1 gives 0.8
    // and -1 gives 0.2.
    const float c = clamp01(polarity * e + offset);
    position = c;
    softCurved = (std::pow(10.0f, e) - 1.0f) / 9.0f;
    return cutoffOfPosition(c);
}

// ---------------------------------------------------------------- unit

// The embedded compressor shows the unit's stored values: its processor takes
// them on the audio thread, its texts come from the unit's atomics at once.
class EnvelopeFilter::Compressor : public StompComp {
public:
    explicit Compressor(EnvelopeFilter& owner) : owner_(owner) {}
    float getParameter(int index) override
    {
        if (index >= 0 && index < 3)
            return owner_.getParameter(kFirstCompressor + index);
        return StompComp::getParameter(index);
    }

private:
    EnvelopeFilter& owner_;
};

EnvelopeFilter::EnvelopeFilter() : RackUnit(50, 1)
{
    resetParameters(record);
    dry.initStereo();
    compressor = new Compressor(*this);
    finishConstruction(kProgram, "");
    // The compressor starts at the unit's values, its level included.
    for (int k = 0; k < kCompressorCount; ++k) {
        forwarded_[k] = field(kFirstCompressor + k);
        compressor->setParameter(k, forwarded_[k]);
    }
    detector.setSampleRate(44100.0f);
    detector.reset();
    // Negative targets are placeholders: processPiece writes both before it moves a glide. The
    // current gains start at 0, so the first output fades in, over about 750 samples at Mix 0.5.
    wet.target = dryGlide.target = -1.0f;
}

EnvelopeFilter::~EnvelopeFilter() { delete compressor; }

int EnvelopeFilter::typeCodeOfEntry(int entry)
{
    return entry >= 0 && entry < kEnvelopeFilterMenuSize ? envelopeFilterMenuType(entry) : -1;
}

void EnvelopeFilter::applyParameter(int index, float value)
{
    storeField(index, value);
    if (index == kType) {
        // The menu entry is translated here, so the audio thread loads a finished kernel code. An
        // entry outside the menu keeps the previous code.
        const int code = typeCodeOfEntry(parameterValueToIndex(value));
        if (code >= 0)
            typeCode_.store(code, std::memory_order_relaxed);
    }
}

void EnvelopeFilter::takeSettings()
{
    // The acquire pairs with the release in setSampleRate, so a raised flag guarantees that the
    // rate stored before it is visible. The exchange takes the request once.
    if (ratePending_.exchange(false, std::memory_order_acquire)) {
        compressor->setSampleRate(rate_.load(std::memory_order_relaxed));
        reset();
    }
    const int code = typeCode_.load(std::memory_order_relaxed);
    record.enabled = code != 0;
    record.typeA = code;
    record.resonance = field(kResonance);
    record.gainKnob = field(kFilterGain);
    record.spread = field(kSpread);

    detector.setSensitivity(RmsEnvelopeDetector::sensitivityOfKnob(field(kSensitivity)));
    const float shape = field(kEnvShape);
    // Setting the time costs a pow, so it runs on a change alone; takenRate_ starts at 0 and
    // forces it on the first piece.
    if (shape != takenShape_ || detector.sampleRate != takenRate_) {
        takenShape_ = shape;
        takenRate_ = detector.sampleRate;
        detector.setTime(RmsEnvelopeDetector::timeOfKnob(shape));
    }
    detector.setPolarity(field(kInvert) > 0.01f ? -1.0f : 1.0f);

    for (int k = 0; k < kCompressorCount; ++k) {
        const float v = field(kFirstCompressor + k);
        if (v != forwarded_[k]) {
            forwarded_[k] = v;
            compressor->setParameter(k, v);
        }
    }
}

void EnvelopeFilter::processPiece(const float* inL, const float* inR, float* outL, float* outR, int n, int replace)
{
    takeSettings();
    // The input is copied twice before anything is written, so the outputs may be the input
    // buffers: dry keeps the original for the detector and the mix, left and right are worked on
    // in place. n must not exceed kAudioBlockFrames.
    std::copy(inL, inL + n, dry.samples[0]);
    std::copy(inR, inR + n, dry.samples[1]);
    dry.frameCount = uint32_t(n);
    alignas(16) float left[kAudioBlockFrames];
    alignas(16) float right[kAudioBlockFrames];
    std::copy(inL, inL + n, left);
    std::copy(inR, inR + n, right);

    float curved, position, softCurved;
    record.cutoff = clamp01(detector.process(dry.samples[0], n, curved, position, softCurved, field(kCutoff)));
    record.changed = record.changed2 = 1;
    kernel.process(record, 0);
    kernel.render(left, right, n);

    for (int i = 0; i < n; ++i) {
        left[i] *= 0.5f;
        right[i] *= 0.5f;
    }
    if (field(kCompressorOn) > 0.01f) {
        float* io[2] = {left, right};
        compressor->processChannels(io, io, n);
    }

    const float m = clamp01(field(kMix));
    // Both gains bulge above a straight crossfade: m = 0.5 gives 0.75 and 0.75, m = 0 gives wet 0
    // and dry 1, m = 1 the reverse.
    wet.target = 1.0f - (1.0f - m) * (1.0f - m);
    dryGlide.target = 1.0f - m * m;
    for (int i = 0; i < n; ++i) {
        wet.move();
        dryGlide.move();
        const float l = left[i] * wet.current + dry.samples[0][i] * dryGlide.current;
        const float r = right[i] * wet.current + dry.samples[1][i] * dryGlide.current;
        if (replace) {
            outL[i] = l;
            outR[i] = r;
        } else {
            outL[i] += l;
            outR[i] += r;
        }
    }
}

void EnvelopeFilter::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    for (int64_t done = 0; done < frames; done += kAudioBlockFrames) {
        const int n = int(std::min<int64_t>(kAudioBlockFrames, frames - done));
        processPiece(inputs[0] + done, inputs[1] + done, outputs[0] + done, outputs[1] + done, n, replace);
    }
}

void EnvelopeFilter::setSampleRate(float rate)
{
    EffectUnit::setSampleRate(rate);
    rate_.store(rate, std::memory_order_relaxed);
    ratePending_.store(true, std::memory_order_release);
}

void EnvelopeFilter::reset()
{
    const float rate = rate_.load(std::memory_order_relaxed);
    kernel.setSampleRate(rate);
    detector.setSampleRate(rate);
    compressor->reset();
    // The current gains are kept, so the mix goes on from where it was and does not jump.
    wet.target = dryGlide.target = -1.0f;
}

void EnvelopeFilter::displayText(int index, char* text)
{
    const float v = field(index);
    if (isCompressorText(index)) {
        compressor->getParameterDisplay(index - kFirstCompressor, text, v);
        return;
    }
    switch (index) {
    case kSensitivity: formatUnitText(text, "%.2f", RmsEnvelopeDetector::sensitivityOfKnob(v)); break;
    case kFilterGain: formatGainKnobDecibels(text, v); break;
    case kCutoff: {
        char number[kFixedDecimalsTextSize];
        formatFixedDecimals(number, 3, knobToCutoffHz(v) / 1000.0f);
        copyUnitText(text, number);
        std::strncat(text, " kHz", size_t(kEffectTextSize) - std::strlen(text) - 1);
        break;
    }
    default: formatUnitText(text, "%.2f", v); break;
    }
}

void EnvelopeFilter::getParameterName(int index, char* text)
{
    if (isCompressorText(index)) {
        compressor->getParameterName(index - kFirstCompressor, text);
        return;
    }
    copyUnitText(text, index >= 0 && index < 15 ? kNames[index] : "");
}

void EnvelopeFilter::getParameterLabel(int index, char* text)
{
    if (isCompressorText(index)) {
        compressor->getParameterLabel(index - kFirstCompressor, text);
        return;
    }
    text[0] = '\0';
}
