// The valve amplifier voicings and the preamp: the fade-in, stage rates,
// level and input switches, which switches each voicing reads, the designed
// networks against their circuits (nodal analysis and scipy's bilinear
// transform), finite output everywhere, no allocation, and the harmonic
// content against the drive.
#include "../dsp/SectionResponse.h"
#include "AmpModelProcessor.h"
#include "AmpSections.h"
#include "PreampModelProcessor.h"
#include "ProcessorTestKit.h"
#include "SectionChecks.h"
#include "TestSupport.h"
#include "TriodeNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;
const int kVoicings[] = {30, 31, 32, 33, 34, 35, 36, 37};

std::unique_ptr<AmpModelProcessor> makeAmp(int type, float rate, int channels = 2)
{
    auto p = createAmpModelProcessor(type);
    p->setup(channels, 2, rate);
    return p;
}

void fillSine(ProcessorRig& rig, long block, double freq, double rate, float amplitude)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kSignalBlockSize; ++i)
            rig.in[ch].data[i] = amplitude * static_cast<float>(std::sin(kTwoPi * freq * (block * 32 + i) / rate));
}

float blockPeak(const SignalBlock& b)
{
    float peak = 0.0f;
    for (int i = 0; i < kSignalBlockSize; ++i)
        peak = std::max(peak, std::fabs(b.data[i]));
    return peak;
}

// Output of a processor for noise input, every block after the first 8.
std::vector<float> noiseResponse(DspProcessor& p, int blocks)
{
    ProcessorRig rig;
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        fillNoise(rig, b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kSignalBlockSize; ++i)
                rig.in[ch].data[i] *= 0.3f;
        p.process(rig.out, rig.in, 0);
        if (b >= 8)
            for (int ch = 0; ch < 2; ++ch)
                out.insert(out.end(), rig.out[ch].data, rig.out[ch].data + kSignalBlockSize);
    }
    return out;
}

} // namespace

TEST(AmpModelProcessor, ParameterTablesAndSetUp)
{
    auto amp = makeAmp(30, 44100.0f);
    ProcessorInfo info;
    ASSERT_EQ(amp->describe(info), 1);
    EXPECT_EQ(info.paramCount, 10);
    EXPECT_EQ(info.latency, 13);
    EXPECT_EQ(info.tag, 0);
    EXPECT_STREQ(info.params[8].name, "Level");
    EXPECT_STREQ(info.params[8].unit, "dB");
    EXPECT_STREQ(info.params[9].name, "Low/High");
    // Only the voicings are built; the family base never is.
    EXPECT_EQ(createAmpModelProcessor(29), nullptr);
    EXPECT_EQ(createAmpModelProcessor(38), nullptr);

    PreampModelProcessor preamp;
    ASSERT_EQ(preamp.describe(info), 1);
    EXPECT_EQ(info.paramCount, 9); // "Mode4" is set but not counted
    EXPECT_EQ(info.latency, 18);
    EXPECT_STREQ(info.params[9].name, "Mode4");
    // Built at 44110 Hz with the base's identity sections; the owner's first
    // set-up at any usual rate applies the circuit.
    EXPECT_EQ(preamp.sampleRate, PreampModelBase::kConstructionRate);
    EXPECT_EQ(preamp.second[PreampModelBase::S320].b0, 1.0f);
    preamp.setup(2, 2, 44100.0f);
    EXPECT_NE(preamp.second[PreampModelBase::S320].b0, 1.0f);
    // A voicing made by the factory applies at its owner's first set-up even
    // in the format it was built with.
    auto mono = makeAmp(30, 44100.0f, 1);
    EXPECT_FLOAT_EQ(mono->powerDrive.target, 0.08333334f);
}

// Two processors with one history, both reset; the second skips its fade. The
// first's output is the second's times a ramp from silence to 1 over 18 ms.
TEST(AmpModelProcessor, FadesInOverEighteenMillisecondsAfterReset)
{
    for (float rate : {44100.0f, 48000.0f}) {
        auto faded = makeAmp(30, rate);
        auto plain = makeAmp(30, rate);
        ProcessorRig a, b;
        long block = 0;
        for (; block < 400; ++block) {
            fillSine(a, block, 440.0, rate, 0.2f);
            fillSine(b, block, 440.0, rate, 0.2f);
            faded->process(a.out, a.in, 0);
            plain->process(b.out, b.in, 0);
        }
        faded->reset();
        plain->reset();
        EXPECT_EQ(faded->fadeRamp, 0.0f);
        plain->fadeRamp = 1.0f;
        const int rampBlocks = static_cast<int>(std::ceil(rate * 0.018 / 32.0));
        for (int k = 1; k <= rampBlocks + 5; ++k, ++block) {
            fillSine(a, block, 440.0, rate, 0.2f);
            fillSine(b, block, 440.0, rate, 0.2f);
            faded->process(a.out, a.in, 0);
            plain->process(b.out, b.in, 0);
            const double ramp = std::min(1.0, k * 32.0 / (rate * 0.018));
            EXPECT_NEAR(faded->fadeRamp, ramp, 1e-5) << rate << " block " << k;
            // Summed block by block, the ramp may need one more block to reach 1.
            if (k < rampBlocks)
                EXPECT_LT(faded->fadeRamp, 1.0f) << rate << " block " << k;
            if (k > rampBlocks)
                EXPECT_EQ(faded->fadeRamp, 1.0f) << rate << " block " << k;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kSignalBlockSize; ++i)
                    ASSERT_NEAR(a.out[ch].data[i], ramp * b.out[ch].data[i], 1e-5 * std::fabs(b.out[ch].data[i]) + 1e-9)
                        << rate << " block " << k;
        }
        EXPECT_GT(blockPeak(b.out[0]), 0.05f); // the ramp scaled a real signal
    }
}

