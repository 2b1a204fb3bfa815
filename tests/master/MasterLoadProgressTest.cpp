// The multi's answers to sound-source loads (their progress in notice slot 3
// and parameter 395, the parts offered what loaded, the stop question) and
// its sample-memory use: with stand-in parts that answer as told, and with
// layered parts loading sox-made samples through the sample database.
#include "LayerSourceLibrary.h"
#include "MasterTestEngine.h"
#include "MultiTextParts.h"
#include "InstrumentMultisample.h"
#include "SoundSourceObject.h"
#include "TestSupport.h"
#include "ThreadPool.h"
#include "ValueConversions.h"
#include "PreferenceStore.h"
#include "MemoryUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kIndicator = 395;
constexpr int kRoundRobin = 389;

// A part that answers the multi's load questions as the test sets them and
// records what it was asked.
class AnsweringPart : public ElementPart {
public:
    int placeLoadedSource(SoundSourceObject* object, int* slotOut, LoadReporter*) override
    {
        placed.push_back(object);
        if (slotOut)
            *slotOut = 0;
        return placeAnswer;
    }
    int placeLoadedSourceAt(SoundSourceObject* object, int* slotOut, LoadReporter*) override
    {
        partlyPlaced.push_back(object);
        if (slotOut)
            *slotOut = 0;
        return placeAtAnswer;
    }
    int cancelSlotForItem(SoundSourceObject* object, int*) override
    {
        cancelled.push_back(object);
        return -1;
    }
    int shouldStopLoad(LoadReporter* progress) override
    {
        if (progress)
            return progress == own ? stopAnswer : -1;
        return stopAnswer > 0 ? 1 : 0;
    }
    int loadProgressMark() override { return mark; }
    // Polls the multi as a running load does while every job is cancelled.
    void stopBackgroundJobs(int wait) override
    {
        ElementPart::stopBackgroundJobs(wait);
        if (poll && pollItem) {
            answersWhileCancelling.push_back(poll->reportSoundSourceProgress(pollItem, nullptr, -1.0f));
            answersWhileCancelling.push_back(poll->reportSoundSourceProgress(pollItem, nullptr, 0.3f));
        }
    }

    int placeAnswer = -1;
    int placeAtAnswer = -1;
    int stopAnswer = 0;
    int mark = 0;
    LoadReporter* own = nullptr;
    DadudOzuduv* poll = nullptr;
    SoundSourceObject* pollItem = nullptr;
    std::vector<SoundSourceObject*> placed, partlyPlaced, cancelled;
    std::vector<int> answersWhileCancelling;
};

class AnsweringMulti : public MultiOfElementParts {
public:
    using MultiOfElementParts::MultiOfElementParts;
    MasterPart* createPartEngine(int, void*) override { return new AnsweringPart; }
    AnsweringPart& answering(int i) { return *static_cast<AnsweringPart*>(part(i)); }
};

// Every value passing the multi's value hooks.
struct HookRecorder : ValueHook {
    float hookValue(int index, RhEngine*, float value) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.emplace_back(index, value);
        return value;
    }
    std::mutex mutex;
    std::vector<std::pair<int, float>> seen;
};

std::string slotText(NoticeBoard& board, int slot)
{
    SimpleString text;
    board.getNoticeText(slot, text);
    return text.text();
}

class ProgressReports : public ::testing::Test {
protected:
    void SetUp() override
    {
        master.constructPartEngines(nullptr);
        master.addValueHook(&hooks);
    }
    void TearDown() override { master.removeValueHook(&hooks); }

    ScopedStore store;
    AnsweringMulti master{brastel::test::makeTempDir("progressmulti")};
    HookRecorder hooks;
    InstrumentMultisample item{"Grand"};
};

