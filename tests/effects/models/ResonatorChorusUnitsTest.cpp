// Zuzo Redurozara's four tuned combs and the Zivoz Uvuriv chorus built on
// the flanger: tuning, texts, mixing, geometry and the outside measurements
// (sox noise, numpy spectra and cross-correlation).
#include "KnobCurves.h"
#include "ModelTestKit.h"
#include "QuadResonators.h"
#include "RirodUzadiv.h"
#include "OutsideTools.h"
#include "ValueConversions.h"
#include "ValueText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>

namespace {

using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

using outside::haveScipy;
using outside::numbersOf;

// A resonator unit as the rack makes it: rate, reset, then the defaults.
std::unique_ptr<QuadResonators> makeResonators(float rate = 44100.0f)
{
    // No parameter is set here, unlike in makeChorus: the tests that use this helper count on the
    // values the unit holds after reset(), such as root entry 25 and a Polarity that is on. A test
    // that needs another tuning calls tuneToA4 afterwards.
    std::unique_ptr<QuadResonators> u(new QuadResonators);
    u->setSampleRate(rate);
    u->reset();
    return u;
}

// A chorus unit as the rack makes it.
std::unique_ptr<RirodUzadiv> makeChorus(float rate = 44100.0f)
{
    std::unique_ptr<RirodUzadiv> u(new RirodUzadiv);
    u->setSampleRate(rate);
    u->reset();
    // The thirteen parameters are written one by one at 0.5, so a chorus test needs to set just
    // those that differ from the middle. The count has to match numParams, which the rack test
    // checks to be 13.
    for (int i = 0; i < 13; ++i)
        u->setParameter(i, 0.5f);
    return u;
}

// Root entry 45 ("A4"), every offset 0, Polarity off, one comb per level.
void tuneToA4(QuadResonators& u)
{
    // A comb's note is the root entry plus 24 plus its own offset, and 12 more when Polarity is
    // on. Entry 45 therefore gives note 69 here, and Polarity must be set to 0 because its middle
    // value 0.5 already counts as on.
    u.setParameter(5, indexToParameterValue(45));
    for (int k = 1; k <= 4; ++k)
        u.setParameter(k, 0.5f);
    u.setParameter(7, 0.0f);
}

} // namespace

// --- Zuzo Redurozara -------------------------------------------------------------------------

TEST(QuadResonators, PitchValuesGiveSemitoneOffsets)
{
    // The table fits 49 equal steps cut downwards, less 24: 0.3 x 49 = 14.7 gives step 14 and so
    // -10, and 0.02 x 49 = 0.98 stays at step 0. Rounding -24 + 48 v instead would give -23 at
    // 0.02. The value 1 has to be held at the last step, 48.
    const struct {
        float v;
        int semitones;
        const char* text;
    } cases[] = {{0.0f, -24, "-24 semitones"}, {1.0f, 24, "+24 semitones"},   {0.5f, 0, "+0 semitones"},
                 {0.02f, -24, "-24 semitones"}, {0.99f, 24, "+24 semitones"}, {0.75f, 12, "+12 semitones"},
                 {0.3f, -10, "-10 semitones"}};
    auto u = makeResonators();
    for (const auto& c : cases) {
        EXPECT_EQ(QuadResonators::semitoneOffset(c.v), c.semitones) << c.v;
        u->setParameter(2, c.v);
        EXPECT_EQ(parameterDisplay(*u, 2), c.text) << c.v;
    }
    EXPECT_EQ(parameterName(*u, 1), "Pitch1");
    EXPECT_EQ(parameterName(*u, 11), "Level4");
    EXPECT_EQ(parameterName(*u, 5), "Root Note");
    EXPECT_EQ(unitText(&EffectUnit::getEffectName, *u), "Zuzo Redurozara");
}

