// Zuzad Ezadavu: the mix law, the filter switch and its kept type, the
// shape choices against block kernel stages driven by hand, the filter's
// place before or after the stages, one-channel blocks, values after
// construction and the texts.
#include "ModelTestKit.h"
#include "ToxicSmasher.h"

#include "AudioBlock.h"
#include "KnobCurves.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<ToxicSmasher> makeSmasher()
{
    registerModelUnits();
    return std::unique_ptr<ToxicSmasher>(dynamic_cast<ToxicSmasher*>(EffectsRack::createUnit(51)));
}

// A unit with every DSP value set through the parameters (no reducer
// animation: its jitter draws on the process-wide random numbers).
std::unique_ptr<ToxicSmasher> settledSmasher(float mix, int filterChoice, int shapeChoice)
{
    auto unit = makeSmasher();
    unit->setSampleRate(44100.0f);
    const float values[ToxicSmasher::kParameterCount] = {
        mix, 0.3f, 0.2f, indexToParameterValue(shapeChoice), 0.6f, 0.8f, 0.5f, 0.5f, 0.4f, 0.0f,
        indexToParameterValue(filterChoice), 0.45f, 0.3f, indexToParameterValue(1)};
    for (int i = 0; i < ToxicSmasher::kParameterCount; ++i)
        unit->setParameter(i, values[i]);
    return unit;
}

} // namespace

TEST(ToxicSmasher, MixZeroGivesTheInputAndHalfMixesBothAtThreeQuarters)
{
    const std::vector<float> inL = noiseOf(2048, 1, 0.6f), inR = noiseOf(2048, 2, 0.6f);
    auto dry = settledSmasher(0.0f, 1, 2);
    std::vector<float> l = inL, r = inR;
    runUnit(*dry, l, r);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);

    auto wetUnit = settledSmasher(1.0f, 1, 2);
    auto half = settledSmasher(0.5f, 1, 2);
    std::vector<float> wl = inL, wr = inR, hl = inL, hr = inR;
    runUnit(*wetUnit, wl, wr);
    runUnit(*half, hl, hr);
    EXPECT_GT(worstDifference(wl, inL), 0.05f);  // the unit does change the sound
    for (size_t i = 0; i < inL.size(); ++i) {
        ASSERT_NEAR(hl[i], 0.75f * wl[i] + 0.75f * inL[i], 1e-6f) << i;
        ASSERT_NEAR(hr[i], 0.75f * wr[i] + 0.75f * inR[i], 1e-6f) << i;
    }
}

// Choices 1..4 of the shape run family and variant (2, 6), (1, 5), (2, 4),
// (1, 3); choice 0 only reduces and crushes. With the filter off and mix 1
// the unit's output is what two stages given those arguments make.
TEST(ToxicSmasher, ShapeChoicesRunTheirFamilyAndVariant)
{
    const int expected[5][2] = {{0, 0}, {2, 6}, {1, 5}, {2, 4}, {1, 3}};
    const std::vector<float> inL = noiseOf(1024, 3, 0.5f), inR = noiseOf(1024, 4, 0.5f);
    std::vector<float> previous;
    for (int s = 0; s <= 4; ++s) {
        SCOPED_TRACE(s);
        int family = -1, variant = -1;
        ToxicSmasher::shapeOf(s, family, variant);
        EXPECT_EQ(family, expected[s][0]);
        EXPECT_EQ(variant, expected[s][1]);

        auto unit = settledSmasher(1.0f, 0, s);
        EXPECT_FALSE(unit->filterOn());
        std::vector<float> l = inL, r = inR;
        runUnit(*unit, l, r);

        BlockKernelStage stages[2];
        std::vector<float> el = inL, er = inR;
        for (int c = 0; c < 2; ++c) {
            stages[c].reset();
            stages[c].setSampleRate(44100.0f);
            std::vector<float>& v = c == 0 ? el : er;
            for (size_t at = 0; at < v.size(); at += 128)
                stages[c].process(v.data() + at, 128, family, variant, 0.8f, 0.6f, 1.0f, 0.3f, 0.2f, 0.0f, 0.4f);
        }
        EXPECT_EQ(l, el);
        EXPECT_EQ(r, er);
        if (!previous.empty()) {
            EXPECT_GT(worstDifference(l, previous), 1e-3f);  // each choice sounds different
        }
        previous = l;
    }
}

// Choice 0 of the filter skips it (the cutoff then changes nothing); a
// choice above 3 switches it on with the type it had.
TEST(ToxicSmasher, FilterChoicesSwitchAndKeepTheType)
{
    auto unit = makeSmasher();
    // After construction the filter is on (0.5 is choice 25) with the
    // kernel's default type.
    EXPECT_TRUE(unit->filterOn());
    EXPECT_EQ(unit->filterType(), 1);
    const struct {
        int choice;
        bool on;
        int type;
    } cases[] = {{1, true, 26}, {7, true, 26}, {2, true, 29}, {3, true, 27}, {0, false, 0}, {4, true, 0}, {1, true, 26}};
    std::vector<float> l(128, 0.1f), r(128, 0.1f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        unit->setParameter(ToxicSmasher::kFilter, indexToParameterValue(c.choice));
        EXPECT_EQ(unit->filterOn(), c.on);
        EXPECT_EQ(unit->filterType(), c.type);
        runUnit(*unit, l, r);
        EXPECT_EQ(unit->filterRecord().typeA, c.type);
    }

    const std::vector<float> inL = noiseOf(4096, 5, 0.5f), inR = noiseOf(4096, 6, 0.5f);
    std::vector<float> out[2][2];
    for (int filterChoice : {0, 1})
        for (int k = 0; k < 2; ++k) {
            auto u = settledSmasher(1.0f, filterChoice, 1);
            u->setParameter(ToxicSmasher::kCutoff, k == 0 ? 0.2f : 0.9f);
            std::vector<float> a = inL, b = inR;
            runUnit(*u, a, b);
            out[filterChoice][k] = a;
        }
    EXPECT_EQ(out[0][0], out[0][1]);                              // off: the cutoff is not heard
    EXPECT_GT(worstDifference(out[1][0], out[1][1]), 0.01f);      // low-pass: it is
}

