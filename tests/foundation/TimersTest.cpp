// Stopwatch, timer list ticks, local time stamps and date comparisons.
#include "Timers.h"
#include "StopwatchClock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::vector<int>* timerLog = nullptr;

void logOne(void* argument)
{
    timerLog->push_back(*static_cast<int*>(argument));
}

void logTwo(void* argument)
{
    timerLog->push_back(100 + *static_cast<int*>(argument));
}

} // namespace

TEST(Stopwatch, MeasuresElapsedTime)
{
    Stopwatch watch;
    usleep(20000);
    std::int32_t ms = watch.elapsedMs();
    float us = watch.elapsed();
    EXPECT_GE(ms, 20);
    EXPECT_LT(ms, 2000);
    EXPECT_GE(us, 20000.0f);
    // Long sessions keep millisecond resolution: a start three days back.
    watch.seconds -= 3 * 24 * 3600;
    std::int32_t later = watch.elapsedMs();
    EXPECT_GE(later, 3 * 24 * 3600 * 1000 + 20);
    EXPECT_LT(later - 3 * 24 * 3600 * 1000, 2000);
}

TEST(TimerList, OneShotRunsOnceAfterTheStrictDueTimeAndFreesItsEntry)
{
    std::vector<int> log;
    timerLog = &log;
    TimerList list;
    int one = 1, two = 2;
    list.addTimer(logOne, &one, 100, 0);
    list.tickAt(1000);          // first tick: restarts the delay from 1000
    list.tickAt(1050);
    list.tickAt(1100);          // due time equal to now: not yet
    EXPECT_TRUE(log.empty());
    list.tickAt(1101);
    EXPECT_EQ(log, std::vector<int>{1});
    EXPECT_EQ(list.entryAt(0)->callback, nullptr);
    EXPECT_EQ(list.entryAt(0)->argument, &one);  // the argument stays
    list.tickAt(5000);
    EXPECT_EQ(log.size(), 1u);
    list.addTimer(logTwo, &two, 5, 0);
    EXPECT_EQ(list.entryCount(), 1);  // the free entry is reused
    timerLog = nullptr;
}

TEST(TimerList, FixedRateAdvancesByOneDelayPerCall)
{
    std::vector<int> log;
    timerLog = &log;
    TimerList list;
    int one = 1;
    list.addTimer(logOne, &one, 10, 2);
    list.tickAt(0);
    for (int t = 25; t <= 100; t += 25)
        list.tickAt(t);
    EXPECT_EQ(log.size(), 4u);  // once per tick, never catching up
    EXPECT_EQ(list.entryAt(0)->lastMs, 40);
    timerLog = nullptr;
}

TEST(TimerList, RestartModeFallsDueTwoDelaysAfterTheTick)
{
    std::vector<int> log;
    timerLog = &log;
    TimerList list;
    int one = 1;
    list.addTimer(logOne, &one, 10, 1);
    list.tickAt(0);
    list.tickAt(11);
    EXPECT_EQ(log.size(), 1u);
    list.tickAt(25);  // 11 + 10 + 10 = 31 is not below 25
    EXPECT_EQ(log.size(), 1u);
    list.tickAt(31);
    EXPECT_EQ(log.size(), 1u);
    list.tickAt(32);
    EXPECT_EQ(log.size(), 2u);
    timerLog = nullptr;
}

namespace {

std::int64_t drivenMicroseconds = 0;
std::int64_t drivenClock() { return drivenMicroseconds; }

// A call that lasts 30 ms of the driven clock.
void slowCall(void* argument)
{
    ++*static_cast<int*>(argument);
    drivenMicroseconds += 30000;
}

} // namespace

TEST(TimerList, RestartModeTickedByItsClockCountsFromTheEndOfTheCall)
{
    drivenMicroseconds = 5000000;
    setStopwatchClock(drivenClock);
    int calls = 0;
    {
        TimerList list;  // its clock reads the driven one from 0 ms
        list.addTimer(slowCall, &calls, 10, 1);
        list.tick();
        drivenMicroseconds += 11000;
        list.tick();  // runs at 11 ms and ends at 41 ms
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(list.entryAt(0)->lastMs, 51);
        // The next call at once (the host's second idle call) finds nothing due.
        list.tick();
        EXPECT_EQ(calls, 1);
        drivenMicroseconds += 20000;  // 61 ms: 51 + 10 is not below it
        list.tick();
        EXPECT_EQ(calls, 1);
        drivenMicroseconds += 1000;
        list.tick();
        EXPECT_EQ(calls, 2);
    }
    setStopwatchClock(nullptr);
}

