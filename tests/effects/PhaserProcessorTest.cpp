// The analog phasers and the two vibratos built from phaser cores and delay
// voices.
#include "AnalogPhaserProcessor.h"
#include "ProcessorTestKit.h"
#include "VibratoProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Checks the phaser and vibrato processors from outside, by comparing blocks of output, and from
// inside, by reading the phases, steps and glides of their cores. Two methods recur: twins that
// hear the same noise and differ in one setting, and a copied modulator or stage that recomputes
// what the processor should have used. Controls glide, so a test either runs a few hundred blocks
// before it compares or writes a glide's target into its current value. Blocks hold 32 samples, so
// 400 of them last about 0.29 s.
constexpr float kRate = 44100.0f;

// Settles a processor on noise; then runs one more block and returns it.
void settle(DspProcessor& p, ProcessorRig& rig, int blocks)
{
    // The block number picks the noise, so two rigs settled for the same count hear the same
    // signal. Afterwards rig.in and rig.out still hold the last block, which the callers compare.
    for (int b = 0; b < blocks; ++b) {
        fillNoise(rig, b);
        p.process(rig.out, rig.in, 0);
    }
}

// Two vibratos set alike but for "Level" 0 and 100: once settled, the first
// gives the second's output at 10^-1.6.
void expectLevelZeroThirtyTwoDecibelsDown(DspProcessor& quiet, DspProcessor& full)
{
    for (DspProcessor* p : {&quiet, &full}) {
        p->setup(2, 2, kRate);
        p->reset();
        p->setValue(1, 0, 70.0f);
    }
    quiet.setValue(2, 0, 0.0f);
    full.setValue(2, 0, 100.0f);
    ProcessorRig a, b;
    settle(quiet, a, 400);
    settle(full, b, 400);
    // 10^-1.6 is about 0.0251, or 20 * -1.6 = -32 dB: a full sample of 0.5 must come out near
    // 0.0126 in the quiet twin.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kSignalBlockSize; ++i)
            ASSERT_NEAR(a.out[ch].data[i], b.out[ch].data[i] * std::pow(10.0f, -1.6f), 1e-6f);
}

} // namespace

TEST(PhaserStage, CornerLaws)
{
    PhaserStage s;
    s.law = 0;
    const float u = std::exp(-2.0f);
    EXPECT_FLOAT_EQ(s.lawFactor(0.0f), (1.0f + u) / (20.0f * u));
    EXPECT_FLOAT_EQ(s.lawFactor(1.0f), (1.0f + std::exp(-1.0f)) / (20.0f * std::exp(-1.0f)));
    s.law = 1;
    // The two pieces of the rational law meet at y = 0.95 (x = 0.9).
    EXPECT_NEAR(s.lawFactor(0.9f), 9.749f, 0.01f);
    // Here y is (x + 1) / 2, so 0.9001 lies just past the join and adds 26.5 * 0.00005, about
    // 0.0013, to 9.749. At x = 1 the linear piece is 0.05 past the join and gives 1.325 + 9.749 =
    // 11.074.
    EXPECT_NEAR(s.lawFactor(0.9001f), 9.749f, 0.01f);
    EXPECT_NEAR(s.lawFactor(1.0f), 0.05f * 26.5f + 9.749f, 1e-4f);
    EXPECT_NEAR(s.lawFactor(-1.0f), 1.0f, 1e-6f);
}

TEST(AnalogPhaserProcessor, LinkSharesTheLeftModulatorElseTheRightLeadsByAThirdAndAHalfTenth)
{
    for (int model = 1; model <= 3; ++model) {
        auto p = std::make_unique<AnalogPhaserProcessor>(model);
        p->setup(2, 2, kRate);
        p->reset();
        EXPECT_NEAR(phaseGap(p->core.right.phase, p->core.left.phase) / 4294901760.0, 0.35, 1e-6);
        p->setNormalized(1, 0, 1.0f);
        p->setNormalized(2, 0, 0.5f);
        for (int link = 0; link < 2; ++link) {
            p->reset();
            p->channelLink = link;
            ProcessorRig rig;
            // Stays false once a block differs. Unlinked channels need to differ in one sample of
            // the 300 blocks, while linked ones must agree throughout. Both inputs carry the left
            // noise, so a difference can come only from how the channels are processed.
            bool same = true;
            for (int b = 0; b < 300; ++b) {
                fillNoise(rig, b);
                std::copy(rig.in[0].data, rig.in[0].data + kSignalBlockSize, rig.in[1].data);
                p->process(rig.out, rig.in, 0);
                same = same && std::equal(rig.out[0].data, rig.out[0].data + kSignalBlockSize, rig.out[1].data);
            }
            EXPECT_EQ(same, link == 1) << "model " << model;
        }
    }
}

