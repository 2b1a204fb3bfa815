#pragma once
// Small timing aids for measuring by hand: a millisecond sleep and a
// process-wide time mark with a printed lap.

void sleepMilliseconds(int milliseconds);
// Stores the current time of day as the mark.
void markTime();
// Prints "<label>: <microseconds since the mark> \n" to the standard output
// and moves the mark to now.
void printElapsed(const char* label);
