/*
 * Designs second-order digital filter sections from analog coefficients, correcting the section's
 * frequency, middle term and damping from tables before a plain bilinear transform. Which
 * numerator terms are zero decides the correction set; the set analyses the section, looks up its
 * corrections and rebuilds the coefficients, and the digital result can be copied into a Biquad.
 * The sets share one group of axes and are built together on first use, which
 * initSectionCorrections can bring forward. A section that cannot be corrected becomes a
 * pass-through.
 */
#include "SectionCorrections.h"

#include "Biquad.h"
#include "CorrectionGrids.h"
#include "SectionCorrectionData.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kLn1000 = 6.907755278982137;
constexpr double kLn100 = 4.605170185988092;

struct Axes : SectionCorrectionAxes {
    Axes() {
        for (int i = 0; i < 26; ++i)
            u[i] = i * 0.04;
        for (int j = 0; j < 25; ++j)
            v[j] = -24.0 + 2.0 * j;
        for (int k = 0; k < 11; ++k)
            w[k] = k * 0.1;
        for (int k = 0; k < 13; ++k)
            w4[k] = k * 0.1;
    }
};

const Axes& axes() {
    static const Axes shared;
    return shared;
}

} // namespace

const SectionCorrectionAxes& sectionCorrectionAxes() {
    return axes();
}

namespace {

bool positiveFinite(double x) {
    return x > 0.0 && std::isfinite(x);
}

double frequencyCoordinate(double w0, double sampleRate) {
    // With w0 = 2 * pi * f this is the base-1000 logarithm of 1000 * f / sampleRate: 0 at a
    // thousandth of the sample rate and 1 at the rate itself. At 48 kHz a section at 48 Hz gets 0
    // and one at 24 kHz about 0.9.
    return std::log(500.0 * w0 / (kPi * sampleRate)) / kLn1000;
}

double logCoordinate(double x) {
    // 0.1 maps to 0, 1 to 0.5 and 10 to 1; the 1.2 end of w4 stands for about 25.
    return std::log(10.0 * x) / kLn100;
}

// The section divided by D2 into den and num, and its analysis; false when
// D2 is 0 or the analysis has no positive natural frequency and damping.
bool normalise(const AnalogSection& section, double den[3], double num[3], SectionParameters& p,
               double sampleRate) {
    const double top = section.analogDen[2];
    if (top == 0.0 || !std::isfinite(top))
        return false;
    for (int i = 0; i < 3; ++i) {
        den[i] = section.analogDen[i] / top;
        num[i] = section.analogNum[i] / top;
    }
    double values[6];
    analyseSectionArrays(values, 2, den, num, sampleRate);
    p = {values[0], values[1], values[2], values[3], values[4], values[5]};
    return positiveFinite(p.w0) && positiveFinite(p.k) && p.g != 0.0 && std::isfinite(p.g) &&
           std::isfinite(p.rho);
}

// The rebuild every set shares; false when a coefficient is not finite.
bool rebuild(AnalogSection& section, const SectionParameters& p, double w0, double middle, double k,
             bool withConstantTerm) {
    // The index is the power of s. The denominator is s^2 + k * w0 * s + w0^2; the numerator
    // carries g throughout, with rho on s^2 and sqrt(rho) on the middle term. A negative rho makes
    // the root NaN, which the check below turns into a failure before anything is written.
    const double den[3] = {w0 * w0, k * w0, 1.0};
    const double num[3] = {withConstantTerm ? p.g * w0 * w0 : 0.0, p.g * std::sqrt(p.rho) * middle * w0,
                           p.g * p.rho};
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(den[i]) || !std::isfinite(num[i]))
            return false;
    for (int i = 0; i < 3; ++i) {
        section.analogDen[i] = den[i];
        section.analogNum[i] = num[i];
    }
    return true;
}

// Replaces w0, B and k by the corrected values; false (record unchanged)
// when one is not finite.
bool storeCorrected(SectionParameters& p, double w0, double middle, double k) {
    if (!std::isfinite(w0) || !std::isfinite(middle) || !std::isfinite(k))
        return false;
    p.w0 = w0;
    p.B = middle;
    p.k = k;
    return true;
}