TEST(AmpModelProcessor, StagesRunAtTwiceTheRateUpTo48k)
{
    const struct {
        float rate, stage;
    } cases[] = {{44100, 88200}, {48000, 96000}, {88200, 88200}, {96000, 96000}, {192000, 192000}};
    for (const auto& c : cases) {
        auto p = makeAmp(33, c.rate);
        EXPECT_EQ(p->stageRate, c.stage) << c.rate;
        EXPECT_EQ(p->stage1.sampleRate, c.stage);
        EXPECT_EQ(p->stage2.sampleRate, c.stage);
        for (int r = 6; r <= 9; ++r)
            EXPECT_EQ(p->firsts[r].sampleRate, c.stage) << r;
        EXPECT_EQ(p->biquads[4].sampleRate, c.stage);
        EXPECT_EQ(p->firsts[10].sampleRate, c.rate);
        EXPECT_EQ(p->biquads[3].sampleRate, c.rate);
    }
}

TEST(AmpModelProcessor, LevelScalesTheOutputAndLowHighDoublesTheInput)
{
    for (int type : kVoicings) {
        auto plain = makeAmp(type, 44100.0f);
        auto quiet = makeAmp(type, 44100.0f);
        auto hot = makeAmp(type, 44100.0f);
        quiet->setValue(AmpModelProcessor::kLevel, 0, -15.0f);
        hot->setValue(AmpModelProcessor::kLowHigh, 0, 1.0f);
        ProcessorRig a, b, c;
        for (long block = 0; block < 500; ++block) {
            fillSine(a, block, 220.0, 44100.0, 0.1f);
            fillSine(b, block, 220.0, 44100.0, 0.1f);
            fillSine(c, block, 220.0, 44100.0, 0.05f); // "Low/High" doubles it back
            plain->process(a.out, a.in, 0);
            quiet->process(b.out, b.in, 0);
            hot->process(c.out, c.in, 0);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kSignalBlockSize; ++i) {
                EXPECT_NEAR(b.out[ch].data[i], a.out[ch].data[i] * std::pow(10.0f, -0.75f),
                            1e-5f * std::fabs(a.out[ch].data[i]) + 1e-9f)
                    << type;
                ASSERT_EQ(c.out[ch].data[i], a.out[ch].data[i]) << type;
            }
    }
}

TEST(AmpModelProcessor, Mode2IsReadByNoVoicingAndMode1OnlyByTwoOfThem)
{
    for (int type : kVoicings) {
        auto reference = makeAmp(type, 44100.0f);
        const std::vector<float> base = noiseResponse(*reference, 40);
        for (int value : {1, 2}) {
            auto mode2 = makeAmp(type, 44100.0f);
            mode2->setValue(AmpModelProcessor::kMode2, 0, static_cast<float>(value));
            EXPECT_EQ(mode2->mode2, value);
            EXPECT_EQ(noiseResponse(*mode2, 40), base) << "Mode2 " << value << " type " << type;

            auto mode1 = makeAmp(type, 44100.0f);
            mode1->setValue(AmpModelProcessor::kMode1, 0, static_cast<float>(value));
            const bool reads = type == 31 || type == 35;
            EXPECT_EQ(noiseResponse(*mode1, 40) != base, reads) << "Mode1 " << value << " type " << type;
        }
    }
}

