// The rack's display probe sets a wanted value, reads the text and restores
// the old value from the editor thread while the audio thread processes: the
// settings processing reads are single atomics, so ThreadSanitizer must see
// no race, and every output stays finite.
#include "ProbeRace.h"

#include <gtest/gtest.h>

TEST(DisplayProbeRace, ProbesWhileProcessing)
{
    for (int type : {1, 2, 3, 4, 5, 26, 27, 28})
        EXPECT_TRUE(probeWhileProcessing(type, 200, false)) << type;
}