TEST_F(ProgressReports, PercentTextIndicatorAndAnswerPerFraction)
{
    master.answering(2).placeAtAnswer = 1;
    master.answering(5).placeAtAnswer = 0;
    struct Case {
        float fraction;
        int mark;  // part 5's progress mark
        const char* text;
        float indicator;
        int answer;
    };
    const Case cases[] = {
        {0.0f, 0, "0", 1.0f, 0},     {0.25f, 0, "25", 1.0f, 0},   {0.5f, 0, "50", 1.0f, 0},
        {0.999f, 1, "99R", 1.0f, 0}, {0.5f, 1, "50R", 1.0f, 0},   {1.0f, 0, "100", 0.0f, 0},
        {0.25f, 0, "25", 1.0f, 0},   {2.0f, 0, "25", 1.0f, 0},    {-1.0f, 0, "25", 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        master.answering(5).mark = c.mark;
        master.answering(2).mark = 1 - c.mark;  // only the last part that took the source counts
        EXPECT_EQ(master.reportSoundSourceProgress(&item, nullptr, c.fraction), c.answer);
        EXPECT_EQ(slotText(master, 3), c.text);
        EXPECT_FLOAT_EQ(master.getParameter(kIndicator), c.indicator);
    }
    // No item: nothing at all.
    master.clearNotices();
    EXPECT_EQ(master.reportSoundSourceProgress(nullptr, nullptr, 0.4f), 0);
    EXPECT_FALSE(master.isPending(3));
    EXPECT_FLOAT_EQ(master.getParameter(kIndicator), 1.0f);
    // Without a part taking the source the percentage still shows, unmarked.
    master.answering(2).placeAtAnswer = -1;
    master.answering(5).placeAtAnswer = -1;
    master.answering(5).mark = 1;
    master.reportSoundSourceProgress(&item, nullptr, 0.75f);
    EXPECT_EQ(slotText(master, 3), "75");
}

TEST_F(ProgressReports, FinishedLoadIsOfferedToEveryPartAndHookedForTheLayersThatTookIt)
{
    master.setParameter(kRoundRobin, 0, 1, indexToParameterValue(2));
    master.answering(1).placeAnswer = 0;
    master.answering(6).placeAnswer = 1;
    master.answering(3).placeAnswer = 2;  // not a layer: ignored
    item.roundRobinMode.store(0);
    item.gain.store(0.5f);
    ASSERT_EQ(master.reportSoundSourceProgress(&item, nullptr, 1.0f), 0);
    for (int p = 0; p < 8; ++p) {
        ASSERT_EQ(master.answering(p).placed.size(), 1u) << p;
        EXPECT_EQ(master.answering(p).placed[0], &item);
    }
    const std::vector<std::pair<int, float>> expected = {
        {756 + 2974 * 1 + 2065, 1.0f},
        {756 + 2974 * 1 + 7, indexToParameterValue(10000)},
        {756 + 2974 * 6 + 2065 + 34, 1.0f},
        {756 + 2974 * 6 + 7 + 422, indexToParameterValue(10000)},
    };
    EXPECT_EQ(hooks.seen, expected);
    EXPECT_EQ(item.roundRobinMode.load(), 2);
    EXPECT_FLOAT_EQ(item.gain.load(), 1.0f);
    EXPECT_EQ(slotText(master, 3), "100");
    EXPECT_FLOAT_EQ(master.getParameter(kIndicator), 0.0f);
    // A report after the end changes nothing.
    hooks.seen.clear();
    master.clearNotices();
    EXPECT_EQ(master.reportSoundSourceProgress(&item, nullptr, 2.0f), 0);
    EXPECT_TRUE(hooks.seen.empty());
    EXPECT_FALSE(master.isPending(3));
}

TEST_F(ProgressReports, StopQuestionFollowsTheCancellingFlagThenTheNamedPartThenAnyPart)
{
    LoadReporter ofPart4, ofNoPart;
    master.answering(4).own = &ofPart4;
    struct Case {
        const char* what;
        LoadReporter* context;
        int part4, part6;  // their stop answers
        int expected;
    };
    const Case cases[] = {
        {"named part says no, another yes", &ofPart4, 0, 1, 0},
        {"named part says yes", &ofPart4, 1, 0, 1},
        {"no part named, one says yes", &ofNoPart, 0, 1, 1},
        {"no context, one says yes", nullptr, 0, 1, 1},
        {"no context, none says yes", nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        master.answering(4).stopAnswer = c.part4;
        master.answering(6).stopAnswer = c.part6;
        EXPECT_EQ(master.reportSoundSourceProgress(&item, c.context, -1.0f), c.expected);
    }
    // While every job is cancelled: the question answers 1 whatever the
    // parts say, and a progress report empties the waiting slots and says stop.
    master.answering(4).stopAnswer = 0;
    master.answering(6).stopAnswer = 0;
    master.answering(0).poll = &master;
    master.answering(0).pollItem = &item;
    master.cancelAllBackgroundJobs();
    EXPECT_EQ(master.answering(0).answersWhileCancelling, (std::vector<int>{1, 1}));
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(master.answering(p).cancelled, std::vector<SoundSourceObject*>{&item}) << p;
    EXPECT_FALSE(DadudOzuduv::cancellingAllJobs());
    EXPECT_EQ(master.reportSoundSourceProgress(&item, nullptr, -1.0f), 0);
}

// ---- memory use

class MemoryRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ThreadPool::configureSubPool(0, 2, "General Purpose", 2);
        master.constructPartEngines(nullptr);
        ASSERT_NE(master.sampleDatabase(), nullptr);
    }
    float expectedFraction()
    {
        SampleDatabaseWithSpigots* database = master.sampleDatabase();
        return memoryUsageFraction(database->memoryInUse.load(), database->memoryLimit.load(), nullptr, nullptr);
    }

    ScopedStore store;
    MultiOfElementParts master{brastel::test::makeTempDir("memorymulti")};
};