TEST(QuadResonators, RootA4WithOffsetsZeroTunesEveryCombToEightyOverEightHundredEighty)
{
    // The note table puts note 69 at 880 Hz, an octave above the usual 440 Hz tuning. The combs
    // still sound at 440 Hz: the parameter 80 / 880 stands for a delay of about 100 samples at
    // 44100 Hz, and 44100 / 440 is 100.2.
    EXPECT_EQ(noteToFrequency(69), 880.0f);
    auto u = makeResonators();
    tuneToA4(*u);
    // The menu's texts come from the type table; the unit's own display
    // shows the normalised value.
    SimpleString name;
    EffectsRack::getValueText(49, 5, 45, name);
    EXPECT_STREQ(name.text(), "A4");
    EXPECT_EQ(parameterDisplay(*u, 5), "0.90");
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(u->resonatorNote(k), 69);
        EXPECT_FLOAT_EQ(u->resonator(k).getParameter(4), 80.0f / 880.0f) << k;
        EXPECT_EQ(u->resonator(k).getParameter(6), 0.0f);
    }
    // Entry 0 is "C1" and entry 60 "C6".
    EffectsRack::getValueText(49, 5, 0, name);
    EXPECT_STREQ(name.text(), "C1");
    EffectsRack::getValueText(49, 5, 60, name);
    EXPECT_STREQ(name.text(), "C6");
}

// A comb with inverted feedback peaks at the odd multiples of half its delay's frequency, so it
// would sound an octave lower at the same delay. Switching Polarity on adds 12 semitones, which
// halves the delay and keeps the lowest peak where it was.
TEST(QuadResonators, DefaultsTuneAnOctaveUpAndPolarityInvertsTheCombs)
{
    auto u = makeResonators();
    // Every parameter at 0.5: root entry 25, offsets 0, Polarity 0.5 (on).
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(u->resonatorNote(k), 25 + 24 + 12) << k;
        EXPECT_FLOAT_EQ(u->resonator(k).getParameter(4), 80.0f / noteToFrequency(61));
        EXPECT_FLOAT_EQ(u->resonator(k).getParameter(5), 0.9f);
        EXPECT_FLOAT_EQ(u->resonator(k).getParameter(6), 0.5f);
    }
    tuneToA4(*u);
    u->setParameter(7, 1.0f);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(u->resonatorNote(k), 81);
        EXPECT_EQ(u->resonator(k).getParameter(6), 1.0f);
    }
    // Each comb follows its own offset.
    u->setParameter(3, 0.0f);
    // Parameters 1 to 4 belong to combs 0 to 3, so parameter 3 moves comb 2. Its offset of -24 is
    // taken from the raised note 81, while comb 1 must stay where it is.
    EXPECT_EQ(u->resonatorNote(2), 81 - 24);
    EXPECT_EQ(u->resonatorNote(1), 81);
}

