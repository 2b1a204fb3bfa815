/*
 * Holds an envelope as five parallel arrays: levels, times, lengths, shapes and curvatures. There
 * are count_ points plus an end point at index count_, for which the accessors offer only a level
 * and a time. The methods work through raw views into the arrays, which have to be taken again
 * after growth. setPointCount is the base for inserting, removing, copying and resetting, and it
 * ignores counts below 3. Single-point edits pass through clampedTime to keep the times in order,
 * while bulk setters such as setStageTimes write times directly.
 */
#include "BreakpointEnvelope.h"

#include "EnvelopeShapes.h"
#include "RandomNumbers.h"

#include <algorithm>


BreakpointEnvelope::BreakpointEnvelope(int n) {
    setPointCount(n);
    applyDefaults();
}

BreakpointEnvelope::~BreakpointEnvelope() = default;

// Has to run after every growth, since adding entries may move an array's storage and leave the
// old pointers dangling.
void BreakpointEnvelope::refreshViews() {
    levels_ = levelArray_.itemPtr(0);
    shapes_ = shapeArray_.itemPtr(0);
    curvatures_ = curvatureArray_.itemPtr(0);
    times_ = timeArray_.itemPtr(0);
    lengths_ = lengthArray_.itemPtr(0);
}

// Makes room ahead of time without changing count_; later setPointCount calls up to n then find
// the arrays large enough. The arrays' own growth steps are put back afterwards.
void BreakpointEnvelope::reservePoints(int n) {
    const int room = n + 2 - curvatureArray_.count();
    if (room <= 0)
        return;
    // One growth step of the whole room instead of many small ones; the
    // arrays keep more entries than the points use, as after a shrink.
    GrowableArray* arrays[5] = {&curvatureArray_, &levelArray_, &timeArray_, &lengthArray_, &shapeArray_};
    int growBy[5];
    for (int i = 0; i < 5; ++i) {
        growBy[i] = arrays[i]->growBy();
        arrays[i]->setGrowBy(room);
    }
    growArrays(n);
    for (int i = 0; i < 5; ++i)
        arrays[i]->setGrowBy(growBy[i]);
}

// Grows to n + 1 entries because the end point sits at index n. Only the curvature count is
// tested, so the five arrays must always grow together.
void BreakpointEnvelope::growArrays(int n) {
    while (curvatureArray_.count() <= n) {
        curvatureArray_.add(1.0f);
        levelArray_.add(1.0f);
        timeArray_.add(1.0f);
        lengthArray_.add(0);
        shapeArray_.add(0);
    }
    refreshViews();
}

// When growing, the new times repeat the start of the curve after the last point, and the end
// point keeps its old distance from its predecessor. Times 0, 0.01, 0.02, 0.03 with end 0.04,
// grown from 4 to 6 points, continue 0.03, 0.04 with end 0.06. Only times are filled in; the other
// arrays keep what their entries held.
void BreakpointEnvelope::setPointCount(int n) {
    if (n < 3)
        return;
    const int c = count_;
    // Both values are taken first because the loop below overwrites times_[c].
    const float last = c > 0 ? times_[c - 1] : 0.0f;
    const float tail = c > 0 ? times_[c] - times_[c - 1] : 0.0f;
    if (curvatureArray_.count() <= n)
        growArrays(n);
    if (n >= c) {
        for (int i = 0; i <= n - c; ++i)
            times_[c + i] = times_[i] + last;
    }
    times_[n] += tail;
    count_ = n;
}

// Curvatures are not touched here; entries added by growArrays start at 1.
void BreakpointEnvelope::applyDefaults() {
    const int n = count_;
    if (n < 3)
        return;
    for (int i = 0; i < n; ++i) {
        levels_[i] = 1.0f;
        times_[i] = 0.01f * static_cast<float>(i);
        lengths_[i] = 10 * i;
        shapes_[i] = 0;
    }
    levels_[n] = 0.0f;
    times_[n] = 0.01f * static_cast<float>(n);
    loopFlag = 0;
    pan = 0.0f;
    zoom = 0.0f;
}