// Holds every thread of sub-pool 0 until released.
struct PoolBlocker {
    explicit PoolBlocker(int threads) : count(threads)
    {
        for (int i = 0; i < threads; ++i)
            EXPECT_TRUE(ThreadPool::addJob(this, &PoolBlocker::hold, 1, 0, false, true));
        brastel::test::eventually([&] { return running.load() >= threads; },
                                  [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        EXPECT_EQ(running.load(), threads);
    }
    // The held jobs read this blocker until they return: wait for them, so a
    // pool thread never wakes into a finished test's stack.
    ~PoolBlocker()
    {
        release();
        brastel::test::eventually([&] { return running.load() <= 0; },
                                  [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    static void hold(void* argument)
    {
        auto* self = static_cast<PoolBlocker*>(argument);
        self->running.fetch_add(1);
        {
            std::unique_lock<std::mutex> lock(self->mutex);
            self->changed.wait(lock, [self] { return self->open; });
        }
        self->running.fetch_sub(1);  // the job's last touch of the blocker
    }
    int count;
    std::atomic<int> running{0};
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
};

int pendingJobs()
{
    int pending = 0, threads = 0;
    ThreadPool::getSubPoolStatus(0, &pending, &threads);
    return pending;
}

TEST_F(MemoryRequests, TwoRequestsInARowQueueOneJob)
{
    SampleDatabaseWithSpigots* database = master.sampleDatabase();
    const float savedUse = database->memoryInUse.load();
    const float savedLimit = database->memoryLimit.load();
    database->memoryInUse.store(300.0f * 1024 * 1024);
    database->memoryLimit.store(1200.0f * 1024 * 1024);
    {
        ThreadPool::initialize();
        int pending = 0, threads = 0;
        ThreadPool::getSubPoolStatus(0, &pending, &threads);
        ASSERT_GT(threads, 0);
        PoolBlocker blocker(threads);
        const int before = pendingJobs();
        master.requestMemoryUsage(0);
        EXPECT_TRUE(master.memoryRequestPending());
        master.requestMemoryUsage(0);
        EXPECT_EQ(pendingJobs(), before + 1);
        EXPECT_FLOAT_EQ(master.memoryUsage(), 0.0f);  // not yet measured
        blocker.release();
        brastel::test::eventually([&] { return !master.memoryRequestPending(); },
                                  [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    }
    EXPECT_FALSE(master.memoryRequestPending());
    EXPECT_NEAR(master.memoryUsage(), 0.25f, 1e-6f);
    EXPECT_NEAR(master.memoryUsage(), expectedFraction(), 1e-6f);

    // At once: measured on the caller's thread, nothing queued.
    database->memoryInUse.store(600.0f * 1024 * 1024);
    const int before = pendingJobs();
    master.requestMemoryUsage(1);
    EXPECT_NEAR(master.memoryUsage(), 0.5f, 1e-6f);
    EXPECT_EQ(pendingJobs(), before);
    EXPECT_FALSE(master.memoryRequestPending());
    database->memoryInUse.store(savedUse);
    database->memoryLimit.store(savedLimit);
}

// A master torn down while its memory job is still queued waits for the job
// (a master without parts: nothing else in its teardown waits for the pool).
TEST_F(MemoryRequests, TeardownWaitsForAQueuedJob)
{
    ThreadPool::initialize();
    int pending = 0, threads = 0;
    ThreadPool::getSubPoolStatus(0, &pending, &threads);
    ASSERT_GT(threads, 0);
    auto other = std::make_unique<MultiOfElementParts>(brastel::test::makeTempDir("memorymulti2"));
    PoolBlocker blocker(threads);
    other->requestMemoryUsage(0);
    ASSERT_TRUE(other->memoryRequestPending());
    std::atomic<bool> gone{false};
    std::thread teardown([&] {
        other.reset();
        gone.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(gone.load());
    blocker.release();
    teardown.join();
    EXPECT_TRUE(gone.load());
}

// Cancelling every background job empties the pool's queue: a memory job let go
// there ends the request, so the teardown that waits for the job does not wait
// forever (it hung a plug-in's unload when a multi load cancelled the queue).
TEST_F(MemoryRequests, AJobDroppedFromTheQueueEndsTheRequest)
{
    ThreadPool::initialize();
    int pending = 0, threads = 0;
    ThreadPool::getSubPoolStatus(0, &pending, &threads);
    ASSERT_GT(threads, 0);
    auto other = std::make_unique<MultiOfElementParts>(brastel::test::makeTempDir("memorymulti3"));
    PoolBlocker blocker(threads);
    other->requestMemoryUsage(0);
    ASSERT_TRUE(other->memoryRequestPending());
    // Drops the queued job, then waits for the blocked workers.
    std::thread cancel([] { ThreadPool::waitUntilJobsAreFinished(); });
    brastel::test::eventually([&] { return !other->memoryRequestPending(); },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    EXPECT_FALSE(other->memoryRequestPending());
    EXPECT_FLOAT_EQ(other->memoryUsage(), 0.0f);  // dropped, never measured
    blocker.release();
    cancel.join();
    // A new request queues and runs again.
    other->requestMemoryUsage(0);
    brastel::test::eventually([&] { return !other->memoryRequestPending(); },
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    EXPECT_FALSE(other->memoryRequestPending());
    other.reset();  // returns: nothing outstanding
}

// ---- real loads through the sample database

// A multi of layered parts over the sox-made library, the parts' loads
// reporting to the multi; it records every notice.
class LayeredMulti : public DadudOzuduv {
public:
    explicit LayeredMulti(LayerSourceLibrary& sources, std::string folder)
        : DadudOzuduv(2), library(sources), data(std::move(folder))
    {
    }
    ~LayeredMulti() override
    {
        for (int p = 0; p < 2; ++p)
            if (auto* engine = layered(p)) {
                engine->stopJobs(1);
                library.forget(engine);
            }
        cleanup();
    }
    MasterPart* createPartEngine(int, void*) override
    {
        auto* engine = new LayeredPartEngine(nullptr, &library.database, this, nullptr, 0, 6, &library.loader, 0);
        activateSubLayers(*engine);
        library.listener.parts.push_back(engine);
        return engine;
    }
    LayeredPartEngine* layered(int p) { return static_cast<LayeredPartEngine*>(part(p)); }
    int render(AudioBlockList**, int, float, float, int, int) override { return 1; }
    void getDataFolder(SimpleString& path) override { path.assign(data.c_str()); }
    void postText(const char* text, int slot) override
    {
        {
            std::lock_guard<std::mutex> lock(noticesMutex);
            notices.emplace_back(slot, text ? text : "");
        }
        DadudOzuduv::postText(text, slot);
    }
    std::vector<std::string> progressTexts()
    {
        std::lock_guard<std::mutex> lock(noticesMutex);
        std::vector<std::string> out;
        for (auto& n : notices)
            if (n.first == 3)
                out.push_back(n.second);
        return out;
    }
    LayerSourceLibrary& library;
    std::string data;
    std::mutex noticesMutex;
    std::vector<std::pair<int, std::string>> notices;
};

bool waitUntilLoaded(LayeredPartEngine& part)
{
    for (int i = 0; i < 20000; ++i) {
        if (part.loadsQueued() == 0 && part.loadsUnfinished() == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Background loads of sox-made samples: each load shows rising percentages
// and then "100" in notice slot 3, the multi places what loaded into the
// slots naming it, in both parts, and the indicator goes back to 0.
TEST(LoadProgressWithSamples, BackgroundLoadsReportThroughTheMultiWhichPlacesTheSources)
{
    ScopedStore store;
    writePreferenceString("RhEngine", "ProgressiveSoundsourceLoading", "0.0", false);
    LayerSourceLibrary library;
    LayeredMulti master(library, brastel::test::makeTempDir("layeredmulti"));
    master.constructPartEngines(nullptr);
    HookRecorder hooks;
    master.addValueHook(&hooks);

    LibraryItemRef item;
    nameItem(item, "Pad");
    ASSERT_EQ(master.layered(0)->setLayerSoundSource(1, &item, nullptr, 0, 1), 1);
    ASSERT_TRUE(waitUntilLoaded(*master.layered(0)));
    EXPECT_EQ(slotName(*master.layered(0), 1, 0), "Pad");
    std::vector<std::string> texts = master.progressTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.back(), "100");
    int last = -1;
    std::string all;
    for (auto& t : texts)
        all += t + " ";
    SCOPED_TRACE(all);
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        ASSERT_FALSE(texts[i].empty());
        EXPECT_EQ(texts[i].find_first_not_of("0123456789"), std::string::npos);
        const int percent = std::stoi(texts[i]);
        EXPECT_GE(percent, last);
        EXPECT_LE(percent, 100);
        last = percent;
    }
    // The first reports come while the samples are still being read (the
    // database's last pass may report its whole share as 100 before the end).
    EXPECT_LT(std::stoi(texts.front()), 50);
    EXPECT_FLOAT_EQ(master.getParameter(395), 0.0f);
    {
        std::lock_guard<std::mutex> lock(hooks.mutex);
        const std::pair<int, float> arrived{756 + 2974 * 0 + 2065 + 34, 1.0f};
        EXPECT_NE(std::find(hooks.seen.begin(), hooks.seen.end(), arrived), hooks.seen.end());
    }

    // Part 1 names the same source in its layer 0 before part 0 loads it
    // again: the finished load fills both.
    LibraryItemRef same;
    nameItem(same, "Organ");
    master.layered(1)->layerSources(0).sourceRef(0)->copyFrom(&same);
    ASSERT_EQ(master.layered(0)->setLayerSoundSource(0, &same, nullptr, 0, 1), 1);
    ASSERT_TRUE(waitUntilLoaded(*master.layered(0)));
    EXPECT_EQ(slotName(*master.layered(0), 0, 0), "Organ");
    EXPECT_EQ(slotName(*master.layered(1), 0, 0), "Organ");
    EXPECT_EQ(master.layered(1)->layerSources(0).getSource(0), master.layered(0)->layerSources(0).getSource(0));
    master.removeValueHook(&hooks);
}

}  // namespace
