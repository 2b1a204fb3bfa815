/*
 * Converts between knob positions, rate factors, notes and display text, keeping no state between
 * calls. The two rate-factor functions undo each other except in the small window around the
 * centre. Text goes straight into the caller's buffer, whose size is not checked.
 */
#include "ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Semitone ratios for notes 57 to 69 (rounded decimals, not exact powers).
const float kNoteRatios[13] = {1.0f,     1.05946f, 1.12246f, 1.18921f, 1.25992f, 1.33484f, 1.4142f,
                               1.49831f, 1.5874f,  1.68179f, 1.7818f,  1.88775f, 2.0f};

const char kHugeNumberText[] = " Huge!  ";

} // namespace

float halfAngleSine(float x)
{
    return std::sqrt(0.5f - 0.5f * std::cos(3.1415927f * x));
}

float knobLowThreshold()
{
    return 0.004f;
}

float knobHighThreshold()
{
    return 0.996f;
}

bool isKnobAtLowEnd(float x)
{
    return x < 0.004f;
}

bool isKnobAtHighEnd(float x)
{
    return x > 0.996f;
}

void writeOffText(char* text)
{
    std::memcpy(text, "OFF", 4);
}

float knobToRateFactor(float knob)
{
    // The centre snaps to exactly 1. Each half has its own slope: 0.75 gives 0.25 * 14 + 1 = 4.5,
    // and 0.25 gives 0.5625. The knob is not clamped.
    if (knob > 0.499f && knob < 0.501f)
        return 1.0f;
    if (knob > 0.5f)
        return (knob - 0.5f) * 14.0f + 1.0f;
    return knob * 1.75f + 0.125f;
}

float rateFactorToKnob(float factor)
{
    if (factor > 0.999f && factor < 1.001f)
        return 0.5f;
    if (factor > 1.0f)
        return (factor - 1.0f) / 14.0f + 0.5f;
    return (factor - 0.125f) / 1.75f;
}

bool hasDenseZeroCrossings(const float* buffer, int count)
{
    if (count <= 100)
        return false;
    // Starting positive makes a negative first sample count as a crossing. Zeros are skipped, so
    // 1, 0, -1 counts once.
    float reference = 0.5f;
    int crossings = 0;
    for (int i = 0; i < count; ++i) {
        const float v = buffer[i];
        if ((v > 0.0f && reference < 0.0f) || (v < 0.0f && reference > 0.0f)) {
            ++crossings;
            reference = v;
        }
    }
    return crossings > count / 4;
}

void formatFixedDecimals(char* text, int decimals, float value)
{
    const int d = std::min(decimals, kMaxFixedDecimals);
    double rounding = 0.5;
    if (d > 0) {
        float tenth = 1.0f;
        for (int i = 0; i < d; ++i)
            tenth *= 0.1f;
        // Half a unit of the last requested decimal, given the value's sign below so that it
        // rounds away from zero.
        rounding = 0.5 * tenth;
    }
    if (value < 0.0f)
        rounding = -rounding;
    double x = static_cast<double>(value) + rounding;
    // Has to come before the conversion to an integer, which is undefined for values out of range.
    if (!(x >= -9999999.0 && x <= 99999999.0)) { // NaN lands here too
        std::memcpy(text, kHugeNumberText, sizeof kHugeNumberText);
        return;
    }

    int used = 0;
    const bool negative = x < 0.0;
    if (negative) {
        x = -x;
        text[used++] = '-';
    }
    const double whole = std::floor(x);
    char digits[12];
    int digitCount = 0;
    long long integer = static_cast<long long>(whole);
    // Digits come out lowest first and are copied backwards later; the do loop writes a 0 for
    // values below 1.
    do {
        digits[digitCount++] = static_cast<char>('0' + integer % 10);
        integer /= 10;
    } while (integer > 0);
    // The text has room for 7 integer digits, 6 after a "-"; larger values
    // would run past it.
    if (digitCount > (negative ? 6 : 7)) {
        std::memcpy(text, kHugeNumberText, sizeof kHugeNumberText);
        return;
    }
    while (digitCount > 0)
        text[used++] = digits[--digitCount];
    text[used++] = '.';

    // With 2 decimals the width is 4: 3.14159 fills "3." and has room for 14, while 12.345 fills
    // "12." and shows only the 3.
    const int width = d + 2 + (negative ? 1 : 0);
    const int shown = used >= 8 ? 0 : std::max(0, width - used);
    if (shown > 0) {
        float scale = 1.0f;
        for (int i = 0; i < shown; ++i)
            scale *= 10.0f;
        double y = (x - whole) * scale;
        for (int k = shown - 1; k >= 0; --k) {
            text[used + k] = y <= 0.0 ? '0' : static_cast<char>('0' + static_cast<int>(std::fmod(y, 10.0)));
            y *= 0.1;
        }
        used += shown;
    }
    text[used] = '\0';
}

float noteToFrequency(int note)
{
    return noteToFrequencyAt(note, 440.0f);
}

float noteToFrequencyAt(int note, float reference)
{
    // Far beyond any octave that gives an audible or even finite result; keeps
    // the index arithmetic from overflowing.
    int n = std::clamp(note, -100000, 100000);
    int octave = 0;
    // Folds low notes into 57 to 68. Note 33 gives q = 23 / 12 = 1, so it becomes 57 at octave -2,
    // which is 110 Hz.
    if (n <= 56) {
        const int q = (std::max(n, 45) + 11 - n) / 12;
        n = n + 12 * q + 12;
        octave = -q - 1;
    }
    // Folds high notes into 58 to 69: 81 becomes 69 at octave 1, and 82 becomes 58 at octave 2.
    if (n >= 70) {
        const int e = n < 82 ? 0 : (n - 70) / 12;
        n = n - 12 * e - 12;
        octave += e + 1;
    }
    float f = reference * kNoteRatios[n - 57];
    // Stopping at zero, and below at infinity, spares thousands of useless steps for extreme
    // notes.
    for (int i = 0; i < -octave && f != 0.0f; ++i)
        f *= 0.5f;
    for (int i = 0; i < octave && !std::isinf(f); ++i)
        f *= 2.0f;
    return f;
}