TEST(QuadResonators, FeedbackSpreadAndTone)
{
    auto u = makeResonators();
    for (float v : {0.0f, 0.25f, 1.0f}) {
        // Feedback runs from 0.8 upwards and is capped: 0.25 gives 0.85, while 1 would give 1.0
        // and is held at 0.99. A loop gain of 1 would let a comb ring without ever decaying.
        u->setParameter(6, v);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(u->resonator(k).getParameter(5), std::min(0.99f, 0.8f + 0.2f * v));
    }
    u->setParameter(13, 0.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(u->position(k), 0.5f);
    // Spread moves the combs from the common centre 0.5 towards opposite ends in turn, with combs
    // 0 and 2 going to 0 and combs 1 and 3 to 1.
    u->setParameter(13, 1.0f);
    EXPECT_EQ(u->position(0), 0.0f);
    EXPECT_EQ(u->position(2), 0.0f);
    EXPECT_EQ(u->position(1), 1.0f);
    EXPECT_EQ(u->position(3), 1.0f);
    std::vector<float> l(256, 0.1f), r(256, 0.1f);
    u->setParameter(14, 0.0f);
    EXPECT_EQ(parameterDisplay(*u, 14), "Dark");
    // The filter switch is read after a processing call, so the new Tone value has gone through a
    // block before filterOn() is looked at. The dark end needs the filters running and the bright
    // end needs them bypassed.
    runUnit(*u, l, r);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(u->resonator(k).filterOn()) << k;
    u->setParameter(14, 1.0f);
    EXPECT_EQ(parameterDisplay(*u, 14), "Bright");
    runUnit(*u, l, r);
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(u->resonator(k).filterOn()) << k;
    // Resonator k's knob is v^(0.7^(k+1)); the last one's cutoff is shown.
    u->setParameter(14, 0.5f);
    // For the last comb k is 3, so the exponent is 0.7^4 = 0.2401. A Tone of 0.5 then becomes a
    // knob of about 0.847, x is about 0.906, and the cutoff comes to about 14575 Hz.
    const float x = 0.39f + 0.61f * std::pow(0.5f, std::pow(0.7f, 4.0f));
    const float hz = 50.0f + 19500.0f * x * x * x;
    EXPECT_NEAR(u->toneCutoffHz(), hz, 0.5f);
    char expected[kFixedDecimalsTextSize];
    formatFixedDecimals(expected, 3, u->toneCutoffHz() / 1000.0f);
    EXPECT_EQ(parameterDisplay(*u, 14), std::string(expected) + " kHz");
    // Levels and master as gain knobs; 1 is unity.
    EXPECT_NEAR(knobToGain(unityGainKnob() * 1.0f), 1.0f, 1e-5f);
    u->setParameter(12, 1.0f);
    // The expected text is made from gain knob 0.75, although the master parameter is 1: the unit
    // scales its value before it formats the decibels.
    char level[kGainTextSize];
    formatGainKnobDecibels(level, 0.75f);
    EXPECT_EQ(parameterDisplay(*u, 12), level);
}

TEST(QuadResonators, MixZeroGivesTheDryInputAndMixOneOnlyTheCombs)
{
    auto u = makeResonators();
    tuneToA4(*u);
    u->setParameter(0, 0.0f);
    std::vector<float> l = noiseOf(4096, 3, 0.5f), r = noiseOf(4096, 4, 0.5f);
    // runUnit works in place, so the input has to be copied before the call to have something to
    // compare the output with.
    const std::vector<float> x = l, y = r;
    runUnit(*u, l, r);
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_FLOAT_EQ(l[i], x[i]) << i;
        ASSERT_FLOAT_EQ(r[i], y[i]) << i;
    }
    // Mix 1 (on a fresh unit: the dry gain ramps from the last block's):
    // an impulse reaches the output only after the comb's delay of about 100
    // samples (no dry path).
    u = makeResonators();
    tuneToA4(*u);
    u->setParameter(0, 1.0f);
    // (The impulse comes after the flangers' 500-sample delay ramp.)
    std::vector<float> a(4096, 0.0f), b(4096, 0.0f);
    // The comb's delay is about 100 samples, so the first echo is due near frame 1124. The silent
    // stretch is checked up to frame 1114, which leaves some room for interpolation. It must be
    // exactly zero, since even a faint dry path would show at frame 1024.
    a[1024] = b[1024] = 1.0f;
    runUnit(*u, a, b);
    for (int i = 0; i < 1024 + 90; ++i)
        ASSERT_EQ(a[i], 0.0f) << i;
    float tail = 0.0f;
    for (size_t i = 1024 + 90; i < a.size(); ++i)
        tail = std::max(tail, std::fabs(a[i]));
    EXPECT_GT(tail, 0.05f);
}

TEST(QuadResonators, LongCallsRunInBlocksOf128Frames)
{
    auto one = makeResonators();
    auto other = makeResonators();
    std::vector<float> l1 = noiseOf(3000, 8, 0.5f), r1 = noiseOf(3000, 9, 0.5f);
    std::vector<float> l2 = l1, r2 = r1;
    // 3000 frames are 23 blocks of 128 and a rest of 56. The outputs can match bit for bit just
    // when the unit splits a long call at the same frames as the caller does in the second run,
    // because ramps and parameter updates depend on where blocks begin.
    runUnit(*one, l1, r1, 3000);
    runUnit(*other, l2, r2, 128);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
    EXPECT_TRUE(allFinite(l1));
}

TEST(QuadResonators, MadeByTheRackAndProcessingAllocatesNothing)
{
    auto unit = makeUnit(49);
    // The rack hands out a base class pointer, and the cast yields null if type 49 makes some
    // other class. ASSERT stops the test there, before the checks below could run on the wrong
    // unit.
    ASSERT_NE(dynamic_cast<QuadResonators*>(unit.get()), nullptr);
    EXPECT_EQ(unit->numParams, 15);
    std::vector<float> l = noiseOf(4096, 1, 0.5f), r = l;
    // The counter starts after the unit and the buffers exist, so their own allocations stay out
    // of the count. Changing the parameters between the two runs is counted too, since that must
    // not allocate either.
    brastel::test::AllocationCounter counter;
    runUnit(*unit, l, r, 512);
    for (int i = 0; i < 15; ++i)
        unit->setParameter(i, 0.3f);
    runUnit(*unit, l, r, 512);
    EXPECT_EQ(counter.count(), 0u);
}

