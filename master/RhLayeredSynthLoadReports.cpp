// The part's answers to the master's questions about its sound-source loads.
#include "RhLayeredSynthSlots.h"

#include "SingleDataBackgroundLoadManager.h"

int RhLayeredSynth::shouldStopLoad(LoadReporter* progress)
{
    if (progress) {
        // Only this part's own records are its to answer; every one of them
        // reports through the one sink its records are made with.
        const SlotLoadProgress own(this, 0, 0);
        if (progress->sink != own.sink || static_cast<SlotLoadProgress*>(progress)->engine != this)
            return -1;
    }
    if (anyTrackerCancelled())
        return 1;
    return SingleDataBackgroundLoadManager::isShuttingDown() ? 1 : 0;
}
