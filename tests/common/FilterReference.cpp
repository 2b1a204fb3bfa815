/*
 * Passes filter cases to a Python script as text, ten numbers a line, and matches the eight
 * numbers returned for each case by position; it also makes repeatable noise blocks.
 */
#include "FilterReference.h"

#include "TestSupport.h"

#include <cstdio>
#include <random>
#include <sstream>

bool computeBilinearReference(const std::vector<ReferenceCase>& cases,
                              std::vector<ReferenceResult>& results, std::string& reason)
{
    using namespace brastel::test;
    const std::string python = systemPython();
    // Tried on its own first, so that a missing scipy gets a different reason from a script that
    // fails.
    if (runCommand(python + " -c 'import scipy.signal' >/dev/null 2>&1") != 0) {
        reason = "python3 with scipy is not available";
        return false;
    }
    std::ostringstream input;
    // Seventeen significant digits bring a double back exactly from text; the default six would
    // alter the coefficients.
    input.precision(17);
    for (const ReferenceCase& c : cases) {
        const AnalogPrototype& p = c.prototype;
        input << c.sampleRate << ' ' << p.N2 << ' ' << p.N1 << ' ' << p.N0 << ' ' << p.D2 << ' ' << p.D1
              << ' ' << p.D0 << ' ' << c.probe[0] << ' ' << c.probe[1] << ' ' << c.probe[2] << '\n';
    }
    const std::string inputPath = makeTempDir("bilinear") + "/cases.txt";
    if (!writeFileBytes(inputPath, input.str())) {
        reason = "cannot write " + inputPath;
        return false;
    }
    std::string output;
    const std::string script = sourcePath("tools/fixtures/bilinear_reference.py");
    if (runCommand(python + " " + script + " < " + inputPath, &output) != 0) {
        reason = "reference script failed";
        return false;
    }
    std::istringstream lines(output);
    // Earlier failures leave the caller's results untouched; short output leaves the cases read so
    // far.
    results.clear();
    for (size_t i = 0; i < cases.size(); ++i) {
        ReferenceResult r;
        if (!(lines >> r.b0 >> r.b1 >> r.b2 >> r.a1 >> r.a2 >> r.magnitude[0] >> r.magnitude[1] >>
              r.magnitude[2])) {
            reason = "short output from the reference script";
            return false;
        }
        results.push_back(r);
    }
    return true;
}

void randomFilterInput(float* x, unsigned seed)
{
    // A fresh generator each call makes the block depend on the seed alone.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int i = 0; i < 32; ++i)
        x[i] = dist(rng);
}
