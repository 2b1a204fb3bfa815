/*
 * Turns control settings and 32-sample blocks into compressed audio for two compressor models that
 * share one frame. A control change arrives in apply, which writes targets that later blocks glide
 * to, or recomputes coefficients at once. In process, route picks the stereo or the mid/side path,
 * gives the stages a signal and a detector, and blends their output with the dry input. Both
 * models work by feedback: the gain they have reached also scales what their detector hears. Setup
 * must run again when the sample rate or channel count changes, since coefficients depend on both
 * the circuit values and the rate.
 */
#include "CompressorModels.h"

#include "ProcessorControls.h"
#include "SignalBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Two resistances in parallel; the sum must not be zero, which update guarantees by keeping its
// control resistances off their end stops.
double parallelOf(double x, double y) { return x * y / (x + y); }

// The per-block control smoother of the stages.
inline void smooth(float& x, float target)
{
    // Called once per block, so the glide is counted in blocks: each call covers 8% of the
    // remaining distance, and a step from 1 to 0 leaves 0.92 after the first block.
    x += (target - x) * 0.08f;
    // A fade toward zero would otherwise shrink forever through ever smaller values; here it ends
    // at exact zero.
    if (std::fabs(x) < 1e-6f)
        x = 0.0f;
}

// Levels under 1e-4, which is -80 dB, read as -10000, so silence never reaches the logarithm.
float meterDecibels(float v) { return v < 1e-4f ? -10000.0f : 20.0f * std::log10(v); }

// Ratio offset c and slope b of model A's ratio steps 1 to 4; other steps
// take the first row.
const float kRatioOffset[5] = {-0.32f, -0.38f, -0.41f, -0.48f, -0.53f};
// In decibels these slopes are 0, 6, 10, 14 and 21. The negative offset acts as the threshold:
// with the first row a detector level must pass 0.32 before the envelope can charge.
const float kRatioSlope[5] = {1.0f, 1.9952624f, 3.1622777f, 5.0118723f, 11.220184f};

// The row order is the index that CompressorModelA::apply switches on: five controls for the
// stereo and mid stages, the same five for the side stage, then the shared ones. The solo rows
// must stay last, because describe declares just the first 14.
const ParamEntry kModelAParams[16] = {
    {{3, -48.0f, 0.0f}, "Input", "dB"},
    {{3, -36.0f, 12.0f}, "Output", "dB"},
    {{0, 0.0f, 7.0f}, "Attack", nullptr},
    {{0, 0.0f, 7.0f}, "Release", nullptr},
    {{2, 0.0f, 4.0f}, "Ratio", nullptr},
    {{0, -48.0f, 0.0f}, "Side Input", "dB"},
    {{0, -36.0f, 12.0f}, "Side Output", "dB"},
    {{0, 0.0f, 7.0f}, "Side Attack", nullptr},
    {{0, 0.0f, 7.0f}, "Side Release", nullptr},
    {{2, 0.0f, 4.0f}, "Side Ratio", nullptr},
    {{2, 0.0f, 1.0f}, "Mode", nullptr},
    {{0, 0.0f, 100.0f}, "Parallel", "%"},
    {{0, -36.0f, 0.0f}, "Meter calibration", "dB"},
    {{0, 0.0f, 24.0f}, "Fondo scala meter", "dB"},
    {{2, 0.0f, 1.0f}, "Mid Solo", nullptr},
    {{2, 0.0f, 1.0f}, "Side Solo", nullptr},
};

