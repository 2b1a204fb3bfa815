/*
 * Samples a two-axis movement against song position into fixed-length lists and completes it as a
 * loop. arm resets everything; recordValue then turns each position into a list index and fills
 * that axis up to it, asking checkFinished first whether the recording is over. Once the state is
 * finished, finishRecording closes a free path if needed and hands out the lists. The axes keep
 * separate last indices because their values arrive in separate calls.
 */
#include "MotionRecorder.h"

#include <cmath>

namespace {

constexpr float kJumpMargin = 0.0001f;
constexpr float kReturnTolerance = 0.05f;

float wrapTurn(float a)
{
    // Subtracting the floor also handles negatives: -0.25 becomes 0.75. A tiny negative can round
    // up to exactly 1.0, which the next line turns into 0.
    a -= std::floor(a);
    return a >= 1.0f ? 0.0f : a;
}

// The difference b - a taken the shorter way around the circle.
float shorterTurn(float d)
{
    // Going from 0.95 to 0.05 gives -0.9, which becomes a forward step of 0.1.
    if (d > 0.5f)
        return d - 1.0f;
    if (d < -0.5f)
        return d + 1.0f;
    return d;
}

} // namespace

MotionRecorder::MotionRecorder()
{
    // The lists hold their full length from now on; recording only writes.
    for (int i = 0; i < kListCapacity; ++i) {
        xValues.add(0.0f);
        yValues.add(0.0f);
        entries.add(0);
    }
}

void MotionRecorder::clearLists()
{
    float* x = xValues.itemPtr(0);
    float* y = yValues.itemPtr(0);
    int* e = entries.itemPtr(0);
    for (int i = 0; i < kListCapacity; ++i) {
        x[i] = 0.0f;
        y[i] = 0.0f;
        e[i] = 0;
    }
    length = 0;
    roughClosing = 0;
    closed = 0;
}

void MotionRecorder::arm(int recordingMode)
{
    state = kArmed;
    mode = recordingMode;
    xParameter = kAngleParameter;
    yParameter = kRadiusParameter;
    // At 0.125 beats per entry a four-beat loop takes 32 entries, and the full list spans 128
    // beats.
    step = 0.125f;
    loopLength = 4.0f;
    lastXIndex = lastYIndex = -1;
    clearLists();
}

void MotionRecorder::fillAxis(float* values, int32_t& last, int index, float v)
{
    const int end = index < kLastIndex ? index : kLastIndex;
    // A jump from index 4 to 7 writes v at 5, 6 and 7. An index already reached writes nothing, so
    // the first value in a step stays.
    for (int i = last + 1; i <= end; ++i)
        values[i] = v;
    if (end > last)
        last = end;
}

int MotionRecorder::recordValue(int u, float r, float v)
{
    if (u != xParameter && u != yParameter)
        return 0;
    if (state == kArmed) {
        // A free recording starts at once; otherwise the start is a later loop boundary. With a
        // loop of 4, r = 5.5 gives 2 * 4 = 8.
        startPosition = mode == 0 ? r : static_cast<float>(static_cast<int>((loopLength + r) / loopLength)) * loopLength;
        // Placed just below r so that the backward-jump test does not fire on this first value.
        lastPosition = r - kJumpMargin;
        lastXIndex = lastYIndex = -1;
        clearLists();
        state = kStarted;
    }
    if (state != kStarted && state != kRecording)
        return 0;
    // A song position that moves backwards is treated as just past one loop from the start, which
    // ends a one-loop recording.
    if (r < lastPosition)
        r = loopLength + startPosition + kJumpMargin;
    lastPosition = r;
    if (r < startPosition)
        return 1;
    if (checkFinished(r))
        return 3;
    const int index = static_cast<int>((r - startPosition) / step);
    if (u == xParameter)
        fillAxis(xValues.itemPtr(0), lastXIndex, index, v);
    else
        fillAxis(yValues.itemPtr(0), lastYIndex, index, v);
    state = kRecording;
    return 2;
}

