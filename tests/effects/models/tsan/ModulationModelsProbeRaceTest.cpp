// EZ-Phaser and Chorus Echo under the rack's display probe while the audio
// thread processes and automation changes parameters on it, ending with a
// sample-rate change: settings are single atomics taken at block start, so
// ThreadSanitizer must see no race and every output stays finite.
#include "../../rack-units/tsan/ProbeRace.h"
#include "ModelUnits.h"

#include <gtest/gtest.h>

TEST(ModulationModelsProbeRace, ProbesWhileProcessingAndAutomating)
{
    registerModelUnits();
    for (int type : {22, 25})
        EXPECT_TRUE(probeWhileProcessing(type, 100, true, 48000.0f)) << type;
}
