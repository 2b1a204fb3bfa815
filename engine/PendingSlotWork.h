#pragma once
// Rack slot work that arrived on a thread that may not do it (a type change
// allocates its unit and may wait on the rack's busy flag; choosing an
// impulse takes the loader's lock), kept for the main thread. Adding neither
// allocates nor blocks; the main thread takes the entries and reads each
// parameter's value only then, so a later change of the same parameter
// before that rides on the entry already stored.
#include <atomic>

class EffectsRack;

class PendingSlotWork {
public:
    // One entry per slot parameter of the engine's racks (type and unit
    // parameters of four racks of four slots, or the master's five racks)
    // is more than one burst of automation fills.
    static constexpr int kCapacity = 64;

    struct Item {
        EffectsRack* rack;
        int slot;
        int parameter;  // the engine parameter that changed
        int k;          // its place in the slot: 0 the type, 2.. unit parameters
    };

    // Any thread. False when the store is full (the change is then lost for
    // the rack, though the parameter keeps its value).
    bool add(const Item& item);
    // Main thread: hands each stored item to work (freeing its entry first,
    // so that a change during the call is stored again); answers the count.
    template <class Work>
    int drain(Work&& work)
    {
        // Nothing stored: the main thread's idle pass costs one load.
        if (inUse_.load(std::memory_order_acquire) == 0)
            return 0;
        int done = 0;
        for (Entry& e : entries_) {
            int ready = kReady;
            if (!e.state.compare_exchange_strong(ready, kTaken, std::memory_order_acq_rel))
                continue;
            const Item item = e.read();
            e.state.store(kFree, std::memory_order_release);
            inUse_.fetch_sub(1, std::memory_order_acq_rel);
            work(item);
            ++done;
        }
        return done;
    }
    bool empty() const;

private:
    enum State { kFree = 0, kFilling = 1, kReady = 2, kTaken = 3 };
    struct Entry {
        std::atomic<int> state{kFree};
        std::atomic<EffectsRack*> rack{nullptr};
        std::atomic<int> slot{0};
        std::atomic<int> parameter{-1};
        std::atomic<int> k{0};
        Item read() const
        {
            return {rack.load(std::memory_order_relaxed), slot.load(std::memory_order_relaxed),
                    parameter.load(std::memory_order_relaxed), k.load(std::memory_order_relaxed)};
        }
    };
    Entry entries_[kCapacity];
    // Entries not free (being filled or waiting): raised before an entry is
    // claimed and lowered after it is freed, so it is never below the true count.
    std::atomic<int> inUse_{0};
};
