#include "ToneStackVariants.h"

#include "AnalogFilterDesigners.h"
#include "Polynomial.h"
#include "ToneStack.h"

#include <cmath>

namespace {

// The tone stack's transfer function with its load RL kept apart:
//   H(s) = s RL n(s) / (Da(s) + RL Db(s)),
// every coefficient being linear in RL. Another load impedance Z at W then
// gives s Z n(s) / (Da(s) + Z Db(s)).
struct ToneStackLoadSplit {
    float n[3];
    float da[4];
    float db[4];
};

ToneStackLoadSplit toneStackSplitAtLoad(float Rs, float Rt1, float C1, float R4, float Rt2,
                                        float C2, float Rb, float C3, float Rm)
{
    const float S0 = Rt2 + Rb + Rm;
    const float bassAndMid = Rb + Rm;
    const float trebleLegs = Rt1 + Rt2;
    ToneStackLoadSplit t;
    t.n[0] = C1 * S0 + C2 * bassAndMid + C3 * Rm;
    t.n[1] = C1 * C2 * (R4 * S0 + trebleLegs * bassAndMid)
           + C1 * C3 * (R4 * S0 + Rm * (Rt1 + Rt2 + Rb))
           + C2 * C3 * Rb * Rm;
    t.n[2] = C1 * C2 * C3 * Rb * (R4 * (Rt2 + Rm) + Rm * trebleLegs);

    t.da[0] = S0;
    t.da[1] = C1 * (Rs + Rt1) * S0
            + C2 * ((R4 + Rs) * S0 + bassAndMid * Rt2)
            + C3 * ((R4 + Rs) * S0 + Rm * (Rt2 + Rb));
    t.da[2] = C1 * C2 * (R4 * (Rs + Rt1) * S0 + trebleLegs * Rs * bassAndMid
                         + Rt1 * Rt2 * (Rb + Rm + Rs))
            + C1 * C3 * (R4 * (Rs + Rt1) * S0 + Rs * (Rt1 * (Rb + Rm + Rt2) + Rm * (Rb + Rt2))
                         + Rm * Rt1 * (Rb + Rt2))
            + C2 * C3 * Rb * ((R4 + Rs) * (Rt2 + Rm) + Rm * Rt2);
    t.da[3] = C1 * C2 * C3 * Rb * (R4 * (Rm + Rt2) * (Rs + Rt1) + trebleLegs * Rm * Rs
                                   + Rt1 * Rt2 * (Rm + Rs));

    t.db[0] = 1.0f;
    t.db[1] = C1 * (Rs + Rt1 + S0) + C2 * (R4 + Rs + bassAndMid) + C3 * (R4 + Rs + Rm);
    t.db[2] = C1 * C2 * (R4 * (Rs + Rt1 + S0) + trebleLegs * (Rb + Rm + Rs))
            + C1 * C3 * (R4 * (Rs + Rt1 + S0) + (Rs + Rm) * (Rb + Rt1 + Rt2))
            + C2 * C3 * Rb * (R4 + Rs + Rm);
    t.db[3] = C1 * C2 * C3 * Rb * (R4 * (Rm + Rs + Rt1 + Rt2) + trebleLegs * (Rm + Rs));
    return t;
}

// out = a * (b0 + b1 s), with a of degree 3 (four coefficients): five out.
void toneStackTimesLinear(const float a[4], float b0, float b1, float out[5])
{
    for (int k = 0; k < 5; ++k) {
        const float low = k < 4 ? a[k] * b0 : 0.0f;
        const float high = k > 0 ? a[k - 1] * b1 : 0.0f;
        out[k] = low + high;
    }
}

// Hands s n(s) ... as the fourth-order numerator record (explicit zero
// constant term) and the denominator record to the sorted designer.
bool toneStackDesignFourthOrder(Biquad& first, Biquad& second, const float num[5],
                                const float den[5])
{
    Polynomial numerator{};
    Polynomial denominator{};
    for (int k = 0; k < 5; ++k) {
        numerator.coefficients[k] = num[k];
        denominator.coefficients[k] = den[k];
    }
    numerator.count = 5;
    denominator.count = 5;
    numerator.trim();
    denominator.trim();
    Polynomial oneN{};
    oneN.coefficients[0] = 1.0f;
    oneN.count = 1;
    Polynomial oneD = oneN;
    return designFourthOrderCascadeSorted(first, second, numerator, oneN, denominator, oneD);
}

double toneStackCubicAt(const float c[4], double x)
{
    return ((static_cast<double>(c[3]) * x + c[2]) * x + c[1]) * x + c[0];
}

// Bilinear (alpha s + beta) / (gamma s + delta) at K = 2 fs; false when the
// result would divide by zero.
bool toneStackBilinear(FirstOrder& section, double alpha, double beta, double gamma, double delta)
{
    const double K = 2.0 * static_cast<double>(section.sampleRate);
    const double norm = gamma * K + delta;
    if (norm == 0.0 || !std::isfinite(norm))
        return false;
    const double b0 = (alpha * K + beta) / norm;
    const double b1 = (beta - alpha * K) / norm;
    const double a1 = (gamma * K - delta) / norm;
    if (!std::isfinite(b0) || !std::isfinite(b1) || !std::isfinite(a1))
        return false;
    section.b0 = static_cast<float>(b0);
    section.b1 = static_cast<float>(b1);
    section.a1 = static_cast<float>(a1);
    return true;
}

void toneStackFlat(FirstOrder& section)
{
    section.b0 = 1.0f;
    section.b1 = 0.0f;
    section.a1 = 0.0f;
}

} // namespace