TEST(TimerList, FirstTickRebasesTimersAddedEarlier)
{
    std::vector<int> log;
    timerLog = &log;
    TimerList list;
    int one = 1;
    list.addTimer(logOne, &one, 10, 0);
    EXPECT_LT(list.entryAt(0)->lastMs, 60000);  // the clock's reading when added
    list.tickAt(100000);  // long after adding, but the first tick rebases
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(list.entryAt(0)->lastMs, 100000);
    EXPECT_EQ(list.firstTickDone, 1);
    list.tickAt(100011);
    EXPECT_EQ(log, std::vector<int>{1});
    timerLog = nullptr;
}

namespace {

struct Spawner {
    TimerList* list;
    int spawned = 0;
    int childRuns = 0;
};

void childTimer(void* argument)
{
    ++static_cast<Spawner*>(argument)->childRuns;
}

void spawningTimer(void* argument)
{
    Spawner* s = static_cast<Spawner*>(argument);
    // Enough new entries to make the array grow while the tick walks it.
    for (int i = 0; i < 40; ++i)
        s->list->addTimer(childTimer, s, -1, 0);
    ++s->spawned;
}

} // namespace

TEST(TimerList, CallbacksMayAddTimersWhichRunInTheSameTick)
{
    TimerList list;
    Spawner spawner{&list};
    list.addTimer(spawningTimer, &spawner, 10, 2);
    list.tickAt(1000000);
    list.tickAt(1000011);
    EXPECT_EQ(spawner.spawned, 1);
    // New entries start at the clock's reading (far below the ticks' times) with
    // delay -1: due at once, in this tick.
    EXPECT_EQ(spawner.childRuns, 40);
    EXPECT_EQ(list.entryAt(0)->lastMs, 1000010);  // the spawner's entry, read from the grown buffer
    EXPECT_EQ(list.entryData, list.entries.items());
    list.removeTimer(spawningTimer);
    EXPECT_EQ(list.entryAt(0)->callback, nullptr);
    list.removeTimer(childTimer);  // none left: nothing happens
}

TEST(TimerList, TickUsesTheListsClock)
{
    std::vector<int> log;
    timerLog = &log;
    TimerList list;
    int one = 1;
    list.addTimer(logOne, &one, 0, 0);
    list.tick();
    usleep(3000);
    list.tick();
    EXPECT_EQ(log, std::vector<int>{1});
    timerLog = nullptr;
}

TEST(TimeStamps, MatchPythonsLocalTime)
{
    SimpleString stamp("at ");
    currentTimestamp(stamp, 1);
    SimpleString day;
    currentTimestamp(day, 0);
    std::string text = stamp.text();
    ASSERT_EQ(text.size(), 3u + 23u);
    EXPECT_EQ(day.length(), 10);
    EXPECT_EQ(text[3 + 10], ' ');
    EXPECT_EQ(text[3 + 19], '.');

    // python3's datetime reads the same local clock; allow for a slow start of the interpreter.
    std::string out;
    ASSERT_EQ(brastel::test::runCommand(
                  brastel::test::systemPython()
                      + " -c \"import datetime,sys; s=sys.argv[1]; t=datetime.datetime.strptime(s, "
                        "'%Y-%m-%d %H:%M:%S.%f'); print(abs((datetime.datetime.now()-t).total_seconds()) < 60, "
                        "datetime.date.today().isoformat(), end='')\" '"
                      + text.substr(3) + "'",
                  &out),
              0);
    EXPECT_EQ(out, "True " + std::string(day.text()));
}

TEST(TimeStamps, DateComparison)
{
    // isCurrentDateBefore(2, 2015, 0): through 28 February 2015 true, from 1 March false.
    EXPECT_TRUE(isDateBefore(2015, 1, 28, 2, 2015, 0));
    EXPECT_FALSE(isDateBefore(2015, 2, 1, 2, 2015, 0));
    EXPECT_TRUE(isDateBefore(2015, 2, 9, 2, 2015, 10));
    EXPECT_FALSE(isDateBefore(2015, 2, 10, 2, 2015, 10));
    EXPECT_TRUE(isDateBefore(2014, 11, 31, 0, 2015, 0));
    EXPECT_FALSE(isDateBefore(2016, 0, 1, 11, 2015, 31));
    EXPECT_TRUE(isCurrentDateBefore(0, 9999, 0));
    EXPECT_FALSE(isCurrentDateBefore(0, 2000, 1));
}
