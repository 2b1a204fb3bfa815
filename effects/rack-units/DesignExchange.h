#pragma once
// How a unit's designs reach its sample loop. Parameter changes arrive from
// the audio thread (automation) and from the editor (the rack's display probe
// sets a value and restores it), so:
//
// - DesignGate runs one design at a time without ever waiting: a thread that
//   finds another designing leaves a request behind, and the designing thread
//   designs again before it lets go. Every design reads the settings from
//   atomics, so the last design sees every change.
// - PublishedSet hands a whole coefficient set from the (single, gated)
//   designer to the (single) audio thread through three slots and one atomic
//   exchange: the audio thread never sees half of a design.
#include <atomic>

class DesignGate {
public:
    template <typename Design>
    void request(Design&& design)
    {
        pending_.store(true, std::memory_order_seq_cst);
        for (;;) {
            if (busy_.exchange(true, std::memory_order_acquire))
                return;  // the thread that designs sees the request
            while (pending_.exchange(false, std::memory_order_acq_rel))
                design();
            busy_.store(false, std::memory_order_release);
            // A request that came after the last check and found the gate busy.
            if (!pending_.load(std::memory_order_seq_cst))
                return;
        }
    }

private:
    std::atomic<bool> pending_{false};
    std::atomic<bool> busy_{false};
};

template <typename Set>
class PublishedSet {
public:
    // The designer's slot: fill it, then publish().
    Set& back() { return slots_[back_]; }
    void publish() { back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex; }

    // The audio thread's set: true when a newer set was taken.
    bool fetch()
    {
        if (!(middle_.load(std::memory_order_relaxed) & kFresh))
            return false;
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        return true;
    }
    const Set& front() const { return slots_[front_]; }

private:
    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4;
    Set slots_[3] = {};
    int back_ = 0;
    int front_ = 1;
    std::atomic<int> middle_{2};
};
