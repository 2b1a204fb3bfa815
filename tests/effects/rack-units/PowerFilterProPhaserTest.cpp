// Power Filter and RER-Idaraz: type and LFO handling of the filter unit and
// its low-pass slope on a sox sweep; the phaser's chain, inversions, mix,
// programs and queries, its oscillator against numpy and its notches.
#include "CutoffTable.h"
#include "PowerFilter.h"
#include "ProPhaser.h"
#include "RackUnitChecks.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace rackchecks;

namespace {

// The generator is seeded, so the same length, seed and level give the same samples again. Tests
// rely on that to feed two units identical input, and use different seeds where left and right
// must differ.
std::vector<float> noiseBlock(int n, unsigned seed, float level = 0.3f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> any(-level, level);
    std::vector<float> x(n);
    for (float& v : x)
        v = any(random);
    return x;
}

// Values go through setParameter one by one in index order, so the unit reacts to each as it would
// to a knob. The type must be the number the unit was made with, since it picks the row of
// defaults.
void setDefaults(EffectUnit& u, int type)
{
    for (int i = 0; i < u.numParams; ++i)
        u.setParameter(i, EffectsRack::getDefaultValue(type, i));
}

} // namespace

TEST(PowerFilter, PassesUntilTypeIsSetThenFollowsTheTable)
{
    // makeUnit casts the created unit without a check, so the number 14 and the class PowerFilter
    // must belong together. The same holds for 21 and ProPhaser below.
    auto u = makeUnit<PowerFilter>(14);
    std::vector<float> l = noiseBlock(1000, 1), r = noiseBlock(1000, 2);
    // run writes its result back into l and r, so the input has to be copied first to have
    // something to compare with.
    const std::vector<float> inL = l, inR = r;
    run(*u, l, r);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
    EXPECT_EQ(u->typeNumber(), 0);

    // The first type set allocates nothing: the work buffers exist already.
    brastel::test::AllocationCounter counter;
    setDefaults(*u, 14);
    run(*u, l, r);
    // The counter has been alive since before setDefaults, so this covers both setting the type
    // and the first filtered run. It is read before the text checks, which may allocate strings of
    // their own.
    EXPECT_EQ(counter.heapAllocations(), 0u);
    EXPECT_NE(l, inL);
    EXPECT_EQ(u->typeNumber(), 5);
    EXPECT_EQ(u->filter().getType(), 5);
    EXPECT_FLOAT_EQ(u->getParameter(0), 1.0f);
    EXPECT_FLOAT_EQ(u->getParameter(1), 0.27f);
    SimpleString text;
    EffectsRack::getValueText(14, 3, 0, text);
    EXPECT_STREQ(text.text(), "LP 24");

    // The type menu steps by 0.02, so 0.02 is index 1. Index 0 gave type 5 and \"LP 24\"; index 1
    // gives type 6 and \"BP 24\".
    u->setParameter(3, 0.02f);
    EXPECT_EQ(u->typeNumber(), 6);
    EXPECT_FLOAT_EQ(u->getParameter(3), 0.02f);
    EffectsRack::getValueText(14, 3, 1, text);
    EXPECT_STREQ(text.text(), "BP 24");
    EXPECT_EQ(display(*u, 6), "0.000");
    EXPECT_EQ(name(*u, 6), " ");
    EXPECT_EQ(name(*u, 7), "Cutoff Rate");

    u->setParameter(0, 0.5f);
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%.3f", CutoffTable::kCutoffHz[127]);
    EXPECT_EQ(display(*u, 0), wanted);
}

