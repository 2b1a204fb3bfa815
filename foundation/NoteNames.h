#pragma once
// Musical and numeric texts: MIDI note names (note 60 is middle C), note names
// read back from sample file names, interval names, numbers with thousands
// separators, decimal digits, note-division lengths in beats and the geometry
// of a drawn piano keyboard.
#include <cstdint>

class SimpleString;

// Appends the name of note (clamped to 0..200), with sharps ("C#") or flats
// ("Eb") for the black keys that differ, and with withOctave the octave number
// octaveOffset + note / 12 - 5. Nothing when out is null.
void noteName(int note, SimpleString* out, int octaveOffset, int sharps, int withOctave);
// The note number of a name such as "C4", "Db2", "A" (octave 5 when no digit);
// without standardOctaves 24 lower. -1 for anything else or texts over 4 bytes.
int parseNoteName(const SimpleString* text, int standardOctaves);
// True (and the note) when the file name, without extension, ends in "_" or
// " " followed by a note name: "Piano_C4.wav" gives 60.
bool noteFromFileName(const SimpleString& path, int* note);
// Appends "Perfect unison", "Minor 3rd", "Oct+Maj2nd", "One Octave" ...;
// nothing for negative values, 36 and above multiples of twelve, or a null out.
void intervalName(int semitones, SimpleString* out);

// Thousands-separated texts: 1234567 gives "1,234,567". The whole number of
// milliards is not grouped further ("1000,000,000,000"). The text lives in the
// calling thread's ring of four buffers: valid until four further calls of
// either formatter on the same thread.
const char* formatThousands(std::uint64_t value);
// The same with "-" for negative values and "+" for others when explicitPlus.
const char* formatSignedThousands(std::int32_t value, int explicitPlus);

// Writes the base-10 digits of value and a terminator (at most 21 bytes).
void formatUnsignedDecimal(std::uint64_t value, char* out);
// value * 10 + (byte - '0') for every byte: for texts of digits only.
std::int64_t parseDecimalDigits(const char* text);

// Length in quarter-note beats of division index i: 0..6 whole note to
// sixty-fourth, 7..13 their triplets, 14 and up dotted.
float noteDivisionInBeats(int index);
// x position of the note's key on a keyboard 72 units per octave; the key
// width goes to *width when given.
int keyboardKeyPosition(int note, int* width);
