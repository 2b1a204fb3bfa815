/*
 * Plays an eight-segment envelope from tables of starts, levels, shapes and slopes copied out of a
 * breakpoint envelope. init or update fills the tables, and each tick then moves the position by
 * stepsPerTick_ and lets computeShape derive the next value from the last one. Segments follow one
 * another up to the sustain point or loop back, until a nonzero mode starts the release. A release
 * that has begun runs to its end even if the mode returns to 0; only init clears it.
 */
#include "StageEnvelope.h"

#include "BreakpointEnvelope.h"
#include "EnvelopeShapes.h"

#include <algorithm>
#include <cmath>


namespace {

// What a new eight-point envelope's defaults give, made once: every voice holds
// stage envelopes, and building the defaults' five arrays afresh for each one was
// most of what making a part's voices cost.
StageEnvelope defaultStageEnvelope() {
    BreakpointEnvelope defaults(8);
    return StageEnvelope(defaults, -1, -1, 0);
}

} // namespace

StageEnvelope::StageEnvelope() {
    static const StageEnvelope prototype = defaultStageEnvelope();
    *this = prototype;
}

StageEnvelope::StageEnvelope(BreakpointEnvelope& envelope, int loopStart, int loopEndMinimum, int ownerValue) {
    init(envelope, loopStart, loopEndMinimum, ownerValue);
}

StageEnvelope::StageEnvelope(BreakpointEnvelope& envelope, int ownerValue) {
    init(envelope, -1, -1, ownerValue);
}

StageEnvelope::StageEnvelope(BreakpointEnvelope& envelope, bool loop, int ownerValue) {
    initWithLoop(envelope, loop, ownerValue);
}

void StageEnvelope::initWithLoop(BreakpointEnvelope& envelope, bool loop, int ownerValue) {
    init(envelope, loop ? 0 : -1, loop ? 7 : 0, ownerValue);
}

void StageEnvelope::fillSegments(BreakpointEnvelope& envelope) {
    int lengths[8];
    start_[0] = 0;
    for (int i = 0; i < 8; ++i) {
        int length = envelope.getLength(i);
        // A length of at least 1 keeps the starts strictly rising, which the segment search in
        // tick relies on, and keeps zero out of the slope division.
        if (length < 1) {
            envelope.setLength(i, 1);
            length = 1;
        }
        lengths[i] = length;
        start_[i + 1] = start_[i] + length;
    }
    for (int i = 0; i < 8; ++i)
        level_[i] = clampEnvelopeLevel(envelope.getLevel(i));
    level_[8] = envelope.getLevel(8);
    for (int i = 0; i < 8; ++i) {
        const int shape = envelope.getShape(i);
        shape_[i] = shape;
        // The midpoint is a position on the whole time line, not within the segment: start 100 and
        // length 5 give 102.
        midpoint_[i] = start_[i] + lengths[i] / 2;
        intermediate_[i] = intermediateLevelOf(shape, 1.0f, intermediate_[i]);
        slope_[i] = segmentSlopeOf(shape, level_[i], level_[i + 1], intermediate_[i], lengths[i]);
    }
    releaseRemaining_ = lengths[7];
}

void StageEnvelope::init(BreakpointEnvelope& envelope, int loopStart, int loopEndMinimum, int ownerValue) {
    segment_ = 0;
    position_ = 0;
    // init goes back to one step per tick, so setStepsPerTick has to be called after it.
    stepsPerTick_ = 1;
    loopStart_ = std::min(loopStart, 6);
    // The loop end lies at least one segment after the start and at most at 7: a requested start
    // of 9 becomes 6 with end 7, and no loop (-1, -1) gives 0.
    loopEnd_ = std::min(std::max(loopEndMinimum, loopStart_ + 1), 7);
    releasing_ = 0;
    finished_ = 0;
    fastRelease_ = 0;
    fillSegments(envelope);
    value_ = level_[0];
    loopSegmentLength_ = loopStart_ >= 0 ? start_[loopStart_ + 1] - start_[loopStart_] : 0;
    increment_ = slope_[0];
    progress_ = 0.0f;
    // Shapes 7 to 10 begin at their intermediate level, so the value must jump there before the
    // difference to the next level is taken.
    if (shape_[0] >= 7 && shape_[0] <= 10)
        value_ = intermediate_[0];
    difference_ = level_[1] - value_;
    // curveStep_ is the share of the difference covered per step. A difference under 0.01 gives 0,
    // which avoids dividing by almost nothing.
    curveStep_ = std::fabs(difference_) < 0.01f ? 0.0f : slope_[0] / difference_;
    setOwnerValue(ownerValue);
    savedIncrement_ = increment_;
    savedCurveStep_ = curveStep_;
}

