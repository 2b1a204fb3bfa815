#pragma once
// The process-wide pool of background threads.
//
// A job is a function, one pointer argument and a priority index. The pool has
// up to four numbered sub-pools; each owns its worker threads, a queue ordered
// from the highest priority index down (first in, first out among equals), one
// mutex and one condition on which idle workers wait. Workers run under the
// real-time first-in-first-out policy when the system allows it; each job
// switches its thread to the job's own priority first. Refusals of the
// real-time policy (no privilege) are ignored and the thread keeps its normal
// priority.
//
// Sub-pools are configured before the first use (ThreadPool::configureSubPool)
// and are started lazily, with all their threads, by the first call that needs
// them. Diagnostic lines go through logMessage.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "GrowableArray.h"

typedef void (*ThreadJobFunction)(void* argument);

struct ThreadJob {
    void* argument;
    ThreadJobFunction function;
    int32_t priority;  // larger runs first
    // Called with the argument instead of the function when the pool lets the
    // job go without running it (removed, or still queued or handed over when
    // its sub-pool shuts down), so that an owner waiting for the job's end can
    // let go of what it holds. Runs with the sub-pool's lock held: it must be
    // short and must not call the pool.
    ThreadJobFunction dropped = nullptr;
};

// A job request whose storage belongs to the caller (usually a member of the
// object the job works on): handing it to a sub-pool never waits and never
// allocates, so the audio thread can start and end background work with it.
// A request is handed over at most once until its job has been taken.
struct ThreadJobRequest {
    ThreadJob job = {nullptr, nullptr, 0};
    ThreadJobRequest* next = nullptr;
};

// The scheduling priority of a priority index: {1, 2, 14, 15, 20} for 0..4,
// 1 for any other index.
int threadSchedulingPriority(int priorityIndex);

// Reads the thread's scheduling parameters, replaces the priority with the
// one of the index and sets them again with the real-time FIFO policy.
// Failures are ignored; answers whether the system accepted the change.
bool applyThreadPriority(pthread_t thread, int priorityIndex);

class ThreadSubPool;

class SingleThreadInThreadPool {
public:
    SingleThreadInThreadPool(ThreadSubPool* subPool, int index, int priorityIndex);
    virtual ~SingleThreadInThreadPool();

    SingleThreadInThreadPool(const SingleThreadInThreadPool&) = delete;
    SingleThreadInThreadPool& operator=(const SingleThreadInThreadPool&) = delete;

    // Starts the system thread (detached). On failure the caller deletes the object.
    bool start();
    void setToTerminate();
    bool isBusy() const { return busy.load(std::memory_order_acquire) != 0; }
    bool isAlive() const { return alive.load(std::memory_order_acquire) != 0; }

    static void* staticThreadFunction(void* self);

    int32_t index;
    pthread_t thread;
    std::atomic<int32_t> terminate{0};
    std::atomic<int32_t> busy{0};
    std::atomic<int32_t> alive{0};
    int32_t currentPriorityIndex;
    ThreadSubPool* subPool;
    void* autoreleasePool = nullptr;

private:
    void run();
};

class ThreadSubPool {
public:
    static const int kMaxThreads = 128;
    // Jobs the queue holds without growing: adds from the audio thread (taps
    // starting and ending background loads) never allocate below this.
    static constexpr int kReservedJobs = 4096;
    // How often the first worker of an idle sub-pool looks for a hand-off
    // whose wake-up came too early.
    static constexpr long kHandOffWatchMilliseconds = 100;

    // Starts `threadCount` workers (capped at 128) at the priority index.
    ThreadSubPool(int threadCount, int priorityIndex);
    // Shuts the sub-pool down: refuses new jobs, asks every started thread to
    // end and waits, without a time limit, until all have ended (a running job
    // is finished first); the jobs still queued or handed over are dropped,
    // each owner told through its job's `dropped`.
    ~ThreadSubPool();

    ThreadSubPool(const ThreadSubPool&) = delete;
    ThreadSubPool& operator=(const ThreadSubPool&) = delete;

    // Queues the job. False while draining, or when `blocking` is false and the
    // mutex is held by someone else (a non-blocking add never waits and, below
    // kReservedJobs pending jobs, never allocates). With `replace`, pending jobs with the same
    // function and argument are removed first. `dropped` is the job's drop notice.
    bool addJob(void* argument, ThreadJobFunction function, int priority, bool replace,
                bool blocking, ThreadJobFunction dropped = nullptr);
    // Queues the request's job without waiting: when another thread holds the
    // mutex the request waits on a lock-free list that the workers move into
    // the queue. False only while draining.
    bool handOff(ThreadJobRequest* request);
    // Removes matching pending jobs (from the last to the first): function given:
    // same function and, unless argument is null, same argument; function null:
    // same argument; both null: all. Running jobs are not touched; each removed
    // job's `dropped` is called.
    void removeJobs(ThreadJobFunction function, void* argument, bool lock);
    // Refuses new jobs, drops the pending ones, waits at most 10 s for the
    // running ones, then accepts again.
    void waitUntilJobsAreFinished();
    // Polls every millisecond until no worker is busy, at most 10 s. Pending
    // jobs stay queued. True when all became idle in time.
    bool waitUntilAllThreadsIdle();
    // Raises the thread count to n (capped at 128) and starts workers in every
    // empty slot below it.
    void ensureThreads(int n);
    // Called by a worker as it ends.
    void notifyOfTermination(SingleThreadInThreadPool* thread);

