/*
 * Queues jobs by priority and runs them on detached worker threads grouped into sub-pools. The
 * static ThreadPool calls find a sub-pool by index, most of them starting the pool first if
 * needed, and pass the work on to it. There a job enters the queue directly under the sub-pool's
 * mutex, or through a lock-free list that whoever next holds the mutex empties into the queue.
 * Workers loop over wait, take, run and count out, and share the mutex, the condition and the
 * queue with the callers. At shutdown the sub-pool flags its workers, signals until the last has
 * reported its end, and then drops what is still queued.
 */
#include "ThreadPool.h"

#include "DiagnosticsLog.h"
#include "PlatformServices.h"

#include <sched.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Gives the low 32 bits of the address, enough to match log lines with %x; on a 64-bit system two
// objects could in principle show the same value.
unsigned poolIdentity(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(object) & 0xffffffffu);
}

void sleepOneMillisecond()
{
    struct timespec ts = {0, 1000000};
    // nanosleep writes the time left back into ts when a signal interrupts it, so the loop sleeps
    // just the remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// Clamps to 0..kMaxThreads: -3 gives 0, 6 stays 6 and 200 gives 128. The result is used as a bound
// for the threads_ array.
int capThreadCount(int n)
{
    if (n < 0)
        return 0;
    return n > ThreadSubPool::kMaxThreads ? ThreadSubPool::kMaxThreads : n;
}

// Process-wide configuration and state of the pool. Allocated once and never
// freed, so that the at-exit handler can still use it whatever the order of
// static destruction.
struct ThreadPoolState {
    std::mutex startMutex;  // guards the lazy start, configuration and shutdown
    // Set with release order after subPools is filled, so a reader that sees true with acquire
    // order also sees the pointers.
    std::atomic<bool> started{false};
    int subPoolCount = 1;
    int threadCounts[ThreadPool::kMaxSubPools] = {6, 6, 6, 6};
    int priorityIndexes[ThreadPool::kMaxSubPools] = {2, 2, 2, 2};
    ThreadSubPool* subPools[ThreadPool::kMaxSubPools] = {};
};

ThreadPoolState& poolState()
{
    static ThreadPoolState* state = new ThreadPoolState;
    return *state;
}

// Process exit waits here for running jobs to return, because destroying a sub-pool has no time
// limit.
void threadPoolExitHandler()
{
    logMessage("static thread cleanter BEGINNING");
    ThreadPool::shutdown();
}

// Registers the exit handler when the library is loaded.
struct ThreadPoolExitRegistration {
    ThreadPoolExitRegistration()
    {
        poolState();
        std::atexit(threadPoolExitHandler);
    }
} threadPoolExitRegistration;

} // namespace

int threadSchedulingPriority(int priorityIndex)
{
    static const int table[5] = {1, 2, 14, 15, 20};
    if (priorityIndex < 0 || priorityIndex > 4)
        return 1;
    return table[priorityIndex];
}

bool applyThreadPriority(pthread_t thread, int priorityIndex)
{
    int policy = 0;
    struct sched_param param;
    std::memset(&param, 0, sizeof param);
    // The current parameters are read so that only the priority changes; the policy that comes
    // back is not used, since SCHED_FIFO is set in its place.
    if (pthread_getschedparam(thread, &policy, &param) != 0)
        return false;
    param.sched_priority = threadSchedulingPriority(priorityIndex);
    return pthread_setschedparam(thread, SCHED_FIFO, &param) == 0;
}

// ---------------------------------------------------------------------------
// SingleThreadInThreadPool

SingleThreadInThreadPool::SingleThreadInThreadPool(ThreadSubPool* owner, int slot, int priorityIndex)
    : index(slot), thread(), currentPriorityIndex(priorityIndex), subPool(owner)
{
}

SingleThreadInThreadPool::~SingleThreadInThreadPool() = default;

bool SingleThreadInThreadPool::start()
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    // Nobody joins a worker. The sub-pool learns of its end through notifyOfTermination, and the
    // worker object deletes itself.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = pthread_create(&thread, &attr, &SingleThreadInThreadPool::staticThreadFunction, this);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

// Only raises the flag. A sleeping worker notices it once something signals the condition, which
// the sub-pool's destructor does repeatedly.
void SingleThreadInThreadPool::setToTerminate()
{
    logMessage(" SingleThreadInThreadPool::setToTerminate() = setting flag ON %x", poolIdentity(this));
    terminate.store(1, std::memory_order_release);
}

