// Block-rate operations of the envelope generator: one value per block for
// modulation, one value per sample with straight lines where the block lies
// well inside a segment, and taking new data while a looping envelope plays.
#include "EnvelopeGenerator.h"
#include "EnvelopeShapes.h"

#include <algorithm>
#include <cmath>


bool EnvelopeGenerator::advanceBlock(int mode, float& value, int& running, int count, int* loopFlag) {
    if (loopFlag)
        *loopFlag = 0;
    if (mode == 0 && startDelay_ > 0) {
        startDelay_ -= count;
        if (startDelay_ >= 0) {
            value = 0.0f;
            running = 0;
            return finished_ != 0;
        }
    }
    if (count <= 0) {
        value = clampEnvelopeLevel(value_);
        running = 0;
        return finished_ != 0;
    }
    if (count <= kMaxBlock) {
        const bool atSustain = segment_ == n_ - 1;
        // Held at the sustain point (and not in a mirrored curved release,
        // which renders lines of its own): the block would be copies of the
        // sustain level, and only its last value is asked for.
        if (mode == 0 && atSustain &&
            !(releasing_ && mirrored_ && (shape_[segment_] == 14 || shape_[segment_] == 18))) {
            value_ = level_[n_ - 1];
            value = clampEnvelopeLevel(value_);
            running = 1;
            if (!releasing_) {
                if (settled_)
                    running = 0;
                settled_ = 1;
            }
            if (loopFlag)
                *loopFlag = 0;
            return finished_ != 0;
        }
        float values[kMaxBlock];
        int finished[kMaxBlock];
        int wrapped = 0;
        int wrapIndex = -1;
        renderBlock(count, mode, values, finished, &wrapped, &wrapIndex);
        // After a wrap the block reports the sample just behind it.
        value = values[wrapIndex >= 0 ? std::min(count - 1, wrapIndex) : count - 1];
        running = 1;
        if (atSustain && !releasing_) {
            if (settled_)
                running = 0;
            settled_ = 1;
        }
        if (loopFlag)
            *loopFlag = wrapped;
        return finished_ != 0;
    }
    int anyRunning = 0;
    int anyWrap = 0;
    for (int i = 0; i < count; ++i) {
        int tickRunning = 0;
        int wrapped = 0;
        next(mode, value, tickRunning, &wrapped);
        anyRunning |= tickRunning;
        anyWrap |= wrapped;
    }
    running = anyRunning;
    if (loopFlag)
        *loopFlag = anyWrap;
    return finished_ != 0;
}

bool EnvelopeGenerator::mirroredCurveReleasing() const {
    const int shape = shape_[segment_];
    return releasing_ && (shape == 14 || shape == 18) && mirrored_;
}

bool EnvelopeGenerator::holdsBlock(int mode) const {
    return !mirroredCurveReleasing() && mode == 0 && segment_ == n_ - 1;
}

float EnvelopeGenerator::holdBlock() {
    value_ = level_[n_ - 1];
    return clampEnvelopeLevel(value_);
}