// CompressorModelB::apply takes index % 5 for the first ten rows, so the side group must repeat
// the order of the first group. The threshold range runs downward: normalised 0 is 15 dB and 1 is
// -15 dB.
const ParamEntry kModelBParams[20] = {
    {{0, 15.0f, -15.0f}, "Threshold", "dB"},
    {{0, 0.0f, 1.0f}, "Attack", nullptr},
    {{0, 0.0f, 1.0f}, "Ratio", nullptr},
    {{0, 0.0f, 1.0f}, "Release", nullptr},
    {{0, -15.0f, 15.0f}, "Make-up", "dB"},
    {{0, 15.0f, -15.0f}, "Side Threshold", "dB"},
    {{0, 0.0f, 1.0f}, "Side Attack", nullptr},
    {{0, 0.0f, 1.0f}, "Side Ratio", nullptr},
    {{0, 0.0f, 1.0f}, "Side Release", nullptr},
    {{0, -15.0f, 15.0f}, "Side Make-up", "dB"},
    {{0, -15.0f, 15.0f}, "Gain", "dB"},
    {{2, 0.0f, 1.0f}, "Mode", nullptr},
    {{0, 0.0f, 480.0f}, "Sidechain", "Hz"},
    {{0, 0.0f, 100.0f}, "Parallel", "%"},
    {{0, -15.0f, 15.0f}, "Output", "dB"},
    {{0, -36.0f, 0.0f}, "Meter calibration", "dB"},
    {{0, 0.0f, 24.0f}, "Fondo scala meter", "dB"},
    {{0, -24.0f, 0.0f}, "Fondo scala gain reduction", "dB"},
    {{2, 0.0f, 1.0f}, "Mid Solo", nullptr},
    {{2, 0.0f, 1.0f}, "Side Solo", nullptr},
};

} // namespace

// Copies the main channels alone; side-chain inputs have no output of their own.
void CompressorModelBase::passThrough(SignalBlock* outputs, SignalBlock* inputs)
{
    for (int c = 0; c < channels_; ++c)
        blockCopy(outputs[c], inputs[c]);
}

// Expects the main channels first in inputs and the side-chain channels straight after them.
void CompressorModelBase::route(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount, float wet,
                                float splitSide, float mixedSide)
{
    const int n = channels_;
    const float dry = 1.0f - parallel_;
    if (!midSide()) {
        meters_[0].processBlock(inputs[0].data);
        meters_[1].processBlock(inputs[n - 1].data);
        // In mono both entries point at the same buffer. That is harmless because the stage
        // handles only as many channels as it was set up for.
        float* io[2] = {outputs[0].data, outputs[n - 1].data};
        const float* det[2] = {inputs[0].data, inputs[n - 1].data};
        for (int c = 0; c < n; ++c) {
            std::memcpy(io[c], inputs[c].data, sizeof(float) * 32);
            // A single side-chain channel feeds both detectors. With two main channels, a count of
            // 1 gives inputs[2] twice and a count of 2 gives inputs[2] and inputs[3].
            if (sideChainCount > 0)
                det[c] = inputs[n + std::min(c, sideChainCount - 1)].data;
        }
        stageAt(0).process(io, det);
        // The dry part is read after the stage has overwritten the outputs, so inputs and outputs
        // must not share storage in this mode.
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < 32; ++i)
                io[c][i] = wet * io[c][i] + dry * inputs[c].data[i];
        meters_[2].processBlock(io[0]);
        meters_[3].processBlock(io[n - 1]);
        return;
    }
    const float* l = inputs[0].data;
    const float* r = inputs[1].data;
    // Model A halves the difference here, while model B keeps it whole and halves it after its
    // stage. For l = 0.8 and r = 0.2 the mid is 0.5, and the side stage gets 0.3 in model A but
    // 0.6 in model B; both return to 0.3 before decoding.
    for (int i = 0; i < 32; ++i) {
        dryMid_[i] = mid_[i] = (l[i] + r[i]) * 0.5f;
        drySide_[i] = side_[i] = (l[i] - r[i]) * splitSide;
    }
    meters_[0].processBlock(mid_);
    meters_[1].processBlock(side_);
    // The detectors default to the untouched copies, since the stages overwrite mid_ and side_
    // while they still read the detector.
    const float* detMid = dryMid_;
    const float* detSide = drySide_;
    // One side-chain channel drives both stages as it is; two are encoded to mid and side in the
    // same way as the programme signal.
    if (sideChainCount == 1) {
        detMid = detSide = inputs[2].data;
    } else if (sideChainCount >= 2) {
        for (int i = 0; i < 32; ++i) {
            detectMid_[i] = (inputs[2].data[i] + inputs[3].data[i]) * 0.5f;
            detectSide_[i] = (inputs[2].data[i] - inputs[3].data[i]) * splitSide;
        }
        detMid = detectMid_;
        detSide = detectSide_;
    }
    float* m[1] = {mid_};
    float* s[1] = {side_};
    stageAt(1).process(m, &detMid);
    stageAt(2).process(s, &detSide);
    for (int i = 0; i < 32; ++i) {
        mid_[i] = wet * mid_[i] + dry * dryMid_[i];
        side_[i] = (wet * side_[i] + dry * drySide_[i]) * mixedSide;
    }
    meters_[2].processBlock(mid_);
    meters_[3].processBlock(side_);
    // Sum and difference undo the encoding: mid 0.5 and side 0.3 give back 0.8 and 0.2.
    for (int i = 0; i < 32; ++i) {
        outputs[0].data[i] = mid_[i] + side_[i];
        outputs[1].data[i] = mid_[i] - side_[i];
    }
}

