#include "ValueGlide.h"

bool ValueGlide::step()
{
    if (!active)
        return false;
    bool arrived;
    if (multiplicative == 1) {
        if (target > current) {
            current *= 1.005f;
            arrived = current >= target;
        } else {
            current *= 0.99502486f;
            arrived = target >= current;
        }
    } else {
        const float s = coarse != 0 ? 0.01f : 0.001f;
        if (target > current) {
            current += s;
            arrived = current >= target;
        } else {
            current -= s;
            arrived = target >= current;
        }
    }
    // A value that cannot move (a ratio glide from 0, or a NaN) would glide
    // forever; it snaps as well.
    if (arrived || !(current == current) || (multiplicative == 1 && current == 0.0f)) {
        current = target;
        active = false;
    }
    return true;
}
