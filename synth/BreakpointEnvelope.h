#pragma once
// The editable multi-point envelope: points 0..n with a level and a time, and
// for each of the n segments that start at a point a shape, a curvature and a
// length in samples at 44100 Hz. The point before the last is the sustain
// point; the last segment is the release. Times are positions 0..1 on the
// editor's axis; the part engine turns them into the lengths.
#include "FloatArray.h"
#include "IntArray.h"

class BreakpointEnvelope {
public:
    explicit BreakpointEnvelope(int n = 8);
    BreakpointEnvelope(const BreakpointEnvelope&) = delete;
    BreakpointEnvelope& operator=(const BreakpointEnvelope&) = delete;
    ~BreakpointEnvelope();

    // Counts below 3 change nothing. Growing repeats the time spacing of the
    // first points behind the old last point; the arrays grow, never shrink.
    virtual void setPointCount(int n);
    // Room for n segments (n + 1 points) made in one step, so that later
    // counts up to n neither allocate nor copy; the points stay as they are.
    void reservePoints(int n);

    // The defaults of a new envelope of n segments: levels 1 with the end at 0,
    // times 0.01 apart, lengths 10 samples apart, linear shapes.
    void resetToDefault(int n);
    // The points of `other`; lengths only for the first eight segments.
    void copyFrom(const BreakpointEnvelope& other);

    // Adds a point after segment `index`. With `append` the copied segment is
    // added to the envelope's length; otherwise the segment is split at
    // `timeFraction` with the level `levelFraction` of the way.
    void insertPoint(int index, bool append, float timeFraction, float levelFraction);
    // Point 0 never goes, and an envelope keeps at least 3 segments.
    void removePoint(int index);

    void setLevel(int index, float level);       // clamped to 0..1
    void setTime(int index, float time);         // clamped between the neighbours
    void setShape(int index, int shape);
    void setCurvature(int index, float curvature);  // at least 0.01
    float getLevel(int index) const;             // 0 beyond the end point
    float getTime(int index) const;
    int getShape(int index) const;               // 0 beyond the last segment
    float getCurvature(int index) const;
    int getLength(int index) const;              // 0 beyond the last segment
    void setLength(int index, int samples);

    // One step of a drag computed from `source`, the envelope as the drag
    // began: 0 sets one point, 1 moves all, 2 moves the point and every later
    // one, 3 stretches the times, 4 moves later points in time but only the
    // dragged point in level.
    void applyEdit(int kind, const BreakpointEnvelope& source, int index, float level, float time);
    float spaceTimesEvenly(float step);
    // Attack, decay, hold (of the point before the last) and release times, each 0..1.
    void setStageTimes(float attack, float decay, float hold, float release);
    void randomize(bool rebuild, bool levels, bool shapes, float thinning, float levelChance,
                   float shapeChance);
    // Pan = time of point 0; zoom = the knob whose visible span
    // 0.9989 k^4 + 0.0011 first shows the whole envelope, one step wider.
    void updateLengthKnob();

    int count() const { return count_; }

    int loopFlag = 0;
    float pan = 0.0f;
    float zoom = 0.0f;

protected:
    // Time clamped between the current neighbours of point i (point 0 stays at 0).
    float clampedTime(int i, float time) const;
    void applyDefaults();
    void refreshViews();
    // Entries up to index n in every array, then the views.
    void growArrays(int n);
    void movePoint(int from, int to);

    int count_ = 0;
    // Views of the arrays' data, kept equal after every growth.
    float* levels_ = nullptr;
    int* shapes_ = nullptr;
    float* curvatures_ = nullptr;
    float* times_ = nullptr;
    int* lengths_ = nullptr;

    FloatArray levelArray_;
    IntArray shapeArray_;
    FloatArray curvatureArray_;
    FloatArray timeArray_;
    IntArray lengthArray_;
};