namespace {

// One designed network of a voicing and what it must equal.
struct NetworkCheck {
    enum Kind {
        ToneStack,   // biquad + first-order record against the passive network
        Bilinear2,   // a biquad record: scipy's bilinear transform of the prototype
        Bilinear1,   // a first-order record: the same for (N1 s + N0) / (D1 s + D0)
        Shelf,       // a first-order high shelf at (f, r)
        Miller,      // a first-order record from a network's Miller capacitance
        Analog1,     // a first-order record through FirstOrder::setAnalog
    } kind;
    int biquad;
    int first;
    std::vector<double> values; // network values, or the prototype
    const char* what;
};

double bassTaper(double x) { return audioTaper(70.0, x); }
double linearTaper(double x) { return 0.98 * x + 0.01; }

std::vector<NetworkCheck> networksOf(int type, double k)
{
    std::vector<NetworkCheck> v;
    const double t6 = audioTaper(6.0, k), t15 = audioTaper(15.0, k), lin = linearTaper(k);
    switch (type) {
    case 30:
    case 34: {
        v.push_back({NetworkCheck::ToneStack, 4, 6,
                     {1000, (1 - k) * 250000, 250e-12, 56000, k * 250000, 20e-9, (1 - k) * 25000 + bassTaper(k) * 1e6,
                      20e-9, (0.99 * k + 0.01) * 25000, 1e6},
                     "tone stack"});
        const double vv = t6 * 1e6, u = 1e6 - vv, vp = vv * 800000 / (vv + 800000);
        v.push_back({NetworkCheck::Bilinear2, 3, -1,
                     {u * vp * 1e-10 * 2e-8, vp * 2e-8, 0, u * (70000 + vp) * 1e-10 * 2e-8,
                      2e-8 * u + (70000 + vp) * 2e-8 + 1e-10 * u, 1},
                     "volume network"});
        TriodeNetwork b;
        b.setComponents(820, 100000, -1, 325);
        v.push_back({NetworkCheck::Miller, -1, 9, {double(b.gain), u * vp / (u + vp) + 270000}, "Miller low-pass"});
        v.push_back({NetworkCheck::Shelf, -1, 11, {2000, std::pow(10.0, k * (type == 34 ? 6.0 : 5.5) / 20)},
                     "presence"});
        break;
    }
    case 31: {
        const double t = t15 * 250000;
        v.push_back({NetworkCheck::ToneStack, 2, 3,
                     {52000, 250000 - t, 250e-12, 100000, t, 100e-9, t15 * 250000, 47e-9, lin * 10000, 1e6},
                     "tone stack"});
        const double cb = 12e-12, p = lin * 1e6, d = 1e6 - p;
        v.push_back({NetworkCheck::Analog1, -1, 4, {d * cb * 1e6, 1e6, p * d * cb, 1e6}, "bright volume"});
        TriodeNetwork b;
        b.setComponents(1640, 100000, 2.5e-5, 410);
        v.push_back({NetworkCheck::Miller, -1, 9, {double(b.gain), 0.8 * d * p / (d + p)}, "Miller low-pass"});
        v.push_back({NetworkCheck::Shelf, -1, 11, {2000, std::pow(10.0, (7.5 * k - 2) / 20)}, "presence"});
        break;
    }
    case 32: {
        const double r = 250000 * std::pow(1 - k, 3.0), s = (r * 50000 + 440000 * r + 2.2e10) * 4.7e-9;
        v.push_back({NetworkCheck::Bilinear1, -1, 9, {440000 * r * 4.7e-9, 440000, s, 490000}, "presence cut"});
        break;
    }
    case 33: {
        const double t = t15 * 1e6, b = t15 * 1e6;
        v.push_back({NetworkCheck::ToneStack, 4, 8,
                     {1000, 1e6 - t, 50e-12, 100000, t, 22e-9, b, 22e-9, b * 10000 / (10000 + b), 470000},
                     "tone stack"});
        const double r = 250000 * std::pow(k, 3.0), s = (r * 150000 + 440000 * r + 6.6e10) * 4.7e-9;
        v.push_back({NetworkCheck::Bilinear1, -1, 9, {440000 * r * 4.7e-9, 440000, s, 590000}, "presence cut"});
        break;
    }
    case 35: {
        const double t = t6 * 250000;
        v.push_back({NetworkCheck::ToneStack, 3, 4,
                     {32000, 250000 - t, 333e-12, 150000, t, 100e-9, t15 * 250000, 47e-9, lin * 25000, 1e6},
                     "tone stack"});
        const double p = t15 * 1e6, b = 1e6 - p, kk = (32000 + p) * 4.7e-11 * b;
        v.push_back({NetworkCheck::Bilinear1, -1, 8, {b * 1e6 * 4.7e-11, 1e6, kk, p + b + 32000}, "volume network"});
        v.push_back({NetworkCheck::Shelf, -1, 11, {1400, std::pow(10.0, 5.5 * k / 20)}, "presence"});
        break;
    }
    default: { // 36, 37
        const double t = lin * 220000;
        v.push_back({NetworkCheck::ToneStack, 4, 8,
                     {40000, 220000 - t, 470e-12, 100000, t, 47e-9, (1 - lin) * 47000 + audioTaper(30.0, k) * 1e6,
                      47e-9, lin * 47000, 240000},
                     "tone stack"});
        v.push_back({NetworkCheck::Shelf, -1, 11, {1800, std::pow(10.0, 5.5 * k / 20)}, "presence"});
        break;
    }
    }
    return v;
}

} // namespace

