/*
 * Builds and copies routings. Every way of copying ends in copyRouting, which empties the point
 * list and refills it in order, so the copy constructor has no need of the default points.
 */
#include "CustomControlRouting.h"

CustomControlRouting::CustomControlRouting()
{
    addPoint(0.0f, 0.0f);
    addPoint(1.0f, 1.0f);
    for (float& v : stepValues)
        v = kUnsetStep;
}

CustomControlRouting::CustomControlRouting(const CustomControlRouting& other) : CurvePointList()
{
    for (float& v : stepValues)
        v = kUnsetStep;
    copyRouting(other);
}

CustomControlRouting& CustomControlRouting::operator=(const CustomControlRouting& other)
{
    copyRouting(other);
    return *this;
}

void CustomControlRouting::copyRouting(const CustomControlRouting& other)
{
    // Without this check clear() would empty the very list the loop reads from.
    if (&other == this)
        return;
    clear();
    for (int i = 0; i < other.pointCount(); ++i)
        addPoint(other.pointAt(i)->x, other.pointAt(i)->y);
    target = other.target;
    for (int s = 0; s < kStepCount; ++s)
        stepValues[s] = other.stepValues[s];
}
