/*
 * Distorts blocks of 32 samples at four times the sample rate, so each channel works on 128
 * samples. Parameter changes arrive in apply, which mostly sets targets or redesigns filters;
 * process then glides toward those targets block by block. Each channel is upsampled, driven,
 * filtered, clipped with a moving bias, filtered again, mixed with its clean copy and decimated. A
 * change of type while running waits for a fade to silence the distorted part, and updateType then
 * loads the new type's settings. The work buffers are shared by both channels, which are therefore
 * processed one after the other.
 */
#include "DriveProcessor.h"

#include "ProcessorControls.h"
#include "SignalBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kHalfPi = 1.5707964f;

// Row order must match the case numbers in apply. Rows 4 and 10 are also read by updateLowpass and
// updateHighpass to turn a normalised value into a frequency.
const ParamEntry kParams[11] = {
    {{0, -12.0f, 18.0f}, "Drive", "dB"},
    {{2, 0.0f, 1.0f}, "Overdrive", nullptr},
    {{2, 0.0f, 9.0f}, "Dist Type", nullptr},
    {{0, 1.0f, 11.0f}, "Bias", nullptr},
    {{1, 6500.0f, 20000.0f}, "LPF Cutoff", nullptr},
    {{0, -15.0f, 15.0f}, "Level", "dB"},
    {{2, 0.0f, 1.0f}, "Output Damping", nullptr},
    {{0, 0.0f, 100.0f}, "Parallel", "%"},
    {{0, -36.0f, 0.0f}, "Meter calibration", "dB"},
    {{0, 0.0f, 24.0f}, "Fondo scala meter", "dB"},
    {{1, 30.0f, 4000.0f}, "HPF Cutoff", nullptr},
};

// Clipper knees of types 0 to 9.
const float kLowerKnee[DriveProcessor::kTypes] = {-0.125f, -0.25f, -0.3f,   -0.2f,  -0.2f,
                                                  -0.2f,   -0.35f, -0.35f, -0.125f, -0.275f};
// Both knee tables stay strictly inside +-0.5, so the spans clip divides by are never zero.
const float kUpperKnee[DriveProcessor::kTypes] = {0.225f, 0.225f, 0.3f,   0.225f, 0.225f,
                                                  0.225f, 0.225f, 0.225f, 0.175f, 0.225f};

// Per type: bias target = biasScale b + biasOffset, sag E = sagScale (1 - b),
// fold F = foldScale b + foldOffset, makeup K, and the tone peak (0 dB: flat).
struct TypeSettings {
    float biasScale, biasOffset, sagScale, foldScale, foldOffset, makeup;
    // When toneDb is 0 designTone sets a flat section, so the zero frequency and Q of those rows
    // are not used.
    float toneDb, toneHz, toneQ;
};

const TypeSettings kTypeSettings[DriveProcessor::kTypes] = {
    {0.5f, 0.15f, 0.6f, 0.0f, 0.0f, 1.2f, 0.0f, 0.0f, 0.0f},
    {0.5f, 0.3f, 0.35f, 0.01f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
    {0.6f, 0.15f, 0.1f, 1.1f, 0.01f, 5.841f, 0.0f, 0.0f, 0.0f},
    {0.6f, 0.2f, 0.35f, 0.01f, 0.0f, 0.9f, 3.0f, 250.0f, 1.5f},
    {0.6f, 0.2f, 0.35f, 0.01f, 0.0f, 0.9f, 3.0f, 450.0f, 1.2f},
    {0.6f, 0.2f, 0.4f, 0.01f, 0.0f, 0.9f, 3.0f, 800.0f, 1.0f},
    {0.6f, 0.2f, 0.4f, 0.01f, 0.0f, 0.9f, 4.0f, 2000.0f, 0.8f},
    {0.6f, 0.2f, 0.4f, 0.01f, 0.0f, 0.9f, 4.0f, 4000.0f, 0.65f},
    {0.5f, 0.15f, 0.6f, 0.0f, 0.0f, 0.4f, 10.0f, 632.0f, 0.075f},
    {0.6f, 0.15f, 0.1f, 1.1f, 0.01f, 1.0f, 0.0f, 0.0f, 0.0f},
};

// Values under 0.0001 (-80 dB) give -10000, which keeps zero away from the logarithm; 0.5 gives
// about -6 dB.
float meterDecibels(float v) { return v < 1e-4f ? -10000.0f : 20.0f * std::log10(v); }

} // namespace

