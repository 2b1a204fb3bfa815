#pragma once
// Helpers of the modulation and filter unit tests beside the rack kit: units
// prepared as a rack prepares them, sox noise and the numpy references of
// tools/fixtures/modulated_delay_reference.py.
#include "RackUnitTestKit.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace rackchecks {

using rackkit::display;
using rackkit::label;
using rackkit::name;
using rackkit::run;

// A unit of a registered type with the rack's tempo, the rate and its first
// reset, as a rack slot prepares it.
template <typename Unit = RackUnit>
std::unique_ptr<Unit> makeUnit(int type, float rate = 44100.0f)
{
    registerRackUnits();
    std::unique_ptr<Unit> unit(static_cast<Unit*>(EffectsRack::createUnit(type)));
    unit->setTempo(120.0f);
    unit->setSampleRate(rate);
    unit->reset();
    return unit;
}

inline bool writeFloats(const std::string& path, const std::vector<float>& x)
{
    return brastel::test::writeFileBytes(
        path, std::string(reinterpret_cast<const char*>(x.data()), x.size() * sizeof(float)));
}

inline std::vector<float> readFloats(const std::string& path)
{
    const std::string bytes = brastel::test::readFileBytes(path);
    std::vector<float> x(bytes.size() / sizeof(float));
    std::memcpy(x.data(), bytes.data(), x.size() * sizeof(float));
    return x;
}

// White noise from sox, mono float32 at 44100 Hz; empty without sox.
inline std::vector<float> soxNoise(const std::string& dir, double seconds, double volume = 0.3)
{
    const std::string path = dir + "/noise.f32";
    std::ostringstream command;
    command << "sox -n -r 44100 -e floating-point -b 32 -c 1 -t raw '" << path << "' synth " << seconds
            << " whitenoise vol " << volume;
    if (brastel::test::runCommand(command.str()) != 0)
        return {};
    return readFloats(path);
}

inline bool haveReferences() { return brastel::test::haveTool("sox") && rackkit::haveScipy(); }

// Runs tools/fixtures/modulated_delay_reference.py; the numbers it prints.
inline std::vector<double> reference(const std::string& dir, const std::string& job, const std::vector<float>& in,
                                     const std::vector<float>& out, const std::vector<double>& args)
{
    const std::string inPath = dir + "/ref_in.f32", outPath = dir + "/ref_out.f32";
    if (!writeFloats(inPath, in) || !writeFloats(outPath, out))
        return {};
    std::ostringstream command;
    command.precision(9);
    command << brastel::test::systemPython() << " '"
            << brastel::test::sourcePath("tools/fixtures/modulated_delay_reference.py") << "' " << job << " '"
            << inPath << "' '" << outPath << "' 44100";
    for (double a : args)
        command << ' ' << a;
    std::string text;
    if (brastel::test::runCommand(command.str(), &text) != 0)
        return {};
    return rackkit::numbers(text);
}

} // namespace rackchecks
