#include "TuningTable.h"

#include "FileReader.h"
#include "ValueText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Equal temperament of a note 0..127.
float equalTempered(int note) {
    return noteToFrequency(note);
}

bool startsWithNoCase(const char* line, const char* word) {
    return strncasecmp(line, word, std::strlen(word)) == 0;
}

} // namespace

const TuningTable& equalTemperamentTable() {
    static const TuningTable table = [] {
        TuningTable t;
        t.setEqualTemperament();
        return t;
    }();
    return table;
}

float applySemitoneFraction(float frequency, float fraction) {
    const double r = fraction;
    const double factor = r > 0.0 ? 1.0 + r * 0.05946 : 1.0 + r * 0.056123;
    return static_cast<float>(static_cast<double>(frequency) * factor);
}

void TuningTable::setEqualTemperament() {
    fillEqualTemperament();
    scale = 1.0f;
}

void TuningTable::fillEqualTemperament() {
    for (int n = 0; n < 128; ++n)
        frequency[n] = equalTempered(n);
}

void TuningTable::setReferenceFrequency(float hz) {
    if (hz > 220.0f)
        scale = hz / 440.0f;
}

float TuningTable::noteFrequency(int note, float bendSemitones, float referenceA) const {
    const int i = std::clamp(note, 0, 127);
    float f = referenceA / 440.0f * frequency[i];
    f = applySemitoneFraction(f, bendSemitones);
    return f * scale;
}

float TuningTable::notePositionOfFrequency(float hz) const {
    const float x = hz / scale;
    for (int i = 1; i < 128; ++i) {
        if (frequency[i] > x)
            return static_cast<float>(i - 1) + (x - frequency[i - 1]) / (frequency[i] - frequency[i - 1]);
    }
    return 128.0f;
}

int TuningTable::readTuningFile(const char* path) {
    FileReader reader(path);
    if (!reader.isOpen()) {
        fillEqualTemperament();
        return 0;
    }
    // Lines longer than 255 characters arrive in pieces, each read as a line.
    char line[256];
    bool exact = false;
    while (reader.readLine(line, sizeof line) > 0) {
        if (line[0] == ';')
            continue;
        if (startsWithNoCase(line, "[Exact Tuning]"))
            exact = true;
        else if (startsWithNoCase(line, "[Tuning]"))
            exact = false;
        else if (startsWithNoCase(line, "Note"))
            readTuningLine(line, exact);
    }
    return 1;
}

namespace {

// "note <n>=<value>": "note" in lower case, white space allowed before the
// number and before the value, "=" right after the number, anything after the
// value ignored; the value is a whole number of cents unless exact. Numbers
// too large for their type, and values that are not finite single-precision
// numbers ("nan", "inf", beyond the float range), fail the line.
bool parseNoteLine(const char* line, bool exact, int& note, float& value) {
    if (std::strncmp(line, "note", 4) != 0)
        return false;
    const char* p = line + 4;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || *end != '=' || n < INT_MIN || n > INT_MAX)
        return false;
    p = end + 1;
    double v;
    if (exact) {
        v = std::strtod(p, &end);
    } else {
        errno = 0;
        const long cents = std::strtol(p, &end, 10);
        if (errno == ERANGE)
            return false;
        v = static_cast<double>(cents);
    }
    if (end == p || !std::isfinite(static_cast<float>(v)))
        return false;
    note = static_cast<int>(n);
    value = static_cast<float>(v);
    return true;
}

} // namespace

void TuningTable::readTuningLine(const char* line, bool exact) {
    int n = 0;
    float value = 0.0f;
    if (!parseNoteLine(line, exact, n, value) || n < 0 || n > 127)
        return;
    const float s = (static_cast<float>(n) * -100.0f + value) * 0.01f;
    const float whole = std::trunc(s);
    const float r = s - whole;
    // Deviations beyond the table land on its ends anyway; the bound keeps the
    // whole semitones representable.
    const int k = static_cast<int>(std::clamp(whole, -256.0f, 256.0f));
    const int t = std::clamp(n + k, 0, 127);
    frequency[n] = applySemitoneFraction(equalTempered(t), r);
}

int nearestNoteForFrequency(float hz) {
    // Built once, safely even when two threads ask first at the same time.
    static const struct Table {
        float t[128];
        Table() {
            for (int n = 0; n < 128; ++n)
                t[n] = noteToFrequency(n);
        }
    } table;
    for (int i = 1; i < 128; ++i) {
        if (table.t[i] > hz) {
            const double p = (i - 1) + (static_cast<double>(hz) - table.t[i - 1]) /
                                           (static_cast<double>(table.t[i]) - table.t[i - 1]);
            // Clamped before the conversion: a large negative frequency lies
            // far below any int.
            return static_cast<int>(std::clamp(p + 0.5, 0.0, 127.0));
        }
    }
    return 127;
}
