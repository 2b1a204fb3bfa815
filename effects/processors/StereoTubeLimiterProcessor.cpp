/*
 * Models a two-channel tube limiter whose control voltage is worked out sample by sample. Each
 * channel first runs a gain cell, in which the side chain charges a timing network and the network
 * voltage lowers the gain, and then a transformer stage that adds harmonics. The processor around
 * them chooses left/right, linked or mid/side operation, optionally runs the core at twice the
 * rate, and blends the result with a delayed dry signal. Changes of rate, model or timing mode
 * need a redesign of the channels.
 */
#include "StereoTubeLimiterProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const ParamEntry kLimiterParams[StereoTubeLimiterProcessor::kParamCount] = {
    {{0, -6.0f, 14.0f}, "Right/Side Gain", "dB"},
    {{0, 0.0f, 10.0f}, "Right/Side Threshold", ""},
    {{0, 0.0f, 10.0f}, "Right/Side DC Threshold", ""},
    {{2, 0.0f, 5.0f}, "Right/Side Mode", ""},
    {{0, -6.0f, 14.0f}, "Left/Mid Gain", "dB"},
    {{0, 0.0f, 10.0f}, "Left/Mid Threshold", ""},
    {{0, 0.0f, 10.0f}, "Left/Mid DC Threshold", ""},
    {{2, 0.0f, 5.0f}, "Left/Mid Mode", ""},
    {{0, 0.0f, 100.0f}, "Parallel Mix", "%"},
    {{0, -15.0f, 15.0f}, "Level", "dB"},
    {{2, 0.0f, 1.0f}, "Lat-Vert On/Off", ""},
    {{0, 30.0f, 480.0f}, "Sidechain Right/Side", "Hz"},
    {{0, 30.0f, 480.0f}, "Sidechain Left/Mid", "Hz"},
    {{0, -15.0f, 15.0f}, "Right/Side Level", "dB"},
    {{0, -15.0f, 15.0f}, "Left/Mid Level", "dB"},
    {{2, 0.0f, 2.0f}, "Model", nullptr},
    {{0, -36.0f, 0.0f}, "Meter calibration", "dB"},
    {{0, 0.0f, 24.0f}, "Fondo scala meter", "dB"},
    {{2, 0.0f, 1.0f}, "Oversampling", nullptr},
    {{2, 0.0f, 1.0f}, "Stereo Link", nullptr},
    {{0, -23.0f, 15.0f}, "Harmonics", nullptr},
};

// Timing networks by mode: G1, G2, the three capacitances (0: none), Gr.
struct TimingNetwork {
    double G1, G2, C1, C2, C3, Gr;
};
// The main capacitor discharges through Gr. In position 2, for model 0, the time constant is 1.1 x
// 4e-6 x 150000 = 0.66 s, where 1.1 is the factor applied in redesign. The last two rows add
// slower capacitors coupled through G1 and G2.
const TimingNetwork kTiming[6] = {
    {0.0, 0.0, 2e-6, 0.0, 0.0, 1.6143613586e-5},
    {0.0, 0.0, 2e-6, 0.0, 0.0, 6.673117347e-6},
    {0.0, 0.0, 4e-6, 0.0, 0.0, 1.0 / 150000.0},
    {0.0, 0.0, 4e-6, 0.0, 0.0, 1.0 / 220000.0},
    {1e-5, 0.0, 4e-6, 8e-6, 0.0, 1.0 / 220000.0},
    {1e-5, 1e-5, 2e-6, 8e-6, 2e-5, 1.0 / 220000.0},
};

// Levels below 1e-4 read as -10000 dB.
float levelDb(float level) { return level < 1e-4f ? -10000.0f : 20.0f * std::log10(level); }

void clearSection(Biquad& b) { b.x1 = b.x2 = b.y1 = b.y2 = 0.0f; }

} // namespace

// --- one channel -----------------------------------------------------------

