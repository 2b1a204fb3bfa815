// The swept delay voice and its three front ends: the flanger, the feedback
// chorus and the stereo chorus.
#include "DelayVoiceProcessor.h"
#include "ModulatedDelayVoice.h"
#include "ProcessorTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr float kRate = 44100.0f;

// modulatedDelay is fixed point with 12 fractional bits, so dividing by 4096 gives samples: a
// stored 361267 reads as about 88.2.
float runningDelay(const ModulatedDelayLine& line) { return static_cast<float>(line.modulatedDelay) / 4096.0f; }

// Fills both input blocks with seeded noise.
void noiseBlocks(ProcessorRig& rig, unsigned seed)
{
    fillNoise(rig, seed);
}

// Returns a voice the caller owns; the tests wrap it in a unique_ptr. The LFO shape is chosen
// first, then setup, then reset, and the fields are written last so that neither call can
// overwrite them.
ModulatedDelayVoice* preparedVoice(int inputs, int outputs)
{
    auto* v = new ModulatedDelayVoice;
    v->setLfoShape(true, 0);
    v->setup(inputs, outputs, kRate);
    v->reset();
    // Current and target get the same value, so a smoothed parameter has no distance to travel and
    // the expected delay holds from the first block. The base delay is in milliseconds: 2.0 means
    // 88.2 samples at 44100 Hz.
    v->depth.current = v->depth.target = 0.8f;
    v->baseDelay.current = v->baseDelay.target = 2.0f;
    v->lfoBaseRate = 3.0f;
    return v;
}

} // namespace

TEST(ModulatedDelayVoice, LinkedChannelsFollowLfo0AndUnlinkedChannel1RunsAQuarterAhead)
{
    // The first pass runs the channels unlinked, the second linked, each on a fresh voice.
    for (int linked = 0; linked < 2; ++linked) {
        std::unique_ptr<ModulatedDelayVoice> v(preparedVoice(2, 2));
        EXPECT_EQ(phaseGap(v->lfo[1].phase, v->lfo[0].phase),
                  static_cast<uint32_t>(lfoPhaseUnits(0.25f * kLfoCycle)));
        ProcessorRig rig;
        for (int block = 0; block < 200; ++block) {
            // The copies are taken before process, which advances the voice's own LFOs. Giving
            // them the base rate, refreshing the step and ticking once predicts the values the
            // voice uses in this block.
            PhaseLfo l0 = v->lfo[0], l1 = v->lfo[1];
            l0.rate = l1.rate = v->lfoBaseRate;
            l0.updateStep();
            l1.updateStep();
            const float m0 = l0.tick(), m1 = l1.tick();
            noiseBlocks(rig, block);
            v->process(rig.out, rig.in, linked);
            const float base = kRate * 0.002f;
            // With an LFO value between -1 and 1 the factor runs from 0.45 to 2.05, or about 39.7
            // to 180.8 samples.
            EXPECT_NEAR(runningDelay(v->line0), base * (1.25f + 0.8f * m0), 0.01f);
            // When linked, channel 1 must follow LFO 0 although its own LFO still starts a quarter
            // cycle ahead.
            EXPECT_NEAR(runningDelay(v->line1), base * (1.25f + 0.8f * (linked ? m0 : m1)), 0.01f);
        }
    }
}

// At 120 beats a minute a note value of 1 must give 0.5 Hz, one cycle in four beats. The step is
// the phase advance over 32 samples, hence the factor 32 / kRate.
TEST(ModulatedDelayVoice, TempoSyncRunsAtTheNoteRate)
{
    ModulatedDelayVoice v;
    v.setup(2, 2, kRate);
    v.setTempo(120.0f);
    v.setNoteValue(1.0f);
    v.setSync(true);
    for (const PhaseLfo& l : v.lfo)
        EXPECT_EQ(l.step, lfoPhaseUnits(32.0f / kRate * kLfoCycle * 0.5f));
    // Switching sync off must bring back the free rate. None has been set on this voice, and the
    // expected step is that of 1 Hz.
    v.setSync(false);
    EXPECT_EQ(v.lfo[0].step, lfoPhaseUnits(32.0f / kRate * kLfoCycle * 1.0f));
}

