/*
 * Adjusts the damping and frequency of a second-order section by factors interpolated from two
 * fixed tables. correctSection normalises the coefficients, lets the caller's analyser derive
 * damping and frequency, turns these into log coordinates, reads both factors through evaluate and
 * rebuilds the section in place.
 */
#include "CorrectionGrids.h"

#include "FilterTables.h"
#include "LookupTable.h"

#include <algorithm>
#include <cmath>

namespace {

struct CorrectionKeys {
    double rows[51];
    double columns[25];
    CorrectionKeys() {
        for (int i = 0; i < 51; ++i)
            rows[i] = CorrectionGrids::rowKey(i);
        for (int i = 0; i < 25; ++i)
            columns[i] = CorrectionGrids::columnKey(i);
    }
};

// x held to 0..last; NaN counts as the first key.
double holdToKeys(double x, double last) {
    // The negated test is what catches NaN. A frequency of 0 gives a row of minus infinity and
    // ends here too.
    if (!(x > 0.0))
        return 0.0;
    return x > last ? last : x;
}

} // namespace

const CorrectionGrids& CorrectionGrids::shared() {
    static const CorrectionGrids grids;
    return grids;
}

double CorrectionGrids::value(int grid, int row, int column) const {
    return correctionGridValues[grid][row][column];
}

double CorrectionGrids::evaluate(int grid, double row, double column) const {
    static const CorrectionKeys keys;
    // Both coordinates are held to the keys: outside them the edge rows and
    // columns hold, so a section far outside the grids is never extrapolated.
    row = holdToKeys(row, keys.rows[50]);
    column = holdToKeys(column, keys.columns[24]);
    double rowKeys[2], columnKeys[2];
    int rows[2], columns[2];
    findTableBracket(keys.rows, 51, rowKeys, rows, 2, row);
    findTableBracket(keys.columns, 25, columnKeys, columns, 2, column);
    const double (*g)[25] = correctionGridValues[grid];
    double atRows[2];
    // Interpolates across the columns in each bracketing row, then between the two rows; column
    // 0.07 lies between the keys 0.05 and 0.10.
    for (int j = 0; j < 2; ++j) {
        const double pair[2] = {g[rows[j]][columns[0]], g[rows[j]][columns[1]]};
        atRows[j] = interpolateLinear(columnKeys, pair, column);
    }
    return interpolateLinear(rowKeys, atRows, row);
}

bool CorrectionGrids::correctSection(int order, double* first, double* second, double sampleRate,
                                     SectionAnalyser analyse) const {
    if (order < 0 || order > 2 || analyse == nullptr)
        return false;
    // Tested before the first write, so a refusal leaves both arrays untouched.
    const double top = first[order];
    if (top == 0.0 || !std::isfinite(top))
        return false;
    for (int i = 0; i <= order; ++i) {
        first[i] /= top;
        second[i] /= top;
    }
    double analysis[6] = {0, 0, 0, 0, 0, 0};
    analyse(analysis, order, first, second, sampleRate);
    double damping = analysis[3];
    double frequency = analysis[4];
    // Row 0 is pi fs / 500 rad/s and row 1 is 1000 times that, so 48 Hz to 48 kHz at a rate of
    // 48000. Column 0 is a damping of 0.1, column 1 a damping of 10.
    const double row = std::log(500.0 * frequency / (sampleRate * M_PI)) / std::log(1000.0);
    const double column = std::log(10.0 * damping) / std::log(100.0);
    damping *= evaluate(1, row, column);
    frequency *= evaluate(0, row, column);
    analysis[3] = damping;
    analysis[4] = frequency;
    // Three entries are written whatever the order, so both arrays need room for them.
    first[0] = frequency * frequency;
    first[1] = damping * frequency;
    first[2] = 1.0;
    second[0] = 0.0;
    second[1] = 0.0;
    second[2] = analysis[0] * analysis[5];
    return true;
}
