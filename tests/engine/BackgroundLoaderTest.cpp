// The background sound-source loader: jobs handed back to their targets on
// the pool's "General Purpose" threads, one worker or several, refusals, the
// pool refusing a worker, cancelling an engine's jobs, the destructor's cancel
// protocol with its log lines, and the part engine's callback.
#include "DiagnosticsLog.h"
#include "LibraryItemRef.h"
#include "PlainPartEngine.h"
#include "SingleDataBackgroundLoadManager.h"
#include "SoundSourceLoadTarget.h"
#include "TestSupport.h"
#include "ThinRule.h"
#include "ThreadPool.h"
#include "WellKnownFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// PoolBlocker queues this many jobs to hold the whole sub-pool. If the pool had more threads than
// that, a worker the loader queues would start on the free one, and the tests that inspect a
// waiting queue would fail at random.
constexpr int kPoolThreads = 3;

// GoogleTest calls SetUp once before the first test, so the sub-pool is configured before a loader
// or PoolBlocker uses it. The child process of the log test runs the same executable and gets the
// same pool.
class GeneralPurposePool : public testing::Environment {
public:
    void SetUp() override { ThreadPool::configureSubPool(0, kPoolThreads, "General Purpose", 2); }
};
// Registered during static initialisation, ahead of the test run. GoogleTest takes ownership of
// the environment and deletes it, so nothing here may.
testing::Environment* const generalPurposePool = testing::AddGlobalTestEnvironment(new GeneralPurposePool);

// Polls the predicate on the calling thread about once a millisecond and answers false when the
// limit passes. The two-minute default only bounds a hang; a passing test leaves as soon as its
// condition holds.
template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::milliseconds(120000))
{
    const auto end = Clock::now() + limit;
    // The condition is tested before the clock, so one that came true during the last sleep still
    // counts even if the limit has passed by then.
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A gate threads wait at until it opens.
class Gate {
public:
    // The flag changes under the mutex, so a thread that has just found the gate closed cannot
    // miss the notification before it sleeps. A gate never closes again: later waits return at
    // once and opening twice does no harm.
    void open()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers both spurious wake-ups and a gate opened before the wait began.
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Occupies every thread of sub-pool 0 until released, so that a worker the
// loader queues stays pending.
class PoolBlocker {
public:
    // Each job stays in run until the gate opens, so three entries counted means three different
    // threads are held. Returning before that would leave a thread free to pick up the loader's
    // worker.
    PoolBlocker()
    {
        for (int i = 0; i < kPoolThreads; ++i)
            EXPECT_TRUE(ThreadPool::addJob(this, &PoolBlocker::run, 3, 0, false, true));
        EXPECT_TRUE(waitFor([&] { return entered_.load() == kPoolThreads; }));
    }
    // Tests may release early and still let the destructor run: the second release finds the gate
    // open and the count already at three.
    ~PoolBlocker() { release(); }
    void release()
    {
        gate_.open();
        // The jobs use this object through a raw pointer, so it must not go before each has
        // counted itself out.
        waitFor([&] { return left_.load() == kPoolThreads; });
    }

private:
    static void run(void* self)
    {
        auto* b = static_cast<PoolBlocker*>(self);
        b->entered_.fetch_add(1);
        b->gate_.wait();
        // This has to stay the last access to the blocker, because its destructor may finish as
        // soon as the third count arrives.
        b->left_.fetch_add(1);
    }
    Gate gate_;
    std::atomic<int> entered_{0};
    std::atomic<int> left_{0};
};

// One finished load with its texts held as strings, so a record can be examined without reaching
// back into the job. The thread id shows which worker made the call.
struct LoadRecord {
    std::string name, library, path;
    int partIndex, layer, slot;
    int velocityChoice, pitchChoice, legato;
    std::thread::id thread;
};

// Records every job handed back; a load of a name in `holdNames` waits at
// the gate until the test opens it.
class RecordingTarget : public SoundSourceLoadTarget {
public:
    // Runs on the loader's worker. The wait at the gate comes before the mutex is taken, so the
    // test can still call loaded() or snapshot() during a held load. `started` counts calls on
    // entry and `records` grows at the end, so records stand in order of completion, not of
    // arrival.
    int loadQueuedJob(SoundSourceLoadJob* job, int reserved) override
    {
        EXPECT_EQ(reserved, 0);
        const std::string name = job->soundSource.name.text();
        started.fetch_add(1);
        for (const std::string& hold : holdNames)
            if (hold == name) {
                // Set before waiting, so a test that sees it knows a worker is inside a load and
                // the job has left the queue. It is never cleared: it tells that a load arrived,
                // not that one is still held.
                holding.store(true);
                gate.wait();
            }
        std::lock_guard<std::mutex> guard(mutex);
        records.push_back({name, job->soundSource.library.text(), job->soundSource.path.text(), job->partIndex,
                           job->layer, job->sourceSlot, job->thinning.velocityChoice, job->thinning.pitchChoice,
                           job->thinning.legato, std::this_thread::get_id()});
        return 1;
    }
    std::vector<LoadRecord> snapshot()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return records;
    }
    int loaded()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return int(records.size());
    }
    // Takes no lock of its own because snapshot() does; locking the same non-recursive mutex
    // around that call would deadlock.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const LoadRecord& r : snapshot())
            out.push_back(r.name);
        return out;
    }

    // Read by the worker without the mutex, so a test must fill it before it queues a job for this
    // target.
    std::vector<std::string> holdNames;
    Gate gate;
    std::atomic<bool> holding{false};
    std::atomic<int> started{0};
    std::mutex mutex;
    std::vector<LoadRecord> records;
};