// Every knob of each voicing at 0, 0.5 and 1: the tone stacks against a nodal
// analysis of the passive network, the volume networks and presence cuts
// against scipy's bilinear transform of their circuits, the shelves and the
// Miller low-passes against their designers' values.
TEST(AmpModelProcessor, VoicingNetworksMatchTheirCircuits)
{
    const std::vector<double> probes = {60, 200, 700, 2000, 6000};
    struct Pending {
        int type;
        double knob;
        NetworkCheck check;
        size_t job;
    };
    std::vector<sectiontest::NodalJob> jobs;
    std::vector<ReferenceCase> bilinear;
    std::vector<Pending> pending;
    for (int type : kVoicings)
        for (double knob : {0.0, 0.5, 1.0}) {
            auto p = makeAmp(type, 44100.0f);
            for (int i = AmpModelProcessor::kDrive; i <= AmpModelProcessor::kVolume; ++i)
                p->setNormalized(i, 0, static_cast<float>(knob));
            for (const NetworkCheck& c : networksOf(type, knob)) {
                const std::string what = std::string(c.what) + ", type " + std::to_string(type) + ", knob " +
                                         std::to_string(knob);
                switch (c.kind) {
                case NetworkCheck::ToneStack: {
                    std::vector<double> omegas;
                    for (double f : probes)
                        omegas.push_back(sectiontest::warpedOmega(f, p->biquads[c.biquad].sampleRate));
                    pending.push_back({type, knob, c, jobs.size()});
                    jobs.push_back({"third", c.values, omegas});
                    break;
                }
                case NetworkCheck::Bilinear2:
                case NetworkCheck::Bilinear1: {
                    const double rate = c.kind == NetworkCheck::Bilinear2 ? p->biquads[c.biquad].sampleRate
                                                                          : p->firsts[c.first].sampleRate;
                    AnalogPrototype proto = c.kind == NetworkCheck::Bilinear2
                        ? AnalogPrototype{c.values[0], c.values[1], c.values[2], c.values[3], c.values[4], c.values[5]}
                        : AnalogPrototype{0, c.values[0], c.values[1], 0, c.values[2], c.values[3]};
                    pending.push_back({type, knob, c, bilinear.size()});
                    bilinear.push_back({rate, proto, {100, 1000, 5000}});
                    break;
                }
                case NetworkCheck::Shelf: {
                    FirstOrder want;
                    want.sampleRate = p->firsts[c.first].sampleRate;
                    want.setHighShelf(static_cast<float>(c.values[0]), static_cast<float>(c.values[1]));
                    expectSection({p->firsts[c.first].b0, p->firsts[c.first].b1, 0, p->firsts[c.first].a1, 0, {}},
                                  {want.b0, want.b1, 0, want.a1, 0, {}}, what.c_str(), 1e-6);
                    break;
                }
                case NetworkCheck::Miller: {
                    // 1 / (Rs Cm s + 1), Cm = 2.3 pF + (gain + 1) 2.4 pF.
                    const double cm = 2.3e-12 + (c.values[0] + 1) * 2.4e-12;
                    const FirstOrder& got = p->firsts[c.first];
                    for (double f : probes) {
                        const double want = 1.0 / std::abs(std::complex<double>(
                                                      1.0, c.values[1] * cm * sectiontest::warpedOmega(f, got.sampleRate)));
                        EXPECT_NEAR(std::abs(sectiontest::responseOf(got, f)), want, 0.01 * want) << what << " " << f;
                    }
                    break;
                }
                case NetworkCheck::Analog1: {
                    FirstOrder want;
                    want.sampleRate = p->firsts[c.first].sampleRate;
                    want.setAnalog(float(c.values[0]), float(c.values[1]), float(c.values[2]), float(c.values[3]));
                    const FirstOrder& got = p->firsts[c.first];
                    expectSection({got.b0, got.b1, 0, got.a1, 0, {}}, {want.b0, want.b1, 0, want.a1, 0, {}},
                                  what.c_str(), 1e-6);
                    // And the section follows the network's own response.
                    for (double f : probes) {
                        const std::complex<double> s(0.0, kTwoPi * f);
                        const double analog =
                            std::abs((c.values[0] * s + c.values[1]) / (c.values[2] * s + c.values[3]));
                        EXPECT_NEAR(std::abs(sectiontest::responseOf(got, f)), analog, 0.02 * analog) << what << f;
                    }
                    break;
                }
                }
            }
        }

    const auto nodal = sectiontest::nodalResponses(jobs);
    std::vector<ReferenceResult> scipy;
    std::string why;
    if (nodal.empty() || !computeBilinearReference(bilinear, scipy, why))
        GTEST_SKIP() << "python3 with numpy and scipy is not available " << why;
    for (const Pending& c : pending) {
        auto p = makeAmp(c.type, 44100.0f);
        for (int i = AmpModelProcessor::kDrive; i <= AmpModelProcessor::kVolume; ++i)
            p->setNormalized(i, 0, static_cast<float>(c.knob));
        const std::string what = std::string(c.check.what) + ", type " + std::to_string(c.type) + ", knob " +
                                 std::to_string(c.knob);
        if (c.check.kind == NetworkCheck::ToneStack) {
            const auto& reference = nodal[c.job];
            ASSERT_EQ(reference.size(), probes.size());
            for (size_t k = 0; k < probes.size(); ++k) {
                const auto h = sectiontest::responseOf(p->biquads[c.check.biquad], probes[k]) *
                               sectiontest::responseOf(p->firsts[c.check.first], probes[k]);
                EXPECT_NEAR(std::abs(h), std::abs(reference[k]), 0.01 * std::abs(reference[k]) + 1e-6)
                    << what << " at " << probes[k] << " Hz";
            }
        } else if (c.check.kind == NetworkCheck::Bilinear2) {
            expectSection(sectionCoefficients(p->biquads[c.check.biquad]), scipy[c.job], what.c_str(), 1e-5);
        } else {
            const FirstOrder& f = p->firsts[c.check.first];
            expectSection({f.b0, f.b1, 0, f.a1, 0, {}}, scipy[c.job], what.c_str(), 1e-5);
        }
    }
}

