#include "PendingSlotWork.h"

bool PendingSlotWork::add(const Item& item)
{
    // Already waiting: the main thread reads the newest value when it gets there.
    for (const Entry& e : entries_)
        if (e.state.load(std::memory_order_acquire) == kReady && e.parameter.load(std::memory_order_relaxed) == item.parameter &&
            e.rack.load(std::memory_order_relaxed) == item.rack)
            return true;
    // Counted before an entry is claimed: a drain that sees no count finds no entry.
    inUse_.fetch_add(1, std::memory_order_acq_rel);
    for (Entry& e : entries_) {
        int free = kFree;
        if (!e.state.compare_exchange_strong(free, kFilling, std::memory_order_acq_rel))
            continue;
        e.rack.store(item.rack, std::memory_order_relaxed);
        e.slot.store(item.slot, std::memory_order_relaxed);
        e.parameter.store(item.parameter, std::memory_order_relaxed);
        e.k.store(item.k, std::memory_order_relaxed);
        e.state.store(kReady, std::memory_order_release);
        return true;
    }
    inUse_.fetch_sub(1, std::memory_order_acq_rel);
    return false;
}

bool PendingSlotWork::empty() const
{
    return inUse_.load(std::memory_order_acquire) == 0;
}