// Normalises and analyses the section, corrects its figures with the set and
// rebuilds it.
template <typename Set>
bool correctWith(const Set& set, AnalogSection& section, double sampleRate, bool withConstantTerm) {
    double den[3], num[3];
    SectionParameters p;
    if (section.order != 2 || !normalise(section, den, num, p, sampleRate))
        return false;
    if (!set.correctParameters(p, sampleRate))
        return false;
    return rebuild(section, p, p.w0, p.B, p.k, withConstantTerm);
}

struct CorrectionSets {
    // Declared in build order, so they are destroyed in the reverse order.
    std::unique_ptr<SectionCorrectionBandpass> bandpass;
    std::unique_ptr<SectionCorrectionNotch> notch;
    std::unique_ptr<SectionCorrectionLowpass> lowpass;
    std::unique_ptr<SectionCorrection3D> threeAxis;
    std::unique_ptr<SectionCorrectionHighpassZero> highpassZero;
    std::unique_ptr<SectionCorrection4D> fourAxis;
};

CorrectionSets sets;
std::once_flag setsBuilt;
std::atomic<bool> setsReady{false};

} // namespace

ThreeAxisSectionCorrection::ThreeAxisSectionCorrection(const double (*tables)[7150], Shape shape,
                                                       bool withConstantTerm)
    : frequency_(axes().u, 26, axes().v, 25, axes().w, 11, tables[0]),
      middle_(axes().u, 26, axes().v, 25, axes().w, 11, tables[1]),
      damping_(axes().u, 26, axes().v, 25, axes().w, 11, tables[2]), shape_(shape),
      withConstantTerm_(withConstantTerm) {}

double ThreeAxisSectionCorrection::lookup(int table, double u, double v, double w) const {
    const InterpolatedTable3D& t = table == 0 ? frequency_ : table == 1 ? middle_ : damping_;
    return t.lookup(u, v, w);
}

bool ThreeAxisSectionCorrection::correctParameters(SectionParameters& p, double sampleRate) const {
    if (!positiveFinite(p.w0) || !positiveFinite(p.k))
        return false;
    double v = 0.0;
    // Sets without a shape term look up at v = 0 and accept any A; the others need a positive A,
    // since its logarithm in dB is the coordinate. A = 2 gives about 6 with factor 20 and about 12
    // with factor 40.
    if (shape_ != kNoShapeTerm) {
        if (!positiveFinite(p.A))
            return false;
        v = (shape_ == kShapeTermDb40 ? 40.0 : 20.0) * std::log10(p.A);
    }
    const double u = frequencyCoordinate(p.w0, sampleRate);
    const double w = logCoordinate(p.k);
    // The frequency and damping tables hold factors for the present figures, but the middle table
    // gives the new B outright; the four-axis set scales B instead.
    return storeCorrected(p, frequency_.lookup(u, v, w) * p.w0, middle_.lookup(u, v, w),
                          damping_.lookup(u, v, w) * p.k);
}

bool ThreeAxisSectionCorrection::correct(AnalogSection& section, double sampleRate) const {
    return correctWith(*this, section, sampleRate, withConstantTerm_);
}

SectionCorrection3D::SectionCorrection3D() : ThreeAxisSectionCorrection(correction3DTables, kShapeTermDb20, true) {}
SectionCorrectionNotch::SectionCorrectionNotch() : ThreeAxisSectionCorrection(notchTables, kShapeTermDb40, true) {}
SectionCorrectionLowpass::SectionCorrectionLowpass()
    : ThreeAxisSectionCorrection(lowpassTables, kNoShapeTerm, true) {}
SectionCorrectionBandpass::SectionCorrectionBandpass()
    : ThreeAxisSectionCorrection(bandpassTables, kNoShapeTerm, false) {}
SectionCorrectionHighpassZero::SectionCorrectionHighpassZero()
    : ThreeAxisSectionCorrection(highpassZeroTables, kShapeTermDb20, false) {}

