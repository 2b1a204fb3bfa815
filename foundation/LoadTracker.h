#pragma once
// The ticket counter of a group of background loads. A part engine keeps a
// few of them: every load that a worker picks up takes a ticket from each,
// reports its progress against it while the sample database works, and gives
// the ticket back when it has finished.
//
// Tickets are the numbers 1 .. 999; 0 means "no ticket" (the tracker was
// closed or every number was out). A closed tracker hands out no new tickets
// but still takes the reports and returns of the tickets already out, and so
// does it for ticket 0: only a cancel refuses reports, so that a load that
// came too late for a ticket still runs to its end unless somebody cancels.
// The tracker is busy while any ticket is out.
//
// Threads: every operation takes the tracker's own mutex for a few steps and
// never waits otherwise; busy, open and cancelled read atomics and take no lock.
// Not for the audio thread (the mutex).
#include <atomic>
#include <cstdint>
#include <mutex>

class LoadTracker {
public:
    static constexpr int kTicketLimit = 1000;  // tickets are below this
    static constexpr int kNoTicket = 0;

    LoadTracker();
    LoadTracker(const LoadTracker&) = delete;
    LoadTracker& operator=(const LoadTracker&) = delete;

    // Forgets every ticket and report, opens the tracker and clears the
    // cancel flag.
    void reset();
    // The smallest free ticket while open; kNoTicket when closed or full.
    int takeTicket();
    // Gives a ticket back; false when it was not out (kNoTicket included).
    bool returnTicket(int ticket);
    // From now on every report is refused, until the next reset.
    void cancel();
    // Counts one progress report of the ticket; false after a cancel or for a
    // number outside 0 .. 999.
    bool report(int ticket);
    // No new tickets until the next reset; the tickets out stay valid.
    void close();

    bool isBusy() const { return ticketsOut_.load(std::memory_order_acquire) > 0; }
    bool isOpen() const { return open_.load(std::memory_order_acquire) != 0; }
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire) != 0; }
    int ticketsOut() const { return ticketsOut_.load(std::memory_order_acquire); }
    // Reports counted for the ticket since it was last taken (or since the
    // reset, for ticket 0).
    int reportCount(int ticket);
    // Every report counted since the last reset.
    int totalReports() const { return totalReports_.load(std::memory_order_acquire); }

private:
    static bool inRange(int ticket) { return ticket >= 0 && ticket < kTicketLimit; }

    std::mutex mutex_;
    bool out_[kTicketLimit] = {};
    int32_t reports_[kTicketLimit] = {};
    std::atomic<int32_t> ticketsOut_{0};
    std::atomic<int32_t> totalReports_{0};
    std::atomic<int32_t> open_{1};
    std::atomic<int32_t> cancelled_{0};
};
