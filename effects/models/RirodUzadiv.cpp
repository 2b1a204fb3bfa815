/*
 * Renders a stereo modulated-delay effect from one mono line, summing the dry signal with filtered
 * delay taps and feeding one tap back into the line. Parameter changes are scaled and stored as
 * relaxed atomics; beginBlock turns some of them into delay lengths and LFO settings, and
 * renderChunk reads the others once per chunk. processSamples cuts a call into chunks, renders
 * each into stack buffers, then replaces or adds to the outputs. Later clears are requested
 * through flags, which beginBlock takes before rendering.
 */
#include "RirodUzadiv.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr int kParams = 13;

const char* const kNames[kParams] = {"Mix", "Rate ",    "Depth ", "MaxDelay  ", "LFO ",  "Poles ",  "",
                                     "",    "FeedBack", "Invert", "Phase",      "Tone", "Volume "};

// A host value as a law needs it: inside 0..1, NaN at 0.
float unit01(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }

// The line is the flanger's, one second at 44.1 kHz.
constexpr float kLine = static_cast<float>(Flanger::kLineLength);

} // namespace

float RirodUzadiv::Ramp::advance()
{
    // The step's sign must match the direction to the target, since each test catches an overshoot
    // on one side. From 0.9995 towards 1, a step of 0.001 gives 1.0005, which is pulled back to 1.
    if (current != target) {
        current += step;
        if ((step > 0.0f && current > target) || (step < 0.0f && current < target))
            current = target;
    }
    return current;
}

RirodUzadiv::RirodUzadiv() : Flanger(19)
{
    // The flanger's program values, then this unit's own starting points.
    const float start[kQuantities] = {1.0f, 0.195f, 1.0f, 1.0f, 0.04f, 50.0f, 0.05f, 1.0f, 1.0f, 1.0f, 0.5f};
    // The values follow the Quantity enum, where volume comes before tone. They bypass the scaling
    // in applyParameter, which is how the poles quantity can start at 50 although a parameter
    // later gives it 0..1.
    for (int q = 0; q < kQuantities; ++q)
        quantities_[q].store(start[q], std::memory_order_relaxed);
    for (SweepFilter& f : tone_)
        f.init();
    float defaults[RackUnit::kMaxPlaces] = {};
    for (int i = 0; i < kParams; ++i)
        defaults[i] = 0.5f;
    for (int p = 0; p < numPrograms; ++p)
        setFactoryProgram(p, "Init", defaults);
    for (int i = 0; i < kParams; ++i)
        storeField(i, 0.5f);
}

float RirodUzadiv::rateHz(float value)
{
    // The fourth power spreads the slow rates over most of the travel: 0.5 gives 15 * (0.0625 *
    // 0.9999 + 0.0001), about 0.94 Hz, while 1 gives 15 Hz. The 0.01 floor gives about 0.0015 Hz.
    const float r = std::max(0.01f, unit01(value));
    return 15.0f * (r * r * r * r * 0.9999f + 0.0001f);
}

float RirodUzadiv::softClip(float s)
{
    if (s > -1.2f && s < 1.2f)
        return s;
    // Above the knee the curve is a parabola with slope 1 at 1.2 and slope 0 at 2.0, so it joins
    // both straight parts without a corner. An input of 1.6 has d = 0.4 and gives 1.2 + 0.4 - 0.1
    // = 1.5; the sign is put back at the end.
    const float m = std::fabs(s);
    const float d = m - 1.2f;
    const float y = m > 2.0f ? 1.6f : 1.2f + d - 0.625f * d * d;
    return s < 0.0f ? -y : y;
}

// The switch point is a value of 0.01, so nearly the whole parameter range selects four taps; the
// clip in processSamples tests the raw field against 0.5 instead.
int RirodUzadiv::taps() const { return 50.0f * value(kPolesQ) > 0.5f ? 4 : 2; }

