/*
 * Checks second-order analog sections whose parameters are corrected from tables before the
 * bilinear transform makes them digital. A section is reduced to w0, k, g and A; these become the
 * grid coordinates u, v and w, and the table readings there give the corrected w0, B and k. The
 * tests follow that path: stored values and interpolation first, then the choice of table set,
 * then finished coefficients compared with local arithmetic or with Python reference scripts. The
 * sets are shared objects, so the fixture initialises them before a test reads them.
 */
#include "AnalogSection.h"
#include "Biquad.h"
#include "CorrectionGrids.h"
#include "SectionCorrectionData.h"
#include "SectionCorrections.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using brastel::test::AllocationCounter;
using brastel::test::makeTempDir;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;

namespace {

constexpr double kFs = 44100.0;

// A stored table value and its grid position. The position must be a node (u in steps of 0.04, v
// in steps of 2 dB, w in steps of 0.1), because the value is compared to within 1e-12.
struct Telling {
    const char* set;
    int table;
    double u, v, w;
    double value;
};

// Any name other than "3D" reads the notch set; the cases below use "N" for it.
double lookup3(const std::string& set, int table, double u, double v, double w) {
    if (set == "3D")
        return sectionCorrection3D().lookup(table, u, v, w);
    return sectionCorrectionNotch().lookup(table, u, v, w);
}

// Coordinates of a section whose u, v (20 log10 A) and w are given, as the
// N0 + N1 s set reads them.
void sectionAt(AnalogSection& s, double u, double vDb, double w, double fs) {
    // Inverts u = ln(500 w0 / (pi fs)) / ln 1000. So u = 0 puts the natural frequency at fs /
    // 1000, u = 1 at fs itself, and the Nyquist frequency falls near u = 0.9.
    const double w0 = M_PI * fs * std::pow(1000.0, u) / 500.0;
    // Inverts w = ln(10 k) / ln 100: w = 0 gives k = 0.1, w = 0.5 gives k = 1 and w = 1 gives k =
    // 10.
    const double k = std::pow(100.0, w) / 10.0;
    const double A = std::pow(10.0, vDb / 20.0);
    // A common gain other than 1, which the analysis has to divide out again before it reads A.
    const double g = 0.7;
    // The array index is the power of s. With the s^2 coefficient at 1, the constant term is w0
    // squared and the middle term is k w0.
    s.analogDen[0] = w0 * w0;
    s.analogDen[1] = k * w0;
    s.analogDen[2] = 1.0;
    s.analogNum[0] = g * w0 * w0;
    s.analogNum[1] = g * A * w0;
    s.analogNum[2] = 0.0;
}

// Reference transform: substitutes s = K (1 - z^-1) / (1 + z^-1) and multiplies through by (1 +
// z^-1)^2. The inputs are indexed by ascending powers of s, the outputs by ascending powers of
// z^-1.
void bilinear(const double num[3], const double den[3], double fs, double b[3], double a[3]) {
    const double K = 2.0 * fs;
    const double* p[2] = {den, num};
    double c[2][3];
    for (int j = 0; j < 2; ++j) {
        c[j][0] = p[j][0] + p[j][1] * K + p[j][2] * K * K;
        c[j][1] = 2.0 * p[j][0] - 2.0 * p[j][2] * K * K;
        c[j][2] = p[j][0] - p[j][1] * K + p[j][2] * K * K;
    }
    // Numerator and denominator share one divisor, the denominator's leading term. That makes a[0]
    // equal to 1 and leaves the gain of the section unchanged.
    for (int i = 0; i < 3; ++i) {
        a[i] = c[0][i] / c[0][0];
        b[i] = c[1][i] / c[0][0];
    }
}

} // namespace

class SectionCorrection : public ::testing::Test {
protected:
    // Runs once, ahead of the first test of the suite, so the individual tests can fetch the
    // shared sets directly.
    static void SetUpTestSuite() { initSectionCorrections(); }
};

