/*
 * Runs one of a family of drive, distortion and fuzz circuits on blocks of one or two channels.
 * configure loads the filters, flags and curve the variant fixes, then applyControl recomputes
 * what each knob position moves, so a new rate needs both in that order. Filter designs pass
 * through two shared design objects and are copied at once into the same section of both channels.
 * process advances the smoothed gains once, then runChannel filters, clips and filters again
 * inside the output block. driveAndClip borrows buffers shared by both channels, so the channels
 * must run one after the other.
 */
#include "PedalCircuitProcessor.h"

#include "AmpSections.h"

#include <algorithm>
#include <cmath>

namespace {

enum Bank { kBankI = 0, kBankII = 1, kBankIII = 2 };

const ParamEntry kThreeKnobs[] = {
    {{0, 0.0f, 10.0f}, "Drive", nullptr},
    {{0, 0.0f, 10.0f}, "Tone", nullptr},
    {{0, 0.0f, 10.0f}, "Level", nullptr},
};

const ParamEntry kFiveKnobs[] = {
    {{0, 0.0f, 10.0f}, "Drive", nullptr},
    {{0, 0.0f, 10.0f}, "Low", nullptr},
    {{0, 0.0f, 10.0f}, "Level", nullptr},
    {{0, 0.0f, 10.0f}, "High", nullptr},
    {{0, 0.0f, 10.0f}, "Mid", nullptr},
};

const ParamEntry kFourKnobs[] = {
    {{0, 0.0f, 10.0f}, "Drive", nullptr},
    {{0, 0.0f, 10.0f}, "Low", nullptr},
    {{0, 0.0f, 10.0f}, "Level", nullptr},
    {{0, 0.0f, 10.0f}, "High", nullptr},
};

const ParamEntry kFuzzKnobs[] = {
    {{0, 0.0f, 10.0f}, "Sustain", nullptr},
    {{0, 0.0f, 10.0f}, "Mellow-Brite", nullptr},
    {{0, 0.0f, 10.0f}, "Volume", nullptr},
    {{2, 0.0f, 1.0f}, "Octave/Sustain", nullptr},
    {{2, 0.0f, 2.0f}, "Model", nullptr},
};

double taper15(double p) { return audioTaper(15.0, p); }
double taper70(double p) { return audioTaper(70.0, p); }

// The wiper of a centre-detented pot: the knob's upper half moves it up from
// the centre by `swing` of half the track, the lower half down.
double centredWiper(double p, double swing)
{
    // The exact centre takes the lower branch, so swing must be 0 there for the wiper to sit at
    // 0.5; both callers' formulas give that. A swing of 0.65 puts the wiper at 0.825 or 0.175.
    return p > 0.5 ? 0.5 + 0.5 * swing : 0.5 - 0.5 * swing;
}

// Make-up gain of each circuit's output level, by variant.
const float kMakeUp[14] = {1.0f, 1.0f, 0.3f, 0.4f, 0.2f, 0.2f, 0.4f, 0.6f, 0.8f, 0.6f, 1.0f, 0.6f, 1.0f, 0.6802721f};

} // namespace

PedalCircuitProcessor::PedalCircuitProcessor(int v) : variant(v)
{
    // sampleRate starts at 0, so this call gets past the equal-rate test and designs every filter.
    // The output count is ignored.
    setup(1, -1, 44100.0f);
}

PedalCircuitProcessor::~PedalCircuitProcessor() = default;

void PedalCircuitProcessor::setup(int numInputs, int, float rate)
{
    channelCount = numInputs;
    // The channel count is already stored, so a change of channels alone takes effect without
    // redesigning any filter.
    if (rate == sampleRate)
        return;
    sampleRate = rate;
    firstDesign.sampleRate = rate;
    secondDesign.sampleRate = rate;
    octave[0].sampleRate = octave[1].sampleRate = rate;
    octave[0].setHighpass(130.0f);
    // Only the coefficients are copied; each channel keeps its own filter memory.
    octave[1].b0 = octave[0].b0;
    octave[1].b1 = octave[0].b1;
    octave[1].a1 = octave[0].a1;
    oversampling = rate <= 48001.0f ? 1 : 0;
    // Per-sample sag factors: k1 sets how strongly an overshoot charges the sag, k2 how slowly it
    // drains, to 1% in 10 ms without input. At 44100 Hz k1 is about 0.0244 and k2 about 0.9896.
    k1 = static_cast<float>(1.0 - std::pow(0.01, 1.0 / (0.004224 * rate)));
    k2 = static_cast<float>(std::pow(0.01, 1.0 / (0.01 * rate)));
    // configure sets every section to pass first, which wipes the knob-driven filters too. The
    // loop below must follow it to rebuild them from the stored positions at the new rate.
    configure();
    for (int i = 0; i < kControlCount; ++i)
        applyControl(i, controls[i]);
}

