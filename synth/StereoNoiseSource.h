#pragma once
// White noise on two channels with an adjustable stereo width, coloured by a
// ladder low-pass per channel: the voice's noise element source. The colour,
// slope and width arrive as the render's three control values.
#include "LadderFilter.h"
#include "SoundGenerator.h"

#include <cstdint>

class StereoNoiseSource : public SoundGenerator {
public:
    StereoNoiseSource();
    ~StereoNoiseSource() override;

    // colour 0..1 (cut-off 19000 Hz down to 2436.25 Hz), slope 0..1 (the
    // ladder's pole mix), width 0 (mono) .. 1 (independent channels).
    void render(float* left, float* right, int frames, int perFrameFlag, const float* perFrame, float colour,
                float slope, float width) override;
    float nextSample() override { return nextRandom(); }
    // The next value in [-1, 1) of the 64-bit generator.
    float nextRandom();
    // A new note from the voice's seed.
    void restart(float hz, float rate, uint64_t newSeed);

    // The ladder cut-off of a colour value.
    static float colourCutoff(float colour);

    uint64_t seed = 2222;
    LadderFilter leftLadder;
    LadderFilter rightLadder;
};
