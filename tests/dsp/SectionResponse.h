#pragma once
// Complex responses of sections and polynomials, and the nodal-analysis
// reference script, for the analog-modelling tests.
#include "Biquad.h"
#include "FirstOrder.h"
#include "Polynomial.h"
#include "TestSupport.h"

#include <complex>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace sectiontest {

using Complex = std::complex<double>;

inline Complex unitDelay(double freq, double sampleRate)
{
    return std::polar(1.0, -2.0 * M_PI * freq / sampleRate);
}

inline Complex responseOf(const Biquad& b, double freq)
{
    const Complex z1 = unitDelay(freq, b.sampleRate);
    const Complex z2 = z1 * z1;
    return (double(b.b0) + double(b.b1) * z1 + double(b.b2) * z2) /
           (1.0 - double(b.a1) * z1 - double(b.a2) * z2);
}

inline Complex responseOf(const FirstOrder& f, double freq)
{
    const Complex z1 = unitDelay(freq, f.sampleRate);
    return (double(f.b0) + double(f.b1) * z1) / (1.0 - double(f.a1) * z1);
}

inline Complex polynomialAt(const Polynomial& p, Complex s)
{
    Complex v = 0.0;
    for (int k = p.count - 1; k >= 0; --k)
        v = v * s + double(p.coefficients[k]);
    return v;
}

inline Complex polynomialAt(const float* ascending, int count, Complex s)
{
    Complex v = 0.0;
    for (int k = count - 1; k >= 0; --k)
        v = v * s + double(ascending[k]);
    return v;
}

// The analog angular frequency that the bilinear transform (K = 2 fs, no
// prewarping) maps to the digital frequency freq.
inline double warpedOmega(double freq, double sampleRate)
{
    return 2.0 * sampleRate * std::tan(M_PI * freq / sampleRate);
}

inline Polynomial poly(std::initializer_list<float> ascending)
{
    Polynomial p{};
    int k = 0;
    for (float c : ascending)
        p.coefficients[k++] = c;
    p.count = k;
    return p;
}

// V_out / V_in of a tone stack network at each angular frequency, from
// tools/fixtures/tone_stack_nodal.py. Empty when the script fails.
inline std::vector<Complex> nodalResponse(const std::string& kind, const std::vector<double>& values,
                                          const std::vector<double>& omegas)
{
    std::ostringstream command;
    command.precision(17);
    command << brastel::test::systemPython() << " "
            << brastel::test::sourcePath("tools/fixtures/tone_stack_nodal.py") << " " << kind << " ";
    for (size_t k = 0; k < values.size(); ++k)
        command << (k ? "," : "") << values[k];
    command << " ";
    for (size_t k = 0; k < omegas.size(); ++k)
        command << (k ? "," : "") << omegas[k];
    std::string output;
    if (brastel::test::runCommand(command.str(), &output) != 0)
        return {};
    std::istringstream lines(output);
    std::vector<Complex> result;
    double re, im;
    while (lines >> re >> im)
        result.emplace_back(re, im);
    return result;
}

} // namespace sectiontest
