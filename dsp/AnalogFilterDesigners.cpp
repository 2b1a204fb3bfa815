/*
 * Turns factored analog transfer functions into two cascaded sections. Each designer first checks
 * the degrees, then gathers the roots of both factors of a side in one list, in double precision,
 * and splits that list into quadratics and at most one linear factor. The leading coefficients
 * become a gain that is placed in one section. All coefficients are worked out and tested before
 * the setAnalog calls at the end, so a failure on the way leaves both sections untouched.
 */
#include "AnalogFilterDesigners.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// An absolute limit, not scaled by the size of the root: a pair at -1 ± 5e-7i counts as two real
// roots. Both members of a conjugate pair get the same answer because the magnitude is tested.
constexpr double kDesignerComplexLimit = 1e-6;

// Roots of up to two factors, first factor's roots first.
struct DesignerRootList {
    // The designers check the degree sum (at most 4) before they append, so 16 entries are enough.
    double re[16];
    double im[16];
    int n = 0;

    bool isComplex(int k) const { return std::fabs(im[k]) > kDesignerComplexLimit; }

    void remove(int k)
    {
        // Closes the gap without reordering, which keeps conjugate roots next to each other for
        // designerTakeQuadratic.
        for (int j = k; j + 1 < n; ++j) {
            re[j] = re[j + 1];
            im[j] = im[j + 1];
        }
        --n;
    }

    // Appends the roots of p; false when the search fails.
    bool append(const Polynomial& p)
    {
        const int degree = p.effectiveDegree();
        // A constant has no roots, so the constant-1 factors of the single-polynomial designers
        // add nothing and need no root search.
        if (degree == 0)
            return true;
        // Written behind the roots already held. n moves on only after a complete search, so a
        // failed one leaves the count as it was.
        const int found = p.findRoots(re + n, im + n);
        if (found != degree)
            return false;
        n += found;
        return true;
    }

    // Stable exchange sort by ascending real part.
    void sortByRealPart()
    {
        // Each pass carries the largest remaining real part to the end, hence the shrinking inner
        // range. The strict comparison never swaps equal real parts; with >= conjugates could
        // change places.
        for (int pass = 0; pass + 1 < n; ++pass)
            for (int k = 0; k + 1 < n - pass; ++k)
                if (re[k] > re[k + 1]) {
                    std::swap(re[k], re[k + 1]);
                    std::swap(im[k], im[k + 1]);
                }
    }
};

struct DesignerQuadratic {
    float c1; // s^2 + c1 s + c0
    float c0;
};

// The quadratic of a complex root and its conjugate.
DesignerQuadratic designerPairQuadratic(double re, double im)
{
    const float realPart = static_cast<float>(re);
    // Expands (s - r)(s - conj r). The root -1 + 2i gives c1 = 2 and c0 = 1 + 4 = 5, that is s^2 +
    // 2s + 5. The sign of the imaginary part doesn't matter.
    return {-2.0f * realPart, static_cast<float>(re * re + im * im)};
}

// Expands (s - r0)(s - r1): the roots -1 and -3 give s^2 + 4s + 3.
DesignerQuadratic designerRealQuadratic(double r0, double r1)
{
    return {static_cast<float>(-(r0 + r1)), static_cast<float>(r0 * r1)};
}

// Takes a quadratic factor from the front of the list: a leading complex root
// with its conjugate, or a leading real root with the first later real root.
// False when a real root has no real partner (the list is then unchanged).
bool designerTakeQuadratic(DesignerRootList& roots, DesignerQuadratic& q)
{
    if (roots.n < 2)
        return false;
    if (roots.isComplex(0)) {
        q = designerPairQuadratic(roots.re[0], roots.im[0]);
        // The second call removes the conjugate, which has moved to the front. This relies on the
        // root search delivering conjugates side by side.
        roots.remove(0);
        roots.remove(0);
        return true;
    }
    // Complex roots in between are stepped over. From -1, -2 ± 3i, -4 the real roots -1 and -4 are
    // taken, and the complex pair is left for the next call.
    for (int k = 1; k < roots.n; ++k) {
        if (!roots.isComplex(k)) {
            q = designerRealQuadratic(roots.re[0], roots.re[k]);
            // The later index goes first; removing root 0 first would shift root k to k - 1.
            roots.remove(k);
            roots.remove(0);
            return true;
        }
    }
    return false;
}

