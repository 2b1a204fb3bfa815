#include "ParticipantGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

} // namespace

TEST(ParticipantGate, JoinHandsOutTheSmallestFreeIdAndRefusesWhenClosedOrFull)
{
    ParticipantGate gate;
    int a = -1, b = -1, c = -1, d = -1;
    ASSERT_TRUE(gate.join(&a));
    ASSERT_TRUE(gate.join(&b));
    ASSERT_TRUE(gate.join(&c));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    EXPECT_TRUE(gate.leave(1));
    EXPECT_FALSE(gate.leave(1));
    ASSERT_TRUE(gate.join(&d));
    EXPECT_EQ(d, 1);

    EXPECT_TRUE(gate.reset());
    EXPECT_EQ(gate.participantCount(), 0);
    for (int i = 0; i < ParticipantGate::kMaxParticipants; ++i) {
        int id = -1;
        ASSERT_TRUE(gate.join(&id));
        ASSERT_EQ(id, i);
    }
    EXPECT_FALSE(gate.join(&d));

    gate.reset();
    EXPECT_TRUE(gate.close());
    EXPECT_FALSE(gate.isOpen());
    EXPECT_FALSE(gate.join(&d));
}

TEST(ParticipantGate, FirstArrivalWaitsForTheLastOne)
{
    ParticipantGate gate;
    int first = -1, second = -1;
    ASSERT_TRUE(gate.join(&first));
    ASSERT_TRUE(gate.join(&second));
    ASSERT_TRUE(gate.close());

    auto waiting = std::async(std::launch::async, [&] { return gate.arrive(first); });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);  // held at the gate
    auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(gate.arrive(second));  // the last one returns at once
    // It does not wait for anybody (a generous bound: the machine may be loaded).
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(gate.participantCount(), 1);  // the last arrival left the gate
}

TEST(ParticipantGate, CancelReleasesWaitersWithFalse)
{
    ParticipantGate gate;
    int ids[3];
    for (int& id : ids)
        ASSERT_TRUE(gate.join(&id));
    ASSERT_TRUE(gate.close());
    auto w1 = std::async(std::launch::async, [&] { return gate.arrive(ids[0]); });
    auto w2 = std::async(std::launch::async, [&] { return gate.arrive(ids[1]); });
    EXPECT_EQ(w1.wait_for(30ms), std::future_status::timeout);
    EXPECT_TRUE(gate.cancel());
    ASSERT_EQ(w1.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(w2.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(w1.get());
    EXPECT_FALSE(w2.get());
    EXPECT_FALSE(gate.close());

    // A reset clears the cancel and holds the token again.
    gate.reset();
    EXPECT_FALSE(gate.isCancelled());
    int only = -1;
    ASSERT_TRUE(gate.join(&only));
    ASSERT_TRUE(gate.close());
    EXPECT_TRUE(gate.arrive(only));
}

TEST(ParticipantGate, CloseAfterEveryArrivalFreesTheToken)
{
    ParticipantGate gate;
    EXPECT_TRUE(gate.tokenHeld());  // reset takes it
    int a = -1, b = -1;
    ASSERT_TRUE(gate.join(&a));
    ASSERT_TRUE(gate.close());  // a has not arrived: the token stays held
    EXPECT_TRUE(gate.tokenHeld());

    gate.reset();
    EXPECT_TRUE(gate.close());  // nobody joined: everybody has arrived
    EXPECT_FALSE(gate.tokenHeld());

    // Arrivals while the gate is still open: the first waits for the token;
    // once every participant has arrived, all go on.
    gate.reset();
    ASSERT_TRUE(gate.join(&a));
    ASSERT_TRUE(gate.join(&b));
    auto w1 = std::async(std::launch::async, [&] { return gate.arrive(a); });
    EXPECT_EQ(w1.wait_for(30ms), std::future_status::timeout);
    EXPECT_TRUE(gate.arrive(b));
    ASSERT_EQ(w1.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(w1.get());
    EXPECT_TRUE(gate.close());
    EXPECT_FALSE(gate.tokenHeld());
}

TEST(ParticipantGate, ManyParticipantsAllPassTheGate)
{
    ParticipantGate gate;
    const int n = 8;
    int ids[n];
    for (int& id : ids)
        ASSERT_TRUE(gate.join(&id));
    ASSERT_TRUE(gate.close());
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            if (gate.arrive(ids[i]))
                passed.fetch_add(1);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(passed.load(), n);
    EXPECT_EQ(gate.arrivalCount(), n);
}
