// The tremolo, envelope filter, retro flanger and retro phaser under the
// rack's display probe: the editor thread sets wanted values, reads the texts
// (the envelope filter's compressor texts included) and restores the old
// values while the audio thread processes. Their settings are single atomics
// taken at the start of each call, so ThreadSanitizer must see no race, and
// every output stays finite.
#include "../../rack-units/tsan/ProbeRace.h"
#include "ModelUnits.h"

#include <gtest/gtest.h>

TEST(ModulationUnitsProbeRace, ProbesWhileProcessing)
{
    registerModelUnits();
    for (int type : {20, 23, 48, 50})
        EXPECT_TRUE(probeWhileProcessing(type, 100, false)) << type;
}

// The same while the audio thread also sets parameters before each block, as
// automation does.
TEST(ModulationUnitsProbeRace, ProbesWhileAutomated)
{
    registerModelUnits();
    for (int type : {20, 23, 48, 50})
        EXPECT_TRUE(probeWhileProcessing(type, 100, true, 48000.0f)) << type;
}
