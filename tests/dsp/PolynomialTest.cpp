/*
 * Tests arithmetic and root finding on polynomials of up to eight float coefficients, stored in
 * ascending powers with a count of those in use. The arithmetic tests check that sums and
 * differences lose their zero top coefficients and that an operand may also be the destination.
 * The root tests cover a formula up to degree 2, Newton or a closed form for cubics, and an
 * eigenvalue search above that. findRoots returns the number of roots written, or -1 for input it
 * refuses. The last test compares random polynomials with numpy through a text file and a Python
 * script.
 */
#include "Polynomial.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

namespace {

// Unused coefficients stay 0, and the count is the list length without trimming, so {2, 4, 0}
// keeps its zero top coefficient. Lists must hold at most eight values.
Polynomial makePolynomial(std::initializer_list<float> ascending)
{
    Polynomial p{};
    int k = 0;
    for (float c : ascending)
        p.coefficients[k++] = c;
    p.count = k;
    return p;
}

// Requires the exact count as well as the values, so an untrimmed result fails. A count mismatch
// returns before the loop, but only from this helper: the calling test goes on.
void expectPolynomial(const Polynomial& p, std::initializer_list<float> ascending)
{
    ASSERT_EQ(p.count, static_cast<int32_t>(ascending.size()));
    int k = 0;
    for (float c : ascending) {
        EXPECT_FLOAT_EQ(p.coefficients[k], c) << "coefficient " << k;
        ++k;
    }
}

struct Roots {
    int found = 0;
    double re[8];
    double im[8];
};

// Fills both arrays with 12345 first, so a test can tell a root that findRoots wrote from an entry
// it left alone.
Roots rootsOf(const Polynomial& p)
{
    Roots r;
    for (int k = 0; k < 8; ++k)
        r.re[k] = r.im[k] = 12345.0;
    r.found = p.findRoots(r.re, r.im);
    return r;
}

} // namespace

TEST(PolynomialArithmetic, SumAndDifferenceTrimTheirResults)
{
    Polynomial result{};
    // 1 + 0 and 1 - 1 give {1, 0}, trimmed to {1}.
    result.sum(makePolynomial({1, 1}), makePolynomial({0, -1}));
    expectPolynomial(result, {1});

    result.sum(makePolynomial({1, 2, 3}), makePolynomial({4}));
    expectPolynomial(result, {5, 2, 3});

    result.difference(makePolynomial({1}), makePolynomial({0, 2, 3}));
    expectPolynomial(result, {1, -2, -3});

    result.difference(makePolynomial({5, 2, 3}), makePolynomial({1, 1}));
    expectPolynomial(result, {4, 1, 3});

    // Cancelling everything leaves the constant 0 with count 1.
    result.difference(makePolynomial({1, 2, 3}), makePolynomial({1, 2, 3}));
    expectPolynomial(result, {0});
}

TEST(PolynomialArithmetic, InPlaceFormsMayUseTheirOwnValue)
{
    Polynomial p = makePolynomial({1, 2, 3});
    p.add(p);
    expectPolynomial(p, {2, 4, 6});
    p.subtract(makePolynomial({0, 0, 6}));
    expectPolynomial(p, {2, 4});
    p.subtract(p);
    expectPolynomial(p, {0});
}

TEST(PolynomialArithmetic, ProductMultipliesAndRefusesOverflow)
{
    Polynomial result{};
    // (1 + s)(1 - s) = 1 - s^2
    result.product(makePolynomial({1, 1}), makePolynomial({1, -1}));
    expectPolynomial(result, {1, 0, -1});
    for (int k = 3; k < 8; ++k)
        EXPECT_EQ(result.coefficients[k], 0.0f);

    // Two counts of 5 would need nine coefficients.
    result.product(makePolynomial({1, 1, 1, 1, 1}), makePolynomial({1, 1, 1, 1, 1}));
    // 5 + 5 - 1 = 9 exceeds eight, and the result is the constant 0 rather than a cut-off product.
    expectPolynomial(result, {0});

    // Counts 4 and 5 just fit.
    result.product(makePolynomial({1, 0, 0, 1}), makePolynomial({0, 0, 0, 0, 2}));
    // 4 + 5 - 1 = 8: (1 + s^3) * 2s^4 = 2s^4 + 2s^7.
    expectPolynomial(result, {0, 0, 0, 0, 2, 0, 0, 2});

    Polynomial p = makePolynomial({1, 1});
    // Input coefficients are needed for several output ones, so writing straight into p would
    // spoil (1 + s)^2 = 1 + 2s + s^2.
    p.product(p, p);
    expectPolynomial(p, {1, 2, 1});
}

