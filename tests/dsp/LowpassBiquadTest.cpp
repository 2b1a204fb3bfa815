/*
 * Compares a second-order low-pass section, and the pair built from two of them, with results
 * reached another way. Coefficients and magnitudes come from a Python script run as a child
 * process. The joint passes over two channels or two stereo filters must equal the plain
 * per-channel pass exactly, in samples and in states. Sections filter in place and carry their
 * states from call to call, so both sides of a comparison need the same setup calls and the same
 * block lengths in the same order. Separate tests cover bad states, the saturating variant and
 * cutoffs beyond the Nyquist frequency.
 */
#include "LowpassBiquad.h"

#include "DenormalFlush.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <complex>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// Magnitude of the response at f Hz from an impulse response long enough to decay.
double magnitudeFromImpulse(const std::vector<float>& h, double f, double fs) {
    // Sums the Fourier series directly at one frequency, so f need not fall on an FFT bin. The sum
    // is in double to keep the rounding of 32768 terms well below the 1e-3 tolerance used by the
    // caller.
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += static_cast<double>(h[n]) * std::polar(1.0, -2.0 * M_PI * f / fs * static_cast<double>(n));
    return std::abs(sum);
}

TEST(LowpassBiquad, MatchesAnIndependentCookbookDesign) {
    struct Case {
        float fs, fc, r;
        int flag;
    } cases[] = {{44100, 1000, 0.5f, 0}, {48000, 5000, 0.9f, 1}, {44100, 200, 0.0f, 0}, {96000, 12000, 0.3f, 1}};
    const std::vector<double> freqs = {50, 500, 1000, 3000, 8000, 15000};
    for (const Case& c : cases) {
        std::ostringstream cmd;
        // The script takes rate, cutoff, resonance and flag, then the frequencies. Its output is
        // read strictly in order: six coefficients first, then one magnitude per frequency.
        cmd << brastel::test::systemPython() << " " << brastel::test::sourcePath("tools/fixtures/lowpass_biquad_reference.py")
            << " " << c.fs << " " << c.fc << " " << c.r << " " << c.flag;
        for (double f : freqs)
            cmd << " " << f;
        std::string out;
        ASSERT_EQ(brastel::test::runCommand(cmd.str(), &out), 0) << cmd.str();
        std::istringstream in(out);
        double ref[6];
        for (double& v : ref)
            in >> v;

        LowpassBiquad q;
        // A plain field write recomputes nothing, so the rate has to be in place before
        // setCutoffResonance derives the coefficients from it.
        q.sampleRate = c.fs;
        q.setCutoffResonance(c.flag, c.fc, c.r);
        const float ours[6] = {q.b0, q.b1, q.b2, q.a1, q.a2, q.inputGain};
        // The absolute part of the tolerance covers coefficients near zero, the relative part the
        // large ones: a reference of -1.9 may be missed by 2e-6 + 3.8e-5, about 4e-5.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(ours[i], ref[i], 2e-6 + 2e-5 * std::fabs(ref[i])) << "coefficient " << i << " case " << c.fc;

        // 32768 samples last 0.74 s at 44.1 kHz and still 0.34 s at 96 kHz. The last argument of
        // process stays 0 because an impulse response describes the filter fully only while it is
        // linear.
        std::vector<float> h(1 << 15, 0.0f);
        h[0] = 1.0f;
        q.process(h.data(), static_cast<int>(h.size()), 0);
        for (double f : freqs) {
            // Continues in the same stream after the six coefficients, so this loop must visit the
            // frequencies in the order they were put on the command line.
            double expected;
            in >> expected;
            // The error bound is absolute up to a magnitude of 1 and relative above it; a resonant
            // peak of 4 may be off by 0.004.
            EXPECT_NEAR(magnitudeFromImpulse(h, f, c.fs), expected, 1e-3 * std::max(1.0, expected))
                << "at " << f << " Hz, case " << c.fc;
        }
    }
}