// --- model A's stage --------------------------------------------------------------

CompressorStageA::CompressorStageA()
{
    shaper.setCurve(1, 1.3f, -1.3f, 0.75f, -0.75f);
}

void CompressorStageA::setup(int channelCount, float rate)
{
    channels = std::clamp(channelCount, 1, 2);
    sampleRate = rate;
    for (int c = 0; c < 2; ++c) {
        highpassIn[c].sampleRate = lowpass[c].sampleRate = highpassOut[c].sampleRate = rate;
        highpassIn[c].setHighpass(7.23f);
        // Above a third of the rate the low-pass has nothing left to shape.
        lowpass[c].setLowpass(std::min(15000.0f, rate * 0.45f));
        highpassOut[c].setHighpass(7.23f);
    }
    update();
}

// Must run after any change of a position, the ratio step or the sample rate, as process uses only
// the derived values.
void CompressorStageA::update()
{
    // An exponential taper that maps 0 to 0 and 1 to 1 but puts the middle at about 0.15, which
    // gives the short times more of the control's travel.
    const double pa = (std::pow(30.0, attackPosition) - 1.0) / 29.0;
    const double pr = (std::pow(30.0, releasePosition) - 1.0) / 29.0;
    // The 0.98 and 0.01 keep the resistance between 1% and 99% of its track, so neither part of it
    // reaches zero. At position 0 the attack part is 250 ohms, and the total below comes to about
    // 1391.
    const double ra = (0.98 * pa + 0.01) * 25000.0;
    const double rr = (0.98 * pr + 0.01) * 5e6;
    const double rAttack = ra + 680.0 + parallelOf(25000.0 - ra, 470.0);
    const double rRelease = rr + parallelOf(5e6 - rr, 270000.0);
    const double capacitance = ratioStep == 4 ? 0.165e-6 : 0.22e-6;
    // The factor 2 is there because process calls follow twice per sample. Position 0 at 44100 Hz
    // with 0.22e-6 gives about 0.037 per call.
    attackCoef = 1.0 / (2.0 * sampleRate * capacitance * rAttack);
    releaseCoef = 1.0 / (2.0 * sampleRate * capacitance * rRelease);
    const int row = ratioStep >= 1 && ratioStep <= 4 ? ratioStep : 0;
    offset = kRatioOffset[row];
    slope = kRatioSlope[row];
}

// Puts the smoothed gains straight on their targets, so the first block after a reset does not
// fade in. Control positions and coefficients are kept.
void CompressorStageA::reset()
{
    envelope = 0.0;
    previousDetector[0] = previousDetector[1] = 0.0f;
    drive = driveTarget;
    outputGain = outputTarget * soloFactor;
    gainMeter = 1.0f;
    for (int c = 0; c < 2; ++c) {
        clearState(highpassIn[c]);
        clearState(lowpass[c]);
        clearState(highpassOut[c]);
    }
}

// Charges the envelope only while the level is above it and discharges it in either case, so a
// steady level settles a little below itself. Levels made negative by the ratio offset just let it
// decay.
inline void CompressorStageA::follow(double level)
{
    double d = envelope;
    if (level > d)
        d += (level - d) * attackCoef - d * releaseCoef;
    else
        d -= d * releaseCoef;
    envelope = d;
}

