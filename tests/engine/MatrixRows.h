#pragma once
// The part's modulation rows as the tests see them: a row's source and
// target by name, and a routing set by names.
#include "ModSourceTable.h"
#include "SynthEngine.h"
#include "ValueConversions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kMatrixFirst = 1695;

inline int rowPlace(int r, int k) { return kMatrixFirst + 7 * r + k; }

inline int rowStep(SynthEngine& e, int r, int k) { return parameterValueToIndex(e.getParameterValue(rowPlace(r, k))); }

inline std::string sourceName(SynthEngine& e, int r)
{
    const int s = rowStep(e, r, 0);
    return s > 0 ? e.modulationTable().getSourceName(s - 1) : "off";
}

inline std::string targetName(SynthEngine& e, int r)
{
    const int t = rowStep(e, r, 1);
    return t > 0 ? e.modulationTable().getEntryName(t - 1) : "off";
}

inline void route(SynthEngine& e, int r, const char* source, const char* target)
{
    ModSourceTable& table = e.modulationTable();
    const int s = table.findModulatorByName(source);
    ASSERT_STREQ(table.getSourceName(s), source);
    const int t = table.findEntryByName(target, 0);
    ASSERT_GE(t, 0) << target;
    e.setParameter(rowPlace(r, 0), 0, 0, indexToParameterValue(s + 1));
    e.setParameter(rowPlace(r, 1), 0, 0, indexToParameterValue(t + 1));
}

} // namespace