TEST(LowpassBiquad, KneeSetIsWritten) {
    LowpassBiquad q;
    q.setCutoffResonance(0, 1000.0f, 0.5f);
    // The comparison is exact on purpose: 1.0000001f is the next float above 1, and a check with a
    // few units of tolerance would accept a plain 1 in its place.
    const float expected[6] = {1.0000001f, 0.8f, 0.3f, -0.3f, 1.0f, 1.3f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(q.knee[i], expected[i]);
}

TEST(LowpassBiquad, BadStatesAreClearedAtTheBlockStart) {
    LowpassBiquad q;
    q.setCutoffResonance(0, 1000.0f, 0.5f);
    // A NaN in a recursive filter feeds itself back and would spoil the output from here on. With
    // the states cleared before the first sample, a zero input has to give exactly zero.
    q.y1 = NAN;
    q.x2 = 1e-40f;
    float v = 0.0f;
    q.process(&v, 1, 0);
    EXPECT_EQ(v, 0.0f);
    // The saturating entry point must apply the same clearing, here to an infinity.
    q.y2 = INFINITY;
    q.processSaturating(&v, 1);
    EXPECT_EQ(v, 0.0f);
}

// Every kind of value in every state, with the thread's flush mode off and
// on: zeros and normal numbers (the smallest and largest included) stay to
// the bit, subnormals, infinities and NaN become 0.
TEST(LowpassBiquad, SanitizeKeepsZerosAndNormalNumbersOnly) {
    const struct {
        float value;
        bool kept;
    } cases[] = {
        {0.0f, true},           {-0.0f, true},           {0.25f, true},          {-3.0f, true},
        {FLT_MIN, true},        {-FLT_MIN, true},        {FLT_MAX, true},        {-FLT_MAX, true},
        {1e-40f, false},        {-1e-40f, false},        {FLT_MIN / 2.0f, false}, {INFINITY, false},
        {-INFINITY, false},     {NAN, false},            {-NAN, false},
    };
    for (bool flushing : {false, true}) {
        for (const auto& c : cases) {
            for (int state = 0; state < 4; ++state) {
                LowpassBiquad q;
                float* states[4] = {&q.x1, &q.x2, &q.y1, &q.y2};
                // The other three states hold 0.5 so that a write to the wrong state shows up as
                // well.
                for (float* each : states)
                    *each = 0.5f;
                *states[state] = c.value;
                if (flushing) {
                    // The guard ends with this block, so the flush mode covers sanitize but not
                    // the comparison below.
                    ScopedDenormalFlush flush;
                    q.sanitize();
                } else {
                    q.sanitize();
                }
                // Rejected values must become positive zero whatever their sign: -1e-40 and minus
                // infinity both end as 0.0, not -0.0.
                const float expected = c.kept ? c.value : 0.0f;
                for (int k = 0; k < 4; ++k) {
                    const float want = k == state ? expected : 0.5f;
                    // Bytes are compared because == treats 0.0 and -0.0 as equal and would miss a
                    // lost sign.
                    EXPECT_EQ(std::memcmp(states[k], &want, sizeof want), 0)
                        << c.value << " in state " << state << ", read " << *states[k] << " in state " << k
                        << (flushing ? " (flushing)" : "");
                }
            }
        }
    }
}

TEST(LowpassBiquad, SaturatingFeedbackBendsOnlyLargeSignals) {
    LowpassBiquad plain, saturating;
    for (LowpassBiquad* q : {&plain, &saturating}) {
        q->setCutoffResonance(1, 2000.0f, 0.7f);
        // Written after setCutoffResonance, so that the gain of 1 stands whatever that call leaves
        // in the field.
        q->inputGain = 1.0f;
    }
    std::vector<float> small(200), large(200);
    for (int i = 0; i < 200; ++i) {
        small[i] = 0.001f * std::sin(i * 0.3f);
        large[i] = 4.0f * std::sin(i * 0.3f);
    }
    std::vector<float> a = small, b = small;
    plain.process(a.data(), 200, 0);
    // The quiet signal reaches saturation through the last argument of process and the loud one
    // through processSaturating, so both ways in are exercised.
    saturating.process(b.data(), 200, 1);
    for (int i = 0; i < 200; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-7) << i;
    std::vector<float> c = large, d = large;
    plain.process(c.data(), 200, 0);
    saturating.processSaturating(d.data(), 200);
    double energyPlain = 0, energySat = 0;
    // The first 100 samples are left out: they hold the onset of the loud signal and what the
    // quiet run left in the states.
    for (int i = 100; i < 200; ++i) {
        energyPlain += c[i] * c[i];
        energySat += d[i] * d[i];
    }
    EXPECT_LT(energySat, energyPlain * 0.98);
    // First sample of a block: the output itself is not saturated.
    LowpassBiquad fresh;
    fresh.setCutoffResonance(1, 2000.0f, 0.7f);
    float x = 10.0f;
    fresh.processSaturating(&x, 1);
    // A fresh section has nothing to feed back, so the first output is b0 times the input;
    // limiting the output would show at an input of 10.
    EXPECT_FLOAT_EQ(x, fresh.b0 * 10.0f);
}

TEST(LowpassBiquadPair, ModesChooseTheSections) {
    std::vector<float> input(64);
    for (int i = 0; i < 64; ++i)
        input[i] = std::sin(i * 0.4f);
    LowpassBiquadPair pair;
    pair.setSampleRate(44100.0f);
    pair.setCutoffResonance(0, 3000.0f, 0.4f);

    pair.setMode(3);
    std::vector<float> v = input;
    pair.process(v.data(), 64);
    EXPECT_EQ(v, input);

    // This section keeps its default sample rate, so the exact match below also requires that
    // default to give the same coefficients as 44100 Hz.
    LowpassBiquad one;
    one.setCutoffResonance(0, 3000.0f, 0.4f);
    pair.setMode(0);
    v = input;
    pair.process(v.data(), 64);
    std::vector<float> w = input;
    one.process(w.data(), 64, 0);
    EXPECT_EQ(v, w);
    // Section A still being at zero shows that the single-section mode ran on section B.
    EXPECT_EQ(pair.sectionA.x1, 0.0f);

    // Setting the rate again, even to the same value, clears the states. Without it, section B
    // would enter mode 1 with the tail of the mode 0 pass and could not match two fresh sections.
    pair.setSampleRate(44100.0f);
    pair.setMode(1);
    v = input;
    pair.process(v.data(), 64);
    LowpassBiquad first, second;
    first.setCutoffResonance(0, 3000.0f, 0.4f);
    second.setCutoffResonance(0, 3000.0f, 0.4f);
    w = input;
    first.process(w.data(), 64, 0);
    second.process(w.data(), 64, 0);
    EXPECT_EQ(v, w);

    pair.setSampleRate(44100.0f);
    EXPECT_EQ(pair.sectionB.y1, 0.0f);
    // The clearing must leave usable coefficients behind, with no further call to
    // setCutoffResonance.
    EXPECT_NE(pair.sectionB.b0, 0.0f);
}

} // namespace

