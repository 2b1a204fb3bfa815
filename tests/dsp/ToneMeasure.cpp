/*
 * Supplies test signals and measurements: seeded noise, a least-squares tone fit done in place,
 * and sweeps and responses worked out by sox and Python scripts. The external measurements share
 * one path: samples go to raw float files in the caller's directory, a command line is built and
 * run, and the numbers it prints are parsed. Failure is reported through the return value, as an
 * empty vector, -1 or 0.
 */
#include "ToneMeasure.h"

#include "TestSupport.h"

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

using brastel::test::readFileBytes;
using brastel::test::runCommand;
using brastel::test::sourcePath;
using brastel::test::systemPython;
using brastel::test::writeFileBytes;

namespace tonemeasure {

std::vector<float> uniformNoise(int n, unsigned seed, float amplitude)
{
    // The same seed gives the same samples on every call, which lets tests rebuild an input. The
    // distribution's algorithm is left to the standard library, so values may differ between
    // libraries.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> x(n);
    for (float& v : x)
        v = dist(rng);
    return x;
}

std::vector<double> fitAmplitudes(const std::vector<float>& x, const std::vector<double>& freqs)
{
    // Each frequency takes two unknowns, a cosine and a sine weight, so the phase need not be
    // known. The frequencies must be distinct and above 0: at 0 the sine column is zero and its
    // pivot divides by zero.
    const size_t m = 2 * freqs.size();
    std::vector<double> ata(m * m, 0.0), atb(m, 0.0), row(m);
    for (size_t n = 0; n < x.size(); ++n) {
        for (size_t k = 0; k < freqs.size(); ++k) {
            const double phase = 2.0 * M_PI * freqs[k] * static_cast<double>(n);
            row[2 * k] = std::cos(phase);
            row[2 * k + 1] = std::sin(phase);
        }
        for (size_t i = 0; i < m; ++i) {
            // Adds this sample to the normal equations, so memory depends on the number of tones
            // and not on the signal length.
            atb[i] += row[i] * x[n];
            for (size_t j = 0; j < m; ++j)
                ata[i * m + j] += row[i] * row[j];
        }
    }
    // Gaussian elimination (the system is small and well conditioned).
    for (size_t c = 0; c < m; ++c) {
        for (size_t r = c + 1; r < m; ++r) {
            const double f = ata[r * m + c] / ata[c * m + c];
            for (size_t j = c; j < m; ++j)
                ata[r * m + j] -= f * ata[c * m + j];
            atb[r] -= f * atb[c];
        }
    }
    std::vector<double> sol(m);
    // Back substitution from the last row. The test c-- > 0 lets the unsigned index reach 0
    // without wrapping inside the loop.
    for (size_t c = m; c-- > 0;) {
        double s = atb[c];
        for (size_t j = c + 1; j < m; ++j)
            s -= ata[c * m + j] * sol[j];
        sol[c] = s / ata[c * m + c];
    }
    std::vector<double> amps(freqs.size());
    // Weights of 3 and 4 for cosine and sine give an amplitude of 5.
    for (size_t k = 0; k < freqs.size(); ++k)
        amps[k] = std::hypot(sol[2 * k], sol[2 * k + 1]);
    return amps;
}

bool haveScientificPython()
{
    return runCommand(systemPython() + " -c 'import numpy, scipy' 2>/dev/null") == 0;
}

namespace {

std::string joinCoefficients(const float* c, int n)
{
    std::ostringstream s;
    // Nine significant digits are enough to restore a float exactly from its text.
    s.precision(9);
    for (int i = 0; i < n; ++i)
        s << (i ? " " : "") << c[i];
    return s.str();
}

} // namespace

std::vector<double> readNumbers(const std::string& text)
{
    std::istringstream in(text);
    std::vector<double> values;
    double v;
    // Stops at the first token that is not a number: "3 4 x 5" gives 3 and 4.
    while (in >> v)
        values.push_back(v);
    return values;
}

bool writeFloats(const std::string& path, const std::vector<float>& x)
{
    // Copies the memory as it is, so the file has the byte order of the host.
    return writeFileBytes(path, std::string(reinterpret_cast<const char*>(x.data()), x.size() * sizeof(float)));
}


std::vector<double> halfbandDesignedResponse(const float* chainA, int countA, const float* chainB, int countB,
                                             const std::vector<double>& freqs)
{
    std::string command = systemPython() + " '" + sourcePath("tools/fixtures/halfband_response.py") + "' '" +
                          joinCoefficients(chainA, countA) + "' '" + joinCoefficients(chainB, countB) + "'";
    // to_string writes six decimals, so a frequency of 0.1234567 reaches the script as 0.123457.
    for (double f : freqs)
        command += " " + std::to_string(f);
    std::string output;
    if (runCommand(command, &output) != 0)
        return {};
    return readNumbers(output);
}

std::vector<float> soxSweep(const std::string& dir, int rate, double seconds, double f1, double f2, double volume)
{
    // The name is fixed, so a second sweep in the same directory replaces the first.
    const std::string path = dir + "/sweep.raw";
    std::ostringstream command;
    command << "sox -n -r " << rate << " -c 1 -b 32 -e floating-point -t raw '" << path << "' synth " << seconds
            << " sine " << f1 << ":" << f2 << " vol " << volume;
    if (runCommand(command.str()) != 0)
        return {};
    const std::string bytes = readFileBytes(path);
    // The division drops an incomplete float at the end of the file.
    std::vector<float> x(bytes.size() / sizeof(float));
    std::memcpy(x.data(), bytes.data(), x.size() * sizeof(float));
    return x;
}

double sweepEdge(const std::string& dir, const std::vector<float>& input, const std::vector<float>& output,
                 int inputRate, double f1, double f2, int decimation, bool rising)
{
    // Fixed names again: calls that run at the same time need separate directories.
    const std::string in = dir + "/edge_in.raw", out = dir + "/edge_out.raw";
    if (!writeFloats(in, input) || !writeFloats(out, output))
        return -1.0;
    std::ostringstream command;
    command << systemPython() << " '" << sourcePath("tools/fixtures/sweep_edge.py") << "' '" << in << "' '" << out
            << "' " << inputRate << ' ' << f1 << ' ' << f2 << ' ' << decimation << ' ' << (rising ? "rising" : "falling");
    std::string text;
    if (runCommand(command.str(), &text) != 0)
        return -1.0;
    const std::vector<double> values = readNumbers(text);
    return values.empty() ? -1.0 : values[0];
}

double sweepSlope(const std::string& dir, const std::vector<float>& input, const std::vector<float>& output,
                  int rate, double f1, double f2, double from, double to, double* rise)
{
    const std::string in = dir + "/slope_in.raw", out = dir + "/slope_out.raw";
    if (!writeFloats(in, input) || !writeFloats(out, output))
        return 0.0;
    std::ostringstream command;
    command << systemPython() << " '" << sourcePath("tools/fixtures/sweep_slope.py") << "' '" << in << "' '" << out
            << "' " << rate << ' ' << f1 << ' ' << f2 << ' ' << from << ' ' << to;
    std::string text;
    if (runCommand(command.str(), &text) != 0)
        return 0.0;
    const std::vector<double> values = readNumbers(text);
    if (values.size() < 2)
        return 0.0;
    // Reached only on success. On failure *rise keeps the caller's value, so it needs one
    // beforehand.
    if (rise != nullptr)
        *rise = values[1];
    return values[0];
}

} // namespace tonemeasure