TEST(AnalogPhaserProcessor, WetDryLaws)
{
    // Model 2 with "Level" 0: the dry signal unchanged.
    auto level = std::make_unique<AnalogPhaserProcessor>(2);
    level->setup(2, 2, kRate);
    level->reset();
    level->setValue(2, 0, 0.0f);
    ProcessorRig rig;
    settle(*level, rig, 400);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kSignalBlockSize; ++i)
            ASSERT_EQ(rig.out[ch].data[i], rig.in[ch].data[i]);

    // Model 1 with "Mix" 100 %: the wet signal only, as a twin whose wet
    // amount is exactly 1 gives it.
    auto mixed = std::make_unique<AnalogPhaserProcessor>(1);
    auto wet = std::make_unique<AnalogPhaserProcessor>(1);
    for (AnalogPhaserProcessor* p : {mixed.get(), wet.get()}) {
        p->setup(2, 2, kRate);
        p->reset();
        p->setValue(1, 0, 60.0f);
        p->setValue(2, 0, 100.0f);
        p->core.depth.current = p->core.depth.target;
    }
    ProcessorRig a, b;
    for (int block = 0; block < 400; ++block) {
        fillNoise(a, block);
        fillNoise(b, block);
        mixed->process(a.out, a.in, 0);
        // Written before each block because processing may move the current value; this keeps the
        // reference fully wet from the first block while the other twin still glides.
        wet->core.wet.current = 1.0f;
        wet->process(b.out, b.in, 0);
        if (block < 350)
            continue; // the mix is still gliding to 100 %
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kSignalBlockSize; ++i)
                ASSERT_NEAR(a.out[ch].data[i], b.out[ch].data[i], 1e-5f);
    }
    // The wet path differs from the dry one.
    EXPECT_GT(std::fabs(a.out[0].data[3] - a.in[0].data[3]), 1e-4f);
}

TEST(AnalogPhaserProcessor, OnlyModelOneFollowsTheLevel)
{
    for (int model = 1; model <= 3; ++model) {
        auto p = std::make_unique<AnalogPhaserProcessor>(model);
        p->setup(2, 2, kRate);
        p->reset();
        p->setValue(1, 0, model == 3 ? 50.0f : 40.0f);
        ProcessorRig rig;
        for (int block = 0; block < 200; ++block) {
            fillNoise(rig, block);
            blockScale(rig.in[0].data, 0.2f);
            blockScale(rig.in[1].data, 0.2f);
            // A copy is ticked, so v is the modulator value the coming block will use, while the
            // processor's own phase stays put. Depth and envelope are read after process, since
            // the stage is designed from their updated values.
            PhaseLfo left = p->core.left;
            const float v = left.tick();
            p->process(rig.out, rig.in, 0);
            const float depth = p->core.depth.current;
            const float env = p->core.envelope;
            // With a depth of 0.4 and an envelope of 0.5, model 1 uses 0.4 + 0.18 * 0.5 = 0.49.
            // The cap at 1 keeps d * v from exceeding the modulator's own swing.
            const float d = model == 1 ? std::min(1.0f, depth + 0.18f * env) : depth;
            // The stage designed its input section for x = d v.
            PhaserStage probe = p->core.stage[0];
            // Running the copied stage redesigns its input section for d * v without touching the
            // processor's filters. Zeros will do as input, since just the coefficients are read.
            float scratch[32] = {};
            probe.process(scratch, scratch, d * v);
            const Biquad& expected = probe.input;
            ASSERT_FLOAT_EQ(p->core.stage[0].input.b1, expected.b1) << "model " << model << " block " << block;
            ASSERT_FLOAT_EQ(p->core.stage[0].input.a1, expected.a1) << "model " << model << " block " << block;
        }
        // The envelope has risen in models 2 and 3 as well, so their match above is not owed to a
        // level follower at rest.
        EXPECT_GT(p->core.envelope, 0.1f);
    }
}

TEST(AnalogPhaserProcessor, SyncAndSongPosition)
{
    AnalogPhaserProcessor p(1);
    p.setup(2, 2, kRate);
    p.setTempo(120.0f);
    p.setValue(3, 0, 3.0f);
    p.setValue(4, 0, 1.0f);
    // The modulator steps once per 32-sample block: 0.5 Hz needs 32 / 44100 * 0.5, about 0.000363
    // of a cycle. A cycle takes two seconds, which is four beats at 120 bpm.
    EXPECT_EQ(p.core.left.step, lfoPhaseUnits(32.0f / kRate * kLfoCycle * 0.5f));
    EXPECT_EQ(p.core.right.step, p.core.left.step);
    p.setPosition(2.5);
    EXPECT_EQ(p.core.left.phase, 0);
    EXPECT_NEAR(phaseGap(p.core.right.phase, p.core.left.phase) / 4294901760.0, 0.35, 1e-6);
}

