/*
 * Turns musical numbers into text and back, and holds the small tables for note lengths and piano
 * key positions. Reading a note from a file name cuts off the last word and leaves the rest to
 * parseNoteName. Both thousands formatters end in formatGroups, which writes into a ring of
 * buffers per thread, the only state kept here. The name functions append to the caller's string
 * and leave its earlier content in place.
 */
#include "NoteNames.h"

#include "PathTexts.h"
#include "SimpleString.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char* const kNoteSharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// Differs from the sharp table only at 3 and 10, Eb and Bb.
const char* const kNoteFlatNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};

// Entry 0 has no text: intervalName words 0, 12 and 24 itself and appends nothing for other
// multiples of 12.
const char* const kIntervalLongNames[12] = {
    nullptr,       "Minor 2nd", "Major 2nd", "Minor 3rd", "Major 3rd", "Perfect 4th",
    "Tritone",     "Perfect 5th", "Minor 6th", "Major 6th", "Minor 7th", "Major 7th"};
const char* const kIntervalShortNames[12] = {
    nullptr,   "Min2nd", "Maj2nd", "Min3rd", "Maj3rd", "4th",
    "Tritone", "5th",    "Min6th", "Maj6th", "Min7th", "Maj7th"};

// Offsets and widths share a unit of which an octave takes 72. White keys end one unit before the
// next begins: E at 20 is 9 wide and F starts at 30, and B ends at 71.
const int kKeyOffsets[12] = {0, 6, 10, 18, 20, 30, 36, 40, 48, 51, 60, 62};
const int kKeyWidths[12] = {9, 5, 9, 5, 9, 9, 5, 10, 5, 10, 5, 9};

// Each thread has its own ring, so a formatter on one thread never overwrites
// a result another thread is still printing.
char* nextThousandsBuffer()
{
    // A result survives the next three calls on its thread and is overwritten by the fourth, so
    // one print can use up to four.
    thread_local char buffers[4][128];
    thread_local int next = 0;
    char* buffer = buffers[next];
    next = (next + 1) % 4;
    return buffer;
}

const char* formatGroups(const char* sign, std::uint64_t value)
{
    char* buffer = nextThousandsBuffer();
    // The top group takes everything from the billions up and is not split further: 1234567890123
    // becomes 1234,567,890,123.
    unsigned long long g = value / 1000000000ULL;
    unsigned long m = static_cast<unsigned long>((value / 1000000ULL) % 1000);
    unsigned long t = static_cast<unsigned long>((value / 1000ULL) % 1000);
    unsigned long u = static_cast<unsigned long>(value % 1000);
    if (g != 0)
        std::snprintf(buffer, 128, "%s%llu,%03lu,%03lu,%03lu", sign, g, m, t, u);
    else if (m != 0)
        std::snprintf(buffer, 128, "%s%lu,%03lu,%03lu", sign, m, t, u);
    else if (t != 0)
        std::snprintf(buffer, 128, "%s%lu,%03lu", sign, t, u);
    else
        std::snprintf(buffer, 128, "%s%lu", sign, u);
    return buffer;
}

} // namespace

void noteName(int note, SimpleString* out, int octaveOffset, int sharps, int withOctave)
{
    if (!out)
        return;
    if (note < 0)
        note = 0;
    if (note > 200)
        note = 200;
    int pitchClass = note % 12;
    out->append(sharps ? kNoteSharpNames[pitchClass] : kNoteFlatNames[pitchClass]);
    // Note 60 gives 0 + 60 / 12 - 5 = 0, so an octaveOffset of 3 names it C3.
    if (withOctave)
        out->appendFormat("%d", octaveOffset + note / 12 - 5);
}

int parseNoteName(const SimpleString* text, int standardOctaves)
{
    if (!text || text->length() > 4)
        return -1;
    const char* p = text->text();
    int pitchClass;
    switch (p[0] >= 'a' && p[0] <= 'z' ? p[0] - 'a' + 'A' : p[0]) {
    case 'C': pitchClass = 0; break;
    case 'D': pitchClass = 2; break;
    case 'E': pitchClass = 4; break;
    case 'F': pitchClass = 5; break;
    case 'G': pitchClass = 7; break;
    case 'A': pitchClass = 9; break;
    case 'B': pitchClass = 11; break;
    default: return -1;
    }
    int accidental = 0;
    const char* digit = p + 1;
    if (*digit == '#' || *digit == 'b') {
        accidental = *digit == '#' ? 1 : -1;
        ++digit;
    }
    int octave = 5;
    if (*digit) {
        if (*digit < '0' || *digit > '9')
            return -1;
        int d = *digit - '0';
        // The digits 8 and 9 both end at octave 9. C3 becomes 12 * 4 = 48, or 24 without
        // standardOctaves; a name without a digit keeps octave 5, so C equals C4 at 60.
        octave = d <= 7 ? d + 1 : 9;
    }
    int note = pitchClass + 12 * octave + accidental;
    return standardOctaves ? note : note - 24;
}

