#pragma once
// SpigotReader: one voice's resampling reader on a SampleFileSpigot. It keeps
// a fractional position and renders blocks of at most 128 frames with
// four-point Catmull-Rom interpolation, wrapping into loops, moving backward
// through mirrored data, fading in after a start offset and ramping its gains.
//
// Used on the audio thread: nothing here allocates, waits or reads files.
// Missing data (the end of the sample or an underrun) renders silence and
// answers 1.
//
// A reader is never freed while its tap still lists it: the destructor (off
// the audio thread) retries the detach until the tap lets it go, and the audio
// thread hands readers it wants gone to deleteFromAudioThread, whose list
// collectDeferredDeletes empties later on another thread.
#include "GainRamp.h"

#include <atomic>
#include <cstdint>

class SampleFileSpigot;

class SpigotReader {
public:
    static const int kBlockFrames = 128;

    SpigotReader();
    virtual ~SpigotReader();

    SpigotReader(const SpigotReader&) = delete;
    SpigotReader& operator=(const SpigotReader&) = delete;

    // 1 attached, 0 not (no tap, tap not ready, or its mutex was held).
    int attach(SampleFileSpigot* tap, int interpolationMode, int reverse, int reserved, float frequency,
               float outputRate);
    // 1 detached (or nothing to detach), 0 the tap was busy: call again later.
    int detach();
    // 0 more to come, 1 finished (silence produced). count is at most 128.
    int render(float* outLeft, float* outRight, int count, int hasPitchArray, const float* pitchArray,
               float gainLeft, float gainRight, int add);
    virtual void resetPosition(int rampType, int ignoreStartLimit, float startFraction);
    virtual float getProgress();

    // Audio thread: detaches when the tap lets it and queues the reader for
    // deletion off the audio thread (no allocation, no wait).
    static void deleteFromAudioThread(SpigotReader* reader);
    // Off the audio thread: deletes every queued reader. Returns how many.
    static int collectDeferredDeletes();

    SampleFileSpigot* getTap() const { return tap.load(std::memory_order_acquire); }
    int isReversed() const { return reverse; }
    double getPosition() const { return position; }
    void setPosition(double value) { position = value; }
    double getSpeed() const { return speed; }
    // Owners retune an attached reader by writing its speed directly.
    void setSpeed(double value) { speed = value; }
    float getRatio() const { return ratio; }
    int32_t getLoopStart() const { return loopStart; }
    int32_t getLoopEnd() const { return loopEnd; }
    int32_t getRampCount() const { return rampCount; }
    float getRampGain() const { return rampGain; }
    float getRampStep() const { return rampStep; }
    int32_t getFrameIndex() const { return frameIndex; }
    int getOwnBufferIndex() const { return ownBufferIndex; }

private:
    friend class SampleFileSpigot;

    int renderGeneral(const float* pitchArray, int n, float* workLeft, float* workRight, bool* stereo,
                      bool* wrapped, int* produced, SampleFileSpigot* tap);
    // The pitch-array block inside the tap's window and before the loop end:
    // the general path's results without its per-frame checks. False (nothing
    // done) when the block reaches an edge.
    bool renderPitchedFast(const float* pitchArray, int n, int32_t index, int32_t available, const float* left,
                           const float* right, float* workLeft, float* workRight, bool unpitched);
    void applyFade(float* workLeft, float* workRight, int n);
    // Drops the tap pointer when it still names `from` (the tap's close).
    void forgetTap(SampleFileSpigot* from);
    void detachBlocking();

protected:
    int32_t ownBufferIndex = kBlockFrames;

private:
    std::atomic<SampleFileSpigot*> tap{nullptr};
    float history[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int32_t interpolationMode = 0;
    int32_t frameIndex = 0;
    double position = 0.0;
    double speed = 1.0;
    float ratio = 1.0f;
    int32_t rampCount = 0;
    float rampGain = 1.0f;
    float rampStep = 0.0f;
    float outputRate = 44100.0f;
    GainRampState gainState;
    int32_t reverse = 0;
    int32_t loopEnd = 0;
    int32_t loopStart = 0;
    SpigotReader* nextDeferred = nullptr;
};

// A reader with a block of its own to render into, for owners that take the
// sound a sample at a time. Kept apart from the plain reader because a voice
// holds hundreds of readers and only a few of them ever need the block: a
// plain reader stays small, so building a voice touches little memory.
class BufferedSpigotReader : public SpigotReader {
public:
    // The block starts silent.
    BufferedSpigotReader();
    // One block from the current position into the own buffers, at speed and
    // gain as they are; answers as render does.
    int renderOwnBuffers();
    const float* ownLeftBuffer() const { return ownLeft; }
    const float* ownRightBuffer() const { return ownRight; }

private:
    float ownLeft[kBlockFrames];
    float ownRight[kBlockFrames];
};