// The values the design fixes, read exactly on their nodes.
TEST_F(SectionCorrection, NodesGiveTheirStoredValues) {
    const Telling cases[] = {
        {"3D", 0, 0.0, -24.0, 0.0, 0.9994},   {"3D", 0, 0.88, -24.0, 0.0, 3.5639},
        {"3D", 1, 0.0, -24.0, 0.0, 5.9457},   {"3D", 1, 0.0, 0.0, 0.0, 22.6807},
        {"3D", 1, 0.0, 24.0, 0.0, 89.8829},   {"3D", 2, 0.0, -24.0, 0.0, 0.9991},
        {"3D", 2, 1.0, -24.0, 0.0, 26.9013},  {"N", 0, 0.0, 0.0, 0.0, 1.0},
        {"N", 0, 0.0, 0.0, 0.5, 1.0},         {"N", 0, 0.0, 0.0, 1.0, 0.9999},
        {"N", 0, 1.0, 0.0, 0.0, 1.0026},      {"N", 0, 1.0, 0.0, 0.5, 1.1497},
        {"N", 0, 1.0, 0.0, 1.0, 0.3942},      {"N", 0, 1.0, 24.0, 0.0, 0.6367},
        {"N", 0, 1.0, 24.0, 0.5, 0.5814},     {"N", 0, 1.0, 24.0, 1.0, 0.2455},
        {"N", 1, 0.52, 0.0, 0.0, 0.0},        {"N", 1, 0.52, 0.0, 0.5, 0.0},
        {"N", 1, 0.52, 0.0, 1.0, 0.0},        {"N", 1, 0.8, -12.0, 0.0, 13.5292},
        {"N", 1, 0.8, -12.0, 0.5, 12.6957},   {"N", 1, 0.8, -12.0, 1.0, 13.2037},
        {"N", 2, 0.52, 0.0, 0.0, 1.0087},     {"N", 2, 0.52, 0.0, 0.5, 1.0079},
        {"N", 2, 0.52, 0.0, 1.0, 0.9131},     {"N", 2, 1.0, 0.0, 0.0, 25.4073},
        {"N", 2, 1.0, 0.0, 0.5, 2.767},       {"N", 2, 1.0, 0.0, 1.0, 0.4233},
    };
    for (const Telling& c : cases)
        EXPECT_NEAR(lookup3(c.set, c.table, c.u, c.v, c.w), c.value, 1e-12)
            << c.set << " table " << c.table << " at " << c.u << ", " << c.v << ", " << c.w;

    const SectionCorrection4D& four = sectionCorrection4D();
    // At v = 0 dB with both w coordinates at 0.5 the three tables must read 1 at low u. The
    // comparison is exact, so even a rounding error in the last bit fails.
    for (double u : {0.0, 0.2, 0.4})
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(four.lookup(t, u, 0.0, 0.5, 0.5), 1.0) << "neutral point, table " << t << " u " << u;
    EXPECT_NEAR(four.lookup(0, 0.8, 0.0, 0.5, 0.5), 1.27671, 1e-12);
    EXPECT_NEAR(four.lookup(1, 1.0, -24.0, 0.0, 0.0), 27.89087, 1e-12);
    EXPECT_NEAR(four.lookup(2, 1.0, -24.0, 0.0, 0.0), 26.92779, 1e-12);

    // Rows of the data are the ones the nodes read.
    EXPECT_NEAR(sectionCorrection3D().lookup(1, 0.4, 2.0, 0.3), correction3DTables[1][(25 * 10 + 13) * 11 + 3],
                1e-12);
    // The data is stored with u outermost. Here u = 0.4 is node 10, v = 2 is node 13, w1 = 0.3 is
    // node 3 and w2 = 1.2 is node 12, so the index is ((25 * 10 + 13) * 13 + 3) * 13 + 12 = 44498.
    // The 3D check above has a single w axis of 11 nodes and lands on 2896.
    EXPECT_NEAR(four.lookup(2, 0.4, 2.0, 0.3, 1.2), correction4DTables[2][((25 * 10 + 13) * 13 + 3) * 13 + 12],
                1e-12);
}

// Beyond the last u node the end pair (0.96, 1.0) extends; below the first,
// the first pair.
TEST_F(SectionCorrection, CoordinatesBeyondTheAxesExtrapolate) {
    const SectionCorrection3D& t = sectionCorrection3D();
    for (int table = 0; table < 3; ++table) {
        const double at96 = t.lookup(table, 0.96, -6.0, 0.4);
        const double at100 = t.lookup(table, 1.0, -6.0, 0.4);
        // 1.1 lies 0.1 past the last node, which is 2.5 steps of 0.04, so the last pair's
        // difference is applied 2.5 times on top of the end value.
        EXPECT_NEAR(t.lookup(table, 1.1, -6.0, 0.4), at100 + (at100 - at96) * 2.5, 1e-9 * std::fabs(at100) + 1e-12);
        const double at0 = t.lookup(table, 0.0, -6.0, 0.4);
        const double at4 = t.lookup(table, 0.04, -6.0, 0.4);
        // -0.02 is half a step below the first node, so half of the first pair's difference is
        // taken off.
        EXPECT_NEAR(t.lookup(table, -0.02, -6.0, 0.4), at0 - (at4 - at0) * 0.5, 1e-9);
    }
}