// Three roots: the first complex one of roots 0..2 with its successor forms
// the quadratic and the real root is the remaining one; with three real roots
// the real root is root 0 and the quadratic comes from roots 1 and 2.
bool designerSplitThree(const DesignerRootList& roots, DesignerQuadratic& q, double& real)
{
    if (roots.n != 3)
        return false;
    // A conjugate pair among three roots starts at 0 or 1, so two tests are enough. For -5, -1 ±
    // 2i the second one matches: the quadratic is s^2 + 2s + 5 and the real root is -5.
    if (roots.isComplex(0)) {
        q = designerPairQuadratic(roots.re[0], roots.im[0]);
        real = roots.re[2];
    } else if (roots.isComplex(1)) {
        q = designerPairQuadratic(roots.re[1], roots.im[1]);
        real = roots.re[0];
    } else {
        q = designerRealQuadratic(roots.re[1], roots.re[2]);
        real = roots.re[0];
    }
    return true;
}

// The product of this value for two factors is the leading coefficient of their product
// polynomial.
float designerHighest(const Polynomial& p)
{
    return p.coefficients[p.effectiveDegree()];
}

// Roots are found in double and narrowed to float, and gains are divided, so a coefficient can end
// up infinite or NaN. This is the last gate before the sections are set.
bool designerAllFinite(std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Common body of the three fourth-order designers. Once the degree check has passed, the four
// polynomials are modified even if a later step answers false.
bool designerFourthOrder(Biquad& first, Biquad& second, Polynomial& numA, Polynomial& numB,
                         Polynomial& denA, Polynomial& denB, bool sorted)
{
    const int nz = numA.effectiveDegree() + numB.effectiveDegree();
    const int np = denA.effectiveDegree() + denB.effectiveDegree();
    if (nz < 0 || nz > 4 || np != 4)
        return false;
    // The zero top coefficients carry no value; dropping them lets the
    // highest one be divided out.
    numA.trim();
    numB.trim();
    denA.trim();
    denB.trim();
    const float gNA = numA.makeMonic();
    const float gDA = denA.makeMonic();
    const float gNB = numB.makeMonic();
    const float gDB = denB.makeMonic();
    // Ratio of the leading coefficients: tops of 6 and 1 over 2 and 1 give g = 3. From here on the
    // roots alone describe the polynomials.
    const float g = (gNA / gDA) * (gNB / gDB);

    DesignerRootList zeros;
    DesignerRootList poles;
    if (!zeros.append(numA) || !zeros.append(numB) || !poles.append(denA) || !poles.append(denB))
        return false;
    // Sorting changes which real roots share a section. Poles -1, -5, -2, -4 pair as (-1, -5) and
    // (-2, -4) unsorted, but as (-5, -4) and (-2, -1) sorted.
    if (sorted) {
        if (zeros.n >= 2)
            zeros.sortByRealPart();
        poles.sortByRealPart();
    }

    // First numerator factor, highest power first.
    float n1[3];
    // The first section takes as many zeros as it can, up to two, and the second gets what is
    // left. Three zeros therefore split into a quadratic and a linear factor.
    if (zeros.n == 0) {
        n1[0] = 0.0f; n1[1] = 0.0f; n1[2] = 1.0f;
    } else if (zeros.n == 1) {
        n1[0] = 0.0f; n1[1] = 1.0f; n1[2] = static_cast<float>(-zeros.re[0]);
        zeros.remove(0);
    } else {
        DesignerQuadratic m;
        // With three zeros, a real one in front of a complex pair has no partner and ends the
        // design here.
        if (!designerTakeQuadratic(zeros, m))
            return false;
        n1[0] = 1.0f; n1[1] = m.c1; n1[2] = m.c0;
    }
    DesignerQuadratic q;
    if (!designerTakeQuadratic(poles, q))
        return false;
    const float d1[3] = {1.0f, q.c1, q.c0};

    float n2[3];
    // Only this numerator carries g. With g = 3 and one zero left at -2 it becomes 3s + 6.
    if (zeros.n == 0) {
        n2[0] = 0.0f; n2[1] = 0.0f; n2[2] = g;
    } else if (zeros.n == 1) {
        n2[0] = 0.0f; n2[1] = g; n2[2] = static_cast<float>(-zeros.re[0] * g);
    } else {
        DesignerQuadratic m;
        if (!designerTakeQuadratic(zeros, m))
            return false;
        n2[0] = g; n2[1] = g * m.c1; n2[2] = g * m.c0;
    }
    DesignerQuadratic q2;
    if (!designerTakeQuadratic(poles, q2))
        return false;
    const float d2[3] = {1.0f, q2.c1, q2.c0};

    if (!designerAllFinite({n1[0], n1[1], n1[2], d1[1], d1[2], n2[0], n2[1], n2[2], d2[1], d2[2]}))
        return false;
    first.setAnalog(n1[0], n1[1], n1[2], d1[0], d1[1], d1[2]);
    second.setAnalog(n2[0], n2[1], n2[2], d2[0], d2[1], d2[2]);
    return true;
}

} // namespace

