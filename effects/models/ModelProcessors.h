#pragma once
// The processor types of this library that the effect framework's factory
// leaves to it: 40 the low-pass gate, 41 the spring reverb, 45 the drive, 46
// the tape echo (also the echo inside the joined type 56), 51 and 52 the
// compressor models, 54 the vocal compressor and 57 the plate reverb. One explicit call at start-up
// registers them (and builds the section correction sets); calling it again
// changes nothing. Not for the audio thread.
void registerModelProcessors();
