#pragma once
// A polynomial filter section: its analog transfer function in s (numerator
// N0..Nn over denominator D0..Dn, index k the coefficient of s^k), the digital
// coefficients made from it (b0..bn over a0..an, index k of z^-k) and the
// input and output histories that run it. The analysis of a normalised
// second-order section gives the figures the correction tables are read by.

class AnalogSection {
public:
    // A negative historyLength means the order. Every array starts at zero.
    AnalogSection(int order, int historyLength);
    virtual ~AnalogSection();
    AnalogSection(const AnalogSection&) = delete;
    AnalogSection& operator=(const AnalogSection&) = delete;

    virtual void allocateCoefficients();
    virtual void allocateHistory();
    virtual void clearCoefficients();
    virtual void clearHistory();
    // Both histories of another section of the same history length.
    virtual void copyHistory(const AnalogSection& other);
    virtual double processSample(double x) = 0;
    virtual void processArray(const double* in, double* out, int count);

    int order;
    int historyLength;
    double* analogDen = nullptr;
    double* analogNum = nullptr;
    double* digitalDen = nullptr;
    double* digitalNum = nullptr;
    double* inputHistory = nullptr;
    double* outputHistory = nullptr;

protected:
    // The arrays live in `storage` (4 (order + 1) + 2 (historyLength + 1)
    // doubles), owned by the derived class: nothing is allocated.
    AnalogSection(int order, int historyLength, double* storage);

private:
    double* storage_ = nullptr;
};

namespace analog_section_detail {
struct InlineStorage {
    double values[18] = {};
};
} // namespace analog_section_detail

// The second-order section, its arrays inside the object, so one on the
// stack allocates nothing.
class AnalogSection2 : private analog_section_detail::InlineStorage, public AnalogSection {
public:
    AnalogSection2();
    // y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 (a0 taken as 1), then the
    // histories shift.
    double processSample(double x) override;
    void allocateCoefficients() override;
    void allocateHistory() override;
};

// The analysis of a normalised second-order section (D2 = 1).
struct SectionParameters {
    double g = 0.0;   // the gain factor taken out of the numerator
    double A = 0.0;   // shape term
    double B = 0.0;   // second shape term of full numerators (may be negative)
    double k = 0.0;   // damping D1 / w0
    double w0 = 0.0;  // natural frequency sqrt(D0) in rad/s
    double rho = 0.0; // |N(j pi fs) / D(j pi fs)| / g
};

// g is N0 / D0 when N0 is not 0; otherwise N2 when that is not 0; otherwise
// N1 / sqrt(D0). A is N1 / (g w0) for numerators N0 + N1 s and N1 s + N2 s^2,
// sqrt(N2 / g) for N0 + N2 s^2 and full numerators, 1 for the others. B is
// (N1 / g) / (w0 A) for full numerators, else 0.
void analyseSection(SectionParameters& result, const AnalogSection& section, double sampleRate);
// The same from plain arrays: den and num hold three coefficients each,
// index 0 first. result = g, A, B, k, w0, rho. `order` must be 2; the form of
// the section analyser the shared correction grids take.
void analyseSectionArrays(double result[6], int order, const double* den, const double* num, double sampleRate);
