#pragma once
// The multi's background loader of sound sources: part engines queue loads
// here and get them back, one at a time, on a thread of the pool's "General
// Purpose" sub-pool (0), through their SoundSourceLoadTarget. The loader never
// loads anything itself; it keeps the order and hands the work back.
//
// Threads: addLoadJob runs on the caller's thread (editor, patch load); the
// worker runs on pool threads and calls back without holding the queue mutex.
// The queue and the worker-running flag are guarded by the queue mutex.
//
// Lifetime: the worker reaches the loader through a ticket that the pool
// carries, never through the loader's address, so a worker the pool starts
// after the loader is gone finds nothing and returns. The destructor closes
// the ticket, removes the pending workers, waits (bounded) for the queue and
// for the workers inside their loop, then frees what is still queued. An
// engine calls cancelJobs before it is destroyed.
#include "LibraryItemRef.h"
#include "ThinRule.h"

#include <cstdint>
#include <memory>

class SoundSourceLoadTarget;

// One queued load.
class SoundSourceLoadJob {
public:
    SoundSourceLoadJob();
    ~SoundSourceLoadJob();
    SoundSourceLoadJob(const SoundSourceLoadJob&) = delete;
    SoundSourceLoadJob& operator=(const SoundSourceLoadJob&) = delete;

    int32_t partIndex = 0;
    int32_t layer = 0;
    ThinRule thinning;          // all thinning off unless one was passed
    LibraryItemRef soundSource; // copy of the caller's reference
    int32_t sourceSlot = 0;     // 0 main, 1 release, 2 legato samples
    SoundSourceLoadTarget* target = nullptr; // not owned
    // The target's own mark of the request that queued the job (the target
    // tells an overtaken request by it); the loader only carries it.
    uint32_t request = 0;
};

class SingleDataBackgroundLoadManager {
public:
    // The worker's priority index and sub-pool.
    static constexpr int kWorkerPriority = 2;
    static constexpr int kWorkerSubPool = 0;

    SingleDataBackgroundLoadManager();
    ~SingleDataBackgroundLoadManager();
    SingleDataBackgroundLoadManager(const SingleDataBackgroundLoadManager&) = delete;
    SingleDataBackgroundLoadManager& operator=(const SingleDataBackgroundLoadManager&) = delete;

    // Queues a copy of the reference (and of the thinning, when given) for
    // target. A worker is queued on the pool when the progressive flag is on
    // or no worker runs; the answer is then the pool's (1 queued, 0 refused),
    // else 0. A refused worker leaves the job queued and the worker-running
    // flag as it was, so the next job asks the pool again. A null reference
    // or one whose name has no characters is refused with 0, queueing nothing.
    // The job carries request back to the target.
    int addLoadJob(SoundSourceLoadTarget* target, int partIndex, int layer, LibraryItemRef* source,
                   int sourceSlot, const ThinRule* thinning = nullptr, uint32_t request = 0);

    // The worker as the pool runs it; its argument is the loader's ticket.
    static void threadFunc(void* ticket);

    // The process-wide shutdown flag that the master raises when its
    // clean-up begins.
    static int isShuttingDown();
    static void setShuttingDown(int flag);

    // The first queued job, or null; removes and frees the first queued job
    // (nothing when empty). Neither takes the queue mutex: callers hold it
    // or know that no other thread uses the loader.
    SoundSourceLoadJob* peekFirstJob();
    void dropFirstJob();

    // For an engine about to be destroyed: frees its queued jobs and waits
    // until none of its jobs is being loaded (a load runs to its end). Not to
    // be called from the engine's own load callback. Answers the jobs freed.
    int cancelJobs(SoundSourceLoadTarget* target);

    // Written by the enqueuing engine right before addLoadJob.
    void setProgressive(int flag);
    int progressive() const;

    int isWorkerRunning() const;
    int queuedJobCount() const;
    // Part index and layer of the most recently queued job.
    int lastPartIndex() const;
    int lastLayer() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};