void setReference(LibraryItemRef& ref, const char* name, const char* library = "Factory", const char* path = "/lib")
{
    ref.name.assign(name);
    ref.library.assign(library);
    ref.path.assign(path);
}

// The reference is a local that is gone when this returns, so each job queued here depends on the
// loader keeping its own copy. The answer is 1 when a worker was queued for the job. A 0 does not
// mean the job was turned away: it may be waiting for a worker already there, which
// queuedJobCount() tells apart.
int add(SingleDataBackgroundLoadManager& loader, RecordingTarget& target, const char* name, int part = 0,
        int layer = 0, int slot = 0, const ThinRule* thinning = nullptr)
{
    LibraryItemRef ref;
    setReference(ref, name);
    return loader.addLoadJob(&target, part, layer, &ref, slot, thinning);
}

// Holding "first" at the gate keeps its worker alive while "second" is added, so the second add
// must answer 0 however the threads are scheduled.
TEST(BackgroundLoader, TwoJobsBackToBackShareOneWorkerInQueueOrder)
{
    SingleDataBackgroundLoadManager loader;
    RecordingTarget target;
    target.holdNames = {"first"};
    EXPECT_EQ(loader.isWorkerRunning(), 0);
    EXPECT_EQ(add(loader, target, "first"), 1);  // a worker is queued
    EXPECT_EQ(add(loader, target, "second"), 0); // the running worker will find it
    EXPECT_EQ(loader.isWorkerRunning(), 1);
    ASSERT_TRUE(waitFor([&] { return target.holding.load(); }));
    // The count is 1, not 2, because a job leaves the queue before its load begins.
    EXPECT_EQ(loader.queuedJobCount(), 1);
    target.gate.open();
    ASSERT_TRUE(waitFor([&] { return target.loaded() == 2; }));
    ASSERT_TRUE(waitFor([&] { return loader.isWorkerRunning() == 0; }));
    const std::vector<LoadRecord> r = target.snapshot();
    EXPECT_EQ(r[0].name, "first");
    EXPECT_EQ(r[1].name, "second");
    EXPECT_EQ(r[0].thread, r[1].thread);
    EXPECT_NE(r[0].thread, std::this_thread::get_id());
    EXPECT_EQ(loader.queuedJobCount(), 0);
}

// "next" finishes while "held" is still at the gate, which takes a second worker on another pool
// thread. Hence the reversed records: "next" first, "held" second.
TEST(BackgroundLoader, ProgressiveFlagQueuesAWorkerPerJob)
{
    SingleDataBackgroundLoadManager loader;
    loader.setProgressive(1);
    EXPECT_EQ(loader.progressive(), 1);
    RecordingTarget target;
    target.holdNames = {"held"};
    EXPECT_EQ(add(loader, target, "held"), 1);
    ASSERT_TRUE(waitFor([&] { return target.holding.load(); }));
    // A second worker while the first is inside a load takes the next job.
    EXPECT_EQ(add(loader, target, "next"), 1);
    ASSERT_TRUE(waitFor([&] { return target.loaded() == 1; }));
    EXPECT_EQ(target.snapshot()[0].name, "next");
    target.gate.open();
    ASSERT_TRUE(waitFor([&] { return target.loaded() == 2; }));
    const std::vector<LoadRecord> r = target.snapshot();
    EXPECT_EQ(r[1].name, "held");
    EXPECT_NE(r[0].thread, r[1].thread);
    ASSERT_TRUE(waitFor([&] { return loader.isWorkerRunning() == 0; }));
}