SectionCorrection4D::SectionCorrection4D()
    : frequency_(axes().u, 26, axes().v, 25, axes().w4, 13, axes().w4, 13, correction4DTables[0]),
      middle_(axes().u, 26, axes().v, 25, axes().w4, 13, axes().w4, 13, correction4DTables[1]),
      damping_(axes().u, 26, axes().v, 25, axes().w4, 13, axes().w4, 13, correction4DTables[2]) {}

double SectionCorrection4D::lookup(int table, double u, double v, double w1, double w2) const {
    const InterpolatedTable4D& t = table == 0 ? frequency_ : table == 1 ? middle_ : damping_;
    return t.lookup(u, v, w1, w2);
}

bool SectionCorrection4D::correctParameters(SectionParameters& p, double sampleRate) const {
    // B must be nonzero here because its magnitude is a table coordinate; the product below keeps
    // its sign as long as the factor is positive.
    if (!positiveFinite(p.w0) || !positiveFinite(p.k) || !positiveFinite(p.A) || p.B == 0.0 ||
        !std::isfinite(p.B))
        return false;
    const double u = frequencyCoordinate(p.w0, sampleRate);
    const double v = 40.0 * std::log10(p.A);
    const double w1 = logCoordinate(std::fabs(p.B));
    const double w2 = logCoordinate(p.k);
    return storeCorrected(p, frequency_.lookup(u, v, w1, w2) * p.w0, middle_.lookup(u, v, w1, w2) * p.B,
                          damping_.lookup(u, v, w1, w2) * p.k);
}

bool SectionCorrection4D::correct(AnalogSection& section, double sampleRate) const {
    return correctWith(*this, section, sampleRate, true);
}

void initSectionCorrections() {
    // call_once makes concurrent first callers wait for one build, and a build that throws leaves
    // the next caller to try again. The flag is set last with release order, so a thread that
    // reads true in sectionCorrectionsReady also sees the finished sets.
    std::call_once(setsBuilt, [] {
        sets.bandpass = std::make_unique<SectionCorrectionBandpass>();
        sets.notch = std::make_unique<SectionCorrectionNotch>();
        CorrectionGrids::shared();
        sets.lowpass = std::make_unique<SectionCorrectionLowpass>();
        sets.threeAxis = std::make_unique<SectionCorrection3D>();
        sets.highpassZero = std::make_unique<SectionCorrectionHighpassZero>();
        sets.fourAxis = std::make_unique<SectionCorrection4D>();
        setsReady.store(true, std::memory_order_release);
    });
}

bool sectionCorrectionsReady() {
    return setsReady.load(std::memory_order_acquire);
}

const SectionCorrection3D& sectionCorrection3D() {
    // Each accessor makes sure the sets exist before dereferencing one, so the first call pays for
    // building them all; call initSectionCorrections early where that delay matters.
    initSectionCorrections();
    return *sets.threeAxis;
}
const SectionCorrection4D& sectionCorrection4D() {
    initSectionCorrections();
    return *sets.fourAxis;
}
const SectionCorrectionNotch& sectionCorrectionNotch() {
    initSectionCorrections();
    return *sets.notch;
}
const SectionCorrectionLowpass& sectionCorrectionLowpass() {
    initSectionCorrections();
    return *sets.lowpass;
}
const SectionCorrectionBandpass& sectionCorrectionBandpass() {
    initSectionCorrections();
    return *sets.bandpass;
}
const SectionCorrectionHighpassZero& sectionCorrectionHighpassZero() {
    initSectionCorrections();
    return *sets.highpassZero;
}