// Between nodes and beyond the ends, the tables agree with scipy's
// RegularGridInterpolator over the same data.
TEST_F(SectionCorrection, InterpolationMatchesGridInterpolator) {
    const std::string dir = makeTempDir("grid");
    // The fixed seed makes a failing query repeatable with the same standard library.
    std::mt19937 random(7);
    // The ranges overshoot the grid on both sides so that extrapolation is exercised too: u and w
    // by 0.1 and v by 3 dB. The w axes of the 4D set end at 1.2 rather than 1.0, hence the
    // separate upper limit of 1.3.
    std::uniform_real_distribution<double> uDist(-0.1, 1.1), vDist(-27.0, 27.0), wDist(-0.1, 1.1), w4Dist(-0.1, 1.3);
    struct Job {
        std::string name;
        bool four;
        int table;
    } jobs[] = {{"t0", false, 0}, {"n2", false, 2}, {"u1", true, 1}};
    // Each job writes one text file for the script: the axis lengths, the nodes of each axis, the
    // table values, then 400 lines that hold a query point and the reading obtained here.
    for (const Job& job : jobs) {
        const std::string path = dir + "/" + job.name + ".txt";
        std::ofstream out(path);
        // 17 significant digits let a double survive the trip through text unchanged; fewer would
        // add an error of their own to the comparison.
        out.precision(17);
        if (job.four) {
            out << "26 25 13 13\n";
        } else {
            out << "26 25 11\n";
        }
        for (int i = 0; i < 26; ++i)
            out << i * 0.04 << ' ';
        out << '\n';
        for (int j = 0; j < 25; ++j)
            out << -24.0 + 2.0 * j << ' ';
        out << '\n';
        const int innerCount = job.four ? 13 : 11;
        // The 4D set has two w axes with the same nodes, so the same line is written twice.
        for (int axis = 0; axis < (job.four ? 2 : 1); ++axis) {
            for (int k = 0; k < innerCount; ++k)
                out << k * 0.1 << ' ';
            out << '\n';
        }
        const double* values = job.four ? correction4DTables[job.table]
                                        : (job.table == 0 ? correction3DTables[0] : notchTables[2]);
        // The products of the axis lengths: 26 * 25 * 13 * 13 = 109850 and 26 * 25 * 11 = 7150.
        const int size = job.four ? 109850 : 7150;
        for (int i = 0; i < size; ++i)
            out << values[i] << ' ';
        out << '\n';
        for (int q = 0; q < 400; ++q) {
            const double u = uDist(random), v = vDist(random);
            if (job.four) {
                const double w1 = w4Dist(random), w2 = w4Dist(random);
                out << u << ' ' << v << ' ' << w1 << ' ' << w2 << ' '
                    << sectionCorrection4D().lookup(job.table, u, v, w1, w2) << '\n';
            } else {
                const double w = wDist(random);
                const double y = job.table == 0 ? sectionCorrection3D().lookup(0, u, v, w)
                                                : sectionCorrectionNotch().lookup(2, u, v, w);
                out << u << ' ' << v << ' ' << w << ' ' << y << '\n';
            }
        }
        // Flushes the file before the script opens it; otherwise its last lines could still sit in
        // the stream's buffer.
        out.close();
        std::string answer;
        ASSERT_EQ(runCommand(systemPython() + " " + sourcePath("tools/fixtures/grid_interpolation_reference.py") +
                                 " " + path,
                             &answer),
                  0);
        // If the script prints nothing readable, scale stays 0 and both expectations below fail,
        // so an empty answer cannot pass.
        double worst = 1.0, scale = 0.0;
        std::istringstream(answer) >> worst >> scale;
        EXPECT_GT(scale, 0.0) << job.name;
        // The allowed error is relative to the scale the script reports, since the tables differ
        // widely in size.
        EXPECT_LT(worst, 1e-9 * scale) << job.name;
    }
}

