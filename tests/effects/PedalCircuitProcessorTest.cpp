// The pedal circuits: every variant's sections against scipy's bilinear
// transform, the clipping path with and without oversampling, the control
// smoothing, set-up and reset, and the harmonic content against the drive.
#include "PedalCircuitProcessor.h"
#include "ProcessorTestKit.h"
#include "SectionChecks.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Variant 12 has no entry: expectedLayout has no case for it, and expectedGains would hand it the
// formula of 13 through its default label. A number added here needs a case in both functions and
// a make-up gain, or the loops below compare it with the wrong circuit.
const int kVariants[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13};
constexpr double kTwoPi = 6.283185307179586;

// setup runs before a test moves a knob, so the coefficients read afterwards belong to the given
// rate. The drive and level still start from 0 here, which the first-block test relies on; tests
// that want a settled gain write current themselves.
std::unique_ptr<PedalCircuitProcessor> makePedal(int variant, float rate)
{
    auto p = std::make_unique<PedalCircuitProcessor>(variant);
    p->setup(2, 2, rate);
    return p;
}

// Every coefficient of the three banks (both channels), then the gain targets.
std::vector<double> coefficientSnapshot(const PedalCircuitProcessor& p)
{
    // Holds targets rather than the smoothed current values, so two pedals compare equal whatever
    // stage their ramps have reached. The size is fixed at 3 banks x 2 channels x 4 lanes x 5
    // coefficients plus 5 settings, 125 numbers. Callers compare with ==, so a difference in the
    // last bit counts.
    std::vector<double> v;
    for (const auto& bank : p.banks)
        for (const VectorIir& cascade : bank.cascade)
            for (int k = 0; k < 4; ++k) {
                const ReferenceResult r = laneCoefficients(cascade, k);
                v.insert(v.end(), {r.b0, r.b1, r.b2, r.a1, r.a2});
            }
    v.insert(v.end(), {p.drive.target, p.level.target, double(p.octaveOn), double(p.cleanMix), double(p.sagOn)});
    return v;
}

// What a section of a bank must hold.
struct Expected {
    // Pass wants b0 = 1 and zeros elsewhere. Analog goes through the scipy reference. Lowpass1 and
    // Shelf1 are compared with what FirstOrder itself designs for f and r, so they are not held to
    // the plain bilinear transform of a prototype; r stays unused for Lowpass1.
    enum Kind { Pass, Analog, Lowpass1, Shelf1 } kind;
    AnalogPrototype prototype; // Analog: (N2 s^2 + N1 s + N0) / (D2 s^2 + D1 s + D0)
    double f, r;               // Lowpass1 and Shelf1: the designer's arguments
};

using BankLayout = Expected[3][4];

// The first-order helpers leave the s^2 terms at 0 and take the corner in Hz: s / (s + w) here and
// w / (s + w) in onePole, with w = 2 pi f.
AnalogPrototype hp1(double f) { return {0, 1, 0, 0, 1, kTwoPi * f}; }
AnalogPrototype onePole(double f) { return {0, 0, kTwoPi * f, 0, 1, kTwoPi * f}; }
// d is the damping, the inverse of Q. With d = 2, as the callers below pass, the denominator is (s
// + w)^2, two equal real poles.
AnalogPrototype hp2(double f, double d)
{
    const double w = kTwoPi * f;
    return {1, 0, 0, 1, d * w, w * w};
}
AnalogPrototype bilin(double a1, double a0, double d1, double d0) { return {0, a1, a0, 0, d1, d0}; }

// A peaking section; an empty place below 0.01 dB.
void peak(Expected& e, double dB, double f, double q)
{
    // Peaks that follow a knob reach 0 dB at its centre, for example 24 * (0.5 - 0.5). The section
    // must then be an exact pass, not a filter whose numerator and denominator happen to cancel.
    if (std::fabs(dB) < 0.01) {
        e = {Expected::Pass, {}, 0, 0};
        return;
    }
    // a is taken from the size of the gain, and its sign decides whether a widens the numerator or
    // the denominator. At s = jw the other terms cancel, leaving a for a boost and 1/a for a cut,
    // so +12 and -12 dB are mirror images. 9.8 dB gives a = 3.09.
    const double w = kTwoPi * f, a = std::pow(10.0, std::fabs(dB) / 20.0);
    if (dB > 0)
        e = {Expected::Analog, {1, a * w / q, w * w, 1, w / q, w * w}, 0, 0};
    else
        e = {Expected::Analog, {1, w / q, w * w, 1, a * w / q, w * w}, 0, 0};
}

void set(Expected& e, const AnalogPrototype& a) { e = {Expected::Analog, a, 0, 0}; }

// Exponential potentiometer law that runs from 0.01 to 0.99 instead of 0 to 1, so a resistance
// built from it never reaches 0 and can be divided by. taper(15, 0.5) = (3.873 - 1) / 14 * 0.98 +
// 0.01 = 0.211, well below half at mid travel.
double taper(double base, double p) { return (std::pow(base, p) - 1.0) / (base - 1.0) * 0.98 + 0.01; }

