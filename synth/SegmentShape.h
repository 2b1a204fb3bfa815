#pragma once
// The bump (19) and multi-hit (20 four hits, 21 three hits) segment shapes,
// evaluated at a position 0..1 within a segment. The envelope generator plays
// them and the envelope editor draws them.
#include "BandLimitedStepRing.h"
#include "SineTable.h"

#include <cstdint>

struct SegmentShape {
    SegmentShape();

    // hitLevel is the segment's curvature: the height of the first hit, or for
    // the bump the bend of the line (above 0.5 towards 1, below towards 0).
    void set(int type, float hitLevel, float startLevel, float endLevel);
    float valueAt(float x) const;
    // valueAt(x) with jumps of more than 0.1 from `previous` spread over the
    // next 31 calls by the shape smoother.
    float smoothedValueAt(float x, float previous);

    int32_t type = 19;
    float hitLevel = 1.0f;
    float startLevel = 0.0f;
    float endLevel = 0.0f;
    BandLimitedStepRing smoother{BandLimitedStepRing::RaisedCosine};
    float bumpStart = 1.0f;  // A
    float bumpEnd = 1.0f;    // B
    SineTable sine;
};

bool isMultiHitShape(int shape);