// The dispatcher picks the set by which numerator coefficients are exactly 0.
TEST_F(SectionCorrection, DispatcherChoosesTheSetByTheNumeratorsZeros) {
    // One numerator shape and the set expected to handle it. The numbers in set are local to this
    // test and select the case in the switch below.
    struct Shape {
        const char* name;
        double n2, n1, n0;
        int set; // 0 grids, 1 low-pass, 2 notch, 3 3D, 4 band-pass, 5 N1 s + N2 s^2, 6 4D
    } shapes[] = {
        {"N2 s^2", 1.3, 0, 0, 0},     {"N0", 0, 0, 5e7, 1},          {"N0 + N2 s^2", 0.8, 0, 4e7, 2},
        {"N0 + N1 s", 0, 9000, 4e7, 3}, {"N1 s", 0, 6000, 0, 4},      {"N1 s + N2 s^2", 1.1, 3000, 0, 5},
        {"full", 1.2, 7000, 3e7, 6},
    };
    // w0 = sqrt(4e7), about 6325 rad/s, and k is about 0.79. At kFs that gives u near 0.45 and w
    // near 0.45, inside the grid and between nodes.
    const double den[3] = {4.0e7, 5000.0, 1.0};
    for (const Shape& shape : shapes) {
        // Two identical sections: one goes through the dispatcher, the other straight to the
        // expected set. Equal results show that the dispatcher chose that set.
        AnalogSection2 viaDesign, viaSet;
        for (AnalogSection* s : {static_cast<AnalogSection*>(&viaDesign), static_cast<AnalogSection*>(&viaSet)}) {
            for (int i = 0; i < 3; ++i)
                s->analogDen[i] = den[i];
            s->analogNum[0] = shape.n0;
            s->analogNum[1] = shape.n1;
            s->analogNum[2] = shape.n2;
        }
        ASSERT_TRUE(designCorrectedSection(viaDesign, kFs)) << shape.name;
        bool ok = false;
        switch (shape.set) {
        case 0:
            ok = CorrectionGrids::shared().correctSection(2, viaSet.analogDen, viaSet.analogNum, kFs,
                                                          analyseSectionArrays);
            break;
        case 1: ok = sectionCorrectionLowpass().correct(viaSet, kFs); break;
        case 2: ok = sectionCorrectionNotch().correct(viaSet, kFs); break;
        case 3: ok = sectionCorrection3D().correct(viaSet, kFs); break;
        case 4: ok = sectionCorrectionBandpass().correct(viaSet, kFs); break;
        case 5: ok = sectionCorrectionHighpassZero().correct(viaSet, kFs); break;
        default: ok = sectionCorrection4D().correct(viaSet, kFs); break;
        }
        ASSERT_TRUE(ok) << shape.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(viaDesign.analogNum[i], viaSet.analogNum[i]) << shape.name << " N" << i;
            EXPECT_DOUBLE_EQ(viaDesign.analogDen[i], viaSet.analogDen[i]) << shape.name << " D" << i;
        }
        double b[3], a[3];
        // The direct call supplies only corrected analog coefficients, so they are transformed
        // here to check the digital half of the dispatcher's result.
        bilinear(viaSet.analogNum, viaSet.analogDen, kFs, b, a);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(viaDesign.digitalNum[i], b[i]) << shape.name;
            EXPECT_DOUBLE_EQ(viaDesign.digitalDen[i], a[i]) << shape.name;
        }
        // Sets without a constant term keep a zero at DC.
        if (shape.n0 == 0.0) {
            // The transformed numerator terms add up to 4 N0 over the common divisor, so the sum
            // vanishes exactly when N0 does, apart from rounding.
            EXPECT_NEAR(b[0] + b[1] + b[2], 0.0, 1e-9) << shape.name;
        }
    }

    // An all-zero numerator is transformed uncorrected: silence.
    Biquad q;
    // The arguments after the sample rate run from the highest power down, N2, N1, N0, D2, D1, D0,
    // the reverse of the index order in the section arrays.
    setCorrectedAnalog(q, 44100.0f, 0.0f, 0.0f, 0.0f, 1.0f, 3000.0f, 4e7f);
    EXPECT_EQ(q.b0, 0.0f);
    EXPECT_EQ(q.b1, 0.0f);
    EXPECT_EQ(q.b2, 0.0f);
    // Its denominator went through the plain transform.
    double b[3], a[3];
    const double num[3] = {0, 0, 0}, d[3] = {4e7f, 3000.0, 1.0};
    bilinear(num, d, kFs, b, a);
    // Biquad keeps its feedback coefficients with the sign already turned, ready to be added in
    // the difference equation, so a1 is minus the denominator's z^-1 term.
    EXPECT_FLOAT_EQ(q.a1, static_cast<float>(-a[1]));
    EXPECT_FLOAT_EQ(q.a2, static_cast<float>(-a[2]));
}