int PedalCircuitProcessor::describe(ProcessorInfo& info)
{
    switch (variant) {
    case 4:
        info.params = kFiveKnobs;
        info.paramCount = 5;
        break;
    case 5:
        info.params = kFourKnobs;
        info.paramCount = 4;
        break;
    case 7:
        info.params = kFuzzKnobs;
        info.paramCount = 4;
        break;
    default:
        info.params = kThreeKnobs;
        info.paramCount = 3;
        break;
    }
    info.latency = 12;
    info.tag = 1;
    info.flag = 0;
    return 1;
}

float PedalCircuitProcessor::setNormalized(int index, int queryOnly, float x)
{
    if (index < 0 || index >= kControlCount)
        return -1.0f;
    // Only the range is read here, and the three- and four-knob tables have the same 0 to 10
    // ranges as the five-knob one, so one table serves every variant except 7.
    const ParamEntry* table = variant == 7 ? kFuzzKnobs : kFiveKnobs;
    const float value = table[index].range.toValue(x);
    if (!queryOnly) {
        // The knob formulas hold for positions 0 to 1 only.
        const float p = x >= 0.0f ? std::min(x, 1.0f) : 0.0f;
        controls[index] = p;
        applyControl(index, p);
    }
    return value;
}

float PedalCircuitProcessor::setValue(int index, int queryOnly, float value)
{
    if (index < 0 || index >= kControlCount)
        return -1.0f;
    const ParamEntry* table = variant == 7 ? kFuzzKnobs : kFiveKnobs;
    const float normalised = table[index].range.toNormalized(value);
    // The position goes through setNormalized, so it is clamped, stored and applied there in one
    // place.
    if (!queryOnly)
        setNormalized(index, 0, normalised);
    return normalised;
}

void PedalCircuitProcessor::reset()
{
    for (FilterBank& bank : banks)
        for (VectorIir& cascade : bank.cascade)
            cascade.reset();
    for (int c = 0; c < 2; ++c) {
        // Only the filter memory is cleared; the coefficients, knob positions and gain targets
        // stay, so no redesign is needed after a reset.
        octave[c].x1 = octave[c].y1 = 0.0f;
        upsamplers[c] = Upsampler2xCubic();
        decimators[c].reset();
        sag[c] = 0.0f;
    }
}

// --- section loading -------------------------------------------------------

void PedalCircuitProcessor::loadSecond(int bank, int section)
{
    // secondDesign holds whatever was designed last, so each designer must load it before another
    // design overwrites it.
    loadBiquadLane(banks[bank].cascade[0], section, secondDesign);
    loadBiquadLane(banks[bank].cascade[1], section, secondDesign);
}

void PedalCircuitProcessor::loadFirst(int bank, int section)
{
    const float c[3] = {firstDesign.b0, firstDesign.b1, firstDesign.a1};
    banks[bank].cascade[0].setFirstOrderLane(section, c);
    banks[bank].cascade[1].setFirstOrderLane(section, c);
}

void PedalCircuitProcessor::pass(int bank, int section)
{
    banks[bank].cascade[0].setLanePass(section);
    banks[bank].cascade[1].setLanePass(section);
}

void PedalCircuitProcessor::analog(int bank, int section, double a2, double a1, double a0, double d2, double d1,
                                   double d0)
{
    // The arguments are the numerator's s squared, s and constant terms, then the denominator's.
    // Circuit values are worked out in double and narrowed only here.
    secondDesign.setAnalog(static_cast<float>(a2), static_cast<float>(a1), static_cast<float>(a0),
                           static_cast<float>(d2), static_cast<float>(d1), static_cast<float>(d0));
    loadSecond(bank, section);
}

