#pragma once
// Small helpers of the equaliser, distortion, radio and imager unit tests:
// units from the registry, their texts, block-wise processing and the
// reference scripts run through Debian's python3.
#include "EffectsRack.h"
#include "RackUnit.h"
#include "RackUnitRegistry.h"
#include "TestSupport.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace rackkit {

inline std::unique_ptr<RackUnit> makeUnit(int type)
{
    registerRackUnits();
    return std::unique_ptr<RackUnit>(static_cast<RackUnit*>(EffectsRack::createUnit(type)));
}

template <typename Unit>
std::unique_ptr<Unit> make(int type)
{
    registerRackUnits();
    return std::unique_ptr<Unit>(static_cast<Unit*>(EffectsRack::createUnit(type)));
}

inline std::string display(EffectUnit& u, int index)
{
    char text[kEffectTextSize];
    u.getParameterDisplay(index, text, EffectsRack::kCurrentValue);
    return text;
}

inline std::string label(EffectUnit& u, int index)
{
    char text[kEffectTextSize];
    u.getParameterLabel(index, text);
    return text;
}

inline std::string name(EffectUnit& u, int index)
{
    char text[kEffectTextSize];
    u.getParameterName(index, text);
    return text;
}

// In place, in blocks of at most `block` frames.
inline void run(EffectUnit& u, std::vector<float>& left, std::vector<float>& right, size_t block = 128)
{
    for (size_t at = 0; at < left.size(); at += block) {
        const int n = static_cast<int>(std::min(block, left.size() - at));
        float* channels[2] = {left.data() + at, right.data() + at};
        u.processChannels(channels, channels, n);
    }
}

// True when Debian's python3 has numpy and scipy.
inline bool haveScipy()
{
    static const bool have =
        brastel::test::runCommand(brastel::test::systemPython() + " -c 'import numpy, scipy.signal' 2>/dev/null") == 0;
    return have;
}

// The output lines of tools/fixtures/<script> fed with jobs; empty when the
// interpreter or its modules are missing.
inline std::vector<std::string> pythonLines(const std::string& script, const std::string& jobs)
{
    const std::string file = brastel::test::makeTempDir("jobs") + "/jobs.txt";
    brastel::test::writeFileBytes(file, jobs);
    std::string out;
    if (brastel::test::runCommand(brastel::test::systemPython() + " " +
                                      brastel::test::sourcePath("tools/fixtures/" + script) + " < " + file,
                                  &out) != 0)
        return {};
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

inline std::vector<double> numbers(const std::string& line)
{
    std::vector<double> values;
    std::istringstream in(line);
    double v;
    while (in >> v)
        values.push_back(v);
    return values;
}

} // namespace rackkit