TEST(QuadResonators, NoiseThroughTheCombsPeaksAtTheMultiplesOf440)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with scipy is not available";
    std::vector<float> x;
    ASSERT_TRUE(outside::sox("whitenoise vol 0.1", 6.0, x));
    for (int polarity = 0; polarity < 2; ++polarity) {
        auto u = makeResonators();
        tuneToA4(*u);
        u->setParameter(0, 1.0f);
        // Full feedback (0.99) makes the peaks narrow, and Tone at 1 takes the comb filters out,
        // so the spectrum shows the tuning alone. Mix 1 keeps dry noise from filling the gaps
        // between the peaks.
        u->setParameter(6, 1.0f);
        u->setParameter(14, 1.0f);
        // With Polarity on, the combs are tuned to note 81 and inverted, so their peaks fall on
        // 440, 1320, 2200 Hz and so on. That is why the script is asked for odd multiples in this
        // pass and for all of them in the other.
        u->setParameter(7, polarity ? 1.0f : 0.0f);
        std::vector<float> l = x, r = x;
        runUnit(*u, l, r);
        ASSERT_TRUE(allFinite(l));
        const std::string path = makeTempDir("combs") + "/out.f32";
        writeFloats(path, l);
        const std::vector<double> n = numbersOf(systemPython() + " " + sourcePath("tools/fixtures/comb_peaks.py") +
                                                " 44100 440 10 1 " + (polarity ? "odd " : "all ") + path);
        // The size is asserted before the numbers are indexed, so a script that prints something
        // else ends the test and does not lead to a read past the vector.
        ASSERT_EQ(n.size(), 2u);
        EXPECT_LT(n[0], 0.01) << polarity;
        if (polarity)
            EXPECT_GT(n[1], 20.0); // the even multiples are notches
        else
            EXPECT_LT(std::fabs(n[1]), 6.0);
    }
}

// --- Zivoz Uvuriv -----------------------------------------------------------------------------

TEST(RirodUzadiv, PolesChooseTapsAndVolumeFactor)
{
    // Poles is a switch in effect: up to 0.005 it gives two taps, and from 0.011 four. The tap
    // gain is Volume times the factor for that choice, so at Volume 0.8 it is 0.72 with two taps
    // and 0.52 with four.
    auto u = makeChorus();
    u->setParameter(12, 0.8f);
    const struct {
        float poles;
        int taps;
        float factor;
    } cases[] = {{0.0f, 2, 0.9f}, {0.005f, 2, 0.9f}, {0.011f, 4, 0.65f}, {0.02f, 4, 0.65f}, {1.0f, 4, 0.65f}};
    for (const auto& c : cases) {
        u->setParameter(5, c.poles);
        EXPECT_EQ(u->taps(), c.taps) << c.poles;
        EXPECT_FLOAT_EQ(u->tapGain(), 0.8f * c.factor) << c.poles;
        char text[kEffectTextSize];
        EffectUnit::formatInteger(c.taps, text);
        EXPECT_EQ(parameterDisplay(*u, 5), text);
    }
    EXPECT_EQ(unitText(&EffectUnit::getEffectName, *u), "Zivoz Uvuriv");
    // The two trailing spaces are part of the name and the comparison is exact, so trimming them
    // would fail here.
    EXPECT_EQ(parameterName(*u, 3), "MaxDelay  ");
    EXPECT_EQ(parameterName(*u, 11), "Tone");
}