// The circuit of each variant with every control at p, written out from the
// component values of the modelled pedals.
void expectedLayout(int v, double p, BankLayout& L)
{
    // The cases below write only the lanes their circuit uses. Clearing first makes the remaining
    // lanes an expectation too: a section the processor fills by mistake fails as a non-pass.
    for (auto& bank : L)
        for (Expected& e : bank)
            e = {Expected::Pass, {}, 0, 0};
    auto& I = L[0];
    auto& II = L[1];
    auto& III = L[2];
    const AnalogPrototype variant4Input = {0.00676, 247.32, 41020, 0.0565, 183.0014, 2051000};
    switch (v) {
    case 0: {
        set(I[2], hp1(723));
        // The same resistance sets the drive gain in expectedGains, so the corner falls as the
        // gain rises: R = 56000 gives about 55.7 kHz at p = 0, and R = 546000 about 5.7 kHz at p =
        // 1.
        const double R = 500000 * taper(15, p) + 51000;
        I[3] = {Expected::Lowpass1, {}, 1 / (3.2044245e-10 * R), 0};
        // The small exponent crowds the travel towards the top: p = 0.5 already gives q = 0.895,
        // while p = 0 still gives exactly 0.
        const double q = std::pow(p, 0.16);
        set(II[0], {0, -44 * q * q + 46.2 * q + 0.484, 10000, 0.00968 * (q - q * q) + 1.0648e-4,
                    -48.4 * q * q + 46.2 * q + 4.9324, 11000});
        set(II[2], hp1(11));
        break;
    }
    case 1: {
        set(I[0], {0.18287, 1932.16, 2431660, 1, 13537, 2970000});
        set(I[1], hp2(88, 2));
        peak(II[1], 4.5, 150, 2.5);
        set(I[2], hp1(560 - 260 * p));
        set(II[2], onePole(3200 - 1840 * p));
        const double q = 10000 * std::pow(p, 0.2);
        set(II[0], {5.6448e-13 * q, 1.8e-8 * q + 3.136e-5, 1, 1.12896e-8, 4.0624e-4, 2});
        break;
    }
    case 2: {
        set(I[0], {0, 17592.4, 0, 1, 17843.72, 4421322});
        set(II[2], hp1(40));
        set(I[2], hp1(std::max(45.0, 3.6 * std::pow(10.0, 46 * p / 20))));
        // The shelf ratio runs from 0.251 at p = 0 through 1 at the centre to 3.98 at p = 1. At
        // the centre it is still expected as a designed shelf, not as a pass.
        II[0] = {Expected::Shelf1, {}, 3500, std::pow(10.0, 1.2 * (p - 0.5))};
        break;
    }
    case 3: {
        // R also sets the drive gain, 1.667 * R / 47. The first section has a gain of 1 / a = 47 /
        // R at DC, so the two cancel there and drive mainly lifts what lies above the bass. The
        // taper keeps R at 1000 or more, so neither a nor the one-pole corner divides by 0.
        const double R = 100000 * taper(70, p), a = R / 47;
        set(I[0], {(607 * R + 26320) * 1.034e-11, 2.2e-6 * (R + 47) + 4.7e-6 * (R + 560), 1,
                   2.2e-6 * a * 4.7e-6 * 47 * 560, 0.0027354 * a, a});
        set(I[2], onePole(1 / (6.283 * 2.2e-10 * R)));
        // This control works backwards on the resistance: Rt is 101500 at p = 0 and 3500 at p = 1.
        // The section is a low-pass whose corner (Rt + 1e6) / (3.3e-3 * Rt) moves from about 523
        // Hz up to about 13.8 kHz.
        const double Rt = 100000 * taper(70, std::pow(1 - p, 0.4)) + 2500;
        set(II[2], bilin(0, 1e6, 3.3e-3 * Rt, Rt + 1e6));
        break;
    }
    // The two variants share the input section, the 105 Hz high-pass and the potentiometer
    // arithmetic. The split comes twice: first for the fixed filters, then for the sections built
    // from Ra and Rb.
    case 4:
    case 5: {
        set(I[0], variant4Input);
        set(I[2], hp1(105));
        if (v == 4) {
            set(I[1], {0, 66, 0, 0.01551, 74, 20000});
            peak(II[0], 9.8, 4800, 1.0);
            peak(II[1], 4.4, 122, 1.6);
            set(II[2], hp1(60));
            III[0] = {Expected::Shelf1, {}, 2100, 0.355};
        } else {
            peak(II[0], 9.8, 6800, 1.1);
            peak(II[1], 5.0, 60, 1.2);
            set(II[2], hp1(40));
            // Product of two one-pole low-passes, (s + w)(s + 4253.5908), with a gain of 1 at DC.
            // Only w follows the knob: 100000 rad/s at p = 0 and about 9091 rad/s at p = 1.
            const double w = 1 / (1e-9 * (100000 * p + 10000));
            set(I[1], {0, 0, 4253.5908 * w, 1, w + 4253.5908, 4253.5908 * w});
        }
        const double side = p > 0.5 ? 1 : -1;
        // u is the wiper position. Variant 4 bends it with a square root around the centre, so it
        // moves fastest there and stops at 0.039 and 0.961. Variant 5 is linear but is held at
        // 0.94, the stop that the test of the Low control checks through the processor.
        const double u = v == 4 ? 0.5 + side * 0.5 * std::sqrt(0.85 * std::fabs(2 * p - 1)) : std::min(p, 0.94);
        double Ra = 100000 * u, Rb = 100000 * (1 - u);
        // X and Y trade places when Ra and Rb do, and they build the numerator and the
        // denominator. At mid travel Ra = Rb = 50000, so X = Y and the section is flat although it
        // still has poles and zeros; it stays an Analog case.
        const double X = 22000 * Ra + Ra * Rb, Y = 22000 * Rb + Ra * Rb;
        if (v == 4) {
            set(III[1], {2.2748e-11 * (X + 1e10), 2.2e-7 * X + 58.74, 100000, 2.2748e-11 * (Y + 1e10),
                         2.2e-7 * Y + 58.74, 100000});
            peak(III[2], 30 * (p - 0.5), 800, 1.0);
            // A second wiper with its own curve: exponent 0.4 instead of the square root, which
            // leaves the centre even more steeply. Ra and Rb are overwritten here, so X and Y must
            // be computed before this point.
            const double um = 0.5 + side * 0.5 * std::pow(0.85 * std::fabs(2 * p - 1), 0.4);
            Ra = 100000 * um;
            Rb = 100000 * (1 - um);
            set(III[3], bilin(1e-8 * (22000 * Ra + Ra * Rb + 2.2e8), 100000, 1e-8 * (22000 * Rb + Ra * Rb + 2.2e8),
                              100000));
        } else {
            set(III[2], {1.551e-11 * (X + 1e10), 3.3e-7 * X + 37.7, 100000, 1.551e-11 * (Y + 1e10),
                         3.3e-7 * Y + 37.7, 100000});
            // Only the middle 80 percent of the track is used: uh runs from 0.1 to 0.9, so neither
            // resistance falls below 10000.
            const double uh = 0.8 * (p - 0.5) + 0.5;
            Ra = 100000 * uh;
            Rb = 100000 * (1 - uh);
            set(III[1], bilin(8.2e-9 * (22000 * Ra + Ra * Rb + 1.6e8), 100000, 8.2e-9 * (22000 * Rb + Ra * Rb + 1.6e8),
                              100000));
        }
        break;
    }
    case 6:
        set(I[0], hp1(60));
        I[2] = {Expected::Lowpass1, {}, 5000, 0};
        set(II[1], hp1(50));
        II[2] = {Expected::Lowpass1, {}, 5000, 0};
        // Swings from -12 dB to +12 dB. At the middle setting peak turns this place into a pass.
        peak(II[0], 24 * (p - 0.5), 800, 1.4);
        break;
    case 7: {
        set(I[0], {0, 10681.1, 0, 1, 11309.4, 6710935});
        set(I[1], hp2(100, 2));
        set(II[1], hp2(90, 2));
        // x and y are the two sides of one control and add up to 54700. At p = 0 they are 50000
        // and 4700; at p = 0.5 x is already down to about 6470; at p = 1 it is 0.
        const double x = 50000 * (1 - std::pow(p, 0.2)), y = 54700 - x;
        set(II[0], {0.0069795 * x + 0.3141 * y + 153.549, 297.07425 * x + 300.34125 * y + 8651000, 9.00225024e10,
                    (6.98e-6 * y + 0.31748971) * x + 0.3140775 * y + 153.549,
                    (0.00667425 * y + 445.57755) * x + 2415.3413 * y + 102744632, 2022500 * y + 1.350235e11});
        break;
    }
    case 8: {
        set(II[2], hp1(40));
        // Without the cap the corner at p = 0 would be 4000000 rad/s. The cap of 125660 rad/s,
        // about 20 kHz, holds up to p = 0.308; p = 0.5 gives 78431 and p = 1 gives 39604.
        const double w = std::min(125660.0, 1 / (2.5e-5 * (p + 0.01)));
        set(I[0], {0, w, 0, 1, w + 4649.42, 4649.42 * w});
        const double a = 20000 * p, b = 20000 - a;
        set(II[0], {0.0102 * a, 14.96 * a + 19.8 * b + 134640, 100000 * b + 6.8e8,
                    2.1111e-7 * a * b + 0.0211 * b + 0.0216 * a + 52.001,
                    0.0011 * a * b + 121.4182 * a + 116.7511 * b + 828310, a * b + 106800 * a + 109000 * b + 1.6412e9});
        break;
    }
    case 9: {
        set(I[0], {0, 0, 130271088, 1, 23247.1, 130271088});
        set(I[1], {0, 11309.4, 0, 1, 11937.7, 7105696});
        set(I[2], hp1(120));
        const double c = 100000 * (1 - p);
        set(II[0], {834.6 * p, 2974600, 1.07e10 - 5.35e9 * p,
                    1778.4 * p * (1 - p) + 560 * p * (1 - p) + 218.4 * p + 1367.9, 98.6 * p * c + 3521600 * p + 11618844,
                    100000 * p * c + 4.7e9 * p + 2.41355e10});
        break;
    }
    case 10: {
        set(I[0], {0, 43352.7, 0, 1, 43949.586, 25876576});
        II[2] = {Expected::Shelf1, {}, 20000, 0.4};
        // a and b share 100000 in total, and the exponent puts about 75800 of it on a at mid
        // travel.
        const double a = 100000 * std::pow(p, 0.4), b = 100000 - a;
        set(II[0], {0.0675 * b + 0.189 * a + 1215, 450 * b + 6390000, 0, 0.296 * b + (6.48e-7 * b + 0.2933) * a + 2197.8,
                    (0.0032 * b + 1472) * a + 1468.5 * b + 27452800, 32000 * b + 1.472e10});
        break;
    }
    case 11: {
        set(I[2], hp1(35));
        // a is also the factor in this variant's drive gain. Since R * a = R + 1e6, the section
        // has a gain of 1 at high frequencies and 1 / a at DC, so the bass reaches the clipper at
        // the same strength wherever the drive stands. a runs from 2.83 at p = 0 to 22.3 at p = 1.
        const double R = 500000 * (1 - p) + 47000, a = 1e6 / R + 1;
        set(I[0], bilin(5e-8 * (R + 1e6), 1, 5e-8 * R * a, a));
        II[0] = {Expected::Shelf1, {}, 3500, std::pow(10.0, 1.2 * (p - 0.5))};
        break;
    }
    case 13: {
        set(I[2], hp1(723));
        set(I[3], hp1(88));
        // The argument of the taper is itself squeezed into 0.01 to 0.99, so a stays clear of both
        // ends. a + b is always 22000, and d gathers the products that both s^2 terms share.
        const double a = 22000 * taper(70, 0.98 * p + 0.01), b = 22000 - a, d = a * b + 470 * (a + b);
        set(II[0], {2.7e-8 * d, 10000 * (1e-4 * (a + b) + 470 * 2.7e-8 * (a + b) + 2.7e-8 * a * b + 2.7e-4 * a),
                    10000 * (a + b), 4.86e-8 * d, 1.8 * (a + b) + 2.7 * b + 470 * 5.4e-4 * (a + b) + 5.4e-4 * a * b,
                    20000 * (a + b)});
        // 1591.5493 Hz is a corner of 10000 rad/s, written in Hz because the designer takes Hz.
        II[1] = {Expected::Lowpass1, {}, 1591.5493, 0};
        set(II[2], hp1(11));
        break;
    }
    }
}