void CompressorStageA::process(float* const* io, const float* const* detector)
{
    smooth(drive, driveTarget);
    const double x = drive;
    // Both channels share one envelope driven by their average, so they get the same gain and the
    // stereo image stays put.
    const double share = channels == 2 ? 0.5 : 1.0;
    for (int i = 0; i < 32; ++i) {
        // An envelope of 0.1 gives 1 / (100 * 0.01 + 1) = 0.5, about 6 dB of reduction.
        const double g = gainOf(envelope);
        double sum = 0.0;
        // The first half step listens to the midpoint between the previous and the current
        // detector sample, scaled by the gain reached so far.
        for (int c = 0; c < channels; ++c)
            sum += std::fabs((previousDetector[c] + detector[c][i]) * 0.5 * g * x);
        follow((sum * share + offset) * slope);
        const double g2 = gainOf(envelope) * x;
        double second = 0.0;
        for (int c = 0; c < channels; ++c) {
            const float y = static_cast<float>(io[c][i] * g2);
            io[c][i] = y;
            second += std::fabs(y);
        }
        // The second half step listens to the stage's own output, even when a side-chain signal
        // feeds the first.
        follow((second * share + offset) * slope);
        for (int c = 0; c < channels; ++c)
            previousDetector[c] = detector[c][i];
    }
    // Higher rates have shorter blocks, so the smaller step keeps the meter's speed roughly the
    // same in time.
    const float towards = sampleRate < 49000.0f ? 0.02f : 0.01f;
    gainMeter += (static_cast<float>(gainOf(envelope)) - gainMeter) * towards;

    // The solo factor is part of the target, so switching solo fades the stage over several blocks
    // instead of cutting it.
    smooth(outputGain, outputTarget * soloFactor);
    for (int c = 0; c < channels; ++c) {
        float* y = io[c];
        blockScale(y, outputGain);
        highpassIn[c].processInPlace(y);
        lowpass[c].processInPlace(y);
        shaper.process(y, 32);
        // The squared term lifts both half waves: 0.4 becomes 0.44 and -0.4 becomes -0.36. This
        // adds even harmonics and also a constant offset, which the high-pass after it removes.
        for (int i = 0; i < 32; ++i)
            y[i] += 0.25f * y[i] * y[i];
        highpassOut[c].processInPlace(y);
    }
}

// --- model B's stage --------------------------------------------------------------

CompressorStageB::CompressorStageB()
{
    setAttack(0.0f);
    setRatio(0.0f);
    setRelease(0.0f);
    // The setters above were needed for the shaper curves; these starting values then replace the
    // resistances and ratio factor they derived. The coefficients follow when setup calls
    // updateCoefficients.
    attackResistance = 17553.0;
    releaseResistance = 482425.0;
    ratioFactor = 13.986f;
    setThreshold(0.0f);
}

void CompressorStageB::setup(int channelCount, float rate)
{
    channels = std::clamp(channelCount, 1, 2);
    sampleRate = rate;
    cvLowpass.sampleRate = rate;
    cvLowpass.setLowpass(std::min(15000.0f, rate * 0.45f));
    // The stored frequency is applied again because the filter coefficients depend on the new
    // rate.
    setSidechain(sidechainHz);
    updateCoefficients();
}

void CompressorStageB::setThreshold(float n)
{
    // Adds a fixed part to the detector's gain exponent. It runs from about 0.229 at n = 0, or 38
    // dB less detector gain, to -0.007 at n = 1, or about 1 dB more. n must not exceed 1, as the
    // power of a negative base is not a number.
    t = static_cast<float>((std::pow(1.0 - n, 1.1) * 12.37 - 0.37) * 0.25454545 * 0.075);
}