void LimiterChannel::redesign()
{
    // A larger b makes each step of the network smaller and its timing slower. Model 1 is thus 15
    // % faster than model 0, and model 2 is 15 % slower.
    double b = sampleRate * 1.1;
    if (model == 1)
        b /= 1.15;
    else if (model == 2)
        b *= 1.15;
    const TimingNetwork& t = kTiming[std::clamp(timingMode, 0, 5)];
    G1 = t.G1;
    G2 = t.G2;
    // An absent capacitor has the value 0. Its step factor becomes 0 instead of a division by
    // zero, and its voltage then stays where it is.
    c1 = t.C1 > 0.0 ? 1.0 / (b * t.C1) : 0.0;
    c2 = t.C2 > 0.0 ? 1.0 / (b * t.C2) : 0.0;
    c3 = t.C3 > 0.0 ? 1.0 / (b * t.C3) : 0.0;
    chargeFactor = 0.00125;
    Gr = t.Gr;

    for (Biquad* s : {&afterCell, &transformerPeak, &secondPeak})
        s->sampleRate = sampleRate;
    dcBlock.sampleRate = sampleRate;
    const bool isRight = flag == 1;
    switch (model) {
    case 0:
        dcBlock.setHighpass(21.69f);
        afterCell.setHighShelf(0.8f, 8000.0f, 1.2f, 1.2f);
        transformerPeak.setPeak(3.0f, 45.0f, 1.0f);
        secondPeak.setPeak(-2.5f, 45.0f, 1.0f);
        transformer.setCurve(1, 1.25f, -1.25f, 0.7f, -0.7f);
        rectifier.setCurve(3, 0.0f, 0.0f, -0.06f, -0.06f);
        evenHarmonics = 0.25f;
        break;
    case 1:
        dcBlock.setHighpass(21.69f);
        afterCell.setHighShelf(-0.8f, 6000.0f, 1.2f, 1.2f);
        transformerPeak.setPeak(1.5f, 70.0f, 1.0f);
        secondPeak.setFlat();
        if (isRight)
            transformer.setCurve(1, 1.3f, -1.3f, 0.8f, -0.8f);
        else
            transformer.setCurve(1, 1.35f, -1.35f, 0.85f, -0.85f);
        rectifier.setCurve(3, 0.0f, 0.0f, -0.06f, -0.06f);
        evenHarmonics = 0.15f;
        break;
    default:
        dcBlock.setHighpass(45.0f);
        if (isRight)
            afterCell.setHighShelf(1.0f, 5000.0f, 1.42f, 1.42f);
        else
            afterCell.setFlat();
        transformerPeak.setFlat();
        secondPeak.setPeak(1.2f, 1000.0f, 0.6f);
        if (isRight)
            transformer.setCurve(1, 1.15f, -1.15f, 0.6f, -0.6f);
        else
            transformer.setCurve(1, 1.2f, -1.2f, 0.55f, -0.55f);
        rectifier.setCurve(3, 0.0f, 0.0f, -0.07f, -0.07f);
        evenHarmonics = 0.35f;
        break;
    }
    inputDetector.setSampleRate(sampleRate);
    outputDetector.setSampleRate(sampleRate);
}

void LimiterChannel::setSideChainCorner(float hz)
{
    sideChainCorner = hz;
    // The rate is copied again on each call, so after a rate change this must be called even when
    // the corner stays the same.
    sideChainHighpass.sampleRate = sampleRate;
    // Below 32 Hz the side chain is not filtered at all.
    if (hz < 32.0f)
        sideChainHighpass.setFlat();
    else
        sideChainHighpass.setHighpass(hz);
}

void LimiterChannel::reset()
{
    // Zero volts means no gain reduction, as the cell gain is 1 - 10 x V1.
    V1 = V2 = V3 = 0.0;
    for (Biquad* s : {&afterCell, &transformerPeak, &secondPeak})
        clearSection(*s);
    sideChainHighpass.x1 = sideChainHighpass.y1 = 0.0f;
    dcBlock.x1 = dcBlock.y1 = 0.0f;
    inputDetector.reset();
    outputDetector.reset();
    harmonicReading = 0.0f;
}

