/*
 * Plays a breakpoint envelope as one level per tick, through its segments to a held sustain point
 * or a loop, and then a release. Loading keeps a copy of the points, fills arrays of starts,
 * levels, shapes and slopes, restarts and may seek. From then on tick moves position_, lets
 * computeShape find the level inside a segment, and calls enterSegment at a boundary or
 * beginRelease once mode is no longer 0. These share value_, increment_, curveStep_ and fraction_,
 * so a segment must be set up before its shape is computed. A release or a loop wrap rewrites
 * array entries, which restart rebuilds from the kept copy envelope_.
 */
#include "EnvelopeGenerator.h"

#include "EnvelopeShapes.h"

#include <algorithm>
#include <cmath>

namespace {

// Increment per unit of level change, or `small` when the change is too small to divide by.
float curveStepFor(float increment, float difference, float small) {
    // An increment of 0.002 towards a difference of 0.5 gives 0.004, so progress_ reaches 1 after
    // 250 ticks.
    return std::fabs(difference) < 0.01f ? small : increment / difference;
}

} // namespace

EnvelopeGenerator::EnvelopeGenerator() {
    curve_.setCurve(1.0f);
    BreakpointEnvelope defaults(8);
    init(defaults, -1, 0, 0, 0.0f, 120.0f, false, 0, true);
}

EnvelopeGenerator::EnvelopeGenerator(BreakpointEnvelope& envelope, bool loop, int ownerValue, float seekPosition) {
    curve_.setCurve(1.0f);
    initWithLoop(envelope, loop, ownerValue, seekPosition, false, 120.0f, 0, true);
}

EnvelopeGenerator::EnvelopeGenerator(BreakpointEnvelope& envelope, float seekPosition) {
    curve_.setCurve(1.0f);
    init(envelope, 0, 7, -1, seekPosition, 120.0f, false, 0, true);
}

// Makes room ahead of time without changing what is being played. The growth step of each array is
// raised for the one resize and then put back. sizeArrays also sets n_, so the current segment
// count is saved around the call.
void EnvelopeGenerator::reserveSegments(int n) {
    const int room = n + 2 - levelArray_.count();
    if (room > 0) {
        // One growth step of the whole room; the segment count stays.
        GrowableArray* arrays[6] = {&intermediateArray_, &midpointArray_, &slopeArray_,
                                    &levelArray_,        &startArray_,    &shapeArray_};
        int growBy[6];
        for (int i = 0; i < 6; ++i) {
            growBy[i] = arrays[i]->growBy();
            arrays[i]->setGrowBy(room);
        }
        const int segments = n_;
        sizeArrays(n);
        n_ = segments;
        for (int i = 0; i < 6; ++i)
            arrays[i]->setGrowBy(growBy[i]);
    }
    envelope_.reservePoints(n);
}

// Adds entries until index n exists, since n segments have n + 1 points. Arrays with more entries
// stay as they are. The raw pointers are fetched again on each call because adding may move the
// storage.
void EnvelopeGenerator::sizeArrays(int n) {
    while (levelArray_.count() <= n) {
        intermediateArray_.add(0.0f);
        midpointArray_.add(0);
        slopeArray_.add(0.0f);
        levelArray_.add(0.0f);
        startArray_.add(0);
        shapeArray_.add(0);
    }
    intermediate_ = intermediateArray_.itemPtr(0);
    midpoint_ = midpointArray_.itemPtr(0);
    slope_ = slopeArray_.itemPtr(0);
    level_ = levelArray_.itemPtr(0);
    start_ = startArray_.itemPtr(0);
    shape_ = shapeArray_.itemPtr(0);
    n_ = n;
}

void EnvelopeGenerator::fillSegments(BreakpointEnvelope& envelope, bool keepFirstLevel) {
    const int n = envelope.count();
    // Read before the levels below are overwritten; on the first call there are no segments yet
    // and 0 stands in.
    const float firstLevel = n_ > 0 ? level_[0] : 0.0f;
    sizeArrays(n);
    start_[0] = 0;
    for (int i = 0; i < n; ++i) {
        // The minimum is written back into the caller's envelope, so the starts strictly increase
        // and no segment is empty. Lengths 10, 0 and 20 give the starts 0, 10, 11 and 31.
        if (envelope.getLength(i) < 1)
            envelope.setLength(i, 1);
        start_[i + 1] = start_[i] + envelope.getLength(i);
    }
    for (int i = 0; i < n; ++i)
        level_[i] = clampEnvelopeLevel(envelope.getLevel(i));
    if (keepFirstLevel)
        level_[0] = firstLevel;
    level_[n] = envelope.getLevel(n);
    // Needs the starts and levels from above, because midpoints and slopes are derived from them.
    computeSegments(envelope);
    releaseRemaining_ = static_cast<float>(start_[n] - start_[n - 1]);
}