TEST(PreampModelProcessor, DriveGainFollowsTheAmpChoice)
{
    const struct {
        int mode4;
        float gain;
    } cases[] = {{0, 0.6f}, {1, 1.2f}, {2, 1.2f}};
    for (const auto& c : cases) {
        PreampModelProcessor p;
        p.setup(2, 2, 44100.0f);
        p.setValue(PreampModelBase::kMode4, 0, static_cast<float>(c.mode4));
        p.setValue(PreampModelBase::kDrive, 0, 0.0f);
        EXPECT_NEAR(p.inputGain.target, c.gain, 1e-6f) << c.mode4;
        // The drive knob raises it along the audio taper.
        p.setValue(PreampModelBase::kDrive, 0, 10.0f);
        EXPECT_NEAR(p.inputGain.target, c.gain / 0.04f * 1.02f, 1e-4f) << c.mode4;
    }
}

TEST(PreampModelProcessor, OneChannelProcessesChannelZeroOnly)
{
    PreampModelProcessor p;
    p.setup(1, 1, 44100.0f);
    ProcessorRig rig;
    for (int block = 0; block < 20; ++block) {
        fillNoise(rig, block);
        for (int i = 0; i < kSignalBlockSize; ++i)
            rig.out[1].data[i] = 7.0f;
        p.process(rig.out, rig.in, 0);
        for (int i = 0; i < kSignalBlockSize; ++i)
            ASSERT_EQ(rig.out[1].data[i], 7.0f);
    }
    EXPECT_GT(blockPeak(rig.out[0]), 0.0f);
}

TEST(PreampModelProcessor, ToneAndMode1AreInaudibleAndModelIsNotStored)
{
    PreampModelProcessor reference;
    reference.setup(2, 2, 44100.0f);
    const std::vector<float> base = noiseResponse(reference, 40);
    PreampModelProcessor changed;
    changed.setup(2, 2, 44100.0f);
    EXPECT_EQ(changed.setValue(PreampModelBase::kTone, 0, 10.0f), 1.0f);
    EXPECT_EQ(changed.setValue(PreampModelBase::kMode1, 0, 1.0f), 1.0f);
    EXPECT_EQ(changed.setValue(PreampModelBase::kModel, 0, 2.0f), 1.0f);
    EXPECT_EQ(changed.tone, 1.0f);
    EXPECT_EQ(changed.mode1, 1);
    EXPECT_EQ(noiseResponse(changed, 40), base);
    // The switches the unit does set are heard.
    PreampModelProcessor mic;
    mic.setup(2, 2, 44100.0f);
    mic.setValue(PreampModelBase::kMode2, 0, 2.0f);
    EXPECT_NE(noiseResponse(mic, 40), base);
}

