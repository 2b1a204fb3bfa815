#pragma once
#include "SaturatingSection.h"
#include "SoftClipper.h"

#include <cstdint>

// Mono low-pass or high-pass of two or four saturating sections in series,
// preceded by an optional one-sided limiter. Cutoffs 150..19000 Hz map onto
// 150..6150 Hz.
class FourStageFilter {
public:
    FourStageFilter();

    // Rate of every section; the coefficients are zero (silence) until the next set.
    void setSampleRate(float rate);
    // mode: 0 off, 1 low-pass two sections, 2 low-pass four sections with
    // gain, 3 high-pass two sections, 4 high-pass four sections.
    void set(int32_t mode, float cutoffHz, float resonance, float drive, float shape);
    void process(float* buffer, int count);
    // Two filters (the channels of a stereo filter) over their own buffers in
    // one pass, the same as each one's process.
    static void processPair(FourStageFilter& left, FourStageFilter& right, float* leftBuffer, float* rightBuffer,
                            int count);

    float gain;                     // applied in mode 2 only
    SaturatingSection sections[4];  // 1 and 2 at the main frequency, 3 and 4 at the second
    SoftClipper limiter;            // only its threshold, drive, decay and smoothing fields are used
    int32_t limiterOn;
    int32_t mode;
};
