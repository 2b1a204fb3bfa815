/*
 * Runs queued sound-source loads on pool threads and hands each one to its target. addLoadJob
 * appends a job under the state's mutex and asks the pool for a worker; threadFunc turns its
 * ticket back into a state, takes jobs from the front and calls the target with the mutex
 * released. The state is shared: the loader holds one reference and each worker in its loop
 * another, so it can outlive the loader. Where both mutexes are needed, the one of the open-loader
 * list is taken before the state's.
 */
#include "SingleDataBackgroundLoadManager.h"

#include "DiagnosticsLog.h"
#include "MemoryUtilities.h"
#include "PointerArray.h"
#include "SoundSourceLoadTarget.h"
#include "ThreadPool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int32_t> shuttingDown{0};
// Counting from 1 keeps 0, the ticket of a fresh state, from naming an open loader.
std::atomic<uintptr_t> nextTicket{1};

// The queue wait of the destructor: 1000 sleeps of 1 ms.
constexpr int kQueueWaitSleeps = 1000;
constexpr long long kQueueWaitMicroseconds = 1000;
// How long the destructor waits for workers still inside their loop.
constexpr auto kWorkerLeaveWait = std::chrono::seconds(10);

} // namespace

struct SingleDataBackgroundLoadManager::State : std::enable_shared_from_this<State> {
    // Atomic because setProgressive writes it without the mutex that addLoadJob holds while
    // reading it.
    std::atomic<int32_t> progressive{0};
    PointerArray queue;
    // Raised when a worker is queued, before it has begun, so it also covers a worker that still
    // waits on the pool.
    int32_t workerRunning = 0;
    std::mutex mutex;
    int32_t lastPartIndex = 0;
    int32_t lastLayer = 0;

    // The pool's argument for this loader's workers.
    uintptr_t ticket = 0;
    // Raised by the destructor: a worker takes no further job.
    int32_t closing = 0;
    // Workers inside their loop, and the targets they are loading for now.
    int32_t inside = 0;
    // The thread id lets a worker find its own entry again and lets isLoadingFor pass over a load
    // on the asking thread.
    struct Loading {
        SoundSourceLoadTarget* target;
        std::thread::id thread;
    };
    std::vector<Loading> loading;
    // cancelJobs and the destructor wait here for different conditions, hence notify_all and not
    // notify_one.
    std::condition_variable changed;

    // Open loaders, linked through the states themselves.
    State* nextOpen = nullptr;

    // The queue stores untyped pointers, so each job is deleted through its own type before the
    // array is emptied. The caller holds the mutex.
    void freeQueuedJobs()
    {
        for (int i = 0; i < queue.count(); ++i)
            delete static_cast<SoundSourceLoadJob*>(queue.at(i));
        queue.clear();
    }
    // The caller holds the mutex. Loads on the calling thread do not count: a wait for them could
    // never end, as the thread would be waiting for itself.
    bool isLoadingFor(SoundSourceLoadTarget* target) const
    {
        const std::thread::id self = std::this_thread::get_id();
        for (const Loading& l : loading)
            if (l.target == target && l.thread != self)
                return true;
        return false;
    }
};

namespace {

using State = SingleDataBackgroundLoadManager::State;

// The open loaders by ticket. A worker enters a loader only through here, so
// one that the pool starts after its loader was destroyed finds no entry.
struct OpenLoaders {
    std::mutex mutex;
    State* first = nullptr;
};

OpenLoaders& openLoaders()
{
    static OpenLoaders loaders;
    return loaders;
}

// The ticket number must be set before this call, since enterLoader may compare it as soon as the
// list mutex is free.
void openTicket(State* state)
{
    OpenLoaders& open = openLoaders();
    std::lock_guard<std::mutex> guard(open.mutex);
    state->nextOpen = open.first;
    open.first = state;
}

void closeTicket(State* state)
{
    OpenLoaders& open = openLoaders();
    std::lock_guard<std::mutex> guard(open.mutex);
    // link points at the pointer that leads to an entry, either the head or a predecessor's
    // nextOpen, so removing the first entry needs no case of its own.
    for (State** link = &open.first; *link; link = &(*link)->nextOpen) {
        if (*link == state) {
            *link = state->nextOpen;
            break;
        }
    }
    state->nextOpen = nullptr;
}

// The state of the ticket's loader with the worker counted in, or null.
std::shared_ptr<State> enterLoader(uintptr_t ticket)
{
    OpenLoaders& open = openLoaders();
    std::lock_guard<std::mutex> guard(open.mutex);
    for (State* s = open.first; s; s = s->nextOpen) {
        if (s->ticket == ticket) {
            // Counted while the list mutex is still held, which leaves no gap: either closeTicket
            // came first and the worker finds nothing, or it comes later and the destructor sees
            // inside above 0.
            std::lock_guard<std::mutex> inner(s->mutex);
            ++s->inside;
            return s->shared_from_this();
        }
    }
    return nullptr;
}

} // namespace