void PedalCircuitProcessor::bilin(int bank, int section, double a1, double a0, double d1, double d0)
{
    // A first-order prototype in second-order form; identity when the
    // denominator has no s term.
    setBilinearFirstOrder(secondDesign, a1, a0, d1, d0);
    loadSecond(bank, section);
}

void PedalCircuitProcessor::highpass2(int bank, int section, float f, float damping)
{
    secondDesign.setHighpass(f, damping);
    loadSecond(bank, section);
}

void PedalCircuitProcessor::peak(int bank, int section, float dB, float f, float q)
{
    secondDesign.setPeak(dB, f, q);
    loadSecond(bank, section);
}

void PedalCircuitProcessor::highpass1(int bank, int section, float f)
{
    firstDesign.setHighpass(f);
    loadFirst(bank, section);
}

void PedalCircuitProcessor::lowpass1(int bank, int section, float f)
{
    firstDesign.setLowpass(f);
    loadFirst(bank, section);
}

void PedalCircuitProcessor::onePole(int bank, int section, float f)
{
    firstDesign.setCutoff(f);
    loadFirst(bank, section);
}

void PedalCircuitProcessor::shelf1(int bank, int section, float f, float r)
{
    firstDesign.setHighShelf(f, r);
    loadFirst(bank, section);
}

// --- the circuits ----------------------------------------------------------

void PedalCircuitProcessor::configure()
{
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 4; ++s)
            pass(b, s);
    // octaveOn comes from knob 3, so clearing it here relies on setup replaying the controls
    // afterwards.
    octaveOn = cleanMix = sagOn = 0;
    // The curve for variants whose case sets no other.
    shaper.setCurve(2, 1.0f, -1.0f, 0.4f, -0.4f);

    switch (variant) {
    case 0:
        highpass1(kBankI, 2, 723.0f);
        cleanMix = 1;
        shaper.setCurve(2, 0.5f, -0.5f, 0.25f, -0.25f);
        break;
    case 1:
        analog(kBankI, 0, 0.18287, 1932.16, 2431660, 1, 13537, 2970000);
        highpass2(kBankI, 1, 88.0f, 2.0f);
        peak(kBankII, 1, 4.5f, 150.0f, 2.5f);
        shaper.setCurve(2, 1.2f, -0.8f, 0.3f, -0.2f);
        break;
    case 2:
        // The denominator factors into (s + 251.3)(s + 17592.4), so this is a 40 Hz high-pass and
        // a 2800 Hz low-pass in one section.
        analog(kBankI, 0, 0, 17592.4, 0, 1, 17843.72, 4421322);
        highpass1(kBankII, 2, 40.0f);
        sagOn = 1;
        break;
    case 4:
        // Passes only 0.02 at DC (41020 / 2051000) and about 1.36 near 959 Hz, which thins the
        // bass ahead of the clipper.
        analog(kBankI, 0, 0.00676, 247.32, 41020, 0.0565, 183.0014, 2051000);
        analog(kBankI, 1, 0, 66, 0, 0.01551, 74, 20000);
        highpass1(kBankI, 2, 105.0f);
        peak(kBankII, 0, 9.8f, 4800.0f, 1.0f);
        peak(kBankII, 1, 4.4f, 122.0f, 1.6f);
        highpass1(kBankII, 2, 60.0f);
        shelf1(kBankIII, 0, 2100.0f, 0.355f);
        break;
    case 5:
        analog(kBankI, 0, 0.00676, 247.32, 41020, 0.0565, 183.0014, 2051000);
        highpass1(kBankI, 2, 105.0f);
        peak(kBankII, 0, 9.8f, 6800.0f, 1.1f);
        peak(kBankII, 1, 5.0f, 60.0f, 1.2f);
        highpass1(kBankII, 2, 40.0f);
        break;
    case 6:
        highpass1(kBankI, 0, 60.0f);
        lowpass1(kBankI, 2, 5000.0f);
        highpass1(kBankII, 1, 50.0f);
        lowpass1(kBankII, 2, 5000.0f);
        shaper.setCurve(1, 0.7f, -1.1f, 0.6f, -0.8f);
        break;
    case 7:
        // The same form as in variant 2, with corners at 100 Hz and 1700 Hz.
        analog(kBankI, 0, 0, 10681.1, 0, 1, 11309.4, 6710935);
        highpass2(kBankI, 1, 100.0f, 2.0f);
        highpass2(kBankII, 1, 90.0f, 2.0f);
        break;
    case 8:
        highpass1(kBankII, 2, 40.0f);
        sagOn = 1;
        break;
    case 9:
        // Two low-pass poles, at 1500 and 2200 Hz, with unity gain at DC. The next section adds a
        // 100 Hz high-pass and an 1800 Hz low-pass.
        analog(kBankI, 0, 0, 0, 130271088, 1, 23247.1, 130271088);
        analog(kBankI, 1, 0, 11309.4, 0, 1, 11937.7, 7105696);
        highpass1(kBankI, 2, 120.0f);
        break;
    case 10:
        // A 95 Hz high-pass and a 6900 Hz low-pass in one section.
        analog(kBankI, 0, 0, 43352.7, 0, 1, 43949.586, 25876576);
        shelf1(kBankII, 2, 20000.0f, 0.4f);
        break;
    case 11:
        highpass1(kBankI, 2, 35.0f);
        break;
    case 13:
        highpass1(kBankI, 2, 723.0f);
        highpass1(kBankI, 3, 88.0f);
        cleanMix = 1;
        shaper.setCurve(2, 1.2f, -0.6f, 0.74f, -0.37f);
        break;
    default:
        break;
    }
}