void* SingleThreadInThreadPool::staticThreadFunction(void* self)
{
    static_cast<SingleThreadInThreadPool*>(self)->run();
    return nullptr;
}

// The worker's life: each pass takes one job under the mutex and runs it with the mutex released,
// so other workers and callers can use the queue meanwhile. The flag is checked both before taking
// a job and after running one, and both exits lead to the common end below the loop.
void SingleThreadInThreadPool::run()
{
    alive.store(1, std::memory_order_release);
    autoreleasePool = newAutoreleasePool();  // held for the worker's whole life
    ThreadSubPool* pool = subPool;
    bool finishedJob = false;
    for (;;) {
        pthread_mutex_lock(&pool->mutex_);
        // The job that just ran is counted out under the same lock that takes
        // the next one: one lock per job.
        if (finishedJob) {
            pool->runningJobs_.fetch_sub(1, std::memory_order_acq_rel);
            busy.store(0, std::memory_order_release);
            finishedJob = false;
        }
        pool->takeHandOffsLocked();
        // Tested again after each wake-up, because a condition wait can return without a signal
        // and another worker may have taken the job first.
        while (terminate.load(std::memory_order_acquire) == 0 && pool->pendingLocked() == 0) {
            // Worker 0 alone uses the timed wait, so an idle sub-pool has one thread waking
            // periodically instead of all of them.
            pool->waitForWorkLocked(index == 0);
            pool->takeHandOffsLocked();
        }
        // Termination comes before pending work: jobs still queued stay there for the destructor
        // to drop.
        if (terminate.load(std::memory_order_acquire) != 0) {
            logMessage("SingleThreadInThreadPool::staticThreadFunction() - term flag was set: extiting thread; %d - %x",
                       index, poolIdentity(this));
            pthread_mutex_unlock(&pool->mutex_);
            busy.store(0, std::memory_order_release);
            alive.store(0, std::memory_order_release);
            releaseObject(autoreleasePool);
            autoreleasePool = nullptr;
            break;
        }
        // Set before the mutex is released, so anyThreadBusy, which takes the same mutex, cannot
        // find a job gone from the queue while its worker still looks idle.
        busy.store(1, std::memory_order_release);
        ThreadJob job;
        // The result needs no check: the wait loop ended with a job pending and the mutex has been
        // held since.
        pool->takeFirstJobLocked(job);
        pool->runningJobs_.fetch_add(1, std::memory_order_acq_rel);
        pthread_mutex_unlock(&pool->mutex_);

        // Skips the system call when the last job had the same priority. The new index is recorded
        // even if the system refuses it, so a refusal is not retried for each job.
        if (currentPriorityIndex < 0 || currentPriorityIndex != job.priority) {
            applyThreadPriority(pthread_self(), job.priority);
            currentPriorityIndex = job.priority;
        }
        if (job.function)
            job.function(job.argument);
        // The job still counts as running, and the worker as busy, until the next pass has the
        // mutex.
        finishedJob = true;

        // This exit does not reach the count-out at the top of the loop, so runningJobs_ is
        // lowered here, once for the job just run.
        if (terminate.load(std::memory_order_acquire) != 0) {
            pthread_mutex_lock(&pool->mutex_);
            pool->runningJobs_.fetch_sub(1, std::memory_order_acq_rel);
            pthread_mutex_unlock(&pool->mutex_);
            busy.store(0, std::memory_order_release);
            releaseObject(autoreleasePool);
            autoreleasePool = nullptr;
            logMessage("SingleThreadInThreadPool::staticThreadFunction() - term flag was set: extiting thread; %d - %x",
                       index, poolIdentity(this));
            alive.store(0, std::memory_order_release);
            break;
        }
    }
    // The last use of the sub-pool: once this call has released the mutex, the destructor may
    // destroy the pool. The object is deleted afterwards because the call still reads its index.
    pool->notifyOfTermination(this);
    delete this;
}

// ---------------------------------------------------------------------------
// ThreadSubPool