TEST(PolynomialArithmetic, MakeMonicAndTrimming)
{
    Polynomial p = makePolynomial({2, 4});
    // Returns the old leading coefficient, by which both were divided: 2 / 4 = 0.5.
    EXPECT_EQ(p.makeMonic(), 4.0f);
    expectPolynomial(p, {0.5f, 1});

    // A zero highest coefficient would divide by zero: nothing changes.
    Polynomial zeroTop = makePolynomial({2, 4, 0});
    EXPECT_EQ(zeroTop.makeMonic(), 0.0f);
    expectPolynomial(zeroTop, {2, 4, 0});

    // NaN does not compare equal to 0, so trimming drops the two zeros above it and stops there.
    Polynomial withNan = makePolynomial({1, std::nanf(""), 0, 0});
    withNan.trim();
    EXPECT_EQ(withNan.count, 2);
    EXPECT_EQ(makePolynomial({0, 0, 0}).effectiveDegree(), 0);
    EXPECT_EQ(makePolynomial({1, 2, 0}).effectiveDegree(), 1);
}

TEST(PolynomialRoots, ClosedFormAndNewtonGiveTheStatedOrder)
{
    struct Case {
        const char* name;
        Polynomial p;
        std::vector<std::complex<double>> expected;
        double tolerance;
    };
    // Roots are compared by position, so their order is fixed here too: a quadratic gives the root
    // with the plus sign first, (-2 + 4) / 2 = 1 before (-2 - 4) / 2 = -3.
    const std::vector<Case> cases = {
        // Newton from -30 does not settle in ten steps: the trigonometric form.
        {"(x-1)(x-2)(x-3)", makePolynomial({-6, 11, -6, 1}), {{1, 0}, {3, 0}, {2, 0}}, 1e-8},
        // The residual at -30 is 0 at once.
        {"(x+30)(x^2+1)", makePolynomial({30, 1, 30, 1}), {{-30, 0}, {0, 1}, {0, -1}}, 1e-12},
        // Cardano's branch with R > 0: A - B is negative.
        {"x^3+1", makePolynomial({1, 0, 0, 1}), {{-1, 0}, {0.5, -0.8660254}, {0.5, 0.8660254}}, 1e-6},
        {"x^2+1", makePolynomial({1, 0, 1}), {{0, 1}, {0, -1}}, 1e-15},
        {"(x-1)(x+3)", makePolynomial({-3, 2, 1}), {{1, 0}, {-3, 0}}, 1e-15},
        {"2x+1", makePolynomial({1, 2}), {{-0.5, 0}}, 1e-15},
        // A leading factor is divided out first.
        {"2(x-1)(x-2)(x-3)", makePolynomial({-12, 22, -12, 2}), {{1, 0}, {3, 0}, {2, 0}}, 1e-8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Roots r = rootsOf(c.p);
        ASSERT_EQ(r.found, static_cast<int>(c.expected.size()));
        for (size_t k = 0; k < c.expected.size(); ++k) {
            EXPECT_NEAR(r.re[k], c.expected[k].real(), c.tolerance) << "root " << k;
            EXPECT_NEAR(r.im[k], c.expected[k].imag(), c.tolerance) << "root " << k;
        }
    }
}

TEST(PolynomialRoots, CubicSolversDirectly)
{
    double re[3], im[3];
    // The closed form alone on a cubic that Newton would take at once.
    solveCubicClosedForm(30, 1, 30, re, im);
    EXPECT_NEAR(re[0], -30, 1e-9);
    EXPECT_NEAR(re[1], 0, 1e-9);
    // Which half of the pair comes first is left open; the two only need opposite signs.
    EXPECT_NEAR(std::fabs(im[1]), 1, 1e-7);
    EXPECT_EQ(im[1], -im[2]);

    // x^3 + 3x + 4 = (x + 1)(x^2 - x + 4): B follows A's sign.
    solveCubicClosedForm(0, 3, 4, re, im);
    EXPECT_NEAR(re[0], -1, 1e-12);
    EXPECT_NEAR(re[1], 0.5, 1e-12);
    EXPECT_NEAR(im[1] * im[1], 3.75, 1e-6);

    // (x + 29.9)(x^2 + 1): Newton settles on the real root near -30 within a
    // few steps and the deflated quadratic gives the pair.
    solveCubic(29.9, 1, 29.9, re, im);
    EXPECT_NEAR(re[0], -29.9, 1e-9);
    EXPECT_EQ(im[0], 0.0);
    EXPECT_NEAR(re[1], 0, 1e-9);
    EXPECT_NEAR(im[1], 1, 1e-9);
    EXPECT_NEAR(im[2], -1, 1e-9);
}

TEST(PolynomialRoots, QuarticWithRealRootsGivesRealEigenvalues)
{
    // (x^2 - 1)(x^2 - 4) = x^4 - 5x^2 + 4
    const Roots r = rootsOf(makePolynomial({4, 0, -5, 0, 1}));
    ASSERT_EQ(r.found, 4);
    std::vector<double> reals;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r.im[k], 0.0);
        reals.push_back(r.re[k]);
    }
    // Sorting keeps the check independent of the order in which the eigenvalue search finds the
    // roots.
    std::sort(reals.begin(), reals.end());
    const double expected[] = {-2, -1, 1, 2};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(reals[k], expected[k], 1e-12);
}