void BreakpointEnvelope::resetToDefault(int n) {
    setPointCount(n);
    applyDefaults();
}

// Does nothing when the other envelope has fewer than 3 points. Lengths are copied for points 0 to
// 7 only, and later points keep the ones they have here.
void BreakpointEnvelope::copyFrom(const BreakpointEnvelope& other) {
    if (&other == this)
        return;
    setPointCount(other.count_);
    const int n = std::min(count_, other.count_);
    if (n < 3)
        return;
    for (int i = 0; i < n; ++i) {
        curvatures_[i] = other.curvatures_[i];
        levels_[i] = other.levels_[i];
        times_[i] = other.times_[i];
        shapes_[i] = other.shapes_[i];
        if (i <= 7)
            lengths_[i] = other.lengths_[i];
    }
    levels_[n] = other.levels_[n];
    times_[n] = other.times_[n];
    loopFlag = other.loopFlag;
    pan = other.pan;
    zoom = other.zoom;
}

void BreakpointEnvelope::movePoint(int from, int to) {
    levels_[to] = levels_[from];
    times_[to] = times_[from];
    lengths_[to] = lengths_[from];
    curvatures_[to] = curvatures_[from];
    shapes_[to] = shapes_[from];
}

// Adds a point after the given one. Without append it splits the segment and the end time stays;
// with append it repeats the point's level one full segment later and pushes all later points
// back. Between times 0.01 and 0.02, a time fraction of 0.5 puts the new point at 0.015, while
// append puts it at 0.02 and moves the old 0.02 to 0.03.
void BreakpointEnvelope::insertPoint(int index, bool append, float timeFraction, float levelFraction) {
    const int n = count_;
    if (n < 3)
        return;
    const int k = std::clamp(index, 0, n - 1);
    float segment = times_[k + 1] - times_[k];
    if (!append)
        segment *= timeFraction;
    // setPointCount writes a new time at index n, so the old end time is saved here and restored
    // before the points are shifted.
    const float endTime = times_[n];
    setPointCount(n + 1);
    if (count_ != n + 1)
        return;
    times_[n] = endTime;
    const float nextLevel = levels_[k + 1];
    const int nextLength = lengths_[k + 1];
    // Runs downwards so that each point is copied before its slot is overwritten.
    for (int j = n + 1; j >= k + 2; --j) {
        movePoint(j - 1, j);
        if (append)
            times_[j] += segment;
    }
    levels_[k + 1] = append ? levels_[k] : levels_[k] + (nextLevel - levels_[k]) * levelFraction;
    times_[k + 1] = times_[k] + segment;
    lengths_[k + 1] = static_cast<int>(static_cast<float>(lengths_[k]) +
                                       static_cast<float>(nextLength - lengths_[k]) * timeFraction);
    curvatures_[k + 1] = curvatures_[k];
    shapes_[k + 1] = shapes_[k];
}

// Point 0 cannot be removed, and at least 3 points remain. An index at or past the end point just
// lowers count_, which makes the last point the new end point.
void BreakpointEnvelope::removePoint(int index) {
    const int n = count_;
    if (index < 1 || n <= 3)
        return;
    if (index >= n) {
        count_ = n - 1;
        return;
    }
    for (int j = index; j < n; ++j) {
        levels_[j] = levels_[j + 1];
        times_[j] = times_[j + 1];
        lengths_[j] = lengths_[j + 1];
        if (j < n - 1) {
            curvatures_[j] = curvatures_[j + 1];
            shapes_[j] = shapes_[j + 1];
        }
    }
    // After the shift the last two times are equal, so setPointCount adds a tail of 0 and the end
    // time is kept: removing 0.02 from 0, 0.01, 0.02, 0.03, 0.04 leaves 0, 0.01, 0.03, 0.04.
    setPointCount(n - 1);
}

