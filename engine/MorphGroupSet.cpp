/*
 * Moves groups of targets between four stored points as an angle turns, and fades the result in by
 * a depth. fill lays down target ids, point values and looked-up feeds; apply then interpolates
 * between two neighbouring points and writes to each target's feed or to the one output record
 * that all groups share. apply visits groups below groupCount, so a group has to be filled before
 * it can act.
 */
#include "MorphGroupSet.h"

#include "ModOutput.h"
#include "ModSourceTable.h"
#include "SynthEngine.h"

MorphGroupSet::MorphGroupSet(SynthEngine* owner, ModSourceTable* modulationTable)
    : engine(owner), table(modulationTable)
{
}

void MorphGroupSet::clear()
{
    // The arrays keep their contents; apply stops because this count bounds its loop.
    groupCount = 0;
    source = nullptr;
}

void MorphGroupSet::fill(int a, int append, int n, const int32_t* newTargets, const float* newValues,
                         ModOutput* newSource)
{
    if (a < 0 || a >= kGroups)
        return;
    if (newSource != nullptr)
        source = newSource;
    const int s = append ? entries[a] : 0;
    for (int i = 0; i < n && s + i < kEntries; ++i) {
        targets[a][s + i] = newTargets[i];
        feeds[a][s + i] = newTargets[i] > 0 && table != nullptr ? table->feedById(newTargets[i]) : nullptr;
        // Input holds the four points of an entry side by side, while storage is split by point
        // first: point 1 of entry 2 comes from newValues[9].
        for (int k = 0; k < kPoints; ++k)
            values[k][a][s + i] = newValues[kPoints * i + k];
    }
    // The count never claims entries that were not stored.
    const int count = s + n;
    entries[a] = count < kEntries ? count : kEntries;
    points[a] = kPoints;
    if (groupCount < a + 1)
        groupCount = a + 1;
}

void MorphGroupSet::setGroupActive(int group, int flag)
{
    if (group >= 0 && group < kGroups)
        active[group] = flag;
}

void MorphGroupSet::apply(int force, float b, float e)
{
    // An angle outside 0 .. 1 would pick a point outside the four.
    if (!(b >= 0.0f))
        b = 0.0f;
    if (b > 1.0f)
        b = 1.0f;
    // An angle of 0.3 gives g = 1.2, so cur is 1, next is 2 and t is 0.2. At 1.0, h is 4 and the
    // remainders wrap to points 0 and 1 with t = 0, closing the circle.
    const float g = 4.0f * b;
    const int h = static_cast<int>(g);
    const int next = (h + 1) % kPoints;
    const int cur = h % kPoints;
    const float t = g - static_cast<float>(h);
    for (int i = 0; i < groupCount && i < kGroups; ++i) {
        if (!active[i] && !force)
            continue;
        const float d = active[i] ? e : 0.0f;
        if (points[i] < 1)
            continue;
        for (int j = 0; j < entries[i]; ++j) {
            const float p = values[cur][i][j];
            const float q = values[next][i][j];
            const int m = targets[i][j];
            if (m >= 0) {
                const float o = engine->getParameter(m);
                const float from = p < 0.0f ? o : p;
                const float to = q < 0.0f ? o : q;
                // The new base value of the target, as the table takes it.
                if (ModSource* feed = feeds[i][j]) {
                    // With o 0.5, from 0.2, to 0.6, t 0.5 and d 0.5 this is 0.25 + 0.2 = 0.45. At
                    // depth 0 it is the parameter's own value.
                    const float v = o * (1.0f - d) + (from * (1.0f - t) + to * t) * d;
                    feed->base = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
                    feed->changed = 1;
                }
            } else if (m == kSourceTarget && source != nullptr) {
                // An output record has no parameter value to fall back on, so a negative point
                // counts as 0 here.
                const float from = p > 0.0f ? p : 0.0f;
                const float to = q > 0.0f ? q : 0.0f;
                source->setValue(-1, (from * (1.0f - t) + to * t) * d);
            }
        }
    }
}