// The drive gain and output level each variant's knobs give, written out.
void expectedGains(int v, double p, double& G, double& L)
{
    // G and L are linear factors, not decibels. They span a wide range, from 1.667 for variant 2
    // at p = 0 to about 10419 for variant 4 at p = 1, which is why the caller scales its tolerance
    // by the value.
    switch (v) {
    case 0: G = (500000 * taper(15, p) + 51000) / 4700; break;
    case 1: G = std::pow(10.0, (22.2 * p + 30.4) / 20); break;
    case 2: G = 1.667 * std::pow(10.0, 46 * p / 20); break;
    case 3: G = 1.667 * 100000 * taper(70, p) / 47; break;
    case 4: G = std::pow(100.0, p) * 2.5 / 0.04 * 1.667; break;
    case 5: G = std::pow(10.0, p) * 21 / 0.04 * 1.667; break;
    case 6: G = std::pow(10.0, (12 * p + 18.3) / 20); break;
    case 7: G = 1.667 * std::pow(10.0, (40 * p + 2) / 20); break;
    // The 1.047 keeps the divisor at 0.047 or more, so full drive gives a finite 1.667 * 56 *
    // 22.28, about 2080.
    case 8: G = 1.667 * 56 * (p / (1.047 - p) + 1); break;
    case 9: G = 22.4 * std::pow(10.0, (39 * p + 3) / 20); break;
    case 10: G = 0.25 * std::pow(10.0, (20 * p + 37.5) / 20); break;
    case 11: G = 1.66667 * (1e6 / (500000 * (1 - p) + 47000) + 1); break;
    default: G = (1e6 * taper(15, p) + 33000) / 4700; break;
    }
    // Indexed by variant number, so the entry for 12 only keeps 13 in its place. The knob covers
    // 30 dB below the make-up gain: p = 0.5 gives 10^-0.75 = 0.178, which for variant 3 becomes
    // 0.071.
    const double makeUp[14] = {1, 1, 0.3, 0.4, 0.2, 0.2, 0.4, 0.6, 0.8, 0.6, 1, 0.6, 1, 0.6802721};
    L = std::pow(10.0, 1.5 * (p - 1)) * makeUp[v];
}

} // namespace

