/*
 * Turns analog transfer functions into digital filter records. The first-order designers all end
 * in one bilinear design done in double precision and narrowed to float at the end; the polynomial
 * designers pack their lists and hand them to the third- or fourth-order factoring. Each section's
 * sampleRate must be set before the call.
 */
#include "AmpSections.h"

#include "AnalogFilterDesigners.h"
#include "Biquad.h"
#include "FirstOrder.h"
#include "Polynomial.h"

#include <cmath>

namespace {

Polynomial polynomialOf(std::initializer_list<double> ascending)
{
    Polynomial p{};
    int k = 0;
    for (double c : ascending) {
        // Coefficients past the eighth are dropped; an empty list still gets a count of 1, the
        // zero polynomial.
        if (k == 8)
            break;
        p.coefficients[k++] = static_cast<float>(c);
    }
    p.count = k > 0 ? k : 1;
    p.trim();
    return p;
}

} // namespace

void setBilinearFirstOrder(FirstOrder& section, double N1, double N0, double D1, double D0)
{
    FirstOrderD design;
    design.sampleRate = section.sampleRate;
    design.setAnalogBilinear(N1, N0, D1, D0);
    section.b0 = static_cast<float>(design.b0);
    section.b1 = static_cast<float>(design.b1);
    section.a1 = static_cast<float>(design.a1);
}

// k must not be 1, which would give 0 / 0. With k = 15 the middle of the knob gives 0.211.
double audioTaper(double k, double x) { return (std::pow(k, x) - 1.0) / (k - 1.0) * 0.98 + 0.01; }

void setTimeConstantHighpass(FirstOrder& section, double tau) { setBilinearFirstOrder(section, tau, 0.0, tau, 1.0); }

void setTimeConstantLowpass(FirstOrder& section, double tau) { setBilinearFirstOrder(section, 0.0, 1.0, tau, 1.0); }

void setBilinearFirstOrder(Biquad& section, double N1, double N0, double D1, double D0)
{
    FirstOrder part;
    part.sampleRate = section.sampleRate;
    setBilinearFirstOrder(part, N1, N0, D1, D0);
    setFirstOrderInBiquad(section, part);
}

void setFirstOrderInBiquad(Biquad& to, const FirstOrder& from)
{
    // The rate is not copied, so both records must already share it for the coefficients to fit.
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = 0.0f;
    to.a1 = from.a1;
    to.a2 = 0.0f;
}

bool designPolynomialSections(Biquad& quadratic, FirstOrder& linear, std::initializer_list<double> numerator,
                              std::initializer_list<double> denominator)
{
    return designThirdOrder(quadratic, linear, polynomialOf(numerator), polynomialOf(denominator));
}

bool designPolynomialSections(Biquad& first, Biquad& second, std::initializer_list<double> numerator,
                              std::initializer_list<double> denominator)
{
    Polynomial n = polynomialOf(numerator);
    Polynomial d = polynomialOf(denominator);
    return designFourthOrder(first, second, n, d);
}
