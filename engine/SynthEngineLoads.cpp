// The part engine's side of the background loader: the callback through which
// a queued job comes back, and the cancelling of its jobs before teardown.
#include "SynthEngine.h"

#include "SingleDataBackgroundLoadManager.h"

SoundSourceObject* SynthEngine::loadLayerSlot(int layer, LibraryItemRef* source, int synchronous, int slot,
                                              ThinRule* thinning, void* progress, int reservedA, int reservedB)
{
    (void)layer, (void)source, (void)synchronous, (void)slot, (void)thinning, (void)progress, (void)reservedA,
        (void)reservedB;
    return nullptr;
}

int SynthEngine::loadJobSoundSource(SoundSourceLoadJob* job)
{
    if (!job)
        return 0;
    return loadLayerSlot(job->layer, &job->soundSource, 1, job->sourceSlot, &job->thinning, nullptr, 0, 0) ? 1 : 0;
}

int SynthEngine::loadQueuedJob(SoundSourceLoadJob* job, int reserved)
{
    (void)reserved;
    return loadJobSoundSource(job);
}

int SynthEngine::cancelQueuedLoads()
{
    return loader_ ? loader_->cancelJobs(this) : 0;
}
