/*
 * Designs and runs second-order recursive filter sections in single and double precision.
 * Designers such as setLowpass state an analog transfer function in s, map it to z at the
 * section's sample rate and store five coefficients; the Nyquist-matched peak works out its
 * coefficients in z directly. The runners then filter 32 samples per call and carry x1, x2, y1 and
 * y2 over to the next call. The sample rate has to be set before such a designer runs, because the
 * coefficients fit only that rate. Designers leave the four states alone, so a redesign between
 * blocks keeps the filter's history.
 */
#include "Biquad.h"

#include "FilterState.h"
#include "FirstOrder.h"

#include <cmath>

namespace {

constexpr double kBiquadTwoPi = 6.2831855;
constexpr double kBiquadPi = 3.1415927;

struct BiquadCoefficients {
    double b0, b1, b2, a1, a2;
};

// Bilinear transform s = K (1 - z^-1) / (1 + z^-1), K = 2 fs, of
// (N2 s^2 + N1 s + N0) / (D2 s^2 + D1 s + D0); feedback stored with the added sign.
BiquadCoefficients bilinearSecondOrder(double fs, double N2, double N1, double N0,
                                       double D2, double D1, double D0)
{
    const double K = 2.0 * fs;
    const double K2 = K * K;
    // There is no prewarping: DC keeps its place with gain N0 / D0, infinity moves to Nyquist with
    // gain N2 / D2, and frequencies between them land lower. At fs = 44100 an analog 10000 Hz ends
    // up near 8690 Hz. D divides every coefficient and must not be 0.
    const double D = D2 * K2 + D1 * K + D0;
    BiquadCoefficients c;
    c.b0 = (N2 * K2 + N1 * K + N0) / D;
    c.b1 = 2.0 * (N0 - N2 * K2) / D;
    c.b2 = (N2 * K2 - N1 * K + N0) / D;
    c.a1 = 2.0 * (D2 * K2 - D0) / D;
    c.a2 = -(D2 * K2 - D1 * K + D0) / D;
    return c;
}

void storeBiquad(Biquad& q, const BiquadCoefficients& c)
{
    q.b0 = static_cast<float>(c.b0);
    q.b1 = static_cast<float>(c.b1);
    q.b2 = static_cast<float>(c.b2);
    q.a1 = static_cast<float>(c.a1);
    q.a2 = static_cast<float>(c.a2);
}

void storeAnalog(Biquad& q, double N2, double N1, double N0, double D2, double D1, double D0)
{
    storeBiquad(q, bilinearSecondOrder(q.sampleRate, N2, N1, N0, D2, D1, D0));
}

// The product of two first-order sections (b0 + b1 z^-1)/(1 - a1 z^-1).
BiquadCoefficients multiplyFirstOrders(double b0A, double b1A, double a1A,
                                       double b0B, double b1B, double a1B)
{
    BiquadCoefficients c;
    c.b0 = b0A * b0B;
    c.b1 = b0A * b1B + b1A * b0B;
    c.b2 = b1A * b1B;
    c.a1 = a1A + a1B;
    // The product of the denominators has + a1A a1B at z^-2, which turns negative when stored with
    // the added sign. Poles at 0.5 and 0.25 give a1 = 0.75 and a2 = -0.125.
    c.a2 = -a1A * a1B;
    return c;
}

// Plain bilinear first-order section; the identity when D1 is 0.
void bilinearFirstOrder(double fs, double N1, double N0, double D1, double D0,
                        double& b0, double& b1, double& a1)
{
    // A factor without an s term in its denominator drops out of a product of two, whatever N1 and
    // N0 hold.
    if (D1 == 0.0) {
        b0 = 1.0;
        b1 = 0.0;
        a1 = 0.0;
        return;
    }
    const double K = 2.0 * fs;
    const double den = D1 * K + D0;
    b0 = (N1 * K + N0) / den;
    b1 = (N0 - N1 * K) / den;
    a1 = (D1 * K - D0) / den;
}

// Evaluates numerator and denominator on the unit circle at omega radians per sample and returns a
// linear gain, not dB. The denominator is 1 - a1 z^-1 - a2 z^-2 because the feedback is stored for
// adding.
float biquadMagnitude(float b0, float b1, float b2, float a1, float a2, float omega)
{
    const float c1 = std::cos(omega), s1 = std::sin(omega);
    const float c2 = std::cos(2.0f * omega), s2 = std::sin(2.0f * omega);
    const float nr = b0 + b1 * c1 + b2 * c2;
    const float ni = -(b1 * s1 + b2 * s2);
    const float dr = 1.0f - a1 * c1 - a2 * c2;
    const float di = a1 * s1 + a2 * s2;
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

// The plain direct-form section over one 32-sample block, shared by the single
// and double precision runners: the arithmetic runs in the section's own
// precision, input and output are converted on the way in and out. In and out
// may be the same array: each input is read before its output is written.
template <typename Section, typename Out, typename In>
void runBiquadSection32(Section& s, Out* out, const In* in)
{
    using Value = decltype(s.b0);
    // The flush has to come before the states are copied into locals; after the copies it would
    // not reach the loop.
    flushAbnormalState(s.x1);
    flushAbnormalState(s.x2);
    flushAbnormalState(s.y1);
    flushAbnormalState(s.y2);
    Value px1 = s.x1, px2 = s.x2, py1 = s.y1, py2 = s.y2;
    for (int i = 0; i < 32; ++i) {
        const Value x = in[i];
        const Value y = s.b0 * x + s.b1 * px1 + s.b2 * px2 + s.a2 * py2 + s.a1 * py1;
        out[i] = static_cast<Out>(y);
        px2 = px1;
        px1 = x;
        py2 = py1;
        // The recursion keeps y in the section's own precision. Only the value written to out is
        // converted, so a double section with a float output does not feed rounded samples back.
        py1 = y;
    }
    s.x1 = px1;
    s.x2 = px2;
    s.y1 = py1;
    s.y2 = py2;
}

void storeBiquadD(BiquadD& q, const BiquadCoefficients& c)
{
    q.b0 = c.b0;
    q.b1 = c.b1;
    q.b2 = c.b2;
    q.a1 = c.a1;
    q.a2 = c.a2;
}

} // namespace

// ---------------------------------------------------------------------------
// Runners. The feedback term of the last output is added last: it is the only
// one on the sample-to-sample dependency chain.

void Biquad::processBlock(float* out, const float* in)
{
    runBiquadSection32(*this, out, in);
}

void Biquad::flushState()
{
    flushAbnormalState(x1);
    flushAbnormalState(x2);
    flushAbnormalState(y1);
    flushAbnormalState(y2);
}

// Makes two outputs per pass over exactly 32 samples. The second output takes xa and ya straight
// from the first instead of shifting the states in between, so at the end of a pass the newer
// sample sits in px1 and py1.
void Biquad::processInPlace(float* x)
{
    flushState();
    // A write through x might change a float member as far as the compiler can tell; local copies
    // let the coefficients stay in registers through the loop.
    const float c0 = b0, c1 = b1, c2 = b2, f1 = a1, f2 = a2;
    float px1 = x1, px2 = x2, py1 = y1, py2 = y2;
    for (int i = 0; i < 32; i += 2) {
        const float xa = x[i];
        const float xb = x[i + 1];
        const float ya = c0 * xa + c1 * px1 + c2 * px2 + f2 * py2 + f1 * py1;
        const float yb = c0 * xb + c1 * xa + c2 * px1 + f2 * py1 + f1 * ya;
        x[i] = ya;
        x[i + 1] = yb;
        px2 = xa;
        px1 = xb;
        py2 = ya;
        py1 = yb;
    }
    x1 = px1;
    x2 = px2;
    y1 = py1;
    y2 = py2;
}

// Runs this section on the left buffer and other on the right, each with its own coefficients and
// states. They must be two different sections and the buffers must not overlap, since both inputs
// are read before either output is written.
void Biquad::processStereoInPlace(Biquad& other, float* left, float* right)
{
    flushState();
    other.flushState();
    const float c0 = b0, c1 = b1, c2 = b2, f1 = a1, f2 = a2;
    const float d0 = other.b0, d1 = other.b1, d2 = other.b2, g1 = other.a1, g2 = other.a2;
    float px1 = x1, px2 = x2, py1 = y1, py2 = y2;
    float qx1 = other.x1, qx2 = other.x2, qy1 = other.y1, qy2 = other.y2;
    // The same two-sample step and order of additions as processInPlace, for
    // two independent recursions that the processor can overlap.
    for (int i = 0; i < 32; i += 2) {
        const float xa = left[i];
        const float xb = left[i + 1];
        const float wa = right[i];
        const float wb = right[i + 1];
        const float ya = c0 * xa + c1 * px1 + c2 * px2 + f2 * py2 + f1 * py1;
        const float va = d0 * wa + d1 * qx1 + d2 * qx2 + g2 * qy2 + g1 * qy1;
        const float yb = c0 * xb + c1 * xa + c2 * px1 + f2 * py1 + f1 * ya;
        const float vb = d0 * wb + d1 * wa + d2 * qx1 + g2 * qy1 + g1 * va;
        left[i] = ya;
        left[i + 1] = yb;
        right[i] = va;
        right[i + 1] = vb;
        px2 = xa;
        px1 = xb;
        py2 = ya;
        py1 = yb;
        qx2 = wa;
        qx1 = wb;
        qy2 = va;
        qy1 = vb;
    }
    x1 = px1;
    x2 = px2;
    y1 = py1;
    y2 = py2;
    other.x1 = qx1;
    other.x2 = qx2;
    other.y1 = qy1;
    other.y2 = qy2;
}

// Relies on b1 = 0 and b2 = -b0 and reads neither of them, which saves two multiplications per
// sample. setBandpass and setBandpassCorners give that form because their N2 and N0 are 0, and
// applyGainDb keeps it by scaling all three alike. After another kind of design use
// processInPlace.
void Biquad::processBandpassInPlace(float* x)
{
    flushState();
    float px1 = x1, px2 = x2, py1 = y1, py2 = y2;
    for (int i = 0; i < 32; ++i) {
        const float in = x[i];
        const float y = b0 * (in - px2) + a2 * py2 + a1 * py1;
        x[i] = y;
        px2 = px1;
        px1 = in;
        py2 = py1;
        py1 = y;
    }
    x1 = px1;
    x2 = px2;
    y1 = py1;
    y2 = py2;
}

float Biquad::magnitudeAt(float freq) const
{
    return biquadMagnitude(b0, b1, b2, a1, a2, 6.2831855f * freq / sampleRate);
}

void Biquad::applyGainDb(float dB)
{
    // Scales the feedforward side only, so the poles stay where they are. Calls add up: 6 dB twice
    // multiplies by about 1.995 each time, until a designer overwrites the coefficients.
    const float g = std::pow(10.0f, dB / 20.0f);
    b0 *= g;
    b1 *= g;
    b2 *= g;
}

// ---------------------------------------------------------------------------
// Designers

void Biquad::setFlat()
{
    b0 = 1.0f;
    b1 = b2 = a1 = a2 = 0.0f;
}

void Biquad::setAnalog(float N2, float N1, float N0, float D2, float D1, float D0)
{
    storeAnalog(*this, N2, N1, N0, D2, D1, D0);
}

void Biquad::setAnalogFirstOrder(float N1, float N0, float D1, float D0)
{
    if (D1 == 0.0f) {
        setFlat();
        return;
    }
    double c0, c1, f1;
    bilinearFirstOrder(sampleRate, N1, N0, D1, D0, c0, c1, f1);
    b0 = static_cast<float>(c0);
    b1 = static_cast<float>(c1);
    a1 = static_cast<float>(f1);
    // Clears the second-order terms that an earlier design may have left behind.
    b2 = a2 = 0.0f;
}

// Gain is 1 at DC and 1 / damping at f, so damping acts as 1 / Q: 1.414 gives the maximally flat
// curve, smaller values a resonant peak.
void Biquad::setLowpass(float f, float damping)
{
    const double w = kBiquadTwoPi * f;
    storeAnalog(*this, 0.0, 0.0, w * w, 1.0, damping * w, w * w);
}

// Shares the low-pass denominator but keeps only s^2 on top, which puts a double zero at DC and
// gain 1 at Nyquist.
void Biquad::setHighpass(float f, float damping)
{
    const double w = kBiquadTwoPi * f;
    storeAnalog(*this, 1.0, 0.0, 0.0, 1.0, damping * w, w * w);
}

// The same damping term stands above and below, so the gain at the centre is 1 for any damping and
// only the width changes.
void Biquad::setBandpass(float f, float damping)
{
    const double w = kBiquadTwoPi * f;
    storeAnalog(*this, 0.0, damping * w, 0.0, 1.0, damping * w, w * w);
}

// The numerator s^2 + w^2 vanishes at the centre, while the gain at DC and at Nyquist is 1.
void Biquad::setNotch(float f, float damping)
{
    const double w = kBiquadTwoPi * f;
    storeAnalog(*this, 1.0, 0.0, w * w, 1.0, damping * w, w * w);
}

void Biquad::setBandpassCorners(float fLow, float fHigh)
{
    const double wL = 6.283 * fLow;
    // The upper corner is prewarped: this is 2 fs tan(pi fHigh / fs), which the bilinear transform
    // brings back to fHigh. It needs fHigh below half the sample rate, where the tangent runs off
    // to infinity. The lower corner is used as it is.
    const double wH = 6.283 * (sampleRate / kBiquadPi) * std::tan(kBiquadPi * fHigh / sampleRate);
    storeAnalog(*this, 0.0, wH, 0.0, 1.0, wL + wH, wL * wH);
}

// The gain is A at the centre and 1 at DC and Nyquist. The denominator width is w / q for boosts
// and cuts alike, so a cut is not the mirror image of the same boost as it is in setPeak.
void Biquad::setPeakSimple(float dB, float f, float q)
{
    const double A = std::pow(10.0f, dB / 20.0f);
    const double w = kBiquadTwoPi * f;
    storeAnalog(*this, 1.0, A * (w / q), w * w, 1.0, w / q, w * w);
}

void Biquad::setPeak(float dB, float f, float q)
{
    if (std::fabs(dB) < 0.01f) {
        setFlat();
        return;
    }
    const double w = kBiquadTwoPi * f;
    if (dB > 0.0f) {
        const double A = std::pow(10.0f, dB / 20.0f);
        storeAnalog(*this, 1.0, A * (w / q), w * w, 1.0, w / q, w * w);
    } else {
        // For a cut A is still above 1 and moves to the denominator, which makes the curve the
        // exact inverse of the equal boost: -6 dB gives A = 1.995 and a centre gain of 0.501.
        const double A = std::pow(10.0f, -dB / 20.0f);
        storeAnalog(*this, 1.0, w / q, w * w, 1.0, A * (w / q), w * w);
    }
}

void Biquad::setLowShelf(float dB, float f, float q1, float q2)
{
    if (std::fabs(dB) < 0.01f) {
        setFlat();
        return;
    }
    // A stands for half the decibels, so A * A is the full shelf gain: 12 dB gives A = 1.995 and A
    // * A = 3.98.
    const double A = std::pow(10.0f, dB / 40.0f);
    const double w = (static_cast<double>(f) + f) * kBiquadPi;
    // Both cases have gain A * A at DC and 1 at Nyquist. The cut is the boost formula for 1 / A
    // turned upside down, so a cut cancels the equal boost with the same q1 and q2. Changing one
    // case alone breaks that symmetry.
    if (A > 1.0)
        storeAnalog(*this, 1.0, (A / q1) * w, A * A * w * w, 1.0, (1.0 / q2) * w, w * w);
    else
        storeAnalog(*this, A * A, A * A * (w / q2), A * A * (w * w), A * A, (A / q1) * w, w * w);
}

void Biquad::setHighShelf(float dB, float f, float q1, float q2)
{
    if (std::fabs(dB) < 0.01f) {
        setFlat();
        return;
    }
    const double A = std::pow(10.0f, dB / 40.0f);
    const double w = (static_cast<double>(f) + f) * kBiquadPi;
    // The mirror of the low shelf: gain A * A at Nyquist and 1 at DC, again with the cut as the
    // exact inverse of the equal boost.
    if (A > 1.0)
        storeAnalog(*this, A * A, (A / q1) * w, w * w, 1.0, (1.0 / q2) * w, w * w);
    else
        storeAnalog(*this, A * A, A * A * (w / q2), A * A * (w * w), 1.0, (A / q1) * w, A * A * w * w);
}

void Biquad::setTilt(float dB, float f, float q1, float q2)
{
    if (std::fabs(dB) < 0.01f) {
        setFlat();
        return;
    }
    const double A = std::pow(10.0f, dB / 40.0f);
    const double w = (static_cast<double>(f) + f) * kBiquadPi;
    const double rootA = std::sqrt(A);
    // The q values change places for a cut, so that -dB gives the inverse of +dB. The gain is A at
    // Nyquist and 1 / A at DC: 12 dB raises the top by 6 dB and lowers the bottom by 6 dB.
    const double qn = A > 1.0 ? q1 : q2;
    const double qd = A > 1.0 ? q2 : q1;
    storeAnalog(*this, A, rootA * w / qn, w * w, 1.0, rootA * w / qd, A * w * w);
}

// Places one zero and pole around each frequency so that the gain is r1 at DC and r2 at Nyquist.
// With f1 = 100, r1 = 2, f2 = 5000 and r2 = 0.5 the zeros lie at 200 and 5000 Hz, the poles at 100
// and 2500 Hz. Both ratios must be above 0, as they serve as divisors and scale corner
// frequencies.
void Biquad::setPoleZeroPair(float f1, float r1, float f2, float r2)
{
    if (std::fabs(r1 - 1.0f) < 0.01f && std::fabs(r2 - 1.0f) < 0.01f) {
        setFlat();
        return;
    }
    const double w1 = kBiquadTwoPi * f1;
    const double w2 = kBiquadTwoPi * f2;
    double h, g, zf, e;
    if (r1 >= 1.0f) {
        h = w1 * r1;
        g = w1;
    } else {
        h = w1;
        g = w1 / r1;
    }
    if (r2 >= 1.0f) {
        zf = w2 / r2;
        e = w2;
    } else {
        zf = w2;
        e = w2 * r2;
    }
    // Since h / g = r1 and e / zf = r2 in every branch, k comes out as r2, the gain at Nyquist; at
    // DC k * zf * h / (e * g) leaves r1.
    const double k = r1 * e * g / (zf * h);
    storeAnalog(*this, k, k * (zf + h), k * zf * h, 1.0, e + g, e * g);
}

// Splits the quadratics into two first-order sections when both have real roots and multiplies the
// designed sections back together; with complex roots on either side it transforms the quadratics
// whole. D2 must not be 0, as the denominator roots are divided by it.
void Biquad::setFromQuadratics(float N2, float N1, float N0, float D2, float D1, float D0)
{
    const double numDisc = static_cast<double>(N1) * N1 - 4.0 * static_cast<double>(N2) * N0;
    const double denDisc = static_cast<double>(D1) * D1 - 4.0 * static_cast<double>(D2) * D0;
    if (numDisc < 0.0 || denDisc < 0.0) {
        storeAnalog(*this, N2, N1, N0, D2, D1, D0);
        return;
    }
    const double denRoot = std::sqrt(denDisc);
    // p1 and p2 are the roots with their sign turned, so the denominator reads D2 (s + p1)(s +
    // p2). For s^2 + 3 s + 2 they are 2 and 1.
    const double p1 = (D1 + denRoot) / (2.0 * D2);
    const double p2 = (D1 - denRoot) / (2.0 * D2);
    FirstOrder A, B;
    A.sampleRate = B.sampleRate = sampleRate;
    // A numerator without s^2 has no second root to hand out: the first section takes all of N1 s
    // + N0 and the second is a bare 1 / (s + p2).
    if (N2 == 0.0f) {
        A.setAnalog(N1, N0, D2, static_cast<float>(D2 * p1));
        B.setAnalog(0.0f, 1.0f, 1.0f, static_cast<float>(p2));
    } else {
        const double numRoot = std::sqrt(numDisc);
        const double z1 = (N1 + numRoot) / (2.0 * N2);
        const double z2 = (N1 - numRoot) / (2.0 * N2);
        A.setAnalog(N2, static_cast<float>(z1 * N2), D2, static_cast<float>(p1 * D2));
        B.setAnalog(1.0f, static_cast<float>(z2), 1.0f, static_cast<float>(p2));
    }
    storeBiquad(*this, multiplyFirstOrders(A.b0, A.b1, A.a1, B.b0, B.b1, B.a1));
}

void Biquad::setFromFirstOrderPair(float b, float a, float d, float c,
                                   float bb, float aa, float dd, float cc)
{
    FirstOrder A, B;
    // The helper sections are only designed, never run, but their design needs this section's rate
    // first.
    A.sampleRate = B.sampleRate = sampleRate;
    A.setAnalog(b, a, d, c);
    B.setAnalog(bb, aa, dd, cc);
    storeBiquad(*this, multiplyFirstOrders(A.b0, A.b1, A.a1, B.b0, B.b1, B.a1));
}

// Each group of four describes (N1 s + N0) / (D1 s + D0). When one group has D1 = 0, its factor is
// the identity and the result is the other group's first-order filter.
void Biquad::setFromAnalogPair(float N1, float N0, float D1, float D0,
                               float N1b, float N0b, float D1b, float D0b)
{
    double b0A, b1A, a1A, b0B, b1B, a1B;
    bilinearFirstOrder(sampleRate, N1, N0, D1, D0, b0A, b1A, a1A);
    bilinearFirstOrder(sampleRate, N1b, N0b, D1b, D0b, b0B, b1B, a1B);
    storeBiquad(*this, multiplyFirstOrders(b0A, b1A, a1A, b0B, b1B, a1B));
}

void Biquad::setPeakNyquistMatched(float dB, float f, float q)
{
    const double G = std::pow(10.0f, dB / 20.0f);
    // Gains from 0.9 to 1.1, roughly -0.9 to +0.8 dB, count as flat.
    if (std::fabs(G - 1.0) < 0.1) {
        setFlat();
        return;
    }
    const double piSquared = 9.86960440115349;
    const double G0 = 1.0;
    // At a 6.02 dB boost the band-edge gain G/2 meets the reference gain exactly
    // and the design divides 0 by 0; a one-in-a-million nudge gives its limit.
    double GB = G / 2.0;
    if (GB == G0)
        GB = G0 * (1.0 + 1e-6);
    // Centre and bandwidth are in radians per sample from here on, so Nyquist lies at pi.
    const double w0 = 6.283 * f / sampleRate;
    const double dw = w0 / q;

    const double F = std::fabs(G * G - GB * GB);
    const double G00 = std::fabs(G * G - G0 * G0);
    const double F00 = std::fabs(GB * GB - G0 * G0);
    const double offset = (w0 * w0 - piSquared) * (w0 * w0 - piSquared);
    const double num = G0 * G0 * offset + G * G * F00 * piSquared * dw * dw / F;
    const double den = offset + F00 * piSquared * dw * dw / F;
    // G1 is the gain that the analog peak has at the Nyquist frequency. Giving the digital filter
    // the same gain there keeps the upper flank of a high peak from being squeezed down to 1.
    const double G1 = std::sqrt(num / den);

    const double G01 = std::fabs(G * G - G0 * G1);
    const double G11 = std::fabs(G * G - G1 * G1);
    const double F01 = std::fabs(GB * GB - G0 * G1);
    const double F11 = std::fabs(GB * GB - G1 * G1);

    const double halfTan = std::tan(w0 / 2.0);
    const double W2 = std::sqrt(G11 / G00) * halfTan * halfTan;
    const double DW = (1.0 + std::sqrt(F00 / F11) * W2) * std::tan(dw / 2.0);
    const double C = F11 * DW * DW - 2.0 * W2 * (F01 - std::sqrt(F00 * F11));
    const double D = 2.0 * W2 * (G01 - std::sqrt(G00 * G11));
    const double A = std::sqrt((C + D) / F);
    const double B = std::sqrt((G * G * C + GB * GB * D) / F);
    const double norm = 1.0 + W2 + A;

    BiquadCoefficients c;
    // At z = 1 these coefficients give a gain of G0, at z = -1 a gain of G1; a change to the signs
    // of one line loses one of the two.
    c.b0 = (G1 + G0 * W2 + B) / norm;
    c.b1 = -2.0 * (G1 - G0 * W2) / norm;
    c.b2 = (G1 - B + G0 * W2) / norm;
    c.a1 = 2.0 * (1.0 - W2) / norm;
    c.a2 = -(1.0 + W2 - A) / norm;
    // A zero divisor or a negative root above ends up here as an infinity or NaN, which would
    // otherwise stay in the recursion; the section becomes flat instead.
    if (!std::isfinite(c.b0) || !std::isfinite(c.b1) || !std::isfinite(c.b2) ||
        !std::isfinite(c.a1) || !std::isfinite(c.a2)) {
        setFlat();
        return;
    }
    storeBiquad(*this, c);
}

// ---------------------------------------------------------------------------
// Double-precision twin

void BiquadD::processInPlace(double* x)
{
    // Input and output are the same array, which the shared loop allows because it reads each
    // sample before writing it.
    runBiquadSection32(*this, x, x);
}

void BiquadD::processFromFloat(double* out, const float* in)
{
    runBiquadSection32(*this, out, in);
}

void BiquadD::processToFloat(float* out, const double* in)
{
    runBiquadSection32(*this, out, in);
}

double BiquadD::magnitudeAt(double freq) const
{
    const double omega = kBiquadTwoPi * freq / sampleRate;
    const double c1 = std::cos(omega), s1 = std::sin(omega);
    const double c2 = std::cos(2.0 * omega), s2 = std::sin(2.0 * omega);
    const double nr = b0 + b1 * c1 + b2 * c2;
    const double ni = -(b1 * s1 + b2 * s2);
    const double dr = 1.0 - a1 * c1 - a2 * c2;
    const double di = a1 * s1 + a2 * s2;
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

void BiquadD::setFlat()
{
    b0 = 1.0;
    b1 = b2 = a1 = a2 = 0.0;
}

void BiquadD::setAnalog(double N2, double N1, double N0, double D2, double D1, double D0)
{
    const BiquadCoefficients c = bilinearSecondOrder(sampleRate, N2, N1, N0, D2, D1, D0);
    storeBiquadD(*this, c);
}

void BiquadD::setFromQuadratics(float N2, float N1, float N0, float D2, float D1, float D0)
{
    const double numDisc = static_cast<double>(N1) * N1 - 4.0 * static_cast<double>(N2) * N0;
    const double denDisc = static_cast<double>(D1) * D1 - 4.0 * static_cast<double>(D2) * D0;
    // Returns with the previous coefficients still in place when either quadratic has complex
    // roots.
    if (numDisc < 0.0 || denDisc < 0.0)
        return;
    const double denRoot = std::sqrt(denDisc);
    const double p1 = (D1 + denRoot) / (2.0 * D2);
    const double p2 = (D1 - denRoot) / (2.0 * D2);
    FirstOrderD A, B;
    A.sampleRate = B.sampleRate = static_cast<float>(sampleRate);
    if (N2 == 0.0f) {
        A.setAnalog(N1 / p2, N0 / p2, D2, D2 * p1);
        B.setAnalog(0.0, p2, 1.0, p2);
    } else {
        const double numRoot = std::sqrt(numDisc);
        const double z1 = (N1 + numRoot) / (2.0 * N2);
        const double z2 = (N1 - numRoot) / (2.0 * N2);
        A.setAnalog(N2, z1 * N2, D2, p1 * D2);
        B.setAnalog(1.0, z2, 1.0, p2);
    }
    const BiquadCoefficients c = multiplyFirstOrders(A.b0, A.b1, A.a1, B.b0, B.b1, B.a1);
    storeBiquadD(*this, c);
}

void BiquadD::setFromFirstOrderPair(double b, double a, double d, double c,
                                    double bb, double aa, double dd, double cc)
{
    FirstOrderD A, B;
    A.sampleRate = B.sampleRate = sampleRate;
    // The arguments are rounded to float on the way in; the product of the two sections is formed
    // in double.
    A.setAnalog(static_cast<float>(b), static_cast<float>(a), static_cast<float>(d), static_cast<float>(c));
    B.setAnalog(static_cast<float>(bb), static_cast<float>(aa), static_cast<float>(dd), static_cast<float>(cc));
    const BiquadCoefficients r = multiplyFirstOrders(A.b0, A.b1, A.a1, B.b0, B.b1, B.a1);
    storeBiquadD(*this, r);
}