ThreadSubPool::ThreadSubPool(int threadCount, int priorityIndex)
    : threadCount_(capThreadCount(threadCount)), jobs_(static_cast<int>(sizeof(ThreadJob))),
      priorityIndex_(priorityIndex)
{
    pthread_mutex_init(&mutex_, nullptr);
    pthread_cond_init(&condition_, nullptr);
    const int growBy = jobs_.growBy();
    // The growth step is raised for this one makeRoom call and then restored, so the queue starts
    // with its reserve while later growth uses the normal step.
    jobs_.setGrowBy(kReservedJobs);
    jobs_.makeRoom();
    jobs_.setGrowBy(growBy);
    // Comes last because new workers go straight to the mutex, the condition and the queue.
    ensureThreads(threadCount_);
}

// Must not run inside a job of this sub-pool: the wait below would be for the very worker that is
// executing it.
ThreadSubPool::~ThreadSubPool()
{
    logMessage("DestructThread SUBPool ENTER %x", poolIdentity(this));
    // A hand-off refused from now on stays with its owner; one that got in
    // before is dropped below with the queue.
    accepting_.store(0, std::memory_order_release);
    pthread_mutex_lock(&mutex_);
    int started = 0;
    for (int i = 0; i < kMaxThreads; ++i)
        if (threads_[i])
            ++started;
    // Set under the same lock as the flags and before them, so every worker's decrement in
    // notifyOfTermination starts from the full count.
    pendingTerminations_ = started;
    for (int i = 0; i < kMaxThreads; ++i)
        if (threads_[i])
            threads_[i]->setToTerminate();
    pthread_mutex_unlock(&mutex_);

    for (;;) {
        pthread_mutex_lock(&mutex_);
        int pending = pendingTerminations_;
        pthread_mutex_unlock(&mutex_);
        if (pending <= 0)
            break;
        logMessage("DestructThreadSUBPool:  sending signal; %x\n", poolIdentity(this));
        // One signal need not wake more than one waiter, and a signal sent while nobody waits is
        // lost, so it is repeated each round. Six idle workers may take six rounds; a worker
        // inside a long job keeps the loop going until the job returns.
        pthread_cond_signal(&condition_);
        sleepOneMillisecond();
        logMessage("DestructThreadSUBPool: Sleeping: pending count %d, %x\n", pending, poolIdentity(this));
    }
    logMessage("DestructThreadPool EXITING (done) %d, %x\n", pendingTerminations_, poolIdentity(this));
    // The workers are gone: what is still queued or handed over never runs.
    // Its owners may be waiting for its end (a sample file's busy flag lives
    // on in a cache after the pool is gone), so each is told.
    pthread_mutex_lock(&mutex_);
    // Two nulls match every job. Requests still on the hand-off list are moved into the queue
    // first, so their owners are told as well.
    removeJobsLocked(nullptr, nullptr);
    pthread_mutex_unlock(&mutex_);
    jobs_.freeAll();
    pthread_cond_destroy(&condition_);
    pthread_mutex_destroy(&mutex_);
}

void DestructThreadSUBPool(ThreadSubPool* subPool)
{
    delete subPool;
}

// Never lowers the count: with 6 threads, n = 4 leaves 6. It still tries each empty slot again,
// including one whose start failed earlier. The mutex is held throughout, so a new worker blocks
// at its first lock until its slot is recorded and its priority applied.
void ThreadSubPool::ensureThreads(int n)
{
    pthread_mutex_lock(&mutex_);
    n = capThreadCount(n);
    if (n > threadCount_)
        threadCount_ = n;
    for (int i = 0; i < threadCount_; ++i) {
        if (threads_[i])
            continue;
        SingleThreadInThreadPool* worker = new SingleThreadInThreadPool(this, i, priorityIndex_);
        if (!worker->start()) {
            delete worker;  // the slot stays empty; the sub-pool runs with what it has
            continue;
        }
        threads_[i] = worker;
        applyThreadPriority(worker->thread, priorityIndex_);
    }
    pthread_mutex_unlock(&mutex_);
}