void EnvelopeGenerator::computeSegments(const BreakpointEnvelope& envelope) {
    for (int i = 0; i < n_; ++i) {
        const int shape = envelope.getShape(i);
        const int length = start_[i + 1] - start_[i];
        shape_[i] = shape;
        midpoint_[i] = start_[i] + length / 2;
        // Must come before the slope, which takes the new intermediate level as an input.
        intermediate_[i] = intermediateLevelOf(shape, envelope.getCurvature(i), intermediate_[i]);
        slope_[i] = segmentSlopeOf(shape, level_[i], level_[i + 1], intermediate_[i], length);
    }
}

void EnvelopeGenerator::init(BreakpointEnvelope& envelope, int loopStart, int loopEndMinimum, int ownerValue,
                             float seekPosition, float tempo, bool hold, int startDelay, bool scaledSeek) {
    // An envelope of fewer than 3 segments cannot be played: the old one stays.
    if (envelope.count() < 3)
        return;
    startDelay_ = startDelay;
    envelope_.copyFrom(envelope);
    holdMode_ = hold ? 1 : 0;
    baseTempo_ = tempo;
    tempo_ = tempo;
    stepsPerTick_ = 1;
    stepsPerTickF_ = 1.0f;
    // Reads the caller's envelope rather than the copy, because copyFrom carries over lengths for
    // the first eight segments only.
    fillSegments(envelope, false);
    const int n = n_;
    // Both loop bounds are kept at or before the sustain point n - 1. With 5 segments, a loop
    // start of 0 and a minimum end of 7 give a loop from 0 to 4; a negative start means no loop.
    loopStart_ = loopStart < 0 ? -1 : std::min(loopStart, n - 2);
    loopEnd_ = std::min(std::max(loopEndMinimum, loopStart_ + 1), n - 1);
    loopSegmentLength_ = loopStart_ >= 0 ? start_[loopStart_ + 1] - start_[loopStart_] : 0;
    value_ = level_[0];
    restart();
    startSmoother_.clear();
    setOwnerValue(ownerValue);
    savedIncrement_ = increment_;
    savedCurveStep_ = curveStep_;
    if (seekPosition > 0.0f) {
        const float sustainStart = static_cast<float>(start_[n - 1]);
        if (sustainStart < 1.0f) {
            seek(seekPosition, scaledSeek);
        } else {
            // A seek beyond the sustain point wraps round: position 250 with the sustain point at
            // 100 lands at 50. An exact multiple leaves the envelope at its start.
            const float rest = std::fmod(seekPosition, sustainStart);
            if (rest != 0.0f)
                seek(rest, scaledSeek);
        }
    }
}

void EnvelopeGenerator::initWithLoop(BreakpointEnvelope& envelope, bool loop, int ownerValue, float seekPosition,
                                     bool hold, float tempo, int startDelay, bool scaledSeek) {
    init(envelope, loop ? 0 : -1, loop ? 7 : 0, ownerValue, seekPosition, tempo, hold, startDelay, scaledSeek);
}

void EnvelopeGenerator::setUpCurve(int segment, const BreakpointEnvelope& curves) {
    float c = segment < curves.count() ? curves.getCurvature(segment) : 1.0f;
    c = clampEnvelopeLevel(c);
    // The further the curvature is from 0.5, the steeper the curve: 0.5 gives 1, 0.75 gives 5.5,
    // and 0 or 1 gives 10. A curvature of 0.25 also gives 5.5, and mirrored_ tells the two apart.
    float x = (std::max(c, 1.0f - c) - 0.5f) * 18.0f + 1.0f;
    if (shape_[segment] != 14)
        x += 0.1f;
    curve_.setCurve(x);
    mirrored_ = c < 0.5f ? 1 : 0;
}

void EnvelopeGenerator::setUpSegmentShape(int segment) {
    segmentShape_.set(envelope_.getShape(segment), envelope_.getCurvature(segment), envelope_.getLevel(segment),
                      envelope_.getLevel(segment + 1));
}

