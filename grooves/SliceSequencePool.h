#pragma once
// SliceSequencePool: the process-wide stack of spare slice sequences that
// re-timing works in, so that the audio thread reuses sequences instead of
// making them. The pool is filled before audio runs (a few spares from the
// start, more with fill); taking and giving never block on a held lock and
// never allocate: when no spare is at hand, take answers null.
#include "GrowableArray.h"

#include <atomic>
#include <mutex>

class SliceSequence;

class SliceSequencePool {
public:
    static constexpr int kInitialSpares = 4;
    static constexpr int kSpareSteps = 1024;

    static SliceSequencePool& instance();

    // Main thread: makes spares until `count` are in the pool, each with room
    // for `stepCapacity` steps, and room on the stack for all of them.
    void fill(int count, int stepCapacity = kSpareSteps);
    // A spare reset to one bar of its settings, or null (none at hand, or the
    // pool busy with a fill).
    SliceSequence* take();
    // Puts a taken sequence back.
    void give(SliceSequence* sequence);
    int spareCount() const { return top_.load(std::memory_order_relaxed) + 1; }

    ~SliceSequencePool();

private:
    SliceSequencePool();

    GrowableArray stack_;  // SliceSequence*, owned
    std::atomic<int> top_{-1};
    std::mutex mutex_;
};
