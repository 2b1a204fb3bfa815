// The rack's display probe sets a wanted value, reads the text and restores
// the old one from the editor thread while the audio thread processes the
// echo and reverb units: values are atomics the audio thread hands to its DSP
// objects at block start, so ThreadSanitizer sees no race and every output
// stays finite.
#include "ProbeRace.h"

TEST(EchoAndReverbProbeRace, ProbesWhileProcessing)
{
    for (int type = 29; type <= 33; ++type)
        probeWhileProcessing(type, 0.3f, 60, true);
}
