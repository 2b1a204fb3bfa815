/*
 * Checks LoadTracker through its public calls: a ticket is taken, reports are made against it, and
 * it is returned. Close blocks new tickets and cancel blocks reports, but neither takes back
 * tickets already out; reset lifts both and drops tickets and counts. The first tests pin exact
 * numbers on one thread, and the last runs four threads against one tracker to see that no number
 * is held twice.
 */
#include "LoadTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

TEST(LoadTracker, TicketsAreTheSmallestFreeNumbersFromOneWhileOpen)
{
    LoadTracker tracker;
    EXPECT_FALSE(tracker.isBusy());
    EXPECT_EQ(tracker.takeTicket(), 1);
    EXPECT_EQ(tracker.takeTicket(), 2);
    EXPECT_EQ(tracker.takeTicket(), 3);
    EXPECT_TRUE(tracker.isBusy());
    EXPECT_TRUE(tracker.returnTicket(2));
    EXPECT_FALSE(tracker.returnTicket(2));  // not out any more
    EXPECT_EQ(tracker.takeTicket(), 2);     // the gap is filled first
    EXPECT_EQ(tracker.takeTicket(), 4);
    EXPECT_EQ(tracker.ticketsOut(), 4);

    // Full: 999 tickets out, the next answer is "no ticket".
    tracker.reset();
    EXPECT_EQ(tracker.ticketsOut(), 0);
    // The limit itself is not a ticket: the numbers run from 1 to kTicketLimit - 1. ASSERT stops
    // at the first mismatch instead of failing hundreds of times.
    for (int i = 1; i < LoadTracker::kTicketLimit; ++i)
        ASSERT_EQ(tracker.takeTicket(), i);
    EXPECT_EQ(tracker.takeTicket(), LoadTracker::kNoTicket);
    // With all numbers out, 500 is the single gap, so the next ticket must be 500.
    EXPECT_TRUE(tracker.returnTicket(500));
    EXPECT_EQ(tracker.takeTicket(), 500);
}

TEST(LoadTracker, CloseStopsNewTicketsButKeepsThoseOutUntilReset)
{
    LoadTracker tracker;
    const int first = tracker.takeTicket();
    const int second = tracker.takeTicket();
    tracker.close();
    EXPECT_FALSE(tracker.isOpen());
    EXPECT_EQ(tracker.takeTicket(), LoadTracker::kNoTicket);
    EXPECT_TRUE(tracker.isBusy());
    EXPECT_TRUE(tracker.report(first));
    EXPECT_TRUE(tracker.returnTicket(first));
    EXPECT_TRUE(tracker.isBusy());
    EXPECT_TRUE(tracker.returnTicket(second));
    EXPECT_FALSE(tracker.isBusy());
    EXPECT_EQ(tracker.takeTicket(), LoadTracker::kNoTicket);  // still closed

    tracker.reset();
    EXPECT_TRUE(tracker.isOpen());
    EXPECT_EQ(tracker.takeTicket(), 1);
}

TEST(LoadTracker, ReportsCountPerTicketAndAreRefusedOnlyAfterCancelOrOutOfRange)
{
    LoadTracker tracker;
    const int ticket = tracker.takeTicket();
    struct Case {
        int ticket;
        bool accepted;
    };
    // Run in order on one tracker: two reports on the ticket and one on kNoTicket give counts 2
    // and 1 and a total of 3. The refused ones add nothing.
    const Case cases[] = {
        {ticket, true},
        {ticket, true},
        {LoadTracker::kNoTicket, true},  // a load that came too late for a ticket still reports
        {-1, false},
        {LoadTracker::kTicketLimit, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tracker.report(c.ticket), c.accepted) << "ticket " << c.ticket;
    EXPECT_EQ(tracker.reportCount(ticket), 2);
    EXPECT_EQ(tracker.reportCount(LoadTracker::kNoTicket), 1);
    EXPECT_EQ(tracker.totalReports(), 3);

    // A ticket taken again starts counting afresh.
    ASSERT_TRUE(tracker.returnTicket(ticket));
    ASSERT_EQ(tracker.takeTicket(), ticket);
    EXPECT_EQ(tracker.reportCount(ticket), 0);

    tracker.cancel();
    EXPECT_TRUE(tracker.isCancelled());
    EXPECT_FALSE(tracker.report(ticket));
    EXPECT_FALSE(tracker.report(LoadTracker::kNoTicket));
    // The total keeps the three earlier reports although the ticket's own count went back to 0.
    EXPECT_EQ(tracker.totalReports(), 3);
    // Cancel refuses reports, not tickets or returns.
    EXPECT_TRUE(tracker.returnTicket(ticket));
    EXPECT_NE(tracker.takeTicket(), LoadTracker::kNoTicket);

    tracker.reset();
    EXPECT_FALSE(tracker.isCancelled());
    EXPECT_EQ(tracker.totalReports(), 0);
    EXPECT_FALSE(tracker.isBusy());
    // No ticket is out here, yet the report is taken: acceptance rests on range and cancel, not on
    // the ticket being held.
    EXPECT_TRUE(tracker.report(1));
}

TEST(LoadTracker, ConcurrentLoadsNeverShareATicket)
{
    LoadTracker tracker;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    // One slot per ticket number, set to 0 before a thread starts, since before C++20 a
    // default-made atomic has no defined value.
    std::atomic<int> holders[LoadTracker::kTicketLimit];
    for (auto& h : holders)
        h.store(0);
    std::atomic<int> clashes{0}, refusedReports{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                const int ticket = tracker.takeTicket();
                if (ticket == LoadTracker::kNoTicket) {
                    clashes.fetch_add(1);
                    continue;
                }
                // fetch_add gives the value before the addition, so anything but 0 means another
                // thread holds this number now.
                if (holders[ticket].fetch_add(1) != 0)
                    clashes.fetch_add(1);
                if (!tracker.report(ticket))
                    refusedReports.fetch_add(1);
                // The mark must go before the ticket does: once returned, the number may be taken
                // at once by another thread, which would see the old mark as a clash.
                holders[ticket].fetch_sub(1);
                if (!tracker.returnTicket(ticket))
                    clashes.fetch_add(1);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(refusedReports.load(), 0);
    EXPECT_EQ(tracker.totalReports(), kThreads * kRounds);
    EXPECT_FALSE(tracker.isBusy());
    // At most one ticket per thread was out at a time, so only 1 .. 4 were used.
    int used = 0;
    // A count outlives the return and restarts at the next take, so a number that was used still
    // shows its last holder's report.
    for (int i = 1; i < LoadTracker::kTicketLimit; ++i)
        used += tracker.reportCount(i) > 0 ? 1 : 0;
    EXPECT_LE(used, kThreads);
    EXPECT_GE(used, 1);
}