// Two identical one-input voices get the same first input but different second inputs. With the
// LFOs linked, both lines read at the same delay, so the two outputs must agree bit for bit,
// within a voice and between the voices.
TEST(ModulatedDelayVoice, OneInputFeedsBothLines)
{
    std::unique_ptr<ModulatedDelayVoice> a(preparedVoice(1, 2));
    std::unique_ptr<ModulatedDelayVoice> b(preparedVoice(1, 2));
    ProcessorRig ra, rb;
    for (int block = 0; block < 100; ++block) {
        noiseBlocks(ra, block);
        noiseBlocks(rb, block);
        for (int i = 0; i < kSignalBlockSize; ++i)
            rb.in[1].data[i] = 5.0f; // never read
        a->process(ra.out, ra.in, 1);
        b->process(rb.out, rb.in, 1);
        for (int i = 0; i < kSignalBlockSize; ++i) {
            ASSERT_EQ(ra.out[1].data[i], ra.out[0].data[i]);
            ASSERT_EQ(rb.out[1].data[i], ra.out[1].data[i]);
        }
    }
}

// Sweeps the LFO through more than a full cycle and records the shortest and longest delay reached
// on either channel. Law 0 gives base * (1.25 + d * m); law 1 gives base / (1 + d * m), where d is
// the depth and m the LFO value.
TEST(ModulatedDelayVoice, DelayLawsStayWithinTheirBoundsAndTheLine)
{
    struct Case {
        int32_t law;
        float depth;
        float lowest;  // expected extremes in units of the base delay
        float highest;
    };
    // The longest delay the voice may reach, in samples. With a base of 88.2 samples that is about
    // 185.7 times the base.
    const float longest = 16382.0f;
    const float base = kRate * 0.002f;
    // Law 0 at depth 1 spans 1.25 - 1 to 1.25 + 1. Law 1 at depth 0.5 spans 1 / 1.5 to 1 / 0.5.
    const Case cases[] = {
        {0, 1.0f, 0.25f, 2.25f},
        {1, 0.5f, 1.0f / 1.5f, 2.0f},
        // Depth 1 under the inverse law: d m = 1 halves the base, d m = -1
        // would be endless; the voice stops below the line's length.
        {1, 1.0f, 0.5f, longest / base},
    };
    for (const Case& c : cases) {
        ModulatedDelayVoice v;
        v.setLfoShape(true, c.law);
        v.setup(2, 2, kRate);
        v.reset();
        v.depth.current = v.depth.target = c.depth;
        v.baseDelay.current = v.baseDelay.target = 2.0f;
        v.lfoBaseRate = 0.5f;
        ProcessorRig rig;
        float lo = 1e9f, hi = 0.0f;
        // Each block advances the LFO by 32 / 44100 * 0.5 of a cycle, so 3000 blocks cover about
        // 1.09 cycles and pass both extremes.
        for (int block = 0; block < 3000; ++block) {
            noiseBlocks(rig, block);
            v.process(rig.out, rig.in, 0);
            for (int ch = 0; ch < 2; ++ch) {
                const float d = runningDelay(v.line(ch));
                lo = std::min(lo, d);
                hi = std::max(hi, d);
                for (int i = 0; i < kSignalBlockSize; ++i)
                    ASSERT_TRUE(std::isfinite(rig.out[ch].data[i]));
            }
        }
        EXPECT_NEAR(lo / base, c.lowest, 0.002f) << "law " << c.law << " depth " << c.depth;
        EXPECT_LE(hi, longest);
        // An extreme below the limit must be met closely. For the endless case the sweep has to
        // come within one sample of the limit, while the check above keeps it from passing it.
        if (c.highest * base < longest)
            EXPECT_NEAR(hi / base, c.highest, 0.002f) << "law " << c.law << " depth " << c.depth;
        else
            EXPECT_GT(hi, longest - 1.0f);
    }
}