// "Post" runs the stages first, "Pre" the filter first: with a resonant
// low-pass and a folding shape the two orders differ.
TEST(ToxicSmasher, FilterPositionOrdersFilterAndStages)
{
    const std::vector<float> inL = noiseOf(4096, 7, 0.5f), inR = noiseOf(4096, 8, 0.5f);
    auto run = [&](int filterChoice, int position) {
        auto u = settledSmasher(1.0f, filterChoice, 3);
        u->setParameter(ToxicSmasher::kPosition, indexToParameterValue(position));
        std::vector<float> a = inL, b = inR;
        runUnit(*u, a, b);
        EXPECT_TRUE(allFinite(a));
        return a;
    };
    EXPECT_GT(worstDifference(run(1, 0), run(1, 1)), 0.01f);
    // Filter off: the position changes nothing.
    const std::vector<float> off[2] = {run(0, 0), run(0, 1)};
    EXPECT_EQ(off[0], off[1]);
}

// A one-channel block is its own right side: it comes out as the left
// channel of a stereo block that holds the same signal on both sides.
TEST(ToxicSmasher, OneChannelBlockUsesItsBufferForBothSides)
{
    const std::vector<float> in = noiseOf(128 * 8, 9, 0.5f);
    auto mono = settledSmasher(0.7f, 1, 2);
    auto stereo = settledSmasher(0.7f, 1, 2);
    for (size_t at = 0; at < in.size(); at += 128) {
        const float* source[2] = {in.data() + at, in.data() + at};
        AudioBlock one, two;
        one.setFromChannels(source, 1, 128);
        two.setFromChannels(source, 2, 128);
        mono->processBlock(one);
        stereo->processBlock(two);
        ASSERT_EQ(one.channelCount, 1u);
        for (int i = 0; i < 128; ++i) {
            ASSERT_EQ(one.samples[0][i], two.samples[0][i]) << at + i;
            ASSERT_EQ(two.samples[1][i], two.samples[0][i]) << at + i;
        }
    }
}

TEST(ToxicSmasher, ValuesAfterConstructionAndTexts)
{
    auto unit = makeSmasher();
    for (int i = 0; i < ToxicSmasher::kParameterCount; ++i)
        EXPECT_EQ(unit->getParameter(i), 0.5f) << i;
    // The DSP starts fully driven (shape 1) until the values are set.
    EXPECT_EQ(unit->shapeMode(), 1);
    unit->setParameter(ToxicSmasher::kShape, indexToParameterValue(3));
    EXPECT_EQ(unit->shapeMode(), 3);
    EXPECT_EQ(unitText(&EffectUnit::getEffectName, *unit), "Zuzad Ezadavu");
    char text[kEffectTextSize];
    EXPECT_EQ(unit->getProductString(text), 1);
    EXPECT_STREQ(text, "Zuzad Ezadavu");
    EXPECT_EQ(unit->getVendorVersion(), 1000);
    EXPECT_EQ(unit->getTailKind(), 0);
    unit->setProgramName("Crunch");
    unit->getProgramName(text);
    EXPECT_STREQ(text, "Crunch");

    const std::vector<std::string> names = {"Mix",   "Crush", "Reduce", "", "Depth",
                                            "Gain",  "",      "",       "Force", "Reducer Animation",
                                            "",      "Cutoff", "Resonance", ""};
    for (int i = 0; i < ToxicSmasher::kParameterCount; ++i) {
        EXPECT_EQ(parameterName(*unit, i), names[i]) << i;
        EXPECT_EQ(parameterLabel(*unit, i), "") << i;
    }
    unit->setParameter(ToxicSmasher::kMix, 0.25f);
    EXPECT_EQ(parameterDisplay(*unit, ToxicSmasher::kMix), "0.25");
    unit->setParameter(ToxicSmasher::kGain, 1.0f);
    char gain[kEffectTextSize];
    formatGainKnobDecibels(gain, unityGainKnob());
    EXPECT_EQ(parameterDisplay(*unit, ToxicSmasher::kGain), gain);
    // The cutoff in kHz in the fixed five-character width of three decimals.
    EXPECT_EQ(knobToCutoffHz(1.0f), 19000.0f);
    unit->setParameter(ToxicSmasher::kCutoff, 1.0f);
    EXPECT_EQ(parameterDisplay(*unit, ToxicSmasher::kCutoff), "19.00 kHz");
    unit->setParameter(ToxicSmasher::kCutoff, 0.0f);
    char low[kEffectTextSize];
    std::snprintf(low, sizeof low, "%.3f kHz", double(knobToCutoffHz(0.0f) / 1000.0f));
    EXPECT_EQ(parameterDisplay(*unit, ToxicSmasher::kCutoff), low);
    // The rate reaches the kernel.
    unit->setSampleRate(48000.0f);
    EXPECT_EQ(unit->kernel().sampleRate, 48000.0f);
    EXPECT_EQ(unit->getSampleRate(), 48000.0f);
}