// Applies gain reduction to X under control of the side chain S, writes the result to Y and
// returns the output level it used. The caller passes that level to transformerStage, which has to
// undo it. X, S and Y may be the same buffer.
float LimiterChannel::gainCell(float* Y, const float* X, const float* S)
{
    const float o = outputLevel.step();
    float g = inputGain.step();
    inputDetector.processBlock(X);
    float dt = dcThreshold;
    if (model == 1) {
        g *= 1.2f;
        dt *= 0.8f;
    }
    for (int i = 0; i < kSignalBlockSize; ++i) {
        // V1 of 0.05 halves the gain, which is 6 dB of reduction. The floor of 0.001 stops a high
        // voltage from muting the signal or turning its polarity.
        const float gain = std::max(0.001f, static_cast<float>(1.0 - 10.0 * V1) * g);
        // The side-chain sample has to be read before Y is written, because both may be the same
        // memory.
        const float s = S[i];
        Y[i] = o * gain * X[i];
        const float h = sideChainHighpass.b0 * s + sideChainHighpass.b1 * sideChainHighpass.x1 +
                        sideChainHighpass.a1 * sideChainHighpass.y1;
        sideChainHighpass.x1 = s;
        sideChainHighpass.y1 = h;
        // The side chain is scaled by the gain already in force, so the loop is a feedback one and
        // eases off as reduction grows. With h = 1, gain 1, thresholdGain 1.75, dt 0.25 and V1 =
        // 0, v is 1.05 - 0.25 = 0.8.
        const float v = std::fabs(h) * gain * 0.6f * thresholdGain - dt - static_cast<float>(V1);
        const double current = rectifier.shape(v);
        // All three updates must use the voltages of the previous sample, so they are copied
        // before the first one is overwritten.
        const double v1 = V1, v2 = V2, v3 = V3;
        V3 = v3 + G2 * (v1 - v3) * c3;
        // The rectifier current charges V1, Gr drains it, and G1 and G2 exchange charge with the
        // slower nodes. After long limiting those nodes feed V1 again, which stretches the release
        // in the last two timing modes.
        V1 = v1 + c1 * (chargeFactor * current + G1 * (v2 - v1) + G2 * (v3 - v1) - Gr * v1);
        V2 = v2 + G1 * (v1 - v2) * c2;
    }
    // Taken once per call from the final voltage, without the input gain; the floor limits the
    // reading to -60 dB.
    gainReductionDb = 20.0f * std::log10(std::max(0.001f, static_cast<float>(1.0 - 10.0 * V1)));
    afterCell.processInPlace(Y);
    return o;
}

void LimiterChannel::transformerStage(float* Y, float x)
{
    // A silent cell (level 0) leaves nothing to scale.
    const float in = x > 0.0f ? harmonicDrive / x : 0.0f;
    // The signal is divided by the output level and multiplied by the drive, and afterwards the
    // reverse. With x = 0.5 and drive 2 the factors are 4 and 0.25. The level therefore changes
    // loudness but not the amount of saturation.
    const float out = harmonicDrive > 0.0f ? x / harmonicDrive : 0.0f;
    for (int i = 0; i < kSignalBlockSize; ++i)
        Y[i] *= in;
    transformer.process(Y, kSignalBlockSize);
    transformerPeak.processInPlace(Y);
    float largest = 0.0f;
    for (int i = 0; i < kSignalBlockSize; ++i) {
        // The square is never negative, so besides even harmonics it adds a DC offset, which the
        // DC blocker after this loop takes out again.
        const float even = evenHarmonics * Y[i] * Y[i];
        largest = std::max(largest, std::fabs(even));
        Y[i] = (Y[i] + even) * out;
    }
    dcBlock.processInPlace(Y);
    secondPeak.processInPlace(Y);
    outputDetector.processBlock(Y);
    // The reading decays once per call, and calls come twice as often when oversampled. Two steps
    // of 0.997 give about 0.994, so the meter falls at nearly the same speed.
    const float r = sampleRate <= 48000.0f ? 0.994f : 0.997f;
    harmonicReading = (largest * 0.8f + harmonicReading) * r;
    if (harmonicReading < 1e-8f)
        harmonicReading = 0.0f;
}

// --- the processor ---------------------------------------------------------

StereoTubeLimiterProcessor::StereoTubeLimiterProcessor() : TableDspProcessor(kLimiterParams, kParamCount, 6, 0)
{
    // The flags must be set before setup, since redesign uses them to pick the transformer curve
    // and shelf of each side.
    left.flag = 0;
    right.flag = 1;
    setup(2, 2, 44100.0f);
    reset();
}

int StereoTubeLimiterProcessor::describe(ProcessorInfo& info)
{
    TableDspProcessor::describe(info);
    info.latency = oversampling ? 3 : 0;
    return 1;
}

