#pragma once
// Reference bilinear designs computed by scipy (tools/fixtures/bilinear_reference.py),
// and the seeded input blocks the section runner tests feed.
#include <string>
#include <vector>

struct AnalogPrototype {
    double N2, N1, N0, D2, D1, D0;
};

struct ReferenceCase {
    double sampleRate;
    AnalogPrototype prototype;
    double probe[3]; // frequencies in Hz at which magnitudes are reported
};

struct ReferenceResult {
    double b0, b1, b2, a1, a2; // feedback with the added sign
    double magnitude[3];
};

// Runs the script on every case. Returns false (with a reason) when Debian's
// python3 with scipy is not available or the script fails.
bool computeBilinearReference(const std::vector<ReferenceCase>& cases,
                              std::vector<ReferenceResult>& results, std::string& reason);

// Fills 32 samples with uniform noise in [-1, 1) drawn from the given seed.
void randomFilterInput(float* x, unsigned seed);