// Runs in two passes. The first settles passes, first-order sections and gains on the spot and
// collects the analog sections; the second compares those with references computed in one batch.
// If the reference cannot be computed the test skips, but the checks of the first pass have
// already counted.
TEST(PedalCircuitProcessor, SectionsMatchTheBilinearTransformOfTheCircuits)
{
    struct Check {
        int variant, bank, lane;
        double knob;
        float rate;
    };
    std::vector<ReferenceCase> cases;
    std::vector<Check> checks;
    for (float rate : {44100.0f, 96000.0f})
        for (int v : kVariants)
            for (double knob : {0.0, 0.5, 1.0}) {
                auto p = makePedal(v, rate);
                // All five controls get the same value, because expectedLayout describes a circuit
                // by a single p. Indices a variant does not use may be set as well, since they are
                // only stored.
                for (int k = 0; k < 5; ++k)
                    p->setNormalized(k, 0, static_cast<float>(knob));
                BankLayout layout;
                expectedLayout(v, knob, layout);
                for (int b = 0; b < 3; ++b)
                    for (int lane = 0; lane < 4; ++lane) {
                        const Expected& e = layout[b][lane];
                        const std::string what = "variant " + std::to_string(v) + " bank " + std::to_string(b) +
                                                 " lane " + std::to_string(lane) + " knob " + std::to_string(knob) +
                                                 " rate " + std::to_string(rate);
                        for (int ch = 0; ch < 2; ++ch) {
                            const ReferenceResult got = laneCoefficients(p->banks[b].cascade[ch], lane);
                            if (e.kind == Expected::Pass) {
                                // No tolerance is given here or for the first-order sections: a
                                // pass is exact, and the others must equal what FirstOrder yields
                                // from the same float arguments. Only the scipy comparison below
                                // allows for rounding.
                                expectSection(got, {1, 0, 0, 0, 0, {0, 0, 0}}, what.c_str(), 0.0);
                            } else if (e.kind == Expected::Lowpass1 || e.kind == Expected::Shelf1) {
                                FirstOrder f;
                                f.sampleRate = rate;
                                if (e.kind == Expected::Lowpass1)
                                    f.setLowpass(static_cast<float>(e.f));
                                else
                                    f.setHighShelf(static_cast<float>(e.f), static_cast<float>(e.r));
                                expectSection(got, {f.b0, f.b1, 0, f.a1, 0, {0, 0, 0}}, what.c_str(), 0.0);
                            }
                        }
                        if (e.kind == Expected::Analog) {
                            // cases and checks grow together, so want[i] answers checks[i]. One
                            // entry serves both channels, which is why the push stands outside the
                            // channel loop.
                            cases.push_back({rate, e.prototype, {100, 1000, 5000}});
                            checks.push_back({v, b, lane, knob, rate});
                        }
                    }
                double G, L;
                expectedGains(v, knob, G, L);
                EXPECT_NEAR(p->drive.target, G, 1e-5 * G) << v;
                EXPECT_NEAR(p->level.target, L, 1e-6 * L) << v;
            }
    std::vector<ReferenceResult> want;
    std::string why;
    if (!computeBilinearReference(cases, want, why))
        GTEST_SKIP() << why;
    ASSERT_EQ(want.size(), checks.size());
    for (size_t i = 0; i < checks.size(); ++i) {
        const Check& c = checks[i];
        auto p = makePedal(c.variant, c.rate);
        for (int k = 0; k < 5; ++k)
            p->setNormalized(k, 0, static_cast<float>(c.knob));
        const std::string what = "variant " + std::to_string(c.variant) + " bank " + std::to_string(c.bank) +
                                 " lane " + std::to_string(c.lane) + " knob " + std::to_string(c.knob) + " rate " +
                                 std::to_string(c.rate);
        for (int ch = 0; ch < 2; ++ch)
            expectSection(laneCoefficients(p->banks[c.bank].cascade[ch], c.lane), want[i], what.c_str(), 1e-5);
    }
}

