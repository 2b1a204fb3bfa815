#include "MixRamp.h"

#include <algorithm>
#include <cmath>

void MixRamp::setTarget(float value)
{
    target = value;
    stepSize = std::max(0.000001f, std::fabs(target - current) / 128.0f);
    if (divide)
        stepSize /= divisor;
    step = target >= current ? stepSize : -stepSize;
}

void MixRamp::retarget(float value)
{
    target = value;
    step = target >= current ? std::fabs(stepSize) : -std::fabs(stepSize);
}

float MixRamp::advance()
{
    if (current == target)
        return current;
    const float next = current + step;
    // Reaching or passing the target ends the ramp; so does landing within
    // half a step of it, which float sums of the step would otherwise miss.
    const bool reached = step > 0.0f ? next >= target : next <= target;
    current = reached || std::fabs(target - next) < 0.5f * std::fabs(step) ? target : next;
    return current;
}