void PedalCircuitProcessor::applyControl(int index, float p)
{
    // Positions 3 and 4 do nothing for variants without a branch there, though the setters still
    // store them.
    switch (index) {
    case 0:
        applyDrive(p);
        break;
    case 1:
        applyTone(p);
        break;
    case 2:
        applyLevel(p);
        break;
    case 3:
        if (variant == 4) {
            peak(kBankIII, 2, 30.0f * (p - 0.5f), 800.0f, 1.0f);
        } else if (variant == 5) {
            // Keeps the wiper between 0.1 and 0.9. At p = 0.5 both resistances are 50000, so
            // numerator and denominator match and the section is flat; DC gain is 1 at every
            // position.
            const double u = 0.8 * (p - 0.5) + 0.5;
            const double ra = 100000.0 * u;
            const double rb = 100000.0 * (1.0 - u);
            bilin(kBankIII, 1, 8.2e-9 * (22000.0 * ra + ra * rb + 1.6e8), 100000.0,
                  8.2e-9 * (22000.0 * rb + ra * rb + 1.6e8), 100000.0);
        } else if (variant == 7) {
            // The stored default of 0.5 is not above the threshold, so the octave starts switched
            // off.
            octaveOn = p > 0.5f ? 1 : 0;
        }
        break;
    case 4:
        if (variant == 4) {
            // The 0.85 stops the wiper short of the track ends: about 0.97 at p = 1 and 0.03 at p
            // = 0.
            const double u = centredWiper(p, std::pow(0.85 * std::fabs(2.0 * p - 1.0), 0.4));
            const double ra = 100000.0 * u;
            const double rb = 100000.0 * (1.0 - u);
            bilin(kBankIII, 3, 1e-8 * (22000.0 * ra + ra * rb + 2.2e8), 100000.0,
                  1e-8 * (22000.0 * rb + ra * rb + 2.2e8), 100000.0);
        }
        break;
    default:
        break;
    }
}

