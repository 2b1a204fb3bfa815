#pragma once

// Two fixed 51 x 25 tables that correct the frequency (grid 0) and damping
// (grid 1) of a second-order analogue section before it is digitised. Rows are
// keyed by a log-frequency coordinate 0..1 (step 0.02), columns by a
// log-damping coordinate 0..1.2 (step 0.05).
//
// correctSection is also known as `SectionCorrectionHighpass`.
class CorrectionGrids {
public:
    // Fills a six-value analysis of a normalised second-order section: gain
    // factor, two shape terms, damping, natural frequency (rad/s), second gain
    // factor. The modelled effect units provide it.
    using SectionAnalyser = void (*)(double result[6], int order, const double* first, const double* second,
                                     double sampleRate);

    // The process-wide grids, built on first use.
    static const CorrectionGrids& shared();

    static double rowKey(int row) { return row * 0.02; }
    static double columnKey(int column) { return column * 0.05; }
    double value(int grid, int row, int column) const;

    // Bilinear look-up: coordinates outside the keys take the edge rows/columns.
    double evaluate(int grid, double row, double column) const;

    // `first` and `second` hold three coefficients each (order 0..2),
    // index 0 first. Normalises both by first[order], analyses the section,
    // corrects damping and frequency through the grids and rewrites it as
    // first = (w^2, d w, 1), second = (0, 0, gain product). Returns false and
    // leaves the section unchanged when it cannot be normalised (order outside
    // 0..2, a zero or non-finite top coefficient) or no analyser is given.
    bool correctSection(int order, double* first, double* second, double sampleRate, SectionAnalyser analyse) const;

private:
    CorrectionGrids() = default;
};