// The blocker keeps "kept" in the queue so that the effect of each refused call can be read. Those
// calls pass part 7 and layer 0 against the 3 and 1 of the accepted job, so a refusal that still
// noted its arguments would show up in lastPartIndex() and lastLayer().
TEST(BackgroundLoader, EmptyOrMissingReferencesAreRefused)
{
    SingleDataBackgroundLoadManager loader;
    RecordingTarget target;
    {
        PoolBlocker blocker;
        EXPECT_EQ(add(loader, target, "kept", 3, 1), 1);
        LibraryItemRef unallocated;
        // A null text leaves the name without a buffer, while the empty text below gives it a
        // buffer holding no characters. Both must be refused, and the capacity checks make sure
        // the two cases really differ.
        unallocated.name.assign(static_cast<const char*>(nullptr));
        ASSERT_EQ(unallocated.name.capacity(), 0u);
        LibraryItemRef emptyText;
        emptyText.name.assign("");
        ASSERT_GT(emptyText.name.capacity(), 0u);
        for (LibraryItemRef* ref : {static_cast<LibraryItemRef*>(nullptr), &unallocated, &emptyText}) {
            EXPECT_EQ(loader.addLoadJob(&target, 7, 0, ref, 2, nullptr), 0);
            EXPECT_EQ(loader.queuedJobCount(), 1);
            EXPECT_EQ(loader.lastPartIndex(), 3);
            EXPECT_EQ(loader.lastLayer(), 1);
            EXPECT_EQ(loader.peekFirstJob()->soundSource.name.compare("kept"), 0);
        }
    }
    ASSERT_TRUE(waitFor([&] { return target.loaded() == 1; }));
    EXPECT_EQ(target.names(), std::vector<std::string>{"kept"});
}

// The jobs wait behind the blocker while the caller's reference and thinning rule are overwritten,
// so a job that kept pointers instead of copies would hand back "Other" and pitch choice 0 rather
// than "Grand" and 12.
TEST(BackgroundLoader, JobsCarryCopiesOfTheirArguments)
{
    SingleDataBackgroundLoadManager loader;
    RecordingTarget target;
    ThinRule thinning(true);
    thinning.set(ThinRule::kSingleVelocity, 12, 2, 0);
    {
        PoolBlocker blocker;
        LibraryItemRef ref;
        setReference(ref, "Grand", "Keys", "/libs/Keys/Grand");
        EXPECT_EQ(loader.addLoadJob(&target, 5, 1, &ref, 2, &thinning), 1);
        EXPECT_EQ(loader.lastPartIndex(), 5);
        EXPECT_EQ(loader.lastLayer(), 1);
        // The caller's records may change or go once the job is queued.
        setReference(ref, "Other", "X", "/x");
        thinning.set(0, 0, 0, 1);
        LibraryItemRef second;
        setReference(second, "Upright", "Keys", "/libs/Keys/Upright");
        // Answers 0 because the worker queued for the first job is still pending and will take
        // this one too. The last part and layer follow the latest accepted job, not the head of
        // the queue.
        EXPECT_EQ(loader.addLoadJob(&target, 6, 0, &second, 1, nullptr), 0);
        EXPECT_EQ(loader.lastPartIndex(), 6);
        EXPECT_EQ(loader.lastLayer(), 0);
        SoundSourceLoadJob* first = loader.peekFirstJob();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->target, &target);
    }
    ASSERT_TRUE(waitFor([&] { return target.loaded() == 2; }));
    const std::vector<LoadRecord> r = target.snapshot();
    EXPECT_EQ(r[0].name, "Grand");
    EXPECT_EQ(r[0].library, "Keys");
    EXPECT_EQ(r[0].path, "/libs/Keys/Grand");
    EXPECT_EQ(r[0].partIndex, 5);
    EXPECT_EQ(r[0].layer, 1);
    EXPECT_EQ(r[0].slot, 2);
    EXPECT_EQ(r[0].velocityChoice, ThinRule::kSingleVelocity);
    EXPECT_EQ(r[0].pitchChoice, 12);
    EXPECT_EQ(r[0].legato, 0);
    // Without a thinning record every choice is off.
    const ThinRule off(false);
    EXPECT_EQ(r[1].name, "Upright");
    EXPECT_EQ(r[1].slot, 1);
    EXPECT_EQ(r[1].velocityChoice, off.velocityChoice);
    EXPECT_EQ(r[1].pitchChoice, off.pitchChoice);
    EXPECT_EQ(r[1].legato, off.legato);
}