TEST(RirodUzadiv, MixZeroGivesTheInputTimesVolumeOnceTheRampSettles)
{
    auto u = makeChorus();
    u->setParameter(0, 0.0f);
    u->setParameter(12, 0.6f);
    std::vector<float> l = noiseOf(4096, 5, 0.5f), r = noiseOf(4096, 6, 0.5f);
    const std::vector<float> x = l, y = r;
    runUnit(*u, l, r);
    // The dry gain climbs by 0.001 per frame and reaches 0.6 after 600 frames, so the comparison
    // below starts at frame 1024, well past the ramp. Frame 99 is the hundredth step and has a
    // gain of 0.1.
    EXPECT_FLOAT_EQ(u->dryRamp().current, 0.6f);
    EXPECT_EQ(u->wetRamp().current, 0.0f);
    for (size_t i = 1024; i < l.size(); ++i) {
        ASSERT_NEAR(l[i], 0.6f * x[i], 1e-6f) << i;
        ASSERT_NEAR(r[i], 0.6f * y[i], 1e-6f) << i;
    }
    // The first frames ramp up by 0.001 per frame.
    EXPECT_NEAR(l[99], 0.1f * x[99], 1e-5f);
}

TEST(RirodUzadiv, PhaseZeroGivesBothSidesTheSameWetSignalAndPhaseOneMirrors)
{
    std::vector<float> out[2][2];
    for (int phase = 0; phase < 2; ++phase) {
        auto u = makeChorus();
        u->setParameter(0, 1.0f);  // wet only
        u->setParameter(5, 0.0f);  // two taps
        u->setParameter(2, 1.0f);  // full depth
        u->setParameter(1, 0.6f);  // a quick sweep
        u->setParameter(10, phase ? 1.0f : 0.0f);
        // The two sides get different noise. Equal outputs at Phase 0 can then come just from a
        // wet signal that both sides share, not from equal inputs.
        std::vector<float> l = noiseOf(8192, 1, 0.5f), r = noiseOf(8192, 2, 0.5f);
        runUnit(*u, l, r);
        out[phase][0] = l;
        out[phase][1] = r;
    }
    for (size_t i = 0; i < out[0][0].size(); ++i)
        ASSERT_EQ(out[0][0][i], out[0][1][i]) << i;
    float differs = 0.0f;
    for (size_t i = 4096; i < out[1][0].size(); ++i)
        differs = std::max(differs, std::fabs(out[1][0][i] - out[1][1][i]));
    EXPECT_GT(differs, 0.05f);
    // The left side is the first tap in both cases.
    EXPECT_EQ(out[0][0], out[1][0]);
}

TEST(RirodUzadiv, PhaseOneMirrorsTheSecondTapAroundTheCentre)
{
    // Two taps, full depth, a slow sweep over the longest delay, an impulse
    // every 10000 frames: the taps sit O - F and O - (2H - F) behind the
    // write position, so while each one sweeps their lags sum to
    // 2 O - 2 H = 2b - B (up to the sweep between the two arrivals).
    auto u = makeChorus();
    u->setParameter(0, 1.0f);
    u->setParameter(5, 0.0f);
    u->setParameter(2, 1.0f);
    u->setParameter(1, 0.35f);
    u->setParameter(3, 1.0f);
    u->setParameter(8, 0.0f);
    u->setParameter(10, 1.0f);
    std::vector<float> l(90000, 0.0f);
    for (size_t i = 10000; i < l.size(); i += 10000)
        l[i] = 1.0f;
    std::vector<float> r = l;
    runUnit(*u, l, r);
    // maxDelay() is b and maxDelayInt() is B in the formula above. At 44100 Hz and MaxDelay 1 both
    // are about 2205, so the two lags should add up to about 2205 samples.
    const double sum = 2.0 * u->maxDelay() - static_cast<double>(u->maxDelayInt());
    // Returns the lag of the first sample louder than 0.1 after an impulse, or -1 when none comes.
    // The window of 2400 frames is longer than the greatest delay of 2205 and far shorter than the
    // 10000 between impulses, so an arrival can't be credited to the wrong impulse.
    auto arrival = [](const std::vector<float>& y, size_t from) {
        for (size_t i = from; i < from + 2400; ++i)
            if (std::fabs(y[i]) > 0.1f)
                return static_cast<int>(i - from);
        return -1;
    };
    int lowest = 1 << 30, highest = -1;
    for (size_t at = 10000; at + 2400 < l.size(); at += 10000) {
        const int lagL = arrival(l, at), lagR = arrival(r, at);
        ASSERT_GE(lagL, 0) << at;
        ASSERT_GE(lagR, 0) << at;
        EXPECT_NEAR(lagL + lagR, sum, 60.0) << at << ": " << lagL << " + " << lagR;
        lowest = std::min(lowest, lagL);
        highest = std::max(highest, lagL);
    }
    // The sum alone would also hold for two taps that stand still. A spread of more than 500
    // samples shows that the sweep really moved between the impulses.
    EXPECT_GT(highest - lowest, 500);
}