// A segment of 200 samples at speed 1 moves fraction_ by 0.005 for one sample and by 0.02 for a
// tick of 4 steps. The length is held at 1 or more to keep the division valid.
void EnvelopeGenerator::setUpFractions(int segment) {
    fractionStep_ = speed_ / static_cast<float>(std::max(1, start_[segment + 1] - start_[segment]));
    fractionStepPerTick_ = stepsPerTickF_ * fractionStep_;
    fraction_ = 0.0f;
}

void EnvelopeGenerator::restart() {
    const int n = n_;
    float startLevel = level_[0];
    for (int i = 1; i <= n; ++i)
        if (start_[i] == 0)
            startLevel = level_[i];
    // Compares with the level still sounding from before, so it has to run before value_ is
    // overwritten. Jumps below 0.001 are left unsmoothed.
    if (std::fabs(startLevel - value_) >= 0.001f)
        startSmoother_.addStep(startLevel - value_, 0.0f);
    // A release, a fast release or a loop wrap of the last note rewrote levels,
    // shapes and slopes; the new note plays the envelope as loaded.
    for (int i = 0; i < n; ++i)
        level_[i] = clampEnvelopeLevel(envelope_.getLevel(i));
    level_[n] = envelope_.getLevel(n);
    computeSegments(envelope_);
    value_ = level_[0];
    segment_ = 0;
    position_ = 0.0f;
    releasing_ = 0;
    finished_ = 0;
    fastRelease_ = 0;
    midpointStepDone_ = 0;
    settled_ = 0;
    reportedWrapIndex_ = -1;
    // A finished release left this below 0; the next release divides by it.
    releaseRemaining_ = static_cast<float>(start_[n] - start_[n - 1]);
    increment_ = stepsPerTickF_ * slope_[0] * speed_;
    progress_ = 0.0f;
    if (shape_[0] >= 7 && shape_[0] <= 10)
        value_ = intermediate_[0];
    // Taken after the change to value_ above, so shapes 7 to 10 span from their intermediate level
    // to the next point.
    difference_ = level_[1] - value_;
    curveStep_ = curveStepFor(increment_, difference_, 0.0f);
    setUpFractions(0);
    setUpCurve(0, envelope_);
    setUpSegmentShape(0);
}

// Sets up all per-segment state except position_, which the caller must already have moved into
// the segment. Segment n - 1 is the sustain point here: its level is held and nothing moves.
void EnvelopeGenerator::enterSegment(int segment, float skippedPeak) {
    const int n = n_;
    segment_ = segment;
    increment_ = stepsPerTickF_ * slope_[segment] * speed_;
    progress_ = 0.0f;
    if (segment == n - 1) {
        difference_ = 0.0f;
        value_ = level_[segment];
        curveStep_ = 0.0f;
    } else {
        const int shape = shape_[segment];
        float startValue = level_[segment];
        if (shape == 3 || shape == 7)
            startValue = intermediate_[segment];
        // These shapes may begin away from the current level. The jump goes to the smoother, which
        // is then added to the new level, so the output glides across.
        if (shape == 3 || shape == 7 || shape == 11) {
            stepSmoother_.clear();
            stepSmoother_.addStep(startValue - value_, 0.0f);
        }
        value_ = startValue;
        difference_ = level_[segment + 1] - startValue;
        curveStep_ = curveStepFor(increment_, difference_, 0.0f);
        // tick calls this method in place of computeShape, so the first smoothed value has to be
        // taken here.
        if (shape == 3 || shape == 7 || shape == 11)
            value_ += stepSmoother_.next();
    }
    // A segment passed within one tick still shows its level for that tick.
    if (skippedPeak > value_)
        value_ = skippedPeak;
    setUpFractions(segment);
    setUpCurve(segment, envelope_);
    setUpSegmentShape(segment);
}