// A refused worker must not lose the job: "refused" stays queued with no worker running, and the
// worker obtained for "next" loads both, oldest first.
TEST(BackgroundLoader, AWorkerThePoolRefusesIsAskedForAgainByTheNextJob)
{
    SingleDataBackgroundLoadManager loader;
    RecordingTarget target;
    ThreadSubPool* pool = nullptr;
    {
        PoolBlocker blocker;
        pool = ThreadPool::subPool(0);
        ASSERT_NE(pool, nullptr);
        // A drain refuses new jobs while the blockers run.
        std::thread drain([&] { pool->waitUntilJobsAreFinished(); });
        ASSERT_TRUE(waitFor([&] { return !pool->isAccepting(); }));
        EXPECT_EQ(add(loader, target, "refused"), 0);
        EXPECT_EQ(loader.isWorkerRunning(), 0);
        EXPECT_EQ(loader.queuedJobCount(), 1);
        // The blockers must go before the join. The drain waits for them to finish and they wait
        // for the gate, so joining first would hang.
        blocker.release();
        drain.join();
    }
    ASSERT_TRUE(waitFor([&] { return pool->isAccepting(); }));
    // The pool accepts jobs again, but that alone starts nothing; the queue waits until another
    // add asks for a worker.
    EXPECT_EQ(target.loaded(), 0);
    EXPECT_EQ(add(loader, target, "next"), 1);
    ASSERT_TRUE(waitFor([&] { return target.loaded() == 2; }));
    EXPECT_EQ(target.names(), (std::vector<std::string>{"refused", "next"}));
}

// The jobs of the two targets are interleaved, so the cancel has to take a1 and a2 from between
// the others and leave b1 and b2 in their order. It answers how many it removed: 2, then 0 when
// repeated.
TEST(BackgroundLoader, CancelFreesATargetsJobsAndWaitsForItsLoad)
{
    SingleDataBackgroundLoadManager loader;
    RecordingTarget a, b;
    {
        PoolBlocker blocker;
        add(loader, a, "a1");
        add(loader, b, "b1");
        add(loader, a, "a2");
        add(loader, b, "b2");
        EXPECT_EQ(loader.cancelJobs(&a), 2);
        EXPECT_EQ(loader.queuedJobCount(), 2);
        EXPECT_EQ(loader.cancelJobs(&a), 0);
    }
    ASSERT_TRUE(waitFor([&] { return b.loaded() == 2; }));
    EXPECT_EQ(a.loaded(), 0);
    EXPECT_EQ(b.names(), (std::vector<std::string>{"b1", "b2"}));

    // A load in progress runs to its end before cancelJobs returns.
    a.holdNames = {"slow"};
    add(loader, a, "slow");
    ASSERT_TRUE(waitFor([&] { return a.holding.load(); }));
    std::atomic<bool> cancelled{false};
    // cancelJobs blocks while the load is held, so it runs on its own thread and leaves this one
    // free to open the gate.
    std::thread canceller([&] {
        loader.cancelJobs(&a);
        cancelled.store(true);
    });
    // Gives a cancel that fails to wait time to return and set the flag. A slow machine could only
    // hide such a mistake, not make a correct loader fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(cancelled.load());
    a.gate.open();
    canceller.join();
    EXPECT_EQ(a.loaded(), 1);
}