void CompressorStageB::setAttack(float n)
{
    static const float kBase[5] = {820.0f, 2700.0f, 8200.0f, 27000.0f, 82000.0f};
    static const float kSpan[5] = {1880.0f, 5500.0f, 18800.0f, 55000.0f, 188000.0f};
    static const float kY0[5] = {0.6f, 0.55f, 0.49f, 0.43f, 0.37f};
    static const float kSlope[5] = {0.05f, 0.06f, 0.06f, 0.06f, 0.06f};
    attackPosition = n;
    // The factor just under 5 keeps n = 1 inside the last segment. Each segment ends where the
    // next begins, for example 820 + 1880 = 2700, so resistance and curve move without jumps.
    const float x = 4.995f * n;
    const int step = std::clamp(static_cast<int>(x), 0, 4);
    const float f = x - static_cast<float>(step);
    attackResistance = kBase[step] + kSpan[step] * f;
    const float y = kY0[step] - f * kSlope[step] - 0.3f;
    shaper2.setCurve(3, 2.0f * y, 0.0f, y, 0.0f);
    updateCoefficients();
}

void CompressorStageB::setRatio(float n)
{
    ratioPosition = n;
    // Two segments that meet near the middle: the first ends at e = 0.07 and factor 14, where the
    // second starts. Full travel reaches about 0.19 and 44.
    const float x = 1.998f * n;
    const int step = static_cast<int>(x);
    const float f = x - static_cast<float>(step);
    float e;
    if (step == 1) {
        e = 0.12f * f + 0.07f;
        ratioFactor = 30.0f * f * f + 14.0f;
    } else {
        e = 0.0035f * std::pow(20.0f, f);
        ratioFactor = 7.0f * f * f + 7.0f;
    }
    shaper1.setCurve(3, e, 0.0f, 0.6f * e, 0.0f);
}

void CompressorStageB::setRelease(float n)
{
    releasePosition = n;
    const float x = 1.155f * n;
    // The first three segments span n from 0 to about 0.866; beyond that step becomes 3, x reaches
    // 1 and the automatic release takes over with a fixed resistance.
    const float y = 3.0f * x;
    const int step = static_cast<int>(y);
    const float f = y - static_cast<float>(step);
    switch (step) {
    case 1: releaseResistance = 270000.0 + 290000.0 * f; break;
    case 2: releaseResistance = 560000.0 + 640000.0 * f; break;
    case 3: releaseResistance = 750000.0; break;
    default: releaseResistance = 180000.0 + 90000.0 * f; break;
    }
    const bool automatic = x >= 1.0f;
    if (automatic && !autoRelease) {
        // The control voltage splits into the fast and the slow state.
        const double cv = cv1;
        cv1 = 0.9 * cv;
        auxiliary = 0.1 * cv;
    } else if (!automatic && autoRelease) {
        // Folding the slow state back in keeps the total control voltage, and so the gain,
        // unchanged at the switch. What stays in auxiliary no longer counts, and the next change
        // to automatic overwrites it.
        cv1 += auxiliary;
    }
    autoRelease = automatic;
    updateCoefficients();
}

void CompressorStageB::setSidechain(float hz)
{
    sidechainHz = hz;
    for (FirstOrder& f : sidechain) {
        f.sampleRate = sampleRate;
        // At 20 Hz or below the detector hears the full band.
        if (hz > 20.0f)
            f.setHighpass(hz);
        else
            f.setFlat();
    }
}

// Turns resistance times capacitance into a step per sample. At 820 ohms, 0.47e-6 and 44100 Hz the
// time constant is about 17 samples, so attack1 is about 0.059; the slow state charges some 14
// times more slowly.
void CompressorStageB::updateCoefficients()
{
    const double rate = sampleRate;
    attack1 = 1.0 / (attackResistance * 0.47e-6 * rate);
    attack2 = 1.0 / (attackResistance * 6.8e-6 * rate);
    release1 = 1.0 / (releaseResistance * 0.47e-6 * rate);
    release2 = 1.0 / (0.6188 * rate);
}

void CompressorStageB::reset()
{
    inputGain = inputTarget;
    makeUp = makeUpTarget * soloFactor;
    cv1 = auxiliary = 1e-6;
    lastCv = 0.0;
    meterDb = 0.0f;
    for (FirstOrder& f : sidechain)
        clearState(f);
    clearState(cvLowpass);
}