int RirodUzadiv::lfoWaveform() const
{
    // The limits fall at values of 0.0132 and 0.0264, so everything above, such as the default 0.5
    // (12.5 here), selects waveform 2.
    const float s = 25.0f * value(kLfoQ);
    return s < 0.33f ? 0 : (s < 0.66f ? 1 : 2);
}

float RirodUzadiv::maxDelayFraction() const
{
    return std::max(0.0001f, rate_.load(std::memory_order_relaxed) / 44100.0f * value(kMaxDelayQ));
}

void RirodUzadiv::setSampleRate(float rate)
{
    // The tone filters take the rate (and clear) at the next block start,
    // on the thread that runs them.
    rate_.store(rate, std::memory_order_relaxed);
    clearPending_.store(true, std::memory_order_release);
    Flanger::setSampleRate(rate);
}

void RirodUzadiv::reset()
{
    if (!initialised()) {
        // Builds the line and the LFO and applies the program, which holds
        // whatever was set before.
        setupOrClear(true);
        for (SweepFilter& f : tone_)
            f.setSampleRate(rate_.load(std::memory_order_relaxed));
        return;
    }
    // The tone filters and the line (this unit's taps read it whole) are
    // cleared at the next block start.
    lineClearPending_.store(true, std::memory_order_release);
    clearPending_.store(true, std::memory_order_release);
}

void RirodUzadiv::getParameterDisplay(int index, char* text, float value)
{
    if (index == 11 && value != FLT_MIN) {
        formatUnitText(text, "%.3f", value);
        return;
    }
    RackUnit::getParameterDisplay(index, text, value);
}

void RirodUzadiv::getParameterName(int index, char* text)
{
    copyUnitText(text, index >= 0 && index < kParams ? kNames[index] : "");
}

void RirodUzadiv::applyParameter(int index, float v)
{
    // The raw host value is kept beside the scaled one, because processSamples decides on the clip
    // from fields 5 and 8.
    storeField(index, v);
    const float x = unit01(v);
    switch (index) {
    case 0: setValue(kMixQ, x); break;
    case 1: setValue(kRateQ, std::max(0.01f, x)); break;
    case 2: setValue(kDepthQ, std::max(0.01f, 0.98f * x)); break;
    case 3: setValue(kMaxDelayQ, 0.95f * x + 0.05f); break;
    case 4: setValue(kLfoQ, x); break;
    case 5: setValue(kPolesQ, x); break;
    case 8: setValue(kFeedbackQ, std::clamp(x, 0.01f, 0.99f)); break;
    case 9: setValue(kInvertQ, x); break;
    case 10: setValue(kPhaseQ, x); break;
    case 11: setValue(kToneQ, x); break;
    case 12: setValue(kVolumeQ, x); break;
    default: break; // 6 and 7 are stored only
    }
}

void RirodUzadiv::displayText(int index, char* text)
{
    switch (index) {
    case 0: formatUnitText(text, "%.3f", value(kMixQ)); break;
    case 1: formatUnitText(text, "%.3f Hz", rateHz(value(kRateQ))); break;
    case 2: formatUnitText(text, "%.3f", value(kDepthQ)); break;
    case 3: formatUnitText(text, "%.3f", maxDelayFraction() / 10.0f); break;
    case 4: {
        static const char* const kShapes[3] = {"Sine", "Random", "Linear"};
        copyUnitText(text, kShapes[lfoWaveform()]);
        break;
    }
    case 5: formatInteger(taps(), text); break;
    case 8: formatUnitText(text, "%.3f", value(kFeedbackQ)); break;
    case 9: copyUnitText(text, value(kInvertQ) < 0.5f ? "off" : "on"); break;
    case 10: formatUnitText(text, "%.3f", value(kPhaseQ)); break;
    case 11: formatUnitText(text, "%.3f", value(kToneQ)); break;
    case 12: formatDecibels(text, value(kVolumeQ)); break;
    default: text[0] = '\0'; break;
    }
}