// With every pool thread held, the worker for "one" can never start, so the destructor has to give
// up waiting, free both jobs and take its worker back out of the pool.
TEST(BackgroundLoader, DestroyingWithQueuedJobsAndNoWorkerFreesThem)
{
    RecordingTarget target;
    PoolBlocker blocker;
    const auto begin = Clock::now();
    // Starts at a value no correct run gives, so the check for 0 below cannot pass without the
    // count having been read.
    long liveBlocks = -1;
    {
        // One-time allocations of the process (the log's check, tables the
        // references use) happen outside the count.
        SingleDataBackgroundLoadManager warm;
        add(warm, target, "warm");
        // Empties the queue again, so that the warm-up loader is destroyed without a job left to
        // wait for.
        warm.dropFirstJob();
    }
    {
        brastel::test::AllocationFailure counting(~size_t(0) >> 1);
        {
            SingleDataBackgroundLoadManager loader;
            EXPECT_EQ(add(loader, target, "one"), 1);
            EXPECT_EQ(add(loader, target, "two"), 0);
        }
        // Read after the loader's scope has closed but while the counter still exists, so a job or
        // text the destructor left behind would be counted.
        liveBlocks = counting.liveBlocks();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    // The bounded wait for the queue is about a second: the destructor came back
    // while every pool thread was still held, so it did not wait for a worker
    // (a minute only turns a hang into a failure).
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 60.0);
    EXPECT_EQ(liveBlocks, 0);
    // Frees the pool threads on purpose: a worker still queued for the destroyed loader would now
    // run and be noticed below.
    blocker.release();
    // The worker was removed from the pool: once the pool has nothing queued
    // or running, nothing was ever loaded.
    ThreadSubPool* pool = ThreadPool::subPool(0);
    ASSERT_NE(pool, nullptr);
    ASSERT_TRUE(waitFor([&] { return pool->pendingJobCount() == 0 && pool->runningJobCount() == 0; }));
    // Checks `started`, not the records, because it rises on entry and so catches even a load that
    // never finished.
    EXPECT_EQ(target.started.load(), 0);
}

// The worker is inside "a" with "b" and "c" queued when the loader goes out of scope. All three
// must still be handed back in order before the destructor returns. The target and the opener
// thread are declared outside the block because both are needed while that destructor runs.
TEST(BackgroundLoader, DestructorLetsARunningWorkerFinishTheQueue)
{
    RecordingTarget target;
    target.holdNames = {"a"};
    std::thread opener;
    std::atomic<bool> destroying{false};
    {
        SingleDataBackgroundLoadManager loader;
        add(loader, target, "a");
        add(loader, target, "b");
        add(loader, target, "c");
        ASSERT_TRUE(waitFor([&] { return target.holding.load(); }));
        // The load under way ends as the destructor begins, so that the worker
        // has the whole of the destructor's second for the rest of the queue.
        opener = std::thread([&] {
            waitFor([&] { return destroying.load(); });
            target.gate.open();
        });
        // Must stay the last statement of the block: the destructor follows directly, and the
        // opener lets "a" finish from this moment on.
        destroying.store(true);
    }
    opener.join();
    EXPECT_EQ(target.names(), (std::vector<std::string>{"a", "b", "c"}));
}

// threadFunc is called directly on the test's thread. The blocker keeps the loader's real worker
// from starting, so a job taken from the queue here could only have been taken by this call.
TEST(BackgroundLoader, AWorkerOfNoLoaderReturnsAtOnce)
{
    // A worker started for a ticket no loader holds (its loader is gone)
    // touches no other loader's queue.
    SingleDataBackgroundLoadManager loader;
    RecordingTarget target;
    PoolBlocker blocker;
    add(loader, target, "waiting");
    SingleDataBackgroundLoadManager::threadFunc(reinterpret_cast<void*>(uintptr_t(0x7fffffff)));
    EXPECT_EQ(loader.queuedJobCount(), 1);
    EXPECT_EQ(target.started.load(), 0);
    blocker.release();
    ASSERT_TRUE(waitFor([&] { return target.loaded() == 1; }));
}

TEST(BackgroundLoader, ShutdownFlagIsProcessWide)
{
    EXPECT_EQ(SingleDataBackgroundLoadManager::isShuttingDown(), 0);
    SingleDataBackgroundLoadManager::setShuttingDown(1);
    EXPECT_EQ(SingleDataBackgroundLoadManager::isShuttingDown(), 1);
    // The flag is static and outlives the test, so it has to be put back before other tests in
    // this process create loaders.
    SingleDataBackgroundLoadManager::setShuttingDown(0);
    EXPECT_EQ(SingleDataBackgroundLoadManager::isShuttingDown(), 0);
}