void CompressorStageB::process(float* const* io, const float* const* detector)
{
    smooth(inputGain, inputTarget);
    smooth(makeUp, makeUpTarget * soloFactor);
    float heard[2][32];
    for (int c = 0; c < channels; ++c)
        sidechain[c].processBlock(heard[c], detector[c]);
    // The detector hears the input gain but not the make-up, so raising make-up does not cause
    // more reduction.
    const double g8 = 8.0 * inputGain;
    for (int i = 0; i < 32; ++i) {
        // Uses the control voltage of the previous sample, which closes the feedback loop with one
        // sample of delay. Each unit of it lowers the detector gain by about 7 dB.
        const double g = std::pow(10.0, (lastCv * kK + t) * -166.0 / 20.0);
        double level = std::fabs(heard[0][i] * g * g8);
        // Linked channels follow the louder one, where model A takes the average.
        if (channels == 2)
            level = std::max(level, std::fabs(heard[1][i] * g * g8));
        // The cap limits how hard a loud peak can charge the states.
        const double h = std::min(11.0, static_cast<double>(shaper1.shape(static_cast<float>(level))) * ratioFactor);
        double cv;
        if (!autoRelease) {
            const double h2 = shaper2.shape(static_cast<float>(h - cv1));
            if (h2 > 0.0)
                auxiliary *= 0.9;
            cv1 += h2 * attack1 - release1 * cv1;
            cv = cv1;
        } else {
            // In automatic mode both states charge from the same excess but release at different
            // rates: short peaks recover quickly, while long passages fill the slow state and
            // recover slowly.
            const double h2 = shaper2.shape(static_cast<float>(h - (cv1 + auxiliary)));
            cv1 += h2 * attack1 - release1 * cv1;
            auxiliary += h2 * attack2 - release2 * auxiliary;
            cv = cv1 + auxiliary;
        }
        lastCv = cv;
        cvBlock[i] = static_cast<float>(cv);
    }
    // The floor keeps the states from decaying into vanishingly small values during silence.
    cv1 = std::max(cv1, 1e-6);
    auxiliary = std::max(auxiliary, 1e-6);
    // Smoothing comes before the exponential below, so detector ripple does not modulate the audio
    // as strongly.
    cvLowpass.processInPlace(cvBlock);
    // The same law as the gain below, in decibels: 20 * 0.384 = 7.68 per unit, so a control
    // voltage of 1 gives a gain of about 0.41.
    meterDb = -7.68f * cvBlock[0];
    const float gm = inputGain * makeUp;
    for (int i = 0; i < 32; ++i) {
        const float gain = std::pow(10.0f, -0.384f * cvBlock[i]) * gm;
        for (int c = 0; c < channels; ++c)
            io[c][i] *= gain;
    }
}

// --- the shared frame ---------------------------------------------------------------

CompressorModelBase::CompressorModelBase(const ParamEntry* table, int count) : TableDspProcessor(table, count, 0, 0)
{
    // The stages are not set up here, because stageAt is pure virtual until the derived object
    // exists; the model constructors call setup themselves.
    for (EnvelopeFollower& m : meters_) {
        m.setMode(0);
        m.reset();
    }
}

void CompressorModelBase::setup(int numInputs, int, float sampleRate)
{
    channels_ = std::clamp(numInputs, 1, 2);
    sampleRate_ = sampleRate;
    for (EnvelopeFollower& m : meters_)
        m.setSampleRate(sampleRate);
    stageAt(0).setup(channels_, sampleRate);
    // The mid and side stages are always single-channel, whatever the input count.
    stageAt(1).setup(1, sampleRate);
    stageAt(2).setup(1, sampleRate);
}

void CompressorModelBase::reset()
{
    for (int i = 0; i < 3; ++i)
        stageAt(i).reset();
    for (EnvelopeFollower& m : meters_)
        m.reset();
}

// Lets the meters fall by the time that passed without processing; 32 samples at 44100 Hz are
// about 0.73 ms.
void CompressorModelBase::idle(int sampleCount)
{
    const float ms = 1000.0f * static_cast<float>(sampleCount) / sampleRate_;
    for (EnvelopeFollower& m : meters_)
        m.decay(ms);
}

