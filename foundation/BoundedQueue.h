#pragma once
// A fixed ring of items that threads which may not wait or allocate (the audio
// thread, a host's automation thread) hand to a thread that may. Each cell has a
// sequence number: a producer owns a cell once it has moved the push position
// past it and publishes the item by advancing the cell's sequence; a consumer
// does the same on its side. Nothing blocks; a full ring drops the item and
// counts it.
#include <atomic>
#include <cstdint>

template <class Item, std::uint32_t Capacity>
class BoundedQueue {
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "the ring is indexed by a mask");

public:
    static constexpr std::uint32_t kCapacity = Capacity;

    BoundedQueue()
    {
        for (std::uint32_t i = 0; i < Capacity; ++i)
            cells_[i].sequence.store(i, std::memory_order_relaxed);
    }
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // Any thread. False when the ring is full.
    bool push(const Item& item)
    {
        std::uint32_t position = pushPosition_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[position & (Capacity - 1)];
            const std::uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
            const std::int32_t difference = static_cast<std::int32_t>(sequence - position);
            if (difference == 0) {
                if (pushPosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    cell.item = item;
                    cell.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            } else if (difference < 0) {
                dropped_.fetch_add(1, std::memory_order_relaxed);
                return false;
            } else {
                position = pushPosition_.load(std::memory_order_relaxed);
            }
        }
    }

    // The oldest item; false when there is none. Any thread.
    bool pop(Item& out)
    {
        std::uint32_t position = popPosition_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[position & (Capacity - 1)];
            const std::uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
            const std::int32_t difference = static_cast<std::int32_t>(sequence - (position + 1));
            if (difference == 0) {
                if (popPosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    out = cell.item;
                    cell.sequence.store(position + Capacity, std::memory_order_release);
                    return true;
                }
            } else if (difference < 0) {
                return false;
            } else {
                position = popPosition_.load(std::memory_order_relaxed);
            }
        }
    }

    // Items pushed and not yet popped (a moment's figure while others push).
    int pending() const
    {
        // The pop position first: the push position read after it is never behind it.
        const std::uint32_t popped = popPosition_.load(std::memory_order_acquire);
        return static_cast<int>(pushPosition_.load(std::memory_order_acquire) - popped);
    }
    // Items dropped because the ring was full.
    std::int64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    struct Cell {
        std::atomic<std::uint32_t> sequence{0};
        Item item{};
    };
    Cell cells_[Capacity];
    std::atomic<std::uint32_t> pushPosition_{0};
    std::atomic<std::uint32_t> popPosition_{0};
    std::atomic<std::int64_t> dropped_{0};
};
