#pragma once
// "Formant Filter" (effect type 15): vowel formants imposed on a stereo
// signal. Per channel five two-pole resonators, each run twice (a fourth-order
// band-pass), are summed in parallel; their frequencies and bandwidths come
// from eight tables that interpolate five vowel shapes along the Vowel knob,
// and HeadSize scales the first three formants (the length of the vocal
// tract). Two sine LFOs sweep head size and vowel, free or tempo-synced. Blend
// adds back the dry signal below the first and above the third formant
// (a low-pass and a high-pass crossover), Mix cross-fades wet against dry with
// a ramp of 0.001 per frame, Level scales the result and a soft clipper set by
// Resonance bounds it. A tiny 64-bit noise dither keeps the resonators alive.
//
// The dual filter kernel of the DSP library embeds this unit as its formant
// type (registerKernelFormantFilter).
//
// Threads: parameters may be set from any thread while the audio thread
// processes. Every value is one atomic; the LFO settings, a new sample rate, a
// reset and a new clipper setting are taken by the audio thread at the start
// of its next call. Coefficients are designed once per call (once per chunk of
// kChunk frames for longer calls); nothing allocates after construction.
#include "Lfo.h"
#include "MixRamp.h"
#include "RackUnit.h"
#include "SaturatingSection.h"

#include <atomic>
#include <cstdint>

constexpr int kVowelTableSize = 128;

// A program's six stored values in the unit's own order, and its name.
struct FormantProgram {
    float mix;
    float vowel;
    float blendAmount;   // already curved: 2^(2^v - 1) - 1
    float level;
    float headSize;
    float damping;       // 1 - Resonance
    char name[24];
};

// A uniform Catmull-Rom spline through five points (the first and last
// repeated at the ends) in four segments of 32 steps: entry 32 s + i is
// segment s at t = i / 32, computed in single precision. Entry 0 is p[0];
// entry 127 lies 31/32 of the way from p[3] to p[4], which is never reached.
void fillVowelSplineTable(const float points[5], float table[kVowelTableSize]);

// A second-order Butterworth section: direct form I in double precision,
// its histories kept as floats.
struct CrossoverBiquad {
    double tanValue = 0.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    void designLowpass(double hz, double rate);
    void designHighpass(double hz, double rate);
    // out may be in.
    void run(const float* in, float* out, int n);
    void clear() { x1 = x2 = y1 = y2 = 0.0f; }
    // Another section's coefficients; the histories stay.
    void takeDesign(const CrossoverBiquad& other);
    // Clears a history that is no longer finite.
    void sanitise();
};

// One formant's two-pole resonator: y = x g r sin(theta) + 2 r cos(theta) y1
// - r^2 y2 with r = exp(-bandwidth / rate) and theta = 2 pi frequency / rate.
struct FormantResonator {
    float gain = 0.025f;
    float frequency = 280.0f;
    float bandwidth = 60.0f;
    double rSquared = 0.0;
    double twoRCos = 0.0;
    double gainRSin = 0.0;
    double rSin = 0.0;
    int32_t sampleRate = 44100;

    void design(float hz, float width, float g, int32_t rate);
    // One pass over n samples from in to out (out may be in) with the state
    // pair {y1, y2}.
    void run(const float* in, float* out, int n, double state[2]) const;
};

class FormantFilter : public RackUnit {
public:
    static constexpr int kPrograms = 32;
    static constexpr int kParameters = 14;
    static constexpr int kFormants = 5;
    // The longest piece of a call processed with one design.
    static constexpr int kChunk = 1024;
    // The narrowest formant bandwidth in Hz: at Resonance 1 the tables give 0,
    // which would leave the resonators undamped.
    static constexpr float kMinBandwidth = 1.0f;

    enum Parameter {
        kMix, kHeadSize, kVowel, kResonance, kBlend, kLevel, kUnused6, kUnused7,
        kHeadRate, kHeadDepth, kHeadSync, kVowelRate, kVowelDepth, kVowelSync
    };
    // The tables of fillVowelSplineTable: F1, F2, F3, then B1 .. B5.
    enum Table { kF1, kF2, kF3, kB1, kB2, kB3, kB4, kB5, kTableCount };

    FormantFilter();

    // Stored for the next call: the crossover, resonators and LFOs take it there.
    void setSampleRate(float rate) override;
    // Clears the crossover histories and the resonator states at the start of
    // the next call; LFOs, noise, mix ramp and clippers keep their state.
    void reset() override;
    void getParameterName(int index, char* text) override;
    void getParameterLabel(int index, char* text) override;
    // Copies the program's six stored values as they are (the blend amount
    // is not curved again, the clippers are not changed) and sets the six
    // modulation values to 0. An index outside the programs changes nothing.
    void setProgram(int index) override;
    void processSamples(float* const* inputs, float* const* outputs, int64_t frames, int replace) override;

