// Note names, interval names, thousands separators and musical conversions.
#include "NoteNames.h"
#include "SimpleString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

TEST(NoteNames, NoteNamesWithSharpsFlatsAndOctaves)
{
    // The offset is the octave of note 60, so the octave is note / 12 - 5 + offset: 70 with offset
    // 4 gives 5 - 5 + 4 = 4. Out-of-range notes are held at the ends: 300 reads as 200 (G#15) and
    // -5 as 0 (C-1). Without sharps 63 and 70 turn into flats, but 61 stays C#.
    struct Case {
        int note, offset, sharps, withOctave;
        const char* expected;
    } cases[] = {
        {61, 4, 0, 1, "C#4"}, {63, 4, 0, 1, "Eb4"}, {63, 4, 1, 1, "D#4"}, {70, 4, 0, 1, "Bb4"},
        {60, 3, 1, 1, "C3"},  {60, 4, 1, 0, "C"},   {300, 4, 1, 1, "G#15"}, {-5, 4, 1, 1, "C-1"},
        {0, 3, 1, 1, "C-2"},
    };
    for (const Case& c : cases) {
        // The "x" shows that the name is appended to what the string holds.
        SimpleString out("x");
        noteName(c.note, &out, c.offset, c.sharps, c.withOctave);
        EXPECT_EQ(std::string(out.text()), std::string("x") + c.expected) << c.note;
    }
    noteName(60, nullptr, 4, 1, 1);  // nothing to write to
}

TEST(NoteNames, ParseNoteName)
{
    // With standard 1 a note is 12 * (octave + 1) plus its step: Db2 gives 36 + 1 = 37. Standard 0
    // puts C4 two octaves lower, at 36. A missing octave counts as 4, C9 stops at 108, and C#10
    // gives 25, the value of C#1. A capital B is not taken as a flat sign.
    struct Case {
        const char* text;
        int standard;
        int expected;
    } cases[] = {
        {"C4", 1, 60},  {"A3", 1, 57},  {"Db2", 1, 37}, {"C", 1, 60},   {"C9", 1, 108},
        {"C8", 1, 108}, {"c#4", 1, 61}, {"CB4", 1, -1}, {"C#10", 1, 25}, {"C4", 0, 36},
        {"H4", 1, -1},  {"C#x", 1, -1}, {"", 1, -1},    {"C#100", 1, -1}, {"B0", 1, 23},
    };
    for (const Case& c : cases) {
        SimpleString text(c.text);
        EXPECT_EQ(parseNoteName(&text, c.standard), c.expected) << c.text;
    }
    EXPECT_EQ(parseNoteName(nullptr, 1), -1);
}

TEST(NoteNames, NoteFromFileName)
{
    // Numbers follow C4 = 60, so F#3 is 48 + 6 = 54. A letter without an octave, as in "A_C.wav",
    // is not enough, while a missing extension does no harm.
    struct Case {
        const char* path;
        bool found;
        int note;
    } cases[] = {
        {"/s/Piano_C4.wav", true, 60}, {"Bell F#3.aif", true, 54}, {"Kick.wav", false, 0},
        {"Pad_E2.wav", true, 40},      {"Synth Bb1.wav", true, 34}, {"Lead_X4.wav", false, 0},
        {"A_C.wav", false, 0},         {"/x/y/Str_A#0", true, 22},
    };
    for (const Case& c : cases) {
        // A value no note has: when nothing is found, the caller's variable must stay as it was.
        int note = -99;
        EXPECT_EQ(noteFromFileName(SimpleString(c.path), &note), c.found) << c.path;
        if (c.found)
            EXPECT_EQ(note, c.note) << c.path;
        else
            EXPECT_EQ(note, -99) << c.path;
    }
}

TEST(NoteNames, IntervalNames)
{
    // From 13 to 23 the name is "Oct+" and the interval above the octave: 15 - 12 = 3, a minor
    // third. 25 starts over as 1, while 36 and negative values give an empty text.
    struct Case {
        int semitones;
        const char* expected;
    } cases[] = {
        {0, "Perfect unison"}, {12, "One Octave"}, {24, "Two Octaves"}, {15, "Oct+Min3rd"},
        {7, "Perfect 5th"},    {25, "Minor 2nd"},  {36, ""},            {-3, ""},
        {17, "Oct+4th"},       {18, "Oct+Tritone"}, {11, "Major 7th"},
    };
    for (const Case& c : cases) {
        SimpleString out;
        intervalName(c.semitones, &out);
        EXPECT_STREQ(out.text(), c.expected) << c.semitones;
    }
    intervalName(3, nullptr);
}