void PedalCircuitProcessor::applyDrive(float knob)
{
    const double p = knob;
    // A variant without a case below writes back the target it already had.
    double g = drive.target;
    switch (variant) {
    case 0: {
        // The same resistance sets gain and low-pass corner, so their product stays near 664 kHz:
        // r = 551000 gives a gain of 117 and a corner of 5.7 kHz.
        const double r = 500000.0 * taper15(p) + 51000.0;
        g = r / 4700.0;
        lowpass1(kBankI, 3, static_cast<float>(1.0 / (3.2044245e-10 * r)));
        break;
    }
    case 1:
        // Turning up lowers both corners, 560 to 300 Hz before the clipper and 3200 to 1360 Hz
        // after it, while the gain climbs from 30.4 to 52.6 dB.
        highpass1(kBankI, 2, static_cast<float>(560.0 - 260.0 * p));
        onePole(kBankII, 2, static_cast<float>(3200.0 - 1840.0 * p));
        g = std::pow(10.0, (22.2 * p + 30.4) / 20.0);
        break;
    case 2: {
        const double a = std::pow(10.0, 46.0 * p / 20.0);
        // The bass cut rises with the gain, reaching about 718 Hz at full drive. The 45 Hz floor
        // holds up to about p = 0.48.
        highpass1(kBankI, 2, static_cast<float>(std::max(45.0, 3.6 * a)));
        g = 1.667 * a;
        break;
    }
    case 3: {
        const double r = 100000.0 * taper70(p);
        // The filter's DC gain is 1 / a and the drive is 1.667 a, so the lowest frequencies reach
        // the curve at 1.667 whatever the knob does; only the higher ones gain drive.
        const double a = r / 47.0;
        analog(kBankI, 0, (607.0 * r + 26320.0) * 1.034e-11, 2.2e-6 * (r + 47.0) + 4.7e-6 * (r + 560.0), 1.0,
               2.2e-6 * a * 4.7e-6 * 47.0 * 560.0, 0.0027354 * a, a);
        onePole(kBankI, 2, static_cast<float>(1.0 / (6.283 * 2.2e-10 * r)));
        g = 1.667 * a;
        break;
    }
    case 4:
        g = std::pow(100.0, p) * 2.5 / 0.04 * 1.667;
        break;
    case 5: {
        // One pole stays at 677 Hz; the other falls from 15.9 kHz at p = 0 to 1.45 kHz at p = 1,
        // darkening the input as the gain grows tenfold.
        const double w = 1.0 / (1e-9 * (100000.0 * p + 10000.0));
        analog(kBankI, 1, 0, 0, 4253.5908 * w, 1, w + 4253.5908, 4253.5908 * w);
        g = std::pow(10.0, p) * 21.0 / 0.04 * 1.667;
        break;
    }
    case 6:
        g = std::pow(10.0, (12.0 * p + 18.3) / 20.0);
        break;
    case 7:
        g = 1.667 * std::pow(10.0, (40.0 * p + 2.0) / 20.0);
        break;
    case 8: {
        // The 1.047 keeps the divisor positive at p = 1. The gain runs from about 93 to 2080, most
        // of it in the last part of the turn.
        g = 1.667 * 56.0 * (p / (1.047 - p) + 1.0);
        // A moving low-pass above a fixed 740 Hz high-pass. Without the cap p = 0 would ask for
        // 4,000,000 rad/s; the cap, 20 kHz, holds up to about p = 0.31.
        const double w = std::min(125660.0, 1.0 / (2.5e-5 * (p + 0.01)));
        analog(kBankI, 0, 0, w, 0, 1, w + 4649.42, 4649.42 * w);
        break;
    }
    case 9:
        g = 22.4 * std::pow(10.0, (39.0 * p + 3.0) / 20.0);
        break;
    case 10:
        g = 0.25 * std::pow(10.0, (20.0 * p + 37.5) / 20.0);
        break;
    case 11: {
        const double r = 500000.0 * (1.0 - p) + 47000.0;
        // r times a equals r + 1e6, so the filter passes highs at 1 and DC at 1 / a. After the
        // drive gain, DC stays at 1.66667 while highs get a times that, with a from 2.8 to 22.3.
        const double a = 1e6 / r + 1.0;
        bilin(kBankI, 0, 5e-8 * (r + 1e6), 1.0, 5e-8 * r * a, a);
        g = 1.66667 * a;
        break;
    }
    case 13:
        g = (1e6 * taper15(p) + 33000.0) / 4700.0;
        break;
    default:
        break;
    }
    drive.target = static_cast<float>(g);
}