bool ThreadSubPool::addJob(void* argument, ThreadJobFunction function, int priority, bool replace,
                           bool blocking, ThreadJobFunction dropped)
{
    if (accepting_.load(std::memory_order_acquire) == 0)
        return false;
    if (blocking) {
        pthread_mutex_lock(&mutex_);
    } else if (pthread_mutex_trylock(&mutex_) != 0) {
        return false;
    }
    // Done before the insertion, since the new job would match too. The replaced jobs get their
    // drop notice, with the mutex held.
    if (replace)
        removeJobsLocked(function, argument);
    // A full buffer with taken jobs in front: reuse their room before growing.
    if (jobsHead_ > 0 && jobs_.count() >= jobs_.capacity() - 1) {
        jobs_.removeRange(0, jobsHead_);
        jobsHead_ = 0;
    }
    ThreadJob job;
    job.argument = argument;
    job.function = function;
    job.priority = priority;
    job.dropped = dropped;
    // Requests handed over earlier go in first, so they stay ahead of this job at equal priority.
    takeHandOffsLocked();
    void* stored = insertJobLocked(job);
    if (stored)
        pthread_cond_signal(&condition_);
    pthread_mutex_unlock(&mutex_);
    return stored != nullptr;
}

void* ThreadSubPool::insertJobLocked(const ThreadJob& job)
{
    // A full buffer with taken jobs in front: reuse their room before growing.
    if (jobsHead_ > 0 && jobs_.count() >= jobs_.capacity() - 1) {
        // Drops the entries before the head and shifts the pending ones down. With capacity 4096,
        // count 4095 and head 10, 4085 entries remain and the head becomes 0.
        jobs_.removeRange(0, jobsHead_);
        jobsHead_ = 0;
    }
    // Before the first queued job of a lower priority (the queue runs from the
    // highest priority down, first in first out among equals); searched from
    // the back, where a job of the same priority goes.
    const int n = jobs_.count();
    int at = n;
    // The strict comparison keeps equals in order of arrival. With 4, 2, 2, 1 pending, a new 2
    // passes the 1 and stops behind the second 2. The search ends at the head, so a job cannot
    // land among the entries already taken.
    while (at > jobsHead_ && static_cast<ThreadJob*>(jobs_.itemRef(at - 1))->priority < job.priority)
        --at;
    return at < n ? jobs_.insertBefore(&job, at) : jobs_.add(&job);
}

void ThreadSubPool::takeHandOffsLocked()
{
    // Detaches the whole list in one step, so pushes going on at the same time just start a new
    // one. Acquire pairs with the release in handOff and makes the requests' contents visible
    // here.
    ThreadJobRequest* list = handOffs_.exchange(nullptr, std::memory_order_acquire);
    // The list is newest first: reverse it so equal priorities keep their order.
    ThreadJobRequest* oldestFirst = nullptr;
    // Requests pushed as A, B, C arrive as C, B, A and leave this loop as A, B, C.
    while (list) {
        ThreadJobRequest* next = list->next;
        list->next = oldestFirst;
        oldestFirst = list;
        list = next;
    }
    while (oldestFirst) {
        ThreadJobRequest* next = oldestFirst->next;
        // The job is copied and next is read and cleared before the insertion; after it the
        // request is not touched again, because its owner may reuse it once the job has been
        // taken.
        const ThreadJob job = oldestFirst->job;
        oldestFirst->next = nullptr;
        insertJobLocked(job);
        oldestFirst = next;
    }
}

void ThreadSubPool::waitForWorkLocked(bool watchHandOffs)
{
    // Idle workers sleep on the condition until a job is added. A hand-off
    // signals without the mutex and can slip in just before a worker's wait
    // begins while no other worker waits: the first worker alone wakes now
    // and then to pick such a request up; every other worker, and every
    // job that finishes, takes hand-offs too.
    if (!watchHandOffs) {
        // Releases the mutex while asleep and holds it again on return, as the caller's loop
        // requires.
        pthread_cond_wait(&condition_, &mutex_);
        return;
    }
    struct timespec until;
    // The condition was created with default attributes, so its timeouts are measured against
    // CLOCK_REALTIME as an absolute time.
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += kHandOffWatchMilliseconds * 1000000L;
    // pthread_cond_timedwait rejects a nanosecond field of a full second or more. From 950000000,
    // adding 100 ms gives 1050000000, which becomes 50000000 and one more second.
    while (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        until.tv_sec += 1;
    }
    pthread_cond_timedwait(&condition_, &mutex_, &until);
}

