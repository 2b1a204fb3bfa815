// The rack's display probe sets a wanted value, reads the text and restores
// the old value from the editor thread while the audio thread processes: the
// settings processing reads are single atomics, so ThreadSanitizer must see
// no race, and every output stays finite.
#include "ProbeRace.h"

TEST(DisplayProbeRace, ProbesWhileProcessing)
{
    for (int type = 1; type <= 5; ++type)
        probeWhileProcessing(type, 0.8f, 200, false);
}
