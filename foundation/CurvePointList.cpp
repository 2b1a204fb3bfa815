/*
 * Edits, evaluates, resamples and thins a list of (x, y) points held in index order in a growable
 * array. Dragging goes through setPointX and setPointY, which obey the pin, order and monotonic
 * switches by moving other points as needed; translate, transformX, taperEnds and fitToBox write
 * coordinates directly and ignore the switches. yAtX and xAtY read the list as straight segments
 * between neighbours, while bezierResample and bezierPoint take the points as control points of
 * one Bezier curve. curveBounds supplies the extent that evaluation, tapering and fitting work
 * from.
 */
#include "CurvePointList.h"

#include <cmath>
#include <vector>

namespace {

// An empty list leaves the seeds in place, so each minimum lies above its maximum and a test such
// as maxX > minX fails. Coordinates are expected to stay within -1e9..1e9.
void curveBounds(const CurvePointList& list, float& minX, float& minY, float& maxX, float& maxY)
{
    minX = 1e9f;
    minY = 1e9f;
    maxX = -1e9f;
    maxY = -1e9f;
    for (int i = 0; i < list.count(); ++i) {
        const CurvePoint* p = list.pointAt(i);
        if (p->x < minX) minX = p->x;
        if (p->x > maxX) maxX = p->x;
        if (p->y < minY) minY = p->y;
        if (p->y > maxY) maxY = p->y;
    }
}

// t = 1 becomes 0.9999, so a sample comes close to the last control point without landing on it;
// bezierResample writes the exact end point afterwards.
float clampBezierParameter(float t)
{
    if (t < 0.0f)
        return 0.0f;
    return t > 0.9999f ? 0.9999f : t;
}

// Sum of the Bernstein-weighted control points at t.
CurvePoint bezierSum(const CurvePoint* points, int count, float t)
{
    const int degree = count - 1;
    float x = 0.0f;
    float y = 0.0f;
    for (int k = 0; k <= degree; ++k) {
        // Builds "degree over k" factor by factor, whole after each division: for degree 3 and k =
        // 2 it goes 1, 2, 3.
        double binomial = 1.0;
        for (int j = 1; j <= k; ++j)
            binomial = binomial * (degree - k + j) / j;
        const float rest = static_cast<float>(std::pow(1.0 - static_cast<double>(t), degree - k));
        const float weight = static_cast<float>(binomial) * std::pow(t, static_cast<float>(k)) * rest;
        x += weight * points[k].x;
        y += weight * points[k].y;
    }
    return CurvePoint{x, y};
}

float simplifyMeasure(const CurvePoint& p, const CurvePoint& s, const CurvePoint& e)
{
    if (p.x == s.x && p.y == s.y)
        return std::hypot(e.x - s.x, e.y - s.y);
    const float dx = s.x - p.x, dy = s.y - p.y;
    const float hx = p.x - e.x, hy = p.y - e.y;
    const float t = -(hx * dy + hy * dx) / (2.0f * dx * dy);
    const float qx = hx + t * dx, qy = hy + t * dy;
    return std::sqrt(qx * qx + qy * qy);
}

} // namespace

CurvePointList::CurvePointList() : GrowableArray(static_cast<int>(sizeof(CurvePoint)))
{
    setGrowBy(2);
}

float CurvePointList::setPointX(int i, float x)
{
    const int n = count();
    // Pinning comes before the ordering pass, so the neighbours are held against the pinned x and
    // not the requested one.
    if (n > 1 && pinEnds) {
        if (i == n - 1)
            x = 1.0f;
        else if (i == 0)
            x = 0.0f;
    }
    // Pushes other points along instead of refusing the move: with x at 0, 0.3, 0.6, 1, moving
    // point 1 to 0.7 also takes point 2 to 0.7.
    if (n > 1 && keepXOrdered) {
        for (int j = 0; j < n; ++j) {
            CurvePoint* p = pointAt(j);
            if (j < i && p->x > x)
                p->x = x;
            else if (j > i && p->x < x)
                p->x = x;
        }
    }
    if (i >= 0 && i < n)
        pointAt(i)->x = x;
    return x;
}

float CurvePointList::setPointY(int i, float y)
{
    const int n = count();
    if (n > 1 && keepYMonotonic) {
        // The direction to preserve is read from the end points before the new y is stored. Ends
        // of equal height give no direction, and then no other point is moved.
        const float rise = pointAt(n - 1)->y - pointAt(0)->y;
        if (rise != 0.0f) {
            for (int j = 0; j < n; ++j) {
                CurvePoint* p = pointAt(j);
                const bool before = j < i;
                // On a rising curve earlier points are capped at y and later ones lifted to it; on
                // a falling curve it is the reverse. Point i itself may be changed here too, but
                // the store after the loop settles it.
                if ((rise > 0.0f) == before)
                    p->y = std::fmin(p->y, y);
                else
                    p->y = std::fmax(p->y, y);
            }
        }
    }
    if (i >= 0 && i < n)
        pointAt(i)->y = y;
    return y;
}

