/*
 * Checks the filter base class through its fields and its block output: how the knobs turn into
 * cutoffs, gains and limiter settings, and what process does to noise. Designed sections are
 * judged by the magnitude computed from their coefficients, against scipy when it is installed.
 * The type is chosen before cutoff and resonance, and where sections are designed at another rate,
 * reset comes before both. Comparisons between runs use fresh filters and seeded noise, so state
 * and input start out equal.
 */
#include "SynthFilterBase.h"
#include "TestSupport.h"
#include "ToneMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

using tonemeasure::uniformNoise;

namespace {

// Evaluates the transfer function on the unit circle at f Hz, relative to the section's own
// sampleRate: z1 is one sample of delay, z2 two. The a coefficients are added in the denominator,
// so they carry the signs of 1 + a1 z^-1 + a2 z^-2. At f = 0 the result is |(b0 + b1 + b2) / (1 +
// a1 + a2)|.
double sectionMagnitude(const SynthFilterBase::Section& s, double f) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / s.sampleRate), z2 = z1 * z1;
    return std::abs((double(s.b0) + double(s.b1) * z1 + double(s.b2) * z2) /
                    (1.0 + double(s.a1) * z1 + double(s.a2) * z2));
}

// Both poles inside the unit circle.
bool stable(const SynthFilterBase::Section& s) {
    // With a1 = -1.8 and a2 = 0.85 the section passes, as 1.8 < 1.85; with a1 = -1.9 it fails. The
    // strict comparisons also reject poles on the circle and NaN coefficients.
    return std::fabs(s.a2) < 1.0f && std::fabs(s.a1) < 1.0f + s.a2;
}

} // namespace

TEST(SynthFilterBase, ConstructionDefaults) {
    SynthFilterBase f;
    EXPECT_EQ(f.type, 0);
    EXPECT_EQ(f.poles, 4);
    EXPECT_EQ(f.level, 1.0f);
    EXPECT_EQ(f.cutoff, 10000.0f);
    EXPECT_EQ(f.resonance, 0.5f);
    EXPECT_EQ(f.sampleRate, 44100.0f);
    // Each pair starts 0.1 Hz either side of 1000, the offset that the spread formula leaves at a
    // spread of 0.
    for (const auto& pair : f.ladders) {
        EXPECT_EQ(pair.gain, 1.5f);
        EXPECT_EQ(pair.cutoff, 1000.0f);
        EXPECT_FLOAT_EQ(pair.first.cutoff, 999.9f);
        EXPECT_FLOAT_EQ(pair.second.cutoff, 1000.1f);
        EXPECT_FLOAT_EQ(pair.first.resonance, 0.45f);
    }
    for (const SoftClipper& l : f.limiters)
        EXPECT_EQ(l.active, 0);
}

TEST(SynthFilterBase, CutoffKnobEnds) {
    SynthFilterBase f;
    f.setType(1);
    f.setCutoffResonance(0.0f, 0.5f);
    EXPECT_FLOAT_EQ(f.cutoff, 50.0f);
    f.setCutoffResonance(1.0f, 0.5f);
    EXPECT_FLOAT_EQ(f.cutoff, 20100.0f);
    // The cutoff field keeps 20100 while the ladders stop at 20000.
    EXPECT_EQ(f.ladders[0].first.cutoff, 20000.0f);
    EXPECT_EQ(f.ladders[1].second.cutoff, 20000.0f);
    EXPECT_EQ(f.ladders[0].gain, 1.5f);
    f.setCutoffResonance(0.5f, 0.25f);
    // 1 + 0.25 gives this gain, as 1 + 0.5 gives the 1.5 above; the ladder resonance is 0.2 + 0.05
    // = 0.25.
    EXPECT_FLOAT_EQ(f.ladders[0].gain, 1.25f);
    EXPECT_FLOAT_EQ(f.ladders[0].first.resonance, 0.8f * 0.25f + 0.05f);
}

TEST(SynthFilterBase, SpreadTunesTheLaddersApart) {
    SynthFilterBase f;
    f.setType(1);
    f.setCutoffResonance(0.2f, 0.5f);
    const float hz = f.cutoff;
    f.setSpread(0.5f);
    // For a cutoff of 1000 Hz the ladders would go to 799.9 and 1950.1 Hz, so the upper one moves
    // much further. The plain formula holds while 1.95 x hz + 0.1 stays under the 20000 Hz limit.
    EXPECT_FLOAT_EQ(f.ladders[1].first.cutoff, hz - (0.4f * 0.5f * hz + 0.1f));
    EXPECT_FLOAT_EQ(f.ladders[1].second.cutoff, 1.9f * 0.5f * hz + 0.1f + hz);
}

