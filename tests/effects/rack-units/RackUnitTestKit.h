#pragma once
// Small helpers of the rack unit tests: units from the registry, their
// texts, block-wise processing, the reference scripts run through Debian's
// python3, and the checks every unit passes (its type table row, read-back,
// the display probe).
#include "EffectsRack.h"
#include "RackUnit.h"
#include "RackUnitRegistry.h"
#include "SimpleString.h"
#include "TestSupport.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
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

// The unit answers as its row of the type table: name, parameter count and
// version; every choice the table lists reads back as the value that selects
// it. (Units of any registered type; the caller registers them.)
inline void expectTableRow(int type)
{
    std::unique_ptr<RackUnit> u(static_cast<RackUnit*>(EffectsRack::createUnit(type)));
    ASSERT_NE(u, nullptr) << type;
    SimpleString wanted;
    EffectsRack::getTypeName(type, wanted);
    char text[kEffectTextSize];
    EXPECT_EQ(u->getEffectName(text), 1);
    EXPECT_STREQ(text, wanted.text()) << type;
    EXPECT_EQ(u->numParams, EffectsRack::getParameterCount(type)) << type;
    EXPECT_EQ(u->getVendorVersion(), 1000);
    for (int i = 0; i < u->numParams; ++i) {
        if (EffectsRack::getParameterKind(type, i) != 1)
            continue;
        int choices = 0;
        for (;; ++choices) {
            SimpleString choice;
            EffectsRack::getValueText(type, i, choices, choice);
            if (choice.isEmpty())
                break;
            u->setParameter(i, indexToParameterValue(choices));
            EXPECT_EQ(u->getParameter(i), indexToParameterValue(choices)) << type << " " << i;
        }
        EXPECT_GT(choices, 1) << type << " " << i;
    }
}

// Whatever is set, setting what is read back changes no value and no text
// of the unit, and for a place that is no choice nothing the program keeps.
inline void expectReadBackChangesNothing(int type, std::mt19937& random)
{
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    std::unique_ptr<RackUnit> u(static_cast<RackUnit*>(EffectsRack::createUnit(type)));
    ASSERT_NE(u, nullptr) << type;
    for (int i = 0; i < u->numParams; ++i)
        for (int trial = 0; trial < 8; ++trial) {
            float v = trial == 0 ? 0.0f : trial == 1 ? 1.0f : any(random);
            if (trial == 2)
                v = indexToParameterValue(2);
            u->setParameter(i, v);
            const float read = u->getParameter(i);
            std::string shown[kMaxEffectParameters];
            for (int j = 0; j < u->numParams; ++j)
                shown[j] = display(*u, j);
            const float stored = u->program(u->curProgram).values[i].load();
            u->setParameter(i, read);
            EXPECT_EQ(u->getParameter(i), read) << type << " " << i << " " << v;
            for (int j = 0; j < u->numParams; ++j)
                EXPECT_EQ(display(*u, j), shown[j]) << type << " " << i << " " << v << " text " << j;
            // A choice may read back as the value of the choice in force
            // (a choice beyond a table keeps the one before); what it
            // selects is the same, as the texts above show.
            if (EffectsRack::getParameterKind(type, i) != 1) {
                EXPECT_EQ(u->program(u->curProgram).values[i].load(), stored) << type << " " << i;
            }
        }
}

// The rack's display probe (set a wanted value, read the text, set the old
// value back) leaves a unit exactly as an unprobed twin: the same values,
// texts and output (within `tolerance`), also right after the rack's first
// reset. Each later pass starts from new random values set on both; with
// `glideFrames` both first process that many frames, so that the probe runs
// while the glides towards the new values are under way.
inline void expectProbeLeavesNoTrace(int type, std::mt19937& random, float tolerance = 0.0f, int passes = 2,
                                     size_t glideFrames = 0)
{
    std::uniform_real_distribution<float> any(0.0f, 1.0f);
    EffectsRack rack(2);
    ASSERT_TRUE(rack.setSlotType(0, type));
    ASSERT_TRUE(rack.setSlotType(1, type));
    EffectUnit* probed = rack.getUnit(0);
    EffectUnit* twin = rack.getUnit(1);
    for (int pass = 0; pass < passes; ++pass) {
        char text[kEffectTextSize];
        for (int i = 0; i < probed->numParams; ++i)
            for (float wanted : {0.0f, 0.37f, 1.0f, indexToParameterValue(3)})
                rack.getParameterDisplay(0, i, text, wanted);
        for (int i = 0; i < probed->numParams; ++i) {
            EXPECT_EQ(probed->getParameter(i), twin->getParameter(i)) << type << " " << i;
            EXPECT_EQ(display(*probed, i), display(*twin, i)) << type << " " << i;
        }
        std::vector<float> l1(700), r1(700);
        for (size_t n = 0; n < l1.size(); ++n) {
            l1[n] = 0.6f * std::sin(0.031f * n);
            r1[n] = 0.4f * std::cos(0.017f * n);
        }
        std::vector<float> l2 = l1, r2 = r1;
        run(*probed, l1, r1);
        run(*twin, l2, r2);
        // A NaN difference stays the worst, so that it fails the check.
        float worst = 0.0f;
        for (size_t n = 0; n < l1.size(); ++n)
            for (float d : {std::fabs(l1[n] - l2[n]), std::fabs(r1[n] - r2[n])})
                if (!(d <= worst))
                    worst = d;
        EXPECT_LE(worst, tolerance) << type << " pass " << pass;
        // The second pass starts from values set through the rack.
        for (int i = 0; i < probed->numParams; ++i) {
            const float v = any(random);
            probed->setParameter(i, v);
            twin->setParameter(i, v);
        }
        if (glideFrames > 0) {
            std::vector<float> a(glideFrames, 0.1f), b(a), c(a), d(a);
            run(*probed, a, b);
            run(*twin, c, d);
        }
    }
}

} // namespace rackkit