namespace {

bool correctByShape(AnalogSection& section, double sampleRate) {
    const double n0 = section.analogNum[0], n1 = section.analogNum[1], n2 = section.analogNum[2];
    // Bits 4, 2 and 1 mark a nonzero s^2, s and constant term: a numerator of s^2 + w^2 gives 5
    // and goes to the notch set. The tests are exact, so even a tiny coefficient counts as
    // present.
    const int shape = (n2 != 0.0 ? 4 : 0) | (n1 != 0.0 ? 2 : 0) | (n0 != 0.0 ? 1 : 0);
    switch (shape) {
    case 0:
        return true;
    case 4: {
        double* den = section.analogDen;
        double* num = section.analogNum;
        // The grids work on copies, so a failed or non-finite result leaves the section as it was.
        double d[3] = {den[0], den[1], den[2]};
        double n[3] = {num[0], num[1], num[2]};
        SectionParameters p;
        double nd[3], nn[3];
        // Run only for its verdict: a section without a usable natural frequency and damping is
        // turned away before the grids see it.
        if (!normalise(section, nd, nn, p, sampleRate))
            return false;
        if (!CorrectionGrids::shared().correctSection(2, d, n, sampleRate, analyseSectionArrays))
            return false;
        for (int i = 0; i < 3; ++i) {
            if (!std::isfinite(d[i]) || !std::isfinite(n[i]))
                return false;
        }
        for (int i = 0; i < 3; ++i) {
            den[i] = d[i];
            num[i] = n[i];
        }
        return true;
    }
    case 1:
        return sectionCorrectionLowpass().correct(section, sampleRate);
    case 5:
        return sectionCorrectionNotch().correct(section, sampleRate);
    case 3:
        return sectionCorrection3D().correct(section, sampleRate);
    case 2:
        return sectionCorrectionBandpass().correct(section, sampleRate);
    case 6:
        return sectionCorrectionHighpassZero().correct(section, sampleRate);
    // Only 7 is left, all three terms present, as in the shelf and peak prototypes below.
    default:
        return sectionCorrection4D().correct(section, sampleRate);
    }
}

void setIdentity(AnalogSection& section) {
    for (int i = 0; i <= 2; ++i) {
        section.digitalNum[i] = i == 0 ? 1.0 : 0.0;
        section.digitalDen[i] = i == 0 ? 1.0 : 0.0;
    }
}

} // namespace

bool designCorrectedSection(AnalogSection& section, double sampleRate) {
    if (section.order != 2 || !positiveFinite(sampleRate) || !correctByShape(section, sampleRate)) {
        setIdentity(section);
        return false;
    }
    // Bilinear transform s = K * (1 - z^-1) / (1 + z^-1), multiplied through by (1 + z^-1)^2.
    // There is no prewarping here; the frequency correction was made on the analog side
    // beforehand.
    const double K = 2.0 * sampleRate;
    const double K2 = K * K;
    double c[2][3];
    const double* polys[2] = {section.analogDen, section.analogNum};
    for (int j = 0; j < 2; ++j) {
        const double* p = polys[j];
        c[j][0] = p[0] + p[1] * K + p[2] * K2;
        c[j][1] = 2.0 * p[0] - 2.0 * p[2] * K2;
        c[j][2] = p[0] - p[1] * K + p[2] * K2;
    }
    const double a0 = c[0][0];
    if (a0 == 0.0 || !std::isfinite(a0)) {
        setIdentity(section);
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        const double a = c[0][i] / a0;
        const double b = c[1][i] / a0;
        if (!std::isfinite(a) || !std::isfinite(b)) {
            // Earlier coefficients may already be written when a later one fails, so the identity
            // overwrites all six.
            setIdentity(section);
            return false;
        }
        section.digitalDen[i] = a;
        section.digitalNum[i] = b;
    }
    return true;
}

void setCorrectedAnalog(Biquad& biquad, float sampleRate, float N2, float N1, float N0, float D2, float D1,
                        float D0) {
    AnalogSection2 section;
    section.analogNum[0] = N0;
    section.analogNum[1] = N1;
    section.analogNum[2] = N2;
    section.analogDen[0] = D0;
    section.analogDen[1] = D1;
    section.analogDen[2] = D2;
    designCorrectedSection(section, sampleRate);
    biquad.b0 = static_cast<float>(section.digitalNum[0]);
    biquad.b1 = static_cast<float>(section.digitalNum[1]);
    biquad.b2 = static_cast<float>(section.digitalNum[2]);
    biquad.a1 = static_cast<float>(-section.digitalDen[1]);
    biquad.a2 = static_cast<float>(-section.digitalDen[2]);
}

