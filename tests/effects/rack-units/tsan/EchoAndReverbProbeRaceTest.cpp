// The rack's display probe sets a wanted value, reads the text and restores
// the old one from the editor thread, which also writes each value back,
// while the audio thread processes the echo and reverb units: values are
// atomics the audio thread hands to its DSP objects at block start, so
// ThreadSanitizer sees no race and every output stays finite.
#include "ProbeRace.h"

#include <gtest/gtest.h>

TEST(EchoAndReverbProbeRace, ProbesAndWritesBackWhileProcessing)
{
    for (int type = 29; type <= 33; ++type)
        EXPECT_TRUE(probeWhileProcessing(type, 60, false, 0.0f, true)) << type;
}
