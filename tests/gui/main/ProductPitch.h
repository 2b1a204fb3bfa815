#pragma once
// The pitch a product test hears: the strongest frequency between 300 and 600 Hz of a
// mono float file, by numpy's FFT with parabolic interpolation around the peak bin.
#include "TestSupport.h"

#include <cstdlib>
#include <string>

namespace productpitch {

// -1 when numpy cannot measure it.
inline double measuredPitch(const std::string& path, double rate)
{
    const std::string command =
        "/usr/bin/python3 -c \"import numpy as n, sys; x = n.fromfile(sys.argv[1], dtype='<f4'); "
        "x = x * n.hanning(len(x)); s = n.abs(n.fft.rfft(x, 8 * len(x))); f = n.fft.rfftfreq(8 * len(x), 1 / " +
        std::to_string(rate) +
        "); m = (f > 300) & (f < 600); k = n.argmax(n.where(m, s, 0)); a, b, c = n.log(s[k - 1 : k + 2]); "
        "print(f[k] + (a - c) / (2 * (a - 2 * b + c)) * (f[1] - f[0]))\" '" +
        path + "'";
    std::string out;
    if (brastel::test::runCommand(command, &out) != 0)
        return -1;
    return std::atof(out.c_str());
}

} // namespace productpitch
