#pragma once
// Making room in a GrowableArray ahead of time, so that later adds (on a
// thread that must not allocate) find it.
class GrowableArray;

// Grows the array so that `extra` more adds need no allocation; frees the
// buffer it replaced. False when the memory could not be had.
bool reserveArrayRoom(GrowableArray& array, int extra);