TEST(AnalogPhaserProcessor, NotchesSweepAtTheSetRate)
{
    std::vector<float> x;
    std::string why;
    if (!soxNoise(44100, 8.0, x, why))
        GTEST_SKIP() << why;
    auto p = std::make_unique<AnalogPhaserProcessor>(1);
    p->setup(2, 2, kRate);
    p->reset();
    p->setValue(0, 0, 0.5f);
    p->setValue(1, 0, 100.0f);
    p->setValue(2, 0, 50.0f);
    p->core.depth.current = p->core.depth.target;
    p->core.wet.current = p->core.wet.target;
    for (float& v : x)
        v *= 0.05f; // keeps the level follower out of the sweep
    ProcessorRig rig;
    std::vector<float> left, right;
    rig.run(*p, x, x, left, right);
    std::vector<double> notch;
    if (!measure("notches", {"44100", "@", "@", "2048"}, {&x, &left}, notch, why))
        GTEST_SKIP() << why;
    ASSERT_GT(notch.size(), 100u);
    // The notch moves between a few hundred hertz and a few kilohertz...
    const auto [lo, hi] = std::minmax_element(notch.begin(), notch.end());
    EXPECT_GT(*lo, 100.0);
    EXPECT_LT(*hi, 10000.0);
    EXPECT_GT(*hi / *lo, 2.0);
    // ... and its track (in octaves) repeats at the set 0.5 Hz.
    const double segment = 2048.0 / 44100.0;
    double best = 0.0, bestPower = -1.0;
    // Tries about 260 frequencies and keeps the one at which the notch track has the most power.
    // Segments are 46 ms apart, far less than the shortest period tried. Natural logs serve as
    // well as octaves, since a constant factor does not move the peak.
    for (double f = 0.2; f <= 1.5; f += 0.005) {
        double re = 0.0, im = 0.0, mean = 0.0;
        for (double n : notch)
            mean += std::log(n);
        // Without this the large constant part of the track would leak into the lowest frequencies
        // and could win the search.
        mean /= notch.size();
        for (size_t k = 0; k < notch.size(); ++k) {
            const double v = std::log(notch[k]) - mean;
            re += v * std::cos(2.0 * M_PI * f * k * segment);
            im += v * std::sin(2.0 * M_PI * f * k * segment);
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = f;
        }
    }
    EXPECT_NEAR(best, 0.5, 0.03);
}

TEST(PhaseVibratoProcessor, LevelZeroIsTheWetSignalThirtyTwoDecibelsDown)
{
    auto quiet = std::make_unique<PhaseVibratoProcessor>();
    auto full = std::make_unique<PhaseVibratoProcessor>();
    expectLevelZeroThirtyTwoDecibelsDown(*quiet, *full);
    EXPECT_FLOAT_EQ(quiet->level.target, std::pow(10.0f, -1.6f));
}

TEST(DelayVibratoProcessor, LevelScalesEachVoice)
{
    auto quiet = std::make_unique<DelayVibratoProcessor>();
    auto full = std::make_unique<DelayVibratoProcessor>();
    expectLevelZeroThirtyTwoDecibelsDown(*quiet, *full);
    for (ModulatedDelayVoice* v : {&quiet->voices.a, &quiet->voices.b}) {
        EXPECT_EQ(v->outputScaling, 1.0f);
        EXPECT_FLOAT_EQ(v->mix.target, std::pow(10.0f, -1.6f));
    }
}

TEST(VibratoProcessors, LinkKeepsTheLeftInputOnTheLeftAndSyncRunsAtTheNoteRate)
{
    std::unique_ptr<DspProcessor> vibratos[2] = {std::make_unique<DelayVibratoProcessor>(),
                                                 std::make_unique<PhaseVibratoProcessor>()};
    for (auto& p : vibratos) {
        p->setup(2, 2, kRate);
        p->reset();
        p->setValue(2, 0, 100.0f);
        p->setValue(1, 0, 50.0f);
        p->channelLink = 1;
        ProcessorRig rig;
        float leftEnergy = 0.0f;
        for (int b = 0; b < 200; ++b) {
            fillNoise(rig, b);
            // With the right input silent, an exact zero at the right output shows that nothing
            // crosses over from the left. The energy check below rules out a processor that is
            // merely mute.
            std::fill(rig.in[1].data, rig.in[1].data + kSignalBlockSize, 0.0f);
            p->process(rig.out, rig.in, 0);
            leftEnergy += blockEnergy(rig.out[0].data);
            for (int i = 0; i < kSignalBlockSize; ++i)
                ASSERT_EQ(rig.out[1].data[i], 0.0f);
        }
        EXPECT_GT(leftEnergy, 1.0f);
        p->setTempo(120.0f);
        // Value 0 gives 0.5 Hz at 120 bpm here, where the analog phaser takes 3 for the same rate.
        p->setValue(3, 0, 0.0f);
        p->setValue(4, 0, 1.0f);
    }
    const int32_t halfHertz = lfoPhaseUnits(32.0f / kRate * kLfoCycle * 0.5f);
    auto* delay = static_cast<DelayVibratoProcessor*>(vibratos[0].get());
    auto* phase = static_cast<PhaseVibratoProcessor*>(vibratos[1].get());
    for (const PhaseLfo& l : delay->voices.b.lfo)
        EXPECT_EQ(l.step, halfHertz);
    EXPECT_EQ(phase->cores.a.left.step, halfHertz);
    EXPECT_EQ(phase->cores.b.right.step, halfHertz);
}