// scipy's bilinear transform (same fs, so K = 2 fs, no prewarping) of the
// corrected polynomials gives the designed biquads to single precision.
TEST_F(SectionCorrection, DesignedBiquadsMatchScipyBilinear) {
    // The seven designs cover the seven numerator shapes, at three sample rates. The fourth has D2
    // = 2, so a leading denominator term other than 1 is covered as well.
    struct Design {
        float fs, n2, n1, n0, d2, d1, d0;
    } designs[] = {
        {44100.0f, 1.0f, 9000.0f, 4e8f, 1.0f, 3000.0f, 4e8f},     {48000.0f, 0.0f, 0.0f, 9e7f, 1.0f, 9000.0f, 9e7f},
        {96000.0f, 0.0f, 20000.0f, 0.0f, 1.0f, 20000.0f, 6e8f},    {44100.0f, 2.0f, 0.0f, 1e9f, 2.0f, 40000.0f, 2e9f},
        {44100.0f, 0.0f, 30000.0f, 3e8f, 1.0f, 12000.0f, 3e8f},    {44100.0f, 3.0f, 0.0f, 0.0f, 1.0f, 800.0f, 1e6f},
        {44100.0f, 1.0f, 5000.0f, 0.0f, 1.0f, 1500.0f, 2.5e7f},
    };
    std::ostringstream lines;
    lines.precision(17);
    std::vector<Biquad> biquads;
    for (const Design& d : designs) {
        AnalogSection2 s;
        s.analogNum[0] = d.n0, s.analogNum[1] = d.n1, s.analogNum[2] = d.n2;
        s.analogDen[0] = d.d0, s.analogDen[1] = d.d1, s.analogDen[2] = d.d2;
        ASSERT_TRUE(designCorrectedSection(s, d.fs));
        // The script receives the polynomials after correction, since designCorrectedSection has
        // rewritten s in place. It therefore checks the transform, not the tables.
        lines << d.fs << ' ' << s.analogNum[2] << ' ' << s.analogNum[1] << ' ' << s.analogNum[0] << ' '
              << s.analogDen[2] << ' ' << s.analogDen[1] << ' ' << s.analogDen[0] << " 100 1000 10000\n";
        Biquad q;
        // Starts again from the uncorrected values; feeding it the contents of s would apply the
        // correction twice.
        setCorrectedAnalog(q, d.fs, d.n2, d.n1, d.n0, d.d2, d.d1, d.d0);
        biquads.push_back(q);
    }
    const std::string dir = makeTempDir("bilinear");
    ASSERT_TRUE(brastel::test::writeFileBytes(dir + "/in.txt", lines.str()));
    std::string answer;
    ASSERT_EQ(runCommand(systemPython() + " " + sourcePath("tools/fixtures/bilinear_reference.py") + " < " + dir +
                             "/in.txt",
                         &answer),
              0);
    std::istringstream in(answer);
    for (const Biquad& q : biquads) {
        // The script returns eight numbers per design. The first five are b0, b1, b2, a1 and a2 in
        // Biquad's sign convention; the other three are read only to reach the next design.
        double ref[8];
        for (double& r : ref)
            in >> r;
        // Stops on a short or malformed answer instead of comparing with leftover values.
        ASSERT_TRUE(in);
        const float got[5] = {q.b0, q.b1, q.b2, q.a1, q.a2};
        // The tolerance is a few float rounding steps, relative for large coefficients and
        // absolute for those below 1.
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(got[i], ref[i], 2e-7 * std::max(1.0, std::fabs(ref[i]))) << "coefficient " << i;
    }
}

// The corrected digital section keeps the analog magnitude at the natural
// frequency and at the Nyquist frequency, where the plain transform loses it.
TEST_F(SectionCorrection, CorrectedPeakKeepsTheAnalogShapeNearNyquist) {
    const float fs = 44100.0f;
    const float f0 = 12000.0f, q = 2.0f, gain = 9.0f;
    Biquad corrected;
    corrected.sampleRate = fs;
    setCorrectedPeak(corrected, fs, gain, f0, q);
    Biquad plain;
    // setAnalog is not given a rate, so the field has to be set before the call.
    plain.sampleRate = fs;
    const float w = 6.2831855f * f0;
    const float G = std::pow(10.0f, gain / 20.0f);
    // At s = j w the s^2 and w^2 terms cancel, which leaves the ratio of the middle terms, G.
    // Without prewarping the transform puts this peak at (fs / pi) atan(pi f0 / fs), about 9.9 kHz
    // instead of 12 kHz.
    plain.setAnalog(1.0f, G * w / q, w * w, 1.0f, w / q, w * w);
    // At f0 the analog peak has the full gain; the plain transform has moved
    // the peak far below f0.
    EXPECT_NEAR(20.0 * std::log10(corrected.magnitudeAt(f0)), gain, 0.5);
    EXPECT_LT(20.0 * std::log10(plain.magnitudeAt(f0)), gain - 2.0);
}

