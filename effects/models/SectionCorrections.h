#pragma once
// The corrected analog section design: an analog second-order transfer
// function is first rewritten with correction values read from interpolated
// tables, chosen by which numerator coefficients are zero, and only then
// turned into a Biquad by the bilinear transform with K = 2 fs and no
// prewarping. A plain bilinear transform squeezes the frequency axis into the
// band below the Nyquist frequency; the corrected prototype keeps the poles
// where an impulse-invariant mapping puts them, the magnitude at the natural
// frequency and the response at the Nyquist frequency.
//
// Coordinates of a normalised section (D2 = 1):
//   u = ln(500 w0 / (pi fs)) / ln 1000   (0 at f0 = fs / 1000, 1 at f0 = fs)
//   v = 20 log10 A (40 log10 A where A is the root of N2 / g)
//   w = ln(10 k) / ln 100                (0 at k = 0.1, 0.5 at k = 1, 1 at k = 10)
// A set reads a frequency factor, a middle term and a damping factor and
// rebuilds the section as
//   denominator (w0'^2, k' w0', 1), numerator (g w0'^2, g sqrt(rho) B' w0', g rho)
// (no N0 term for the numerators without one: N1 s and N1 s + N2 s^2).
//
// The seven sets are built once by initSectionCorrections and read-only
// afterwards, so designs may run on any thread. A design allocates nothing.
#include "AnalogSection.h"
#include "InterpolatedTables.h"

struct Biquad;

// The node coordinates of every set: u, v (dB), w (three-axis sets) and the
// two last axes of the four-axis set.
struct SectionCorrectionAxes {
    double u[26];
    double v[25];
    double w[11];
    double w4[13];
};
const SectionCorrectionAxes& sectionCorrectionAxes();

// The sets over three axes u, v, w (26 x 25 x 11 nodes).
class ThreeAxisSectionCorrection {
public:
    // False for a section that is not valid for the set (D2 = 0, w0, k or A
    // not positive, a result that is not finite); it is then left unchanged.
    bool correct(AnalogSection& section, double sampleRate) const;
    // Replaces w0, B and k of the record by the corrected values; false (and
    // the record unchanged) for an invalid record.
    bool correctParameters(SectionParameters& parameters, double sampleRate) const;
    double lookup(int table, double u, double v, double w) const;

protected:
    enum Shape { kShapeTermDb20, kShapeTermDb40, kNoShapeTerm };
    ThreeAxisSectionCorrection(const double (*tables)[7150], Shape shape, bool withConstantTerm);
    ~ThreeAxisSectionCorrection() = default;

private:
    InterpolatedTable3D frequency_;
    InterpolatedTable3D middle_;
    InterpolatedTable3D damping_;
    Shape shape_;
    bool withConstantTerm_;
};

// N0 + N1 s (first-order shelves and phase shifts with a second-order denominator).
class SectionCorrection3D : public ThreeAxisSectionCorrection {
public:
    SectionCorrection3D();
};

// N0 + N2 s^2.
class SectionCorrectionNotch : public ThreeAxisSectionCorrection {
public:
    SectionCorrectionNotch();
};

// N0 alone.
class SectionCorrectionLowpass : public ThreeAxisSectionCorrection {
public:
    SectionCorrectionLowpass();
};

// N1 s alone.
class SectionCorrectionBandpass : public ThreeAxisSectionCorrection {
public:
    SectionCorrectionBandpass();
};

// N1 s + N2 s^2.
class SectionCorrectionHighpassZero : public ThreeAxisSectionCorrection {
public:
    SectionCorrectionHighpassZero();
};

// Full numerators N0 + N1 s + N2 s^2, over u, v, w1 = ln(10 |B|) / ln 100
// and w2 = ln(10 k) / ln 100 (26 x 25 x 13 x 13 nodes).
class SectionCorrection4D {
public:
    SectionCorrection4D();
    bool correct(AnalogSection& section, double sampleRate) const;
    bool correctParameters(SectionParameters& parameters, double sampleRate) const;
    double lookup(int table, double u, double v, double w1, double w2) const;

private:
    InterpolatedTable4D frequency_;
    InterpolatedTable4D middle_;
    InterpolatedTable4D damping_;
};

// Builds the seven sets once, in the order band-pass, notch, high-pass (the
// shared correction grids), low-pass, N0 + N1 s, N1 s + N2 s^2, full; later
// calls return at once. The design functions call it too.
void initSectionCorrections();
// True once the sets exist.
bool sectionCorrectionsReady();

const SectionCorrection3D& sectionCorrection3D();
const SectionCorrection4D& sectionCorrection4D();
const SectionCorrectionNotch& sectionCorrectionNotch();
const SectionCorrectionLowpass& sectionCorrectionLowpass();
const SectionCorrectionBandpass& sectionCorrectionBandpass();
const SectionCorrectionHighpassZero& sectionCorrectionHighpassZero();

// Corrects a second-order section in place by the set its numerator's shape
// chooses (nothing for an all-zero numerator) and fills its digital
// coefficients by the bilinear transform, divided by a0. False when the
// section is not valid for its set or the result is not finite; the digital
// coefficients are then those of the identity.
bool designCorrectedSection(AnalogSection& section, double sampleRate);

// (N2 s^2 + N1 s + N0) / (D2 s^2 + D1 s + D0) into the biquad's five
// coefficients; its state and sample rate stay. An invalid section gives the
// identity.
void setCorrectedAnalog(Biquad& biquad, float sampleRate, float N2, float N1, float N0, float D2, float D1,
                        float D0);
// The prototype a shelf designer hands to setCorrectedAnalog, as
// {N2, N1, N0, D2, D1, D0}: A = 10^(gainDb / 40) above 1 takes the boost
// form, A up to 1 the cut form.
void correctedShelfPrototype(bool highShelf, float gainDb, float frequency, float q1, float q2, float out[6]);
// Gain at DC 10^(gainDb / 20), 1 at high frequencies.
void setCorrectedLowShelf(Biquad& biquad, float sampleRate, float gainDb, float frequency, float q1, float q2);
// Gain 1 at DC, 10^(gainDb / 20) at high frequencies.
void setCorrectedHighShelf(Biquad& biquad, float sampleRate, float gainDb, float frequency, float q1, float q2);
void setCorrectedPeak(Biquad& biquad, float sampleRate, float gainDb, float frequency, float q);