// The preamp's fixed analog sections against scipy's bilinear transform, its
// polynomial sections against their transfer functions, for every switch.
TEST(PreampModelProcessor, SectionsMatchTheirAnalogPrototypes)
{
    using P = PreampModelBase;
    struct Fixed {
        int mode2, mode3, mode4;
        bool secondOrder;
        int record;
        AnalogPrototype proto;
    };
    const double r4a = 22000, r4b = 11000, r3a = 1909, r3b = 11000;
    const std::vector<Fixed> fixed = {
        {0, 0, 0, true, P::S320, {0, 0, 1, 2.3958e-9, 6.6e-5, 1}},
        {0, 0, 0, true, P::S160, {3.9093268e-7, 6.8178e-5, 0, 2.3498684e-7, 0.00126126, 1}},
        {0, 0, 1, true, P::S160, {1.7769667e-6, 3.099e-4, 0, 1.068122e-6, 0.002067, 1}},
        {2, 0, 0, true, P::S360, {15972000, 1.5972e11, 0, 11809600, 2.142008e11, 1.83128e14}},
        {2, 1, 0, true, P::S360, {0, 1.5972e11, 0, 0, 2.03456e11, 1.83128e14}},
        {2, 2, 0, true, P::S360, {0, 1.5972e11, 0, 0, 1.18096e11, 1.07448e14}},
        {0, 0, 0, false, P::R520, {0, 2.2e-8 * r4a, 0, 0, 2.2e-8 * r4a, 1}},
        {0, 0, 1, false, P::R520, {0, 2.2e-8 * r4b, 0, 0, 2.2e-8 * r4b, 1}},
        {0, 0, 0, false, P::R688, {0, 0, 1, 0, 7.26e-5, 1}},
        {0, 0, 0, false, P::R664, {0, 2.2e-6 * r3a, 0, 0, 2.2e-6 * r3a, 1}},
        {0, 2, 0, false, P::R664, {0, 2.2e-6 * r3b, 0, 0, 2.2e-6 * r3b, 1}},
        {0, 0, 0, false, P::R784, {0, 0, 1, 0, 7.26e-5, 1}},
    };
    auto make = [](int mode2, int mode3, int mode4, float rate) {
        auto p = std::make_unique<PreampModelProcessor>();
        p->setup(2, 2, rate);
        p->setValue(P::kMode2, 0, float(mode2));
        p->setValue(P::kMode3, 0, float(mode3));
        p->setValue(P::kMode4, 0, float(mode4));
        return p;
    };
    std::vector<ReferenceCase> cases;
    for (float rate : {44100.0f, 96000.0f})
        for (const Fixed& f : fixed) {
            auto p = make(f.mode2, f.mode3, f.mode4, rate);
            const double at = f.secondOrder ? p->second[f.record].sampleRate : p->first[f.record].sampleRate;
            cases.push_back({at, f.proto, {100, 1000, 5000}});
        }
    std::vector<ReferenceResult> want;
    std::string why;
    if (!computeBilinearReference(cases, want, why))
        GTEST_SKIP() << why;
    size_t i = 0;
    for (float rate : {44100.0f, 96000.0f})
        for (const Fixed& f : fixed) {
            auto p = make(f.mode2, f.mode3, f.mode4, rate);
            const std::string what = "record " + std::to_string(f.record) + (f.secondOrder ? " (2nd)" : " (1st)") +
                                     " modes " + std::to_string(f.mode2) + std::to_string(f.mode3) +
                                     std::to_string(f.mode4) + " at " + std::to_string(rate);
            const ReferenceResult got = f.secondOrder
                ? sectionCoefficients(p->second[f.record])
                : ReferenceResult{p->first[f.record].b0, p->first[f.record].b1, 0, p->first[f.record].a1, 0, {}};
            expectSection(got, want[i++], what.c_str(), 1e-5);
        }

    // Polynomial sections: the product of the designed sections follows N / D
    // at the frequency the bilinear transform maps each probe to.
    struct Poly {
        int mode2, mode3, mode4;
        int a, b;       // second-order records; b < 0: a with first-order R760
        bool firstInB;  // b holds a first-order part
        std::vector<double> num, den;
        double tolerance;
    };
    const std::vector<Poly> polys = {
        {0, 0, 0, P::S280, -1, false, {22000, 10.34}, {32000, 59.37968, 0.0010773593, 5.3503296e-8}, 0.01},
        {0, 0, 2, P::S160, P::S200, false, {0, 0.0022726, 2.4198646e-6, 1.5971105e-10, 1.1712144e-13},
         {1, 0.0077374, 1.1110182e-5, 3.2696936e-9, 1.1712144e-13}, 1e-3},
        {0, 0, 0, P::S360, P::S400, false, {0, 7260000, 1927.8204, 0.22257534, 1.0239330e-5},
         {4124000000, 8158035, 3583.3333, 0.2634092, 3.1028271e-6}, 1e-3},
        {1, 0, 0, P::S360, P::S400, false, {0, 7260000, 2139.3767, 0.34612426, 2.0478659e-5},
         {4124000000, 8404356, 3985.4297, 0.37712684, 6.2056542e-6}, 1e-3},
        {0, 1, 0, P::S360, P::S400, true, {0, 7260000, 1201.8204, 0.1023933},
         {4124000000, 7889635, 3115.6223, 0.10138328}, 0.01},
        {0, 2, 0, P::S360, P::S400, true, {0, 7260000, 1201.8204, 0.1023933},
         {2684000000, 4677109.5, 1620.259, 0.031028273}, 0.01},
        {1, 1, 0, P::S360, P::S400, true, {0, 7260000, 1413.3768, 0.2047866},
         {4124000000, 8135956.5, 3509.8975, 0.20276657}, 0.01},
        {1, 2, 0, P::S360, P::S400, true, {0, 7260000, 1413.3768, 0.2047866},
         {2684000000, 4755321, 1743.6028, 0.062056545}, 0.01},
    };
    for (const Poly& q : polys) {
        auto p = make(q.mode2, q.mode3, q.mode4, 44100.0f);
        for (double f : {50.0, 300.0, 1000.0, 3000.0, 8000.0}) {
            const std::complex<double> s(0.0, sectiontest::warpedOmega(f, 44100.0));
            std::complex<double> n = 0.0, d = 0.0;
            for (size_t k = q.num.size(); k-- > 0;)
                n = n * s + q.num[k];
            for (size_t k = q.den.size(); k-- > 0;)
                d = d * s + q.den[k];
            std::complex<double> h = sectiontest::responseOf(p->second[q.a], f);
            h *= q.b < 0 ? sectiontest::responseOf(p->first[P::R760], f) : sectiontest::responseOf(p->second[q.b], f);
            EXPECT_NEAR(std::abs(h), std::abs(n / d), q.tolerance * std::abs(n / d))
                << "record " << q.a << " modes " << q.mode2 << q.mode3 << q.mode4 << " at " << f;
        }
        if (q.firstInB) {
            EXPECT_EQ(p->second[q.b].b2, 0.0f);
            EXPECT_EQ(p->second[q.b].a2, 0.0f);
        }
    }
}