void CompressorModelBase::setMode(bool midSide)
{
    if (midSide == midSide_)
        return;
    midSide_ = midSide;
    // The stages are set up again for the new routing; nothing is allocated.
    setup(channels_, channels_, sampleRate_);
}

// Each solo silences the opposite stage, and with both on neither is silenced.
void CompressorModelBase::setSolo(bool mid, bool side)
{
    midSolo_ = mid;
    sideSolo_ = side;
    stageAt(1).soloFactor = sideSolo_ && !midSolo_ ? 0.0f : 1.0f;
    stageAt(2).soloFactor = midSolo_ && !sideSolo_ ? 0.0f : 1.0f;
}

void CompressorModelBase::meterCalibration(float dB)
{
    for (EnvelopeFollower& m : meters_)
        m.setThresholdDb(dB);
}

void CompressorModelBase::meterFullScale(float dB)
{
    for (EnvelopeFollower& m : meters_)
        m.setCeilingDb(dB);
}

float CompressorModelBase::meterLevel(int i) const { return meters_[i].output; }

// Meters 0 and 1 are reductions, 2 and 3 input levels, 4 and 5 output levels. The odd ones carry
// the side signal and have a reading only in mid/side mode. Reading a reduction also relaxes it,
// so how often this is called sets how fast the display falls.
float CompressorModelBase::getMeter(int index)
{
    const bool ms = midSide();
    switch (index) {
    case 0: return readReduction(ms ? 2 : 1);
    case 1: return ms ? readReduction(3) : 0.0f;
    case 2:
    case 4: {
        const int first = index == 2 ? 0 : 2;
        float v = meterLevel(first);
        // Linked stereo shows the louder channel.
        if (!ms && channels_ == 2)
            v = std::max(v, meterLevel(first + 1));
        float db = meterDecibels(v);
        if (!ms && channels_ == 1)
            db = std::max(db, -1000.0f);
        return db;
    }
    case 3:
    case 5: return ms ? meterDecibels(meterLevel(index == 3 ? 1 : 3)) : -10000.0f;
    default: return 0.0f;
    }
}


// --- model A -------------------------------------------------------------------------

CompressorModelA::CompressorModelA() : CompressorModelBase(kModelAParams, 16)
{
    setup(2, 2, 44100.0f);
    reset();
}

int CompressorModelA::describe(ProcessorInfo& info)
{
    TableDspProcessor::describe(info);
    // Fourteen are declared; the two solo switches are set by index.
    info.paramCount = 14;
    return 1;
}

void CompressorModelA::apply(int index, float v, float n)
{
    // The first five controls set the stereo and the mid stage together, so both hold the same
    // settings when the mode changes.
    auto both = [this](auto set) {
        set(stages_[0]);
        set(stages_[1]);
    };
    switch (index) {
    case 0: {
        const float dB = std::max(v, -100.0f);
        both([dB](CompressorStageA& s) { s.driveTarget = decibelsToGain(dB + 24.0f); });
        meters_[0].extraGain = decibelsToGain(dB + 22.0f);
        break;
    }
    case 1: both([v](CompressorStageA& s) { s.outputTarget = decibelsToGain(std::max(v, -100.0f)); }); break;
    case 2:
        both([n](CompressorStageA& s) {
            s.attackPosition = n;
            s.update();
        });
        break;
    case 3:
        both([n](CompressorStageA& s) {
            s.releasePosition = n;
            s.update();
        });
        break;
    case 4:
        both([v](CompressorStageA& s) {
            s.ratioStep = static_cast<int>(v);
            s.update();
        });
        break;
    case 5:
        // The side stage is driven 6 dB harder than the other two and its output is set 6 dB
        // lower. Before compression the two cancel, but the detector hears the side signal louder.
        stages_[2].driveTarget = decibelsToGain(v + 30.0f);
        meters_[1].extraGain = decibelsToGain(v + 22.0f);
        break;
    case 6: stages_[2].outputTarget = decibelsToGain(v - 6.0f); break;
    case 7:
        stages_[2].attackPosition = n;
        stages_[2].update();
        break;
    case 8:
        stages_[2].releasePosition = n;
        stages_[2].update();
        break;
    case 9:
        stages_[2].ratioStep = static_cast<int>(v);
        stages_[2].update();
        break;
    case 10: setMode(v > 0.5f); break;
    // Current and target amount move together, so a change takes effect at the next block without
    // a glide.
    case 11: parallel_ = parallelTarget_ = n; break;
    case 12: meterCalibration(v); break;
    case 13: meterFullScale(v); break;
    case 14: setSolo(v > 0.5f, sideSolo_); break;
    case 15: setSolo(midSolo_, v > 0.5f); break;
    default: break;
    }
}