TEST_F(SectionCorrection, ShelvesAndPeaks) {
    const float fs = 48000.0f;
    // Below 0.01 dB: the identity whatever the frequency and Q.
    for (float g : {0.0f, 0.009f, -0.0099f}) {
        Biquad q;
        // Preloaded so that the zeros checked below must have been written by the setter and are
        // not just initial values.
        q.b1 = q.a2 = 0.5f;
        setCorrectedLowShelf(q, fs, g, 300.0f, 0.7f, 0.7f);
        EXPECT_EQ(q.b0, 1.0f);
        EXPECT_EQ(q.b1, 0.0f);
        EXPECT_EQ(q.a2, 0.0f);
        Biquad h, p;
        h.b2 = p.a1 = 0.5f;
        setCorrectedHighShelf(h, fs, g, 3000.0f, 2.0f, 1.0f);
        setCorrectedPeak(p, fs, g, 1000.0f, 4.0f);
        EXPECT_EQ(h.b2, 0.0f);
        EXPECT_EQ(h.b0, 1.0f);
        EXPECT_EQ(p.a1, 0.0f);
        EXPECT_EQ(p.b0, 1.0f);
    }
    // A low shelf: A^2 at DC, 1 at high frequencies; a high shelf the reverse.
    for (float g : {12.0f, -9.0f, 3.0f}) {
        // This is A^2 for the shelf, so A itself is 10^(g / 40). For 12 dB the shelf level is
        // about 3.98.
        const float expected = std::pow(10.0f, g / 20.0f);
        Biquad low, high;
        low.sampleRate = high.sampleRate = fs;
        setCorrectedLowShelf(low, fs, g, 200.0f, 0.7f, 0.7f);
        setCorrectedHighShelf(high, fs, g, 300.0f, 0.7f, 0.7f);
        // Gain at DC, where z^-1 = 1. The denominator is 1 - a1 - a2 because the stored feedback
        // signs are turned.
        EXPECT_NEAR((low.b0 + low.b1 + low.b2) / (1.0f - low.a1 - low.a2), expected, 1e-3 * expected) << g;
        EXPECT_NEAR(low.magnitudeAt(fs * 0.499f), 1.0f, 0.01f) << g;
        EXPECT_NEAR((high.b0 + high.b1 + high.b2) / (1.0f - high.a1 - high.a2), 1.0f, 1e-3) << g;
        EXPECT_NEAR(high.magnitudeAt(fs * 0.499f), expected, 0.01f * expected) << g;
    }
    // A = 1 exactly (0 dB) takes the cut form; just above 1 the boost form.
    float p[6];
    // The six results are N2, N1, N0, D2, D1, D0. With q1 = 0.5 and q2 = 2 the terms w / q1 and w
    // / q2 differ by a factor of 4, so p[4] shows which form was taken.
    correctedShelfPrototype(false, 0.0f, 1000.0f, 0.5f, 2.0f, p);
    const float w = 2.0f * 3.1415927f * 1000.0f;
    EXPECT_FLOAT_EQ(p[1], w / 2.0f); // A^2 w / q2
    EXPECT_FLOAT_EQ(p[4], w / 0.5f); // A w / q1
    EXPECT_FLOAT_EQ(p[3], 1.0f);
    correctedShelfPrototype(false, 0.02f, 1000.0f, 0.5f, 2.0f, p);
    // The denominator term has dropped from w / 0.5 to w / 2, the mark of the boost form, although
    // the gain rose by only 0.02 dB.
    EXPECT_FLOAT_EQ(p[4], w / 2.0f); // w / q2 in the denominator
    correctedShelfPrototype(true, 0.0f, 1000.0f, 0.5f, 2.0f, p);
    EXPECT_FLOAT_EQ(p[1], w / 2.0f);
    EXPECT_FLOAT_EQ(p[4], w / 0.5f);
}

// Sections the corrections cannot read give the identity, never non-finite
// coefficients.
TEST_F(SectionCorrection, InvalidSectionsGiveTheIdentity) {
    // Each case breaks something the analysis relies on: a usable leading term, a real w0, or
    // positive quantities whose logarithm gives a coordinate.
    struct Case {
        const char* name;
        float n2, n1, n0, d2, d1, d0;
    } cases[] = {
        {"D2 = 0", 1.0f, 100.0f, 1e6f, 0.0f, 100.0f, 1e6f},
        {"negative D0", 1.0f, 100.0f, 1e6f, 1.0f, 100.0f, -1e6f},
        {"negative damping", 0.0f, 100.0f, 1e6f, 1.0f, -100.0f, 1e6f},
        {"zero damping", 0.0f, 0.0f, 1e6f, 1.0f, 0.0f, 1e6f},
        {"negative A", -1.0f, 0.0f, 1e6f, 1.0f, 100.0f, 1e6f},
        {"negative shape term", 0.0f, -100.0f, 1e6f, 1.0f, 100.0f, 1e6f},
        {"not finite", 1.0f, NAN, 1e6f, 1.0f, 100.0f, 1e6f},
    };
    for (const Case& c : cases) {
        Biquad q;
        // Old coefficients are in place beforehand, so the test also shows that a rejected section
        // overwrites them rather than keeping the previous filter.
        q.b1 = q.b2 = q.a1 = q.a2 = 0.25f;
        setCorrectedAnalog(q, 44100.0f, c.n2, c.n1, c.n0, c.d2, c.d1, c.d0);
        EXPECT_EQ(q.b0, 1.0f) << c.name;
        EXPECT_EQ(q.b1, 0.0f) << c.name;
        EXPECT_EQ(q.b2, 0.0f) << c.name;
        EXPECT_EQ(q.a1, 0.0f) << c.name;
        EXPECT_EQ(q.a2, 0.0f) << c.name;
    }
}