float findCubicRootBisect(const float cubic[4], float lo, float hi)
{
    const float notFound = 1000.0f;
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return notFound;
    double pLo = toneStackCubicAt(cubic, lo);
    double pHi = toneStackCubicAt(cubic, hi);
    if (!std::isfinite(pLo) || !std::isfinite(pHi) || pLo * pHi > 0.0)
        return notFound;
    float mid = (lo + hi) * 0.5f;
    while (hi - lo > 0.1f) {
        // Far from 0 the floats may be spaced wider than 0.1: stop when the
        // interval no longer shrinks.
        if (mid <= lo || mid >= hi)
            break;
        const double pMid = toneStackCubicAt(cubic, mid);
        if (pLo * pMid < 0.0) {
            hi = mid;
            pHi = pMid;
        } else if (pHi * pMid < 0.0) {
            lo = mid;
            pLo = pMid;
        } else {
            break; // p(mid) is zero
        }
        mid = (lo + hi) * 0.5f;
    }
    return mid;
}

bool deflateCubic(float cubic[4], float r)
{
    if (r == 0.0f)
        return false;
    cubic[0] = -cubic[0] / r;
    cubic[1] = cubic[3] * r + cubic[2];
    cubic[2] = cubic[3];
    return true;
}

bool designToneStackSplit(Biquad& biquad, FirstOrder& firstOrder,
                          float Rs, float Rt1, float C1, float R4, float Rt2, float C2,
                          float Rb, float C3, float Rm, float RL, float rootBound)
{
    const ToneStackCoefficients c = toneStackCoefficients(Rs, Rt1, C1, R4, Rt2, C2, Rb, C3, Rm, RL);
    // 1000 is no pole of the network: a search that finds no sign change
    // would give an unstable section.
    const float r = findCubicRootBisect(c.d, -rootBound, 0.0f);
    if (r == 1000.0f || r == 0.0f || c.d[3] == 0.0f)
        return false;
    const float q2 = c.d[3];
    const float q1 = c.d[2] + c.d[3] * r;
    const float q0 = -c.d[0] / r;

    const double K = 2.0 * static_cast<double>(firstOrder.sampleRate);
    const double rr = r;
    const double norm = K - rr;
    if (norm == 0.0 || !std::isfinite(q1) || !std::isfinite(q0))
        return false;
    firstOrder.b0 = static_cast<float>(K / norm);
    firstOrder.b1 = static_cast<float>(-K / norm);
    firstOrder.a1 = static_cast<float>((K + rr) / norm);
    biquad.setAnalog(c.n[2], c.n[1], c.n[0], q2, q1, q0);
    return true;
}

