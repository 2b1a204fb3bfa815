#pragma once
// The compact eight-stage envelope of the sound components: eight segments in
// fixed arrays, an integer sample position, no speed knob, no tempo, no step
// smoothing and no curved shapes. Segments 0 to 6 play in turn, point 7 is the
// sustain point (or the envelope loops back to a segment), segment 7 the
// release. Output values are not clamped: the end level may lie outside 0..1.
#include <cstdint>

class BreakpointEnvelope;

class StageEnvelope {
public:
    StageEnvelope();
    StageEnvelope(BreakpointEnvelope& envelope, int loopStart, int loopEndMinimum, int ownerValue);
    StageEnvelope(BreakpointEnvelope& envelope, int ownerValue);
    // Loops from segment 0 (loop end 7) when `loop` is set.
    StageEnvelope(BreakpointEnvelope& envelope, bool loop, int ownerValue);
    virtual ~StageEnvelope() = default;

    void initWithLoop(BreakpointEnvelope& envelope, bool loop, int ownerValue);
    // Loads the first eight segments of `envelope` (lengths below 1 are set to
    // 1 in it) and starts at point 0. The loop start is at most 6.
    void init(BreakpointEnvelope& envelope, int loopStart, int loopEndMinimum, int ownerValue);

    virtual void setStepsPerTick(int k);
    virtual void setOwnerValue(int value) { ownerValue_ = value; }
    // New levels, lengths and shapes; position, segment, value and flags stay.
    virtual void update(BreakpointEnvelope& envelope);
    // Mode 0 normal, 1 release, 2 fast release. Returns the finished flag.
    virtual bool tick(int mode, float& value, int& running);

    float value() const { return value_; }
    int64_t position() const { return position_; }
    int currentSegment() const { return segment_; }
    int loopStart() const { return loopStart_; }
    int loopEnd() const { return loopEnd_; }
    int ownerValue() const { return ownerValue_; }
    float pointLevel(int point) const { return point >= 0 && point <= 8 ? level_[point] : 0.0f; }
    int segmentStart(int point) const { return point >= 0 && point <= 8 ? start_[point] : 0; }
    bool releasing() const { return releasing_ != 0; }
    bool finished() const { return finished_ != 0; }

private:
    void fillSegments(BreakpointEnvelope& envelope);
    void computeShape();
    void beginRelease(int mode);
    void beginFastRelease();
    void enterSegment(int segment);

    float value_ = 0.0f;
    int64_t position_ = 0;
    float intermediate_[8] = {};
    int midpoint_[8] = {};
    float slope_[8] = {};
    float level_[9] = {};
    int start_[9] = {};
    int shape_[8] = {};
    int segment_ = 0;
    float increment_ = 0.0f;
    float savedIncrement_ = 0.0f;
    float curveStep_ = 0.0f;
    float savedCurveStep_ = 0.0f;
    float difference_ = 0.0f;
    float progress_ = 0.0f;
    int stepsPerTick_ = 1;
    int ownerValue_ = 0;
    int loopStart_ = -1;
    int loopEnd_ = 0;
    int64_t releaseRemaining_ = 0;
    int64_t loopSegmentLength_ = 0;
    int releasing_ = 0;
    int finished_ = 0;
    int fastRelease_ = 0;
};