// Limits a time to its neighbours' times, with 0 for point 0 and 1 as the upper bound of the end
// point. Between 0.01 and 0.03, a request for 0.05 gives 0.03.
float BreakpointEnvelope::clampedTime(int i, float time) const {
    const int n = count_;
    const float low = i > 0 ? times_[i - 1] : 0.0f;
    float high;
    if (i == 0)
        high = n == 0 ? 1.0f : 0.0f;
    else if (i >= n)
        high = 1.0f;
    else
        high = times_[i + 1];
    // The upper bound first, so that a point never falls below its predecessor.
    if (time > high)
        time = high;
    // The negated test also turns a NaN into the lower bound.
    if (!(time >= low))
        time = low;
    return time;
}

void BreakpointEnvelope::setLevel(int index, float level) {
    if (index >= 0 && index <= count_ && count_ >= 3)
        levels_[index] = clampEnvelopeLevel(level);
}

void BreakpointEnvelope::setTime(int index, float time) {
    if (index >= 0 && index <= count_ && count_ >= 3)
        times_[index] = clampedTime(index, time);
}

void BreakpointEnvelope::setShape(int index, int shape) {
    if (index >= 0 && index < count_)
        shapes_[index] = shape;
}

void BreakpointEnvelope::setCurvature(int index, float curvature) {
    if (index >= 0 && index < count_)
        curvatures_[index] = std::max(curvature, 0.01f);
}

void BreakpointEnvelope::setLength(int index, int samples) {
    if (index >= 0 && index < count_)
        lengths_[index] = samples;
}

// Out-of-range reads give 0, which lets applyEdit read from a source that has fewer points.
float BreakpointEnvelope::getLevel(int index) const {
    return index >= 0 && index <= count_ && count_ >= 3 ? levels_[index] : 0.0f;
}

float BreakpointEnvelope::getTime(int index) const {
    return index >= 0 && index <= count_ && count_ >= 3 ? times_[index] : 0.0f;
}

int BreakpointEnvelope::getShape(int index) const {
    return index >= 0 && index < count_ ? shapes_[index] : 0;
}

float BreakpointEnvelope::getCurvature(int index) const {
    return index >= 0 && index < count_ ? curvatures_[index] : 0.0f;
}

int BreakpointEnvelope::getLength(int index) const {
    return index >= 0 && index < count_ ? lengths_[index] : 0;
}

// Kind 0 sets one point, kind 1 moves the whole curve, kind 2 moves the points from index on, kind
// 4 does the same but changes the level of index alone, and kind 3 stretches all times. Except for
// kind 0, new values are computed from source, so repeated edits against one unchanged source do
// not add up.
void BreakpointEnvelope::applyEdit(int kind, const BreakpointEnvelope& source, int index, float level,
                                   float time) {
    const int n = count_;
    if (n < 3 || index < 0 || index > n)
        return;
    if (kind == 0) {
        times_[index] = clampedTime(index, time);
        levels_[index] = clampEnvelopeLevel(level);
        return;
    }
    if (kind == 3) {
        const float base = source.getTime(index);
        // Dragging a point from 0.02 to 0.04 gives factor 2 for all times. A base close to 0 would
        // make the quotient explode, so the factor is then 1.
        const float factor = (base > -0.001f && base < 0.001f) ? 1.0f : std::max(0.0f, time) / base;
        times_[0] = 0.0f;
        auto stretch = [&](int i) { times_[i] = clampedTime(i, source.getTime(i) * factor); };
        // Every clamp sees neighbours that have already moved.
        if (factor >= 1.0f) {
            for (int i = n; i >= 1; --i)
                stretch(i);
        } else {
            for (int i = 1; i <= n; ++i)
                stretch(i);
        }
        return;
    }
    if (kind != 1 && kind != 2 && kind != 4)
        return;
    float newTime = std::max(0.0f, time);
    // Point 0 has no lower neighbour: it stays at time 0.
    if (kind != 1 && index > 0)
        newTime = std::max(source.getTime(index - 1), time);
    const float deltaTime = index == 0 ? 0.0f : newTime - source.getTime(index);
    const float deltaLevel = level - source.getLevel(index);
    const int first = kind == 1 ? 0 : index;
    auto movePointBy = [&](int j) {
        times_[j] = clampedTime(j, source.getTime(j) + deltaTime);
        if (kind != 4 || j == index)
            levels_[j] = clampEnvelopeLevel(source.getLevel(j) + deltaLevel);
    };
    // Every clamp sees neighbours that have already moved.
    if (deltaTime >= 0.0f) {
        for (int j = n; j >= first; --j)
            movePointBy(j);
    } else {
        for (int j = first; j <= n; ++j)
            movePointBy(j);
    }
}

