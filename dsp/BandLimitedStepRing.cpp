/*
 * Turns a jump between two samples into a short run of corrections that round it off. addStep lays
 * 31 weights into the ring from the read index onward, taken from one of two step tables, and next
 * hands them out one per sample. The two share readIndex and pending, so a step added during an
 * earlier one blends into it.
 */
#include "BandLimitedStepRing.h"

#include "FilterTables.h"

#include <cmath>
#include <cstring>

namespace {

StepTable makeStoredStepTable() {
    StepTable table;
    std::memcpy(table.values, minimumPhaseStepTable, sizeof table.values);
    table.count = 2048;
    return table;
}

StepTable makeRaisedCosineStepTable() {
    StepTable table;
    // The curve rises from 0 at j = 0 to 1 at j = 2047, so the correction (v - 1) h starts at -h
    // and dies out at 0.
    for (int j = 0; j < 2048; ++j)
        table.values[j] = static_cast<float>(1.0 - (0.5 * std::cos(M_PI * j / 2047.0) + 0.5));
    table.count = 2048;
    return table;
}

} // namespace

BandLimitedStepRing::BandLimitedStepRing(Shape shape) : shape_(shape) {
    std::memset(ring, 0, sizeof ring);
    size = 32;
    readIndex = 0;
    pending = 0;
}

void BandLimitedStepRing::reset() {
    // A ring built with RaisedCosine loses that shape here and needs setShape again; clear keeps
    // it.
    shape_ = MinimumPhase;
    size = 32;
    readIndex = 0;
    pending = 0;
}

const StepTable& BandLimitedStepRing::minimumPhaseTable() {
    static const StepTable table = makeStoredStepTable();
    return table;
}

const StepTable& BandLimitedStepRing::raisedCosineTable() {
    static const StepTable table = makeRaisedCosineStepTable();
    return table;
}

const StepTable& BandLimitedStepRing::stepTable() const {
    return shape_ == RaisedCosine ? raisedCosineTable() : minimumPhaseTable();
}

void BandLimitedStepRing::addStep(float h, float a) {
    const StepTable& table = stepTable();
    // A position outside 0..1 would walk the table out of its bounds.
    if (!(a >= 0.0f))
        a = 0.0f;
    if (a > 0.99999f)
        a = 0.99999f;
    const float b = 64.0f * a;
    const int start = static_cast<int>(b);
    const float fraction = b - std::floor(b);
    // 32 taps, of which 31 are used: start is at most 63, so the last entry read is 64 * 30 + 64 =
    // 1984, inside the table.
    const int taps = table.count / 64;
    for (int k = 0; k < taps - 1; ++k) {
        const int index = 64 * k + start;
        const float v = table.values[index] + (table.values[index + 1] - table.values[index]) * fraction;
        const float weight = (v - 1.0f) * h;
        // After 10 pulls of a step 21 weights are pending: a new step adds to those and overwrites
        // the 10 slots behind them.
        const int position = (readIndex + k) % size;
        // Weights still pending belong to an earlier step: the new one adds to them.
        if (k < pending)
            ring[position] += weight;
        else
            ring[position] = weight;
    }
    pending = taps - 1;
}

void BandLimitedStepRing::clear() {
    readIndex = 0;
    pending = 0;
}

float BandLimitedStepRing::next() {
    if (pending == 0)
        return 0.0f;
    const float value = ring[readIndex];
    --pending;
    if (++readIndex >= size)
        readIndex = 0;
    return value;
}