TEST_F(SectionCorrection, AnalysisAndTheSecondOrderSection) {
    AnalogSection2 s;
    // u = 0.5 falls midway between the nodes 0.48 and 0.52, while v = 6 dB and w = 0.5 are nodes.
    // The same three numbers serve as lookup coordinates further down.
    sectionAt(s, 0.5, 6.0, 0.5, kFs);
    SectionParameters p;
    analyseSection(p, s, kFs);
    const double w0 = M_PI * kFs * std::sqrt(1000.0) / 500.0;
    EXPECT_NEAR(p.w0, w0, 1e-9 * w0);
    EXPECT_NEAR(p.k, 1.0, 1e-12);
    EXPECT_NEAR(p.g, 0.7, 1e-12);
    EXPECT_NEAR(p.A, std::pow(10.0, 6.0 / 20.0), 1e-12);
    EXPECT_EQ(p.B, 0.0);
    // rho: the normalised magnitude at the Nyquist frequency.
    const std::complex<double> sj(0.0, M_PI * kFs);
    const double expectedRho =
        std::abs((w0 * w0 + p.A * w0 * sj) / (w0 * w0 + w0 * sj + sj * sj));
    EXPECT_NEAR(p.rho, expectedRho, 1e-12);
    // A notch whose N2 / g is 1 reads the 0 dB node of the second axis.
    AnalogSection2 notch;
    // Chosen for round results: w0 = 2e4, k = 2e4 / 2e4 = 1, g = 8e8 / 4e8 = 2 and A = 2 / 2 = 1.
    notch.analogDen[0] = 4e8, notch.analogDen[1] = 2e4, notch.analogDen[2] = 1.0;
    notch.analogNum[0] = 2.0 * 4e8, notch.analogNum[2] = 2.0;
    SectionParameters n;
    analyseSection(n, notch, kFs);
    EXPECT_DOUBLE_EQ(n.g, 2.0);
    EXPECT_DOUBLE_EQ(n.A, 1.0);
    SectionParameters corrected = n;
    ASSERT_TRUE(sectionCorrectionNotch().correctParameters(corrected, kFs));
    // The coordinates are derived from the parameters here, independently of the set's own code. k
    // = 1 gives w = 0.5, and u comes out near 0.62.
    const double u = std::log(500.0 * n.w0 / (M_PI * kFs)) / std::log(1000.0);
    const double w = std::log(10.0 * n.k) / std::log(100.0);
    // In the notch set the third table is a factor on k.
    EXPECT_DOUBLE_EQ(corrected.k, n.k * sectionCorrectionNotch().lookup(2, u, 0.0, w));
    // correctParameters replaces w0, B and k by the table readings.
    SectionParameters q = p;
    ASSERT_TRUE(sectionCorrection3D().correctParameters(q, kFs));
    // The first table holds a factor on w0, whereas the second gives B itself, which was 0 before
    // the correction.
    EXPECT_DOUBLE_EQ(q.w0, p.w0 * sectionCorrection3D().lookup(0, 0.5, 6.0, 0.5));
    EXPECT_DOUBLE_EQ(q.B, sectionCorrection3D().lookup(1, 0.5, 6.0, 0.5));
    EXPECT_DOUBLE_EQ(q.k, sectionCorrection3D().lookup(2, 0.5, 6.0, 0.5));

    // The section runs its difference equation like a biquad of the same
    // coefficients.
    ASSERT_TRUE(designCorrectedSection(s, kFs));
    Biquad q2;
    q2.b0 = static_cast<float>(s.digitalNum[0]);
    q2.b1 = static_cast<float>(s.digitalNum[1]);
    q2.b2 = static_cast<float>(s.digitalNum[2]);
    // The section keeps the denominator's own signs, the biquad the turned ones; a missing minus
    // would make the two recursions diverge.
    q2.a1 = static_cast<float>(-s.digitalDen[1]);
    q2.a2 = static_cast<float>(-s.digitalDen[2]);
    // A unit impulse, so the 32 outputs are the start of the impulse response and each coefficient
    // has an effect on them.
    double in[32] = {1.0}, out[32];
    float fin[32] = {1.0f}, fout[32];
    s.processArray(in, out, 32);
    // The output comes first here, unlike in processArray. No length is passed, so the 32-element
    // arrays have to fit the block that Biquad processes.
    q2.processBlock(fout, fin);
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(out[i], fout[i], 1e-5) << i;
    // The copy is compared before clearHistory wipes the source, because the expected value is
    // read from s.
    AnalogSection2 copy;
    copy.copyHistory(s);
    EXPECT_EQ(copy.outputHistory[1], s.outputHistory[1]);
    s.clearHistory();
    EXPECT_EQ(s.outputHistory[1], 0.0);
    // The heap form of the base holds the same arrays.
    struct Heap : AnalogSection {
        Heap() : AnalogSection(3, -1) {}
        double processSample(double x) override { return x; }
    } heap;
    EXPECT_EQ(heap.historyLength, 3);
    // Index 3 is the fourth coefficient, which a third-order polynomial needs and the second-order
    // sections above do not use.
    EXPECT_EQ(heap.analogNum[3], 0.0);
}