// Starts the release from the level reached so far, whichever segment was playing. Mode 2 swaps
// the envelope's own release for a fast one counted over 1000 steps.
void EnvelopeGenerator::beginRelease(int mode) {
    const int n = n_;
    const int s = n - 1;
    releasing_ = 1;
    segment_ = s;
    const int shape = shape_[s];
    if (shape == 3 || shape == 7 || shape == 11) {
        const float target = shape == 11 ? level_[s] : intermediate_[s];
        stepSmoother_.clear();
        stepSmoother_.addStep(target - value_, 0.0f);
        value_ = target;
    }
    // The release shapes compute from level_[s], so it must hold the actual starting level instead
    // of the sustain level. restart puts the loaded level back.
    level_[s] = value_;
    float divisor = releaseRemaining_;
    if (mode == 2) {
        releaseRemaining_ = 1000.0f;
        fastRelease_ = 1;
        shape_[s] = 0;
        divisor = 1000.0f;
    }
    // Written as a negation so that NaN is caught as well as values below 1.
    if (!(divisor >= 1.0f))
        divisor = 1.0f;
    // From 0.8 down to 0 over 400 samples the slope is -0.002 per sample.
    slope_[s] = (level_[n] - value_) / divisor;
    position_ = static_cast<float>(start_[s]);
    increment_ = stepsPerTickF_ * slope_[s] * speed_;
    progress_ = 0.0f;
    difference_ = level_[n] - value_;
    curveStep_ = curveStepFor(increment_, difference_, 0.00001f);
    setUpFractions(s);
    setUpCurve(s, envelope_);
    setUpSegmentShape(s);
}

// Turns a release already under way into the fast one. It restarts the countdown at 1000, so
// callers check fastRelease_ first; calling it on each tick would keep the release from ending.
void EnvelopeGenerator::beginFastRelease() {
    const int n = n_;
    const int s = n - 1;
    segment_ = s;
    level_[s] = value_;
    releaseRemaining_ = 1000.0f;
    fastRelease_ = 1;
    shape_[s] = 0;
    slope_[s] = (level_[n] - value_) / 1000.0f;
    increment_ = stepsPerTickF_ * slope_[s] * speed_;
    progress_ = 0.0f;
    difference_ = -value_;
    curveStep_ = curveStepFor(increment_, difference_, 0.00001f);
}

void EnvelopeGenerator::computeShape() {
    const int s = segment_;
    const int shape = shape_[s];
    const int p = static_cast<int>(position_ + 0.5f);
    float v = value_;
    if (shape == 0) {
        // The fast release decays by a factor and ignores the increment. After 1000 ticks about
        // 0.7 percent of the level is left, so the final set to the end level is a small step.
        v = fastRelease_ ? v * 0.995f : v + increment_;
    } else if (shape == 1) {
        // progress_ runs from 0 towards 1. Halfway through, at 0.5, this shape has covered a
        // quarter of the difference and shape 2 three quarters.
        progress_ += curveStep_;
        v = level_[s] + difference_ * progress_ * progress_;
    } else if (shape == 2) {
        progress_ += curveStep_;
        v = level_[s] + difference_ * (2.0f * progress_ - progress_ * progress_);
    } else if (shape >= 3 && shape <= 6) {
        if (p < midpoint_[s]) {
            v = intermediate_[s] + stepSmoother_.next();
            midpointStepDone_ = 0;
        } else {
            // The jump to the end level is handed to the smoother once. Without the flag each
            // later tick would add another step.
            if (!midpointStepDone_) {
                stepSmoother_.addStep(level_[s + 1] - v, 0.0f);
                midpointStepDone_ = 1;
            }
            v = level_[s + 1] + stepSmoother_.next();
        }
    } else if (shape >= 7 && shape <= 10) {
        // A release has no flat second half: the curve keeps running past the midpoint.
        if (releasing_ || p < midpoint_[s]) {
            progress_ += curveStep_;
            v = intermediate_[s] + difference_ * (2.0f * progress_ - progress_ * progress_) + stepSmoother_.next();
        } else {
            v = level_[s + 1];
        }
    } else if (shape == 11) {
        v = level_[s] + stepSmoother_.next();
    } else if ((shape == 12 || shape == 13) && !releasing_) {
        v = dipOrPeakStep(shape, v, p, midpoint_[s], start_[s + 1], level_[s], level_[s + 1]);
    } else if (shape == 14 || shape == 18) {
        fraction_ += fractionStepPerTick_;
        float g;
        // Mirroring reads the curve from its far end and flips it, so it is turned half a turn
        // about its middle while its end points stay in place.
        if (shape == 14)
            g = mirrored_ ? 1.0f - curve_.powerAt(1.0f - fraction_) : curve_.powerAt(fraction_);
        else
            g = mirrored_ ? 1.0f - curve_.exponentialAt(1.0f - fraction_) : curve_.exponentialAt(fraction_);
        progress_ = g;
        v = level_[s] + difference_ * g;
    } else {
        fraction_ += fractionStepPerTick_;
        v = segmentShape_.smoothedValueAt(fraction_, v);
    }
    value_ = v;
}