TEST(PolynomialRoots, ComplexPairsOfTheEigenvalueSearchAreAdjacentPositiveFirst)
{
    // (s^2 + 1)(s^2 + 2s + 5)(s + 3): roots +-i, -1 +- 2i, -3
    Polynomial a = makePolynomial({1, 0, 1});
    Polynomial b = makePolynomial({5, 2, 1});
    Polynomial c = makePolynomial({3, 1});
    Polynomial ab{}, p{};
    // The counts grow to 3 + 3 - 1 = 5 and then 5 + 2 - 1 = 6, which is degree 5.
    ab.product(a, b);
    p.product(ab, c);
    const Roots r = rootsOf(p);
    ASSERT_EQ(r.found, 5);
    int pairs = 0;
    for (int k = 0; k < 5; ++k) {
        // A root with a clear imaginary part must be the positive half, with its conjugate next;
        // the extra ++k then skips that partner. The real root -3 is passed over wherever it
        // stands.
        if (std::fabs(r.im[k]) > 1e-9) {
            ASSERT_LT(k + 1, 5);
            EXPECT_GT(r.im[k], 0.0);
            EXPECT_NEAR(r.im[k + 1], -r.im[k], 1e-12);
            EXPECT_NEAR(r.re[k + 1], r.re[k], 1e-12);
            ++pairs;
            ++k;
        }
    }
    EXPECT_EQ(pairs, 2);
}

TEST(PolynomialRoots, DegenerateInputsAreAnsweredWithoutDividingByZero)
{
    // A zero highest coefficient: the roots of the lower degree, and the
    // smaller number tells the caller.
    Roots r = rootsOf(makePolynomial({-3, 2, 1, 0}));
    ASSERT_EQ(r.found, 2);
    EXPECT_NEAR(r.re[0], 1, 1e-15);
    EXPECT_NEAR(r.re[1], -3, 1e-15);
    EXPECT_EQ(r.re[2], 12345.0);

    r = rootsOf(makePolynomial({0, 0, 0, 0, 0}));
    // No roots is a valid answer for the zero polynomial, unlike the -1 below for input that is
    // refused.
    EXPECT_EQ(r.found, 0);
    EXPECT_EQ(r.re[0], 12345.0);

    EXPECT_EQ(rootsOf(makePolynomial({1, std::numeric_limits<float>::infinity(), 1})).found, -1);
    EXPECT_EQ(rootsOf(makePolynomial({1, 2, std::nanf("")})).found, -1);

    Polynomial badCount = makePolynomial({1, 2});
    badCount.count = 9;
    EXPECT_EQ(rootsOf(badCount).found, -1);
    badCount.count = 0;
    EXPECT_EQ(rootsOf(badCount).found, -1);
}

