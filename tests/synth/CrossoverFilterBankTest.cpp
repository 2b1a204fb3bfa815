/*
 * Checks the filter sections of a crossover bank through their coefficients, without running
 * audio. Frequency and damping are recovered from a section and compared with the requested
 * settings, and its magnitude response is compared with designs printed by a Python script. Each
 * test calls init() first and then changes the bank through its setters, which redesign sections
 * in place. A bank of n bands uses n - 1 crossovers; sections beyond those hold fixed resting
 * coefficients.
 */
#include "CrossoverFilterBank.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>

using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

// 1/Q and the prewarped K read back from a section's coefficients.
void readBack(const CrossoverFilterBank::Section& s, double& inverseQ, double& k) {
    // Solves the two formulas below backwards: as 1 = (1 + D + B^2) c, 1 - a2 equals 2 D c, which
    // gives D, and then B^2 follows from c. With D = B / Q and B = 1 / K, both results are simple
    // quotients.
    const double c = s.b0;
    const double d = (1.0 - s.a2) / (2.0 * c); // a2 = (1 - D + B^2) c
    const double b2 = 1.0 / c - 1.0 - d;       // c = 1 / (1 + D + B^2)
    const double b = std::sqrt(b2);
    inverseQ = d / b;
    k = 1.0 / b;
}

// Evaluates the transfer function on the unit circle, with z1 as a delay of one sample at f. The
// leading 1 in the denominator is the normalised a0, which the section doesn't store.
double magnitude(const CrossoverFilterBank::Section& s, double f) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / s.sampleRate), z2 = z1 * z1;
    return std::abs((double(s.b0) + double(s.b1) * z1 + double(s.b2) * z2) /
                    (1.0 + double(s.a1) * z1 + double(s.a2) * z2));
}

} // namespace

TEST(CrossoverFilterBank, InitDesignsThreeCrossoversAndRestsTheOthers) {
    CrossoverFilterBank bank;
    bank.init();
    EXPECT_EQ(bank.bandCount, 4);
    const float hz[] = {600.0f, 1200.0f, 2400.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bank.crossover[i], hz[i]);
        EXPECT_EQ(bank.resonance[i], 0.5f);
        double inverseQ, k;
        readBack(bank.sections[i], inverseQ, k);
        // A resonance r gives 1/Q = 1.3 r + 0.1, so 0.5 becomes 0.75.
        EXPECT_NEAR(inverseQ, 0.75, 1e-4) << i;
        EXPECT_NEAR(k, std::tan(M_PI * hz[i] / 44100.0), 1e-5) << i;
        EXPECT_FLOAT_EQ(bank.sections[i].b1, 2.0f * bank.sections[i].b0);
    }
    for (int i = 3; i < 8; ++i) {
        const CrossoverFilterBank::Section& s = bank.sections[i];
        EXPECT_EQ(s.sampleRate, 44100.0f);
        EXPECT_EQ(s.b0, 0.00079478f);
        EXPECT_EQ(s.b1, 0.00158956f);
        EXPECT_EQ(s.b2, 0.00079478f);
        EXPECT_EQ(s.a1, -1.95499f);
        EXPECT_EQ(s.a2, 0.95817f);
        for (float v : s.state)
            EXPECT_EQ(v, 0.0f);
    }
}

TEST(CrossoverFilterBank, FloorAndResonance) {
    CrossoverFilterBank bank;
    bank.init();
    // The design stops at a floor of 50 Hz, but the bank still reports the 20 Hz it was given.
    bank.setCrossover(0, 20.0f);
    double inverseQ, k;
    readBack(bank.sections[0], inverseQ, k);
    EXPECT_NEAR(k, std::tan(M_PI * 50.0 / 44100.0), 1e-6);
    EXPECT_EQ(bank.crossover[0], 20.0f);
    // 1.3 * 0.25 + 0.1 = 0.425; the neighbouring section must keep its 0.75.
    bank.setResonance(1, 0.25f);
    readBack(bank.sections[1], inverseQ, k);
    EXPECT_NEAR(inverseQ, 0.425, 1e-4);
    readBack(bank.sections[2], inverseQ, k);
    EXPECT_NEAR(inverseQ, 0.75, 1e-4);
}