// The two-channel pass equals each pair's own process, in every mode.
TEST(LowpassBiquadPair, PairPassMatchesSinglePairs) {
    for (int mode = 0; mode <= 2; ++mode) {
        LowpassBiquadPair pair[2], single[2];
        std::vector<float> x[2], y[2];
        for (int c = 0; c < 2; ++c) {
            for (LowpassBiquadPair* p : {&pair[c], &single[c]}) {
                p->setSampleRate(48000.0f);
                p->setMode(mode);
                // The channels differ in flag and cutoff, so coefficients swapped or shared
                // between them would change the result.
                p->setCutoffResonance(c, c == 0 ? 600.0f : 9000.0f, 0.9f);
            }
            x[c].resize(300);
            for (int i = 0; i < 300; ++i)
                x[c][i] = 2.0f * std::sin(0.04f * (c + 1) * i);
            y[c] = x[c];
        }
        LowpassBiquadPair::processPair(pair[0], pair[1], x[0].data(), x[1].data(), 300);
        for (int c = 0; c < 2; ++c) {
            single[c].process(y[c].data(), 300);
            EXPECT_EQ(x[c], y[c]) << mode << " " << c;
            // Equal samples do not prove equal states; a difference here would be heard only in
            // the next block.
            EXPECT_EQ(pair[c].sectionA.y1, single[c].sectionA.y1);
            EXPECT_EQ(pair[c].sectionB.y2, single[c].sectionB.y2);
        }
    }
}