float BreakpointEnvelope::spaceTimesEvenly(float step) {
    for (int i = 0; i <= count_ && count_ >= 3; ++i)
        times_[i] = static_cast<float>(i) * step;
    return step;
}

// Points 1 and 2 end attack and decay; points n - 1 and n end hold and release. The points between
// keep their spacing and shift with the decay end: if it moves from 0.25 to 0.3, points 3 to n - 2
// move by 0.05.
void BreakpointEnvelope::setStageTimes(float attack, float decay, float hold, float release) {
    const int n = count_;
    if (n < 3)
        return;
    times_[1] = clampEnvelopeLevel(attack);
    const float oldDecayEnd = times_[2];
    times_[2] = times_[1] + clampEnvelopeLevel(decay);
    if (n > 4) {
        const float shift = times_[2] - oldDecayEnd;
        for (int i = 3; i <= n - 2; ++i)
            times_[i] += shift;
    }
    times_[n - 1] = times_[n - 2] + clampEnvelopeLevel(hold);
    times_[n] = times_[n - 1] + clampEnvelopeLevel(release);
}

void BreakpointEnvelope::randomize(bool rebuild, bool levels, bool shapes, float thinning,
                                   float levelChance, float shapeChance) {
    if (rebuild) {
        if (count_ != 33)
            setPointCount(33);
        for (int i = 0; i <= count_; ++i)
            times_[i] = static_cast<float>(i) * 0.0025f;
        // Thinning 0 gives a threshold of 1 and thinning 1 a threshold of 0.5; a draw above it
        // removes the point.
        const float keep = (1.0f - thinning) * 0.5f + 0.5f;
        for (int i = count_ - 2; i > 1; --i) {
            const float u = randomUnipolar();
            if (keep < u && count_ > 3) {
                removePoint(i);
                // Together with the loop's own step this skips the next lower point, so two
                // neighbours are not both removed.
                --i;
            }
        }
    }
    const int n = count_;
    if (n < 3)
        return;
    // The end point's level is left alone, so the curve still ends where it did.
    if (levels) {
        for (int i = 0; i < n; ++i)
            if (randomUnipolar() < levelChance)
                levels_[i] = randomUnipolar();
    }
    if (shapes) {
        for (int i = 0; i < n; ++i)
            if (randomUnipolar() > 1.0f - shapeChance) {
                shapes_[i] = 14;
                curvatures_[i] = std::max(randomUnipolar(), 0.01f);
            }
    }
}

// Inverts the curve 0.9989 * k^4 + 0.0011 by stepping k down from 1 until it no longer exceeds the
// end time, then goes one step back up. For an end time of 0.07 the search stops near 0.512 and
// zoom becomes about 0.514; an end time of 1 or more gives 1.
void BreakpointEnvelope::updateLengthKnob() {
    if (count_ < 3)
        return;
    pan = times_[0];
    const double end = times_[count_];
    float k = 1.0f;
    if (end < 1.0) {
        while (k > 0.001f) {
            const double kd = k;
            if (!(0.9989 * kd * kd * kd * kd + 0.0011 > end))
                break;
            k -= 0.002f;
        }
    }
    zoom = k < 0.998f ? k + 0.002f : k;
}