TEST(ModulatedDelayVoice, EnvelopeRoutingTable)
{
    struct Case {
        int32_t destination;
        float toDepth, toRate, toLevel;
    };
    // Depth and rate receive three times the amount and level receives it once: -0.5 becomes -1.5,
    // -1.5 and -0.5. The two targets that are not selected must be zero.
    const Case cases[] = {{0, -1.5f, 0.0f, 0.0f}, {1, 0.0f, -1.5f, 0.0f}, {2, 0.0f, 0.0f, -0.5f}};
    for (const Case& c : cases) {
        ModulatedDelayVoice v;
        v.destination = c.destination;
        v.amount = -0.5f;
        v.setRouting();
        EXPECT_FLOAT_EQ(v.envToDepth, c.toDepth);
        EXPECT_FLOAT_EQ(v.envToRate, c.toRate);
        EXPECT_FLOAT_EQ(v.envToLevel, c.toLevel);
    }
}

// Destination 1 with amount 1 gives a rate factor of 3 * envelope + 1 on the base rate of 3 Hz; an
// envelope of 0.1 would give 3.9 Hz.
TEST(ModulatedDelayVoice, LoudInputPushesTheRateThroughTheEnvelope)
{
    std::unique_ptr<ModulatedDelayVoice> v(preparedVoice(2, 2));
    v->destination = 1;
    v->amount = 1.0f;
    v->setRouting();
    ProcessorRig rig;
    for (int block = 0; block < 50; ++block) {
        noiseBlocks(rig, block);
        v->process(rig.out, rig.in, 0);
    }
    EXPECT_GT(v->envelope, 0.1f);
    // The envelope read here is the one left by the last block, so this holds when that block set
    // its rate from the same value.
    EXPECT_FLOAT_EQ(v->lfo[0].rate, (3.0f * v->envelope + 1.0f) * 3.0f);
    v->reset();
    EXPECT_EQ(v->envelope, 0.0f);
}

// With split on, a silent right input must give a right output of exactly zero while noise plays
// on the left. A tolerance would hide a small leak between the sides.
TEST(ModulatedDelayVoicePair, SplitKeepsEachInputOnItsOwnOutput)
{
    auto pair = std::make_unique<ModulatedDelayVoicePair>();
    for (ModulatedDelayVoice* v : {&pair->a, &pair->b}) {
        v->setLfoShape(true, 1);
        v->setup(2, 2, kRate);
        v->reset();
    }
    ProcessorRig rig;
    float leftEnergy = 0.0f;
    for (int block = 0; block < 100; ++block) {
        noiseBlocks(rig, block);
        std::fill(rig.in[1].data, rig.in[1].data + kSignalBlockSize, 0.0f);
        pair->process(rig.out, rig.in, 1);
        // Summed so that the test cannot pass with both outputs silent.
        leftEnergy += blockEnergy(rig.out[0].data);
        for (int i = 0; i < kSignalBlockSize; ++i)
            ASSERT_EQ(rig.out[1].data[i], 0.0f);
    }
    EXPECT_GT(leftEnergy, 1.0f);
}

TEST(FlangerProcessor, ResonanceAndColourControls)
{
    FlangerProcessor f;
    f.setup(2, 2, kRate);
    // The lowest resonance still leaves 0.15 of feedback, and the polarity field takes the same
    // value. The normalized call below takes a position from 0 to 1, whose top end gives 0.97.
    f.setValue(4, 0, 0.0f);
    EXPECT_FLOAT_EQ(f.voice.line0.feedback, 0.15f);
    EXPECT_FLOAT_EQ(f.voice.polarity, 0.15f);
    f.setNormalized(4, 0, 1.0f);
    EXPECT_FLOAT_EQ(f.voice.line1.feedback, 0.97f);
    f.setValue(3, 0, 20000.0f);
    // The band edges are held as angular frequencies, so dividing by two pi gives Hz.
    EXPECT_NEAR(f.voice.bandHighpass / 6.2832f, 104.0f, 0.1f);
    EXPECT_NEAR(f.voice.bandLowpass / 6.2832f, 20002.0f, 1.0f);

    // The read filter's impulse response, measured outside.
    Biquad band = f.voice.line0.loopFilter;
    // The filter was copied, so running it leaves the voice's own state alone. The response is
    // built in place, 32 samples a call, and 65536 is a whole multiple of 32.
    std::vector<float> ir(65536, 0.0f);
    ir[0] = 1.0f;
    for (size_t at = 0; at < ir.size(); at += 32)
        band.processInPlace(ir.data() + at);
    std::vector<double> m;
    std::string why;
    // The measurement needs an outside tool; where it cannot run, the test is skipped with the
    // tool's reason instead of failing.
    if (!measure("band", {"44100", "@"}, {&ir}, m, why))
        GTEST_SKIP() << why;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_NEAR(m[1], 104.0, 4.0);
    EXPECT_GT(m[2], 15000.0);
}