// The restart smoothing is added to the returned level only and never stored in value_, so it
// cannot disturb the shape. Each call with smoothing pending uses up one step of it, so call this
// once per tick.
float EnvelopeGenerator::output() {
    if (startSmoother_.pending == 0)
        return clampEnvelopeLevel(value_);
    return clampEnvelopeLevel(value_ + startSmoother_.next());
}

// Advances by one tick in one of three ways: playing or holding in mode 0, setting up a release
// when mode first leaves 0, or running that release. Once releasing_ is set, a return to mode 0
// does not stop the release; only a restart clears it.
bool EnvelopeGenerator::tick(int mode, float& value, int& running, int* loopFlag) {
    const int n = n_;
    if (loopFlag)
        *loopFlag = 0;
    running = 1;
    const float step = stepsPerTickF_ * speed_;
    if (!releasing_ && mode == 0) {
        if (segment_ >= n - 1) {
            value_ = level_[n - 1];
        } else {
            position_ += step;
            const int p = static_cast<int>(position_ + 0.5f);
            // The boundary sample still belongs to the old segment: with the next start at 100,
            // position 100 stays and 101 crosses.
            if (p <= start_[segment_ + 1]) {
                computeShape();
            } else if (holdMode_ == 1) {
                position_ -= step;  // held at the boundary until stepOnce
            } else {
                // A step request lets one boundary through and is then used up, however many
                // requests had collected.
                if (holdMode_ >= 2)
                    holdMode_ = 1;
                const int from = segment_;
                int s = from;
                // A large step can pass several short segments in one tick, so the search goes on
                // until the position fits or the sustain point is reached.
                while (s < n - 1 && p > start_[s + 1])
                    ++s;
                // Levels here are 0 or more, so -1 means that no segment was skipped.
                float skippedPeak = -1.0f;
                for (int j = from + 1; j < s; ++j)
                    skippedPeak = std::max(skippedPeak, level_[j + 1]);
                if (s == n - 1 && loopStart_ >= 0) {
                    // With the sustain point at 500, a position of 503 and a loop start at 0,
                    // playing goes on at 3.
                    const int loop = loopStart_;
                    // The overshoot beyond the sustain point carries into the loop segment.
                    position_ = static_cast<float>(start_[loop] + (p - start_[n - 1]));
                    // The loop starts from the sustain level, which avoids a jump at the wrap.
                    // Shapes 0 to 2 then need a new slope, since theirs was computed from the old
                    // start level.
                    level_[loop] = level_[n - 1];
                    if (shape_[loop] >= 0 && shape_[loop] <= 2)
                        slope_[loop] = (level_[loop + 1] - level_[loop]) /
                                       static_cast<float>(std::max<int64_t>(1, loopSegmentLength_));
                    if (loopFlag)
                        *loopFlag = 1;
                    // A knob change held back for the wrap is applied before enterSegment, which
                    // multiplies the speed into the new increments.
                    if (hasPendingKnob_) {
                        hasPendingKnob_ = false;
                        setSpeedKnob(false, pendingKnob_);
                    }
                    s = loop;
                    skippedPeak = -1.0f;
                }
                enterSegment(s, skippedPeak);
            }
        }
    } else if (!releasing_) {
        // This tick only prepares the release and outputs the level it begins from; the countdown
        // starts with the next tick.
        beginRelease(mode);
    } else if (!finished_) {
        position_ += step;
        if (mode == 2 && !fastRelease_)
            beginFastRelease();
        computeShape();
        // Counts envelope samples, not ticks, so a higher speed ends the release sooner. The end
        // level is set once the count falls below 0, whatever level the shape has reached.
        releaseRemaining_ -= step;
        if (releaseRemaining_ < 0.0f) {
            value_ = level_[n];
            finished_ = 1;
        }
    }
    value = output();
    savedIncrement_ = increment_;
    savedCurveStep_ = curveStep_;
    return finished_ != 0;
}

// Single-tick entry that replaces tick's running flag. In a release it stays 1 until the countdown
// falls below 0; at the sustain point tick is bypassed, but the output still passes through the
// restart smoothing.
bool EnvelopeGenerator::next(int mode, float& value, int& running, int* loopFlag) {
    if (mode != 0 || releasing_) {
        const bool done = tick(mode, value, running, loopFlag);
        running = releaseRemaining_ < 0.0f ? 0 : 1;
        return done;
    }
    if (segment_ >= n_ - 1) {
        value_ = level_[n_ - 1];
        value = output();
        running = position_ > 1.0f ? 0 : 1;
        if (loopFlag)
            *loopFlag = 0;
        return finished_ != 0;
    }
    return tick(mode, value, running, loopFlag);
}