// Random polynomials of degree 2 to 7 against numpy.roots, compared as sets.
TEST(PolynomialRoots, AgreeWithNumpyOnRandomPolynomials)
{
    const std::string dir = brastel::test::makeTempDir("roots");
    const std::string input = dir + "/polynomials.txt";
    std::mt19937 random(20261212);
    std::uniform_real_distribution<float> coefficient(-2.0f, 2.0f);
    // At least 0.5 in size, so a leading coefficient near zero cannot lower the degree.
    std::uniform_real_distribution<float> leading(0.5f, 2.0f);
    std::vector<Polynomial> polynomials;
    std::ostringstream text;
    // Nine significant digits carry a float through text unchanged, so numpy works on the same
    // polynomial.
    text.precision(9);
    for (int degree = 2; degree <= 7; ++degree) {
        for (int n = 0; n < 12; ++n) {
            Polynomial p{};
            p.count = degree + 1;
            for (int k = 0; k < degree; ++k)
                p.coefficients[k] = coefficient(random);
            p.coefficients[degree] = (n % 2 ? -1.0f : 1.0f) * leading(random);
            polynomials.push_back(p);
            for (int k = 0; k <= degree; ++k)
                text << p.coefficients[k] << (k == degree ? "\n" : " ");
        }
    }
    ASSERT_TRUE(brastel::test::writeFileBytes(input, text.str()));
    std::string output;
    const std::string command = brastel::test::systemPython() + " " +
        brastel::test::sourcePath("tools/fixtures/polynomial_roots.py") + " " + input;
    ASSERT_EQ(brastel::test::runCommand(command, &output), 0) << output;

    std::istringstream lines(output);
    std::string line;
    size_t index = 0;
    // Line n of the output belongs to polynomial n and holds its roots as pairs of real and
    // imaginary part.
    while (std::getline(lines, line)) {
        ASSERT_LT(index, polynomials.size());
        const Polynomial& p = polynomials[index];
        const int degree = p.count - 1;
        SCOPED_TRACE("polynomial " + std::to_string(index) + " of degree " + std::to_string(degree));
        std::istringstream values(line);
        std::vector<std::complex<double>> reference;
        double x, y;
        while (values >> x >> y)
            reference.emplace_back(x, y);
        ASSERT_EQ(static_cast<int>(reference.size()), degree);

        const Roots r = rootsOf(p);
        ASSERT_EQ(r.found, degree);
        // The cubic's Newton stage stops at a residual of 0.01 and takes one
        // more step, so its roots are less exact than the others.
        const double tolerance = degree == 3 ? 2e-4 : 1e-6;
        // A reference root can be matched once, to the nearest root still open; otherwise a root
        // found twice could hide a missed one.
        std::vector<bool> used(reference.size(), false);
        for (int k = 0; k < degree; ++k) {
            const std::complex<double> root(r.re[k], r.im[k]);
            int best = -1;
            for (size_t j = 0; j < reference.size(); ++j)
                if (!used[j] && (best < 0 || std::abs(reference[j] - root) < std::abs(reference[best] - root)))
                    best = static_cast<int>(j);
            ASSERT_GE(best, 0);
            used[best] = true;
            // The allowance grows with the root: at degree 4 a root of size 3 may be off by 4e-6.
            EXPECT_NEAR(std::abs(reference[best] - root), 0.0, tolerance * (1.0 + std::abs(root)))
                << "root " << root << " against " << reference[best];
        }
        ++index;
    }
    // All 72 polynomials (12 for each of 6 degrees) need an answer; without this a short output
    // would pass.
    EXPECT_EQ(index, polynomials.size());
}
