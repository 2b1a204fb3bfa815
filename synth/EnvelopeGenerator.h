#pragma once
// Plays a BreakpointEnvelope as a control signal 0..1. Each segment has a
// length in samples and a shape (0 linear, 1 ease-in, 2 ease-out, 3-6 two
// steps, 7-10 jump then ease-out, 11 hold, 12/13 dip and peak, 14 power curve,
// 18 exponential curve, 19 bump, 20 four hits, 21 three hits). The point
// before the last is the sustain point, the last segment the release. A loop
// start segment makes the envelope repeat instead of sustaining. A speed knob
// and the ratio of the tempo to the base tempo stretch all times.
//
// Modes of a tick or block: 0 held, 1 release, 2 fast release (x0.995 per tick
// for 1000 samples at speed 1, then the end level). Audio thread only; the
// arrays are sized when an envelope is loaded, ticks and blocks allocate
// nothing.
#include "BandLimitedStepRing.h"
#include "BreakpointEnvelope.h"
#include "FloatArray.h"
#include "IntArray.h"
#include "KnobCurves.h"
#include "SegmentShape.h"

#include <cstdint>

class EnvelopeGenerator {
public:
    static constexpr int kMaxBlock = 128;

    EnvelopeGenerator();
    // Loop start 0 with loop end at least 7 when `loop` is set, else no loop.
    EnvelopeGenerator(BreakpointEnvelope& envelope, bool loop, int ownerValue, float seekPosition = 0.0f);
    // Looping from segment 0, owner value -1.
    EnvelopeGenerator(BreakpointEnvelope& envelope, float seekPosition);
    EnvelopeGenerator(const EnvelopeGenerator&) = delete;
    EnvelopeGenerator& operator=(const EnvelopeGenerator&) = delete;

    // Loads an envelope and restarts. Lengths below 1 are set to 1 in
    // `envelope` itself. A negative loop start means no loop.
    void init(BreakpointEnvelope& envelope, int loopStart, int loopEndMinimum, int ownerValue,
              float seekPosition, float tempo, bool hold, int startDelay, bool scaledSeek);
    void initWithLoop(BreakpointEnvelope& envelope, bool loop, int ownerValue, float seekPosition, bool hold,
                      float tempo, int startDelay, bool scaledSeek);

    virtual void setStepsPerTick(int k);
    virtual void setOwnerValue(int value) { ownerValue_ = value; }
    // From the first point; a jump of the output is smoothed over 31 ticks.
    virtual void restart();
    // Advances by `count` samples and reports one value; returns the finished flag.
    virtual bool advanceBlock(int mode, float& value, int& running, int count, int* loopFlag = nullptr);
    // tick() that holds at the sustain point without ticking.
    virtual bool next(int mode, float& value, int& running, int* loopFlag = nullptr);

    // One tick: writes the smoothed value clamped to 0..1; returns finished.
    bool tick(int mode, float& value, int& running, int* loopFlag = nullptr);
    // One value and one finished flag per sample (count at most kMaxBlock),
    // with straight lines where a block lies well inside a segment.
    void renderBlock(int count, int mode, float* values, int* finished, int* loopFlag = nullptr,
                     int* wrapIndex = nullptr, int* held = nullptr);
    // Whether renderBlock in this mode would hold the sustain level over the
    // whole block (every value that level clamped, no sample finished).
    bool holdsBlock(int mode) const;
    // What renderBlock does to the state when holdsBlock: the held value,
    // clamped, once for the block.
    float holdBlock();
    // New envelope data while a looping envelope plays.
    void update(BreakpointEnvelope& envelope);
    void seek(float position, bool scaled);

    // With `pending` the knob waits for the next loop wrap.
    void setSpeedKnob(bool pending, float knob);
    // Takes effect with the next knob setting.
    void setTempo(float tempo) { tempo_ = tempo; }
    void stepOnce();
    int advancePosition(bool scaled, float samples);
    float getProgress() const;
    int lastSegmentIndex() const { return n_ - 1; }