SoundSourceLoadJob::SoundSourceLoadJob() : thinning(false) {}

SoundSourceLoadJob::~SoundSourceLoadJob() = default;

SingleDataBackgroundLoadManager::SingleDataBackgroundLoadManager() : state_(std::make_shared<State>())
{
    state_->ticket = nextTicket.fetch_add(1, std::memory_order_relaxed);
    openTicket(state_.get());
}

SingleDataBackgroundLoadManager::~SingleDataBackgroundLoadManager()
{
    State& s = *state_;
    logMessage("SingleDataBackgroundLoadManager::~SingleDBLM - dtor: cancelling pending load jobs");
    // From here no pending worker can enter; those still queued on the pool
    // are removed (never starting the pool just to look).
    closeTicket(&s);
    if (ThreadPool::isStarted())
        ThreadPool::removeJobs(&SingleDataBackgroundLoadManager::threadFunc, reinterpret_cast<void*>(s.ticket));
    logMessage("SingleDataBackgroundLoadManager::~SingleDBLM - dtor: after pending; starting in-progress cancel");

    // A running worker keeps taking queued jobs while we wait.
    bool empty = false;
    for (int i = 0; i < kQueueWaitSleeps && !empty; ++i) {
        {
            std::lock_guard<std::mutex> guard(s.mutex);
            empty = s.queue.count() == 0;
        }
        // The guard above has ended by now; sleeping with the mutex held would keep the worker
        // from taking the next job.
        if (!empty)
            sleepMicroseconds(kQueueWaitMicroseconds);
    }
    // The last pass may end in a sleep during which the queue emptied, so one more look decides
    // whether the message is due.
    if (!empty) {
        std::lock_guard<std::mutex> guard(s.mutex);
        empty = s.queue.count() == 0;
    }
    if (!empty)
        logMessage("SingleDataBackgroundLoadManager::~SingleDBLM - dtor: Failed to cancel in-progress job");

    std::unique_lock<std::mutex> lock(s.mutex);
    // Set under the mutex that a worker holds when it tests its loop condition, so each worker
    // finishes at most the job it has already taken.
    s.closing = 1;
    if (!s.changed.wait_for(lock, kWorkerLeaveWait, [&] { return s.inside == 0; }))
        logMessage("SingleDataBackgroundLoadManager::~SingleDBLM - dtor: a worker is still loading after 10 s; "
                   "it leaves after its load");
    // Jobs nobody will load; a worker still inside keeps the state alive
    // until it leaves.
    s.freeQueuedJobs();
}

// An answer of 0 need not mean failure. With the progressive flag off, three quick calls queue
// three jobs but one worker: the first answers 1, the other two answer 0 while that worker is
// busy.
int SingleDataBackgroundLoadManager::addLoadJob(SoundSourceLoadTarget* target, int partIndex, int layer,
                                                LibraryItemRef* source, int sourceSlot, const ThinRule* thinning,
                                                uint32_t request)
{
    if (!source || source->name.capacity() == 0 || source->name.length() == 0)
        return 0;
    State& s = *state_;
    std::lock_guard<std::mutex> guard(s.mutex);
    auto* job = new SoundSourceLoadJob;
    job->soundSource.clear();
    job->soundSource.copyFrom(source);
    job->partIndex = partIndex;
    job->layer = layer;
    job->sourceSlot = sourceSlot;
    job->target = target;
    job->request = request;
    if (thinning)
        job->thinning.copyFrom(*thinning);
    // From here the queue owns the job, and whoever takes it out deletes it.
    s.queue.addPointer(job);
    s.lastPartIndex = partIndex;
    s.lastLayer = layer;

    if (s.progressive.load(std::memory_order_relaxed) == 0 && s.workerRunning != 0)
        return 0;  // the running worker finds the job
    const int32_t wasRunning = s.workerRunning;
    s.workerRunning = 1;
    const bool queued = ThreadPool::addJob(reinterpret_cast<void*>(s.ticket), &SingleDataBackgroundLoadManager::threadFunc,
                                           kWorkerPriority, kWorkerSubPool, false, true);
    if (!queued) {
        // Nobody will run for this job: the next one asks the pool again.
        s.workerRunning = wasRunning;
        // The job can still be read here because the mutex is held, so no other worker can have
        // taken and deleted it.
        logMessage("SSLM: addLoadJob: the pool refused the worker; %s waits in the queue",
                   job->soundSource.name.text());
        return 0;
    }
    return 1;
}

