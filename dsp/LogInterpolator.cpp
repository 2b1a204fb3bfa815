/*
 * Keeps both ends as base-10 logarithms and recomputes `value` after each setter: halfway between
 * 1 and 100 it is 10.
 */
#include "LogInterpolator.h"

#include <algorithm>
#include <cmath>

void LogInterpolator::update()
{
    value = std::pow(10.0f, (1.0f - position) * end[0] + position * end[1]);
}

void LogInterpolator::setPosition(float p)
{
    position = p;
    update();
}

void LogInterpolator::setEndValue(int index, float endValue)
{
    end[index & 1] = std::log10(std::max(1e-4f, endValue));
    update();
}

void LogInterpolator::setEndDb(int index, float dB)
{
    end[index & 1] = dB / 20.0f;
    update();
}