void StageEnvelope::update(BreakpointEnvelope& envelope) {
    // The running increment, difference and progress are kept, so a linear segment under way goes
    // on at its old rate; the new slopes count from the next segment entered.
    fillSegments(envelope);
    if (loopStart_ >= 0)
        loopSegmentLength_ = start_[loopStart_ + 1] - start_[loopStart_];
}

void StageEnvelope::setStepsPerTick(int k) {
    stepsPerTick_ = k;
    increment_ = savedIncrement_ * static_cast<float>(k);
    curveStep_ = savedCurveStep_ * static_cast<float>(k);
}

void StageEnvelope::computeShape() {
    const int s = segment_;
    const int shape = shape_[s];
    const float next = releasing_ ? level_[8] : level_[s + 1];
    const bool beforeMidpoint = position_ < midpoint_[s];
    float v = value_;
    // Starts slowly and speeds up: at progress 0.5 a quarter of the difference is covered. Shape 2
    // mirrors this and has covered three quarters by then.
    if (shape == 1) {
        progress_ += curveStep_;
        v = level_[s] + difference_ * progress_ * progress_;
    } else if (shape == 2) {
        progress_ += curveStep_;
        v = level_[s] + difference_ * (2.0f * progress_ - progress_ * progress_);
    } else if (shape >= 3 && shape <= 6) {
        const float intermediate = intermediate_[s];
        const float size = std::fabs(increment_);
        if (!releasing_) {
            if (beforeMidpoint) {
                // Towards the intermediate level by the increment, stopping there.
                if (v < intermediate)
                    v = std::min(intermediate, v + size);
                else if (v > intermediate)
                    v = std::max(intermediate, v - size);
            } else {
                // The second half only steps downwards. A value at or below the next level is set
                // to it, which also corrects an overshoot by the last step.
                v = v <= next ? next : v - size;
            }
        } else if (beforeMidpoint) {
            v = v < intermediate ? v + increment_ : intermediate;
        } else {
            v = v > next ? v - size : next;
        }
    } else if (shape >= 7 && shape <= 10) {
        // The whole curve fits in the first half of the segment; the second half holds the next
        // level.
        if (beforeMidpoint) {
            progress_ += curveStep_;
            v = intermediate_[s] + difference_ * (2.0f * progress_ - progress_ * progress_);
        } else {
            v = next;
        }
    } else if (shape == 11) {
        // hold
    } else if ((shape == 12 || shape == 13) && !releasing_) {
        v = dipOrPeakStep(shape, v, position_, midpoint_[s], start_[s + 1], level_[s], next);
    } else {
        // Fast release ignores the increment and shrinks by 0.5 percent per tick, so 1000 ticks
        // leave about 0.7 percent of the value. Linear segments, and shapes 12 and 13 in release,
        // add the increment.
        v = fastRelease_ ? v * 0.995f : v + increment_;
    }
    value_ = v;
}

void StageEnvelope::beginRelease(int mode) {
    releasing_ = 1;
    segment_ = 7;
    if (shape_[7] >= 7 && shape_[7] <= 10)
        value_ = intermediate_[7];
    // The release starts from wherever the value is now, so the level of point 7 is overwritten;
    // shapes 1 and 2 compute from it.
    level_[7] = value_;
    float divisor = static_cast<float>(releaseRemaining_);
    if (mode == 2) {
        releaseRemaining_ = 1000;
        fastRelease_ = 1;
        shape_[7] = 0;
        divisor = 1000.0f;
    }
    if (!(divisor >= 1.0f))
        divisor = 1.0f;
    const int shape = shape_[7];
    // Shapes 3 to 6 reach the intermediate level in about ten steps. Shapes 7 to 10 use half the
    // length, so with 1000 samples they arrive after 500. The others spread the change over all of
    // it: 0.8 to 0 in 1000 samples is -0.0008 each.
    if (shape >= 3 && shape <= 6)
        slope_[7] = (intermediate_[7] - value_) * 0.1f;
    else if (shape >= 7 && shape <= 10)
        slope_[7] = (level_[8] - intermediate_[7]) / (divisor * 0.5f);
    else
        slope_[7] = (level_[8] - value_) / divisor;
    // Release may begin in any segment; moving to the start of segment 7 makes the midpoint test
    // valid for it.
    position_ = start_[7];
    increment_ = static_cast<float>(stepsPerTick_) * slope_[7];
    progress_ = 0.0f;
    difference_ = level_[8] - value_;
    curveStep_ = std::fabs(difference_) < 0.01f ? 0.00001f : increment_ / difference_;
}