bool designThirdOrderCascade(Biquad& biquad, FirstOrder& firstOrder,
                             const Polynomial& numA, const Polynomial& numB,
                             const Polynomial& denA, const Polynomial& denB)
{
    const int nz = numA.effectiveDegree() + numB.effectiveDegree();
    const int np = denA.effectiveDegree() + denB.effectiveDegree();
    if (nz < 0 || nz > 3 || np != 3)
        return false;
    // The polynomials are const here, so their gain is not divided out: kN goes to the biquad's
    // numerator and kD to its denominator.
    const float kN = designerHighest(numA) * designerHighest(numB);
    const float kD = designerHighest(denA) * designerHighest(denB);

    DesignerRootList zeros;
    DesignerRootList poles;
    if (!zeros.append(numA) || !zeros.append(numB) || !poles.append(denA) || !poles.append(denB))
        return false;

    DesignerQuadratic q;
    double realPole = 0.0;
    if (!designerSplitThree(poles, q, realPole))
        return false;
    const float pr = static_cast<float>(realPole);
    const float negPr = -pr;

    float num[3];
    float slope = 0.0f;
    // With slope 0 the first-order section is negPr / (s + negPr), which has gain 1 at s = 0.
    // Cases 0 and 2 divide kN by negPr to make up for it: kN = 6 and a pole at -2 give 3 times 2 /
    // (s + 2), again 6 / (s + 2).
    float constant = negPr;
    switch (nz) {
    case 0:
        num[0] = 0.0f; num[1] = 0.0f; num[2] = kN / negPr;
        break;
    case 1:
        num[0] = 0.0f; num[1] = 0.0f; num[2] = kN;
        slope = 1.0f;
        constant = static_cast<float>(-zeros.re[0]);
        break;
    case 2: {
        // Both roots belong together here, so a complex root 0 implies that root 1 is its
        // conjugate.
        const DesignerQuadratic m = zeros.isComplex(0)
            ? designerPairQuadratic(zeros.re[0], zeros.im[0])
            : designerRealQuadratic(zeros.re[0], zeros.re[1]);
        const float g = kN / negPr;
        num[0] = g; num[1] = g * m.c1; num[2] = g * m.c0;
        break;
    }
    default: {
        DesignerQuadratic m;
        double realZero = 0.0;
        if (!designerSplitThree(zeros, m, realZero))
            return false;
        num[0] = kN; num[1] = kN * m.c1; num[2] = kN * m.c0;
        slope = 1.0f;
        constant = static_cast<float>(-realZero);
        break;
    }
    }
    const float den[3] = {kD, kD * q.c1, kD * q.c0};
    // A pole at s = 0 or a non-finite root would divide by zero below.
    if (pr == 0.0f || !designerAllFinite({num[0], num[1], num[2], den[0], den[1], den[2], slope, constant, pr}))
        return false;
    biquad.setAnalog(num[0], num[1], num[2], den[0], den[1], den[2]);
    // Sets (slope s + constant) / (s - pr). Its leading denominator coefficient is 1 because kD
    // already sits in the biquad.
    firstOrder.setAnalog(slope, constant, 1.0f, negPr);
    return true;
}

bool designThirdOrder(Biquad& biquad, FirstOrder& firstOrder,
                      const Polynomial& numerator, const Polynomial& denominator)
{
    // Degree 0 and value 1: it changes neither the degree sums nor the leading coefficients. One
    // object can serve both sides because the cascade takes const references.
    Polynomial one{};
    one.coefficients[0] = 1.0f;
    one.count = 1;
    return designThirdOrderCascade(biquad, firstOrder, numerator, one, denominator, one);
}

bool designFourthOrderCascade(Biquad& first, Biquad& second,
                              Polynomial& numA, Polynomial& numB,
                              Polynomial& denA, Polynomial& denB)
{
    return designerFourthOrder(first, second, numA, numB, denA, denB, false);
}

bool designFourthOrder(Biquad& first, Biquad& second,
                       Polynomial& numerator, Polynomial& denominator)
{
    Polynomial oneN{};
    oneN.coefficients[0] = 1.0f;
    oneN.count = 1;
    // A copy of its own, since the shared body trims and rescales all four polynomials in place.
    Polynomial oneD = oneN;
    return designerFourthOrder(first, second, numerator, oneN, denominator, oneD, false);
}

bool designFourthOrderCascadeSorted(Biquad& first, Biquad& second,
                                    Polynomial& numA, Polynomial& numB,
                                    Polynomial& denA, Polynomial& denB)
{
    return designerFourthOrder(first, second, numA, numB, denA, denB, true);
}