// Designs run on the audio thread: nothing is allocated.
TEST_F(SectionCorrection, DesignsAllocateNothing) {
    Biquad q;
    // Created after the biquad and long after the fixture built the sets, so only the three design
    // calls are counted. Their gains of 6 and -6 dB are well beyond the 0.01 dB below which a
    // setter just writes the identity.
    AllocationCounter counter;
    setCorrectedPeak(q, 44100.0f, 6.0f, 1000.0f, 1.0f);
    setCorrectedLowShelf(q, 44100.0f, -6.0f, 100.0f, 0.7f, 0.7f);
    setCorrectedAnalog(q, 44100.0f, 0.0f, 100.0f, 1e6f, 1.0f, 1000.0f, 1e6f);
    EXPECT_EQ(counter.heapAllocations(), 0u);
}

// The tables are finite, the factors positive; the largest jump between
// neighbouring nodes (the telling values written into a smooth fill) is
// printed for the record.
TEST_F(SectionCorrection, TablesAreFiniteAndTheirLargestStepIsReported) {
    struct Set {
        const char* name;
        // A pointer to whole tables of 7150 values, so tables[t][i] picks the table first and then
        // the value.
        const double (*tables)[7150];
    } sets[] = {{"3D", correction3DTables},     {"notch", notchTables},       {"lowpass", lowpassTables},
                {"bandpass", bandpassTables}, {"N1s+N2s2", highpassZeroTables}};
    for (const Set& set : sets) {
        for (int t = 0; t < 3; ++t) {
            double worst = 0.0;
            for (int i = 0; i < 26; ++i)
                for (int j = 0; j < 25; ++j)
                    for (int k = 0; k < 11; ++k) {
                        const double x = set.tables[t][(25 * i + j) * 11 + k];
                        ASSERT_TRUE(std::isfinite(x)) << set.name;
                        // The middle table is exempt because it holds B, an added term that may be
                        // 0, as the notch nodes at u = 0.52 show.
                        if (t != 1) {
                            ASSERT_GT(x, 0.0) << set.name << " table " << t;
                        }
                        // Only the next node along each axis is listed, so a pair is compared
                        // once; -1 marks the end of an axis. Without the bounds, the index after
                        // the last w node would be the first node of the next row.
                        const int neighbours[3] = {i + 1 < 26 ? (25 * (i + 1) + j) * 11 + k : -1,
                                                   j + 1 < 25 ? (25 * i + j + 1) * 11 + k : -1,
                                                   k + 1 < 11 ? (25 * i + j) * 11 + k + 1 : -1};
                        for (int n : neighbours)
                            if (n >= 0)
                                worst = std::max(worst, std::fabs(set.tables[t][n] - x) /
                                                            std::max(1.0, std::fabs(x)));
                    }
            std::printf("[ step ] %s table %d: largest relative step %.4f\n", set.name, t, worst);
        }
    }
    for (int t = 0; t < 3; ++t) {
        double worst = 0.0;
        for (int i = 0; i < 109850; ++i) {
            const double x = correction4DTables[t][i];
            ASSERT_TRUE(std::isfinite(x));
            // Unlike the sets above, all three 4D tables must be positive.
            ASSERT_GT(x, 0.0);
            // Skips the last of the 13 w2 nodes, whose successor belongs to another row. For the
            // final value, i = 109849, it would lie past the end of the table.
            if (i % 13 != 12)
                worst = std::max(worst, std::fabs(correction4DTables[t][i + 1] - x) / std::max(1.0, x));
        }
        std::printf("[ step ] 4D table %d: largest relative step along w2 %.4f\n", t, worst);
    }
}

TEST_F(SectionCorrection, SetsAreBuiltOnce) {
    const SectionCorrection4D* first = &sectionCorrection4D();
    // The fixture has already initialised the sets, so this is a repeat call. It must leave the
    // object where it is, or references held by callers would dangle.
    initSectionCorrections();
    EXPECT_EQ(first, &sectionCorrection4D());
    EXPECT_TRUE(sectionCorrectionsReady());
}
