#pragma once
// One stand-in thread for every instance of the module that gets no idle
// calls from its host: each instance joins it as a member with its own tick,
// first delay and interval, and the one thread ticks every member that is due.
// Nine idle instances then cost one timed wait an interval, not nine threads
// each waking on its own.
//
// A member's tick runs on the shared thread while no other tick runs, without
// the group's lock held; leaving (destroying the member) waits for a tick of it
// under way. The thread starts
// with the first member and is joined when the last one leaves.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class SharedIdleStandIn {
public:
    class Member {
    public:
        ~Member();
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;

        // No pass chooses this member's tick once this has returned; a tick the
        // thread chose just before may still run, so a tick that must not run
        // after the stop checks a flag of its own first (the plug-in's checks
        // that the host gives idle calls). Any thread, the tick's own included.
        void requestStop() { stopping_.store(true, std::memory_order_release); }
        bool stopRequested() const { return stopping_.load(std::memory_order_acquire); }
        // Ticks run so far.
        int ticks() const { return ticks_.load(std::memory_order_acquire); }
        // The wait before the first tick it joined with.
        int firstDelayMs() const { return firstDelayMs_; }
        // The interval from the end of the next tick on (an instance with
        // nothing going on ticks less often). Any thread.
        void setIntervalMs(int intervalMs) { intervalMs_.store(intervalMs > 0 ? intervalMs : 1); }
        int intervalMs() const { return intervalMs_.load(); }
        // The next tick at the thread's next look (after the first delay,
        // which still holds). Any thread but the audio thread: it takes the
        // group's lock for a moment.
        void wake();

    private:
        friend class SharedIdleStandIn;
        Member(int firstDelayMs, int intervalMs, std::function<void()> tick);

        std::function<void()> tick_;
        const int firstDelayMs_;
        std::atomic<int> intervalMs_;
        std::chrono::steady_clock::time_point due_;
        const std::chrono::steady_clock::time_point firstDue_;
        std::atomic<bool> stopping_{false};
        std::atomic<int> ticks_{0};
    };

    // The member's first tick comes after firstDelayMs, then one each
    // intervalMs at most (a tick that waited or overran moves the next one,
    // never doubles it), and one at the member's asking. The shared thread
    // looks for due members every `resolutionMs`.
    static std::unique_ptr<Member> join(int firstDelayMs, int intervalMs, std::function<void()> tick);
    static constexpr int kResolutionMs = 10;

private:
    // The shared thread's pass: every due member ticked, each outside the lock.
    static void tickDueMembers(void* group);
    // The shared thread: a pass at each look at which a member is due,
    // until the last member of its generation has left.
    static void run(void* group, unsigned generation);
};
