#pragma once
// The voice's holder of one layer envelope: starts it from a stored envelope,
// follows the envelope's source (its own points, an external value source or
// a loop, which plays the points), renders blocks and reports one value per
// block, and forwards the depth, speed and tempo knobs.
#include "DepthEnvelope.h"
#include "LinearGlide.h"

#include <cstdint>

class StoredEnvelope;

class LayerEnvelope {
public:
    enum Mode : int32_t { PlayPoints = 0, ExternalValue = 1, LoopPoints = 2 };

    LayerEnvelope() = default;
    virtual ~LayerEnvelope() = default;

    void start(StoredEnvelope& envelope, bool loop, int ownerValue, float seekPosition, bool hold, float sampleRate,
               float tempo, int startDelay);
    void update(StoredEnvelope& envelope);
    // External mode: one gain-mapped tick per sample; otherwise the raw values.
    void renderBlock(int count, int mode, float* values, int* finished, int* loopFlag = nullptr);
    // A block renderBlock would fill with one held value and no finished
    // sample: true, with that value, and the state moved as renderBlock
    // moves it; false (nothing done) otherwise.
    bool renderHeldBlock(int mode, float& value)
    {
        if (mode_ == ExternalValue || !envelope_.holdsBlock(mode))
            return false;
        value = envelope_.holdBlock();
        return true;
    }
    // One sample reports the gain mapping, a longer block the additive one.
    bool advance(int mode, float& value, int& running, int count, int* loopFlag = nullptr);

    void setDepth(float depth) { envelope_.setDepth(depth); }
    float depth() const { return envelope_.depth(); }
    float speedKnob() const { return envelope_.speedKnob(); }
    // Negative knobs are ignored.
    void setSpeedKnob(float knob);
    void setTempo(float tempo) { envelope_.setTempo(tempo); }
    // External mode: the glide towards its target; otherwise the envelope's value.
    float value();

    int mode() const { return mode_; }
    const DepthEnvelope& envelope() const { return envelope_; }
    DepthEnvelope& envelope() { return envelope_; }

private:
    int32_t mode_ = PlayPoints;
    const void* externalSource_ = nullptr;
    DepthEnvelope envelope_;
    float sampleRate_ = 44100.0f;
    float sampleRateReciprocal_ = 1.0f / 44100.0f;
    LinearGlide glide_;
    int32_t loopFlag_ = 0;
};