    // Hold and let go of the queue's lock from outside, so that tests can
    // show who waits for it and who does not.
    void lockQueue() { pthread_mutex_lock(&mutex_); }
    void unlockQueue() { pthread_mutex_unlock(&mutex_); }

    int pendingJobCount();
    int runningJobCount() const { return runningJobs_.load(std::memory_order_acquire); }
    int threadCount() const { return threadCount_; }
    int startedThreadCount();
    bool isAccepting() const { return accepting_.load(std::memory_order_acquire) != 0; }
    int priorityIndex() const { return priorityIndex_; }

private:
    friend class SingleThreadInThreadPool;
    bool anyThreadBusy();
    bool waitForIdleLogged();
    void removeJobsLocked(ThreadJobFunction function, void* argument);
    // The queue is jobs_[jobsHead_ .. count): taking the first job moves the
    // head instead of the rest of the queue. Called with the mutex held.
    int pendingLocked() const { return jobs_.count() - jobsHead_; }
    bool takeFirstJobLocked(ThreadJob& job);
    // Queues one job by priority; the mutex is held.
    void* insertJobLocked(const ThreadJob& job);
    // Moves handed-over requests into the queue, oldest first; the mutex is held.
    void takeHandOffsLocked();
    // Waits on the condition; the mutex is held. With watchHandOffs the wait
    // ends after kHandOffWatchMilliseconds at the latest.
    void waitForWorkLocked(bool watchHandOffs);

    int32_t pendingTerminations_ = 0;
    int32_t threadCount_ = 0;
    SingleThreadInThreadPool* threads_[kMaxThreads] = {};
    pthread_mutex_t mutex_;
    pthread_cond_t condition_;
    GrowableArray jobs_;
    int32_t jobsHead_ = 0;
    std::atomic<ThreadJobRequest*> handOffs_{nullptr};
    std::atomic<int32_t> accepting_{1};
    std::atomic<int32_t> runningJobs_{0};
    int32_t priorityIndex_ = 2;
};

// Shuts a sub-pool down and frees it (the destructor does the work).
void DestructThreadSUBPool(ThreadSubPool* subPool);

class ThreadPool {
public:
    static const int kMaxSubPools = 4;

    // Index above 3 is ignored. Before the pool has started: the sub-pool count
    // becomes at least index + 1 and the thread count (capped at 128) and the
    // priority index are stored. The name is descriptive only.
    static void configureSubPool(int index, int threadCount, const char* name, int priorityIndex);
    // Starts the pool if needed and queues the job in the sub-pool. False for an
    // unconfigured sub-pool, while it drains, or (non-blocking) when its mutex is held.
    // `dropped` is told when the job is let go without running (see ThreadJob).
    static bool addJob(void* argument, ThreadJobFunction function, int priority, int subPool,
                       bool replace, bool blocking, ThreadJobFunction dropped = nullptr);
    // The non-waiting form for the audio thread: never starts the pool, never
    // allocates. False before the pool has started, for an unconfigured
    // sub-pool, or while it drains.
    static bool handOffJob(ThreadJobRequest* request, int subPool);
    static void removeJobs(ThreadJobFunction function, void* argument);
    static void waitUntilJobsAreFinished();
    static void waitUntilAllThreadsIdle();
    // Only when started, configured and larger than now: more threads.
    static void setSubPoolThreadCount(int index, int threadCount);
    // Jobs running now; *pending = queue length, *threadCount = configured
    // count (all zero before the pool has started).
    static int getSubPoolStatus(int index, int* pending, int* threadCount);

    // Creates the configured sub-pools once; safe to call from several threads.
    static void initialize();
    static bool isStarted();
    // The at-exit work: shuts every sub-pool down in index order; the pool can
    // be started again afterwards with the same configuration.
    static void shutdown();

    // For the status line and tests; null before the pool has started.
    static ThreadSubPool* subPool(int index);
    static int subPoolCount();
    static int configuredThreadCount(int index);
    static int configuredPriorityIndex(int index);
};

// One line "Pool: #jobs=%d/%d\n" per sub-pool (running jobs / thread count);
// nothing before the pool has started.
void printThreadPoolStatus(FILE* out);
