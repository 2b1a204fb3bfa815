#pragma once
#include "CubicLadderFilter.h"
#include "ExtendedLadderFilter.h"
#include "FourStageFilter.h"
#include "LadderFilter.h"
#include "LowpassBiquad.h"
#include "NonlinearSvf.h"
#include "RbjSection.h"
#include "SoftClipper.h"
#include "StereoModeFilter.h"
#include "SweepFilter.h"
#include "SynthFilter.h"

#include <cstdint>

class EmbeddedFilterUnit;
class EmbeddedFlanger;

// The parameters of the dual filter kernel, as its owners store them. Knob
// values are 0..1; offsets are centred at 0.5.
struct BlockKernelParams {
    int32_t enabled;
    int32_t parallelRouting;   // 0 series (A then B), 1 parallel
    float cutoff;
    float resonance;
    float unread[4];           // kept for the owners
    float balance;             // parallel balance, 0 all A, 1 all B
    float spread;              // base cutoff spread
    int32_t slotAOn;
    int32_t typeA;             // internal filter type of slot A (0 off, 1..39)
    float cutoffOffsetA, resonanceOffsetA, spreadOffsetA;
    int32_t slotBOn;
    int32_t typeB;
    float cutoffOffsetB, resonanceOffsetB, spreadOffsetB;
    int32_t gainAfter;         // 0: gain before the filters; 1: after
    int32_t copied;            // copied with the rest, not read
    // The reserved area (240 bytes): the gain switch and knob, then values
    // the owners keep here and the kernel never reads.
    float gainFlag;            // above 0.5 keeps an owner's gainOff
    float gainKnob;            // 0.75 is unity gain
    float ownerValues[7];
    float spare[51];
    int32_t changed, changed2, started;
};

static_assert(sizeof(BlockKernelParams) == 22 * 4 + 240 + 12, "parameter record layout");

// Writes the defaults into a parameter record.
void resetParameters(BlockKernelParams& params);

// The stereo filter engine of the voices' filter section, a modelled effect
// unit and the envelope filter: two slots, A and B, each running one of 39
// filter types on both channels, in series or in parallel with a balance, with
// a gain before or after the filters, a per-channel cutoff spread and a cutoff
// glide whose coefficient updates happen at sub-block boundaries.
//
// Every sub-filter a type may need is held in place (the embedded effect
// units are created by the constructor), so switching type never allocates.
// Owner order: construct; resetParameters; setSampleRate; then per audio
// block process and render, all on the owner's audio thread.
class BlockKernel {
public:
    // Slots render in chunks of at most this many frames.
    static constexpr int kChunk = 128;

    BlockKernel();
    ~BlockKernel();
    BlockKernel(const BlockKernel&) = delete;
    BlockKernel& operator=(const BlockKernel&) = delete;

    // Re-initialises the channels that have rendered since the last call (states
    // cleared); the next process makes a full update and sets the balance directly.
    void setSampleRate(float rate);
    // Takes a new parameter set (its change flags are cleared); force makes a
    // full update. Returns whether the kernel is active.
    int32_t process(BlockKernelParams& params, int32_t force);
    // Filters both buffers in place. A mono owner passes one buffer twice; it
    // is filtered once, by the left channel's filters.
    void render(float* left, float* right, int count);
    // Two kernels' render, each on its own buffers: the same as first's
    // render, then second's. When both run the two-section low-pass alone,
    // their filters take one pass together.
    static void renderTwo(BlockKernel& first, float* firstLeft, float* firstRight, BlockKernel& second,
                          float* secondLeft, float* secondRight, int count);
    // Asks the memory system for what the next process and render read (the
    // kernel's settings and the running slots' filters), while the owner
    // still works elsewhere.
    void prefetchBlock() const;
    // Whether render of these buffers would be slot A's two-section
    // low-pass alone, in one chunk (renderTwo's shared pass).
    bool rendersWithAnother(const float* left, const float* right, int count) const;

    // One sub-filter of every kind per slot and channel (the stereo ones per slot).
    struct Slot {
        FourStageFilter fourStage[2];
        RbjSection bandPass[2];
        RbjSection notch[2];
        RbjSection highPass[2];
        LowpassBiquad lowpass[2];
        NonlinearSvf svf[2];
        CubicLadderPair ladderPair[2];
        LadderFilter ladder[2];
        ExtendedLadderFilter extendedLadder[2];
        LowpassBiquadPair lowpassPair[2];
        StereoModeFilter stereoMode;
        SweepFilter sweep[2];
        SynthFilterVariant synthFilter;
        EmbeddedFilterUnit* formantFilter = nullptr;
        EmbeddedFilterUnit* phaser[2] = {nullptr, nullptr};
        EmbeddedFlanger* flanger[2] = {nullptr, nullptr};
    };

    Slot slots[2];
    SoftClipper clippers[2];   // held for owners; no type runs them

    int32_t rateDirty[2][2];
    int32_t phaserInit[2][2];
    int32_t typeA = 0, typeB = 0;
    SvfWeightRamp spreadA;
    SvfWeightRamp spreadB;
    SvfWeightRamp balance;
    int32_t parallel = 0, slotAOn = 0, slotBOn = 0, gainAfter = 0;
    float balanceNow = 0.5f;
    int32_t active = 0;
    // 1 disables the input/output gain; written by the owner, cleared by process
    // while the parameter gainFlag is not above 0.5.
    int32_t gainOff = 0;
    // Copies of the input for parallel routing and the second channel of mono
    // owners, kChunk frames each, made by the constructor; null when that
    // allocation failed, and the kernel then passes audio through.
    float* scratchL = nullptr;
    float* scratchR = nullptr;
    float* monoRight = nullptr;
    int32_t scratchCapacity = 0;
    float gain = 1.0f;
    float cutoffNow = 0.5f, cutoffTarget = 0.5f, glideStep = 0.0f;
    int32_t blockSize = 1;
    int32_t needFullUpdate = 1, pending = 0, glideActive = 0;
    BlockKernelParams params;
    int32_t formantRateDirty = 1, synthRateDirty = 1;
    float sampleRate = 44100.0f;
    int32_t jumpBalance = 1;

private:
    // One sub-block step of the cutoff glide, then the coefficient update.
    void stepGlide();
    void renderCore(float* left, float* right, int count);
    void renderChunk(float* left, float* right, int count);
    // The coefficient update of both slots for the current cutoff.
    void update();
    void updateSlot(int s);
    void designChannel(int s, int c, int type, float k, float kb, float r, float p);
    void designStereo(int s, int type, const float k[2], float kb, float r, float p);
    void renderSlot(int s, float* left, float* right, int count);
    void renderChannel(int s, int c, int type, float* x, int count);
};

// Whether a type runs one stereo unit per slot (designed once, on channel 0).
bool blockKernelTypeIsStereo(int type);