// Columns run from lowest to highest bias. updateType divides by the first column, so it must not
// be zero.
const float DriveProcessor::kGainTable[kTypes][kBiasSteps] = {
    {22.3f, 16.9f, 13.0f, 11.2f, 9.7f, 8.4f, 7.5f, 4.6f, 2.65f, 1.57f, 0.9f},
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},
    {3.612f, 1.302f, 0.875f, 0.6125f, 0.4375f, 0.35f, 0.21f, 0.1575f, 0.0875f, 0.0455f, 0.0175f},
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},
    {72.8f, 31.0f, 17.8f, 14.4f, 11.4f, 9.5f, 7.8f, 3.3f, 1.8f, 1.0f, 0.64f},
    {51.6f, 18.6f, 12.5f, 8.75f, 6.25f, 5.0f, 3.0f, 2.25f, 1.25f, 0.65f, 0.25f},
};

// These entries become the target of base_, which process divides by, so they must stay above
// zero.
const float DriveProcessor::kLevelTable[kTypes][kBiasSteps] = {
    {65.0f, 64.5f, 63.5f, 63.0f, 62.0f, 61.5f, 61.0f, 57.0f, 52.0f, 46.5f, 44.5f},
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},
    {9.1f, 6.16f, 4.48f, 3.92f, 3.36f, 2.8f, 2.38f, 1.722f, 1.358f, 0.98f, 0.77f},
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},
    {94.0f, 92.0f, 89.0f, 88.0f, 86.0f, 85.0f, 84.0f, 77.0f, 69.0f, 62.0f, 58.0f},
    {65.0f, 44.0f, 32.0f, 28.0f, 24.0f, 20.0f, 17.0f, 7.3f, 2.7f, 1.0f, 0.5f},
};

DriveProcessor::DriveProcessor() : TableDspProcessor(kParams, 11, 0, 0)
{
    upsampled_ = static_cast<float*>(alignedAlloc(128 * sizeof(float), 16));
    work_ = static_cast<float*>(alignedAlloc(128 * sizeof(float), 16));
    std::memset(upsampled_, 0, 128 * sizeof(float));
    std::memset(work_, 0, 128 * sizeof(float));
    meter_.setMode(0);
    // Needs a value before setup, because updateHighpass designs its filter from the current one.
    highpass_.current = highpass_.target = 0.0f;
    // setup computes the targets and reset then copies them into the current values, so reset has
    // to come second.
    setup(2, 2, 44100.0f);
    reset();
}

DriveProcessor::~DriveProcessor()
{
    alignedFree(upsampled_);
    alignedFree(work_);
}

int DriveProcessor::describe(ProcessorInfo& info)
{
    TableDspProcessor::describe(info);
    info.latency = 4;
    return 1;
}

void DriveProcessor::setup(int numInputs, int numOutputs, float sampleRate)
{
    // channels_ has two entries, so the counts are held to 1 or 2.
    inputs_ = std::clamp(numInputs, 1, 2);
    outputs_ = std::clamp(numOutputs, 1, 2);
    sampleRate_ = sampleRate;
    const float oversampled = 4.0f * sampleRate;
    for (Channel& ch : channels_) {
        // The filters run on oversampled data, so they get the fourfold rate, and they get it
        // before the design calls below.
        ch.highpass15.sampleRate = oversampled;
        ch.highpass15.setHighpass(15.0f);
        ch.tone.sampleRate = ch.highpassSection.sampleRate = ch.lowpassSection.sampleRate = oversampled;
    }
    updateLowpass();
    updateHighpass();
    updateType();
    meter_.setSampleRate(sampleRate);
}