TEST(NoteNames, ThousandsSeparators)
{
    // At most three separators are set, so the leading group takes all further digits: 10^12 reads
    // "1000,000,000,000".
    struct Case {
        std::uint64_t value;
        const char* expected;
    } cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
        {1000000000000ull, "1000,000,000,000"}, {1000000, "1,000,000"}, {1000001, "1,000,001"},
        {18446744073709551615ull, "18446744073,709,551,615"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(formatThousands(c.value), c.expected);

    // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit an int; its
    // magnitude does not fit an int32 either, which the formatter must cope with. The plus flag
    // marks zero as well but leaves negative numbers alone.
    struct SignedCase {
        std::int32_t value;
        int plus;
        const char* expected;
    } signedCases[] = {
        {-1500, 0, "-1,500"}, {0, 1, "+0"}, {0, 0, "0"}, {2000000000, 1, "+2,000,000,000"},
        {-2147483647 - 1, 0, "-2,147,483,648"}, {-7, 1, "-7"},
    };
    for (const SignedCase& c : signedCases)
        EXPECT_STREQ(formatSignedThousands(c.value, c.plus), c.expected);

    // A result stays valid for four calls on its thread.
    const char* a = formatThousands(1000);
    // The first call and these three make four, so the first text must still be intact.
    formatSignedThousands(5, 0);
    formatThousands(7);
    formatThousands(8);
    EXPECT_STREQ(a, "1,000");
}

TEST(NoteNames, ThousandsTextsOfOtherThreadsDoNotInterfere)
{
    std::vector<std::thread> threads;
    // Each thread writes its own element, so no lock is needed, and the main thread reads them
    // after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            // Every thread has its own value, 1,000,001 for t = 0 and 2,000,001 for t = 1, so a
            // buffer shared between threads would show up as a foreign text.
            std::uint64_t v = 1000000ull * (t + 1) + 1;
            std::string expected = std::to_string(t + 1) + ",000,001";
            for (int i = 0; i < 20000; ++i) {
                const char* text = formatThousands(v);
                if (expected != text)
                    ++failures[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(NoteNames, DecimalDigits)
{
    // The largest value below has 20 digits, so 21 bytes with the closing zero are enough.
    char out[32];
    formatUnsignedDecimal(0, out);
    EXPECT_STREQ(out, "0");
    formatUnsignedDecimal(18446744073709551615ull, out);
    EXPECT_STREQ(out, "18446744073709551615");
    formatUnsignedDecimal(1203, out);
    EXPECT_STREQ(out, "1203");
    EXPECT_EQ(parseDecimalDigits("1203"), 1203);
    EXPECT_EQ(parseDecimalDigits(""), 0);
    EXPECT_EQ(parseDecimalDigits("9223372036854775807"), INT64_MAX);
}

TEST(NoteNames, NoteDivisionsInBeats)
{
    // Three runs of seven: 0 to 6 halve from 4 beats, 7 to 13 are the same times 0.6666667, 14 to
    // 20 the same times 1.5. So 16 is 1 * 1.5, and -1 gives 1 beat.
    struct Case {
        int index;
        float beats;
    } cases[] = {
        {0, 4.0f}, {2, 1.0f}, {6, 0.0625f}, {9, 0.6666667f}, {16, 1.5f}, {20, 0.09375f},
        {-1, 1.0f}, {7, 4.0f * 0.6666667f}, {14, 6.0f}, {13, 0.0625f * 0.6666667f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(noteDivisionInBeats(c.index), c.beats) << c.index;
}

TEST(NoteNames, KeyboardGeometry)
{
    // An octave is 72 wide: note 60 lies at 5 * 72 = 360 and 67 at 360 + 40. Below zero the octave
    // is cut toward zero and its first key is used, so -1 lands on 0 and -13 on -72.
    struct Case {
        int note, x, width;
    } cases[] = {
        {60, 360, 9}, {61, 366, 5}, {0, 0, 9}, {11, 62, 9}, {67, 400, 10}, {69, 411, 10},
        {-1, 0, 9},   {-13, -72, 9},
    };
    for (const Case& c : cases) {
        int width = -1;
        EXPECT_EQ(keyboardKeyPosition(c.note, &width), c.x) << c.note;
        EXPECT_EQ(width, c.width) << c.note;
    }
    EXPECT_EQ(keyboardKeyPosition(70, nullptr), 420);
}
