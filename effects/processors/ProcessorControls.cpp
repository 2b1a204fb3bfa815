/*
 * Holds the shared helpers of the processors: note index to cycle length, copying designed
 * coefficients into running filters, clearing histories, and following the input energy block by
 * block. Coefficients and histories are handled by separate functions, so a filter can be retuned
 * while it runs.
 */
#include "ProcessorControls.h"

#include "Biquad.h"
#include "FirstOrder.h"
#include "SignalBlock.h"
#include "VectorIir.h"

#include <algorithm>
#include <cmath>

// The order is not strictly falling: 1/3 comes before 0.375 and 1/6 before 0.1875. The index is
// the parameter value, so entries can't be sorted without changing what a setting means.
const float kSyncNoteLengths[kSyncNoteCount] = {
    4.0f,         3.0f,    2.0f,          1.0f,     0.75f,  0.5f,         1.0f / 3.0f,
    0.375f,       0.25f,   1.0f / 6.0f,   0.1875f,  0.125f, 1.0f / 12.0f, 0.09375f,
    0.0625f,      1.0f / 24.0f, 0.046875f, 0.03125f, 1.0f / 48.0f,
};

namespace {

float noteLengthFrom(int first, int count, float index)
{
    // Zero, negative and NaN values all give the first entry of the list. For the vibratos first
    // is 19 - 16 = 3, so index 0 gives a whole note.
    int i = index > 0.0f ? static_cast<int>(index) : 0;
    if (i >= count)
        i = count - 1;
    return kSyncNoteLengths[first + i];
}

} // namespace

float syncNoteLength(float index) { return noteLengthFrom(0, kSyncNoteCount, index); }

float vibratoNoteLength(float index) { return noteLengthFrom(kSyncNoteCount - kVibratoNoteCount, kVibratoNoteCount, index); }

void loadBiquadLane(VectorLaneFilter& cascade, int lane, const Biquad& section)
{
    const float c[5] = {section.b0, section.b1, section.b2, section.a1, section.a2};
    cascade.setSecondOrderLane(lane, c);
}

void loadFirstOrderLane(VectorLaneFilter& cascade, int lane, const FirstOrder& section)
{
    const float c[3] = {section.b0, section.b1, section.a1};
    cascade.setFirstOrderLane(lane, c);
}

void copyCoefficients(Biquad& to, const Biquad& from)
{
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.a1 = from.a1;
    to.a2 = from.a2;
}

void copyCoefficients(VectorIir& to, const VectorIir& from)
{
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.fb1 = from.fb1;
    to.fb2 = from.fb2;
}

void clearState(Biquad& section) { section.x1 = section.x2 = section.y1 = section.y2 = 0.0f; }

void clearState(FirstOrder& section) { section.x1 = section.y1 = 0.0f; }

void followInputLevel(FirstOrder& highpass, float* scratch, const SignalBlock* inputs, int numInputs,
                      float stereoScale, float coef, float& envelope)
{
    float energy;
    if (numInputs < 2) {
        highpass.processBlock(scratch, inputs[0].data);
        energy = blockEnergy(scratch);
    } else {
        blockAdd(scratch, inputs[0].data, inputs[1].data);
        highpass.processInPlace(scratch);
        // Two identical inputs add up to four times the energy of one, so a scale of 0.25 would
        // match the mono reading.
        energy = blockEnergy(scratch) * stereoScale;
    }
    envelope = std::max(1e-6f, coef * envelope + (1.0f - coef) * energy);
}

float decibelsToGain(float dB) { return std::pow(10.0f, dB / 20.0f); }
