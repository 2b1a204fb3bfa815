#pragma once
// Calling the outside tools from the modelled units' measurement tests: sox
// for tones, python3 with numpy and scipy for the figures.
#include "../TestSignals.h"
#include "TestSupport.h"

#include <sstream>
#include <string>
#include <vector>

namespace outside {

inline bool haveScipy()
{
    return brastel::test::runCommand(brastel::test::systemPython() +
                                     " -c 'import numpy, scipy.signal' >/dev/null 2>&1") == 0;
}

// `seconds` of sox output ("sine 1000 vol -6 dB", "whitenoise vol 0.1"...)
// at `rate` as raw float32.
inline bool sox(const std::string& synth, double seconds, std::vector<float>& v, double rate = 44100.0)
{
    const std::string path = brastel::test::makeTempDir("sox") + "/signal.f32";
    std::ostringstream cmd;
    cmd << "sox -R -n -r " << rate << " -e floating-point -b 32 -c 1 -t raw " << path << " synth " << seconds << " "
        << synth;
    if (brastel::test::runCommand(cmd.str()) != 0)
        return false;
    v = readFloats(path);
    return !v.empty();
}

// The numbers a command prints; none when it fails.
inline std::vector<double> numbersOf(const std::string& command)
{
    std::string output;
    std::vector<double> numbers;
    if (brastel::test::runCommand(command, &output) != 0)
        return numbers;
    std::istringstream in(output);
    double x;
    while (in >> x)
        numbers.push_back(x);
    return numbers;
}

} // namespace outside