TEST(PedalCircuitProcessor, DescribesItsKnobsPerVariant)
{
    struct Case {
        int variant, count;
        const char* second;
        const char* last;
    };
    const Case cases[] = {{0, 3, "Tone", "Level"},         {4, 5, "Low", "Mid"}, {5, 4, "Low", "High"},
                          {7, 4, "Mellow-Brite", "Octave/Sustain"}, {13, 3, "Tone", "Level"}};
    for (const Case& c : cases) {
        // No setup call precedes describe, so the description has to be complete from the variant
        // number alone.
        PedalCircuitProcessor p(c.variant);
        ProcessorInfo info;
        ASSERT_EQ(p.describe(info), 1);
        EXPECT_EQ(info.paramCount, c.count);
        EXPECT_EQ(info.latency, 12);
        EXPECT_EQ(info.tag, 1);
        EXPECT_EQ(info.flag, 0);
        EXPECT_STREQ(info.params[1].name, c.second);
        EXPECT_STREQ(info.params[c.count - 1].name, c.last);
    }
}

TEST(PedalCircuitProcessor, ConvertsStoresAndClampsControls)
{
    PedalCircuitProcessor p(3);
    // setValue takes the displayed 0 to 10 scale and returns the stored 0 to 1 value, so 2.5
    // becomes 0.25 and 20 is clamped to 1. setNormalized goes the other way and returns the
    // displayed value. An index outside 0 to 4 returns -1.
    EXPECT_FLOAT_EQ(p.setValue(1, 0, 2.5f), 0.25f);
    EXPECT_FLOAT_EQ(p.controls[1], 0.25f);
    EXPECT_FLOAT_EQ(p.setValue(0, 0, 20.0f), 1.0f);
    EXPECT_FLOAT_EQ(p.controls[0], 1.0f);
    // A second argument of 1 only asks for the conversion: 0.3 comes back as 3.0 while the control
    // keeps its 0.5.
    EXPECT_FLOAT_EQ(p.setNormalized(2, 1, 0.3f), 3.0f);
    EXPECT_FLOAT_EQ(p.controls[2], 0.5f); // query only
    EXPECT_FLOAT_EQ(p.setNormalized(5, 0, 0.3f), -1.0f);
    EXPECT_FLOAT_EQ(p.setValue(-1, 0, 0.3f), -1.0f);

    PedalCircuitProcessor fuzz(7);
    EXPECT_FLOAT_EQ(fuzz.setNormalized(3, 0, 0.7f), 1.0f); // stepped
    EXPECT_EQ(fuzz.octaveOn, 1);
    // Control 4 of this variant is not on the 0 to 10 scale: 2.0 is clamped to 1.0 instead of
    // becoming 0.2.
    EXPECT_FLOAT_EQ(fuzz.setValue(4, 0, 2.0f), 1.0f);
}

TEST(PedalCircuitProcessor, UnusedIndicesAreStoredAndChangeNothing)
{
    for (int v : kVariants) {
        auto p = makePedal(v, 44100.0f);
        const std::vector<double> before = coefficientSnapshot(*p);
        std::vector<int> unused;
        // The first unused index equals the number of knobs the variant describes, so this must
        // follow the describe counts. Variant 4 uses all five and leaves the list empty.
        for (int k = v == 4 ? 5 : v == 5 || v == 7 ? 4 : 3; k < 5; ++k)
            unused.push_back(k);
        for (int k : unused) {
            for (float x : {0.0f, 0.9f}) {
                p->setNormalized(k, 0, x);
                EXPECT_FLOAT_EQ(p->controls[k], x);
            }
        }
        EXPECT_EQ(coefficientSnapshot(*p), before) << "variant " << v;
    }
}