TEST(CrossoverFilterBank, BandCountAndCopy) {
    CrossoverFilterBank bank;
    bank.init();
    const CrossoverFilterBank::Section before = bank.sections[0];
    // Changing the count alone leaves existing designs untouched.
    bank.setBandCount(1);
    EXPECT_EQ(bank.bandCount, 1);
    EXPECT_EQ(bank.sections[0].b0, before.b0);
    // Six bands need five crossovers, each an octave above the last, so index 4 is 600 * 2^4 =
    // 9600. Section 5 stays at rest.
    bank.resetAll(6);
    EXPECT_EQ(bank.crossover[4], 9600.0f);
    EXPECT_NE(bank.sections[4].b0, 0.00079478f);
    EXPECT_EQ(bank.sections[5].b0, 0.00079478f);
    CrossoverFilterBank other;
    other.init();
    other.setCrossover(1, 1500.0f);
    CrossoverFilterBank copy;
    copy.init();
    const float resonances[] = {0.1f, 0.2f, 0.3f};
    // The frequencies come from the other bank, but the resonances come from the array, one for
    // each of the three crossovers.
    copy.copyFrom(other, resonances);
    EXPECT_EQ(copy.crossover[1], 1500.0f);
    EXPECT_EQ(copy.resonance[2], 0.3f);
    double inverseQ, k;
    readBack(copy.sections[0], inverseQ, k);
    EXPECT_NEAR(inverseQ, 1.3 * 0.1 + 0.1, 1e-4);
}

TEST(CrossoverFilterBank, StateFlushAndReset) {
    CrossoverFilterBank bank;
    bank.init();
    // 1e-39 lies below the smallest normal float, about 1.18e-38, so every state value starts as a
    // denormal.
    for (int i = 0; i < 8; ++i)
        for (float& v : bank.sections[i].state)
            v = 1e-39f;
    bank.sections[1].state[2] = 0.5f;
    bank.flushDenormals();
    EXPECT_EQ(bank.sections[0].state[2], 0.0f);
    // The flush covers as many sections as there are bands, four here, and so includes the resting
    // section 3.
    EXPECT_EQ(bank.sections[3].state[3], 0.0f);
    EXPECT_EQ(bank.sections[0].state[0], 1e-39f); // inputs stay
    EXPECT_EQ(bank.sections[1].state[2], 0.5f);
    EXPECT_EQ(bank.sections[4].state[2], 1e-39f); // beyond the bands in use
    bank.resetState();
    for (int i = 0; i < 4; ++i)
        for (float v : bank.sections[i].state)
            EXPECT_EQ(v, 0.0f);
    // The reset has the same limit: section 5 keeps its old state.
    EXPECT_EQ(bank.sections[5].state[0], 1e-39f);
}

TEST(CrossoverFilterBank, DesignsMatchScipy) {
    if (runCommand(systemPython() + " -c 'import scipy.signal' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-scipy is not installed";
    struct Case {
        float hz, res;
    } cases[] = {{600, 0.5f}, {1200, 0.25f}, {30, 1.0f}, {9000, 0.0f}};
    const double probes[] = {20, 100, 600, 1200, 5000, 15000};
    // The 30 Hz case lies below the 50 Hz floor, so it agrees only if the script applies that
    // floor too.
    for (const Case& c : cases) {
        CrossoverFilterBank bank;
        bank.init();
        bank.setResonance(0, c.res);
        bank.setCrossover(0, c.hz);
        std::ostringstream command;
        command << systemPython() << " '" << sourcePath("tools/fixtures/synth_filter_designs.py") << "' crossover 44100 "
                << c.hz << ' ' << c.res;
        for (double p : probes)
            command << ' ' << p;
        std::string output;
        ASSERT_EQ(runCommand(command.str(), &output), 0);
        std::istringstream in(output);
        for (double p : probes) {
            double expected = 0.0;
            ASSERT_TRUE(in >> expected);
            // The small absolute part keeps the limit usable where the expected magnitude is close
            // to 0.
            EXPECT_NEAR(magnitude(bank.sections[0], p), expected, 2e-3 * expected + 1e-6) << c.hz << " " << p;
        }
    }
}
