#pragma once
// Modulation-matrix rows of a part as the tests set them: a row from a
// modulator to the target of a part parameter, through the part's own
// parameters (so a saved patch keeps it).
#include "ModSourceTable.h"
#include "ValueConversions.h"
#include "VexoEngine.h"

#include <gtest/gtest.h>

constexpr int kFirstMatrixRow = 1695;  // the part parameter of row 0's source
constexpr int kMatrixRowSize = 7;

// Routes row of the part from source to the target of the part parameter
// targetIndex at depth.
inline void routeMatrixRow(VexoEngine& part, int row, const ModOutput* source, int targetIndex, float depth)
{
    const ModSourceTable& table = part.modulationTable();
    const int from = table.indexOfModulator(source);
    const int to = table.findEntryById(targetIndex);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    const int first = kFirstMatrixRow + kMatrixRowSize * row;
    part.setParameter(first, 0, 0, indexToParameterValue(from + 1));
    part.setParameter(first + 1, 0, 0, indexToParameterValue(to + 1));
    part.setParameter(first + 3, 0, 0, depth);
}
