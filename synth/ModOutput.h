#pragma once
// The records that connect modulators and destinations to the modulation
// matrix (ModSourceTable): a modulator's output (ModOutput), a destination's
// modulation feed (ModSource) and the linear slew limiter both use (SlewRamp).
#include "LinearGlide.h"
#include "PointerArray.h"

#include <cstdint>

class ModSourceTable;

constexpr int kModSlotCount = 48;
constexpr int kModVoiceCount = 64;

// The slew limiter of slots and feeds: a glide whose step comes from a damping
// setting (baseStep), optionally divided.
struct SlewRamp : LinearGlide {
    float baseStep = 0.001f;
    float divisor = 1.0f;
    uint8_t divideStep = 0;

    void reset(float value);
};

// The output of one modulator: the slots it feeds and its last value.
struct ModOutput {
    int32_t slotCount = 0;
    int32_t slots[kModSlotCount];
    ModSourceTable* table = nullptr;
    float value = 1.0f;
    int32_t polarity = 0; // 0 unipolar, 1 bipolar, 2 bipolar constant
    int32_t perVoice = 0;

    ModOutput() { init(); }
    void init();
    // Records slot s in the first free entry (nothing when all are taken).
    void addSlot(ModSourceTable* owner, int s);
    // Frees the first entry holding s.
    void removeSlot(int s);
    // The value for one voice (0..63) or the whole part (-1), pushed to every
    // slot it feeds. Switching between per-voice and global values first sets
    // the other side to the rest value (0.5 unless the polarity is 0).
    void setValue(int voice, float v);
    float restValue() const { return polarity != 0 ? 0.5f : 0.0f; }

private:
    void push(int voice, float v);
};

// The modulation feed of one destination parameter: its base value and the
// summed modulation per voice and for the whole part.
struct ModSource {
    float base = 1.0f;
    float globalSum = 0.0f;
    float voiceSum[kModVoiceCount];
    float lastVoiceSum = 0.0f;
    int32_t kind = 0;
    int32_t changed = 1;
    ModSourceTable* table = nullptr;
    SlewRamp baseSlew;
    PointerArray feedingSlots; // ModSlot pointers
    int32_t index = -1;

    explicit ModSource(int feedKind = 0) { init(feedKind); }
    ModSource(const ModSource&) = delete;
    ModSource& operator=(const ModSource&) = delete;
    void init(int feedKind);
    // Zeroes the sums and marks the feed changed.
    void clearSums();
};
