/*
 * Plays one slice of audio, one frame per call. start() fixes what the hit depends on (usable
 * length, pan matrix, direction, envelope, read step, roll) and asks the sound component for the
 * random parts. renderInterpolated() then waits out the lead-in, ticks the envelope, reads between
 * two samples or lets tailFrame() fade the last ones out, and hands the result to emit(), which
 * adds it to the component's block. start() has to come first, because rendering works from the
 * state it stored.
 */
#include "SliceVoice.h"

#include "KnobCurves.h"
#include "LoopSlice.h"
#include "SoundComponent.h"

#include <cmath>

namespace {

const float kSemitoneRatios[13] = {1.0f,    1.05946f, 1.12246f, 1.18921f, 1.25992f, 1.33484f, 1.4142f,
                                   1.49831f, 1.5874f, 1.68179f, 1.7818f,  1.88775f, 2.0f};

bool nearOne(float r) { return r > 0.999f && r < 1.001f; }

} // namespace

// Rounds the knob to whole semitones, takes the step within the octave from the table, doubles per
// octave and inverts for downward shifts. Knob 0.75 gives 36 - 24 = 12, so 1.0 is doubled once to
// 2.0; knob 0.25 gives -12 and 0.5.
float semitoneKnobRatio(float knob)
{
    if (knob > 0.499f && knob < 0.501f)
        return 1.0f;
    int n = static_cast<int>(knob * 48.0f + 0.5f) - 24;
    if (n < -24)
        n = -24;
    if (n > 24)
        n = 24;
    int m = n < 0 ? -n : n;
    float ratio = kSemitoneRatios[m % 12];
    for (int octave = m / 12; octave > 0; --octave)
        ratio *= 2.0f;
    return n < 0 ? 1.0f / ratio : ratio;
}

SliceVoice::SliceVoice() : leftRing(BandLimitedStepRing::RaisedCosine), rightRing(BandLimitedStepRing::RaisedCosine),
    envelopeShape(8)
{
}

void SliceVoice::start(const float* leftSamples, const float* rightSamples, int frames, int duration,
                       SoundComponent* soundComponent, float rateRatioValue, float startOffset, float levelValue,
                       int leadInFrames, const SliceVoiceSettings* settings, int holdValue, int reuse)
{
    SliceVoiceSettings defaults;
    defaults.reset();
    const SliceVoiceSettings& s = settings ? *settings : defaults;

    tail = 0;
    leftRing.clear();
    rightRing.clear();
    leadIn = leadInFrames;
    releaseFlag = 0;
    reverse = 0;
    left = leftSamples;
    right = rightSamples ? rightSamples : leftSamples;
    lastLeft = 0.0f;
    lastRight = 0.0f;

    if (frames < 0)
        frames = 0;
    // A gain of 0 still keeps one percent of the slice; 0.5 keeps about 5050 of 10000 frames.
    length = static_cast<int>((s.gain * 0.99f + 0.01f) * static_cast<float>(frames));
    if (length > frames)
        length = frames;
    if (length < 0)
        length = 0;

    component = soundComponent;
    if (component)
        component->markNoteStart(levelValue);
    interpolate = 0;
    level = knobToGain(s.lv);

    float p = 2.0f * s.pn;
    // At pan 0.5 the matrix passes both channels straight through. At 0.25 p is 0.5, so the left
    // output gets all of the left input and half of the right, and the right output keeps the
    // other half.
    panLL = std::fmin(1.0f, 2.0f - p);
    panRR = std::fmin(p, 1.0f);
    panRL = 1.0f - panRR;
    panLR = 1.0f - panLL;

    reverse = component ? component->shouldReverse(s.ch, reuse) : 0;
    // A reversed read begins at reverseStart - 1, so a longer duration would index past the usable
    // slice.
    if (reverse && duration > length)
        duration = length;
    framesLeft = duration;
    reverseStart = duration;

    startIndex = static_cast<int>(startOffset);
    position = startIndex;
    float startSum = s.st + (component ? component->startKnobValue() : 0.0f);
    if (std::fabs(startSum) >= 0.001f) {
        // A negative start would read before the slice.
        float fraction = startSum < 0.0f ? 0.0f : (startSum > 1.0f ? 1.0f : startSum);
        position += static_cast<double>(length) * fraction;
        startIndex = static_cast<int>(position);
    }

    if (component)
        component->fillAmpEnvelope(envelopeShape, levelValue);
    if (s.ak != 0.0f)
        envelopeShape.setLength(0, static_cast<int>(s.ak * static_cast<float>(frames)));
    if (s.dc != 1.0f) {
        envelopeShape.setLength(1, static_cast<int>(s.dc * static_cast<float>(frames)));
        envelopeShape.setLength(2, static_cast<int>(s.dc * static_cast<float>(frames)));
    }
    envelope.initWithLoop(envelopeShape, false, 0);
    totalFrames = duration + envelopeShape.getLength(7);

    increment = 1.0f;
    rateRatio = rateRatioValue;
    if (!nearOne(rateRatioValue)) {
        interpolate = 1;
        increment = rateRatioValue;
    }
    float r = component ? component->pitchRatio(s.ch, reuse) : 1.0f;
    if (s.pt <= 0.499f || s.pt >= 0.501f)
        r *= semitoneKnobRatio(s.pt);
    if (!nearOne(r)) {
        increment *= r;
        interpolate = 1;
    }

    rollOn = 0;
    if (component) {
        // The current values go in because a decision without a roll leaves frames and factor
        // untouched.
        RollDecision roll;
        roll.on = rollOn;
        roll.frames = rollFrames;
        roll.factor = rollFactor;
        roll.level = rollLevel;
        component->rollDecision(&roll, s.ch, reuse);
        rollOn = roll.on;
        rollFrames = roll.frames;
        rollFactor = roll.factor;
        rollLevel = roll.level;
    }
    rollPosition = 0;
    rollLength = rollFrames;
    rollGain = rollOn ? rollLevel : 1.0f;
    hold = holdValue;
}