void RirodUzadiv::beginBlock()
{
    const float rate = rate_.load(std::memory_order_relaxed);
    if (clearPending_.exchange(false, std::memory_order_acquire))
        for (SweepFilter& f : tone_)
            f.setSampleRate(rate);
    if (lineClearPending_.exchange(false, std::memory_order_acquire))
        std::fill(lines_[0].get(), lines_[0].get() + bufferLength_, 0.0f);
    const float maxDelayValue = value(kMaxDelayQ);
    const float depth = value(kDepthQ);
    const float rateValue = value(kRateQ);
    const float lfoChoice = value(kLfoQ);
    if (lfoChoice != appliedLfo_) {
        appliedLfo_ = lfoChoice;
        switch (lfoWaveform()) {
        case 0: lfo_.setWaveform(0); break;
        case 1:
            lfo_.setWaveform(1);
            lfo_.setShapeValue(500.0f);
            lfo_.setLevelValue(0.5f);
            break;
        default: lfo_.setWaveform(2); break;
        }
    }
    if (rate == appliedRate_ && maxDelayValue == appliedMaxDelay_ && depth == appliedDepth_ &&
        rateValue == appliedRateValue_)
        return;
    if (rate != appliedRate_)
        lfo_.setSampleRate(rate);
    appliedRate_ = rate;
    appliedMaxDelay_ = maxDelayValue;
    appliedDepth_ = depth;
    appliedRateValue_ = rateValue;
    // At 44.1 kHz with a maximum delay value of 0.525, maxDelay_ is 0.02625 of the line, about
    // 1157.6 samples; depth 0.49 then gives a swing of about 283.6 around 578.8. Scaling by the
    // rate keeps the delay time the same at other rates, up to the cap.
    const float m = std::max(0.0001f, rate / 44100.0f * maxDelayValue);
    maxDelay_ = std::min(kLine - 1.0f, kLine * 0.05f * m);
    delayInt_ = std::max<int64_t>(2, static_cast<int64_t>(maxDelay_));
    depthSamples_ = maxDelay_ * depth * 0.5f;
    lfo_.setOffsetAmplitudeRate(maxDelay_ / 2.0f, depthSamples_, rateHz(rateValue));
    readIndex_ = writeIndex_ - delayInt_;
    if (readIndex_ < 0)
        readIndex_ += bufferLength_;
    // The offset glides from wherever it stands, even in the middle of an earlier glide, so a new
    // delay length does not make it jump.
    offsetSteps_ = kRampSamples;
    offsetStep_ = (maxDelay_ - offset_) / static_cast<float>(kRampSamples);
}

void RirodUzadiv::processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace)
{
    if (frames <= 0)
        return;
    const float* inL = inputs[0];
    const float* inR = inputs[1] ? inputs[1] : inputs[0];
    float* outL = outputs[0];
    float* outR = outputs[1] && outputs[1] != outputs[0] ? outputs[1] : nullptr;
    if (!initialised()) {
        // No line before the first reset: the input passes.
        for (int64_t i = 0; i < frames; ++i) {
            const float l = inL[i], r = inR[i];
            outL[i] = replace ? l : outL[i] + l;
            if (outR)
                outR[i] = replace ? r : outR[i] + r;
        }
        return;
    }
    beginBlock();
    float chunkL[128], chunkR[128];
    for (int64_t done = 0; done < frames;) {
        // Chunks end where the write or the read position wraps, and hold at
        // most 128 frames of the work buffers.
        int64_t w = writeIndex_;
        const int64_t n = takeChunk(std::min<int64_t>(frames - done, 128), bufferLength_, w, readIndex_);
        renderChunk(inL + done, inR + done, chunkL, chunkR, n);
        // renderChunk addresses the line from writeIndex_, so the advanced position is stored only
        // after the chunk is done.
        writeIndex_ = w;
        for (int64_t i = 0; i < n; ++i) {
            outL[done + i] = replace ? chunkL[i] : outL[done + i] + chunkL[i];
            if (outR)
                outR[done + i] = replace ? chunkR[i] : outR[done + i] + chunkR[i];
        }
        done += n;
    }
    if (field(5) > 0.5f && field(8) > 0.7f) {
        for (int64_t i = 0; i < frames; ++i) {
            outL[i] = softClip(outL[i]);
            if (outR)
                outR[i] = softClip(outR[i]);
        }
    }
}