TEST(PedalCircuitProcessor, LowOfTheGrungeCircuitStopsAtNinetyFourPercent)
{
    auto top = makePedal(5, 44100.0f);
    auto stop = makePedal(5, 44100.0f);
    auto below = makePedal(5, 44100.0f);
    top->setNormalized(1, 0, 1.0f);
    stop->setNormalized(1, 0, 0.94f);
    // The third pedal shows that the control still acts below the stop. Without it, a Low control
    // that did nothing would pass the equality above.
    below->setNormalized(1, 0, 0.9f);
    EXPECT_EQ(coefficientSnapshot(*top), coefficientSnapshot(*stop));
    EXPECT_NE(coefficientSnapshot(*top), coefficientSnapshot(*below));
}

TEST(PedalCircuitProcessor, OctaveSwitchTurnsOnOnlyAboveHalf)
{
    PedalCircuitProcessor p(7);
    // The closing 0.5 comes after 1.0, so it also shows that the switch goes off again at exactly
    // half and does not hold its last state.
    for (float x : {0.0f, 0.5f, 0.50001f, 1.0f, 0.5f}) {
        p.setNormalized(3, 0, x);
        EXPECT_EQ(p.octaveOn, x > 0.5f ? 1 : 0) << x;
    }
}

TEST(PedalCircuitProcessor, OversamplesTheClipperUpTo48001Hz)
{
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 48001.0f})
        EXPECT_EQ(makePedal(3, rate)->oversampling, 1) << rate;
    for (float rate : {48002.0f, 88200.0f, 96000.0f, 192000.0f})
        EXPECT_EQ(makePedal(3, rate)->oversampling, 0) << rate;
}

// The clipping stage of the processor against the same chain run by hand:
// bank I, the octave rectifier and its high-pass, supply sag, then either the
// oversampled curve (cubic upsampler, all-pass decimator) or the curve at the
// rate, with the clean signal added for the clean-mix circuits. Banks II and
// III are set to pass and the gains held, so the output is the stage itself.
TEST(PedalCircuitProcessor, ClippingPathWithAndWithoutOversampling)
{
    struct Case {
        int variant;
        float rate;
        bool oversampled;
        float octave;
    };
    const Case cases[] = {
        {0, 48000.0f, true, 0.0f},  {0, 96000.0f, false, 0.0f}, {13, 48001.0f, true, 0.0f},
        {13, 88200.0f, false, 0.0f}, {3, 48000.0f, true, 0.0f},  {3, 96000.0f, false, 0.0f},
        {2, 44100.0f, true, 0.0f},  {8, 96000.0f, false, 0.0f}, {7, 44100.0f, true, 1.0f},
        {7, 96000.0f, false, 1.0f},
    };
    for (const Case& c : cases) {
        auto p = makePedal(c.variant, c.rate);
        p->setNormalized(3, 0, c.octave);
        p->setNormalized(0, 0, 0.3f);
        for (int b = 1; b < 3; ++b)
            for (VectorIir& cascade : p->banks[b].cascade)
                for (int lane = 0; lane < 4; ++lane)
                    cascade.setLanePass(lane);
        p->drive.current = p->drive.target;
        p->level.current = p->level.target = 1.0f;
        const float g = p->drive.target;
        const bool clean = c.variant == 0 || c.variant == 13;
        EXPECT_EQ(p->cleanMix, clean ? 1 : 0);
        EXPECT_EQ(p->sagOn, c.variant == 2 || c.variant == 8 ? 1 : 0);

        // The copies are taken once the coefficients are final and before any signal has run, so
        // both sides start from the same cleared state. They live outside the block loop because
        // filters, resamplers and sag carry their state from block to block.
        VectorIir bank = p->banks[0].cascade[0];
        // Banks II and III pass but still delay by three samples each.
        VectorIir after[2] = {p->banks[1].cascade[0], p->banks[2].cascade[0]};
        // The path not expected needs delay lines of its own; sharing them would mix the two
        // signals.
        VectorIir afterOther[2] = {p->banks[1].cascade[0], p->banks[2].cascade[0]};
        FirstOrder octave = p->octave[0];
        Upsampler2xCubic up;
        HalfbandState down;
        float sag = 0.0f;
        ProcessorRig rig;
        double worstOther = 0.0;
        for (int block = 0; block < 200; ++block) {
            fillNoise(rig, block + 1);
            p->process(rig.out, rig.in, 0);
            alignas(16) float x[32], keep[32], wide[64], want[32], other[32];
            std::memcpy(x, rig.in[0].data, sizeof x);
            bank.process(x);
            std::memcpy(keep, x, sizeof x);
            if (c.octave > 0.5f) {
                for (float& s : x)
                    s = std::fabs(s);
                octave.processInPlace(x);
            }
            if (p->sagOn)
                for (float& s : x) {
                    // An envelope that charges on the part of a sample above 0.07 and otherwise
                    // decays by k2. The sample feeds the envelope before the envelope is
                    // subtracted from it, so the two statements cannot be swapped.
                    sag = (std::max(0.0f, s - 0.07f) * p->k1 + sag) * p->k2;
                    s -= sag;
                }
            // The path at the rate.
            for (int i = 0; i < 32; ++i)
                (c.oversampled ? other : want)[i] = p->shaper.shape(g * x[i]) + (clean ? keep[i] : 0.0f);
            // The oversampled path.
            if (clean) {
                // The clean circuits need the signal without gain at the doubled rate, to add it
                // to the shaped one, so g is applied after the upsampler. The other branch can
                // apply it before.
                up.process(wide, x, 32);
                for (float& s : wide)
                    s += p->shaper.shape(g * s);
            } else {
                for (float& s : x)
                    s *= g;
                up.process(wide, x, 32);
                for (float& s : wide)
                    s = p->shaper.shape(s);
            }
            // The oversampled result goes to want or to other, opposite to the path at the rate.
            // want is thus the path the processor should have taken and other the one it should
            // not.
            Downsampler2x::process(down, c.oversampled ? want : other, wide, 32);
            for (int b = 0; b < 2; ++b) {
                after[b].process(want);
                afterOther[b].process(other);
            }
            for (int i = 0; i < 32; ++i) {
                ASSERT_NEAR(rig.out[0].data[i], want[i], 1e-5f) << c.variant << " at " << c.rate;
                worstOther = std::max(worstOther, double(std::fabs(rig.out[0].data[i] - other[i])));
            }
        }
        EXPECT_GT(worstOther, 1e-3) << "the two paths must differ for the check to mean anything";
    }
}

