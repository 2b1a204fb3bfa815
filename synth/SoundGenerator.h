#pragma once
// The base class of every sound source and oscillator a voice plays: sample
// voices, layer and wavetable oscillators, noise sources and the groove player.
// It carries the fields owners and derived classes share (frequency, period,
// sample rate, the attached modulation feeds, the mix settings, the last
// samples) and a generic sample-by-sample render that derived classes replace
// with their block renderers. It is abstract: every source supplies at least
// its single-sample generator.
#include <cstdint>

struct ModSource;

// The value of a modulation feed as sources read it: its base, its global sum
// and the last written per-voice sum, clamped to 0..1.
float modFeedValue(const ModSource* feed);
// The value of a feed for one voice: its base, its global sum and that voice's
// sum (the last written per-voice sum for a voice outside 0..63), clamped to
// 0..1; 0 without a feed.
float modFeedValueForVoice(const ModSource* feed, int voice);

class SoundGenerator {
public:
    SoundGenerator();
    SoundGenerator(const SoundGenerator&) = delete;
    SoundGenerator& operator=(const SoundGenerator&) = delete;

    virtual void stop() {}
    virtual ~SoundGenerator();
    virtual bool isFinished() { return false; }
    virtual bool isSustaining() { return true; }
    // frequency = max(f, 10); period = sample rate / frequency; the control
    // factor follows the control-1 feed when one is attached.
    virtual void setFrequency(float f);
    virtual float getFrequency() { return frequency; }
    virtual bool isActive() { return false; }
    // readSample into the two last-sample fields, copied to the outputs; 1.
    virtual int tickSample(float* outLeft, float* outRight);
    // One value of the single-sample generator into the first last-sample field
    // and both outputs.
    virtual void readSample(float* outLeft, float* outRight);
    // frames ticks into left and right; with perFrameFlag each frame first takes
    // its frequency from perFrame. The three control values are the derived
    // classes' (morph, shape and sync of an oscillator; colour, slope and width
    // of the noise source).
    virtual void render(float* left, float* right, int frames, int perFrameFlag, const float* perFrame,
                        float control0, float control1, float control2);
    // Whether render writes every one of its frames in both buffers, whatever
    // they held; false unless a generator is known to.
    virtual bool fillsEveryFrame() const { return false; }
    virtual void attachControls(ModSource* control1, int mixInteger, ModSource* control0);
    virtual void attachAuxControl(ModSource* control2, int auxInteger);
    // The single-sample generator.
    virtual float nextSample() = 0;

    // The shared fields reset at a note start: settings record and feeds
    // cleared, last samples 0, not gliding, mix value 0.5; frequency, base
    // frequency, sample rate and period from the arguments.
    void resetBaseFields(float hz, float rate);
    // clamp01(control-1 feed) + 0.5 into the control factor when one is attached.
    void updateControlFactor();

    float factors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float* settings = nullptr;
    ModSource* control0 = nullptr;
    ModSource* control1 = nullptr;
    ModSource* control2 = nullptr;
    int32_t mixInteger = 0;
    int32_t auxInteger = 0;
    float mixAmount = 0.0f;
    float mixComplement = 1.0f;
    int32_t mixOn = 0;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    float sampleRate = 44100.0f;
    float baseFrequency = 440.0f;
    float frequency = 440.0f;
    float controlFactor = 1.0f;
    float period = 44100.0f / 440.0f;
    int32_t gliding = 0;
    float mixValue = 0.5f;
    int32_t gate = 0;     // the owner's envelope mode of the block: 0 held, 1 release, 2 fast release
    int32_t released = 0; // written by the owner before each render

protected:
    int32_t frameCounter = 0;
};

// The name the synthesis code uses for the same base.
using SoundSource = SoundGenerator;

// NaN counts as 0.
inline float clamp01(float v) { return v >= 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f; }
