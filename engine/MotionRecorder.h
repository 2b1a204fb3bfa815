#pragma once
// The recorder of the Vorl controller's movement: the angle and radius values
// over song position, kept as lists that a finished recording turns into two
// modulation envelopes.
#include "FloatArray.h"
#include "IntArray.h"

#include <cstdint>

class MotionRecorder {
public:
    enum State : int32_t { kIdle = 0, kArmed = 1, kStarted = 2, kRecording = 3, kFinished = 4 };
    static constexpr int kUnarmedParameter = -100;
    // Room the lists keep from construction, so that recording never allocates.
    static constexpr int kListCapacity = 1024;

    MotionRecorder();

    int32_t mode = 0;            // 0 free, n > 0 a recording of n loop lengths
    float lastPosition = 0.0f;   // beats
    float startPosition = 0.0f;  // beats
    int32_t xParameter = kUnarmedParameter;
    int32_t yParameter = kUnarmedParameter;
    int32_t state = kIdle;
    int32_t lastXIndex = -1;
    int32_t lastYIndex = -1;
    float step = 0.0f;           // beats per entry
    float loopLength = 0.0f;     // beats
    FloatArray xValues;
    FloatArray yValues;
    IntArray entries;
    int32_t busy = 0;
};