TEST(PreampModelProcessor, ToneStackFollowsItsPolynomials)
{
    for (double par2 : {0.0, 0.5, 1.0})
        for (double par3 : {0.0, 0.5, 1.0}) {
            PreampModelProcessor p;
            p.setup(2, 2, 48000.0f);
            p.setNormalized(PreampModelBase::kPar2, 0, float(par2));
            p.setNormalized(PreampModelBase::kPar3, 0, float(par3));
            const double A = 100000 * (0.94 * par3 + 0.03), Ac = 100000 - A;
            const double B = 100000 * (0.94 * par2 + 0.03), Bc = 100000 - B;
            // The network's coefficients at the two pot positions, as the
            // circuit gives them (ascending powers of s).
            const double num[5] = {
                B + 10000,
                1e-8 * A * B + 4.86e-4 * B + 1e-4 * A + 3.66 + 1e-4 * Ac + 1e-8 * Ac * B + 4.2e-4 * Bc +
                    3.2e-8 * B * Bc,
                2.2e-12 * Bc * Ac + 4.2e-12 * Bc * A + 2.53e-12 * B * Ac + 4.53e-12 * B * A + 3.3e-9 * Ac +
                    3.33e-8 * A + 1e-12 * Ac * A + 8.052e-8 * B + 1e-16 * A * B * Ac + 8.052e-8 * Bc +
                    1.5092e-11 * Bc * B + 3.2e-16 * Bc * B * A + 2.2e-16 * Bc * B * Ac,
                7.26e-17 * Bc * Ac + 7.326e-16 * Bc * A + 7.26e-17 * B * Ac + 7.326e-16 * B * A +
                    2.2e-20 * B * Ac * A + 2.2e-20 * Bc * Ac * A + 1.77144e-15 * B * Bc + 1.4366e-19 * Bc * B * A +
                    5.566e-20 * Bc * B * Ac + 2.2e-24 * A * Bc * B * Ac,
                1.5972e-24 * Bc * B * Ac + 1.61172e-23 * Bc * B * A + 4.84e-28 * A * Bc * B * Ac};
            const double den[5] = {
                Bc + 10000,
                3.2e-8 * B * Bc + 1e-8 * A * Bc + 4.86e-4 * Bc + 1e-4 * A + 3.66 + 1e-4 * Ac + 4.2e-4 * B +
                    1e-8 * Ac * Bc,
                3.2e-16 * Bc * B * Ac + 1.5092e-11 * Bc * B + 1e-16 * A * Bc * Ac + 2.53e-12 * Bc * A +
                    8.052e-8 * Bc + 4.2e-12 * B * Ac + 2.2e-12 * B * A + 8.052e-8 * B + 3.33e-8 * Ac + 3.3e-9 * A +
                    1e-12 * Ac * A + 4.53e-12 * Bc * Ac + 2.2e-16 * Bc * B * A,
                2.2e-24 * A * Bc * B * Ac + 5.566e-20 * Bc * B * A + 7.326e-16 * Bc * Ac + 7.26e-17 * Bc * A +
                    7.326e-16 * B * Ac + 7.26e-17 * B * A + 2.2e-20 * B * Ac * A + 2.2e-20 * Bc * Ac * A +
                    1.77144e-15 * B * Bc + 1.4366e-19 * Bc * B * Ac,
                4.84e-28 * A * Bc * B * Ac + 1.61172e-23 * Bc * B * Ac + 1.5972e-24 * Bc * B * A};
            for (double f : {40.0, 250.0, 1000.0, 4000.0, 12000.0}) {
                const std::complex<double> s(0.0, sectiontest::warpedOmega(f, 48000.0));
                std::complex<double> n = 0.0, d = 0.0;
                for (int k = 4; k >= 0; --k) {
                    n = n * s + num[k];
                    d = d * s + den[k];
                }
                const auto h = sectiontest::responseOf(p.second[PreampModelBase::S440], f) *
                               sectiontest::responseOf(p.second[PreampModelBase::S480], f);
                EXPECT_NEAR(std::abs(h), std::abs(n / d), 2e-3 * std::abs(n / d))
                    << "Par2 " << par2 << " Par3 " << par3 << " at " << f;
            }
        }
}