// With the mutex free, the job is copied into the queue at once and the request is no longer
// needed. Otherwise the request itself is linked into the list, and its storage must stay valid
// until a holder of the mutex has moved it.
bool ThreadSubPool::handOff(ThreadJobRequest* request)
{
    if (!request || accepting_.load(std::memory_order_acquire) == 0)
        return false;
    if (pthread_mutex_trylock(&mutex_) == 0) {
        takeHandOffsLocked();
        void* stored = insertJobLocked(request->job);
        if (stored)
            pthread_cond_signal(&condition_);
        pthread_mutex_unlock(&mutex_);
        return stored != nullptr;
    }
    ThreadJobRequest* head = handOffs_.load(std::memory_order_relaxed);
    do {
        // A failed exchange loads the current head into head, so next is set again on each try.
        // The release order publishes the job and the link together.
        request->next = head;
    } while (!handOffs_.compare_exchange_weak(head, request, std::memory_order_release, std::memory_order_relaxed));
    pthread_cond_signal(&condition_);
    return true;
}

bool ThreadSubPool::takeFirstJobLocked(ThreadJob& job)
{
    if (pendingLocked() <= 0)
        return false;
    job = *static_cast<ThreadJob*>(jobs_.itemRef(jobsHead_));
    ++jobsHead_;
    // With three jobs, the third take brings the head to 3, equal to the count; emptying the array
    // and resetting the head keeps pendingLocked at 0. The job was copied out beforehand.
    if (jobsHead_ == jobs_.count()) {
        jobs_.clear();
        jobsHead_ = 0;
    }
    return true;
}

void ThreadSubPool::removeJobsLocked(ThreadJobFunction function, void* argument)
{
    // Brings handed-over requests into the queue so that they can match too.
    takeHandOffsLocked();
    // Going backwards, removeAt shifts only entries already examined, so none is skipped. Entries
    // before the head belong to jobs already taken and are left alone.
    for (int i = jobs_.count() - 1; i >= jobsHead_; --i) {
        const ThreadJob* job = static_cast<const ThreadJob*>(jobs_.itemRef(i));
        bool match;
        if (function)
            match = job->function == function && (argument == nullptr || job->argument == argument);
        else if (argument)
            match = job->argument == argument;
        else
            match = true;
        if (match) {
            // Copied because job points into the array, whose entries move when this one is
            // removed.
            const ThreadJob removed = *job;
            jobs_.removeAt(i);
            if (removed.dropped)
                removed.dropped(removed.argument);
        }
    }
    if (jobsHead_ == jobs_.count()) {
        jobs_.clear();
        jobsHead_ = 0;
    }
}

// Pass lock as false only when the calling thread already holds the mutex, for example through
// lockQueue; the mutex is not recursive.
void ThreadSubPool::removeJobs(ThreadJobFunction function, void* argument, bool lock)
{
    if (lock)
        pthread_mutex_lock(&mutex_);
    removeJobsLocked(function, argument);
    if (lock)
        pthread_mutex_unlock(&mutex_);
}

bool ThreadSubPool::anyThreadBusy()
{
    // Also keeps the workers alive during the scan: a worker clears its slot under this mutex
    // before it deletes itself.
    pthread_mutex_lock(&mutex_);
    bool anyBusy = false;
    for (int i = 0; i < kMaxThreads && !anyBusy; ++i)
        if (threads_[i] && threads_[i]->isBusy())
            anyBusy = true;
    pthread_mutex_unlock(&mutex_);
    return anyBusy;
}