namespace {

// The top of the cutoff knob (19 kHz) lies past the Nyquist frequency of the
// lower rates; a section tuned there must stay stable and play a loud square
// wave without ever giving a non-finite sample.
TEST(LowpassBiquadRates, TheTopCutoffStaysStableAtLowRates) {
    // Four of the five lie past Nyquist, which is 11025, 12000 and 16000 Hz for these rates. The
    // fourth, 15000 Hz at 32 kHz, stays just below it.
    struct Case {
        float fs, fc;
    } cases[] = {{22050, 19000}, {24000, 19000}, {32000, 19000}, {32000, 15000}, {24000, 12500}};
    for (const Case& c : cases) {
        for (int flag : {0, 1}) {
            for (int saturating : {0, 1}) {
                LowpassBiquad q;
                q.setSampleRate(c.fs);
                q.setCutoffResonance(flag, c.fc, 0.0f);
                // Both poles inside the unit circle.
                EXPECT_LT(std::fabs(q.a2), 1.0f) << c.fs << " Hz, cutoff " << c.fc;
                // Together with the bound on a2 this is the stability triangle of a second-order
                // denominator. With a2 at 0.5, for example, a1 has to lie between -1.5 and 1.5.
                EXPECT_LT(std::fabs(q.a1), 1.0f + q.a2) << c.fs << " Hz, cutoff " << c.fc;
                std::vector<float> x(static_cast<size_t>(c.fs), 0.0f);
                for (size_t n = 0; n < x.size(); ++n)
                    x[n] = (n / 27) % 2 ? 0.9f : -0.9f;
                float peak = 0.0f;
                bool finite = true;
                // One second goes through in blocks of 256 with the states carried along. The last
                // block may be shorter: 22050 samples leave 34 after 86 full blocks.
                for (size_t first = 0; first < x.size(); first += 256) {
                    const int count = static_cast<int>(std::min<size_t>(256, x.size() - first));
                    q.process(x.data() + first, count, saturating);
                    for (int i = 0; i < count; ++i) {
                        // Tracked apart from the peak because std::max(peak, NaN) returns peak, so
                        // a NaN would slip past the peak check.
                        finite = finite && std::isfinite(x[first + size_t(i)]);
                        peak = std::max(peak, std::fabs(x[first + size_t(i)]));
                    }
                }
                EXPECT_TRUE(finite) << c.fs << " Hz, cutoff " << c.fc << " flag " << flag << " sat " << saturating;
                EXPECT_LT(peak, 4.0f) << c.fs << " Hz, cutoff " << c.fc << " flag " << flag << " sat " << saturating;
            }
        }
    }
}

} // namespace

// The two-channel pass runs its two-section modes on lanes whose second
// sections trail the first by a few samples and which take four samples a
// step: at every length, short ones around that lag included, every count of
// samples left over from the steps, and over passes of unequal lengths in a
// row, it gives what each pair's own process gives, samples and states alike.
TEST(LowpassBiquadPair, PairPassMatchesSinglePairsAtEveryLengthAndAcrossPasses) {
    // Each inner list is a row of passes over the same filters, so the states left by one length
    // are the start of the next.
    const std::vector<std::vector<int>> runs = {{1}, {2, 3}, {4}, {5}, {6, 1, 9}, {7, 10}, {11, 12}, {8, 128},
                                                {127, 3, 4, 5, 128}};
    for (int mode = 0; mode <= 2; ++mode) {
        for (const auto& lengths : runs) {
            LowpassBiquadPair pair[2], single[2];
            for (int c = 0; c < 2; ++c)
                for (LowpassBiquadPair* p : {&pair[c], &single[c]}) {
                    p->setSampleRate(44100.0f);
                    p->setMode(mode);
                    p->setCutoffResonance(1 - c, c == 0 ? 1500.0f : 300.0f, 0.97f);
                }
            int start = 0;
            for (int n : lengths) {
                std::vector<float> x[2], y[2];
                for (int c = 0; c < 2; ++c) {
                    x[c].resize(size_t(n));
                    // The offset by start continues the wave of period 37 across passes. The
                    // channel term belongs to the low half alone: both channels rise to 1.5, while
                    // channel 0 falls to -1.5 and channel 1 to -1.3.
                    for (int i = 0; i < n; ++i)
                        x[c][size_t(i)] = (i + start) % 37 < 18 ? 1.5f : -1.5f + 0.2f * float(c);
                    y[c] = x[c];
                }
                LowpassBiquadPair::processPair(pair[0], pair[1], x[0].data(), x[1].data(), n);
                for (int c = 0; c < 2; ++c) {
                    single[c].process(y[c].data(), n);
                    EXPECT_EQ(x[c], y[c]) << "mode " << mode << " channel " << c << " length " << n;
                    for (auto [a, b] : {std::pair{&pair[c].sectionA, &single[c].sectionA},
                                        std::pair{&pair[c].sectionB, &single[c].sectionB}}) {
                        EXPECT_EQ(a->x1, b->x1);
                        EXPECT_EQ(a->x2, b->x2);
                        EXPECT_EQ(a->y1, b->y1);
                        EXPECT_EQ(a->y2, b->y2);
                    }
                }
                start += n;
            }
        }
    }
}

