/*
 * Designs and runs first-order filter sections in float and in double. A designer states its
 * analog prototype as (b s + a) / (d s + c), corrects it where the magnitude is to be matched, and
 * turns it into b0, b1 and a1 by the bilinear step. The block runners use those coefficients and
 * carry x1 and y1 from one 32-sample block to the next. The sample rate enters at design time, so
 * a new rate takes effect only when a designer is called again.
 */
#include "FirstOrder.h"

#include "FilterState.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFirstOrderTwoPi = 6.2831855;
constexpr double kFirstOrderPi = 3.1415927;

// The corrected analog section (n s + m) / (s + l) of the magnitude-matched
// design of (b s + a) / (d s + c): it keeps the prototype's DC gain (except for
// high-pass shapes), reaches the analog magnitude at the Nyquist frequency, and
// pulls poles high in the band down.
void matchFirstOrderPrototype(double fs, double b, double a, double d, double c, double slopeFloor,
                              double& n, double& m, double& l)
{
    // The larger of the high-frequency gain b/d and the DC gain a/c is factored out, so d and c
    // must be nonzero. M is then the normalised prototype's magnitude at pi * fs rad/s, the
    // Nyquist frequency.
    const double G = std::max(b / d, a / c);
    const double bn = b / G;
    const double an = a / G;
    const double piFs = kFirstOrderPi * fs;
    double M = std::sqrt((an * an + (bn * piFs) * (bn * piFs)) / (c * c + (d * piFs) * (d * piFs)));
    const double slope = std::fabs(bn) < slopeFloor ? slopeFloor : bn;
    const double wz = an / slope;
    const double wp = c / d;
    // A zero at DC means a high-pass. M scales n and l alike, so n / l stays G / wp and the
    // low-frequency slope survives the correction.
    if (wz < 1e-6) {
        const double k = std::max(0.75, 1.0 - 0.075 * wp / piFs);
        M *= k;
        l = wp * M;
        m = 0.0;
    } else if (wp > wz) {
        // m / n stays at the analog zero wz and m / l works out to a / c, so the pole alone
        // absorbs the correction.
        l = wz * M * c / an;
        m = G * wz * M;
    } else {
        // A pole at the Nyquist frequency gives k = 0.87, and the floor of 0.35 is reached at five
        // times that. m carries the same k as l, which keeps the DC gain at a / c.
        const double k = std::max(0.35, 1.0 - 0.13 * wp / piFs);
        l = wp * k;
        m = G * (an / c) * wp * k;
    }
    n = G * M;
}

void storeMatchedFirstOrder(FirstOrder& f, double b, double a, double d, double c)
{
    double n, m, l;
    matchFirstOrderPrototype(f.sampleRate, b, a, d, c, 1e-8, n, m, l);
    const double K = 2.0 * f.sampleRate;
    const double den = K + l;
    // At DC these terms reduce to m / l and at Nyquist to n, which is why the matching step puts
    // the wanted Nyquist magnitude into n.
    f.b0 = static_cast<float>((n * K + m) / den);
    f.b1 = static_cast<float>((m - n * K) / den);
    f.a1 = static_cast<float>((K - l) / den);
}

// The first-order section over one 32-sample block, shared by the single and
// double precision runners: the arithmetic runs in the section's own precision,
// input and output are converted on the way in and out. In and out may be the
// same array: each input is read before its output is written.
template <typename Section, typename Out, typename In>
void runFirstOrderSection32(Section& s, Out* out, const In* in)
{
    using Value = decltype(s.b0);
    flushAbnormalState(s.x1);
    flushAbnormalState(s.y1);
    Value px = s.x1, py = s.y1;
    for (int i = 0; i < 32; ++i) {
        const Value x = in[i];
        const Value y = s.b0 * x + s.b1 * px + s.a1 * py;
        out[i] = static_cast<Out>(y);
        px = x;
        // The feedback keeps y as it was before conversion to Out, so a double section writing
        // floats does not recirculate their rounding.
        py = y;
    }
    s.x1 = px;
    s.y1 = py;
}

} // namespace

void FirstOrder::processBlock(float* out, const float* in)
{
    runFirstOrderSection32(*this, out, in);
}

void FirstOrder::processInPlace(float* x)
{
    runFirstOrderSection32(*this, x, x);
}

float FirstOrder::magnitudeAt(float freq) const
{
    const float c = std::cos(6.2831855f * freq / sampleRate);
    return std::sqrt((b0 * b0 + b1 * b1 + 2.0f * b0 * b1 * c) / (1.0f + a1 * a1 - 2.0f * a1 * c));
}

void FirstOrder::applyGainDb(float dB)
{
    const float g = std::pow(10.0f, dB / 20.0f);
    // Scaling only the feedforward pair leaves the pole where it is. Repeated calls accumulate
    // until a designer rewrites the coefficients.
    b0 *= g;
    b1 *= g;
}

void FirstOrder::setFlat()
{
    b0 = 1.0f;
    b1 = 0.0f;
    a1 = 0.0f;
}

void FirstOrder::setAnalog(float b, float a, float d, float c)
{
    storeMatchedFirstOrder(*this, b, a, d, c);
}