TEST(PedalCircuitProcessor, FirstBlockIsScaledByEightPercentOfTheLevel)
{
    for (int v : {3, 0}) {
        auto fresh = makePedal(v, 44100.0f);
        auto steady = makePedal(v, 44100.0f);
        // The steady one holds the drive the fresh one reaches in its first
        // block and the full level.
        steady->drive.current = steady->drive.target = 0.08f * fresh->drive.target;
        steady->level.current = steady->level.target;
        ProcessorRig a, b;
        fillNoise(a, 3);
        fillNoise(b, 3);
        fresh->process(a.out, a.in, 0);
        steady->process(b.out, b.in, 0);
        EXPECT_FLOAT_EQ(fresh->level.current, 0.08f * fresh->level.target);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 32; ++i)
                EXPECT_NEAR(a.out[ch].data[i], 0.08f * b.out[ch].data[i], 1e-6f + 1e-5f * std::fabs(b.out[ch].data[i]));
    }
    // A level that had fallen to 0 ramps up again the same way.
    auto p = makePedal(9, 44100.0f);
    p->level.current = 0.0f;
    ProcessorRig rig;
    rig.runSilentBlocks(*p, 1);
    EXPECT_FLOAT_EQ(p->level.current, 0.08f * p->level.target);
    // Smoothing alone would leave 0.92 * 5e-7 = 4.6e-7. The exact 0 expected here means that tiny
    // remainders are cut off, not left to shrink for ever.
    p->level.current = 5e-7f;
    p->level.target = 0.0f;
    rig.runSilentBlocks(*p, 1);
    EXPECT_EQ(p->level.current, 0.0f);
}

TEST(PedalCircuitProcessor, SetupWithANewRateReappliesTheStoredControls)
{
    // Five different values, so controls reapplied in the wrong order would change the snapshot.
    // Variant 4 is used because all five of its controls act.
    const float knobs[5] = {0.1f, 0.8f, 0.35f, 0.9f, 0.2f};
    auto moved = makePedal(4, 44100.0f);
    for (int k = 0; k < 5; ++k)
        moved->setNormalized(k, 0, knobs[k]);
    moved->setup(2, 2, 96000.0f);
    auto direct = makePedal(4, 96000.0f);
    for (int k = 0; k < 5; ++k)
        direct->setNormalized(k, 0, knobs[k]);
    EXPECT_EQ(coefficientSnapshot(*moved), coefficientSnapshot(*direct));
    EXPECT_EQ(moved->oversampling, 0);

    // The same rate again: only the channel count changes; no state is touched.
    ProcessorRig rig;
    for (int b = 0; b < 20; ++b) {
        fillNoise(rig, b);
        moved->process(rig.out, rig.in, 0);
    }
    const std::vector<double> coefficients = coefficientSnapshot(*moved);
    std::vector<unsigned char> banks(sizeof moved->banks);
    // The raw bytes take in the filter memories, which the snapshot does not read. The noise
    // blocks before this fill those memories, so clearing them in setup would show.
    std::memcpy(banks.data(), moved->banks, banks.size());
    const float drive = moved->drive.current;
    moved->setup(1, 1, 96000.0f);
    EXPECT_EQ(moved->channelCount, 1);
    EXPECT_EQ(coefficientSnapshot(*moved), coefficients);
    EXPECT_EQ(std::memcmp(banks.data(), moved->banks, banks.size()), 0);
    EXPECT_EQ(moved->drive.current, drive);

    // One channel: the second output block is left alone.
    for (int i = 0; i < 32; ++i)
        rig.out[1].data[i] = 7.0f;
    fillNoise(rig, 99);
    moved->process(rig.out, rig.in, 0);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(rig.out[1].data[i], 7.0f);
}

TEST(PedalCircuitProcessor, ResetClearsSignalStateAndKeepsTheSettings)
{
    // Between them these variants cover the optional stages: sag in 2, the octave in 7 and the
    // clean mix in 13.
    for (int v : {2, 7, 13}) {
        auto used = makePedal(v, 44100.0f);
        used->setNormalized(3, 0, 1.0f); // the octave stage where there is one
        ProcessorRig rig;
        for (int b = 0; b < 50; ++b) {
            fillNoise(rig, b);
            used->process(rig.out, rig.in, 0);
        }
        used->reset();
        auto fresh = makePedal(v, 44100.0f);
        fresh->setNormalized(3, 0, 1.0f);
        EXPECT_EQ(coefficientSnapshot(*used), coefficientSnapshot(*fresh));
        EXPECT_NE(used->drive.current, 0.0f);
        EXPECT_EQ(used->sag[0], 0.0f);
        // reset keeps the smoothed gains, whereas a new pedal ramps up from 0. Copying them leaves
        // the signal state as the only thing that could differ, and the outputs must then match
        // bit for bit.
        fresh->drive = used->drive;
        fresh->level = used->level;
        ProcessorRig a, b;
        for (int block = 0; block < 10; ++block) {
            fillNoise(a, 500 + block);
            fillNoise(b, 500 + block);
            used->process(a.out, a.in, 0);
            fresh->process(b.out, b.in, 0);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 32; ++i)
                    ASSERT_EQ(a.out[ch].data[i], b.out[ch].data[i]) << "variant " << v;
        }
    }
}