// Two flangers get the same seeded noise and differ just in parameters 5 to 8. Bit equality shows
// that these settings have no effect on the sound.
TEST(FlangerProcessor, MixOutLevelAndLevelRoutingLeaveTheOutputAlone)
{
    auto plain = std::make_unique<FlangerProcessor>();
    auto set = std::make_unique<FlangerProcessor>();
    for (FlangerProcessor* f : {plain.get(), set.get()}) {
        f->setup(2, 2, kRate);
        f->reset();
    }
    set->setValue(5, 0, 30.0f);
    set->setValue(8, 0, -20.0f);
    set->setValue(6, 0, 2.0f);
    set->setValue(7, 0, 100.0f);
    ProcessorRig a, b;
    for (int block = 0; block < 200; ++block) {
        noiseBlocks(a, block);
        noiseBlocks(b, block);
        plain->process(a.out, a.in, 0);
        set->process(b.out, b.in, 0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kSignalBlockSize; ++i)
                ASSERT_EQ(a.out[ch].data[i], b.out[ch].data[i]);
    }
}

// Both inputs carry the same 500 Hz sine and the left output is compared with it. At a base of 2
// ms and depth 0.5 the delay should travel between 1.5 and 3.5 ms.
TEST(FlangerProcessor, SweepMeasuredOnASine)
{
    std::vector<float> sine;
    std::string why;
    if (!soxSine(44100, 500, 4.0, sine, why))
        GTEST_SKIP() << why;
    FlangerProcessor f;
    f.setup(2, 2, kRate);
    f.reset();
    f.setValue(0, 0, 2.0f);   // Hz
    f.setValue(1, 0, 50.0f);  // depth 0.5
    f.setValue(2, 0, 0.002f); // 2 ms
    ProcessorRig rig;
    std::vector<float> left, right;
    rig.run(f, sine, sine, left, right);
    std::vector<double> m;
    if (!measure("delay", {"44100", "500", "@", "@", "0.5"}, {&sine, &left}, m, why))
        GTEST_SKIP() << why;
    ASSERT_EQ(m.size(), 3u);
    // 2 ms x (1.25 +- 0.5): a swing of 2 ms, twice a second.
    EXPECT_NEAR(m[1] - m[0], 2.0, 0.03);
    EXPECT_NEAR(m[2], 2.0, 0.05);
}

TEST(StereoChorusProcessor, StereoSetsThePhaseBetweenTheLfos)
{
    StereoChorusProcessor c;
    c.setup(2, 2, kRate);
    EXPECT_EQ(phaseGap(c.voice.lfo[1].phase, c.voice.lfo[0].phase),
              static_cast<uint32_t>(lfoPhaseUnits(0.25f * kLfoCycle)));
    // No block runs between setting the value and reading the phases, so setValue itself must move
    // the LFO. 0 puts the two in step, 100 half a cycle apart, and the untouched default is a
    // quarter.
    c.setValue(5, 0, 0.0f);
    EXPECT_EQ(c.voice.lfo[1].phase, c.voice.lfo[0].phase);
    c.setValue(5, 0, 100.0f);
    EXPECT_EQ(phaseGap(c.voice.lfo[1].phase, c.voice.lfo[0].phase),
              static_cast<uint32_t>(lfoPhaseUnits(0.5f * kLfoCycle)));
    // A reset keeps the spread.
    c.reset();
    EXPECT_EQ(phaseGap(c.voice.lfo[1].phase, c.voice.lfo[0].phase),
              static_cast<uint32_t>(lfoPhaseUnits(0.5f * kLfoCycle)));
}

