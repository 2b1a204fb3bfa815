#pragma once
// Helpers for the tests of the echo and reverb units: a unit of a type from
// the registry, its display text, a run in 128-frame blocks, raw sample files
// for the python references and the reference script's answer.
#include "EffectUnit.h"
#include "EffectsRack.h"
#include "RackUnitTestKit.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace echokit {

// A unit of a type from the registry, its display text and a run in
// 128-frame blocks, as every rack unit test has them.
using rackkit::display;
using rackkit::make;
using rackkit::run;

template <typename T>
void writeRaw(const std::string& path, const std::vector<T>& data)
{
    brastel::test::writeFileBytes(path,
                                  std::string(reinterpret_cast<const char*>(data.data()), data.size() * sizeof(T)));
}

template <typename T>
std::vector<T> readRaw(const std::string& path)
{
    const std::string bytes = brastel::test::readFileBytes(path);
    std::vector<T> data(bytes.size() / sizeof(T));
    std::memcpy(data.data(), bytes.data(), data.size() * sizeof(T));
    return data;
}

// The reference script's output for one job; empty when python3 with numpy
// (or scipy) is missing or the job failed.
inline std::string reference(const std::string& script, const std::string& arguments)
{
    std::string out;
    if (brastel::test::runCommand(brastel::test::systemPython() + " " +
                                      brastel::test::sourcePath("tools/fixtures/" + script) + " " + arguments +
                                      " 2>/dev/null",
                                  &out) != 0)
        return std::string();
    return out.empty() ? std::string(" ") : out;
}

inline bool pythonHas(const char* modules)
{
    return brastel::test::runCommand(brastel::test::systemPython() + " -c 'import " + std::string(modules) +
                                     "' 2>/dev/null") == 0;
}

// Every choice text the type table gives parameter index shows on the unit
// when the rack's value for it is set, and reads back as that value. Answers
// how many choices there were.
inline int expectTableChoices(EffectUnit& u, int type, int index)
{
    int shown = 0;
    for (int choice = 0;; ++choice) {
        SimpleString wanted;
        EffectsRack::getValueText(type, index, choice, wanted);
        if (wanted.isEmpty())
            return shown;
        const float value = indexToParameterValue(choice);
        u.setParameter(index, value);
        EXPECT_EQ(display(u, index), wanted.text()) << type << " " << index;
        EXPECT_FLOAT_EQ(u.getParameter(index), value) << type << " " << index;
        ++shown;
    }
}

// Index of the first sample whose magnitude is above the level, from `from`.
inline long firstAbove(const std::vector<float>& x, float level, size_t from = 0)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs(x[i]) > level)
            return static_cast<long>(i);
    return -1;
}

} // namespace echokit
