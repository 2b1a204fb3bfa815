/*
 * Fills one shared sine table on first use, gives each SineTable a pointer to it, and maps a knob
 * to a scale factor and back along two straight lines that meet at 1.
 */
#include "SineTable.h"

#include <cmath>

namespace {

const float* sharedSineTable() {
    // Function-local statics: filled exactly once, even when the first two
    // members are constructed on two threads.
    static float values[SineTable::kSize];
    static const bool filled = [] {
        for (int i = 0; i < SineTable::kCycle; ++i)
            values[i] = std::sin(static_cast<float>(i) / 44100.0f * 6.2831855f);
        for (int i = 0; i < SineTable::kSize - SineTable::kCycle; ++i)
            values[SineTable::kCycle + i] = values[i];
        return true;
    }();
    (void)filled;
    return values;
}

} // namespace

SineTable::SineTable() : samplesPerRadian(7018.73291015625f), table(sharedSineTable()) {}

float knobToScaleFactor(float knob) {
    if (knob > 0.499f && knob < 0.501f)
        return 1.0f;
    // The upper half is ten times steeper: 0.75 gives 0.25 * 18 + 1 = 5.5, while 0.25 gives 0.25 *
    // 1.8 + 0.1 = 0.55.
    if (knob > 0.5f)
        return (knob - 0.5f) * 18.0f + 1.0f;
    return knob * 1.8f + 0.1f;
}

float scaleFactorToKnob(float factor) {
    if (factor > 0.999f && factor < 1.001f)
        return 0.5f;
    if (factor > 1.0f)
        return (factor - 1.0f) / 18.0f + 0.5f;
    return (factor - 0.1f) / 1.8f;
}