// Every knob setting at 44.1 to 192 kHz over noise and full-scale sines.
TEST(AmpModelProcessor, StaysFiniteForEveryKnobAndRate)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> knob(0.0f, 1.0f);
    std::vector<int> types(std::begin(kVoicings), std::end(kVoicings));
    types.push_back(29); // the preamp
    for (int type : types)
        for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
            std::unique_ptr<DspProcessor> p;
            if (type == 29)
                p = std::make_unique<PreampModelProcessor>();
            else
                p = createAmpModelProcessor(type);
            p->setup(2, 2, rate);
            for (int setting = 0; setting < 5; ++setting) {
                for (int k = 0; k < 10; ++k)
                    p->setNormalized(k, 0, setting == 0 ? 0.0f : setting == 1 ? 1.0f : knob(random));
                ProcessorRig rig;
                for (long block = 0; block < 60; ++block) {
                    if (block < 30)
                        fillNoise(rig, static_cast<unsigned>(block + 100 * setting));
                    else
                        fillSine(rig, block, 997.0, rate, 1.0f);
                    p->process(rig.out, rig.in, 0);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < kSignalBlockSize; ++i)
                            ASSERT_TRUE(std::isfinite(rig.out[ch].data[i]))
                                << "type " << type << " rate " << rate << " setting " << setting;
                }
            }
        }
}

TEST(AmpModelProcessor, ProcessAllocatesNothing)
{
    for (int type : {30, 31, 32, 33, 34, 35, 36, 37, 29})
        for (float rate : {44100.0f, 96000.0f}) {
            std::unique_ptr<DspProcessor> p;
            if (type == 29)
                p = std::make_unique<PreampModelProcessor>();
            else
                p = createAmpModelProcessor(type);
            p->setup(2, 2, rate);
            ProcessorRig rig;
            brastel::test::AllocationCounter counter;
            for (int block = 0; block < 40; ++block) {
                p->setNormalized(block % 10, 0, (block % 3) * 0.5f);
                fillNoise(rig, block);
                p->process(rig.out, rig.in, 0);
            }
            EXPECT_EQ(counter.heapAllocations(), 0u) << type;
        }
}

// Sines made by sox at a guitar's level through each voicing at drive 0, 0.5
// and 1: the energy of the harmonics relative to the fundamental, measured
// with numpy, does not fall as the drive rises.
TEST(AmpModelProcessor, HarmonicContentGrowsWithDrive)
{
    const std::string python = brastel::test::systemPython();
    if (brastel::test::runCommand(python + " -c 'import scipy.signal' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with scipy is not available";
    const std::string dir = brastel::test::makeTempDir("amp");
    std::vector<float> sine;
    std::string why;
    if (!soxSine(44100, 220.0, 1.0, sine, why))
        GTEST_SKIP() << why;
    for (float& s : sine)
        s *= 0.2f; // sox made it at 0.5
    std::string command = python + " " + brastel::test::sourcePath("tools/fixtures/harmonic_content.py") +
                          " 44100 220 0.3";
    std::vector<int> types(std::begin(kVoicings), std::end(kVoicings));
    types.push_back(29);
    for (int type : types)
        for (int d = 0; d < 3; ++d) {
            std::unique_ptr<DspProcessor> p;
            if (type == 29)
                p = std::make_unique<PreampModelProcessor>();
            else
                p = createAmpModelProcessor(type);
            p->setup(2, 2, 44100.0f);
            p->setNormalized(type == 29 ? PreampModelBase::kDrive : AmpModelProcessor::kDrive, 0, d * 0.5f);
            std::vector<float> left, right;
            ProcessorRig rig;
            rig.run(*p, sine, sine, left, right);
            const std::string path = dir + "/t" + std::to_string(type) + "_" + std::to_string(d) + ".f32";
            writeFloats(path, left);
            command += " " + path;
        }
    std::string output;
    ASSERT_EQ(brastel::test::runCommand(command, &output), 0);
    std::istringstream in(output);
    for (int type : types) {
        double h[3];
        for (double& x : h)
            ASSERT_TRUE(in >> x);
        const std::string levels = std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]);
        EXPECT_LE(h[0], h[1] + 0.5) << "type " << type << ": " << levels;
        EXPECT_LE(h[1], h[2] + 0.5) << "type " << type << ": " << levels;
        EXPECT_GT(h[2], h[0] + 3.0) << "type " << type << ": the drive must add harmonics: " << levels;
    }
}