void EnvelopeGenerator::seek(float p, bool scaled) {
    const int n = n_;
    // Positions at or beyond the sustain point change nothing, and the negated comparison turns
    // away NaN too.
    if (!(p >= 0.0f) || p >= static_cast<float>(start_[n - 1]))
        return;
    int i = 1;
    // Finds the segment that contains p: with starts 0, 10 and 30, p = 12 gives segment 1 and an
    // offset dp of 2.
    while (i < n && static_cast<float>(start_[i]) <= p)
        ++i;
    const int s = i - 1;
    segment_ = s;
    position_ = static_cast<float>(start_[s]);
    value_ = level_[s];
    const int length = std::max(1, start_[i] - start_[s]);
    fractionStep_ = speed_ / static_cast<float>(length);
    fractionStepPerTick_ = fractionStep_ * stepsPerTickF_;
    const float dp = p - static_cast<float>(start_[s]);
    fraction_ = dp * stepsPerTickF_ * (scaled ? fractionStep_ : 1.0f / static_cast<float>(length));
    setUpCurve(s, envelope_);
    setUpSegmentShape(s);
    increment_ = stepsPerTickF_ * slope_[s] * speed_;
    difference_ = level_[i] - value_;
    curveStep_ = curveStepFor(increment_, difference_, 0.00001f);
    // Shape 0 is a straight line, so its level follows directly from the offset. The shapes in the
    // default branch build on values carried from tick to tick, so the ticks up to p are really
    // run.
    switch (shape_[s]) {
    case 0:
        value_ += increment_ * dp;
        [[fallthrough]];
    case 3: case 7: case 11: case 14: case 18: case 19: case 20: case 21:
        // A scaled seek multiplies the offset by the speed: at speed 0.5 an offset of 100 moves
        // the position by 50.
        position_ += dp * (scaled ? speed_ : 1.0f);
        break;
    default: {
        float ignored;
        int running;
        // Bounded: a held boundary would stop the position short of p.
        for (int guard = 0; position_ < p && guard < (1 << 24); ++guard)
            tick(0, ignored, running);
        break;
    }
    }
}

void EnvelopeGenerator::setStepsPerTick(int k) {
    if (k < 1)
        k = 1;
    stepsPerTick_ = k;
    stepsPerTickF_ = static_cast<float>(k);
    increment_ = savedIncrement_ * stepsPerTickF_;
    curveStep_ = savedCurveStep_ * stepsPerTickF_;
    fractionStepPerTick_ = stepsPerTickF_ * fractionStep_;
    setUpCurve(segment_, envelope_);
    setUpSegmentShape(segment_);
}

// A pending value is only stored and takes effect at the next loop wrap. Otherwise the speed is
// the knob's factor times the tempo ratio: 90 against a base of 120 scales it by 0.75, and a base
// of 0 counts as ratio 1.
void EnvelopeGenerator::setSpeedKnob(bool pending, float knob) {
    if (pending) {
        pendingKnob_ = knob;
        hasPendingKnob_ = true;
        return;
    }
    const float k = clampEnvelopeLevel(knob);
    speedKnob_ = k;
    const float ratio = baseTempo_ > 0.0f ? tempo_ / baseTempo_ : 1.0f;
    speed_ = ratio * knobToScaleFactor(k);
}

// Raises the hold mode above 1, which tick takes as leave to cross the next boundary. Without hold
// mode it does nothing.
void EnvelopeGenerator::stepOnce() {
    if (holdMode_ != 0)
        ++holdMode_;
}

// Moves the position alone; segment, level and fraction stay as they were. From 10, 5 samples at
// speed 0.5 give 12.5, which is returned as 13.
int EnvelopeGenerator::advancePosition(bool scaled, float samples) {
    position_ += samples * (scaled ? speed_ : 1.0f);
    return static_cast<int>(std::lround(position_));
}

// Measured against the full length including the release, so position 300 of 1200 gives 0.25 and a
// held sustain point stays below 1.
float EnvelopeGenerator::getProgress() const {
    const int end = start_[n_];
    return end > 0 ? position_ / static_cast<float>(end) : 0.0f;
}