namespace {

void setIdentity(Biquad& biquad) {
    biquad.b0 = 1.0f;
    biquad.b1 = biquad.b2 = biquad.a1 = biquad.a2 = 0.0f;
}

} // namespace

void correctedShelfPrototype(bool highShelf, float gainDb, float frequency, float q1, float q2, float out[6]) {
    // A * A is the shelf's linear gain: 12 dB gives A about 2 and A2 about 4. At DC a low shelf
    // has n0 / d0 = A2 and at high frequencies n2 / d2 = 1; the high shelf has these swapped.
    const float A = std::pow(10.0f, gainDb / 40.0f);
    const float w = 2.0f * 3.1415927f * frequency;
    const float A2 = A * A;
    const bool boost = A > 1.0f;
    auto set = [out](float n2, float n1, float n0, float d2, float d1, float d0) {
        out[0] = n2, out[1] = n1, out[2] = n0;
        out[3] = d2, out[4] = d1, out[5] = d0;
    };
    // Each cut form is the reciprocal of the boost form at the opposite gain, so an equal boost
    // and cut cancel. q1 therefore shapes the numerator when boosting and the denominator when
    // cutting, and q2 the other one.
    if (!highShelf && boost)
        set(1.0f, A * w / q1, A2 * w * w, 1.0f, w / q2, w * w);
    else if (!highShelf)
        set(A2, A2 * w / q2, A2 * w * w, A2, A * w / q1, w * w);
    else if (boost)
        set(A2, A * w / q1, w * w, 1.0f, w / q2, w * w);
    else
        set(A2, A2 * w / q2, A2 * w * w, 1.0f, A * w / q1, A2 * w * w);
}

namespace {

void setCorrectedShelf(Biquad& biquad, bool highShelf, float sampleRate, float gainDb, float frequency, float q1,
                       float q2) {
    // At 0 dB the prototype is flat only when q1 equals q2, so gains this small bypass the design.
    if (std::fabs(gainDb) < 0.01f) {
        setIdentity(biquad);
        return;
    }
    float p[6];
    correctedShelfPrototype(highShelf, gainDb, frequency, q1, q2, p);
    setCorrectedAnalog(biquad, sampleRate, p[0], p[1], p[2], p[3], p[4], p[5]);
}

} // namespace

void setCorrectedLowShelf(Biquad& biquad, float sampleRate, float gainDb, float frequency, float q1, float q2) {
    setCorrectedShelf(biquad, false, sampleRate, gainDb, frequency, q1, q2);
}

void setCorrectedHighShelf(Biquad& biquad, float sampleRate, float gainDb, float frequency, float q1, float q2) {
    setCorrectedShelf(biquad, true, sampleRate, gainDb, frequency, q1, q2);
}

void setCorrectedPeak(Biquad& biquad, float sampleRate, float gainDb, float frequency, float q) {
    if (std::fabs(gainDb) < 0.01f) {
        setIdentity(biquad);
        return;
    }
    const float w = 6.2831855f * frequency;
    const float c = 1.0f / q;
    if (gainDb > 0.0f) {
        // At the centre frequency the s^2 and w^2 terms cancel, leaving the ratio of the middle
        // terms: 6 dB gives G, about 2, and -6 dB puts the same G in the denominator for about
        // 0.5. A cut thus mirrors the boost.
        const float G = std::pow(10.0f, gainDb / 20.0f);
        setCorrectedAnalog(biquad, sampleRate, 1.0f, G * c * w, w * w, 1.0f, c * w, w * w);
    } else {
        const float G = std::pow(10.0f, -gainDb / 20.0f);
        setCorrectedAnalog(biquad, sampleRate, 1.0f, c * w, w * w, 1.0f, G * c * w, w * w);
    }
}