// Turns a normal release under way into a fast one: the countdown restarts at 1000 samples, and
// shape 0 leads computeShape to its decay branch. The first decay step is taken here, because tick
// skips computeShape this time.
void StageEnvelope::beginFastRelease() {
    level_[7] = value_;
    releaseRemaining_ = 1000;
    fastRelease_ = 1;
    shape_[7] = 0;
    segment_ = 7;
    slope_[7] = (level_[8] - value_) / 1000.0f;
    increment_ = static_cast<float>(stepsPerTick_) * slope_[7];
    progress_ = 0.0f;
    difference_ = -value_;
    curveStep_ = std::fabs(difference_) < 0.01f ? 0.00001f : increment_ / difference_;
    value_ *= 0.995f;
}

void StageEnvelope::enterSegment(int s) {
    segment_ = s;
    increment_ = static_cast<float>(stepsPerTick_) * slope_[s];
    progress_ = 0.0f;
    // Point 7 is held, so nothing may move the value until release.
    if (s == 7) {
        value_ = level_[7];
        difference_ = 0.0f;
        curveStep_ = 0.0f;
        return;
    }
    value_ = shape_[s] >= 7 && shape_[s] <= 10 ? intermediate_[s] : level_[s];
    difference_ = level_[s + 1] - value_;
    curveStep_ = std::fabs(difference_) < 0.01f ? 0.0f : increment_ / difference_;
}

bool StageEnvelope::tick(int mode, float& value, int& running) {
    running = 1;
    if (mode != 0 || releasing_) {
        if (releaseRemaining_ < 0)
            running = 0;
    } else if (segment_ > 6) {
        value = value_;
        // running 0 tells the caller that the value is holding still, though the envelope has not
        // finished.
        running = position_ > 1 ? 0 : 1;
        return finished_ != 0;
    } else if (position_ + stepsPerTick_ <= start_[segment_ + 1]) {
        position_ += stepsPerTick_;
        computeShape();
        if (shape_[segment_] == 11 && position_ > 1)
            running = 0;
        value = value_;
        savedIncrement_ = increment_;
        savedCurveStep_ = curveStep_;
        return finished_ != 0;
    }

    if (!releasing_ && mode != 0) {
        beginRelease(mode);
    } else if (!releasing_) {
        if (segment_ < 7) {
            position_ += stepsPerTick_;
            if (position_ > start_[segment_ + 1]) {
                int s = segment_;
                // A large step can pass several short segments at once, so the search goes on
                // until the position fits or point 7 is reached.
                while (s < 7 && position_ > start_[s + 1])
                    ++s;
                if (s == 7 && loopStart_ >= 0) {
                    const int loop = loopStart_;
                    // The overshoot beyond the sustain point carries into the loop segment.
                    position_ = start_[loop] + (position_ - start_[7]);
                    // The loop segment now starts at the sustain level, so the value doesn't jump;
                    // its slope must be refitted for shapes 0 to 2.
                    level_[loop] = level_[7];
                    if (shape_[loop] >= 0 && shape_[loop] <= 2)
                        slope_[loop] = (level_[loop + 1] - level_[7]) /
                                       static_cast<float>(std::max<int64_t>(1, loopSegmentLength_));
                    s = loop;
                }
                enterSegment(s);
            } else {
                computeShape();
            }
        }
    } else if (!finished_) {
        position_ += stepsPerTick_;
        if (mode == 2 && !fastRelease_)
            beginFastRelease();
        else
            computeShape();
        releaseRemaining_ -= stepsPerTick_;
        // The countdown must fall below zero, so the last computed step may pass the end level;
        // setting it here makes the end exact. running turns 0 on the following tick.
        if (releaseRemaining_ < 0) {
            value_ = level_[8];
            finished_ = 1;
        }
    }
    value = value_;
    savedIncrement_ = increment_;
    savedCurveStep_ = curveStep_;
    return finished_ != 0;
}
