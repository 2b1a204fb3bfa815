// Vintage 3-Band EQ: frequency choices and their read-back, the factory
// programs, the low shelf's range, the flat unit, and the sections against
// the cookbook formulas written out in numpy (scipy's lfilter and freqz).
#include "../rack-units/RackUnitTestKit.h"
#include "ModelTestKit.h"
#include "VintageEq3Band.h"

#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

std::unique_ptr<VintageEq3Band> makeEq()
{
    registerModelUnits();
    return std::unique_ptr<VintageEq3Band>(dynamic_cast<VintageEq3Band*>(EffectsRack::createUnit(8)));
}

// The gain of a designed section at 0 Hz, in dB.
double dcGainDb(const EqSection& s) { return 20.0 * std::log10((s.nb0 + s.nb1 + s.nb2) / (1.0 + s.na1 + s.na2)); }

std::vector<float> impulseResponse(EffectUnit& unit, size_t n)
{
    std::vector<float> l(n, 0.0f), r(n, 0.0f);
    l[0] = r[0] = 1.0f;
    runUnit(unit, l, r);
    EXPECT_EQ(l, r);
    return l;
}

} // namespace

TEST(VintageEq3Band, ChoicesSelectTheirFrequenciesAndReadBackAsTheirValues)
{
    auto eq = makeEq();
    const struct {
        int parameter, choice;
        float frequency;
        const char* text;
    } cases[] = {
        {0, 6, 200, "200.0"},     {0, 0, 20, "20.0"},     {0, 1, 30, "30.0"},     {2, 4, 1600, "1600.0"},
        {2, 0, 300, "300.0"},     {4, 9, 18000, "18000.0"}, {4, 0, 2000, "2000.0"}, {4, 5, 10000, "10000.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parameter << "/" << c.choice);
        eq->setParameter(c.parameter, indexToParameterValue(c.choice));
        EXPECT_EQ(eq->frequency(c.parameter), c.frequency);
        EXPECT_EQ(parameterDisplay(*eq, c.parameter), c.text);
        EXPECT_EQ(eq->getParameter(c.parameter), indexToParameterValue(c.choice));
        EXPECT_EQ(eq->program(eq->curProgram).values[c.parameter].load(), indexToParameterValue(c.choice));
        // A choice beyond the table keeps the frequency and the choice.
        eq->setParameter(c.parameter, 0.5f);
        EXPECT_EQ(eq->frequency(c.parameter), c.frequency);
        EXPECT_EQ(eq->getParameter(c.parameter), indexToParameterValue(c.choice));
        EXPECT_EQ(parameterDisplay(*eq, c.parameter), c.text);
    }
    // The designed sections sit at the chosen frequencies.
    eq->setParameter(0, indexToParameterValue(6));
    eq->setParameter(2, indexToParameterValue(4));
    eq->setParameter(4, indexToParameterValue(9));
    EXPECT_EQ(eq->bank().designed(ParametricEqBank::LowShelf).frequency, 200.0);
    EXPECT_EQ(eq->bank().designed(ParametricEqBank::Peak0).frequency, 1600.0);
    EXPECT_EQ(eq->bank().designed(ParametricEqBank::HighShelf).frequency, 18000.0);
}

TEST(VintageEq3Band, NewUnitLoadsItsProgramWithRealFrequencies)
{
    auto eq = makeEq();
    EXPECT_EQ(unitText(&EffectUnit::getEffectName, *eq), "Vintage 3-Band EQ");
    char text[kEffectTextSize];
    ASSERT_TRUE(eq->getProductString(text));
    EXPECT_STREQ(text, "Vintage 3-Band EQ");
    EXPECT_EQ(eq->getVendorVersion(), 1000);
    EXPECT_EQ(eq->numPrograms, 7);
    EXPECT_EQ(eq->numParams, 7);
    // 0.5 of each range falls into 60 Hz, 800 Hz and 10000 Hz.
    EXPECT_EQ(eq->frequency(0), 60.0f);
    EXPECT_EQ(eq->frequency(2), 800.0f);
    EXPECT_EQ(eq->frequency(4), 10000.0f);
    EXPECT_EQ(eq->getParameter(0), indexToParameterValue(3));
    EXPECT_EQ(eq->getParameter(2), indexToParameterValue(2));
    EXPECT_EQ(eq->getParameter(4), indexToParameterValue(5));
    for (int p = 0; p < 7; ++p) {
        ASSERT_TRUE(eq->getProgramNameIndexed(0, p, text));
        EXPECT_STREQ(text, p == 1 ? "3 Band EQ" : "EQ Reset") << p;
        for (int i : {1, 3, 5, 6})
            EXPECT_EQ(eq->program(p).values[i].load(), 0.5f);
    }
    const std::vector<std::string> names = {"LF Freq", "LF Gain", "MF Freq", "MF Gain", "HF Freq", "HF Gain", "Output"};
    const std::vector<std::string> labels = {"HZ", "dB", "HZ", "dB", "HZ", "dB", "dB"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(parameterName(*eq, i), names[i]);
        EXPECT_EQ(parameterLabel(*eq, i), labels[i]);
    }
    EXPECT_EQ(parameterDisplay(*eq, 1), "0.0");
    eq->setParameter(6, 1.0f);
    EXPECT_EQ(parameterDisplay(*eq, 6), "13.0");
}

// The low shelf spans -20..+50 dB at 20 Hz, -20..+40 at 30 Hz, +-20 elsewhere,
// taken when "LF Gain" is set; the display always reads 40 x - 20.
TEST(VintageEq3Band, LowShelfRangeFollowsTheLowFrequency)
{
    auto eq = makeEq();
    const struct {
        int choice;
        double top;
    } cases[] = {{0, 50.0}, {1, 40.0}, {2, 20.0}, {6, 20.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        eq->setParameter(0, indexToParameterValue(c.choice));
        eq->setParameter(1, 1.0f);
        EXPECT_EQ(parameterDisplay(*eq, 1), "20.0");
        EXPECT_FLOAT_EQ(eq->bank().gainOf(ParametricEqBank::LowShelf), float(c.top));
        EXPECT_NEAR(dcGainDb(eq->bank().designed(ParametricEqBank::LowShelf)), c.top, 1e-6);
        eq->setParameter(1, 0.0f);
        EXPECT_NEAR(dcGainDb(eq->bank().designed(ParametricEqBank::LowShelf)), -20.0, 1e-6);
    }
    // A later frequency change alone keeps the gain computed before.
    eq->setParameter(0, indexToParameterValue(0));
    eq->setParameter(1, 1.0f);
    eq->setParameter(0, indexToParameterValue(5));
    EXPECT_FLOAT_EQ(eq->bank().gainOf(ParametricEqBank::LowShelf), 50.0f);
    EXPECT_EQ(eq->bank().designed(ParametricEqBank::LowShelf).frequency, 100.0);
}

TEST(VintageEq3Band, FlatSettingsGiveTheInputBack)
{
    auto eq = makeEq();
    eq->setSampleRate(44100.0f);
    std::vector<float> l = noiseOf(4096, 3, 0.5f), r = noiseOf(4096, 4, 0.5f);
    l[100] = r[200] = 0.0f;
    const std::vector<float> inL = l, inR = r;
    runUnit(*eq, l, r);
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(l[i], float(double(inL[i]) + 1e-24)) << i;
        ASSERT_EQ(r[i], float(double(inR[i]) + 1e-24)) << i;
    }
    EXPECT_GT(l[100], 0.0f);  // the offset alone
}

// Low shelf 100 Hz +10 dB, mid peak 1600 Hz -8 dB (Q 1), high shelf 10 kHz
// +6 dB: the unit's impulse response is the three cookbook sections in
// series, at 44.1 kHz and, after a rate change, at 96 kHz.
TEST(VintageEq3Band, SectionsMatchTheCookbookInNumpy)
{
    if (!rackkit::haveScipy())
        GTEST_SKIP() << "python3 with numpy and scipy is needed";
    for (float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto eq = makeEq();
        eq->setSampleRate(rate);
        eq->setParameter(0, indexToParameterValue(5));
        eq->setParameter(1, 0.75f);
        eq->setParameter(2, indexToParameterValue(4));
        eq->setParameter(3, 0.3f);
        eq->setParameter(4, indexToParameterValue(5));
        eq->setParameter(5, 0.65f);
        eq->setParameter(6, 0.75f);
        eq->reset();
        const float output = outputLevelCurve(0.75f);
        const std::vector<float> h = impulseResponse(*eq, 2048);
        std::ostringstream jobs;
        jobs.precision(9);
        jobs << "impulse " << rate << " 2048 q:7:100:" << 40.0f * 0.75f - 20.0f << ":1 q:6:1600:"
             << 40.0f * 0.3f - 20.0f << ":1 q:8:10000:" << 40.0f * 0.65f - 20.0f << ":1\n";
        // The +50 dB shelf at 20 Hz, as scipy's freqz sees it at 0 Hz.
        jobs << "design " << rate << " q:7:20:50:1\n";
        const auto lines = rackkit::pythonLines("eq_reference.py", jobs.str());
        ASSERT_EQ(lines.size(), 2u);
        const std::vector<double> expected = rackkit::numbers(lines[0]);
        ASSERT_EQ(expected.size(), h.size());
        // Each section rounds its output to a float and recurses on that.
        for (size_t i = 0; i < h.size(); ++i)
            ASSERT_NEAR(h[i], expected[i] * output, 2e-5 * output) << i;

        eq->setParameter(0, indexToParameterValue(0));
        eq->setParameter(1, 1.0f);
        const std::vector<double> design = rackkit::numbers(lines[1]);
        ASSERT_EQ(design.size(), 8u);
        const EqSection& low = eq->bank().designed(ParametricEqBank::LowShelf);
        const double mine[5] = {low.nb0, low.nb1, low.nb2, low.na1, low.na2};
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(mine[k], design[k], 1e-12 * std::max(1.0, std::fabs(design[k]))) << k;
        EXPECT_NEAR(design[6], 50.0, 1e-6);
    }
}
