#pragma once
// GrooveSettings: the quantise, swing, density and offset settings, with a
// template sequence, that the groove player applies when it varies a loop's
// sequence. Every sound component embeds one.
#include "SimpleString.h"
#include "SliceSequence.h"

#include <cstdint>

// Thirteen values kept with the settings by their owner.
struct GrooveClassSettings {
    std::int32_t values[13];
};

class GrooveSettings {
public:
    static constexpr int kGridCount = 24;

    explicit GrooveSettings(GrooveClassSettings* classSettings = nullptr);

    void setClassSettings(GrooveClassSettings* settings) { classSettings = settings; }
    // Null: an empty one-bar template. Otherwise a copy of the sequence
    // without steps that begin less than 20 ticks after the one before.
    void assignTemplate(const SliceSequence* sequence);
    // The third text = a, the second = b, the first = c.
    void setTexts(const char* a, const char* b, const char* c);
    // Template, settings and texts; the own class-settings pointer stays, and
    // the 13 values are copied when both records have them.
    void copyFrom(const GrooveSettings& other);
    // The per-step offset in quarters at a tempo: 0 unless the offset is on.
    float stepOffset(float tempo) const;
    // The grid length in quarters of the grid choice; 0 for no grid.
    float gridBeats() const;
    // Grid lengths by step 1..24 (0 otherwise).
    static float gridLength(int step);

    SliceSequence templateSequence;
    float gridChoice = 0.0f;
    float amount = 1.0f;
    float density = 0.0f;
    float swing = 0.0f;
    SimpleString texts[4];
    float offsetOn = 0.0f;
    float offsetKnob = 0.0f;
    float offsetChoice = 0.0f;
    float enable = 0.0f;
    float templateOn = 0.0f;
    float gridOn = 0.0f;
    float tolerance = 0.0f;
    GrooveClassSettings* classSettings = nullptr;
    std::int32_t tag = 0;
};