void DriveProcessor::reset()
{
    // Until the next process call, a change of type takes effect at once, without a fade.
    firstBlock_ = true;
    for (Smoothed* s : {&bias_, &level_, &damping_, &base_, &parallel_})
        s->current = s->target;
    highpass_.current = highpass_.target;
    highpass_.active = false;
    // The filter follows the current value, which has just jumped to its target, so it is designed
    // again.
    updateHighpass();
    for (Channel& ch : channels_) {
        ch.upsampler = Upsampler4xCubic();
        ch.decimator.reset();
        clearState(ch.highpass15);
        clearState(ch.tone);
        clearState(ch.highpassSection);
        clearState(ch.lowpassSection);
        ch.sag = 0.000001f;
    }
    meter_.reset();
    fadeState_ = 0;
    fade_ = 1.0f;
}

// Scaling by 9.9 and capping i at 9 keeps i + 1 inside the 11 columns. A bias of 0.5 gives 4.95,
// so i = 4 and r = 0.95; a bias of 1 gives i = 9 and r = 0.9.
void DriveProcessor::biasStep(float bias, int& i, float& r)
{
    const float n = 9.9f * std::clamp(bias, 0.0f, 1.0f);
    i = std::min(static_cast<int>(n), kBiasSteps - 2);
    r = n - static_cast<float>(i);
}

void DriveProcessor::updateType()
{
    const int c = type_;
    const float b = biasValue_;
    int i;
    float r;
    biasStep(b, i, r);
    const float g1 = kGainTable[c][i] * (1.0f - r) + kGainTable[c][i + 1] * r;
    // The exponent 0.7 makes the drive fall less steeply with bias than the table does; at bias 0
    // the ratio is 1 and h is 1.
    const float h = std::pow(g1 / kGainTable[c][0], 0.7f);
    base_.target = kLevelTable[c][i] * (1.0f - r) + kLevelTable[c][i + 1] * r;
    // For type 0 at bias 0, 0 dB and no overdrive this is 8.8 * 22.3 * 0.22387213 * 0.4, about
    // 17.6. With a base of 65 the clipper's input gain settles near 0.27.
    drive_.target = decibelsToGain(driveDb_) * (overdrive_ ? 160.0f : 8.8f) * h * kGainTable[c][0] * 0.22387213f * 0.4f;
    // Knees, sag, fold and makeup switch at once, while drive, base and bias glide to their
    // targets.
    upperKnee_ = kUpperKnee[c];
    lowerKnee_ = kLowerKnee[c];
    const TypeSettings& s = kTypeSettings[c];
    const float d = 1.0f - b;
    bias_.target = s.biasScale * b + s.biasOffset;
    sagAmount_ = s.sagScale * d;
    foldAmount_ = s.foldScale * b + s.foldOffset;
    makeup_ = s.makeup;
    designTone();
}

void DriveProcessor::designTone()
{
    const TypeSettings& s = kTypeSettings[type_];
    for (Channel& ch : channels_) {
        if (s.toneDb == 0.0f)
            ch.tone.setFlat();
        else
            ch.tone.setPeak(s.toneDb, s.toneHz, s.toneQ);
    }
}

// Cuts with a negative peak that deepens as the frequency drops: v = 0.5 gives -7.5 dB, v = 0
// gives -15 dB. From 0.99 up the section is flat.
void DriveProcessor::updateLowpass()
{
    const float v = lowpassValue_;
    for (Channel& ch : channels_) {
        if (v < 0.99f)
            ch.lowpassSection.setPeak((1.0f - v) * -15.0f, kParams[4].range.toValue(v), 2.0f);
        else
            ch.lowpassSection.setFlat();
    }
}

