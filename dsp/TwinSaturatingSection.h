#pragma once
#include "SaturatingSection.h"

// A saturating section and a Butterworth section side by side on the same
// input: the first runs at the cutoff with its limiter on its output, the
// second, plain, sits a little below a high-pass cutoff (0.7 of it) or above a
// low-pass one (1.5 of it); the output is the average of the two. The limiter
// is laxer than a single section's: ceiling 1.5 above drive 0.5, else 3 - 3
// drive, with the threshold at half the ceiling.
class TwinSaturatingSection {
public:
    TwinSaturatingSection();

    // Rate of both sections; silent until the next design.
    void setSampleRate(float rate);
    // type 1 designs high-passes, any other value low-passes.
    void design(int type, float cutoffHz, float resonance, float drive);
    // In place.
    void process(float* buffer, int count);

    SaturatingSection first;
    SaturatingSection second;
};