void FirstOrder::matchAnalog(float sampleRate, float b, float a, float d, float c,
                             float& n, float& m, float& one, float& l)
{
    double dn, dm, dl;
    matchFirstOrderPrototype(sampleRate, b, a, d, c, 1e-8, dn, dm, dl);
    n = static_cast<float>(dn);
    m = static_cast<float>(dm);
    one = 1.0f;
    l = static_cast<float>(dl);
}

void FirstOrder::setCutoff(float f)
{
    const double w = kFirstOrderTwoPi * f;
    const double K = 2.0 * sampleRate;
    b0 = b1 = static_cast<float>(w / (K + w));
    a1 = static_cast<float>((K - w) / (K + w));
}

void FirstOrder::setLowpass(float f)
{
    const double w = 6.283 * f;
    storeMatchedFirstOrder(*this, 0.0, w, 1.0, w);
}

void FirstOrder::setHighpass(float f)
{
    const double w = kFirstOrderTwoPi * f;
    const double K = 2.0 * sampleRate;
    const double g = K / (K + w);
    b0 = static_cast<float>(g);
    b1 = static_cast<float>(-g);
    a1 = static_cast<float>((K - w) / (K + w));
}

void FirstOrder::setHighShelf(float f, float r)
{
    if (std::fabs(r - 1.0f) < 0.01f) {
        setFlat();
        return;
    }
    double w = kFirstOrderTwoPi * f;
    // The upper corner of the prototype sits at f either way: at 1000 Hz, r = 2 has its zero at
    // 500 and its pole at 1000, and r = 0.5 has them swapped.
    if (r <= 1.0f)
        w *= r;
    storeMatchedFirstOrder(*this, r, w, 1.0, w);
}

void FirstOrder::setLowShelf(float f, float r)
{
    if (std::fabs(r - 1.0f) < 0.01f) {
        setFlat();
        return;
    }
    const double w = kFirstOrderTwoPi * f;
    // Here f is the lower corner: at 1000 Hz, r = 2 has its pole at 1000 and its zero at 2000, and
    // r = 0.5 has them swapped. The cut divides by r, so r must be above zero.
    if (r > 1.0f)
        storeMatchedFirstOrder(*this, 1.0, w * r, 1.0, w);
    else
        storeMatchedFirstOrder(*this, r, w * r, r, w);
}

void FirstOrder::setTilt(float f, float r)
{
    if (std::fabs(r - 1.0f) < 0.01f) {
        setFlat();
        return;
    }
    const double w = kFirstOrderTwoPi * f;
    const double sr = std::sqrt(static_cast<double>(r));
    // The prototype has gain 1 at f itself, the pivot. With r = 4 it goes from 0.5 at DC to 2 at
    // high frequencies.
    storeMatchedFirstOrder(*this, sr, w, 1.0, w * sr);
}

// ---------------------------------------------------------------------------

void FirstOrderD::processInPlace(double* x)
{
    runFirstOrderSection32(*this, x, x);
}

void FirstOrderD::processFromFloat(double* out, const float* in)
{
    runFirstOrderSection32(*this, out, in);
}

void FirstOrderD::processToFloat(float* out, const double* in)
{
    runFirstOrderSection32(*this, out, in);
}

double FirstOrderD::magnitudeAt(double freq) const
{
    const double c = std::cos(kFirstOrderTwoPi * freq / sampleRate);
    return std::sqrt((b0 * b0 + b1 * b1 + 2.0 * b0 * b1 * c) / (1.0 + a1 * a1 - 2.0 * a1 * c));
}

void FirstOrderD::setFlat()
{
    b0 = 1.0;
    b1 = 0.0;
    a1 = 0.0;
}

void FirstOrderD::setAnalog(double b, double a, double d, double c)
{
    double n, m, l;
    matchFirstOrderPrototype(sampleRate, b, a, d, c, 1e-9, n, m, l);
    const double K = 2.0 * sampleRate;
    b0 = (n * K + m) / (K + l);
    b1 = (m - n * K) / (K + l);
    a1 = (K - l) / (K + l);
}

void FirstOrderD::setAnalogBilinear(double N1, double N0, double D1, double D0)
{
    // With D1 = 0 the formula below would give a1 = -1, a feedback that never decays.
    if (D1 == 0.0) {
        setFlat();
        return;
    }
    const double K = 2.0 * sampleRate;
    const double den = D1 * K + D0;
    b0 = (N1 * K + N0) / den;
    b1 = (N0 - N1 * K) / den;
    a1 = (D1 * K - D0) / den;
}

// ---------------------------------------------------------------------------

void OnePole::setTimeConstant(float rate, float tau)
{
    sampleRate = rate;
    timeConstant = tau;
    // This is very nearly 1 / tau, so tau must be nonzero. For tau = 0.01 s at 44100 Hz, w is
    // about 100 and a1 about 0.9977.
    const double w = kFirstOrderTwoPi / (6.283 * tau);
    const double K = 2.0 * rate;
    b0 = b1 = static_cast<float>(w / (K + w));
    a1 = static_cast<float>((K - w) / (K + w));
}