    float value() const { return value_; }
    float position() const { return position_; }
    int currentSegment() const { return segment_; }
    int segmentCount() const { return n_; }
    int segmentStart(int point) const { return point >= 0 && point <= n_ ? start_[point] : 0; }
    float pointLevel(int point) const { return point >= 0 && point <= n_ ? level_[point] : 0.0f; }
    float speed() const { return speed_; }
    float speedKnob() const { return speedKnob_; }
    float releaseRemaining() const { return releaseRemaining_; }
    int loopStart() const { return loopStart_; }
    int loopEnd() const { return loopEnd_; }
    int ownerValue() const { return ownerValue_; }
    int startDelay() const { return startDelay_; }
    bool releasing() const { return releasing_ != 0; }
    bool finished() const { return finished_ != 0; }
    bool fastRelease() const { return fastRelease_ != 0; }
    const BreakpointEnvelope& envelope() const { return envelope_; }

    // Room for envelopes of up to n segments, made in one step, so that
    // playing one later allocates nothing.
    void reserveSegments(int n);
    // Asks the memory system for the segment tables a block reads (the
    // generator's own members come with their owner's).
    void prefetchTables() const
    {
        if (segment_ >= 0 && segment_ <= n_) {
            __builtin_prefetch(level_ + segment_);
            __builtin_prefetch(level_ + n_);
            __builtin_prefetch(shape_ + segment_);
            __builtin_prefetch(start_ + segment_);
        }
    }

protected:
    void sizeArrays(int n);
    // Segment starts, midpoints, intermediate levels, slopes, levels and shapes of `envelope`.
    void fillSegments(BreakpointEnvelope& envelope, bool keepFirstLevel);
    // Shapes, midpoints, intermediate levels and slopes from the levels and starts.
    void computeSegments(const BreakpointEnvelope& envelope);
    void setUpCurve(int segment, const BreakpointEnvelope& curves);
    void setUpSegmentShape(int segment);
    void setUpFractions(int segment);
    void enterSegment(int segment, float skippedPeak);
    void beginRelease(int mode);
    void beginFastRelease();
    void computeShape();
    float output();

    float value_ = 0.0f;
    float position_ = 0.0f;
    int n_ = 0;
    float* intermediate_ = nullptr;
    int* midpoint_ = nullptr;
    float* slope_ = nullptr;
    float* level_ = nullptr;
    int* start_ = nullptr;
    int* shape_ = nullptr;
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
    float releaseRemaining_ = 0.0f;
    int64_t loopSegmentLength_ = 0;
    int releasing_ = 0;
    int finished_ = 0;
    int fastRelease_ = 0;
    int midpointStepDone_ = 0;
    float fractionStep_ = 0.0f;
    float fraction_ = 0.0f;
    float fractionStepPerTick_ = 0.0f;
    int mirrored_ = 0;
    int holdMode_ = 0;
    float speedKnob_ = 0.5f;
    float speed_ = 1.0f;
    float pendingKnob_ = 1.0f;
    bool hasPendingKnob_ = false;
    int loopWrapSample_ = 0;
    float stepsPerTickF_ = 1.0f;
    int settled_ = 0;
    int reportedWrapIndex_ = -1;
    int startDelay_ = 0;
    float baseTempo_ = 120.0f;
    float tempo_ = 120.0f;
    // The members a block reads come first, a few cache lines together;
    // the smoothers, the curve and the stored envelope, read at segment
    // changes, follow.
    CurveShape curve_;
    BandLimitedStepRing startSmoother_{BandLimitedStepRing::RaisedCosine};
    BandLimitedStepRing stepSmoother_{BandLimitedStepRing::RaisedCosine};
    SegmentShape segmentShape_;
    BreakpointEnvelope envelope_{8};

private:
    // renderBlock's first case: a mirrored curved release under way.
    bool mirroredCurveReleasing() const;
    FloatArray intermediateArray_;
    IntArray midpointArray_;
    FloatArray slopeArray_;
    FloatArray levelArray_;
    IntArray startArray_;
    IntArray shapeArray_;
};
