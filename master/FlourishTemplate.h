#pragma once
// A flourish: a short rhythmic figure of note velocities that a layer plays on
// each note-on while its template choice is set. The pattern is written as
// letters, one per step: 'a' to 'l' are the velocities 7, 17, ... 117, a
// letter from 'm' on is 127, '.' is a rest, '=' holds the step before it on
// (a tie) and any other character is velocity 1.
//
// The fifteen templates of the process are built once, before any engine
// exists, and only read afterwards.
#include "SimpleString.h"

#include <cstdint>

class PointerArray;

class FlourishTemplate {
public:
    static constexpr int8_t kRest = -1;
    static constexpr int8_t kTie = -2;

    FlourishTemplate() = default;
    explicit FlourishTemplate(const char* text) { setText(text); }

    // Stores the pattern and converts it into steps; the step length follows
    // the step count: 1/n beats for up to 15 steps, 1/16 beat beyond, and
    // infinity for an empty pattern.
    void setText(const char* text);
    // Converts the stored pattern into steps again (the pattern is kept as
    // written, so converting twice gives the same steps).
    void encode();
    // The steps as the editor shows them: '.' a rest, '=' a tie, 'x' a
    // velocity below 107 and 'X' a louder one.
    void displayText(SimpleString& out) const;

    int stepCount() const { return count_; }
    // The velocity byte of step i (kRest, kTie or 1 .. 127); kRest outside.
    int8_t step(int i) const { return i >= 0 && i < count_ ? steps_[i] : kRest; }
    float stepBeats() const { return stepBeats_; }
    const SimpleString& pattern() const { return pattern_; }

    static constexpr int kMaxSteps = 64;

private:
    SimpleString pattern_;
    int8_t steps_[kMaxSteps] = {};
    int32_t count_ = 0;
    float stepBeats_ = 0.0f;
};

// Fills list (a pointer array) with the fifteen built-in templates, each a
// new FlourishTemplate the list then holds.
void buildFlourishTemplates(PointerArray& list);
// The process-wide templates (built on first use, never changed after).
int flourishTemplateCount();
// Template i (0-based); null outside the list.
const FlourishTemplate* flourishTemplate(int i);
