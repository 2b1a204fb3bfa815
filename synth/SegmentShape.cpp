/*
 * Turns a 0 to 1 position in a segment into a level: a line with a bump for type 19, separate hits
 * for 20 and 21. set() must run before valueAt(), which reads its levels.
 */
#include "SegmentShape.h"

#include <cmath>

SegmentShape::SegmentShape() {
    smoother.clear();
}

void SegmentShape::set(int newType, float hit, float start, float end) {
    type = newType;
    hitLevel = hit;
    startLevel = start;
    endLevel = end;
    smoother.clear();
    const float u = 2.0f * hit - 1.0f;
    // The bump scales with the room left towards 1 or 0: hit 0.75 and start 0.2 give 0.5 * 0.8 =
    // 0.4.
    bumpStart = u * (u > 0.0f ? 1.0f - start : start);
    bumpEnd = u * (u > 0.0f ? 1.0f - end : end);
}

float SegmentShape::valueAt(float x) const {
    // NaN fails both comparisons and x == x, so it becomes 0.
    const float a = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : (x == x ? x : 0.0f));
    if (type == 20 || type == 21) {
        if (a > 0.999f)
            return endLevel;
        // Odd slots are silent; type 21 at 0.7 gives slot 4.
        const int k = type == 21 ? static_cast<int>(5.9999f * a) : static_cast<int>(7.9999f * a);
        if (k & 1)
            return 0.0f;
        if (k == 0)
            return hitLevel;
        if (k == 4)
            return 0.75f * hitLevel;
        return 0.5f * hitLevel;
    }
    if (type == 19) {
        const int index = static_cast<int>(a * 3.14159265f * sine.samplesPerRadian);
        const float s = sine.table[index < SineTable::kSize ? index : SineTable::kSize - 1];
        const float b = s * s * s;
        return a * (endLevel + bumpEnd * b) + (1.0f - a) * (startLevel + bumpStart * b);
    }
    return 1.0f;
}

float SegmentShape::smoothedValueAt(float x, float previous) {
    const float v = valueAt(x);
    // While a step is pending, further jumps add none.
    if (std::fabs(v - previous) > 0.1f && smoother.pending == 0)
        smoother.addStep(v - previous, 0.0f);
    return smoother.pending > 0 ? v + smoother.next() : v;
}

bool isMultiHitShape(int shape) {
    return shape >= 19 && shape <= 21;
}
