#pragma once
// The synthesis modules' oscillator: it plays one of the built-in table sets
// or morphs between up to 16 waveform bundles, with a second read that turns a
// saw into a pulse, a mirrored read that folds the waveform, hard sync with a
// band-limited crossfade, a soft clip on the sine, per-note drift and random
// phase, and a short fade-in. It sounds at half its frequency value: the
// increment is 2048 × frequency / sample rate on a 4096-sample table.
#include "BandLimitedStepRing.h"
#include "SoftClipper.h"
#include "SoundGenerator.h"

#include <cstdint>

struct WaveformBundleList;

class WavetableOscillator : public SoundGenerator {
public:
    static constexpr int kMaxFrames = 128;

    WavetableOscillator();
    ~WavetableOscillator() override;

    void setFrequency(float f) override { setFrequencyEx(0, f); }
    bool isActive() override { return active != 0; }
    void render(float* left, float* right, int count, int useFm, const float* fm, float morph, float shape,
                float sync) override;
    float nextSample() override;
    bool fillsEveryFrame() const override { return true; }
    virtual void start(int kind, const WaveformBundleList* bundles, int fadeMode, float hz, float rate,
                       float startPhase, float drift, float glideAmount);
    virtual float nextPulseSample(float width);
    virtual void setFrequencyEx(int keepTable, float x);

    void init(float hz, float rate);
    // The kernel behind render: count frames into left (copied to right); 1
    // when the read position wrapped in the block.
    int renderCore(float* left, float* right, int count, int useFm, const float* fm, float shapeStart,
                   float shapeEnd, float syncAmount, float morphValue, float increment, float& phase,
                   BandLimitedStepRing& ring);
    // Renders `samples` frames holding `cycles` cycles of a waveform into out. 1.
    static int renderPreview(float cycles, int samples, float* out, int kind, const WaveformBundleList* bundles,
                             float morph, float shape, float sync);

    struct Smoother {
        float target = 0.0f;
        float step = 0.0f; // signed
        float current = 0.0f;
        float stepSize = 0.001f;
        float divisor = 1.0f;
        int32_t divide = 0;
    };

    int32_t kind = 0;
    int32_t silent = 0;
    int32_t active = 0;
    int32_t tableNumber = 0;
    const float* table = nullptr;
    // The last table looked up by frequency: a held note asks for the same
    // one every block, and the frequency index is a cache miss a voice.
    int32_t lookedUpKind = -1;
    int32_t lookedUpFrequency = -1;
    int32_t lookedUpNumber = -1;
    const float* lookedUpTable = nullptr;
    const WaveformBundleList* bundles = nullptr;
    const float* morphTables[16] = {};
    int32_t morphCount = 0;
    float phase = 0.0f;
    float oldPhase = 0.0f;
    float masterPhase = 0.0f;
    float increment = 0.0f;
    float incrementFactor = 2048.0f / 44100.0f;
    Smoother morphSmoother;
    float previousShape = 0.0f;
    int32_t shapeValid = 0;
    int32_t firstBlock = 0;
    float glide = 0.05f;
    int32_t fadeCount = 0;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    float knee[5] = {};
    BandLimitedStepRing stepRing;
    float driftFrequency = 440.0f;
    SoftClipper outputClipper;
    float outputStage[6] = {4.999999f, 1.0f, 0.9f, -0.9f, 1.0f, 1.1f};

private:
    void softClipSine(float* left, int count, float shapeStart, float shapeEnd);
};