    // The output soft clipper of a Resonance value v: ceiling h = (1 - v) / 2
    // + 1 over a threshold of 1 (kept 0.001 below h), the knee meeting h
    // with zero slope at kneeEnd; samples above -1 and below the threshold
    // pass. Only the limiter of the section is used.
    static void setClipper(SaturatingSection& clipper, float resonance);

    // The blend amount of a Blend value, and the value whose amount is a.
    static float blendCurve(float v);
    static float blendValueOf(float amount);
    // The five control points of each table.
    static const float kControlPoints[kTableCount][5];

    FormantProgram formantProgram(int index) const;
    const float* vowelTable(int table) const { return tables_[table]; }
    // The eight tables, the same for every unit: built by the first unit of
    // the process and shared by all (a kernel holds many units).
    using VowelTables = float[kTableCount][kVowelTableSize];
    static const VowelTables& sharedVowelTables();
    float blendAmount() const { return blendAmount_.load(std::memory_order_relaxed); }

    // Audio-side state, for inspection after a call.
    float formantFrequency(int k) const { return resonators_[k].frequency; }
    float formantBandwidth(int k) const { return resonators_[k].bandwidth; }
    const FormantResonator& resonator(int k) const { return resonators_[k]; }
    const CrossoverBiquad& lowpass() const { return crossover_[0]; }
    const CrossoverBiquad& highpass() const { return crossover_[2]; }
    const SaturatingSection& clipper(int channel) const { return clippers_[channel]; }
    const MixRamp& mixRamp() const { return mixRamp_; }
    const Lfo& headLfo() const { return headLfo_; }
    const Lfo& vowelLfo() const { return vowelLfo_; }
    // The head size and vowel position of the last call (LFOs applied).
    float lastHeadSize() const { return lastHead_; }
    float lastVowel() const { return lastVowel_; }
    int lastTableIndex() const { return lastIndex_; }
    // The noise state: any value serves; tests pin it.
    void setNoiseState(uint64_t state) { noiseState_ = state; }
    static constexpr float kNoiseScale = 3.404394872173781e-26f;

protected:
    void applyParameter(int index, float value) override;
    bool acceptsValue(int index, float) const override { return index != kUnused6 && index != kUnused7; }
    // The current program keeps the stored forms of places 0..5 only.
    float programEntry(int index, float value) override;
    void displayText(int index, char* text) override;

private:
    void takeSettings();
    void clearStates();
    void renderChunk(const float* const* inputs, float* const* outputs, bool right, int n, int replace);
    void configureHeadLfo();
    void configureVowelLfo();

    const VowelTables& tables_;

    // Stored forms the DSP reads (the fields hold what reading answers).
    std::atomic<float> blendAmount_{0.2f};
    std::atomic<float> damping_{0.3f};
    // The Blend value that reads back after the last program, and its amount.
    std::atomic<float> programBlendValue_{-1.0f}, programBlendAmount_{0.2f};
    std::atomic<float> rate_{44100.0f};
    // The Resonance last set (not by a program); the clippers follow it.
    std::atomic<float> clipperResonance_{0.6f};
    std::atomic<uint32_t> clipperVersion_{0};
    // LFO settings waiting for the audio thread: offset, amplitude, rate in Hz.
    std::atomic<float> headLfoRate_{0.0f}, vowelLfoRate_{0.0f};
    std::atomic<bool> headLfoPending_{false}, vowelLfoPending_{false};
    std::atomic<bool> resetPending_{false};

    // Audio thread alone from here.
    float appliedRate_ = 0.0f;
    uint32_t appliedClipperVersion_ = 0;
    CrossoverBiquad crossover_[4];  // low-pass left, right; high-pass left, right
    FormantResonator resonators_[kFormants];
    double states_[20][2] = {};
    MixRamp mixRamp_;
    SaturatingSection clippers_[2];
    uint64_t noiseState_ = 0;
    float lastNoise_ = 0.0f;
    Lfo headLfo_, vowelLfo_;
    float lastHead_ = 0.5f, lastVowel_ = 0.5f;
    int lastIndex_ = 0;

    // Work buffers: dithered inputs, one resonator scratch, formant sums,
    // crossover low-pass and high-pass outputs. Every call writes the frames
    // it reads, so they are never cleared: a unit that never processes (most
    // of a voice's kernel units) leaves their pages untouched.
    float dry_[2][kChunk];
    float scratch_[kChunk];
    float sum_[2][kChunk];
    float low_[2][kChunk];
    float high_[2][kChunk];
};

// Gives the dual filter kernel of the DSP library its formant filters (called
// by registerModelUnits).
void registerKernelFormantFilter();