// Jobs leave from the front: "x" goes first and "y" takes its place. The blocker keeps the pending
// worker from taking either of them meanwhile.
TEST(BackgroundLoader, DropFirstJobFreesIt)
{
    SingleDataBackgroundLoadManager loader;
    RecordingTarget target;
    PoolBlocker blocker;
    add(loader, target, "x");
    add(loader, target, "y");
    EXPECT_EQ(loader.peekFirstJob()->soundSource.name.compare("x"), 0);
    loader.dropFirstJob();
    EXPECT_EQ(loader.peekFirstJob()->soundSource.name.compare("y"), 0);
    loader.dropFirstJob();
    EXPECT_EQ(loader.peekFirstJob(), nullptr);
    // Dropping from an empty queue must be harmless and leave the count at 0.
    loader.dropFirstJob();
    EXPECT_EQ(loader.queuedJobCount(), 0);
}

// ---- the part engine's side

struct SlotCall {
    int layer;
    std::string name;
    int synchronous, slot, legato;
    void* progress;
    int a, b;
};

// A part engine that notes the slot load it is asked for instead of performing it, so the tests
// see what the engine makes of a queued job.
class LoadingEngine : public PlainPartEngine {
public:
    explicit LoadingEngine(SingleDataBackgroundLoadManager* loader) : PlainPartEngine(loader) {}
    // The cancel belongs in this destructor, not only in a base class. Once the body ends, `calls`
    // and `mutex` are destroyed and the override below is no longer reached, so no worker may
    // still be inside loadLayerSlot by then.
    ~LoadingEngine() override { cancelQueuedLoads(); }
    SoundSourceObject* loadLayerSlot(int layer, LibraryItemRef* source, int synchronous, int slot,
                                     ThinRule* thinning, void* progress, int a, int b) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back({layer, source->name.text(), synchronous, slot, thinning->legato, progress, a, b});
        return nullptr;
    }
    std::vector<SlotCall> snapshot()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }
    std::mutex mutex;
    std::vector<SlotCall> calls;
};

// The loader is declared before the engine and so is destroyed after it, since the engine's
// destructor still calls into it. The part index 4 does not appear among the slot call's
// arguments; layer 1, slot 2 and the legato choice do.
TEST(BackgroundLoader, EngineLoadsAQueuedJobIntoItsLayerSlot)
{
    SingleDataBackgroundLoadManager loader;
    LoadingEngine engine(&loader);
    ThinRule thinning(false);
    thinning.legato = 1;
    LibraryItemRef ref;
    setReference(ref, "Strings");
    EXPECT_EQ(loader.addLoadJob(&engine, 4, 1, &ref, 2, &thinning), 1);
    ASSERT_TRUE(waitFor([&] { return engine.snapshot().size() == 1; }));
    const SlotCall c = engine.snapshot()[0];
    EXPECT_EQ(c.layer, 1);
    EXPECT_EQ(c.name, "Strings");
    // The load is asked for as synchronous, as it already runs on a pool thread.
    EXPECT_EQ(c.synchronous, 1);
    EXPECT_EQ(c.slot, 2);
    EXPECT_EQ(c.legato, 1);
    EXPECT_EQ(c.progress, nullptr);
    EXPECT_EQ(c.a, 0);
    EXPECT_EQ(c.b, 0);
}

// The engine's scope lies inside the blocker's, so its job is still queued when it is destroyed.
// Only that job may go: the count falls from 2 to 1 and "kept" moves to the front, to be loaded
// once the pool is free.
TEST(BackgroundLoader, AnEngineCancelsItsQueuedJobsWhenDestroyed)
{
    SingleDataBackgroundLoadManager loader;
    RecordingTarget other;
    {
        PoolBlocker blocker;
        {
            LoadingEngine engine(&loader);
            LibraryItemRef ref;
            setReference(ref, "Pad");
            EXPECT_EQ(loader.addLoadJob(&engine, 0, 0, &ref, 0, nullptr), 1);
            add(loader, other, "kept");
            EXPECT_EQ(loader.queuedJobCount(), 2);
        }
        EXPECT_EQ(loader.queuedJobCount(), 1);
        EXPECT_EQ(loader.peekFirstJob()->target, &other);
    }
    ASSERT_TRUE(waitFor([&] { return other.loaded() == 1; }));
}

// ---- the diagnostics log, in a child process whose log is switched on

std::string logPath(const std::string& data)
{
    return data + "/Quillmont/QuillmontLogFile.txt";
}