TEST(RirodUzadiv, OutputIsClippedOnlyWithPolesAboveHalfAndFeedbackAbove07)
{
    // The curve is straight up to 1.2, then follows s - 0.625 (s - 1.2)^2, and is odd in s. An
    // input of 1.5 gives 1.5 - 0.05625 = 1.44375. The formula reaches 1.6 with zero slope at 2.0,
    // where the flat part takes over without a corner.
    const struct {
        float s, y;
    } curve[] = {{0.0f, 0.0f}, {1.1f, 1.1f}, {-1.19f, -1.19f}, {1.5f, 1.2f + 0.3f - 0.625f * 0.09f},
                 {-1.5f, -(1.2f + 0.3f - 0.625f * 0.09f)}, {2.5f, 1.6f}, {-7.0f, -1.6f}};
    for (const auto& c : curve)
        EXPECT_NEAR(RirodUzadiv::softClip(c.s), c.y, 1e-6f) << c.s;
    for (int clipped = 0; clipped < 2; ++clipped) {
        auto u = makeChorus();
        u->setParameter(0, 0.0f); // dry only: the input times Volume passes
        u->setParameter(12, 1.0f);
        u->setParameter(8, 0.8f);
        // Feedback is at 0.8 in both passes, so Poles alone decides, and exactly 0.5 must still
        // leave the output unclipped. The sine of amplitude 3 then comes through at nearly 3,
        // against at most 1.6 when clipped.
        u->setParameter(5, clipped ? 0.6f : 0.5f);
        std::vector<float> l(4096), r(4096);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = 3.0f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
        runUnit(*u, l, r);
        float peak = 0.0f;
        // The dry gain needs 1000 frames to reach 1, so the peak is taken from frame 2048. The
        // rest covers more than three periods of the sine, which are about 628 frames long.
        for (size_t i = 2048; i < l.size(); ++i)
            peak = std::max(peak, std::fabs(l[i]));
        if (clipped)
            EXPECT_LE(peak, 1.6f);
        else
            EXPECT_GT(peak, 2.9f);
    }
}

