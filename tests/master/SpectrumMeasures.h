#pragma once
// Measures of rendered test signals: the frequency of the strongest
// partial, the level of a partial at a known frequency, the spectral
// centroid of a frame and the pitch of a sine from its zero crossings.
#include <algorithm>
#include <cmath>
#include <vector>

// The frequency of the strongest partial of signal (Hann window, a plain
// DFT up to maxHz, the peak placed between bins by a parabola through the
// log magnitudes of its neighbours).
inline double strongestFrequency(const std::vector<float>& signal, double rate, double maxHz)
{
    const size_t n = signal.size();
    const int bins = int(maxHz * double(n) / rate);
    std::vector<double> magnitude(size_t(bins) + 2, 0.0);
    for (int k = 1; k <= bins + 1; ++k) {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n));
            const double phase = 2.0 * M_PI * double(k) * double(i) / double(n);
            re += w * signal[i] * std::cos(phase);
            im -= w * signal[i] * std::sin(phase);
        }
        magnitude[size_t(k)] = std::sqrt(re * re + im * im) + 1e-12;
    }
    int peak = 2;
    for (int k = 2; k <= bins; ++k)
        if (magnitude[size_t(k)] > magnitude[size_t(peak)])
            peak = k;
    const double a = std::log(magnitude[size_t(peak - 1)]);
    const double b = std::log(magnitude[size_t(peak)]);
    const double c = std::log(magnitude[size_t(peak + 1)]);
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (double(peak) + shift) * rate / double(n);
}

// The level in dB of the partial at hz over signal[first, first + count)
// (a Blackman-Harris window, which keeps partials 100 Hz apart apart).
inline double partialDecibels(const std::vector<float>& signal, size_t first, size_t count, double rate, double hz)
{
    double re = 0.0, im = 0.0, weight = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double x = 2.0 * M_PI * double(i) / double(count);
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) - 0.01168 * std::cos(3.0 * x);
        const double phase = 2.0 * M_PI * hz * double(i) / rate;
        re += w * signal[first + i] * std::cos(phase);
        im -= w * signal[first + i] * std::sin(phase);
        weight += w;
    }
    return 20.0 * std::log10(2.0 * std::sqrt(re * re + im * im) / weight + 1e-12);
}

// The spectral centroid in Hz of signal[first, first + count) (Hann
// window, a plain DFT up to maxHz in steps of the frame's bin).
inline double centroidHz(const std::vector<float>& signal, size_t first, size_t count, double rate, double maxHz)
{
    const int bins = int(maxHz * double(count) / rate);
    double weighted = 0.0, total = 0.0;
    for (int k = 1; k <= bins; ++k) {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < count; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(count));
            const double phase = 2.0 * M_PI * double(k) * double(i) / double(count);
            re += w * signal[first + i] * std::cos(phase);
            im -= w * signal[first + i] * std::sin(phase);
        }
        const double m = std::sqrt(re * re + im * im);
        weighted += m * double(k) * rate / double(count);
        total += m;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

// The mean frequency of a sine over signal[first, first + count) from its
// rising zero crossings (placed between samples); 0 with fewer than two.
inline double sinePitch(const std::vector<float>& signal, size_t first, size_t count, double rate)
{
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int periods = -1;
    for (size_t i = first + 1; i < first + count; ++i) {
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f) {
            const double at = double(i - 1) + double(signal[i - 1]) / double(signal[i - 1] - signal[i]);
            if (firstCrossing < 0.0)
                firstCrossing = at;
            lastCrossing = at;
            ++periods;
        }
    }
    return periods > 0 ? double(periods) * rate / (lastCrossing - firstCrossing) : 0.0;
}
