// Zuzo Redurozara and Zivoz Uvuriv under the rack's display probe while the
// audio thread processes and automates them, ending with a sample-rate
// change: ThreadSanitizer must see no race and every output stays finite.
#include "../../rack-units/tsan/ProbeRace.h"
#include "ModelUnits.h"

#include <gtest/gtest.h>

TEST(ResonatorChorusProbeRace, ProbesWhileProcessingAndAutomating)
{
    registerModelUnits();
    for (int type : {19, 49})
        EXPECT_TRUE(probeWhileProcessing(type, 100, true, 48000.0f)) << type;
}