TEST(SynthFilterBase, DriveThresholds) {
    SynthFilterBase f;
    f.setDrive(0.01f);
    EXPECT_EQ(f.limiters[0].active, 0);
    f.setDrive(0.02f);
    EXPECT_EQ(f.limiters[1].active, 1);
    // The threshold is 1 - drive, and the ceiling is two thirds of it: 0.98 x 2 / 3 = 0.6533.
    EXPECT_FLOAT_EQ(f.limiters[0].threshold, 0.98f);
    EXPECT_NEAR(f.limiters[0].ceiling, 0.6533f, 1e-4f);
    // Negative samples pass times the pre-gain; positive ones above the knee go to it.
    f.setType(3);
    f.setCutoffResonance(0.0f, 0.0f);
    f.setDrive(0.5f);
    // A copy is run, so the limiter inside the filter is not advanced.
    SoftClipper limiter = f.limiters[0];
    const float k = limiter.ceiling;
    std::vector<float> x(200);
    for (int i = 0; i < 200; ++i)
        x[i] = i < 100 ? -0.8f : 0.9f;
    limiter.limitPositive(x.data(), 200);
    EXPECT_FLOAT_EQ(x[10], -0.8f * (1.0f - k + 1.0f));
    // Read 99 samples after the input jumps from -0.8 to 0.9, which leaves the limiter time to
    // settle.
    EXPECT_NEAR(x[199], k, 1e-6f);
}

TEST(SynthFilterBase, BandPassAndNotchQ) {
    SynthFilterBase f;
    f.setType(2);
    f.setCutoffResonance(0.3f, 1.0f);
    EXPECT_FLOAT_EQ(f.bandPass[0].gain, 0.9f);
    // The factor 6.2824 is about 0.013 percent below 2 pi (6.28319), a difference that the
    // tolerance of 1e-6 may not absorb.
    const float w = f.cutoff * 6.2824f / 44100.0f;
    EXPECT_NEAR(f.bandPass[0].b0, (std::sin(w) / 2.0f) / (1.0f + std::sin(w) / 2.0f), 1e-6f);
    f.setCutoffResonance(0.3f, 0.0f);
    EXPECT_FLOAT_EQ(f.bandPass[1].gain, 0.54f);
    // The notch is widest at resonance 1 (Q 0.1).
    f.setType(4);
    f.setCutoffResonance(0.3f, 0.0f);
    // Probes 30 percent below the centre, on the skirt: a wider notch attenuates more there, so
    // its magnitude is the smaller one.
    const double narrow = sectionMagnitude(f.notch[0], f.cutoff * 0.7);
    f.setCutoffResonance(0.3f, 1.0f);
    const double wide = sectionMagnitude(f.notch[0], f.cutoff * 0.7);
    EXPECT_GT(narrow, wide);
}