void PedalCircuitProcessor::applyTone(float knob)
{
    const double p = knob;
    switch (variant) {
    case 0: {
        const double q = std::pow(p, 0.16);
        analog(kBankII, 0, 0, -44.0 * q * q + 46.2 * q + 0.484, 10000, 0.00968 * (q - q * q) + 1.0648e-4,
               -48.4 * q * q + 46.2 * q + 4.9324, 11000);
        highpass1(kBankII, 2, 11.0f);
        break;
    }
    case 1: {
        // DC gain is 0.5 at every position. At p = 1 the highest frequencies also pass at 0.5; at
        // p = 0 their s squared term vanishes and they roll off.
        const double q = 10000.0 * std::pow(p, 0.2);
        analog(kBankII, 0, 5.6448e-13 * q, 1.8e-8 * q + 3.136e-5, 1, 1.12896e-8, 4.0624e-4, 2);
        break;
    }
    case 2:
    case 11:
        // The shelf ratio is 1 at the centre and runs from 0.25 to 3.98, which is 12 dB either
        // way.
        shelf1(kBankII, 0, 3500.0f, static_cast<float>(std::pow(10.0, 1.2 * (p - 0.5))));
        break;
    case 3: {
        // A larger r lowers the corner and slightly the DC gain: r = 2500 puts it near 19 kHz, r =
        // 102500 near 520 Hz.
        const double r = 100000.0 * taper70(std::pow(1.0 - p, 0.4)) + 2500.0;
        bilin(kBankII, 2, 0, 1e6, 3.3e-3 * r, r + 1e6);
        break;
    }
    case 4:
    case 5: {
        // With the wiper at the centre x equals y and the section is flat. Both forms keep it off
        // the top of the track, at most 0.96 for variant 4 and 0.94 for variant 5.
        const double u = variant == 4 ? centredWiper(p, std::sqrt(0.85 * std::fabs(2.0 * p - 1.0)))
                                      : std::min(p, 0.94);
        const double ra = 100000.0 * u;
        const double rb = 100000.0 * (1.0 - u);
        const double x = 22000.0 * ra + ra * rb;
        const double y = 22000.0 * rb + ra * rb;
        if (variant == 4)
            analog(kBankIII, 1, 2.2748e-11 * (x + 1e10), 2.2e-7 * x + 58.74, 100000, 2.2748e-11 * (y + 1e10),
                   2.2e-7 * y + 58.74, 100000);
        else
            analog(kBankIII, 2, 1.551e-11 * (x + 1e10), 3.3e-7 * x + 37.7, 100000, 1.551e-11 * (y + 1e10),
                   3.3e-7 * y + 37.7, 100000);
        break;
    }
    case 6:
        peak(kBankII, 0, static_cast<float>(24.0 * (p - 0.5)), 800.0f, 1.4f);
        break;
    case 7: {
        // x and y always sum to 54700, and y never falls below 4700. DC gain drops from about 0.62
        // at p = 0 to 0.37 at p = 1.
        const double x = 50000.0 * (1.0 - std::pow(p, 0.2));
        const double y = 54700.0 - x;
        analog(kBankII, 0, 0.0069795 * x + 0.3141 * y + 153.549, 297.07425 * x + 300.34125 * y + 8651000,
               9.00225024e10, (6.98e-6 * y + 0.31748971) * x + 0.3140775 * y + 153.549,
               (0.00667425 * y + 445.57755) * x + 2415.3413 * y + 102744632, 2022500 * y + 1.350235e11);
        break;
    }
    case 8: {
        // The two parts of one 20000 track. Turning up lowers the DC gain from 0.70 to 0.18 and
        // raises the top from 0 to 0.42.
        const double a = 20000.0 * p;
        const double b = 20000.0 - a;
        analog(kBankII, 0, 0.0102 * a, 14.96 * a + 19.8 * b + 134640, 100000 * b + 6.8e8,
               2.1111e-7 * a * b + 0.0211 * b + 0.0216 * a + 52.001,
               0.0011 * a * b + 121.4182 * a + 116.7511 * b + 828310, a * b + 106800 * a + 109000 * b + 1.6412e9);
        break;
    }
    case 9: {
        const double c = 100000.0 * (1.0 - p);
        analog(kBankII, 0, 834.6 * p, 2974600, 1.07e10 - 5.35e9 * p,
               1778.4 * p * (1.0 - p) + 560.0 * p * (1.0 - p) + 218.4 * p + 1367.9,
               98.6 * p * c + 3521600 * p + 11618844, 100000 * p * c + 4.7e9 * p + 2.41355e10);
        break;
    }
    case 10: {
        const double a = 100000.0 * std::pow(p, 0.4);
        const double b = 100000.0 - a;
        analog(kBankII, 0, 0.0675 * b + 0.189 * a + 1215, 450 * b + 6390000, 0,
               0.296 * b + (6.48e-7 * b + 0.2933) * a + 2197.8, (0.0032 * b + 1472) * a + 1468.5 * b + 27452800,
               32000 * b + 1.472e10);
        break;
    }
    case 13: {
        // The taper input stays within 0.01 to 0.99. DC gain (0.5) and the high-frequency limit
        // (0.56) do not depend on the knob, which moves only the band between them.
        const double a = 22000.0 * taper70(0.98 * p + 0.01);
        const double b = 22000.0 - a;
        const double d = a * b + 470.0 * (a + b);
        analog(kBankII, 0, 2.7e-8 * d,
               10000.0 * (1e-4 * (a + b) + 470.0 * 2.7e-8 * (a + b) + 2.7e-8 * a * b + 2.7e-4 * a),
               10000.0 * (a + b), 4.86e-8 * d,
               1.8 * (a + b) + 2.7 * b + 470.0 * 5.4e-4 * (a + b) + 5.4e-4 * a * b, 20000.0 * (a + b));
        lowpass1(kBankII, 1, 1591.5493f);
        highpass1(kBankII, 2, 11.0f);
        break;
    }
    default:
        break;
    }
}

