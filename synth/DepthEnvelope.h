#pragma once
// A layer's envelope with a bipolar depth knob: 0.5 means no effect, above
// the envelope acts with growing depth, below the inverted envelope does.
// Block values are mapped additively (0 at the centre), single ticks as a
// gain (1 at the centre).
#include "EnvelopeGenerator.h"

class StoredEnvelope;

class DepthEnvelope : public EnvelopeGenerator {
public:
    DepthEnvelope();
    virtual ~DepthEnvelope() = default;

    // Plays `envelope` with a scaled seek, depth 1 and the speed knob at 0.5.
    void init(StoredEnvelope& envelope, bool loop, int ownerValue, float seekPosition, float sampleRate,
              float tempo, bool hold, int startDelay);
    void update(StoredEnvelope& envelope);
    void setDepth(float depth);
    float depth() const { return depth_; }

    bool advanceBlock(int mode, float& value, int& running, int count, int* loopFlag = nullptr) override;
    bool next(int mode, float& value, int& running, int* loopFlag = nullptr) override;
    // The raw envelope values, without the depth mapping.
    void renderBlock(int count, int mode, float* values, int* finished, int* loopFlag = nullptr);

    // 0 at the centre, the envelope (or its inversion) scaled by the distance from it.
    static float additiveMapping(float value, float depth);
    // 1 at the centre, the envelope at depth 1, 1 minus the envelope at depth 0.
    static float gainMapping(float value, float depth);

private:
    float depth_ = 1.0f;
};