// The DISABLED_ prefix keeps this out of ordinary runs. The test below starts it in a process of
// its own with the data directory in the environment; without that variable it stops at the first
// assertion.
TEST(BackgroundLoaderLogChild, DISABLED_Scenario)
{
    const char* data = std::getenv("BRASTEL_LOADER_CHILD_DATA");
    ASSERT_NE(data, nullptr);
    // Has to come before the first message so that the log is written under the directory the
    // parent prepared and later reads.
    setenv("XDG_DATA_HOME", data, 1);
    logMessage("child start");
    RecordingTarget target;
    {
        SingleDataBackgroundLoadManager loader;
        // Holding Alpha until Beta is queued makes one worker take both, which fixes the order of
        // its lines.
        target.holdNames = {"Alpha"};
        add(loader, target, "Alpha");
        add(loader, target, "Beta");
        ASSERT_TRUE(waitFor([&] { return target.holding.load(); }));
        target.gate.open();
        // The worker must have ended before the loader is destroyed, so that its closing line
        // comes before the destructor's.
        ASSERT_TRUE(waitFor([&] { return target.loaded() == 2 && loader.isWorkerRunning() == 0; }));
    }
    logMessage("child queued");
    {
        // Declared before the loader, so it outlives it: the pool is still held when the
        // destructor runs, Gamma stays queued, and the failure line gets logged.
        PoolBlocker blocker;
        SingleDataBackgroundLoadManager loader;
        add(loader, target, "Gamma");
    }
    EXPECT_EQ(target.loaded(), 2);
    logMessage("child end");
}

TEST(BackgroundLoader, LogLinesOfTheWorkerAndTheDestructor)
{
    const std::string data = brastel::test::makeTempDir("loaderlog");
    // The marker file switches the log on, so it must exist before the child starts.
    ASSERT_EQ(brastel::test::runCommand("mkdir -p '" + data + "/Quillmont' && touch '" + data +
                                        "/Quillmont/DiagnosticsEnabled.txt'"),
              0);
    const std::string command = "BRASTEL_LOADER_CHILD_DATA='" + data + "' '" + brastel::test::ownExecutable() +
                                "' --gtest_also_run_disabled_tests"
                                " --gtest_filter=BackgroundLoaderLogChild.DISABLED_Scenario >/dev/null 2>&1";
    // A GoogleTest process exits with 0 only when no test failed, so this also covers the child's
    // own assertions. Its output is discarded; the log file is what gets examined.
    ASSERT_EQ(brastel::test::runCommand(command), 0);
    const std::string log = brastel::test::readFileBytes(logPath(data));
    // These texts must match the log character for character, including their double spaces and
    // the space before the line end.
    const std::vector<std::string> inOrder = {
        "child start\n",
        "SSLM:  threadFunc Entering \n",
        "SSLM: threadFunc:got a SSload job from queue: staring to load it Alpha \n",
        "SSLM: threadFunc:  Done with load. Checking to see if another is waiting Alpha \n",
        "SSLM: threadFunc:got a SSload job from queue: staring to load it Beta \n",
        "SSLM: threadFunc:  Done with load. Checking to see if another is waiting Beta \n",
        "SSLM:  threadFunc: no more jobs; thread function is exiting\n",
        "SingleDataBackgroundLoadManager::~SingleDBLM - dtor: cancelling pending load jobs\n",
        "SingleDataBackgroundLoadManager::~SingleDBLM - dtor: after pending; starting in-progress cancel\n",
        "child queued\n",
        "SingleDataBackgroundLoadManager::~SingleDBLM - dtor: cancelling pending load jobs\n",
        "SingleDataBackgroundLoadManager::~SingleDBLM - dtor: after pending; starting in-progress cancel\n",
        "SingleDataBackgroundLoadManager::~SingleDBLM - dtor: Failed to cancel in-progress job\n",
        "child end\n",
    };
    size_t pos = 0;
    // Each search starts just past the beginning of the previous match, which proves the order and
    // tells repeats apart: the destructor's first line is both the 8th and the 11th entry, and the
    // second search cannot find the earlier one again. Other lines may stand between the expected
    // ones.
    for (const std::string& line : inOrder) {
        const size_t found = log.find("usec - " + line, pos);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        pos = found + 1;
    }
    // The first loader's queue was empty: no failure line before "child queued".
    const size_t queued = log.find("usec - child queued\n");
    EXPECT_EQ(log.substr(0, queued).find("Failed to cancel"), std::string::npos);
    // Gamma was never handed back.
    EXPECT_EQ(log.find("staring to load it Gamma"), std::string::npos);
}

} // namespace