TEST(StereoChorusProcessor, BeforeAnyMixSettingTheOutputIsTheWetSignalAlone)
{
    auto mixed = std::make_unique<StereoChorusProcessor>();
    auto wet = std::make_unique<StereoChorusProcessor>();
    // Written before setup and reset, so the comparison relies on both leaving this field as it
    // is.
    wet->voice.outputScaling = 1.0f; // the voice scales by mix 1 and level 1 and nothing is blended
    for (StereoChorusProcessor* c : {mixed.get(), wet.get()}) {
        c->setup(2, 2, kRate);
        c->reset();
    }
    ProcessorRig a, b;
    for (int block = 0; block < 100; ++block) {
        noiseBlocks(a, block);
        noiseBlocks(b, block);
        mixed->process(a.out, a.in, 0);
        wet->process(b.out, b.in, 0);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kSignalBlockSize; ++i)
                ASSERT_EQ(a.out[ch].data[i], b.out[ch].data[i]);
    }
    // Mix 0 then leaves the dry signal once the blend has settled.
    mixed->setValue(2, 0, 0.0f);
    // The change of mix is smoothed, so 400 blocks are run before the output is looked at.
    for (int block = 0; block < 400; ++block) {
        noiseBlocks(a, block);
        mixed->process(a.out, a.in, 0);
    }
    // Exact equality requires the blend to arrive at 0, not just come near it; the block compared
    // is the last one processed.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kSignalBlockSize; ++i)
            EXPECT_EQ(a.out[ch].data[i], a.in[ch].data[i]);
}

TEST(DelayVoiceProcessors, DescribeTheirTables)
{
    struct Case {
        std::unique_ptr<DspProcessor> p;
        int count;
        const char* last;
    };
    Case cases[3];
    cases[0] = {std::make_unique<FlangerProcessor>(), 11, "sync_speed"};
    cases[1] = {std::make_unique<FeedbackChorusProcessor>(), 9, "sync_speed"};
    cases[2] = {std::make_unique<StereoChorusProcessor>(), 6, "Stereo"};
    for (Case& c : cases) {
        ProcessorInfo info;
        ASSERT_EQ(c.p->describe(info), 1);
        EXPECT_EQ(info.paramCount, c.count);
        EXPECT_EQ(info.tag, 2);
        EXPECT_EQ(info.flag, 1);
        EXPECT_EQ(info.latency, 0);
        EXPECT_STREQ(info.params[c.count - 1].name, c.last);
        EXPECT_STREQ(info.params[0].name, "Speed");
        // Valid indices end at count - 1, so count itself is the first one out of range and must
        // be answered with -1.
        EXPECT_EQ(c.p->setValue(c.count, 0, 1.0f), -1.0f);
    }
}

TEST(FeedbackChorusProcessor, SweptReadFilterAndNegativeFeedback)
{
    FeedbackChorusProcessor c;
    c.setup(2, 2, kRate);
    c.reset();
    EXPECT_FLOAT_EQ(c.voice.line0.feedback, -0.7f);
    EXPECT_EQ(c.voice.sweep, 1);
    EXPECT_EQ(c.voice.inverseLaw, 1);
    c.setValue(1, 0, 100.0f);
    // Full depth on the control is 0.6 in the voice. With law 1 that keeps the delay between 1 /
    // 1.6 and 1 / 0.4 of the base.
    EXPECT_FLOAT_EQ(c.voice.depth.target, 0.6f);
    c.setValue(2, 0, 0.006f);
    // The control takes seconds and the voice holds milliseconds: 0.006 becomes 6.0.
    EXPECT_FLOAT_EQ(c.voice.baseDelay.target, 6.0f);
    ProcessorRig rig;
    noiseBlocks(rig, 1);
    // Copied before process for the same reason as above: the voice ticks its LFO during the
    // block, and this copy predicts that value.
    PhaseLfo l0 = c.voice.lfo[0];
    l0.rate = c.voice.lfoBaseRate;
    l0.updateStep();
    const float m = l0.tick();
    c.process(rig.out, rig.in, 0);
    Biquad expected;
    expected.sampleRate = kRate;
    // The cutoff moves in octaves around 2300 Hz: an LFO value of 1 gives about 2642 Hz and -1
    // about 2002 Hz. Comparing coefficients shows that the filter was retuned within this very
    // block.
    expected.setLowpass(std::exp2(0.2f * m) * 2300.0f, 1.4f);
    EXPECT_FLOAT_EQ(c.voice.line0.loopFilter.b0, expected.b0);
    EXPECT_FLOAT_EQ(c.voice.line0.loopFilter.a1, expected.a1);
}
