#pragma once
// What the retro flanger and the retro phaser share: the raised-cosine LFO
// table, the 23 tempo note values, the LFO phase step, the output level law,
// the two-pole tone filter, the "DIRTY" curve, the equal-power mix, the
// settings both DSPs take from any thread, and the unit frame that turns
// their parameter tables into texts and DSP settings.
//
// Threads: parameters may be set from the engine's threads or the editor (the
// rack's display probe sets and restores values) while the audio thread
// processes. Every setting is one atomic holding the clamped value last
// given; the audio thread takes them all at the start of each processing call
// into plain working values, and queries derive their answers from the
// atomics, so a text never waits for the audio thread.
#include "RackUnit.h"

#include <atomic>
#include <cstdint>

constexpr int kRetroLfoTableSize = 8192;
constexpr int kRetroNoteValueCount = 23;

// Entry n is (1 - cos(2 pi n / 8192)) / 2; built once per process.
const float* retroLfoTable();
// The note value a Rate knob selects under sync: int(rate x 22) in single
// precision, held to 0..22.
int retroNoteValueIndex(float rate);
// LFO cycles per quarter-note beat of note value n ("16x" one cycle per 64
// beats ... "1/16 T" six per beat): the single-precision nearest of each
// fraction, kept in double. n is held to 0..22.
double retroCyclesPerBeat(int n);
const char* retroNoteValueText(int n);
// The free LFO rate of a Rate knob: 8.8 v^2 Hz at every sample rate.
float retroFreeRateHz(float rate);
// The flanger's delay scale c = 0.99 v^2 + 0.01 (the longest delay is 50 c ms).
float retroDelayScale(float delay);
// Output gain of the Level knob: 2 v up to 0.5, then 1 + (v - 0.5) 24 v^2 (13 at 1).
float retroLevelGain(float level);
// The "DIRTY" soft saturation 2 x / (|x| + 1).
inline float retroSaturate(float x) { return 2.0f * x / ((x < 0.0f ? -x : x) + 1.0f); }

// The tone filter: two cascaded one-pole low-passes with w = tone x 0.49 + 0.5
// (0.99 nearly transparent, 0.5 the darkest). bias is added to the input (the
// phaser keeps its states off the denormal range with 1e-24).
struct RetroToneFilter {
    float s1 = 0.0f, s2 = 0.0f;
    float run(float x, float w, float bias = 0.0f)
    {
        s1 = s1 + w * (x + bias - s1);
        s2 = s2 + w * (s1 - s2);
        return s2;
    }
    void clear() { s1 = s2 = 0.0f; }
};

// Indices of RetroSettings::values.
enum RetroSetting {
    kRetroMix,
    kRetroSync,
    kRetroRate,
    kRetroDepth,
    kRetroFeedback,
    kRetroInvert,
    kRetroWidth,
    kRetroProcessing,
    kRetroTone,
    kRetroToneOnWet,
    kRetroDelay,   // the flanger's delay knob
    kRetroManual,  // the phaser's sweep range
    kRetroStages,  // the phaser's stage fraction
    kRetroSettingCount
};

// The settings of a retro DSP, each the value last given clamped to 0..1,
// with the answers a DSP derives from them.
struct RetroSettings {
    RetroSettings();

    void set(int setting, float value);
    float get(int setting) const { return values[setting].load(std::memory_order_relaxed); }
    bool synced() const { return get(kRetroSync) >= 0.5f; }
    // scale x feedback, negated while the polarity is inverted.
    float feedback(float scale) const;
    // The raw Rate when synced, else the free rate in Hz.
    float rateAnswer() const;
    // What a DSP answers for a setting (see RetroDsp::getParameter).
    float answer(int setting, float feedbackScale) const;

    std::atomic<float> values[kRetroSettingCount];
    std::atomic<int64_t> sampleRate{44100};
};