// Designs from the gliding value, not the target, so it has to run again whenever the glide moves.
// The added gain grows with the setting, 4.5 dB at 0.5. Near zero a fixed first-order section
// takes over, with 30 Hz given in radians per second.
void DriveProcessor::updateHighpass()
{
    const float a = highpass_.current;
    for (Channel& ch : channels_) {
        if (a > 0.01f) {
            ch.highpassSection.setHighpass(kParams[10].range.toValue(a), 1.8f);
            ch.highpassSection.applyGainDb(9.0f * a);
        } else {
            ch.highpassSection.setAnalogFirstOrder(1.0f, 0.0f, 1.0f, 6.2831855f * 30.0f);
        }
    }
}

// Linear between the knees, then a quarter sine that leaves the knee with slope 1 and flattens at
// the limit, so the curve has no corner. With t = 0.225 the span is 0.275: x = 0.4 gives about
// 0.388, and 0.5 is reached at x = 0.657.
float DriveProcessor::clip(float x, float t, float u)
{
    if (x > t) {
        const float span = 0.5f - t;
        return x < t + span * kHalfPi ? t + span * std::sin((x - t) / span) : 0.5f;
    }
    if (x < u) {
        // The span is negative here, as is x - u, so the sine's argument is positive and the upper
        // curve is mirrored.
        const float span = -0.5f - u;
        return x > u + span * kHalfPi ? u + span * std::sin((x - u) / span) : -0.5f;
    }
    return x;
}

void DriveProcessor::apply(int index, float v, float n)
{
    switch (index) {
    case 0:
        driveDb_ = v;
        updateType();
        break;
    case 1:
        overdrive_ = v >= 0.5f;
        updateType();
        break;
    case 2:
        pendingType_ = std::clamp(static_cast<int>(v), 0, kTypes - 1);
        if (firstBlock_) {
            type_ = pendingType_;
            updateType();
        } else if (pendingType_ != type_ || fadeState_ != 0) {
            // A choice made during a fade restarts the fade-out from the present gain, and the
            // latest pending type wins.
            fadeState_ = 1;
        }
        break;
    case 3:
        // The tables are read with the normalised 0 to 1 value, not the displayed 1 to 11.
        biasValue_ = n;
        updateType();
        break;
    case 4:
        lowpassValue_ = n;
        updateLowpass();
        break;
    case 5: level_.target = decibelsToGain(v); break;
    case 6: damping_.target = v > 0.5f ? 0.1f : 1.0f; break;
    case 7: parallel_.target = n; break;
    case 8: meter_.setThresholdDb(v); break;
    case 9: meter_.setCeilingDb(v); break;
    case 10:
        highpass_.target = n;
        highpass_.active = highpass_.current != n;
        break;
    default: break;
    }
}

void DriveProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    firstBlock_ = false;
    // Bias before and after this block's step; the clipper loop ramps from p to q so the offset
    // does not jump between blocks.
    const float p = bias_.current;
    bias_.step(0.04f);
    const float q = bias_.current;
    base_.step(0.04f);
    if (highpass_.step())
        updateHighpass();

    // The inactive path still goes through the upsampler and decimator, which keeps its delay
    // equal to the active path's and their histories current.
    if (!active) {
        meter_.decayBlock();
        for (int c = 0; c < inputs_; ++c) {
            Channel& ch = channels_[c];
            ch.upsampler.process(upsampled_, inputs[c].data);
            ch.decimator.downsample64(outputs[c].data, upsampled_);
        }
        if (inputs_ < outputs_)
            blockCopy(outputs[1], outputs[0]);
        return;
    }

    if (fadeState_ == 1) {
        // Fades out over 20 ms: at 44100 Hz each block takes off about 0.036, so 28 blocks reach
        // zero.
        fade_ -= 32.0f / (0.02f * sampleRate_);
        if (fade_ <= 0.0f) {
            fade_ = 0.0f;
            fadeState_ = 2;
            // The type changes only at zero gain, which hides the jump in knees and makeup. The
            // return takes longer, 0.3 seconds.
            type_ = pendingType_;
            updateType();
        }
    } else if (fadeState_ == 2) {
        fade_ += 32.0f / (0.3f * sampleRate_);
        if (fade_ >= 1.0f) {
            fade_ = 1.0f;
            fadeState_ = 0;
        }
    }
    for (Smoothed* s : {&drive_, &damping_, &level_, &parallel_})
        s->step(0.08f);

    const float fade2 = fade_ * fade_;
    // The squared fade is applied both before and after the clipper. The clean part of the mix is
    // not faded.
    const float m = drive_.current * fade2 / base_.current;
    alignas(16) float metered[32];
    if (inputs_ == 1) {
        blockScaleTo(metered, inputs[0].data, m);
    } else {
        // Averaging magnitudes keeps channels of opposite phase from cancelling: 0.5 and -0.5 read
        // as 0.5 times the drive.
        for (int i = 0; i < 32; ++i)
            metered[i] = (std::fabs(inputs[0].data[i]) + std::fabs(inputs[1].data[i])) * 0.5f * m;
    }
    meter_.processBlock(metered);

    // m divides by the base and w multiplies by its 0.7th power, giving back part of that level.
    // Including the parallel amount here makes the final mix a crossfade with dry.
    const float w = level_.current * std::pow(base_.current, 0.7f) * fade2 * makeup_ * damping_.current *
                    (overdrive_ ? 0.05f : 0.08f) * parallel_.current;
    const float dry = 1.0f - parallel_.current;
    const float t = upperKnee_, u = lowerKnee_;
    // The input at which the lower sine reaches -0.5; for u = -0.3 it is about -0.614. Anything
    // below it is folded back.
    const float foldPoint = u + (-0.5f - u) * kHalfPi;
    const float biasStep = (q - p) / 128.0f;
    for (int c = 0; c < inputs_; ++c) {
        Channel& ch = channels_[c];
        float* U = upsampled_;
        float* P = work_;
        ch.upsampler.process(U, inputs[c].data);
        // U is left untouched because the clean part of the mix is taken from it after the
        // clipping.
        for (int j = 0; j < 128; ++j)
            P[j] = U[j] * m;
        // Four calls cover the 128 samples, each section carrying its state from one group of 32
        // to the next.
        for (int k = 0; k < 4; ++k) {
            ch.highpass15.processInPlace(P + 32 * k);
            ch.tone.processInPlace(P + 32 * k);
        }
        float sag = ch.sag;
        for (int j = 0; j < 128; ++j) {
            const float x = P[j] + p + static_cast<float>(j) * biasStep + sag;
            const float y = clip(x, t, u);
            const float fold = x < foldPoint ? foldPoint - x : 0.0f;
            // Only clipping on the negative side makes y - x positive, so it alone charges the
            // sag, which raises the bias of later samples and decays by 0.9994 per oversampled
            // sample. At sagAmount_ 0.6, x = -1 with y = -0.5 adds 0.006.
            sag = std::max(0.0f, y - x) * 0.02f * sagAmount_ + sag * 0.9994f;
            // With a fold point of -0.614 and an amount of 0.56, x = -1 returns from -0.5 to about
            // -0.284. The sag above uses y before this folding.
            P[j] = y + fold * foldAmount_;
        }
        // The floor keeps the decaying value from shrinking into denormal numbers during silence.
        ch.sag = std::max(sag, 0.000001f);
        for (int k = 0; k < 4; ++k) {
            ch.highpassSection.processInPlace(P + 32 * k);
            ch.lowpassSection.processInPlace(P + 32 * k);
        }
        for (int j = 0; j < 128; ++j)
            P[j] = U[j] * dry + P[j] * w;
        ch.decimator.downsample64(outputs[c].data, P);
    }
    // With one input and two outputs, the second output repeats the first.
    if (inputs_ < outputs_)
        blockCopy(outputs[1], outputs[0]);
}

float DriveProcessor::getMeter(int index) { return index == 0 ? meterDecibels(meter_.output) : 0.0f; }

// Converts samples to milliseconds for the meter: 441 samples at 44100 Hz are 10 ms.
void DriveProcessor::idle(int sampleCount) { meter_.decay(1000.0f * static_cast<float>(sampleCount) / sampleRate_); }
