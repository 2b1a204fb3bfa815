#pragma once
// Up to 48 ensemble voices over a partial bank: each voice owns one partial,
// waits a random time, restarts its partial at a chosen position, sets its
// pitch (random scatter and occasional interval jumps that glide), fades it in
// and out with an equal-power window, pans it at random and adds it to the
// output. Its inputs E1..E11 are the layer's granular parameters: E1 density,
// E2 voice count, E3 jump probability, E4 pitch scatter, E5 glide time, E6
// fade shape, E8 interval, E9 position, E11 continuation (E7 and E10 are other
// renderers' business).
#include "AudioBlock.h"
#include "GrainPicture.h"

#include <atomic>
#include <cstdint>

class PartialBank;
struct ModSource;

// The interval in semitones that an interval value 0..1 selects: 1..12.
int grainIntervalSteps(float value);

class GrainEnsembleRenderer {
public:
    static constexpr int kVoices = 48;
    static constexpr int kWindowSize = 1026;

    enum State : int32_t { kPlaying = 0, kWaiting = 1, kTrigger = 2, kIdle = 3, kParked = 4 };

    struct Voice {
        float leftGain, rightGain;
        int64_t position;
        float lengthDrift;
        int64_t end;
        int64_t grainLength;
        int32_t state;
        int64_t fadeInEnd, fadeOutStart;
        float envelope, envelopeStep;
        float timingWalk;
        int32_t firstGrain;
        int32_t countdownBase, countdown;
        float scatter;
        float frequency;
        int32_t intervalCount;
        float ratio, glideStep, glideTarget;
        int32_t glideDirection; // 0 none, 1 down, 2 up
        float startFraction;
        int32_t partial, sourceVoice;
        PartialBank* owner;
        int32_t framesRendered; // frames of the partial in the voice's block
        int32_t blockRead;      // next frame of the block to take
    };

    struct Output {
        float left, right;
    };

    GrainEnsembleRenderer();
    GrainEnsembleRenderer(const GrainEnsembleRenderer&) = delete;
    GrainEnsembleRenderer& operator=(const GrainEnsembleRenderer&) = delete;

    void init();
    // Main thread, before the audio thread sets the ensemble up: makes the
    // grain voices and their blocks. Runs once.
    void buildRoom();
    bool roomBuilt() const { return roomBuilt_.load(std::memory_order_acquire) != 0; }
    // Binds the voices to partials 0..47 of the owner and seeds them: 1. An
    // ensemble whose room is not built stays silent: 0.
    int setup(PartialBank* owner);
    // The draws from the process's generator that a setup and a start take.
    // An owner whose ensemble is not built takes them all the same, so that
    // every later random choice of every voice stays where it was.
    static void takeSetupDraws();
    static void takeStartDraw();
    // d, E7 and E10 are not used here. voice: the owner's voice (below 0: none).
    void setParameters(ModSource* e1, ModSource* e2, ModSource* e3, ModSource* e4, ModSource* e5, float d,
                       ModSource* e6, ModSource* e7, ModSource* e8, ModSource* e9, ModSource* e10, ModSource* e11,
                       int positionMode, int voice);
    // Per note: the octave-jump mode (0 up, 1 down, 2 one way at random, 3 both) and variant.
    void start(int octaveMode, int variant);
    Output render(float* left, float* right, int frames, int perSampleFlag, const float* perSampleValues,
                  float spread, int layer, int add);
    // Continues source voice j's grain in the first idle voice.
    void activateVoice(int source, int layer);

    // The voices' idle flags into the picture (a voice that is not playing a
    // grain is idle) and the partial each voice plays; positions are the
    // owner's to fill, as only it knows its partials.
    void copyGrainStates(GrainPicture& out, int32_t* partials) const;

    // The process-wide window: w[k] = equal-power fade at k / 1024, w[1024] = w[1025] = 1.
    static const float* window();

    // The parameter inputs' values for the owner's voice, clamped to 0..1 (0 without input).
    float inputValue(const ModSource* input) const;
    // The bounds of the interval count for the current octave-jump mode.
    void intervalBounds(int& low, int& high) const;

    int32_t initialised = 0;
    int32_t firstBlock = 1;
    int32_t positionMode = 0;
    ModSource* inputs[12] = {}; // E1..E11 at 1..11 (E7 is not kept)
    float intervalValue = 1.0f;
    int32_t randomDirection = 0;
    int32_t octaveJumpMode = 0;
    int32_t voiceIndex = -1;
    float previousPosition = 0.0f;
    int32_t ensembleActive = 0;
    int32_t variant = 0;
    int32_t activeCount = 1; // voices allowed by E2, as of the last block

private:
    std::atomic<int32_t> roomBuilt_{0};

    // The values derived from the inputs once per block.
    struct BlockValues {
        float scatterLow, scatterHigh, scatterStep;
        float jumpDown, jumpUp;
        float fadeFactor;
        bool dense;
        float countdownScale, driftStep, rateFactor, minimumLengthFactor, lengthFactor;
        int low, high;
        int count;
        float rate;
    };

    // Kept beside the other fields the constructor writes, ahead of the
    // voices: an ensemble then costs one page to build, not two.
    BlockValues k_ = {};

public:
    // Each setup seeds every grain voice. The voices and their blocks lie
    // together at the end, untouched by the constructor: most ensembles never
    // play, and a voice holds several, so their pages cost nothing until the
    // main thread builds them for a sound that plays grains.
    Voice voices[kVoices];

private:
    void trigger(Voice& v, float positionValue, int layer);
    void beginGrain(Voice& v, float spread);
    void play(int j, int s, int frames, int perSample, const float* values, int layer, float& accL, float& accR);
    bool recordFlag(int input) const;

    // The grain voices' blocks: raw room until buildRoom makes them, as a
    // block's constructor would write into every page of it.
    AudioBlock& block(int j) { return reinterpret_cast<AudioBlock*>(blockRoom_)[j]; }
    alignas(AudioBlock) unsigned char blockRoom_[kVoices * sizeof(AudioBlock)];
    float scaledValues[kAudioBlockFrames];
};