void designToneStackSecondOrder(Biquad& biquad,
                                float Rs, float Rt1, float C1, float R4, float Rt2, float /*C2*/,
                                float Rb, float C3, float Rm, float RL)
{
    const float S = Rt2 + Rb + Rm + RL;
    const float P = (Rs + Rt1) * S + RL * (Rt2 + Rb + Rm);
    const float trebleLegs = Rt1 + Rt2;
    const float n2 = RL * C1 * C3 * Rb * (R4 * (Rt2 + Rm) + Rm * trebleLegs);
    const float n1 = RL * (C1 * (R4 * (Rt2 + Rb + Rm) + trebleLegs * (Rb + Rm)) + C3 * Rb * Rm);
    const float n0 = RL * (Rb + Rm);
    const float d2 = C1 * C3 * Rb * (R4 * (RL * (Rm + Rs + Rt1 + Rt2) + (Rm + Rt2) * (Rs + Rt1))
                                     + trebleLegs * (RL * (Rm + Rs) + Rm * Rs)
                                     + Rt1 * Rt2 * (Rm + Rs));
    const float d1 = C1 * (R4 * P + trebleLegs * (RL * (Rb + Rm + Rs) + Rs * (Rb + Rm))
                           + Rt1 * Rt2 * (Rb + Rm + Rs))
                   + C3 * Rb * ((R4 + Rs) * (Rt2 + Rm + RL) + Rm * (Rt2 + RL));
    const float d0 = (R4 + Rs) * S + (Rb + Rm) * (Rt2 + RL);
    biquad.setAnalog(n2, n1, n0, d2, d1, d0);
}

bool designToneStackWithDivider(Biquad& first, Biquad& second,
                                float Rs, float Rt1, float C1, float R4, float Rt2, float C2,
                                float Rb, float C3, float Rm, float Ru, float Rd, float Cb,
                                float RL, float& attenuation)
{
    const ToneStackLoadSplit t = toneStackSplitAtLoad(Rs, Rt1, C1, R4, Rt2, C2, Rb, C3, Rm);
    const float Rp = Rd * RL / (Rd + RL);
    const float tau = Cb * Ru;
    // The load at W is Ru || Cb in series with Rp; with q = 1 + s Cb Ru,
    // H = s n Rp q / (Da q + (Ru + Rp q) Db). The numerator is scaled by
    // K = (Ru + Rd) / Rp, which leaves s n (Ru + Rd) q.
    float daq[5], dbq[5], num[5], den[5];
    toneStackTimesLinear(t.da, 1.0f, tau, daq);
    toneStackTimesLinear(t.db, Ru + Rp, Rp * tau, dbq);
    const float nScale = Ru + Rd;
    const float sn[4] = {0.0f, t.n[0] * nScale, t.n[1] * nScale, t.n[2] * nScale};
    toneStackTimesLinear(sn, 1.0f, tau, num);
    for (int k = 0; k < 5; ++k)
        den[k] = daq[k] + dbq[k];
    if (!toneStackDesignFourthOrder(first, second, num, den))
        return false;
    attenuation = Rp / (Ru + Rd);
    return true;
}

