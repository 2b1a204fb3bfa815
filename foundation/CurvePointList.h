#pragma once
// CurvePointList: the breakpoint list behind editable curves; (x, y) points
// of 32-bit floats in index order (never sorted here). Three switches keep a
// curve well-formed while its points are dragged: y monotonic, x ordered,
// end points pinned at x = 0 and x = 1.
#include "GrowableArray.h"

struct CurvePoint {
    float x;
    float y;
};

class CurvePointList : public GrowableArray {
public:
    // Result of an evaluation that has no value (2^31 - 2^23).
    static constexpr float kNoValue = 2139095040.0f;
    // The hint of xAtY that means "no hint".
    static constexpr float kNoHint = -7654.3f;

    CurvePointList();

    int pointCount() const { return count(); }
    CurvePoint* pointAt(int i) const { return static_cast<CurvePoint*>(elementAt(i)); }
    void addPoint(float x, float y)
    {
        const CurvePoint point{x, y};
        add(&point);
    }

    float setPointX(int i, float x);      // returns x after pinning
    float setPointY(int i, float y);
    virtual void setPoint(int i, float x, float y);

    // 1: y never falls (also for fewer than two points); 2: never rises but
    // falls somewhere; 0: both.
    int monotonicDirection() const;
    float yAtX(float x) const;
    float xAtY(float y, float hint = kNoHint) const;

    // Replaces the points by `steps` samples of the source's Bezier curve
    // (mode 0 only). Raises the source's third y to its second y first.
    void bezierResample(CurvePointList& source, int mode, int steps);
    void translate(float dx, float dy);
    // Every y becomes y * (1 + scale) + offset.
    void transformX(float offset, float scale);
    void transformY(float offset, float scale) { transformX(offset, scale); }
    // Ramer-Douglas-Peucker style removal of points that deviate little.
    void simplify(float tolerance);
    // Runs the curve linearly into its minimum (or maximum) y over the outer
    // tenth of its x range at both ends.
    void taperEnds(int towardsMinimum);
    // With no points: 1e9, 1e9, -1e9, -1e9.
    void getBounds(float* minX, float* minY, float* maxX, float* maxY) const;
    void fitToBox(float x0, float x1, float y0, float y1);

    int reserved = 0;
    int keepYMonotonic = 0;
    int keepXOrdered = 0;
    int pinEnds = 0;
};

// The point at parameter t (clamped to 0..0.9999) of the Bezier curve of
// `count` control points; `out` is left unchanged when count < 3.
void bezierPoint(const CurvePoint* points, int count, float t, CurvePoint* out);