void RirodUzadiv::renderChunk(const float* inL, const float* inR, float* outL, float* outR, int64_t n)
{
    const float tone = value(kToneQ);
    for (SweepFilter& f : tone_) {
        f.highStage.resetIfInvalid();
        f.lowStage.resetIfInvalid();
        f.setPosition(tone, 0.0f);
    }
    const int count = taps();
    const float volume = value(kVolumeQ);
    float wetGain, dryGain;
    mixGains(value(kMixQ), wetGain, dryGain);
    const float g = count == 4 ? volume * 0.65f : volume * 0.9f;
    dry_.target = dryGain * volume;
    wet_.target = wetGain * g;
    // The step is signed afresh for every chunk because a target may have moved; at 0.001 per
    // sample, a change of 1 takes about 1000 samples.
    dry_.step = dry_.target >= dry_.current ? 0.001f : -0.001f;
    wet_.step = wet_.target >= wet_.current ? 0.001f : -0.001f;
    const float fb = value(kInvertQ) > 0.5f ? -value(kFeedbackQ) : value(kFeedbackQ);
    const float phase = value(kPhaseQ);
    const float h = static_cast<float>(delayInt_) / 2.0f;
    const float d = depthSamples_;
    float* line = lines_[0].get();
    const int64_t length = bufferLength_;
    for (int64_t i = 0; i < n; ++i) {
        const float wetC = wet_.advance();
        const float dryC = dry_.advance();
        if (offsetSteps_ > 0) {
            --offsetSteps_;
            offset_ += offsetStep_;
        }
        const float o = offset_;
        const float f = lfo_.tick(1);
        // Phase moves the second tap from f (at 0) through the centre h (at 0.5) to the mirror
        // image of f (at 1): with h = 500, f = 700 and phase 1 it sits at 300.
        const float p = f + 2.0f * phase * (h - f);
        const float* at = line + writeIndex_ + i;
        float yL, yR, j;
        if (count == 2) {
            const float a = readDelayTap(at, line, length, f - o) * g;
            const float c = readDelayTap(at, line, length, p - o) * g;
            yL = wetC * a;
            yR = wetC * c;
            j = a;
        } else {
            const float q = (f - h) / 2.0f;
            const float t0 = readDelayTap(at, line, length, f - o);
            const float t1 = readDelayTap(at, line, length, p - o);
            const float t2 = readDelayTap(at, line, length, h + q - o);
            const float t3 = readDelayTap(at, line, length, h - q - o);
            // gg follows the LFO from 0 up to phase and crossfades the two half-swing taps in
            // opposite senses on the two sides; with h = 500, d = 200 and f = 600 it is 0.75 *
            // phase. The floor of 1 avoids dividing by zero at tiny depths.
            const float gg = phase * (f - h + d) / std::max(1.0f, 2.0f * d);
            yL = (t1 + gg * t2 + (1.0f - gg) * t3) * wetC;
            yR = (t0 + (1.0f - gg) * t2 + gg * t3) * wetC;
            j = t0;
        }
        const float xL = inL[i], xR = inR[i];
        outL[i] = dryC * xL + tone_[0].processSample(yL);
        outR[i] = dryC * xR + tone_[1].processSample(yR);
        // Adding and removing 1e-18 in single precision flushes the tiny
        // values a decaying feedback loop would otherwise leave.
        float v = (xL + xR) + j * fb;
        v = v + 1e-18f;
        v = v - 1e-18f;
        // The slot is written after this frame's taps have been read, and the chunk limits keep
        // the index inside the line.
        line[writeIndex_ + i] = v;
    }
}