TEST(RirodUzadiv, LfoMenuRateTextAndTheDeadPlaces)
{
    auto u = makeChorus();
    const struct {
        float v;
        int waveform;
        const char* text;
    } menu[] = {{0.0f, 0, "Sine"}, {0.02f, 1, "Random"}, {0.04f, 2, "Linear"}};
    for (const auto& m : menu) {
        u->setParameter(4, m.v);
        EXPECT_EQ(u->lfoWaveform(), m.waveform);
        EXPECT_EQ(parameterDisplay(*u, 4), m.text);
    }
    for (float v : {0.0f, 0.005f, 0.5f, 1.0f}) {
        u->setParameter(1, v);
        // Rate has a floor of 0.01, so 0 and 0.005 show the same text, about 0.0015 Hz. With the
        // fourth power, 0.5 gives 15 x 0.06259 = 0.939 Hz and 1 gives 15 Hz.
        const float r = std::max(0.01f, v);
        char text[64];
        std::snprintf(text, sizeof text, "%.3f Hz", 15.0f * (r * r * r * r * 0.9999f + 0.0001f));
        EXPECT_EQ(parameterDisplay(*u, 1), text) << v;
    }
    // Tone shows the value given, or the current one for FLT_MIN.
    u->setParameter(11, 0.25f);
    char text[kEffectTextSize];
    u->getParameterDisplay(11, text, 0.75f);
    EXPECT_STREQ(text, "0.750");
    // The 0.75 passed above was shown without being stored, so asking for the current value still
    // gives 0.250.
    u->getParameterDisplay(11, text, FLT_MIN);
    EXPECT_STREQ(text, "0.250");
    // Places 6 and 7 keep what they are given and change nothing.
    auto plain = makeChorus();
    // A new unit replaces the one used above, whose Rate, LFO and Tone were changed. Both units
    // now differ in places 6 and 7 alone, so the outputs can be compared for exact equality.
    u = makeChorus();
    u->setParameter(6, 0.9f);
    u->setParameter(7, 0.1f);
    EXPECT_FLOAT_EQ(u->getParameter(6), 0.9f);
    EXPECT_FLOAT_EQ(u->getParameter(7), 0.1f);
    EXPECT_EQ(parameterDisplay(*u, 6), "");
    std::vector<float> l1 = noiseOf(4096, 3, 0.5f), r1 = l1, l2 = l1, r2 = l1;
    runUnit(*u, l1, r1);
    runUnit(*plain, l2, r2);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

TEST(RirodUzadiv, RaisingMaxDelayGlidesTheOffsetOverFiveHundredSamples)
{
    auto u = makeChorus();
    u->setParameter(3, 0.0f);
    std::vector<float> l(1024, 0.1f), r(1024, 0.1f);
    runUnit(*u, l, r);
    const float low = u->maxDelay();
    // MaxDelay 0 still leaves 5 % of the full 50 ms: 44100 x 0.05 x 0.05 = 110.25 samples. The run
    // of 1024 frames is longer than the 500-sample glide, so the offset has settled there.
    EXPECT_NEAR(low, 44100.0f * 0.05f * 0.05f, 1e-3f);
    EXPECT_NEAR(u->delayOffset(), low, 1e-3f);
    u->setParameter(3, 1.0f);
    std::vector<float> a(100, 0.1f), b(100, 0.1f);
    runUnit(*u, a, b);
    const float high = u->maxDelay();
    EXPECT_FLOAT_EQ(high, 2205.0f);
    // After 100 of the 500 glide samples a fifth of the way is done: 110.25 + 2094.75 / 5 = 529.2.
    // The next 400 frames finish the glide exactly.
    EXPECT_NEAR(u->delayOffset(), low + (high - low) * 100.0f / 500.0f, 0.05f);
    std::vector<float> c(400, 0.1f), d(400, 0.1f);
    runUnit(*u, c, d);
    EXPECT_NEAR(u->delayOffset(), high, 0.05f);
    EXPECT_TRUE(allFinite(a) && allFinite(c));
}

namespace {

// The tap reader the unit renders with.
struct TapReader : RirodUzadiv {
    using Flanger::readDelayTap;
};

} // namespace

TEST(RirodUzadiv, TapsAheadOfTheWritePositionReadAtZero)
{
    // While O glides up after a MaxDelay rise, F - O can be above 0: such a
    // tap reads the write position itself (offset 0), never ahead of it.
    const float line[6] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    // An offset of 3 would reach line[5] if it were followed, and 100 lies far outside the six
    // samples. Both must be held at the write position and not wrapped. The half sample behind it,
    // checked next, interpolates between 2 and 3.
    for (float ahead : {0.5f, 3.0f, 100.0f})
        EXPECT_EQ(TapReader::readDelayTap(line + 2, line, 6, ahead), line[2]) << ahead;
    EXPECT_FLOAT_EQ(TapReader::readDelayTap(line + 2, line, 6, -0.5f), 2.5f);
    // Right after the rise the first tap stands ahead: F is about b/2 of the
    // new geometry while O is still near the old b.
    auto u = makeChorus();
    u->setParameter(0, 1.0f);
    u->setParameter(2, 0.0f);
    u->setParameter(3, 0.0f);
    std::vector<float> l(2048, 0.1f), r(2048, 0.1f);
    runUnit(*u, l, r);
    u->setParameter(3, 1.0f);
    std::vector<float> a(8, 0.1f), b(8, 0.1f);
    // Eight frames move the offset from 110.25 to about 144, while half the new delay is 1102.5.
    // The tap therefore still stands ahead of the write position when the check is made.
    runUnit(*u, a, b);
    EXPECT_GT(u->maxDelay() / 2.0f - u->delayOffset(), 0.0f);
    EXPECT_TRUE(allFinite(a) && allFinite(b));
}

TEST(RirodUzadiv, At96kHzTheLineHoldsTheLongestDelay)
{
    auto u = makeChorus(96000.0f);
    u->setParameter(3, 1.0f);
    std::vector<float> l = noiseOf(20000, 2, 0.5f), r = l;
    runUnit(*u, l, r);
    EXPECT_FLOAT_EQ(u->maxDelay(), 4800.0f);
    EXPECT_EQ(u->maxDelayInt(), 4800);
    // The fraction is the sample rate relative to 44100 Hz, about 2.177 here. The same 50 ms need
    // 4800 samples instead of 2205, and the delay line must have grown with them.
    EXPECT_NEAR(u->maxDelayFraction(), 96000.0f / 44100.0f, 1e-5f);
    EXPECT_TRUE(allFinite(l));
}

TEST(RirodUzadiv, ParametersSetBeforeTheFirstResetApplyOnceItHasBuiltTheLine)
{
    // The unit is made directly, without makeChorus, because the helper would reset it first and
    // then overwrite the values. The setters run here while no delay line exists, so they have to
    // store the value without touching one.
    RirodUzadiv u;
    u.setParameter(3, 1.0f);
    u.setParameter(5, 0.0f);
    u.setParameter(12, 0.25f);
    EXPECT_FLOAT_EQ(u.getParameter(12), 0.25f);
    u.setSampleRate(44100.0f);
    u.reset();
    EXPECT_TRUE(u.initialised());
    EXPECT_FLOAT_EQ(u.getParameter(3), 1.0f);
    EXPECT_FLOAT_EQ(u.getParameter(12), 0.25f);
    EXPECT_EQ(u.taps(), 2);
    std::vector<float> l(256, 0.1f), r(256, 0.1f);
    runUnit(u, l, r);
    EXPECT_FLOAT_EQ(u.maxDelay(), 2205.0f);
    EXPECT_FLOAT_EQ(u.volume(), 0.25f);
}

TEST(RirodUzadiv, MadeByTheRackAndProcessingAllocatesNothing)
{
    auto unit = makeUnit(19);
    ASSERT_NE(dynamic_cast<RirodUzadiv*>(unit.get()), nullptr);
    EXPECT_EQ(unit->numParams, 13);
    std::vector<float> l = noiseOf(4096, 1, 0.5f), r = l;
    brastel::test::AllocationCounter counter;
    runUnit(*unit, l, r, 512);
    // At 0.9 Poles is above one half and Feedback above 0.7, so the second run also goes through
    // the four taps and the clipper, with a changed MaxDelay gliding. None of that may allocate.
    for (int i = 0; i < 13; ++i)
        unit->setParameter(i, 0.9f);
    runUnit(*unit, l, r, 512);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_TRUE(allFinite(l));
}

TEST(RirodUzadiv, CrossCorrelationFindsTheDelayOfTheGeometry)
{
    if (!haveScipy())
        GTEST_SKIP() << "python3 with numpy is not available";
    auto u = makeChorus();
    u->setParameter(0, 1.0f);  // wet only
    u->setParameter(1, 0.0f);  // slowest rate
    u->setParameter(2, 0.0f);  // least depth
    u->setParameter(3, 1.0f);  // MaxDelay 1: b = 2205 samples
    u->setParameter(5, 0.0f);  // two taps
    u->setParameter(8, 0.0f);  // least feedback
    std::vector<float> x = noiseOf(32768, 4, 0.5f);
    std::vector<float> l = x, r = x;
    // Slow rate and least depth hold the tap nearly still, and little feedback keeps the repeats
    // faint, so a single lag stands out in the correlation. The left output is the one measured,
    // since it carries the first tap.
    runUnit(*u, l, r);
    const std::string dir = makeTempDir("chorus");
    writeFloats(dir + "/in.f32", x);
    writeFloats(dir + "/out.f32", l);
    const std::vector<double> n = numbersOf(systemPython() + " " + sourcePath("tools/fixtures/delay_lag.py") + " " +
                                            dir + "/in.f32 " + dir + "/out.f32 2000");
    ASSERT_EQ(n.size(), 2u);
    // The first tap sits b/2 behind the write position: 1102.5 samples.
    EXPECT_NEAR(n[0], 1102.0, 1.0);
}
