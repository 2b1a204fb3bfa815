#include "CorrectionGrids.h"

#include "FilterTables.h"

#include <algorithm>
#include <cmath>

namespace {

// Index of the key interval holding x and the fraction within it; x is held to
// the key range (NaN counts as the first key).
void correctionBracket(double x, int keyCount, double step, int& index, double& fraction) {
    const double last = step * (keyCount - 1);
    if (!(x > 0.0))
        x = 0.0;
    if (x > last)
        x = last;
    int i = static_cast<int>(x / step);
    if (i > keyCount - 2)
        i = keyCount - 2;
    index = i;
    fraction = (x - i * step) / step;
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
    int r, c;
    double fr, fc;
    correctionBracket(row, 51, 0.02, r, fr);
    correctionBracket(column, 25, 0.05, c, fc);
    const double (*g)[25] = correctionGridValues[grid];
    const double lower = g[r][c] + (g[r][c + 1] - g[r][c]) * fc;
    const double upper = g[r + 1][c] + (g[r + 1][c + 1] - g[r + 1][c]) * fc;
    return lower + (upper - lower) * fr;
}

bool CorrectionGrids::correctSection(int order, double* first, double* second, double sampleRate,
                                     SectionAnalyser analyse) const {
    if (order < 0 || order > 2 || analyse == nullptr)
        return false;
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
    const double row = std::log(500.0 * frequency / (sampleRate * M_PI)) / std::log(1000.0);
    const double column = std::log(10.0 * damping) / std::log(100.0);
    damping *= evaluate(1, row, column);
    frequency *= evaluate(0, row, column);
    analysis[3] = damping;
    analysis[4] = frequency;
    first[0] = frequency * frequency;
    first[1] = damping * frequency;
    first[2] = 1.0;
    second[0] = 0.0;
    second[1] = 0.0;
    second[2] = analysis[0] * analysis[5];
    return true;
}
