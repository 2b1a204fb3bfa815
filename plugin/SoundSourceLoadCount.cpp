#include "SoundSourceLoadCount.h"

#include "DadudOzuduv.h"
#include "ImpulseLoader.h"
#include "RhLayeredSynth.h"

#include <algorithm>

int outstandingSoundSourceLoads(DadudOzuduv& master)
{
    int loads = 0;
    for (int i = 0; i < master.getPartCount(); ++i) {
        const auto* part = dynamic_cast<const RhLayeredSynth*>(master.part(i));
        if (!part)
            continue;
        // A queued load counts among the unfinished ones until it is done;
        // a part whose trackers are still busy has at least one.
        loads += part->isLoadPending() ? std::max(1, part->loadsUnfinished()) : part->loadsUnfinished();
        // A placed source whose organ streams are still to be built (by the
        // idle call the host makes next) plays silence until they are.
        loads += part->streamBuildsPending();
        // Work a load or a restore left for the main thread (voices to
        // build, streams to place, rack units to change) changes the sound
        // at the idle call that does it: a render that started before would
        // change at a moment that depends on the threads' timing.
        if (part->pendingMainThreadTasks() != 0 || part->hasPendingSlotWork())
            ++loads;
    }
    if (master.hasPendingSlotWork())
        ++loads;
    // An impulse a unit still reads: the unit is silent while the read holds
    // it and changes its sound when the read ends.
    loads += ImpulseLoader::pendingLoadCount();
    return loads;
}
