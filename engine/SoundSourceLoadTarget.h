#pragma once
// The callback through which the background loader hands a queued sound-source
// load back to the part engine that queued it, on a pool thread.
class SoundSourceLoadJob;

class SoundSourceLoadTarget {
public:
    virtual ~SoundSourceLoadTarget() = default;
    // Loads the job's sound source into its layer and slot; reserved is 0.
    virtual int loadQueuedJob(SoundSourceLoadJob* job, int reserved) = 0;
};