void SliceVoice::emit(float envelopeValue, float l, float r)
{
    float g = envelopeValue * rollGain * level;
    float outL = g * (panLL * l + panRL * r);
    float outR = g * (panLR * l + panRR * r);
    // A follower's sound is summed into its master's block. The component must not be null here;
    // renderInterpolated() returns before this call without one.
    SoundComponent* target = component->master ? component->master : component;
    target->addFrame(outL, outR);
    target->markInput();
    component->markInput();
}

void SliceVoice::tailFrame(float* l, float* r, int* done)
{
    // Loads the rings once with the fall from the last samples to zero. The tail flag stops later
    // calls from loading them again after they run dry.
    if (leftRing.pending == 0 && !tail) {
        leftRing.addStep(-lastLeft, 0.0f);
        rightRing.addStep(-lastRight, 0.0f);
        tail = 1;
    }
    *l = leftRing.pending > 0 ? leftRing.next() : 0.0f;
    *r = rightRing.pending > 0 ? rightRing.next() : 0.0f;
    if (leftRing.pending == 0 && done)
        *done = 1;
}

int SliceVoice::renderInterpolated(int mode, int* done)
{
    // Nothing is ticked or added during the lead-in, yet framesLeft drops, so the wait counts
    // against the duration.
    if (leadIn > 0) {
        --leadIn;
        --framesLeft;
        return framesLeft;
    }
    if (!component)
        return -1;
    float v = 0.0f;
    int running = 0;
    int finished = envelope.tick(mode, v, running) ? 1 : 0;
    if (done)
        *done = finished;

    int p = static_cast<int>(position);
    float f = static_cast<float>(position - p);
    float l = 0.0f;
    float r = 0.0f;
    // Interpolation also reads the neighbour at p + 1, hence the bound one frame before the end.
    if (left && p < length - 1) {
        if (!reverse) {
            l = left[p] + f * (left[p + 1] - left[p]);
            r = right[p] + f * (right[p + 1] - right[p]);
        } else {
            // Counting back from the last frame of the span (reverseStart - 1).
            int i = reverseStart - 1 - p;
            if (i > 0) {
                l = left[i] + f * (left[i - 1] - left[i]);
                r = right[i] + f * (right[i - 1] - right[i]);
            }
        }
        lastLeft = l;
        lastRight = r;
        position += increment;
        // Passing rollLength jumps back to frame 0 and scales the next pass: with a factor of 0.5,
        // 2000 frames become 1000, then 500. Once the length reaches 0 the restarts stop and the
        // slice plays on.
        if (rollOn && position > rollLength) {
            rollLength = static_cast<int>(static_cast<float>(rollLength) * rollFactor);
            if (rollLength > 0)
                position = 0.0;
        }
    } else {
        int tailDone = 0;
        tailFrame(&l, &r, &tailDone);
        if (done && tailDone)
            *done = 1;
    }
    emit(v, l, r);
    --framesLeft;
    return hold ? 1 : framesLeft;
}