bool noteFromFileName(const SimpleString& path, int* note)
{
    std::unique_ptr<SimpleString> name(pathWithoutExtension(path.text()));
    const char* text = name->text();
    int n = name->length();
    const char* candidate = nullptr;
    // The note must be the last two or three characters after an underscore or space: a name
    // ending in _C3 yields 48, one ending in _F#3 yields 54.
    if (n >= 3 && (text[n - 3] == '_' || text[n - 3] == ' '))
        candidate = text + n - 2;
    else if (n >= 4 && (text[n - 4] == '_' || text[n - 4] == ' '))
        candidate = text + n - 3;
    if (!candidate || std::strlen(candidate) < 2)
        return false;
    SimpleString candidateText(candidate);
    int result = parseNoteName(&candidateText, 1);
    // Standard octaves give at least 11 (Cb0), so a negative result can only mean failure.
    if (result < 0)
        return false;
    if (note)
        *note = result;
    return true;
}

void intervalName(int semitones, SimpleString* out)
{
    if (!out)
        return;
    if (semitones == 0) {
        out->append("Perfect unison");
    } else if (semitones == 12) {
        out->append("One Octave");
    } else if (semitones == 24) {
        out->append("Two Octaves");
    } else if (semitones >= 13 && semitones <= 23) {
        out->append("Oct+");
        out->append(kIntervalShortNames[semitones % 12]);
    } else {
        // Above 24 the octaves are dropped: 31 leaves 7 and reads Perfect 5th. Negative intervals
        // leave no positive remainder and append nothing.
        int remainder = semitones % 12;
        if (remainder > 0)
            out->append(kIntervalLongNames[remainder]);
    }
}

const char* formatThousands(std::uint64_t value)
{
    return formatGroups("", value);
}

const char* formatSignedThousands(std::int32_t value, int explicitPlus)
{
    const char* sign = value < 0 ? "-" : explicitPlus ? "+" : "";
    // Negating in unsigned arithmetic also covers the lowest value, whose magnitude 2147483648
    // does not fit a signed 32-bit integer.
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                        : static_cast<std::uint32_t>(value);
    return formatGroups(sign, magnitude);
}

// The caller provides up to 21 bytes: 20 digits for the largest value and the terminator.
void formatUnsignedDecimal(std::uint64_t value, char* out)
{
    if (!out)
        return;
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = '\0';
}

// Characters are not checked, so the text must hold digits only: a letter A would add 17. Null
// gives 0.
std::int64_t parseDecimalDigits(const char* text)
{
    // Unsigned arithmetic: an over-long text wraps instead of overflowing.
    std::uint64_t value = 0;
    for (const char* p = text ? text : ""; *p; ++p)
        value = value * 10 + static_cast<std::uint64_t>(static_cast<unsigned char>(*p) - 48);
    return static_cast<std::int64_t>(value);
}

float noteDivisionInBeats(int index)
{
    static const float kBase[7] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f};
    // The remainder picks the length and the range its factor: 2 is 1 beat, 9 is 0.667 and 16 is
    // 1.5. Negative remainders fall back to 1 beat.
    int remainder = index % 7;
    float base = remainder >= 0 ? kBase[remainder] : 1.0f;
    if (index <= 6)
        return base;
    if (index <= 13)
        return base * 0.6666667f;
    return base * 1.5f;
}

int keyboardKeyPosition(int note, int* width)
{
    int octave = note / 12;
    int pitchClass = note - 12 * octave;
    // Note 61 lies at 72 * 5 + 6 = 366. Division truncates toward zero, so negative notes can
    // leave a negative pitchClass, which must not index the tables.
    int offset = pitchClass >= 0 ? kKeyOffsets[pitchClass] : 0;
    if (width)
        *width = pitchClass >= 0 ? kKeyWidths[pitchClass] : 9;
    return 72 * octave + offset;
}