TEST(PowerFilter, LfosStepOncePerBlockAndSyncTruncates)
{
    auto u = makeUnit<PowerFilter>(14);
    setDefaults(*u, 14);
    u->setParameter(7, 0.5f);
    u->setParameter(9, 0.99f);
    // The switch keeps whole numbers only: 0.99 is cut to 0 and leaves the rate free, at 7.5 Hz
    // for a half-turned knob. Only the full 1.0 below turns sync on, with the 120 bpm that
    // makeUnit has set.
    EXPECT_FLOAT_EQ(u->getParameter(9), 0.0f);
    EXPECT_FLOAT_EQ(u->cutoffLfoHz(), 7.5f);
    EXPECT_EQ(display(*u, 7), "7.500 Hz");
    u->setParameter(9, 1.0f);
    EXPECT_FLOAT_EQ(u->cutoffLfoHz(), EffectUnit::syncedRate(1, 0.5f, 120.0f));

    // Depths at 0.01: neither LFO is consulted.
    u->setParameter(8, 0.01f);
    u->setParameter(11, 0.01f);
    std::vector<float> l = noiseBlock(640, 3), r = noiseBlock(640, 4);
    run(*u, l, r);
    EXPECT_EQ(u->cutoffLfoTicks(), 0);
    EXPECT_EQ(u->widthLfoTicks(), 0);
    // Above it: one step per processed block, whatever its length.
    u->setParameter(8, 0.5f);
    u->setParameter(11, 0.5f);
    run(*u, l, r, 128);
    run(*u, l, r, 320);
    // 640 samples make 5 blocks of 128 and then 2 blocks of 320, so 7 steps in all. The earlier
    // run at depth 0.01 must have added none, or the sum would be higher.
    EXPECT_EQ(u->cutoffLfoTicks(), 5 + 2);
    EXPECT_EQ(u->widthLfoTicks(), 5 + 2);

    // With a width LFO the Width knob is ignored.
    std::vector<float> outs[2];
    // Both passes build a fresh unit and use the same noise seeds, so parameter 2, at 0.1 and then
    // 0.9, is the only difference. Equal outputs then show that it has no effect.
    for (int k = 0; k < 2; ++k) {
        auto v = makeUnit<PowerFilter>(14);
        setDefaults(*v, 14);
        v->setParameter(3, 0.08f);
        v->setParameter(11, 0.6f);
        v->setParameter(2, k == 0 ? 0.1f : 0.9f);
        std::vector<float> a = noiseBlock(2048, 5), b = noiseBlock(2048, 6);
        run(*v, a, b);
        outs[k] = a;
    }
    EXPECT_EQ(outs[0], outs[1]);
}

// "LP 24" on a sox sweep falls at 24 dB per octave above the cutoff.
TEST(PowerFilter, LowPassSlopeOnASoxSweep)
{
    if (!haveReferences())
        GTEST_SKIP() << "sox or python3 with numpy is not available";
    const std::string dir = brastel::test::makeTempDir("powerfilter");
    const std::string path = dir + "/sweep.f32";
    ASSERT_EQ(brastel::test::runCommand("sox -n -r 44100 -e floating-point -b 32 -c 1 -t raw '" + path +
                                        "' synth 8 sine 20:20000 vol 0.25"),
              0);
    const std::vector<float> sweep = readFloats(path);
    auto u = makeUnit<PowerFilter>(14);
    setDefaults(*u, 14);
    u->setParameter(0, 0.3f);
    u->setParameter(1, 0.0f);
    u->setParameter(4, 0.0f);
    // Both sections at the cutoff.
    u->setParameter(2, 0.0f);
    // The cutoff is asked from the filter for the same 0.3 that parameter 0 was given, so the
    // range measured below moves along if the mapping from knob to Hz changes.
    const double fc = u->filter().cutoffHz(0.3f);
    std::vector<float> l = sweep, r = sweep;
    run(*u, l, r);
    const std::string out = dir + "/out.f32";
    ASSERT_TRUE(writeFloats(out, l));
    std::ostringstream command;
    // The last two arguments limit the slope to 3 to 10 times the cutoff. Nearer the corner the
    // response is still bending towards its final slope and would read too shallow.
    command << brastel::test::systemPython() << " '" << brastel::test::sourcePath("tools/fixtures/sweep_slope.py")
            << "' '" << path << "' '" << out << "' 44100 20 20000 " << 3.0 * fc << ' ' << 10.0 * fc;
    std::string text;
    ASSERT_EQ(brastel::test::runCommand(command.str(), &text), 0);
    double slope = 0.0, rise = 0.0;
    // If the script prints no number, slope ends up as 0, which lies outside the accepted -27 to
    // -21, so unreadable output fails the test rather than passing it.
    std::istringstream(text) >> slope >> rise;
    EXPECT_NEAR(slope, -24.0, 3.0) << "cutoff " << fc << " rise " << rise;
    EXPECT_LT(rise, 1.0);
}