TEST(PedalCircuitProcessor, StaysFiniteForEveryKnobAndRate)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> knob(0.0f, 1.0f);
    for (int v : kVariants)
        for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
            // One pedal goes through all six settings without a reset, so the knobs jump while the
            // filters still hold signal. The settings are all down, all up, alternating, then
            // three random ones from a fixed seed.
            auto p = makePedal(v, rate);
            for (int setting = 0; setting < 6; ++setting) {
                for (int k = 0; k < 5; ++k)
                    p->setNormalized(k, 0, setting == 0 ? 0.0f : setting == 1 ? 1.0f : setting == 2 ? (k & 1) : knob(random));
                ProcessorRig rig;
                for (int block = 0; block < 60; ++block) {
                    if (block < 30) {
                        fillNoise(rig, block + 100 * setting);
                    } else {
                        // The second half is a full-scale sine. Its phase comes from the absolute
                        // sample index, so it runs on without a jump between blocks.
                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = 0; i < 32; ++i)
                                rig.in[ch].data[i] = std::sin(kTwoPi * 997.0 * (block * 32 + i) / rate);
                    }
                    p->process(rig.out, rig.in, 0);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 32; ++i)
                            ASSERT_TRUE(std::isfinite(rig.out[ch].data[i]))
                                << "variant " << v << " rate " << rate << " setting " << setting;
                }
                for (float s : p->sag)
                    ASSERT_TRUE(std::isfinite(s));
            }
        }
}

TEST(PedalCircuitProcessor, ProcessAllocatesNothing)
{
    for (int v : kVariants)
        for (float rate : {44100.0f, 96000.0f}) {
            auto p = makePedal(v, rate);
            ProcessorRig rig;
            // Created after the pedal and the rig, whose construction may allocate. Knob moves
            // fall inside the count along with process.
            brastel::test::AllocationCounter counter;
            for (int block = 0; block < 40; ++block) {
                // 5 and 3 have no common factor, so the first 15 blocks already pair each control
                // with 0, 0.5 and 1.
                p->setNormalized(block % 5, 0, (block % 3) * 0.5f);
                fillNoise(rig, block);
                p->process(rig.out, rig.in, 0);
            }
            EXPECT_EQ(counter.heapAllocations(), 0u) << v;
        }
}

// Sines of 110 and 440 Hz made by sox at a guitar's level (0.1) through each
// circuit at drive 0, 0.5 and 1: the energy of the harmonics relative to the
// fundamental, measured with numpy, does not fall as the drive rises. (At full
// scale the sagging circuit's clipped wave narrows as the drive rises, and its
// harmonic share may dip there.)
TEST(PedalCircuitProcessor, HarmonicContentGrowsWithDrive)
{
    const std::string python = brastel::test::systemPython();
    if (brastel::test::runCommand(python + " -c 'import scipy.signal' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with scipy is not available";
    const std::string dir = brastel::test::makeTempDir("pedal");
    for (double freq : {110.0, 440.0}) {
        std::vector<float> sine;
        std::string why;
        if (!soxSine(44100, freq, 1.0, sine, why))
            GTEST_SKIP() << why;
        for (float& s : sine)
            s *= 0.2f; // sox made it at 0.5
        std::string command = python + " " + brastel::test::sourcePath("tools/fixtures/harmonic_content.py") +
                              " 44100 " + std::to_string(freq) + " 0.3";
        for (int v : kVariants)
            for (int d = 0; d < 3; ++d) {
                auto p = makePedal(v, 44100.0f);
                p->setNormalized(0, 0, d * 0.5f);
                std::vector<float> left, right;
                ProcessorRig rig;
                rig.run(*p, sine, sine, left, right);
                // The name leaves out the frequency, so the second round overwrites the files of
                // the first. That works because the script has finished with them before the next
                // frequency starts.
                const std::string path = dir + "/v" + std::to_string(v) + "_" + std::to_string(d) + ".f32";
                writeFloats(path, left);
                command += " " + path;
            }
        std::string output;
        ASSERT_EQ(brastel::test::runCommand(command, &output), 0);
        std::istringstream in(output);
        // The numbers carry no labels. They are matched by order alone, so this loop must visit
        // the variants as the loop that built the command did, with three drives for each.
        for (int v : kVariants) {
            double h[3];
            for (double& x : h)
                ASSERT_TRUE(in >> x);
            // The margin of 0.5 lets a circuit that is already saturated stay level or dip
            // slightly. The last check rules out the trivial pass in which nothing distorts at any
            // drive.
            EXPECT_LE(h[0], h[1] + 0.5) << "variant " << v << " at " << freq << " Hz";
            EXPECT_LE(h[1], h[2] + 0.5) << "variant " << v << " at " << freq << " Hz";
            EXPECT_GT(h[2], -40.0) << "variant " << v << " at " << freq << " Hz: full drive must distort";
        }
    }
}