void EnvelopeGenerator::renderBlock(int count, int mode, float* values, int* finished, int* loopFlag,
                                    int* wrapIndex, int* held) {
    if (loopFlag)
        *loopFlag = 0;
    if (held)
        *held = 0;
    if (count <= 0)
        return;
    const int n = n_;
    const int s = segment_;
    const int shape = shape_[s];
    const float step = stepsPerTickF_ * speed_;

    // A mirrored curved release: a straight line from the curve now to the curve one block later.
    if (mirroredCurveReleasing()) {
        if (mode == 2 && !fastRelease_)
            beginFastRelease();
        if (finished_) {
            const float v = clampEnvelopeLevel(value_);
            for (int i = 0; i < count; ++i) {
                values[i] = v;
                finished[i] = 1;
            }
            return;
        }
        if (fastRelease_) {
            for (int i = 0; i < count; ++i) {
                value_ *= 0.995f;
                values[i] = clampEnvelopeLevel(value_);
                finished[i] = 0;
            }
        } else {
            auto curveAt = [&](float f) {
                const float g = shape == 14 ? 1.0f - curve_.powerAt(1.0f - f) : 1.0f - curve_.exponentialAt(1.0f - f);
                return level_[s] + difference_ * g;
            };
            const float first = curveAt(fraction_);
            fraction_ += fractionStepPerTick_ * static_cast<float>(count);
            const float second = curveAt(fraction_);
            const float delta = (second - first) / static_cast<float>(count);
            float v = first;
            for (int i = 0; i < count; ++i) {
                v = first + delta * static_cast<float>(i);
                values[i] = clampEnvelopeLevel(v);
                finished[i] = 0;
            }
            value_ = v;
        }
        releaseRemaining_ -= static_cast<float>(count) * step;
        if (releaseRemaining_ < 0.0f) {
            value_ = level_[n];
            finished_ = 1;
            finished[count - 1] = 1;
        }
        return;
    }

    // Held at the sustain point (or a release rendered with mode 0: the level it began from).
    if (mode == 0 && s == n - 1) {
        const float v = level_[n - 1];
        for (int i = 0; i < count; ++i) {
            values[i] = clampEnvelopeLevel(v);
            finished[i] = 0;
        }
        value_ = v;
        if (held)
            *held = 1;
        return;
    }

    // Well inside a segment (10 samples to spare on both sides) and with no
    // restart step still settling: lines instead of ticks.
    if (!releasing_ && mode == 0 && startSmoother_.pending == 0 &&
        position_ > static_cast<float>(start_[s] + 10) &&
        position_ + static_cast<float>(count) * step < static_cast<float>(start_[s + 1] - 10)) {
        if (shape == 0) {
            // Accumulated as the ticks do, so the values match theirs exactly.
            float v = value_;
            float position = position_;
            for (int i = 0; i < count; ++i) {
                v += increment_;
                position += step;
                values[i] = clampEnvelopeLevel(v);
                finished[i] = 0;
            }
            value_ = v;
            position_ = position;
            savedIncrement_ = increment_;
            savedCurveStep_ = curveStep_;
            return;
        }
        // The line needs a first and a last sample apart: 3 samples or more.
        if ((shape == 14 || shape == 18) && count >= 3) {
            int running;
            float first;
            float last;
            tick(0, first, running);
            position_ += static_cast<float>(count - 2) * step;
            fraction_ += static_cast<float>(count - 2) * fractionStepPerTick_;
            tick(0, last, running);
            const float delta = (last - first) / static_cast<float>(count - 2);
            values[0] = first;
            finished[0] = 0;
            for (int i = 1; i <= count - 2; ++i) {
                values[i] = first + delta * static_cast<float>(i);
                finished[i] = 0;
            }
            values[count - 2] = last;
            values[count - 1] = last;
            finished[count - 1] = 0;
            return;
        }
    }

    for (int i = 0; i < count; ++i) {
        int running;
        int wrapped = 0;
        finished[i] = tick(mode, values[i], running, &wrapped) ? 1 : 0;
        if (wrapped) {
            if (loopFlag)
                *loopFlag = 1;
            loopWrapSample_ = i;
            reportedWrapIndex_ = i + 1;
            if (wrapIndex)
                *wrapIndex = i + 1;
        }
    }
}

void EnvelopeGenerator::update(BreakpointEnvelope& envelope) {
    if (loopStart_ < 0)
        return;
    const int newCount = envelope.count();
    if (newCount < 3)
        return;
    const int oldCount = n_;
    const bool takeFirstLevel = segment_ == 0 && std::fabs(level_[0] - level_[oldCount - 1]) >= 0.001f;
    const bool loopMoved =
        std::fabs(envelope_.getTime(oldCount - 1) - envelope.getTime(newCount - 1)) >= 0.001f;
    const float oldPosition = position_;
    fillSegments(envelope, !takeFirstLevel);
    const int n = n_;
    loopStart_ = std::min(loopStart_, n - 2);
    loopEnd_ = std::min(std::max(loopEnd_, loopStart_ + 1), n - 1);
    loopSegmentLength_ = start_[loopStart_ + 1] - start_[loopStart_];
    if (segment_ > n - 1)
        segment_ = n - 1;
    if (releasing_) {
        beginFastRelease();
        segment_ = n - 2;
        position_ = static_cast<float>(start_[n - 1] - 1);
    } else if (loopMoved) {
        value_ = level_[segment_];
        segment_ = n - 2;
        position_ = static_cast<float>(start_[n - 1] - 1);
    }
    fractionStep_ = speed_ / static_cast<float>(std::max(1, start_[1] - start_[0]));
    fractionStepPerTick_ = fractionStep_;
    fraction_ = 0.0f;
    setUpCurve(segment_, envelope_);
    envelope_.copyFrom(envelope);
    setUpSegmentShape(segment_);
    if (!releasing_ && !loopMoved)
        seek(static_cast<float>(static_cast<int>(oldPosition)), false);
}