void SingleDataBackgroundLoadManager::threadFunc(void* ticket)
{
    std::shared_ptr<State> state = enterLoader(reinterpret_cast<uintptr_t>(ticket));
    if (!state)
        return;
    State& s = *state;
    logMessage("SSLM:  threadFunc Entering ");
    // Declared after state, so it unlocks before the reference is dropped; the other way round,
    // the last owner could destroy the mutex while it is locked.
    std::unique_lock<std::mutex> lock(s.mutex);
    s.workerRunning = 1;
    while (s.closing == 0 && s.queue.count() > 0) {
        auto* job = static_cast<SoundSourceLoadJob*>(s.queue.at(0));
        if (!job)
            break;
        logMessage("SSLM: threadFunc:got a SSload job from queue: staring to load it %s ", job->soundSource.name.text());
        s.queue.removeAt(0);
        // Noted under the same lock that took the job off the queue, so cancelJobs finds a job
        // either queued or loading, never in between.
        s.loading.push_back({job->target, std::this_thread::get_id()});
        // Released for the length of the load, or addLoadJob would block its caller until the load
        // is done.
        lock.unlock();

        if (job->target)
            job->target->loadQueuedJob(job, 0);
        logMessage("SSLM: threadFunc:  Done with load. Checking to see if another is waiting %s ",
                   job->soundSource.name.text());
        // Kept aside because the job is deleted before the entry in loading is looked up.
        SoundSourceLoadTarget* const target = job->target;
        delete job;

        lock.lock();
        for (size_t i = 0; i < s.loading.size(); ++i) {
            // The target alone is not enough: with the progressive flag on, two workers can load
            // for the same one, and each must remove its own entry.
            if (s.loading[i].target == target && s.loading[i].thread == std::this_thread::get_id()) {
                s.loading.erase(s.loading.begin() + static_cast<long>(i));
                break;
            }
        }
        s.changed.notify_all();
    }
    logMessage("SSLM:  threadFunc: no more jobs; thread function is exiting");
    s.workerRunning = 0;
    --s.inside;
    s.changed.notify_all();
}

int SingleDataBackgroundLoadManager::isShuttingDown()
{
    // Pairs with the release store in setShuttingDown: a thread that sees the flag also sees what
    // was written before it was raised.
    return shuttingDown.load(std::memory_order_acquire);
}

void SingleDataBackgroundLoadManager::setShuttingDown(int flag)
{
    shuttingDown.store(flag, std::memory_order_release);
}

SoundSourceLoadJob* SingleDataBackgroundLoadManager::peekFirstJob()
{
    return static_cast<SoundSourceLoadJob*>(state_->queue.at(0));
}

void SingleDataBackgroundLoadManager::dropFirstJob()
{
    if (state_->queue.count() == 0)
        return;
    delete static_cast<SoundSourceLoadJob*>(state_->queue.at(0));
    state_->queue.removeAt(0);
}

int SingleDataBackgroundLoadManager::cancelJobs(SoundSourceLoadTarget* target)
{
    State& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    int freed = 0;
    // Runs backwards so that a removal shifts only entries that were already looked at.
    for (int i = s.queue.count() - 1; i >= 0; --i) {
        auto* job = static_cast<SoundSourceLoadJob*>(s.queue.at(i));
        if (job && job->target == target) {
            delete job;
            s.queue.removeAt(i);
            ++freed;
        }
    }
    // The wait gives up the mutex, which lets the worker finish and remove its entry; the target
    // may be destroyed once this returns.
    s.changed.wait(lock, [&] { return !s.isLoadingFor(target); });
    return freed;
}

void SingleDataBackgroundLoadManager::setProgressive(int flag)
{
    state_->progressive.store(flag, std::memory_order_relaxed);
}

int SingleDataBackgroundLoadManager::progressive() const
{
    return state_->progressive.load(std::memory_order_relaxed);
}

int SingleDataBackgroundLoadManager::isWorkerRunning() const
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->workerRunning;
}

int SingleDataBackgroundLoadManager::queuedJobCount() const
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->queue.count();
}

int SingleDataBackgroundLoadManager::lastPartIndex() const
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->lastPartIndex;
}

int SingleDataBackgroundLoadManager::lastLayer() const
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->lastLayer;
}
