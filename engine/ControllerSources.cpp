/*
 * Turns MIDI messages into values for the part's controller outputs. applyMidi normalizes a
 * message and passes it to each output whose map entry matches. Only the wheel detours through the
 * glide fields: its first step is made at once and the rest are left to tickWheel, which has to be
 * called repeatedly until it answers 0. Both work on current, target and step, so a new wheel
 * message redirects a glide in progress.
 */
#include "ControllerSources.h"

#include "ModControllerMap.h"

#include <cmath>

void ControllerSources::reset()
{
    for (ModOutput& output : outputs)
        output.init();
    target = 0.0f;
    step = 0.001f;
    current = 0.0f;
    minStep = 0.001f;
    divisor = 1.0f;
    useDivisor = 0;
    outputs[kBend].polarity = 1;
}

float ControllerSources::normalizedValue(int status, int data1, int data2)
{
    switch (status) {
    case ModControllerMap::kControlChange:
        return static_cast<float>(data2) / 127.0f;
    case ModControllerMap::kChannelPressure:
        return static_cast<float>(data1) / 127.0f;
    case ModControllerMap::kPitchBend:
        // The centre 8192 gives 0.5 and 0 gives 0, but the highest bend, 16383, ends just short of
        // 1, at about 0.99994.
        return static_cast<float>(data1 + 128 * data2 - 8192) * 2.0f / 16384.0f * 0.5f + 0.5f;
    default:
        return 1.0f;
    }
}

float ControllerSources::applyMidi(const ModControllerMap& map, int status, int data1, int data2, int voice)
{
    const float e = normalizedValue(status, data1, data2);
    float result = e;
    for (int s = 0; s < kCount; ++s) {
        const ControllerBinding binding = map.entry(s);
        if (binding.kind != status || (status == ModControllerMap::kControlChange && binding.value1 != data1))
            continue;
        if (s == kWheel) {
            const float h = current;
            // From 0.2 to 0.8 this is 0.6 / 30 = 0.02, so without the divisor the output goes to
            // 0.22 now and tickWheel covers the rest.
            float unsignedStep = std::fabs(e - h) / static_cast<float>(kWheelSteps);
            if (unsignedStep < 1e-6f)
                unsignedStep = 1e-6f;
            if (useDivisor)
                unsignedStep /= divisor;
            minStep = unsignedStep;
            target = e;
            step = e < h ? -unsignedStep : unsignedStep;
            if (e != h) {
                const float next = h + step;
                current = step > 0.0f ? (next > e ? e : next) : (next < e ? e : next);
            }
            outputs[kWheel].setValue(-1, current);
            result = current;
        } else {
            outputs[s].setValue(s == kPressure ? voice : -1, e);
            result = e;
        }
    }
    return result;
}

int ControllerSources::tickWheel()
{
    if (std::fabs(current - target) < 0.001f)
        return 0;
    current += step;
    // Landing exactly on the target stops the last step from overshooting; the sign of step tells
    // which side counts as past it.
    if ((step > 0.0f && current >= target) || (step < 0.0f && current <= target))
        current = target;
    outputs[kWheel].setValue(-1, current);
    return 1;
}

int ControllerSources::indexOf(const ModOutput* record) const
{
    for (int k = 0; k < kCount - 1; ++k)
        if (record == &outputs[k])
            return k;
    return -1;
}