bool designToneStackWithShunt(Biquad& first, Biquad& second,
                              float Rs, float Rt1, float C1, float R4, float Rt2, float C2,
                              float Rb, float C3, float Rm, float Rc, float Cs, float Rsh,
                              float RL)
{
    const ToneStackLoadSplit t = toneStackSplitAtLoad(Rs, Rt1, C1, R4, Rt2, C2, Rb, C3, Rm);
    // Y sees RL || (Rsh + 1/(s Cs)) = p / q with p = RL (1 + s Cs Rsh) and
    // q = 1 + s Cs (Rsh + RL); W sees Rc + p / q. Then
    // H = s n p / (Da q + (Rc q + p) Db).
    const float p0 = RL;
    const float p1 = RL * Cs * Rsh;
    const float q1 = Cs * (Rsh + RL);
    float daq[5], dbz[5], num[5], den[5];
    toneStackTimesLinear(t.da, 1.0f, q1, daq);
    toneStackTimesLinear(t.db, Rc + p0, Rc * q1 + p1, dbz);
    const float sn[4] = {0.0f, t.n[0], t.n[1], t.n[2]};
    toneStackTimesLinear(sn, p0, p1, num);
    for (int k = 0; k < 5; ++k)
        den[k] = daq[k] + dbz[k];
    return toneStackDesignFourthOrder(first, second, num, den);
}

bool designToneStackWithMidCapacitor(Biquad& first, Biquad& second,
                                     float Rs, float Rt1, float C1, float R4, float Rt2,
                                     float C2, float Rb, float C3, float Rm, float Cm, float RL)
{
    // Every coefficient is linear in Rm: c = c|Rm=0 + Rm c'. Replacing Rm by
    // Rm / (1 + s Cm Rm) and multiplying through gives c + s Cm Rm c|Rm=0.
    const ToneStackCoefficients full = toneStackCoefficients(Rs, Rt1, C1, R4, Rt2, C2, Rb, C3, Rm, RL);
    const ToneStackCoefficients open = toneStackCoefficients(Rs, Rt1, C1, R4, Rt2, C2, Rb, C3, 0.0f, RL);
    const float tau = Cm * Rm;
    const float sn[4] = {0.0f, full.n[0], full.n[1], full.n[2]};
    const float snOpen[4] = {0.0f, open.n[0], open.n[1], open.n[2]};
    float num[5], den[5];
    for (int k = 0; k < 5; ++k) {
        num[k] = (k < 4 ? sn[k] : 0.0f) + (k > 0 ? tau * snOpen[k - 1] : 0.0f);
        den[k] = (k < 4 ? full.d[k] : 0.0f) + (k > 0 ? tau * open.d[k - 1] : 0.0f);
    }
    return toneStackDesignFourthOrder(first, second, num, den);
}

void designFirstOrderPair(FirstOrder& first, FirstOrder& second,
                          float a, float b, float c, float d, float e, float f)
{
    if (d == 0.0f) {
        toneStackFlat(first);
        if (a != 0.0f || !toneStackBilinear(second, b, c, e, f))
            toneStackFlat(second);
        return;
    }
    const double dd = d;
    const double delta = std::fmax(0.0, static_cast<double>(e) * e - 4.0 * dd * f);
    const double p1 = (e + std::sqrt(delta)) / (2.0 * dd);
    const double p2 = (e - std::sqrt(delta)) / (2.0 * dd);
    bool ok;
    if (a != 0.0f) {
        const double da = a;
        const double deltaN = std::fmax(0.0, static_cast<double>(b) * b - 4.0 * da * c);
        const double z1 = (b + std::sqrt(deltaN)) / (2.0 * da);
        const double z2 = (b - std::sqrt(deltaN)) / (2.0 * da);
        ok = toneStackBilinear(first, da, da * z1, dd, dd * p1)
          && toneStackBilinear(second, 1.0, z2, 1.0, p2);
    } else {
        ok = toneStackBilinear(first, b, c, dd, dd * p1)
          && toneStackBilinear(second, 0.0, 1.0, 1.0, p2);
    }
    if (!ok) {
        toneStackFlat(first);
        toneStackFlat(second);
    }
}
