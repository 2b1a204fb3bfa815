#pragma once
// Measurements shared by the rate-changer and filter tests: least-squares tone
// amplitudes, the designed response of half-band all-pass pairs (scipy), and
// sox sweeps read back as floats.
#include <string>
#include <vector>

namespace tonemeasure {

// n samples of uniform noise in [-amplitude, amplitude) drawn from the seed.
std::vector<float> uniformNoise(int n, unsigned seed, float amplitude = 1.0f);

// Least-squares amplitude of the sinusoids at the given frequencies (cycles
// per sample) in x, fitted together.
std::vector<double> fitAmplitudes(const std::vector<float>& x, const std::vector<double>& freqs);

// True when Debian's python3 has numpy and scipy.
bool haveScientificPython();

// |H| at each frequency (fraction of the high rate) of the pair of all-pass
// chains H = 0.5 (A(z^2) + z^-1 B(z^2)), from scipy's freqz.
std::vector<double> halfbandDesignedResponse(const float* chainA, int countA, const float* chainB, int countB,
                                             const std::vector<double>& freqs);

// A linear sine sweep made by sox as 32-bit floats at `rate`; empty when sox fails.
std::vector<float> soxSweep(const std::string& dir, int rate, double seconds, double f1, double f2, double volume);

// The frequency at which the level of `output` against `input` (a linear sweep
// from f1 to f2 over its length at inputRate; the output decimated by
// `decimation`) first crosses -3 dB, from tools/fixtures/sweep_edge.py.
// `rising` looks for the low edge of a high-pass. Negative when the script fails.
double sweepEdge(const std::string& dir, const std::vector<float>& input, const std::vector<float>& output,
                 int inputRate, double f1, double f2, int decimation, bool rising);

// The least-squares slope in dB per octave of `output` against `input` (a
// linear sweep from f1 to f2 over its length at `rate`) between `from` and
// `to` Hz, from tools/fixtures/sweep_slope.py; *rise gets the largest rise of
// the level within that range. 0 when the script fails.
double sweepSlope(const std::string& dir, const std::vector<float>& input, const std::vector<float>& output,
                  int rate, double f1, double f2, double from, double to, double* rise);

// Whitespace-separated numbers of a script's output.
std::vector<double> readNumbers(const std::string& text);
// Little-endian float32 samples, as the scripts read them.
bool writeFloats(const std::string& path, const std::vector<float>& x);

} // namespace tonemeasure