TEST(SynthFilterBase, DesignsMatchScipy) {
    if (runCommand(systemPython() + " -c 'import scipy.signal' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-scipy is not installed";
    struct Case {
        int type;
        const char* kind;
        float rate, knob, res;
    } cases[] = {{2, "bandpass", 44100, 0.3f, 0.2f}, {2, "bandpass", 48000, 0.7f, 1.0f},
                 {3, "highpass", 44100, 0.2f, 0.0f}, {3, "highpass", 96000, 0.9f, 0.6f},
                 {4, "notch", 44100, 0.4f, 0.3f},    {4, "notch", 32000, 1.0f, 1.0f},
                 {3, "highpass", 32000, 1.0f, 0.5f}};
    // The highest probe, 14000 Hz, lies below half of the lowest rate, 32000 Hz.
    const double probes[] = {40, 300, 1000, 3000, 8000, 14000};
    for (const Case& c : cases) {
        SynthFilterBase f;
        f.reset(c.rate);
        f.setType(c.type);
        f.setCutoffResonance(c.knob, c.res);
        const SynthFilterBase::Section& s = c.type == 2 ? f.bandPass[0] : c.type == 3 ? f.highPass[0] : f.notch[0];
        EXPECT_TRUE(stable(s)) << c.kind << " " << c.rate;
        std::ostringstream command;
        // The script gets f.cutoff in Hz and not the knob, so the design is compared apart from
        // the knob mapping. The stream prints six significant digits.
        command << systemPython() << " '" << sourcePath("tools/fixtures/synth_filter_designs.py") << "' " << c.kind
                << ' ' << c.rate << ' ' << f.cutoff << ' ' << c.res;
        for (double p : probes)
            command << ' ' << p;
        std::string output;
        ASSERT_EQ(runCommand(command.str(), &output), 0);
        std::istringstream in(output);
        for (double p : probes) {
            double expected = 0.0;
            // Extraction fails if the script printed fewer numbers than there are probes.
            ASSERT_TRUE(in >> expected);
            EXPECT_NEAR(sectionMagnitude(s, p), expected, 1e-4 + 1e-4 * expected) << c.kind << " " << c.rate << " " << p;
        }
    }
}

TEST(SynthFilterBase, HighCutoffsStayStableAtLowRates) {
    // 20100 Hz at 32 kHz would put the designs past the Nyquist frequency.
    for (int type : {2, 3, 4}) {
        SynthFilterBase f;
        f.reset(32000.0f);
        f.setType(type);
        f.setCutoffResonance(1.0f, 0.9f);
        std::vector<float> l = uniformNoise(32000, 3, 0.5f), r = uniformNoise(32000, 4, 0.5f);
        for (int i = 0; i < 32000; i += 128)
            f.process(l.data() + i, r.data() + i, 128);
        // Looks at the last 1000 samples, after 31000 in which an unstable section would have
        // grown. A NaN fails too, since it compares false.
        for (int i = 31000; i < 32000; ++i)
            ASSERT_LT(std::fabs(l[i]), 10.0f) << type;
    }
}

TEST(SynthFilterBase, LevelScalesOnlyBelow099) {
    for (int type : {1, 4}) {
        std::vector<float> ref[2];
        // 1.0 has to come first: its output becomes the reference for the other levels.
        const float levels[] = {1.0f, 0.995f, 2.0f, 0.5f};
        for (float level : levels) {
            SynthFilterBase f;
            f.setType(type);
            f.setCutoffResonance(0.6f, 0.3f);
            f.setLevel(level);
            std::vector<float> l = uniformNoise(256, 5, 0.5f), r = uniformNoise(256, 6, 0.5f);
            f.process(l.data(), r.data(), 256);
            if (level == 1.0f) {
                ref[0] = l;
                ref[1] = r;
                continue;
            }
            const float scale = level < 0.99f ? level : 1.0f;
            for (int i = 0; i < 256; ++i) {
                ASSERT_FLOAT_EQ(l[i], ref[0][i] * scale) << type << " " << level;
                ASSERT_FLOAT_EQ(r[i], ref[1][i] * scale) << type << " " << level;
            }
        }
    }
}

TEST(SynthFilterBase, TypeZeroLeavesTheBlock) {
    SynthFilterBase f;
    // The type is still 0 from construction, so drive and level must have no effect.
    f.setDrive(0.7f);
    f.setLevel(0.2f);
    std::vector<float> l = uniformNoise(64, 1, 0.5f), r = uniformNoise(64, 2, 0.5f);
    const std::vector<float> l0 = l, r0 = r;
    f.process(l.data(), r.data(), 64);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

TEST(SynthFilterBase, TwoPoleLowPassUsesTheBiquads) {
    SynthFilterBase f;
    f.setPoles(2);
    f.setType(1);
    f.setCutoffResonance(0.4f, 0.3f);
    LowpassBiquad ref;
    ref.setCutoffResonance(0, f.cutoff, 0.3f);
    // expected takes its copy of the noise before f.process overwrites l in place. The exact
    // comparison needs the same samples, cutoff and resonance on both sides.
    std::vector<float> l = uniformNoise(128, 7, 0.5f), r = uniformNoise(128, 8, 0.5f), expected = l;
    ref.process(expected.data(), 128, 0);
    f.process(l.data(), r.data(), 128);
    EXPECT_EQ(l, expected);
}

TEST(SynthFilterBase, SanitizeClearsBadStatesOfTheType) {
    SynthFilterBase f;
    f.setType(3);
    f.highPass[0].y1 = std::numeric_limits<float>::quiet_NaN();
    f.highPass[1].x2 = std::numeric_limits<float>::infinity();
    // 1e-40 is below the smallest normal float, about 1.18e-38, so a denormal has to be cleared as
    // well as NaN and infinity.
    f.highPass[1].y2 = 1e-40f;
    f.highPass[0].x1 = 0.25f;
    f.bandPass[0].y1 = std::numeric_limits<float>::quiet_NaN(); // another type's section is left
    f.sanitize();
    EXPECT_EQ(f.highPass[0].y1, 0.0f);
    EXPECT_EQ(f.highPass[1].x2, 0.0f);
    EXPECT_EQ(f.highPass[1].y2, 0.0f);
    EXPECT_EQ(f.highPass[0].x1, 0.25f);
    EXPECT_TRUE(std::isnan(f.bandPass[0].y1));
    f.setType(1);
    f.ladders[1].second.y4 = std::numeric_limits<float>::infinity();
    f.sanitize();
    EXPECT_EQ(f.ladders[1].second.y4, 0.0f);
}

TEST(SynthFilterBase, ResetGivesEverySectionTheRate) {
    SynthFilterBase f;
    f.setType(2);
    // Dirties sections of types that are not selected too, since reset has to clear them whatever
    // the type.
    f.bandPass[0].x1 = f.notch[1].y2 = f.lowpass[0].y1 = 0.5f;
    f.reset(48000.0f);
    EXPECT_EQ(f.sampleRate, 48000.0f);
    EXPECT_EQ(f.bandPass[0].x1, 0.0f);
    EXPECT_EQ(f.notch[1].y2, 0.0f);
    EXPECT_EQ(f.lowpass[0].y1, 0.0f);
    EXPECT_EQ(f.highPass[1].sampleRate, 48000.0f);
    EXPECT_EQ(f.lowpass[1].sampleRate, 48000.0f);
    EXPECT_EQ(f.ladders[0].second.sampleRate, 48000.0f);
}