bool ThreadSubPool::waitForIdleLogged()
{
    unsigned id = poolIdentity(this);
    logMessage(" ThreadPool::waitUntilAllThreadsIdle - beginning 10 seconds; %x", id);
    // 10000 sleeps of 1 ms, but never beyond 10 s of real time: on a loaded
    // machine each sleep lasts longer than asked.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The mutex is taken anew for each poll and free during the sleep, so workers can finish and
    // count out. Called from a job of this sub-pool, the wait runs its full time, because that
    // job's own worker stays busy.
    for (int loops = 0; loops < 10000; ++loops) {
        if (!anyThreadBusy()) {
            logMessage(" ThreadPool::waitUntilAllThreadsIdle: all done after %d loops; %x", loops, id);
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        sleepOneMillisecond();
    }
    logMessage(" ThreadPool::waitUntilAllThreadsIdle: some Ts still running after 10 secs; %x", id);
    return false;
}

bool ThreadSubPool::waitUntilAllThreadsIdle()
{
    return waitForIdleLogged();
}

void ThreadSubPool::waitUntilJobsAreFinished()
{
    unsigned id = poolIdentity(this);
    logMessage("ThreadSubPool::waitUntilJobsAreFinished() ENTER %x ", id);
    // Refusing comes before emptying the queue, so that callers arriving later do not refill it
    // during the wait.
    accepting_.store(0, std::memory_order_release);
    removeJobs(nullptr, nullptr, true);
    waitForIdleLogged();
    // Happens even when the wait timed out, so a long job may still be running when this returns.
    accepting_.store(1, std::memory_order_release);
    logMessage("ThreadSubPool::waitUntilJobsAreFinished() EXIT %x ", id);
}

void ThreadSubPool::notifyOfTermination(SingleThreadInThreadPool* thread)
{
    logMessage("ThreadSubPool::notifyOfTermination ENTER; pool=%x; thread=%x", poolIdentity(this),
               poolIdentity(thread));
    pthread_mutex_lock(&mutex_);
    int before = pendingTerminations_;
    --pendingTerminations_;
    // The slot is cleared only if it still holds this worker; an emptied slot can be filled again
    // by ensureThreads.
    if (thread->index >= 0 && thread->index < kMaxThreads && threads_[thread->index] == thread)
        threads_[thread->index] = nullptr;
    logMessage("ThreadSubPool::notifyOfTermination: pending terminations %d -> %d; pool=%x; thread=%x", before,
               pendingTerminations_, poolIdentity(this), poolIdentity(thread));
    pthread_mutex_unlock(&mutex_);
}

// Counts the queue alone; requests still on the hand-off list are not included.
int ThreadSubPool::pendingJobCount()
{
    pthread_mutex_lock(&mutex_);
    int n = pendingLocked();
    pthread_mutex_unlock(&mutex_);
    return n;
}

// Counts filled slots, which can be fewer than threadCount_ when a thread failed to start.
int ThreadSubPool::startedThreadCount()
{
    pthread_mutex_lock(&mutex_);
    int n = 0;
    for (int i = 0; i < kMaxThreads; ++i)
        if (threads_[i])
            ++n;
    pthread_mutex_unlock(&mutex_);
    return n;
}

// ---------------------------------------------------------------------------
// ThreadPool

void ThreadPool::configureSubPool(int index, int threadCount, const char* /*name*/, int priorityIndex)
{
    if (index < 0 || index >= kMaxSubPools)
        return;
    ThreadPoolState& s = poolState();
    std::lock_guard<std::mutex> guard(s.startMutex);
    if (s.started.load(std::memory_order_acquire))
        return;
    // Configuring index 2 first makes the count 3; sub-pools 0 and 1 then start with their
    // defaults of 6 threads at priority index 2.
    if (s.subPoolCount < index + 1)
        s.subPoolCount = index + 1;
    s.threadCounts[index] = capThreadCount(threadCount);
    s.priorityIndexes[index] = priorityIndex;
}

void ThreadPool::initialize()
{
    ThreadPoolState& s = poolState();
    if (s.started.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> guard(s.startMutex);
    // Checked again because another thread may have finished the start while this one waited for
    // the lock.
    if (s.started.load(std::memory_order_acquire))
        return;
    for (int i = 0; i < s.subPoolCount; ++i) {
        ThreadSubPool* sub = new ThreadSubPool(s.threadCounts[i], s.priorityIndexes[i]);
        s.subPools[i] = sub;
        logMessage("  ThreadPool::initialize(): new SUB pool %d %x numThreads=%d", i, poolIdentity(sub),
                   s.threadCounts[i]);
    }
    // Published last, so that no caller can see a started pool with missing sub-pools.
    s.started.store(true, std::memory_order_release);
}

bool ThreadPool::isStarted()
{
    return poolState().started.load(std::memory_order_acquire);
}

// The pointer is valid only until shutdown, which deletes the sub-pool.
ThreadSubPool* ThreadPool::subPool(int index)
{
    ThreadPoolState& s = poolState();
    if (!s.started.load(std::memory_order_acquire) || index < 0 || index >= s.subPoolCount)
        return nullptr;
    return s.subPools[index];
}

int ThreadPool::subPoolCount()
{
    return poolState().subPoolCount;
}

int ThreadPool::configuredThreadCount(int index)
{
    return index >= 0 && index < kMaxSubPools ? poolState().threadCounts[index] : 0;
}

int ThreadPool::configuredPriorityIndex(int index)
{
    return index >= 0 && index < kMaxSubPools ? poolState().priorityIndexes[index] : 0;
}

bool ThreadPool::addJob(void* argument, ThreadJobFunction function, int priority, int subPoolIndex, bool replace,
                        bool blocking, ThreadJobFunction dropped)
{
    // Also starts the pool again if it was shut down before.
    initialize();
    ThreadSubPool* sub = subPool(subPoolIndex);
    if (!sub)
        return false;
    return sub->addJob(argument, function, priority, replace, blocking, dropped);
}

bool ThreadPool::handOffJob(ThreadJobRequest* request, int subPoolIndex)
{
    ThreadSubPool* sub = subPool(subPoolIndex);
    return sub && sub->handOff(request);
}

void ThreadPool::removeJobs(ThreadJobFunction function, void* argument)
{
    initialize();
    for (int i = 0; i < subPoolCount(); ++i)
        if (ThreadSubPool* sub = subPool(i))
            sub->removeJobs(function, argument, true);
}

// Sub-pools are drained one after another, each waiting up to ten seconds, so four can take about
// forty. Each accepts jobs again before the next one is drained.
void ThreadPool::waitUntilJobsAreFinished()
{
    initialize();
    logMessage("ThreadPool::waitUntilJobsAreFinished() ENTER ");
    for (int i = 0; i < subPoolCount(); ++i)
        if (ThreadSubPool* sub = subPool(i))
            sub->waitUntilJobsAreFinished();
    logMessage("ThreadPool::waitUntilJobsAreFinished() EXIT  ");
}

void ThreadPool::waitUntilAllThreadsIdle()
{
    initialize();
    for (int i = 0; i < subPoolCount(); ++i)
        if (ThreadSubPool* sub = subPool(i))
            sub->waitUntilAllThreadsIdle();
}

void ThreadPool::setSubPoolThreadCount(int index, int threadCount)
{
    ThreadPoolState& s = poolState();
    // Held to the end so that shutdown cannot delete the sub-pool while threads are being added.
    std::lock_guard<std::mutex> guard(s.startMutex);
    if (!s.started.load(std::memory_order_acquire) || index < 0 || index >= s.subPoolCount)
        return;
    // Compares the value before capping: at 128 threads, a request for 200 passes, is capped to
    // 128 and merely fills empty slots.
    if (threadCount <= s.threadCounts[index])
        return;
    s.threadCounts[index] = capThreadCount(threadCount);
    s.subPools[index]->ensureThreads(s.threadCounts[index]);
}

int ThreadPool::getSubPoolStatus(int index, int* pending, int* threadCount)
{
    // Zeroed first, so the early return for an unavailable sub-pool leaves defined results.
    if (pending)
        *pending = 0;
    if (threadCount)
        *threadCount = 0;
    ThreadSubPool* sub = subPool(index);
    if (!sub)
        return 0;
    if (pending)
        *pending = sub->pendingJobCount();
    // The configured count, not the number of threads that really started.
    if (threadCount)
        *threadCount = poolState().threadCounts[index];
    return sub->runningJobCount();
}

void ThreadPool::shutdown()
{
    ThreadPoolState& s = poolState();
    std::lock_guard<std::mutex> guard(s.startMutex);
    if (!s.started.load(std::memory_order_acquire))
        return;
    // Cleared before any sub-pool is deleted, so later lookups return null. A concurrent
    // initialize waits for startMutex and builds new sub-pools only after the old ones are gone.
    s.started.store(false, std::memory_order_release);
    for (int i = 0; i < kMaxSubPools; ++i) {
        if (s.subPools[i]) {
            DestructThreadSUBPool(s.subPools[i]);
            // Leaves the slot empty for a later start; thread counts and priorities are kept for
            // it.
            s.subPools[i] = nullptr;
        }
    }
}

void printThreadPoolStatus(FILE* out)
{
    if (!out || !ThreadPool::isStarted())
        return;
    for (int i = 0; i < ThreadPool::subPoolCount(); ++i) {
        int threads = 0;
        int running = ThreadPool::getSubPoolStatus(i, nullptr, &threads);
        std::fprintf(out, "Pool: #jobs=%d/%d\n", running, threads);
    }
}
