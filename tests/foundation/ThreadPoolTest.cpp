#include "ThreadPool.h"

#include "DiagnosticsLog.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace brastel::test;

namespace {

// A job that holds its worker until the test opens the gate.
struct Blocker {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    bool entered = false;
    int waitSeconds = 30;

    static void run(void* self)
    {
        Blocker* b = static_cast<Blocker*>(self);
        std::unique_lock<std::mutex> lock(b->m);
        b->entered = true;
        b->cv.notify_all();
        b->cv.wait_for(lock, std::chrono::seconds(b->waitSeconds), [b] { return b->open; });
    }
    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
};

// Records the order in which tagged jobs ran.
struct Recorder {
    std::mutex m;
    std::vector<std::string> order;
};

struct TaggedJob {
    Recorder* recorder;
    std::string tag;
    static void run(void* self)
    {
        TaggedJob* j = static_cast<TaggedJob*>(self);
        std::lock_guard<std::mutex> lock(j->recorder->m);
        j->recorder->order.push_back(j->tag);
    }
};

void otherJobFunction(void* self)
{
    TaggedJob::run(self);
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    for (int i = 0; i < milliseconds; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

bool drained(ThreadSubPool& pool)
{
    return waitUntil([&] { return pool.pendingJobCount() == 0 && pool.runningJobCount() == 0; });
}

} // namespace

TEST(ThreadPool, SchedulingPriorityTable)
{
    const int expected[][2] = {{0, 1}, {1, 2}, {2, 14}, {3, 15}, {4, 20}, {5, 1}, {7, 1}, {-1, 1}};
    for (const auto& row : expected)
        EXPECT_EQ(threadSchedulingPriority(row[0]), row[1]) << "index " << row[0];
}

TEST(ThreadPool, JobsAreTakenHighestPriorityFirstAndInArrivalOrderAmongEquals)
{
    ThreadSubPool pool(1, 2);
    Blocker blocker;
    ASSERT_TRUE(pool.addJob(&blocker, &Blocker::run, 2, false, true));
    ASSERT_TRUE(blocker.waitEntered());

    Recorder rec;
    TaggedJob jobs[] = {{&rec, "first 1"}, {&rec, "first 2"}, {&rec, "second 1"}, {&rec, "0"}, {&rec, "second 2"}};
    const int priorities[] = {1, 2, 1, 0, 2};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(pool.addJob(&jobs[i], &TaggedJob::run, priorities[i], false, true));
    EXPECT_EQ(pool.pendingJobCount(), 5);
    blocker.release();
    ASSERT_TRUE(drained(pool));
    EXPECT_EQ(rec.order, (std::vector<std::string>{"first 2", "second 2", "first 1", "second 1", "0"}));
}

// Hand-offs never wait for the queue's lock and never allocate: with the lock
// held elsewhere they park on the lock-free list, and the workers queue them
// by priority (arrival order among equals) once the lock is free.
TEST(ThreadPool, HandOffsNeverWaitAndJoinTheQueueInPriorityOrder)
{
    ThreadSubPool pool(1, 2);
    Blocker blocker;
    ASSERT_TRUE(pool.addJob(&blocker, &Blocker::run, 2, false, true));
    ASSERT_TRUE(blocker.waitEntered());

    Recorder rec;
    TaggedJob jobs[] = {{&rec, "a 1"}, {&rec, "b 2"}, {&rec, "c 1"}, {&rec, "d 2"}, {&rec, "e 0"}};
    const int priorities[] = {1, 2, 1, 2, 0};
    ThreadJobRequest requests[5];
    for (int i = 0; i < 5; ++i)
        requests[i].job = {&jobs[i], &TaggedJob::run, priorities[i]};

    std::atomic<bool> handedOver{false};
    std::size_t allocations = 1;
    pool.lockQueue();
    std::thread audio([&] {
        AllocationCounter counter;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(pool.handOff(&requests[i]));
        allocations = counter.heapAllocations();
        handedOver = true;
    });
    const bool returnedWhileHeld = waitUntil([&] { return handedOver.load(); }, 20000);
    pool.unlockQueue();
    audio.join();
    EXPECT_TRUE(returnedWhileHeld) << "a hand-off waited for the held lock";
    EXPECT_EQ(allocations, 0u);
    // Unlocked hand-offs go straight into the queue, behind the parked ones.
    EXPECT_TRUE(pool.handOff(&requests[3]));
    EXPECT_TRUE(pool.handOff(&requests[4]));
    EXPECT_EQ(pool.pendingJobCount(), 5);
    blocker.release();
    ASSERT_TRUE(drained(pool));
    EXPECT_EQ(rec.order, (std::vector<std::string>{"b 2", "d 2", "a 1", "c 1", "e 0"}));
}

namespace {

// Voluntary context switches of the whole process so far.
long voluntarySwitches()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

} // namespace

TEST(ThreadPool, IdleWorkersSleepUntilAJobComes)
{
    ThreadSubPool pool(32, 2);
    ASSERT_TRUE(waitUntil([&] { return pool.startedThreadCount() == 32; }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    const long before = voluntarySwitches();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long woken = voluntarySwitches() - before;
    // Read after the count: a busy machine may stretch the half second, and the
    // bound grows with the time that really passed.
    const double halfSeconds =
        std::max(1.0, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 0.5);
    // Workers polling every 10 ms would wake 1600 times a half second here; only
    // the first worker looks for early hand-offs, ten times a second.
    EXPECT_LT(woken, 40 * halfSeconds) << "idle workers woke " << woken << " times in " << halfSeconds / 2
                                       << " seconds";
    Recorder rec;
    TaggedJob job{&rec, "woken"};
    ASSERT_TRUE(pool.addJob(&job, &TaggedJob::run, 1, false, true));
    ASSERT_TRUE(drained(pool));
    EXPECT_EQ(rec.order, std::vector<std::string>{"woken"});
}

TEST(ThreadPool, AHandOffWhoseWakeUpCameTooEarlyStillRuns)
{
    // One worker: nobody else waits when the hand-off signals while the
    // queue's lock is held, as when it slips in just before the wait begins.
    ThreadSubPool pool(1, 2);
    ASSERT_TRUE(waitUntil([&] { return pool.startedThreadCount() == 1; }, 20000));
    Recorder rec;
    TaggedJob job{&rec, "late"};
    ThreadJobRequest request;
    request.job = {&job, &TaggedJob::run, 1};
    pool.lockQueue();
    ASSERT_TRUE(pool.handOff(&request));
    pool.unlockQueue();
    // The first worker looks for parked requests ten times a second; a busy
    // machine may keep it from running for a while.
    EXPECT_TRUE(waitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(rec.m);
            return rec.order.size() == 1;
        },
        120000))
        << "the parked request was never taken";
}

// The queue holds its reserved jobs without growing, also after jobs were
// taken from its front.
TEST(ThreadPool, ReservedQueueTakesJobsWithoutAllocating)
{
    ThreadSubPool pool(1, 2);
    Blocker blocker;
    ASSERT_TRUE(pool.addJob(&blocker, &Blocker::run, 2, false, true));
    ASSERT_TRUE(blocker.waitEntered());
    std::vector<ThreadJobRequest> requests(ThreadSubPool::kReservedJobs - 1);
    Recorder rec;
    TaggedJob job{&rec, "x"};
    for (ThreadJobRequest& r : requests)
        r.job = {&job, &TaggedJob::run, 1};
    {
        AllocationCounter counter;
        for (ThreadJobRequest& r : requests)
            ASSERT_TRUE(pool.handOff(&r));
        EXPECT_EQ(counter.heapAllocations(), 0u);
    }
    EXPECT_EQ(pool.pendingJobCount(), ThreadSubPool::kReservedJobs - 1);
    blocker.release();
    ASSERT_TRUE(drained(pool));
    EXPECT_EQ(rec.order.size(), requests.size());
}

TEST(ThreadPool, ReplaceLeavesExactlyOneMatchingJobAtItsPriorityPosition)
{
    ThreadSubPool pool(1, 2);
    Blocker blocker;
    ASSERT_TRUE(pool.addJob(&blocker, &Blocker::run, 2, false, true));
    ASSERT_TRUE(blocker.waitEntered());

    Recorder rec;
    TaggedJob target{&rec, "target"};
    TaggedJob high{&rec, "high"};
    TaggedJob low{&rec, "low"};
    TaggedJob sameFunctionOtherArgument{&rec, "other argument"};
    ASSERT_TRUE(pool.addJob(&target, &TaggedJob::run, 0, false, true));
    ASSERT_TRUE(pool.addJob(&sameFunctionOtherArgument, &TaggedJob::run, 1, false, true));
    ASSERT_TRUE(pool.addJob(&target, &TaggedJob::run, 0, false, true));
    ASSERT_TRUE(pool.addJob(&high, &TaggedJob::run, 2, false, true));
    ASSERT_TRUE(pool.addJob(&low, &TaggedJob::run, 0, false, true));
    ASSERT_TRUE(pool.addJob(&target, &TaggedJob::run, 1, true, true));
    EXPECT_EQ(pool.pendingJobCount(), 4);
    blocker.release();
    ASSERT_TRUE(drained(pool));
    EXPECT_EQ(rec.order, (std::vector<std::string>{"high", "other argument", "target", "low"}));
}

TEST(ThreadPool, RemoveJobsMatchesByFunctionArgumentOrBoth)
{
    struct Case {
        const char* name;
        ThreadJobFunction function;
        int argument;  // index into the jobs below, -1 for none
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"function and argument", &TaggedJob::run, 0, {"b", "c"}},
        {"function only", &TaggedJob::run, -1, {"c"}},
        {"argument only", nullptr, 2, {"a", "b"}},
        {"neither: everything", nullptr, -1, {}},
    };
    for (const Case& c : cases) {
        ThreadSubPool pool(1, 2);
        Blocker blocker;
        ASSERT_TRUE(pool.addJob(&blocker, &Blocker::run, 2, false, true));
        ASSERT_TRUE(blocker.waitEntered());
        Recorder rec;
        TaggedJob jobs[] = {{&rec, "a"}, {&rec, "b"}, {&rec, "c"}};
        pool.addJob(&jobs[0], &TaggedJob::run, 1, false, true);
        pool.addJob(&jobs[1], &TaggedJob::run, 1, false, true);
        pool.addJob(&jobs[2], &otherJobFunction, 1, false, true);
        pool.removeJobs(c.function, c.argument < 0 ? nullptr : &jobs[c.argument], true);
        // The running job is not touched.
        EXPECT_EQ(pool.runningJobCount(), 1) << c.name;
        blocker.release();
        ASSERT_TRUE(drained(pool));
        EXPECT_EQ(rec.order, c.left) << c.name;
    }
}

TEST(ThreadPool, DrainingDropsQueuedJobsRefusesAddsAndAcceptsAfterwards)
{
    ThreadSubPool pool(2, 2);
    Blocker blocker;
    ASSERT_TRUE(pool.addJob(&blocker, &Blocker::run, 2, false, true));
    ASSERT_TRUE(blocker.waitEntered());
    Blocker second;
    ASSERT_TRUE(pool.addJob(&second, &Blocker::run, 2, false, true));
    ASSERT_TRUE(second.waitEntered());

    Recorder rec;
    TaggedJob queued[] = {{&rec, "q1"}, {&rec, "q2"}, {&rec, "q3"}};
    for (auto& j : queued)
        ASSERT_TRUE(pool.addJob(&j, &TaggedJob::run, 1, false, true));

    std::thread drainer([&] { pool.waitUntilJobsAreFinished(); });
    ASSERT_TRUE(waitUntil([&] { return !pool.isAccepting(); }));
    TaggedJob late{&rec, "late"};
    EXPECT_FALSE(pool.addJob(&late, &TaggedJob::run, 1, false, true));
    EXPECT_FALSE(pool.addJob(&late, &TaggedJob::run, 1, false, false));
    EXPECT_TRUE(waitUntil([&] { return pool.pendingJobCount() == 0; }));
    blocker.release();
    second.release();
    drainer.join();

    EXPECT_TRUE(pool.isAccepting());
    EXPECT_TRUE(rec.order.empty());  // dropped, never run
    EXPECT_TRUE(pool.addJob(&late, &TaggedJob::run, 1, false, true));
    ASSERT_TRUE(drained(pool));
    EXPECT_EQ(rec.order, std::vector<std::string>{"late"});
}

TEST(ThreadPool, JobsMayAddJobsToTheirOwnSubPool)
{
    ThreadSubPool pool(1, 2);
    struct Chain {
        ThreadSubPool* pool;
        std::atomic<int> left{50};
        static void run(void* self)
        {
            Chain* c = static_cast<Chain*>(self);
            if (c->left.fetch_sub(1) > 1)
                c->pool->addJob(c, &Chain::run, 1, false, true);
        }
    } chain;
    chain.pool = &pool;
    ASSERT_TRUE(pool.addJob(&chain, &Chain::run, 1, false, true));
    EXPECT_TRUE(waitUntil([&] { return chain.left.load() == 0; }));
    EXPECT_TRUE(drained(pool));
}

TEST(ThreadPool, ManyJobsRunOnAllThreadsAndShutdownWaitsForRunningJobs)
{
    std::atomic<int> done{0};
    struct Counter {
        static void run(void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); }
    };
    {
        ThreadSubPool pool(8, 1);
        EXPECT_EQ(pool.startedThreadCount(), 8);
        int accepted = 0;
        for (int i = 0; i < 5000; ++i)
            accepted += pool.addJob(&done, &Counter::run, i % 3, false, true) ? 1 : 0;
        EXPECT_EQ(accepted, 5000);
        EXPECT_TRUE(waitUntil([&] { return done.load() == 5000; }));
    }  // the destructor ends every worker
    EXPECT_EQ(done.load(), 5000);

