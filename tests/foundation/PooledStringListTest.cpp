/*
 * Checks how string objects are recycled, and how the list behaves whose strings pass through the
 * shared pool. An object leaves a pool with take and returns with giveBack, which keeps it for a
 * later take only if its buffer is small and the global recycling switch is on. Pools local to a
 * test start empty, so their counts can be exact, while the shared pool outlives the list that
 * feeds it. Whoever holds an object from take owns it and must give it back or delete it.
 */
#include "PooledStringList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// Restores the recycling switch however a test ends.
struct RecyclingSwitchGuard {
    ~RecyclingSwitchGuard() { stringRecyclingEnabled = true; }
};

} // namespace

TEST(StringObjectPool, KeepsOnlySmallBuffers)
{
    StringObjectPool pool;
    // The capacity includes the terminator, so 18 characters need 19 bytes and are still kept,
    // while 19 characters need 20 and are not.
    SimpleString* small = new SimpleString(std::string(18, 'a').c_str());
    ASSERT_EQ(small->capacity(), 19u);
    SimpleString* large = new SimpleString(std::string(19, 'a').c_str());
    ASSERT_EQ(large->capacity(), 20u);
    pool.giveBack(large);
    EXPECT_EQ(pool.keptCount(), 0);
    pool.giveBack(small);
    EXPECT_EQ(pool.keptCount(), 1);
    pool.giveBack(nullptr);

    SimpleString* reused = pool.take();
    EXPECT_EQ(reused, small);
    EXPECT_EQ(reused->capacity(), 19u) << "a recycled object keeps its buffer";
    reused->assign("short");
    EXPECT_EQ(reused->capacity(), 19u);
    SimpleString* fresh = pool.take();
    EXPECT_FALSE(fresh->isAllocated());
    delete reused;
    delete fresh;
}

TEST(StringObjectPool, GrowsInSteps)
{
    StringObjectPool pool;
    for (int i = 0; i < 5000; ++i)
        pool.giveBack(new SimpleString("x"));
    EXPECT_EQ(pool.keptCount(), 5000);
    EXPECT_EQ(pool.capacity(), 8192);
    for (int i = 0; i < 5000; ++i)
        delete pool.take();
    EXPECT_EQ(pool.keptCount(), 0);
}

TEST(StringObjectPool, DeletesWhenRecyclingIsOff)
{
    RecyclingSwitchGuard guard;
    StringObjectPool& pool = StringObjectPool::shared();
    const int before = pool.keptCount();
    {
        PooledStringList list;
        list.addCString("a");
        list.addCString("b");
        // Switched off between adding and clearing: the setting at the moment of return decides,
        // not the one when the strings were added.
        stringRecyclingEnabled = false;
        list.clear();
    }
    EXPECT_EQ(pool.keptCount(), before);
    stringRecyclingEnabled = true;
    {
        PooledStringList list;
        list.addCString("a");
    }
    EXPECT_GE(pool.keptCount(), 1);
}

TEST(PooledStringList, AddsIgnoringCase)
{
    PooledStringList list;
    EXPECT_EQ(list.addIfAbsent("piano", 0), 0);
    // A result of 1 means the text was already there in some case; after four calls the count is
    // still 1. A second argument of 1 makes add accept the duplicate.
    EXPECT_EQ(list.addIfAbsent("PIANO", 0), 1);
    EXPECT_EQ(list.addIfAbsent("PIANO", 1), 1);
    list.add(SimpleString("Piano"), 0);
    EXPECT_EQ(list.count(), 1);
    list.add(SimpleString("Piano"), 1);
    EXPECT_EQ(list.count(), 2);
    list.removeAt(0);
    EXPECT_STREQ(list.textAt(0), "Piano");

    PooledStringList copy(list);
    EXPECT_EQ(copy.count(), 1);
    EXPECT_NE(copy.item(0), list.item(0));
}

TEST(StringObjectPool, StaysConsistentUnderEightThreads)
{
    StringObjectPool pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&pool, t] {
            std::vector<SimpleString*> held;
            for (int round = 0; round < 2000; ++round) {
                SimpleString* s = pool.take();
                s->assign(std::to_string(t * 100000 + round).c_str());
                held.push_back(s);
                if (held.size() > 16) {
                    for (SimpleString* h : held)
                        pool.giveBack(h);
                    held.clear();
                }
            }
            for (SimpleString* h : held)
                pool.giveBack(h);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Every object was given back; nothing was lost or handed out twice.
    const int kept = pool.keptCount();
    EXPECT_GT(kept, 0);
    // A thread returns its objects once it holds 17, so at most 8 * 17 = 136 are out at a time,
    // and take needs a new object only when none is kept.
    EXPECT_LE(kept, 8 * 17);
    std::vector<SimpleString*> all;
    for (int i = 0; i < kept; ++i)
        all.push_back(pool.take());
    // Sorting the pointers puts equal ones side by side, where adjacent_find would see an object
    // kept twice.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (SimpleString* s : all)
        delete s;
}