float CompressorModelA::readReduction(int stage)
{
    float& g = stages_[stage - 1].gainMeter;
    // Returns the value from before the relaxation: a stored 0.5 reads about -6 dB and becomes
    // 0.52 for the next read.
    const float old = g;
    g += (1.0f - g) * 0.04f;
    return old <= 0.0f ? -10000.0f : 20.0f * std::log10(old);
}

void CompressorModelA::process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount)
{
    if (!active) {
        passThrough(outputs, inputs);
        return;
    }
    smooth(parallel_, parallelTarget_);
    route(outputs, inputs, sideChainCount, parallel_, 0.5f, 1.0f);
}

// --- model B -------------------------------------------------------------------------

CompressorModelB::CompressorModelB() : CompressorModelBase(kModelBParams, 20)
{
    setup(2, 2, 44100.0f);
    reset();
}

void CompressorModelB::apply(int index, float v, float n)
{
    if (index <= 9) {
        const int place = index % 5;
        // Controls 0 to 4 go to the stereo and mid stages, 5 to 9 to the side stage alone, with
        // the empty second slot skipped.
        CompressorStageB* targets[2] = {&stages_[0], &stages_[1]};
        if (index >= 5) {
            targets[0] = &stages_[2];
            targets[1] = nullptr;
        }
        for (CompressorStageB* s : targets) {
            if (!s)
                continue;
            switch (place) {
            case 0: s->setThreshold(n); break;
            case 1: s->setAttack(n); break;
            case 2: s->setRatio(n); break;
            case 3: s->setRelease(n); break;
            default: s->makeUpTarget = decibelsToGain(v); break;
            }
        }
        return;
    }
    switch (index) {
    case 10: {
        const float g = decibelsToGain(v);
        for (CompressorStageB& s : stages_)
            s.inputTarget = g;
        // The input meters get the same gain, so they show the level that enters the stages.
        meters_[0].extraGain = meters_[1].extraGain = g;
        break;
    }
    case 11: setMode(v > 0.5f); break;
    case 12:
        for (CompressorStageB& s : stages_)
            s.setSidechain(v);
        break;
    case 13: parallelTarget_ = n; break;
    case 14: outputTarget_ = decibelsToGain(v); break;
    case 15: meterCalibration(v); break;
    case 16: meterFullScale(v); break;
    case 17:
        for (CompressorStageB& s : stages_)
            s.fullScaleOffset = -v;
        break;
    case 18: setSolo(v > 0.5f, sideSolo_); break;
    case 19: setSolo(midSolo_, v > 0.5f); break;
    default: break;
    }
}

float CompressorModelB::readReduction(int stage)
{
    CompressorStageB& s = stages_[stage - 1];
    const float old = s.meterDb;
    s.meterDb += (0.0f - s.meterDb) * 0.04f;
    return old + s.fullScaleOffset;
}

void CompressorModelB::process(SignalBlock* outputs, SignalBlock* inputs, int sideChainCount)
{
    if (!active) {
        passThrough(outputs, inputs);
        return;
    }
    smooth(parallel_, parallelTarget_);
    smooth(outputGain_, outputTarget_);
    // The output gain scales the processed part alone; route derives the dry part from parallel_,
    // so that part keeps its level.
    route(outputs, inputs, sideChainCount, parallel_ * outputGain_, 1.0f, 0.5f);
}
