#pragma once
// A combo: one new pitched sound source made from the sources that the parts
// of a multi play in the input mapper's Stack mode. Each part owns a bar of the
// stack (a velocity range or a key range); every zone a part would play inside
// its bar is copied into the combo, its volume scaled by the part's level and
// its range cut to the bar. The combo goes into the folder "Combos" of the
// library holding the first part's source, which is then saved.
//
// Each build appends its report lines to `report` (without separators) and
// answers 1 when the combo was stored, else 0. Warnings do not stop a build.
// Main thread: the builds only read the parts' sources and write new objects.
class DadudOzuduv;
class SimpleString;

namespace Combo {

// Velocity split; without a name the combo is "Combo " + the first part's source.
int build(DadudOzuduv* master, const SimpleString* name, SimpleString& report);
// As build, with a sampled instrument of the combo's own holding copies of the
// parts' hit bundles.
int buildWithInstrument(DadudOzuduv* master, const SimpleString* name, SimpleString& report);
// Keyboard split; the name may carry octave shifts per part: "Split [1 -1]".
int buildKeyboardSplit(DadudOzuduv* master, const SimpleString* name, SimpleString& report);
int buildKeyboardSplitWithInstrument(DadudOzuduv* master, const SimpleString* name, SimpleString& report);

constexpr int kMaxOctaveShifts = 8;
// Reads a keyboard combo's name "Name [s1 s2 ...]": the shifts of parts 1, 2, ...
// into shifts (at most kMaxOctaveShifts, from at most 127 characters between the
// brackets) and the name before "[" (at most 511 characters, without one trailing
// blank); without shifts the name stays whole. Appends the shift report and
// answers the number of shifts read.
int readOctaveShifts(const char* given, int* shifts, SimpleString& name, SimpleString& report);

} // namespace Combo
