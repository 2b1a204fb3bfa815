/*
 * Runs a polynomial filter section sample by sample and works out the figures that describe a
 * second-order one. The six arrays come from the heap or from storage handed in by a derived
 * class, and both constructors leave them zeroed, so a second-order section outputs zero until its
 * digital coefficients are written. Processing uses the digital arrays and the histories; the
 * analysis reads the analog arrays alone.
 */
#include "AnalogSection.h"

#include <cmath>
#include <complex>
#include <cstring>

AnalogSection::AnalogSection(int order_, int historyLength_)
    : order(order_), historyLength(historyLength_ < 0 ? order_ : historyLength_) {
    AnalogSection::allocateCoefficients();
    AnalogSection::allocateHistory();
}

AnalogSection::AnalogSection(int order_, int historyLength_, double* storage)
    : order(order_), historyLength(historyLength_ < 0 ? order_ : historyLength_), storage_(storage) {
    // The storage is cut in this order: order 2 with history length 2 takes four runs of 3
    // doubles, then 3 and 3, which is the 18 of the inline storage.
    const int n = order + 1;
    analogDen = storage;
    analogNum = storage + n;
    digitalDen = storage + 2 * n;
    digitalNum = storage + 3 * n;
    inputHistory = storage + 4 * n;
    outputHistory = inputHistory + historyLength + 1;
    AnalogSection::clearCoefficients();
    AnalogSection::clearHistory();
}

AnalogSection::~AnalogSection() {
    // With storage handed in, the pointers lead into memory the derived class owns, so they must
    // not be deleted.
    if (storage_ == nullptr) {
        delete[] analogDen;
        delete[] analogNum;
        delete[] digitalDen;
        delete[] digitalNum;
        delete[] inputHistory;
        delete[] outputHistory;
    }
}

void AnalogSection::allocateCoefficients() {
    const int n = order + 1;
    analogDen = new double[n];
    analogNum = new double[n];
    digitalDen = new double[n];
    digitalNum = new double[n];
    clearCoefficients();
}

void AnalogSection::allocateHistory() {
    inputHistory = new double[historyLength + 1];
    outputHistory = new double[historyLength + 1];
    clearHistory();
}

void AnalogSection::clearCoefficients() {
    const size_t bytes = sizeof(double) * static_cast<size_t>(order + 1);
    std::memset(analogDen, 0, bytes);
    std::memset(analogNum, 0, bytes);
    std::memset(digitalDen, 0, bytes);
    std::memset(digitalNum, 0, bytes);
}

void AnalogSection::clearHistory() {
    const size_t bytes = sizeof(double) * static_cast<size_t>(historyLength + 1);
    std::memset(inputHistory, 0, bytes);
    std::memset(outputHistory, 0, bytes);
}

void AnalogSection::copyHistory(const AnalogSection& other) {
    const size_t bytes = sizeof(double) * static_cast<size_t>(historyLength + 1);
    std::memcpy(inputHistory, other.inputHistory, bytes);
    std::memcpy(outputHistory, other.outputHistory, bytes);
}

void AnalogSection::processArray(const double* in, double* out, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = processSample(in[i]);
}

// The storage struct is the first base, so its array is constructed before the section's
// constructor clears it through the pointers.
AnalogSection2::AnalogSection2() : AnalogSection(2, 2, values) {}

// The arrays are part of the object; there is nothing to allocate, only to clear.
void AnalogSection2::allocateCoefficients() {
    clearCoefficients();
}

void AnalogSection2::allocateHistory() {
    clearHistory();
}

double AnalogSection2::processSample(double x) {
    const double* b = digitalNum;
    const double* a = digitalDen;
    const double y = b[0] * x + b[1] * inputHistory[1] + b[2] * inputHistory[2] - a[1] * outputHistory[1] -
                     a[2] * outputHistory[2];
    // The older entry moves first; the other way round both would hold the new sample. With b0 =
    // 1, a1 = -0.5 and the rest 0, an impulse of 1 gives 1, 0.5, 0.25.
    inputHistory[2] = inputHistory[1];
    inputHistory[1] = x;
    outputHistory[2] = outputHistory[1];
    outputHistory[1] = y;
    return y;
}

void analyseSectionArrays(double result[6], int order, const double* den, const double* num, double sampleRate) {
    for (int i = 0; i < 6; ++i)
        result[i] = 0.0;
    if (order != 2)
        return;
    // den[0] has to be above zero, since w0 is a divisor below. For den 4, 1, 1 and num 8, 6, 8:
    // w0 = 2, g = 2, A = 2, B = 3 / 4 = 0.75, k = 0.5.
    const double w0 = std::sqrt(den[0]);
    const double n0 = num[0], n1 = num[1], n2 = num[2];
    double g;
    if (n0 != 0.0)
        g = n0 / den[0];
    else if (n2 != 0.0)
        g = n2;
    else
        g = n1 / w0;
    // The shape terms by which coefficients the numerator has.
    double a = 1.0;
    double b = 0.0;
    if (n0 != 0.0 && n2 != 0.0) {
        a = std::sqrt(n2 / g);
        b = (n1 / g) / (w0 * a);
    } else if (n1 != 0.0 && (n0 != 0.0 || n2 != 0.0)) {
        a = n1 / (g * w0);
    }
    // pi times the sample rate is half the sample rate in rad/s, so the response is taken at the
    // Nyquist frequency.
    const std::complex<double> s(0.0, M_PI * sampleRate);
    const std::complex<double> response = (n0 + n1 * s + n2 * s * s) / (den[0] + den[1] * s + den[2] * s * s);
    result[0] = g;
    result[1] = a;
    result[2] = b;
    result[3] = den[1] / w0;
    result[4] = w0;
    result[5] = std::abs(response) / std::fabs(g);
}

void analyseSection(SectionParameters& result, const AnalogSection& section, double sampleRate) {
    double values[6];
    analyseSectionArrays(values, section.order, section.analogDen, section.analogNum, sampleRate);
    result.g = values[0];
    result.A = values[1];
    result.B = values[2];
    result.k = values[3];
    result.w0 = values[4];
    result.rho = values[5];
}
