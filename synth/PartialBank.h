#pragma once
// The interface through which the organ, unison, partial-set and grain
// generators play the partials of a sound source: many detuned copies of the
// source's sound, addressed by index 0..47. Sample voices and layer
// oscillators implement it as a second base. Every call comes from the audio
// thread of the owning voice.
struct AudioBlock;

class PartialBank {
public:
    static constexpr int kPartialCount = 48;

    virtual ~PartialBank() = default;
    // Restarts the partial's sound of a layer at a fraction of its length with a
    // fade type (0 none, 1 short, 2 full fade-in).
    virtual void restartPartial(int partial, int fadeType, int flag, int layer, float fraction) = 0;
    // The partial's position as a fraction 0..1.
    virtual float partialPosition(int partial) = 0;
    virtual void setPartialFrequency(int partial, float hz) = 0;
    // Renders frames of the partial into the block, replacing (add 0) or adding
    // (add 1); 1 when the partial has nothing more to play (always for a sound
    // without an end), else 0.
    virtual int renderPartial(int partial, AudioBlock* block, int frames, int perSampleFlag,
                              const float* perSampleValues, int add, int layer) = 0;
    // The owner's current frequency and sample rate.
    virtual float baseFrequency() = 0;
    virtual float sampleRate() = 0;
};