int MotionRecorder::checkFinished(float x)
{
    if (busy)
        return 0;
    if (state != kStarted && state != kRecording)
        return 0;
    busy = 1;
    if (x < lastPosition)
        x = loopLength + startPosition + kJumpMargin;
    int finished = 0;
    const float* xv = xValues.itemPtr(0);
    const float* yv = yValues.itemPtr(0);
    if (mode > 0) {
        if (x > startPosition + static_cast<float>(mode) * loopLength) {
            // One loop gives 4 / 0.125 - 0.5 = 31.5, cut to 31, so the list is 32 entries long.
            int end = static_cast<int>(static_cast<float>(mode) * loopLength / step - 0.5f);
            if (end > kLastIndex)
                end = kLastIndex;
            // An axis that stopped moving early holds its last value to the end; one that got no
            // value is filled with 0.
            const float lastX = lastXIndex >= 0 ? xv[lastXIndex] : 0.0f;
            const float lastY = lastYIndex >= 0 ? yv[lastYIndex] : 0.0f;
            fillAxis(xValues.itemPtr(0), lastXIndex, end, lastX);
            fillAxis(yValues.itemPtr(0), lastYIndex, end, lastY);
            length = end + 1;
            finished = 1;
        }
    } else {
        const float elapsed = x - startPosition;
        if (elapsed > 1.0f && lastXIndex > 0 && lastXIndex == lastYIndex) {
            const bool returned = std::fabs(xv[lastXIndex] - xv[0]) <= kReturnTolerance &&
                                  std::fabs(yv[lastYIndex] - yv[0]) <= kReturnTolerance;
            // With a step of 0.125 the limit is 3 beats, after which the path finishes wherever it
            // is. Between 1 and 3 beats both axes must be back near their first values.
            if (elapsed > 0.375f / step || returned) {
                length = lastXIndex + 1;
                finished = 1;
            }
        }
    }
    // A stop from the parameter side wins over a finish found at the same time.
    if (finished) {
        // The state may be either of two running values, so both are tried. A failed exchange
        // overwrites was, hence the new assignment. If stop() has set it idle, both fail and no
        // finish is reported.
        int32_t was = kRecording;
        if (!state.compare_exchange_strong(was, kFinished)) {
            was = kStarted;
            if (!state.compare_exchange_strong(was, kFinished))
                finished = 0;
        }
    }
    busy = 0;
    return finished;
}

// Extends the path by repeating its last step until both axes are near entry 0 or the list is
// full. It reads the last two entries, so at least two must exist.
void MotionRecorder::closeFreePath()
{
    float* xv = xValues.itemPtr(0);
    float* yv = yValues.itemPtr(0);
    const int last = length - 1;
    float angleStep = shorterTurn(xv[last] - xv[last - 1]);
    float radiusStep = yv[last] - yv[last - 1];
    // A radius moving away from where the path started turns back towards it.
    if ((yv[0] - yv[last]) * radiusStep < 0.0f)
        radiusStep = -radiusStep;
    // Half a step on either side keeps a moving axis from stepping over its start; the 0.001 floor
    // serves an axis that stands still.
    float angleTolerance = std::fmax(0.001f, std::fabs(angleStep / 2.0f));
    float radiusTolerance = std::fmax(0.001f, std::fabs(radiusStep / 2.0f));
    int i = last;
    bool met = false;
    while (i < kLastIndex && !met) {
        float radius = yv[i] + radiusStep;
        // The radius bounces off its limits: 1.03 becomes 0.97 and later steps go downwards.
        if (radius > 1.0f) {
            radius = 2.0f - radius;
            radiusStep = -radiusStep;
        } else if (radius < 0.0f) {
            radius = -radius;
            radiusStep = -radiusStep;
        }
        ++i;
        xv[i] = wrapTurn(xv[i - 1] + angleStep);
        yv[i] = radius;
        // The tolerances double at index 100, 200 and so on, so a path that keeps missing its
        // start becomes easier to close.
        if (i > 90 && i % 100 == 0) {
            angleTolerance *= 2.0f;
            radiusTolerance *= 2.0f;
        }
        met = std::fabs(shorterTurn(xv[i] - xv[0])) <= angleTolerance && std::fabs(yv[i] - yv[0]) <= radiusTolerance;
    }
    length = i + 1;
    roughClosing = i > kRoughClosingIndex || i >= kLastIndex ? 1 : 0;
    if (roughClosing && length > 11) {
        const int from = length - 11;
        const float angle = xv[from];
        const float radius = yv[from];
        const float angleToStart = shorterTurn(xv[0] - angle);
        // Replaces the last ten entries with an even line towards the start. The final one stops
        // at 10/11 of the way, leaving the last step to the loop back to entry 0.
        for (int k = 1; k <= 10; ++k) {
            const float f = static_cast<float>(k) / 11.0f;
            xv[from + k] = wrapTurn(angle + angleToStart * f);
            yv[from + k] = radius + (yv[0] - radius) * f;
        }
    }
}

int MotionRecorder::finishRecording(const float*& x, const float*& y, int& count, float& stepOut)
{
    if (state != kFinished)
        return 0;
    // The closed flag keeps a repeated call from extending the path again. Free paths under 7
    // entries are handed out as recorded.
    if (mode == 0 && length >= 7 && !closed)
        closeFreePath();
    closed = 1;
    // These point into the recorder's own lists, which the next arm() zeroes.
    x = xValues.itemPtr(0);
    y = yValues.itemPtr(0);
    count = length;
    stepOut = step;
    return 1;
}