    // A running job delays the shutdown until it returns.
    Blocker blocker;
    std::atomic<bool> destroyed{false};
    std::thread destroyer;
    {
        auto* pool = new ThreadSubPool(2, 2);
        ASSERT_TRUE(pool->addJob(&blocker, &Blocker::run, 1, false, true));
        ASSERT_TRUE(blocker.waitEntered());
        destroyer = std::thread([&, pool] {
            DestructThreadSUBPool(pool);
            destroyed = true;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(destroyed.load());
    blocker.release();
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
}

TEST(ThreadPool, EnsureThreadsOnlyGrowsAndCapsAt128)
{
    ThreadSubPool pool(2, 2);
    EXPECT_EQ(pool.threadCount(), 2);
    pool.ensureThreads(1);
    EXPECT_EQ(pool.threadCount(), 2);
    pool.ensureThreads(5);
    EXPECT_EQ(pool.threadCount(), 5);
    EXPECT_EQ(pool.startedThreadCount(), 5);
    ThreadSubPool big(500, 0);
    EXPECT_EQ(big.threadCount(), 128);
}

TEST(ThreadPool, ProcessWidePoolConfigurationLazyStartAndStatus)
{
    ThreadPool::shutdown();
    ASSERT_FALSE(ThreadPool::isStarted());
    int pending = -1, threads = -1;
    EXPECT_EQ(ThreadPool::getSubPoolStatus(0, &pending, &threads), 0);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(threads, 0);
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    printThreadPoolStatus(out);
    std::fclose(out);
    EXPECT_EQ(std::string(text, size), "");
    std::free(text);

    ThreadPool::configureSubPool(0, 3, "General Purpose", 1);
    ThreadPool::configureSubPool(1, 200, "Streaming", 2);
    ThreadPool::configureSubPool(4, 9, "ignored", 3);
    EXPECT_EQ(ThreadPool::subPoolCount(), 2);
    EXPECT_EQ(ThreadPool::configuredThreadCount(1), 128);
    EXPECT_EQ(ThreadPool::configuredPriorityIndex(0), 1);
    ThreadPool::setSubPoolThreadCount(0, 10);  // before the start: nothing
    EXPECT_EQ(ThreadPool::configuredThreadCount(0), 3);
    ThreadPool::configureSubPool(1, 4, "Streaming", 2);
    EXPECT_FALSE(ThreadPool::isStarted());

    // Two threads using the pool for the first time at once start it once.
    std::atomic<int> ran{0};
    struct Counter {
        static void run(void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); }
    };
    std::thread a([&] { ThreadPool::addJob(&ran, &Counter::run, 1, 0, false, true); });
    std::thread b([&] { ThreadPool::addJob(&ran, &Counter::run, 1, 1, false, true); });
    a.join();
    b.join();
    ASSERT_TRUE(ThreadPool::isStarted());
    EXPECT_EQ(ThreadPool::subPool(0)->startedThreadCount(), 3);
    EXPECT_EQ(ThreadPool::subPool(1)->startedThreadCount(), 4);
    EXPECT_TRUE(waitUntil([&] { return ran.load() == 2; }));

    EXPECT_FALSE(ThreadPool::addJob(&ran, &Counter::run, 1, 2, false, true));  // not configured
    ThreadPool::configureSubPool(2, 5, "late", 1);                               // after the start: nothing
    EXPECT_EQ(ThreadPool::subPoolCount(), 2);

    ThreadPool::setSubPoolThreadCount(0, 2);  // smaller: nothing
    EXPECT_EQ(ThreadPool::configuredThreadCount(0), 3);
    ThreadPool::setSubPoolThreadCount(0, 6);
    EXPECT_EQ(ThreadPool::configuredThreadCount(0), 6);
    EXPECT_EQ(ThreadPool::subPool(0)->startedThreadCount(), 6);

    Blocker blocker;
    ASSERT_TRUE(ThreadPool::addJob(&blocker, &Blocker::run, 0, 1, false, true));
    ASSERT_TRUE(blocker.waitEntered());
    EXPECT_EQ(ThreadPool::getSubPoolStatus(1, &pending, &threads), 1);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(threads, 4);
    out = open_memstream(&text, &size);
    printThreadPoolStatus(out);
    std::fclose(out);
    EXPECT_EQ(std::string(text, size), "Pool: #jobs=0/6\nPool: #jobs=1/4\n");
    std::free(text);
    blocker.release();

    ThreadPool::waitUntilAllThreadsIdle();
    EXPECT_EQ(ThreadPool::getSubPoolStatus(1, &pending, &threads), 0);
    ThreadPool::shutdown();
    EXPECT_FALSE(ThreadPool::isStarted());
}

TEST(ThreadPool, EachJobRunsAtItsOwnPriorityWhenTheSystemAllows)
{
    ThreadSubPool pool(1, 2);
    struct Probe {
        int policy = -1;
        int priority = -1;
        static void run(void* self)
        {
            Probe* p = static_cast<Probe*>(self);
            struct sched_param param;
            pthread_getschedparam(pthread_self(), &p->policy, &param);
            p->priority = param.sched_priority;
        }
    } probe;
    ASSERT_TRUE(pool.addJob(&probe, &Probe::run, 7, false, true));
    ASSERT_TRUE(drained(pool));
    ASSERT_NE(probe.policy, -1);
    if (probe.policy == SCHED_FIFO)
        EXPECT_EQ(probe.priority, 1);  // index 7 maps to 1
    else
        EXPECT_EQ(probe.priority, 0);  // real-time refused: normal scheduling, no harm done
}

// ---- log lines: the log is switched once per process, so a child copy of this
// binary runs the scenario with the diagnostics switch file in place.

TEST(ThreadPoolLogChild, DISABLED_DrainGivesUpAfterTenSeconds)
{
    const char* data = std::getenv("BRASTEL_POOL_CHILD_DATA");
    ASSERT_NE(data, nullptr);
    setenv("XDG_DATA_HOME", data, 1);
    logMessage("child start");
    ThreadPool::configureSubPool(0, 1, "General Purpose", 1);
    // The job holds its worker for two minutes unless released: a drain that
    // waited for it would take that long.
    Blocker blocker;
    blocker.waitSeconds = 120;
    ASSERT_TRUE(ThreadPool::addJob(&blocker, &Blocker::run, 1, 0, false, true));
    ASSERT_TRUE(blocker.waitEntered());
    Recorder rec;
    TaggedJob queued{&rec, "queued"};
    ASSERT_TRUE(ThreadPool::addJob(&queued, &TaggedJob::run, 1, 0, false, true));
    auto begin = std::chrono::steady_clock::now();
    ThreadPool::waitUntilJobsAreFinished();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_GE(seconds, 9.9);
    // Gave up at its cap, the job still running (a busy machine may wake it late).
    EXPECT_LT(seconds, 90.0);
    EXPECT_FALSE(blocker.open);
    EXPECT_TRUE(rec.order.empty());
    blocker.release();
    ThreadPool::waitUntilAllThreadsIdle();
    logMessage("child end");
    // The exit handler shuts the pool down and logs it.
}

TEST(ThreadPool, DrainLogLinesAndTheTenSecondCap)
{
    std::string data = makeTempDir("poollog");
    ASSERT_EQ(runCommand("mkdir -p '" + data + "/Quillmont' && touch '" + data + "/Quillmont/DiagnosticsEnabled.txt'"),
              0);
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    std::string command = "BRASTEL_POOL_CHILD_DATA='" + data + "' '" + exe
                          + "' --gtest_also_run_disabled_tests"
                            " --gtest_filter=ThreadPoolLogChild.DISABLED_DrainGivesUpAfterTenSeconds >/dev/null 2>&1";
    ASSERT_EQ(runCommand(command), 0);
    std::string log = readFileBytes(data + "/Quillmont/QuillmontLogFile.txt");

    // The lines in the order they must appear; each is the text after "usec - ".
    const std::vector<std::string> expectedInOrder = {
        "child start\n",
        "  ThreadPool::initialize(): new SUB pool 0 ",
        "ThreadPool::waitUntilJobsAreFinished() ENTER \n",
        "ThreadSubPool::waitUntilJobsAreFinished() ENTER ",
        " ThreadPool::waitUntilAllThreadsIdle - beginning 10 seconds; ",
        " ThreadPool::waitUntilAllThreadsIdle: some Ts still running after 10 secs; ",
        "ThreadSubPool::waitUntilJobsAreFinished() EXIT ",
        "ThreadPool::waitUntilJobsAreFinished() EXIT  \n",
        " ThreadPool::waitUntilAllThreadsIdle: all done after ",
        "child end\n",
        "static thread cleanter BEGINNING\n",
        "DestructThread SUBPool ENTER ",
        " SingleThreadInThreadPool::setToTerminate() = setting flag ON ",
        "DestructThreadPool EXITING (done) 0, ",
    };
    size_t pos = 0;
    for (const std::string& line : expectedInOrder) {
        size_t found = log.find("usec - " + line, pos);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        pos = found;
    }
    EXPECT_NE(log.find(" numThreads=1\n"), std::string::npos);
    EXPECT_NE(log.find("SingleThreadInThreadPool::staticThreadFunction() - term flag was set: extiting thread; "),
              std::string::npos);
    EXPECT_NE(log.find("ThreadSubPool::notifyOfTermination ENTER; pool="), std::string::npos);
}

namespace {

// The owner of one background job that holds a busy flag from the hand-off
// to the job's end, as a sample file holds its load flag.
struct FlagOwner {
    std::atomic<int> busy{0};
    std::atomic<int> ran{0};
    std::atomic<int> told{0};
    ThreadJobRequest request;

    FlagOwner() { request.job = {this, &FlagOwner::run, 1, &FlagOwner::dropped}; }
    bool start(ThreadSubPool& pool)
    {
        busy = 1;
        if (pool.handOff(&request))
            return true;
        busy = 0;
        return false;
    }
    static void run(void* self)
    {
        auto* o = static_cast<FlagOwner*>(self);
        ++o->ran;
        o->busy = 0;
    }
    static void dropped(void* self)
    {
        auto* o = static_cast<FlagOwner*>(self);
        ++o->told;
        o->busy = 0;
    }
};

} // namespace

// A sub-pool without workers never runs what it holds: when it shuts down,
// the owner of every request still queued, and of every one parked on the
// hand-off list while the queue was held, is told once and lets go of its
// flag; a job queued without a hook is simply freed. Afterwards the owners
// hand their requests to a new sub-pool, where they run.
TEST(ThreadPool, ShutdownTellsTheOwnerOfEveryQueuedAndHandedOffRequest)
{
    FlagOwner queued[3];
    FlagOwner parked[3];
    Recorder rec;
    TaggedJob plain{&rec, "plain"};
    {
        auto* pool = new ThreadSubPool(0, 2);
        for (auto& o : queued)
            ASSERT_TRUE(o.start(*pool));
        ASSERT_TRUE(pool->addJob(&plain, &TaggedJob::run, 1, false, true));
        pool->lockQueue();
        for (auto& o : parked)
            ASSERT_TRUE(o.start(*pool));  // the lock is held: onto the hand-off list
        pool->unlockQueue();
        EXPECT_EQ(pool->pendingJobCount(), 4);  // the parked ones wait on their list
        delete pool;
    }
    for (FlagOwner* group : {queued, parked})
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(group[i].busy.load(), 0) << "a dropped request kept its owner's flag";
            EXPECT_EQ(group[i].told.load(), 1);
            EXPECT_EQ(group[i].ran.load(), 0);
        }
    EXPECT_TRUE(rec.order.empty());

    ThreadSubPool next(1, 2);
    for (auto& o : queued)
        ASSERT_TRUE(o.start(next));
    ASSERT_TRUE(drained(next));
    for (auto& o : queued) {
        EXPECT_EQ(o.ran.load(), 1);
        EXPECT_EQ(o.busy.load(), 0);
    }
}

// Parked hand-offs a shutting sub-pool's workers never picked up: a worker
// is busy with a long job while they arrive under the held lock, and the
// shutdown lets that job finish but runs nothing after it.
TEST(ThreadPool, ShutdownWithABusyWorkerTellsTheWaitingRequestsAndRefusesLateOnes)
{
    auto* pool = new ThreadSubPool(1, 2);
    Blocker blocker;
    ASSERT_TRUE(pool->addJob(&blocker, &Blocker::run, 2, false, true));
    ASSERT_TRUE(blocker.waitEntered());
    FlagOwner waiting[4];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(waiting[i].start(*pool));
    pool->lockQueue();
    for (int i = 2; i < 4; ++i)
        ASSERT_TRUE(waiting[i].start(*pool));
    pool->unlockQueue();

    std::thread closer([&] { delete pool; });
    // Late requests are refused while the sub-pool shuts down, so their
    // owners keep them. The destructor's first store refuses them; the
    // blocker is still running, so the pool is still there to ask.
    EXPECT_TRUE(waitUntil([&] { return !pool->isAccepting(); }, 120000)) << "the shutdown began";
    FlagOwner late;
    EXPECT_FALSE(late.start(*pool));
    EXPECT_EQ(late.busy.load(), 0);
    blocker.release();
    closer.join();

    int told = 0, ran = 0;
    for (auto& o : waiting) {
        EXPECT_EQ(o.busy.load(), 0);
        EXPECT_EQ(o.told.load() + o.ran.load(), 1) << "a request was neither run nor its owner told";
        told += o.told.load();
        ran += o.ran.load();
    }
    EXPECT_EQ(told, 4) << "ran " << ran << " after the shutdown began";
    EXPECT_EQ(late.told.load() + late.ran.load(), 0);
}

// Removing pending requests (a drain or an explicit removal) tells their
// owners too; a running job is left alone.
TEST(ThreadPool, RemovedRequestsTellTheirOwners)
{
    ThreadSubPool pool(1, 2);
    Blocker blocker;
    ASSERT_TRUE(pool.addJob(&blocker, &Blocker::run, 2, false, true));
    ASSERT_TRUE(blocker.waitEntered());
    FlagOwner a, b, c;
    ASSERT_TRUE(a.start(pool));
    ASSERT_TRUE(b.start(pool));
    ASSERT_TRUE(c.start(pool));
    pool.removeJobs(nullptr, &b, true);
    EXPECT_EQ(b.told.load(), 1);
    EXPECT_EQ(b.busy.load(), 0);
    EXPECT_EQ(a.busy.load(), 1);
    std::thread drainer([&] { pool.waitUntilJobsAreFinished(); });
    ASSERT_TRUE(waitUntil([&] { return pool.pendingJobCount() == 0; }));
    blocker.release();
    drainer.join();
    for (FlagOwner* o : {&a, &b, &c}) {
        EXPECT_EQ(o->told.load(), 1);
        EXPECT_EQ(o->ran.load(), 0);
        EXPECT_EQ(o->busy.load(), 0);
    }
}