void PedalCircuitProcessor::applyLevel(float p)
{
    const int v = variant >= 0 && variant < 14 ? variant : 12;
    // A 30 dB range that never reaches silence: p = 1 gives the make-up gain, p = 0.5 gives 0.178
    // of it and p = 0 gives 0.032.
    level.target = static_cast<float>(std::pow(10.0, 1.5 * (p - 1.0)) * kMakeUp[v]);
}

// --- the block -------------------------------------------------------------

void PedalCircuitProcessor::process(SignalBlock* outputs, SignalBlock* inputs, int)
{
    // Stepped once per block, outside the channel loop, so both channels get the same gains and
    // the smoothing speed does not depend on the channel count.
    const float g = drive.step();
    const float l = level.step();
    const int channels = std::min(channelCount, 2);
    for (int c = 0; c < channels; ++c)
        runChannel(c, outputs[c], inputs[c], g, l);
}

void PedalCircuitProcessor::runChannel(int c, SignalBlock& outBlock, const SignalBlock& inBlock, float g, float l)
{
    float* x = outBlock.data;
    std::copy(inBlock.data, inBlock.data + kSignalBlockSize, x);
    if (stageSwitches[0])
        banks[kBankI].cascade[c].process(x);
    // Switching this stage off also skips the drive gain, while the output level below still
    // applies.
    if (stageSwitches[1])
        driveAndClip(c, x, g);
    if (stageSwitches[2]) {
        banks[kBankII].cascade[c].process(x);
        banks[kBankIII].cascade[c].process(x);
    }
    for (int i = 0; i < kSignalBlockSize; ++i)
        x[i] *= l;
}

void PedalCircuitProcessor::driveAndClip(int c, float* x, float g)
{
    // Taken before the gain, so the mix at the end of the plain-rate path adds the signal at its
    // original level.
    std::copy(x, x + kSignalBlockSize, clean.data);

    if (octaveOn) {
        // Full-wave rectifying doubles the pitch but leaves a DC offset, which the high-pass then
        // removes before the gain.
        for (int i = 0; i < kSignalBlockSize; ++i)
            x[i] = std::fabs(x[i]);
        octave[c].processInPlace(x);
    }
    if (sagOn) {
        float s = sag[c];
        for (int i = 0; i < kSignalBlockSize; ++i) {
            // Only positive peaks above 0.07 charge the sag, and subtracting it shifts the
            // waveform down, so the clipping turns asymmetric on loud passages.
            s = (std::max(0.0f, x[i] - 0.07f) * k1 + s) * k2;
            x[i] -= s;
        }
        sag[c] = s;
    }

    if (oversampling) {
        if (cleanMix) {
            // The signal is upsampled without the gain, which goes to addDriven instead. The
            // buffer holds 64 samples, so a block may not exceed 32.
            upsamplers[c].process(oversampled, x, kSignalBlockSize);
            shaper.addDriven(oversampled, 2 * kSignalBlockSize, g);
        } else {
            for (int i = 0; i < kSignalBlockSize; ++i)
                x[i] *= g;
            upsamplers[c].process(oversampled, x, kSignalBlockSize);
            shaper.process(oversampled, 2 * kSignalBlockSize);
        }
        Downsampler2x::process(decimators[c], x, oversampled, kSignalBlockSize);
    } else {
        for (int i = 0; i < kSignalBlockSize; ++i)
            x[i] *= g;
        shaper.process(x, kSignalBlockSize);
        if (cleanMix)
            for (int i = 0; i < kSignalBlockSize; ++i)
                x[i] += clean.data[i];
    }
}
