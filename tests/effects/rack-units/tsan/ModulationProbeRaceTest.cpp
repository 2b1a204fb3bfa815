// The flanger, the RER-Idaraz phaser and the Power Filter under the rack's
// display probe while the audio thread processes and automation changes
// parameters on it, ending with a sample-rate change: settings are single
// atomics taken at block start, so ThreadSanitizer must see no race and
// every output stays finite.
#include "ProbeRace.h"

#include <gtest/gtest.h>

TEST(ModulationProbeRace, ProbesWhileProcessingAndAutomating)
{
    for (int type : {14, 21, 24})
        EXPECT_TRUE(probeWhileProcessing(type, 100, true, 48000.0f)) << type;
}
