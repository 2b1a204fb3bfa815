#pragma once
// The 54 slots of a drum kit, grouped by piece type:
//   0 side stick (0-1), 1 snare (2-6), 2 kick (7-8), 3 toms (9-24, four
//   articulations for each of four toms), 4 cymbals (25-40, four for each of
//   four cymbals), 5 hi-hat (41-53). Other slots have type -1.
class SimpleString;

int pieceTypeForSlot(int slot);
// 0, 2, 7, 9, 25, 41 for types 0 to 5; -1 otherwise.
int firstSlotOfPieceType(int type);
// 1 for tom slots, with the articulation (0 hit, 1 flam, 2 rimshot, 3 other)
// and the tom (from 0); 0 otherwise.
int tomSlotInfo(int slot, int* outArticulation, int* outTom);
// The same for cymbal slots (0 hit, 1 bell, 2 choke, 3 other).
int cymbalSlotInfo(int slot, int* outArticulation, int* outCymbal);
// Appends the type's name ("Tom 1" .. "Tom 4", "Cymbal Crash" ... by sub-kind).
void pieceTypeName(int type, SimpleString& out, int subKind);
// Appends the slot's name ("Tom-1-Rimshot", "HiHat-Open 75%", "(Unnamed)").
void drumPieceName(int slot, SimpleString& out);
