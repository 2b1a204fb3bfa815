// The formant filter under the rack's display probe while the audio thread
// processes and automates it, ending with a sample-rate change:
// ThreadSanitizer must see no race and every output stays finite.
#include "../../rack-units/tsan/ProbeRace.h"
#include "ModelUnits.h"

#include <gtest/gtest.h>

TEST(FormantFilterProbeRace, ProbesWhileProcessingAndAutomating)
{
    registerModelUnits();
    EXPECT_TRUE(probeWhileProcessing(15, 100, true, 48000.0f));
}