void StereoTubeLimiterProcessor::setup(int numInputs, int, float rate)
{
    channelCount = numInputs;
    sampleRate = rate;
    for (LimiterChannel* c : {&left, &right}) {
        // The channels work at the rate of the core, which doubles with oversampling, while the
        // processor keeps the outer rate for its own use.
        c->sampleRate = oversampling ? 2.0f * rate : rate;
        c->redesign();
        c->setSideChainCorner(c->sideChainCorner);
    }
}

void StereoTubeLimiterProcessor::reset()
{
    left.reset();
    right.reset();
    for (int c = 0; c < 2; ++c) {
        upsamplers[c].reset();
        decimators[c].reset();
    }
}

void StereoTubeLimiterProcessor::apply(int index, float value, float p)
{
    switch (index) {
    case kRightGain: right.inputGain.target = decibelsToGain(value); break;
    case kRightThreshold: right.thresholdGain = 3.5f * p; break;
    // The range is 0.05 to 0.45, so some threshold remains even at the lowest setting.
    case kRightDcThreshold: left.dcThreshold = right.dcThreshold = 0.4f * p + 0.05f; break;
    case kRightMode:
        right.timingMode = static_cast<int32_t>(value);
        right.redesign();
        break;
    case kLeftGain: left.inputGain.target = decibelsToGain(value); break;
    case kLeftThreshold: left.thresholdGain = 3.5f * p; break;
    case kLeftDcThreshold: break; // the right/side control sets both sections
    case kLeftMode:
        left.timingMode = static_cast<int32_t>(value);
        left.redesign();
        break;
    case kParallelMix: mix.target = p; break;
    case kLevel: outputLevel.target = decibelsToGain(value); break;
    case kLatVert: latVert = value > 0.5f; break;
    case kSideChainRight: right.setSideChainCorner(value); break;
    case kSideChainLeft: left.setSideChainCorner(value); break;
    case kRightLevel: right.outputLevel.target = decibelsToGain(value); break;
    case kLeftLevel: left.outputLevel.target = decibelsToGain(value); break;
    case kModel:
        left.model = right.model = static_cast<int32_t>(value);
        left.redesign();
        right.redesign();
        break;
    case kMeterCalibration:
        for (LimiterChannel* c : {&left, &right}) {
            c->inputDetector.setThresholdDb(value);
            c->outputDetector.setThresholdDb(value);
        }
        break;
    case kMeterScale:
        left.inputDetector.setCeilingDb(value);
        right.inputDetector.setCeilingDb(value);
        break;
    case kOversampling:
        oversampling = value > 0.5f;
        // The internal rate has just changed, so both channels need new coefficients and time
        // steps.
        setup(channelCount, channelCount, sampleRate);
        break;
    case kStereoLink: stereoLink = value > 0.5f; break;
    // Harmonics, the last row of the table, is the one index without a case of its own.
    default: left.harmonicDrive = right.harmonicDrive = decibelsToGain(value); break;
    }
}

// Runs one 32-sample block through both channels. The oversampled path passes the same buffers as
// input and output, so anything needing both inputs is computed before a cell writes its output.
void StereoTubeLimiterProcessor::runCore(float* out0, float* out1, const float* in0, const float* in1)
{
    if (channelCount < 2) {
        const float level = left.gainCell(out0, in0, in0);
        left.transformerStage(out0, level);
        return;
    }
    if (latVert) {
        for (int i = 0; i < kSignalBlockSize; ++i) {
            mid.data[i] = 0.5f * (in0[i] + in1[i]);
            // The side signal enters its cell at three times the usual 0.5 and therefore reaches
            // the threshold earlier; the 1/3 further down restores the balance. For in0 = 1 and
            // in1 = 0 without reduction, mid is 0.5 and side 1.5, and the outputs return to 1 and
            // 0.
            side.data[i] = 1.5f * (in0[i] - in1[i]);
        }
        const float a = left.gainCell(out0, mid.data, mid.data);
        const float b = right.gainCell(out1, side.data, side.data);
        for (int i = 0; i < kSignalBlockSize; ++i) {
            const float A = out0[i];
            const float B = out1[i] * (1.0f / 3.0f);
            out0[i] = A + B;
            out1[i] = A - B;
        }
        // After decoding, each output contains both cells, so one common reference level is
        // needed; the larger of the two is used.
        const float level = std::max(a, b);
        left.transformerStage(out0, level);
        right.transformerStage(out1, level);
        return;
    }
    const float* s0 = in0;
    const float* s1 = in1;
    if (stereoLink) {
        for (int i = 0; i < kSignalBlockSize; ++i)
            mid.data[i] = 0.5f * (in0[i] + in1[i]);
        // Both cells listen to the same average, but each still applies its own threshold, timing
        // and gain.
        s0 = s1 = mid.data;
    }
    const float a = left.gainCell(out0, in0, s0);
    const float b = right.gainCell(out1, in1, s1);
    left.transformerStage(out0, a);
    right.transformerStage(out1, b);
}

void StereoTubeLimiterProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    const int channels = channelCount < 2 ? 1 : 2;
    for (int c = 0; c < channels; ++c) {
        blockCopy(dry[c], inputs[c]);
        // The dry path lines up with the oversampled wet path.
        if (oversampling)
            decimators[c].shiftHistoryOut(dry[c]);
    }
    // Bypass returns the delayed dry signal, so the latency stays the same when the unit is
    // switched on or off. The detectors still decay, which lets the meters fall.
    if (!active) {
        for (LimiterChannel* c : {&left, &right}) {
            c->inputDetector.decayBlock();
            c->outputDetector.decayBlock();
        }
        for (int c = 0; c < channels; ++c)
            blockCopy(outputs[c], dry[c]);
        return;
    }
    const float level = outputLevel.step();
    const float m = mix.step();

    float* out1 = channels > 1 ? wet[1].data : wet[0].data;
    if (oversampling) {
        for (int c = 0; c < channels; ++c)
            Upsampler2x::process(upsamplers[c], oversampled[c], inputs[c].data, kSignalBlockSize);
        float* o1 = channels > 1 ? oversampled[1] : oversampled[0];
        // The channel state runs from the first half into the second, so their order matters. The
        // gains inside gainCell step once per half here, which moves them about 15 % toward their
        // targets per block instead of 8 %.
        for (int half = 0; half < 2; ++half) {
            const int at = half * kSignalBlockSize;
            runCore(oversampled[0] + at, o1 + at, oversampled[0] + at, o1 + at);
        }
        for (int c = 0; c < channels; ++c)
            decimators[c].downsample(wet[c].data, oversampled[c]);
    } else {
        runCore(wet[0].data, out1, inputs[0].data, channels > 1 ? inputs[1].data : inputs[0].data);
    }
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < kSignalBlockSize; ++i)
            outputs[c].data[i] = dry[c].data[i] * (1.0f - m) + wet[c].data[i] * level * m;
}

float StereoTubeLimiterProcessor::getMeter(int index)
{
    // Even indices read the right or side channel, odd ones the left or mid.
    LimiterChannel& c = index % 2 == 0 ? right : left;
    switch (index) {
    case 0:
    case 1: {
        const float reading = c.gainReductionDb;
        // Each query shrinks the stored value by 4 %, so the display falls back to 0 when no new
        // block overwrites it.
        c.gainReductionDb *= 0.96f;
        return reading;
    }
    case 2:
    case 3: {
        float dB = levelDb(c.inputGain.current) + levelDb(c.inputDetector.output);
        if (index == 2 && latVert)
            dB -= 3.0f;
        return dB;
    }
    case 4:
    case 5: return levelDb(c.outputDetector.output);
    case 6:
    case 7: return c.harmonicReading > 0.0f ? 7.0f * std::log10(c.harmonicReading) : -10000.0f;
    default: return 0.0f;
    }
}

float StereoTubeLimiterProcessor::getGroupMeter(int group, int, int index)
{
    return group == 3 ? getMeter(index) : 0.0f;
}

void StereoTubeLimiterProcessor::idle(int sampleCount)
{
    // Uses the outer sample rate, as the count is in outer samples: 4800 at 48000 Hz make 100 ms.
    const float ms = 1000.0f * static_cast<float>(sampleCount) / sampleRate;
    for (LimiterChannel* c : {&left, &right}) {
        c->inputDetector.decay(ms);
        c->outputDetector.decay(ms);
    }
}