void CurvePointList::setPoint(int i, float x, float y)
{
    setPointX(i, x);
    setPointY(i, y);
}

int CurvePointList::monotonicDirection() const
{
    // Equal neighbours set neither flag, so a flat curve counts as 1.
    bool rises = false, falls = false;
    for (int k = 1; k < count(); ++k) {
        const float step = pointAt(k)->y - pointAt(k - 1)->y;
        if (step > 0.0f) rises = true;
        if (step < 0.0f) falls = true;
    }
    if (!falls)
        return 1;
    return rises ? 0 : 2;
}

float CurvePointList::yAtX(float x) const
{
    const int n = count();
    if (n < 2)
        return kNoValue;
    float minX, minY, maxX, maxY;
    curveBounds(*this, minX, minY, maxX, maxY);
    if (x < minX)
        return minY;
    if (x > maxX)
        return maxY;
    for (int k = 1; k < n; ++k) {
        const CurvePoint& a = *pointAt(k - 1);
        const CurvePoint& b = *pointAt(k);
        // A vertical segment has no single y and would divide by zero below. If all points share
        // one x, every segment is skipped and the result for that x is kNoValue.
        if (a.x == b.x)
            continue;
        const bool inside = a.x < b.x ? (x >= a.x && x <= b.x) : (x >= b.x && x <= a.x);
        if (inside)
            return a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x);
    }
    return kNoValue;
}

float CurvePointList::xAtY(float y, float hint) const
{
    const int n = count();
    if (n < 2)
        return kNoValue;
    int crossings = 0;
    float crossingX = 0.0f;
    for (int k = 1; k < n; ++k) {
        const CurvePoint& a = *pointAt(k - 1);
        const CurvePoint& b = *pointAt(k);
        if (a.y == b.y)
            continue;
        const bool inside = a.y < b.y ? (y >= a.y && y <= b.y) : (y >= b.y && y <= a.y);
        if (!inside)
            continue;
        const float x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        // Without a hint the first crossing in index order wins. With one, the search goes on to
        // see whether the crossing is unique; at a second crossing the caller's hint is returned
        // unchanged.
        if (hint == kNoHint)
            return x;
        if (++crossings == 2)
            return hint;
        crossingX = x;
    }
    if (crossings == 1 && std::fabs(crossingX - hint) <= 999999.0f)
        return crossingX;

    float minX, minY, maxX, maxY;
    curveBounds(*this, minX, minY, maxX, maxY);
    // No usable crossing: answer with the end of the x range on the side where y lies. On a curve
    // falling from (0, 1) to (1, 0), y = -0.5 gives 1 and y = 2 gives 0.
    switch (monotonicDirection()) {
    case 1: return y > maxY ? maxX : minX;
    case 2: return y < minY ? maxX : minX;
    default: return minX;
    }
}

void CurvePointList::bezierResample(CurvePointList& sourceList, int mode, int steps)
{
    // Resampling a list into itself works from a copy of its points.
    CurvePointList copy;
    CurvePointList* source = &sourceList;
    // The copy has to be taken before freeAll, which would otherwise discard the very points to be
    // sampled.
    if (source == this) {
        copy.GrowableArray::copyFrom(sourceList);
        source = &copy;
    }
    freeAll();
    const int n = source->count();
    if (n >= 3 && source->pointAt(2)->y < source->pointAt(1)->y)
        source->pointAt(2)->y = source->pointAt(1)->y;
    // By now the list is already empty, so another mode, fewer than two steps or an empty source
    // leaves it without points. From here on steps - 1 is at least 1 and can divide.
    if (mode != 0 || steps < 2 || n == 0)
        return;
    const CurvePoint first = *source->pointAt(0);
    const CurvePoint last = *source->pointAt(n - 1);
    if (n >= 3) {
        const CurvePoint* points = source->pointAt(0);
        float runningX = first.x, runningY = first.y;
        for (int s = 0; s < steps; ++s) {
            const float t = clampBezierParameter(static_cast<float>(s) / static_cast<float>(steps - 1));
            const CurvePoint sample = bezierSum(points, n, t);
            // The running maxima keep the samples from ever stepping back in x or y, even where
            // the Bezier curve does.
            runningX = std::fmax(runningX, sample.x);
            runningY = std::fmax(runningY, sample.y);
            addPoint(runningX, runningY);
        }
    } else {
        for (int s = 0; s < steps; ++s)
            addPoint(std::fmax(first.x, 0.0f), std::fmax(first.y, 0.0f));
    }
    // Puts the exact end points over the first and last samples, since the last one was taken at t
    // = 0.9999. The count is tested because adding points can fail.
    if (count() > 0) {
        *pointAt(0) = first;
        *pointAt(count() - 1) = last;
    }
}

