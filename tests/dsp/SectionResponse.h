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

struct NodalJob {
    std::string kind; // third, divider, shunt or midcap
    std::vector<double> values;
    std::vector<double> omegas;
};

// V_out / V_in of tone stack networks at each job's angular frequencies, from
// tools/fixtures/tone_stack_nodal.py (one interpreter for all jobs). Empty
// when the script fails.
inline std::vector<std::vector<Complex>> nodalResponses(const std::vector<NodalJob>& jobs)
{
    std::ostringstream text;
    text.precision(17);
    for (const NodalJob& job : jobs) {
        text << job.kind << " ";
        for (size_t k = 0; k < job.values.size(); ++k)
            text << (k ? "," : "") << job.values[k];
        text << " ";
        for (size_t k = 0; k < job.omegas.size(); ++k)
            text << (k ? "," : "") << job.omegas[k];
        text << "\n";
    }
    const std::string file = brastel::test::makeTempDir("nodal") + "/jobs.txt";
    if (!brastel::test::writeFileBytes(file, text.str()))
        return {};
    std::string output;
    const std::string command = brastel::test::systemPython() + " " +
        brastel::test::sourcePath("tools/fixtures/tone_stack_nodal.py") + " " + file;
    if (brastel::test::runCommand(command, &output) != 0)
        return {};
    std::vector<std::vector<Complex>> result;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream values(line);
        std::vector<Complex> row;
        double re, im;
        while (values >> re >> im)
            row.emplace_back(re, im);
        result.push_back(row);
    }
    return result.size() == jobs.size() ? result : std::vector<std::vector<Complex>>{};
}

} // namespace sectiontest
