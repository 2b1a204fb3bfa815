// The equaliser, distortion, radio and imager units under the rack's display
// probe while the audio thread processes and automation changes parameters
// on it, ending with a sample-rate change. Designs are published whole and
// settings are single atomics, so ThreadSanitizer must see no race and every
// output stays finite.
#include "ProbeRace.h"

#include <gtest/gtest.h>

TEST(EqAndShaperProbeRace, ProbesWhileProcessingAndAutomating)
{
    for (int type : {6, 7, 9, 10, 11, 12, 16, 17})
        EXPECT_TRUE(probeWhileProcessing(type, 100, true, 48000.0f)) << type;
}