void CurvePointList::translate(float dx, float dy)
{
    for (int i = 0; i < count(); ++i) {
        pointAt(i)->x += dx;
        pointAt(i)->y += dy;
    }
}

// Changes y alone, and scale is relative to 1: zero keeps the height, while scale 0.5 with offset
// 1 turns y = 2 into 4.
void CurvePointList::transformX(float offset, float scale)
{
    for (int i = 0; i < count(); ++i)
        pointAt(i)->y = pointAt(i)->y * (1.0f + scale) + offset;
}

void CurvePointList::simplify(float tolerance)
{
    const int n = count();
    if (n < 3)
        return;
    std::vector<char> kept(static_cast<size_t>(n), 0);
    // Spans still to be examined, as a stack in place of recursion. A split lies strictly between
    // its ends, so spans keep shrinking and the loop terminates.
    std::vector<std::pair<int, int>> pending{{0, n - 1}};
    while (!pending.empty()) {
        const auto [s, e] = pending.back();
        pending.pop_back();
        int split = -1;
        float largest = tolerance;
        for (int i = s + 1; i < e; ++i) {
            const float measure = simplifyMeasure(*pointAt(i), *pointAt(s), *pointAt(e));
            if (measure > largest) {
                largest = measure;
                split = i;
            }
        }
        // Nothing in the span exceeds the tolerance: only its start is marked, because its end is
        // the start of the next span. The last point of the list starts no span and is marked
        // after the loop.
        if (split < 0) {
            kept[static_cast<size_t>(s)] = 1;
            continue;
        }
        pending.emplace_back(split, e);
        pending.emplace_back(s, split);
    }
    kept[static_cast<size_t>(n - 1)] = 1;
    // Removing from the back keeps the lower indices in step with the marks in kept.
    for (int i = n - 1; i >= 0; --i)
        if (!kept[static_cast<size_t>(i)])
            removeAt(i);
}

void CurvePointList::taperEnds(int towardsMinimum)
{
    float minX, minY, maxX, maxY;
    curveBounds(*this, minX, minY, maxX, maxY);
    // Also turns away an empty list, and guarantees that e, the divisor below, is not zero.
    if (!(maxX > minX) || !(maxY > minY))
        return;
    const float base = towardsMinimum ? minY : maxY;
    const float e = 0.1f * (maxX - minX);
    for (int i = 0; i < count(); ++i) {
        CurvePoint* p = pointAt(i);
        // The weight runs from 0 at the edge to 1 at a tenth of the width, so the taper joins the
        // untouched middle without a jump. With x from 0 to 1 and base 0, a point at x = 0.05
        // keeps half its y.
        if (p->x < minX + e)
            p->y = (p->x - minX) / e * (p->y - base) + base;
        else if (p->x > maxX - e)
            p->y = (maxX - p->x) / e * (p->y - base) + base;
    }
}

void CurvePointList::getBounds(float* minX, float* minY, float* maxX, float* maxY) const
{
    float a, b, c, d;
    curveBounds(*this, a, b, c, d);
    // A caller may pass null for a bound it does not need.
    if (minX) *minX = a;
    if (minY) *minY = b;
    if (maxX) *maxX = c;
    if (maxY) *maxY = d;
}

void CurvePointList::fitToBox(float x0, float x1, float y0, float y1)
{
    float minX, minY, maxX, maxY;
    curveBounds(*this, minX, minY, maxX, maxY);
    for (int i = 0; i < count(); ++i) {
        CurvePoint* p = pointAt(i);
        // Each axis is scaled by itself, and one without extent is left as it is to avoid dividing
        // by zero. An x of 3 in a range of 2 to 6 lands a quarter of the way from x0 to x1.
        if (maxX > minX)
            p->x = x0 + (p->x - minX) / (maxX - minX) * (x1 - x0);
        if (maxY > minY)
            p->y = y0 + (p->y - minY) / (maxY - minY) * (y1 - y0);
    }
}

void bezierPoint(const CurvePoint* points, int count, float t, CurvePoint* out)
{
    if (!points || !out || count < 3)
        return;
    *out = bezierSum(points, count, clampBezierParameter(t));
}