// --- RER-Idaraz --------------------------------------------------------------------

TEST(ProPhaser, ProgramsQueriesAndTexts)
{
    auto u = makeUnit<ProPhaser>(21);
    EXPECT_EQ(u->numPrograms, 64);
    // Program 0's stage value 0.24 is menu index 12, kept as 12 / 20.
    EXPECT_FLOAT_EQ(u->program(0).values[4].load(), 0.6f);
    EXPECT_FLOAT_EQ(u->getParameter(4), 0.24f);
    EXPECT_EQ(u->stageCount(), 15);
    EXPECT_EQ(display(*u, 4), "     15");
    // Loading the program again must not convert the stage value a second time. The slot keeps 12
    // / 20 = 0.6 while the live parameter reads 12 / 50 = 0.24, and both describe 12 + 3 = 15
    // stages.
    u->setProgram(0);
    EXPECT_FLOAT_EQ(u->program(0).values[4].load(), 0.6f);
    EXPECT_EQ(u->stageCount(), 15);
    char text[kEffectTextSize];
    ASSERT_TRUE(u->getProgramNameIndexed(0, 1, text));
    EXPECT_STREQ(text, "4 St Slow Lo Fb");
    ASSERT_TRUE(u->getProgramNameIndexed(0, 42, text));
    EXPECT_STREQ(text, "22 St Fast Hi Fb");
    ASSERT_TRUE(u->getProgramNameIndexed(0, 47, text));
    EXPECT_STREQ(text, "16 St Env Lo Fb");
    ASSERT_TRUE(u->getProgramNameIndexed(0, 48, text));
    EXPECT_STREQ(text, "init");
    EXPECT_FALSE(u->getProgramNameIndexed(0, 64, text));
    // Grid order: stages, then rate, then feedback.
    u->setProgram(10);
    EXPECT_EQ(u->stageCount(), 7);
    EXPECT_FLOAT_EQ(u->getParameter(1), 0.5f);
    EXPECT_FLOAT_EQ(u->getParameter(7), 0.8f);
    u->setProgram(45);
    EXPECT_FLOAT_EQ(u->getParameter(8), 0.8f);
    EXPECT_FLOAT_EQ(u->getParameter(9), 0.05f);
    EXPECT_FLOAT_EQ(u->getParameter(10), 0.3f);

    // Menu index m runs m + 3 stages; a stored value beyond the menu 23.
    u->setParameter(4, 0.0f);
    EXPECT_EQ(u->stageCount(), 3);
    u->setParameter(4, indexToParameterValue(19));
    EXPECT_EQ(u->stageCount(), 22);
    // 23 is the most stages the unit runs, and the reference chains in the tests below size their
    // arrays by it. Raising the limit means enlarging those arrays too.
    u->setParameter(4, 1.0f);
    EXPECT_EQ(u->stageCount(), 23);

    // A value outside 0..1 is ignored everywhere.
    for (int i = 0; i < ProPhaser::kPlaces; ++i) {
        // The live value and the one stored in the current program are separate, so both are read
        // before the bad write and both must be unchanged after it.
        const float before = u->getParameter(i);
        const float kept = u->program(u->curProgram).values[i].load();
        u->setParameter(i, 1.5f);
        EXPECT_EQ(u->getParameter(i), before) << i;
        EXPECT_EQ(u->program(u->curProgram).values[i].load(), kept) << i;
    }

    // The gain is a power of ten: exponent -10 at 0, 0 at 0.76 and 0.5 at 1. In decibels that is
    // -200, 0 and +10, which is why 0.76 displays as 0.00.
    EXPECT_FLOAT_EQ(ProPhaser::outputGain(0.0f), std::pow(10.0f, -10.0f));
    EXPECT_NEAR(ProPhaser::outputGain(0.76f), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(ProPhaser::outputGain(1.0f), std::pow(10.0f, 0.5f));
    u->setParameter(14, 0.76f);
    EXPECT_EQ(display(*u, 14), "0.00");
    u->setParameter(6, 0.5f);
    EXPECT_EQ(display(*u, 6), "     90");
    u->setParameter(16, 1.0f);
    EXPECT_EQ(display(*u, 16), "wet 1 / feed 1");
    u->setParameter(15, 0.0f);
    u->setParameter(5, 0.0f);
    u->setParameter(1, 0.5f);
    EXPECT_EQ(display(*u, 1), "0.238");
    EXPECT_EQ(name(*u, 8), "env-lfo mixture");
    EXPECT_EQ(label(*u, 8), "%");

    EXPECT_TRUE(u->getProductString(text));
    EXPECT_STREQ(text, "Draskel");
    EXPECT_EQ(u->canDo("2in2out"), 1);
    EXPECT_EQ(u->canDo("receiveVstMidiEvent"), 0);
    EXPECT_EQ(u->canDo("offline"), -1);
    PinProperties pin{};
    ASSERT_TRUE(u->getOutputProperties(1, pin));
    EXPECT_STREQ(pin.label, "Draskel 2 Out");
    EXPECT_EQ(pin.flags, 3);
    ASSERT_TRUE(u->getInputProperties(0, pin));
    EXPECT_STREQ(pin.label, "Draskel 1 In");
    EXPECT_FALSE(u->getInputProperties(2, pin));

    u->setProgramName("Mine");
    // The copy takes the current state, not the program as first loaded: slot 63 must show the new
    // name and the 0.5 given to parameter 6 above. Slots run from 0 to 63, so 64 is refused.
    ASSERT_TRUE(u->copyProgram(63));
    ASSERT_TRUE(u->getProgramNameIndexed(0, 63, text));
    EXPECT_STREQ(text, "Mine");
    EXPECT_EQ(u->program(63).values[6].load(), 0.5f);
    EXPECT_FALSE(u->copyProgram(64));

    u->setBlockSize(100);
    EXPECT_EQ(u->noiseLength(), 100);
    for (int i = 0; i < 100; ++i) {
        ASSERT_GE(u->noiseValue(i), 0.0f);
        // The bound is 2 to the power -20. The noise is never negative and far below audible
        // level, but the unit adds it to its input, so the reference equations below must add the
        // same values.
        ASSERT_LT(u->noiseValue(i), 9.5367431640625e-07f);
    }
}

// The chain, mix, gain and the four inversions against the equations run
// sample by sample here, with the sweep frozen (min = max depth).
TEST(ProPhaser, ChainMixAndInversions)
{
    // Three times the value, cut to a whole number, gives the flags: 0, 1.02, 2.01 and 3 become 0,
    // 1, 2 and 3. Bit 0 inverts the feedback and bit 1 the wet signal, so all four combinations
    // are run.
    for (float invert : {0.0f, 0.34f, 0.67f, 1.0f}) {
        auto u = makeUnit<ProPhaser>(21);
        u->setProgram(63);
        // Places 2 and 3 are both 0.6, which leaves the sweep no width and fixes the coefficient
        // at -0.6. Place 4 is menu index 4, so 7 stages, and place 0 at 0.7 leaves a dry weight of
        // 0.3.
        const float v[ProPhaser::kPlaces] = {0.7f, 0.5f, 0.6f, 0.6f, 4 / 50.0f, 0, 0.5f, 0.8f, 0,
                                             0,    0.2f, 0,    1,    0.3f,      0.8f, 0, invert};
        for (int i = 0; i < ProPhaser::kPlaces; ++i)
            u->setParameter(i, v[i]);
        const int n = 7;
        ASSERT_EQ(u->stageCount(), n);
        std::vector<float> l = noiseBlock(3000, 8, 0.5f), r = l;
        const std::vector<float> in = l;
        run(*u, l, r);
        const float g = 0.95f * std::sqrt(0.3f), g2 = 1.98f * g / (1.0f - 0.99f * g);
        // The factor 1 + g2 cancels the divisor of the clipping curve at full scale. For a drive
        // of 0.3, g2 is about 2.12 and q about 2.37, so an input of 1 comes out as 2.37 / 3.12 =
        // 0.76, which is 1 - 0.8 * 0.3.
        const float q = (1.0f - 0.8f * 0.3f) * (1.0f + g2);
        // The factor 0.99 holds the feedback below 1 even at full knob, so the root stays above
        // zero. Here fb is 0.792 and the root about 0.61, which lowers the level as feedback
        // raises it.
        const float fb = 0.99f * 0.8f, k = std::sqrt(1.0f - fb * fb) * ProPhaser::outputGain(0.8f);
        const float c = -0.6f;
        const int flags = static_cast<int>(3.0f * invert);
        float outputs[23] = {}, previous = 0.0f, chain = 0.0f, e = 0.0f;
        double worst = 0.0;
        for (int i = 0; i < 3000; ++i) {
            // At 0.001 a sample the weight needs 300 samples to reach 0.3, so the comparison
            // covers both the ramp and the steady mix. mixWeight below is read after run has
            // handled all 3000 samples.
            e = std::min(0.3f, e + 0.001f);
            // The noise index starts again at 0 with each block, so 128 here has to match the
            // block length run uses by default.
            const float x = in[i] + u->noiseValue(i % 128);
            const float d = q * x / (g2 * std::fabs(x) + 1.0f);
            float stageIn = chain * fb + d, prev = previous;
            previous = stageIn;
            // Each stage is a first-order all-pass that needs its own last output and its last
            // input. The last input of a stage is the last output of the one before, so old is
            // saved before it is overwritten and handed on as prev. Only the first stage needs the
            // separate variable previous.
            for (int s = 0; s < n; ++s) {
                const float old = outputs[s];
                outputs[s] = c * (stageIn - old) + prev;
                prev = old;
                stageIn = outputs[s];
            }
            chain = stageIn;
            const float want = (d * e + (flags >= 2 ? -1.0f : 1.0f) * chain * (1.0f - e)) * k;
            // The sign is flipped after the output is formed, so it only reaches the feedback of
            // the next sample. Flipping earlier would invert the wet signal as well and mix up the
            // two flags.
            if (flags & 1)
                chain = -chain;
            worst = std::max(worst, static_cast<double>(std::fabs(want - l[i])));
            if (i == 99) {
                EXPECT_NEAR(u->mixWeight(), 0.3f, 1e-6f) << "ramp settled by now";
            }
        }
        EXPECT_LT(worst, 2e-5) << invert;
        EXPECT_EQ(l, r);
    }
}

// A moving sweep: oscillators (the right one a quarter cycle ahead each
// call), envelope followers and the coefficient law, both channels, against
// the equations run here with oscillators of their own.
TEST(ProPhaser, SweptChainsAgainstTheEquations)
{
    auto u = makeUnit<ProPhaser>(21);
    const float v[ProPhaser::kPlaces] = {0.6f, 0.7f, 0.2f, 0.9f, 10 / 50.0f, 0, 0.5f, 0.5f, 0.5f,
                                         0.1f, 0.3f, 0.2f, 0.8f, 0.1f,      0.76f, 1, 0};
    for (int i = 0; i < ProPhaser::kPlaces; ++i)
        u->setParameter(i, v[i]);
    const int n = 13;
    ASSERT_EQ(u->stageCount(), n);
    const int frames = 128 * 40;
    std::vector<float> l(frames), r(frames);
    for (int i = 0; i < frames; ++i) {
        // The left level drops from 0.6 to 0.06 and back every 1500 samples, which takes the
        // envelope follower through both its attack and its release.
        l[i] = 0.6f * std::sin(0.013f * i) * (i % 3000 < 1500 ? 1.0f : 0.1f);
        r[i] = 0.4f * std::cos(0.021f * i);
    }
    const std::vector<float> in[2] = {l, r};
    run(*u, l, r);
    const float sr = 44100.0f;
    // The divisor is e to the 4th minus 1, so the knob covers 0 to 10 Hz with finer steps at the
    // low end. The 0.7 used here gives about 2.88 Hz.
    const float hz = (std::exp(4.0f * v[1]) - 1.0f) / 53.59815f * 10.0f;
    // These are one-pole factors for time constants in seconds: 0.4 * 0.1 = 0.04 s for the attack
    // and 0.3 s for the release, or 1764 and 13230 samples at 44100 Hz.
    const float attack = std::exp(-1.0f / (sr * 0.4f * v[9])), release = std::exp(-1.0f / (sr * v[10]));
    const float g = 0.95f * std::sqrt(v[13]), g2 = 1.98f * g / (1.0f - 0.99f * g);
    const float q = (1.0f - 0.8f * v[13]) * (1.0f + g2);
    const float fb = 0.99f * v[7], k = std::sqrt(1.0f - fb * fb);
    // With these settings sweep is 0.275 and width 0.175, while the envelope term adds 0.15 to
    // 0.5. As the oscillator runs from 0 to 1, the coefficient stays between about -0.425 and
    // -0.95, inside the range where an all-pass is stable.
    const float sweep = (v[3] + v[2]) * (1.0f - v[8]) / 2.0f, width = (v[3] - v[2]) * (1.0f - v[8]) / 2.0f;
    const float envOffset = 1.5f * v[11], envScale = 2.5f * v[12] - envOffset;
    TableOscillator osc[2];
    for (TableOscillator& o : osc) {
        o.setSampleRate(sr);
        o.setFrequency(hz);
    }
    float outputs[2][23] = {}, previous[2] = {}, chain[2] = {}, env[2] = {}, e = 0.0f;
    double worst = 0.0;
    for (int i = 0; i < frames; ++i) {
        // The right phase is set from the left one before either oscillator advances in the block.
        // Doing it after next() would shift the right sweep by a sample.
        if (i % 128 == 0)
            osc[1].setPhaseOffset(osc[0].phase, v[6]);
        e = std::min(0.4f, e + 0.001f);
        for (int c = 0; c < 2; ++c) {
            const float x = in[c][i] + u->noiseValue(i % 128);
            const float lfo = osc[c].next();
            const float a = std::fabs(x);
            env[c] = (env[c] < a ? attack : release) * (env[c] - a) + a;
            const float d = q * x / (g2 * std::fabs(x) + 1.0f);
            const float coefficient = -sweep - std::min(1.0f, env[c] * envScale + envOffset) * v[8] - lfo * width;
            float stageIn = chain[c] * fb + d, prev = previous[c];
            previous[c] = stageIn;
            for (int s = 0; s < n; ++s) {
                const float old = outputs[c][s];
                outputs[c][s] = coefficient * (stageIn - old) + prev;
                prev = old;
                stageIn = outputs[c][s];
            }
            chain[c] = stageIn;
            const float want = (d * e + chain[c] * (1.0f - e)) * k * ProPhaser::outputGain(v[14]);
            worst = std::max(worst, static_cast<double>(std::fabs(want - (c == 0 ? l[i] : r[i]))));
        }
    }
    EXPECT_LT(worst, 2e-5);
}

// Mix 0: the soft-clipped input times K; the dry weight moves 0.001 a sample.
TEST(ProPhaser, MixZeroIsTheClippedInputTimesK)
{
    auto u = makeUnit<ProPhaser>(21);
    u->setParameter(13, 0.5f);
    u->setParameter(7, 0.5f);
    u->setParameter(14, 0.9f);
    u->setParameter(0, 0.0f);
    std::vector<float> a(10, 0.0f), b(10, 0.0f);
    const float start = u->mixWeight();
    run(*u, a, b);
    // Ten silent samples move the weight by 10 * 0.001 = 0.01. The start value is read first
    // because it is whatever the unit held after its reset and the settings above.
    EXPECT_NEAR(u->mixWeight(), start + 0.01f, 1e-5f);
    std::vector<float> l(2000), r(2000);
    for (int i = 0; i < 2000; ++i)
        l[i] = r[i] = 0.8f * std::sin(0.01f * i);
    const std::vector<float> in = l;
    run(*u, l, r);
    ASSERT_EQ(u->mixWeight(), 1.0f);
    const float g = 0.95f * std::sqrt(0.5f), g2 = 1.98f * g / (1.0f - 0.99f * g);
    const float q = (1.0f - 0.4f) * (1.0f + g2);
    const float fb = 0.495f, k = std::sqrt(1.0f - fb * fb) * ProPhaser::outputGain(0.9f);
    // Even from a weight of 0, the ramp reaches 1 within 1000 samples, so from here on the wet
    // chain has no share. Feedback still matters, because its level factor is part of k.
    for (int i = 1000; i < 2000; ++i) {
        const float x = in[i] + u->noiseValue(i % 128);
        ASSERT_NEAR(l[i], q * x / (g2 * std::fabs(x) + 1.0f) * k, 1e-5f) << i;
    }
}

// Sync on takes the tempo the base holds at the time of the call.
TEST(ProPhaser, SyncUsesTheTempoOfTheCall)
{
    auto u = makeUnit<ProPhaser>(21);
    u->setParameter(5, 1.0f);
    u->setParameter(1, 0.5f);
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    for (float bpm : {120.0f, 90.0f, 174.0f}) {
        u->setTempo(bpm);
        run(*u, l, r);
        const float hz = EffectUnit::syncedRate(1, 0.5f, bpm);
        // A cycle is 4096 * 4096, or 2 to the 24th, phase units, so 1 Hz at 44100 Hz is a step of
        // 380.4, cut to 380. The constants are grouped this way because another order could round
        // differently before the cut.
        EXPECT_EQ(u->oscillator(0).step, static_cast<int32_t>(hz * (4096.0f / 44100.0f * 4096.0f))) << bpm;
        EXPECT_EQ(u->oscillator(1).step, u->oscillator(0).step);
    }
}

// The fixed-point oscillator against numpy's sine of the same phases.
TEST(ProPhaser, TableOscillatorAgainstNumpySine)
{
    if (brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy'") != 0)
        GTEST_SKIP() << "python3 with numpy is not available";
    TableOscillator osc;
    osc.setSampleRate(48000.0f);
    osc.setFrequency(437.3f);
    osc.setPhaseOffset(0, 0.3f);
    std::vector<float> values, phases;
    for (int i = 0; i < 20000; ++i) {
        // The phase is noted before next() advances it, so each value is paired with the phase it
        // came from. The low 24 bits are one cycle, and a float holds whole numbers of that size
        // exactly.
        phases.push_back(static_cast<float>(osc.phase & 0xFFFFFFu));
        values.push_back(osc.next());
    }
    const std::string dir = brastel::test::makeTempDir("oscillator");
    ASSERT_TRUE(writeFloats(dir + "/v.f32", values));
    ASSERT_TRUE(writeFloats(dir + "/p.f32", phases));
    std::string text;
    ASSERT_EQ(brastel::test::runCommand(
                  brastel::test::systemPython() +
                      " -c 'import numpy as np; v = np.fromfile(\"" + dir + "/v.f32\", \"<f4\"); p = np.fromfile(\"" +
                      dir + "/p.f32\", \"<f4\").astype(np.float64); print(np.max(np.abs(v - (np.sin(2 * np.pi * p / "
                            "2**24) + 1) / 2)))'",
                  &text),
              0);
    EXPECT_LT(std::stod(text), 1e-4);
}

// Sox noise through the phaser with its sweep frozen: the notches sit where
// numpy puts them from the stage coefficient.
TEST(ProPhaser, FrozenSweepNotchesAgainstNumpy)
{
    if (!haveReferences())
        GTEST_SKIP() << "sox or python3 with numpy and scipy is not available";
    const std::string dir = brastel::test::makeTempDir("prophaser");
    const std::vector<float> noise = soxNoise(dir, 2.0);
    // Menu indices 1 and 5 give 4 and 8 stages. Each stage turns the phase by up to 180 degrees,
    // so more stages put more notches into the spectrum. Equal minimum and maximum depths of 0.4
    // hold the coefficient at -0.4, the value handed to the script.
    for (int menu : {1, 5}) {
        auto u = makeUnit<ProPhaser>(21);
        u->setProgram(63);
        u->setParameter(0, 0.5f);
        u->setParameter(2, 0.4f);
        u->setParameter(3, 0.4f);
        u->setParameter(4, indexToParameterValue(menu));
        u->setParameter(10, 0.2f);
        u->setParameter(14, 0.76f);
        std::vector<float> l = noise, r = noise;
        run(*u, l, r);
        const std::vector<double> v = reference(dir, "allpass", noise, l, {1.0, -0.4, menu + 3.0, -1.0});
        ASSERT_EQ(v.size(), 2u);
        EXPECT_GE(v[1], 2.0);
        EXPECT_LT(v[0], 3.0) << "notch off by Hz, stages " << menu + 3;
    }
}

TEST(ProPhaser, ProcessingAllocatesNothing)
{
    auto u = makeUnit<ProPhaser>(21);
    u->setParameter(4, 1.0f);
    u->setParameter(8, 0.5f);
    std::vector<float> l = noiseBlock(5000, 9), r = noiseBlock(5000, 10);
    // The counter starts after the unit and the noise exist, so only processing and reset are
    // counted. Parameter 4 at 1 selects the longest chain, and the second run follows a reset with
    // a different block length.
    brastel::test::AllocationCounter counter;
    run(*u, l, r, 256);
    u->reset();
    run(*u, l, r);
    EXPECT_EQ(counter.heapAllocations(), 0u);
    for (float v : l)
        ASSERT_TRUE(std::isfinite(v));
}

// Both units redesign for the rate they are given: the phaser's oscillator
// step and the filter's rate.
TEST(PowerFilterProPhaser, FollowTheSampleRate)
{
    auto phaser = makeUnit<ProPhaser>(21, 96000.0f);
    phaser->setParameter(5, 0.0f);
    phaser->setParameter(1, 0.5f);
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    run(*phaser, l, r);
    // At 96000 Hz one Hertz is a step of about 174.8 rather than 380.4, so a step still worked out
    // for 44100 Hz would fail here.
    EXPECT_EQ(phaser->oscillator(0).step, static_cast<int32_t>(phaser->freeRateHz() * (4096.0f / 96000.0f * 4096.0f)));
    auto filter = makeUnit<PowerFilter>(14, 48000.0f);
    run(*filter, l, r);
    EXPECT_EQ(filter->filter().sampleRate, 48000.0f);
    filter->setSampleRate(96000.0f);
    // The rate is checked after a block has been run, once for the rate given at creation and once
    // for a later change. No type has been set on this filter, so the rate must be taken over even
    // while it passes sound through.
    run(*filter, l, r);
    EXPECT_EQ(filter->filter().sampleRate, 96000.0f);
}