// Two stereo filters in one pass give what each one's own two-channel pass
// gives, samples and states: in the modes that run together (the two-section
// ones, at every length around the lag and the four-sample steps, over
// passes in a row), and when the modes differ or have one section, where
// the filters run one after the other.
TEST(LowpassBiquadPair, TwoFiltersInOnePassMatchEachOnesPass) {
    // The first two cases can run together, the third mixes two-section modes, and the last two
    // involve a mode with one section.
    struct Case {
        int firstMode, secondMode;
    } cases[] = {{1, 1}, {2, 2}, {1, 2}, {0, 0}, {1, 0}};
    const std::vector<int> lengths = {5, 6, 7, 8, 9, 128, 3, 127, 128};
    for (const Case& c : cases) {
        LowpassBiquadPair together[2][2], alone[2][2];
        for (int f = 0; f < 2; ++f)
            for (int ch = 0; ch < 2; ++ch)
                for (LowpassBiquadPair* p : {&together[f][ch], &alone[f][ch]}) {
                    p->setSampleRate(48000.0f);
                    p->setMode(f == 0 ? c.firstMode : c.secondMode);
                    p->setCutoffResonance(ch, f == 0 ? 2000.0f + 500.0f * float(ch) : 400.0f, 0.6f + 0.3f * float(f));
                }
        int start = 0;
        for (int n : lengths) {
            std::vector<float> x[2][2], y[2][2];
            for (int f = 0; f < 2; ++f)
                for (int ch = 0; ch < 2; ++ch) {
                    x[f][ch].resize(size_t(n));
                    // The periods are 23 samples for the first filter and 30 for the second, so
                    // the edges drift apart and samples mixed between filters would show.
                    for (int i = 0; i < n; ++i)
                        x[f][ch][size_t(i)] = (i + start) % (23 + 7 * f) < 11 ? 1.5f - 0.25f * float(ch) : -1.5f;
                    y[f][ch] = x[f][ch];
                }
            LowpassBiquadPair::processTwoPairs(together[0], x[0][0].data(), x[0][1].data(), together[1],
                                               x[1][0].data(), x[1][1].data(), n);
            for (int f = 0; f < 2; ++f) {
                // The reference is the two-channel pass, which the tests above tie to each pair's
                // own process.
                LowpassBiquadPair::processPair(alone[f][0], alone[f][1], y[f][0].data(), y[f][1].data(), n);
                for (int ch = 0; ch < 2; ++ch) {
                    EXPECT_EQ(x[f][ch], y[f][ch]) << "modes " << c.firstMode << "/" << c.secondMode << " filter "
                                                  << f << " channel " << ch << " length " << n;
                    for (auto [a, b] : {std::pair{&together[f][ch].sectionA, &alone[f][ch].sectionA},
                                        std::pair{&together[f][ch].sectionB, &alone[f][ch].sectionB}}) {
                        EXPECT_EQ(a->x1, b->x1);
                        EXPECT_EQ(a->x2, b->x2);
                        EXPECT_EQ(a->y1, b->y1);
                        EXPECT_EQ(a->y2, b->y2);
                    }
                }
            }
            start += n;
        }
    }
}
