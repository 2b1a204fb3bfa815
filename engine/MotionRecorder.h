#pragma once
// The recorder of the Vorl controller's movement: the angle and radius values
// over song position, kept as lists that a finished recording turns into two
// modulation envelopes.
//
// Arming runs where the record switch is set; recording, the finish check and
// the closing of a free path run on the audio thread. The lists hold
// kListCapacity entries from construction and are only written in place, so
// nothing here allocates after construction.
#include "FloatArray.h"
#include "IntArray.h"

#include <atomic>
#include <cstdint>

class MotionRecorder {
public:
    enum State : int32_t { kIdle = 0, kArmed = 1, kStarted = 2, kRecording = 3, kFinished = 4 };
    static constexpr int kUnarmedParameter = -100;
    static constexpr int kListCapacity = 1024;
    static constexpr int kLastIndex = kListCapacity - 1;
    static constexpr int kAngleParameter = 2536;
    static constexpr int kRadiusParameter = 2537;
    // Closing entries at or past this index make the closing rough.
    static constexpr int kRoughClosingIndex = 714;

    MotionRecorder();

    // Armed for a free recording (mode 0) or one of mode loop lengths; the
    // lists are emptied.
    void arm(int recordingMode);
    // Stopped: whatever was recorded so far is dropped and nothing more is.
    void stop() { state = kIdle; }
    // A new value v of parameter u at song position r (beats): 0 not
    // recorded, 1 before the start, 2 recorded, 3 the recording finished.
    int recordValue(int u, float r, float v);
    // 1 when the recording finishes at position x (it is then finished).
    int checkFinished(float x);
    // The finished recording: both lists, their common length and the step;
    // a free path is closed back to its start first. 0 when none is finished.
    int finishRecording(const float*& x, const float*& y, int& count, float& stepOut);
    // Entries recorded so far (both axes).
    int recordedLength() const { return length; }

    int32_t mode = 0;            // 0 free, n > 0 a recording of n loop lengths
    float lastPosition = 0.0f;   // beats
    float startPosition = 0.0f;  // beats
    int32_t xParameter = kUnarmedParameter;
    int32_t yParameter = kUnarmedParameter;
    // Written on the audio thread and where the switch is set, read by the
    // main thread's report of the recorder to the page.
    std::atomic<int32_t> state{kIdle};
    int32_t lastXIndex = -1;
    int32_t lastYIndex = -1;
    float step = 0.0f;           // beats per entry
    float loopLength = 0.0f;     // beats
    FloatArray xValues;
    FloatArray yValues;
    IntArray entries;
    int32_t busy = 0;
    // The length of the finished lists, and whether the free path's closing
    // had to be smoothed.
    int32_t length = 0;
    int32_t roughClosing = 0;
    int32_t closed = 0;

private:
    void clearLists();
    // Writes v at every index after *last up to index (kept within the
    // lists), and makes index the axis's last.
    void fillAxis(float* values, int32_t& last, int index, float v);
    void closeFreePath();
};
