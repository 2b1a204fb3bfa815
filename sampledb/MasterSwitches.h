#pragma once
// Process-wide switches that the master engine owns and sets, read by the
// sound-library code below it.
//
// authoringMode: nonzero while library authoring is on. The master sets it
// once when it is created; the tag reports turn it off while they run. The
// attribute list reads it to decide whether "Sublayer_N" and names starting
// with '_' count as internal.
//
// factoryEditMode: while on, libraries in a folder named "Factory" are
// writable, their indexes may be rebuilt and stored tags get no supplementary
// marks.
//
// Both are atomics: the master sets them on its thread, loaders read them on
// theirs.
#include <atomic>

extern std::atomic<int> authoringMode;
extern std::atomic<unsigned char> factoryEditMode;

void setAuthoringMode(int value);
void setFactoryEditMode(bool on);