// The working values of the sample loop: written by the audio thread at the
// start of each call, read by it alone.
struct RetroWorking {
    float dryGain = 1.0f, wetGain = 0.0f;
    float feedback = 0.0f, depth = 0.0f, width = 0.0f, processing = 0.0f, toneW = 0.5f;
    bool toneOnWetOnly = false, dirty = false;
    double increment = 0.0;  // LFO cycles per sample
    double sampleRate = 44100.0;
    double phase[2] = {0.0, 0.0};
    RetroToneFilter tone[2];

    // Takes the settings; beatsPerSecond is the tempo the unit last passed.
    void take(const RetroSettings& settings, float feedbackScale, float beatsPerSecond);
    // Advances the channel's phase by the increment (a phase of 1 or more
    // restarts at 0) and answers (1 - depth) / 2 + table x depth.
    float nextLfo(int channel);
};

// How a retro unit parameter drives its DSP.
enum class RetroRole : uint8_t {
    Mix, Rate, Depth, Sync, Delay, Manual, Stage, Feedback, Polarity, Level, Processing, Tone, ToneFx, Width
};

struct RetroParameter {
    const char* name;
    RetroRole role;
    int setting;  // the RetroSettings index it drives; -1 for Level
    const char* label;
};

// The DSP side the unit frame drives: its parameters are numbered by the
// DSP's own table of settings.
class RetroDsp {
public:
    // settingOfIndex: the RetroSettings index of each DSP parameter; feedback
    // scale: the largest feedback; a rate of 0 gives 44100 Hz.
    RetroDsp(const int* settingOfIndex, int parameterCount, float feedbackScale, int64_t sampleRate);
    virtual ~RetroDsp() = default;

    // The value clamped to 0..1 into the parameter's setting; other indices change nothing.
    void setParameter(int index, float value);
    // The setting's answer: switches as 0 or 1, the rate as the raw value when
    // synced else in Hz, the feedback signed and scaled, the delay as c / 2;
    // 0 for other indices.
    float getParameter(int index) const;
    void setSetting(int setting, float value) { settings.set(setting, value); }
    void setSampleRate(float rate);
    void setTempo(float beatsPerSecond) { beatsPerSecond_ = beatsPerSecond; }

    virtual void reset() = 0;
    // Audio thread: takes the settings at the start of a call.
    virtual void beginBlock() = 0;
    // One sample of a channel; left first, then right of the same frame.
    // scratch[0] is the left output slot, scratch[1] the right one.
    virtual void processSample(int channel, float* output, float* scratch, float input) = 0;

    // Audio-side state, for inspection.
    const RetroWorking& working() const { return w_; }
    RetroWorking& working() { return w_; }

    RetroSettings settings;

protected:
    // The working values from the settings.
    void takeSettings() { w_.take(settings, feedbackScale_, beatsPerSecond_); }

    RetroWorking w_;

private:
    const int* settingOfIndex_;
    int parameterCount_;
    float feedbackScale_;
    float beatsPerSecond_ = 2.0f;
};

// The unit frame of both retro units: stored values by role, the level law,
// Sync re-sending the Rate and the polarity re-sending the Feedback, the
// choice parameters held in the host's encoding, and every text.
class RetroUnit : public RackUnit {
public:
    void setSampleRate(float rate) override;
    void reset() override;
    void getParameterName(int index, char* text) override;
    void getParameterLabel(int index, char* text) override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;
    bool getProductString(char* text) override;

    // The output gain the Level knob gives now.
    float levelGain() const;

protected:
    RetroUnit(int type, const RetroParameter* table, const char* product);
    // The DSP is a member of the derived unit; attach it before finishConstruction.
    void attach(RetroDsp* dsp) { dsp_ = dsp; }

    void applyParameter(int index, float value) override;
    void displayText(int index, char* text) override;
    float readParameter(int index) override;

private:
    int indexOf(RetroRole role) const;

    const RetroParameter* table_;
    const char* product_;
    RetroDsp* dsp_ = nullptr;
};
