#include "AudioLogQueue.h"

#include "DiagnosticsLog.h"

#include <atomic>

namespace audiolog {

namespace {

// A bounded queue of cells with sequence numbers: a producer owns a cell once
// it has moved the enqueue position past it, and publishes the text by
// advancing the cell's sequence; the consumer does the same on its side.
struct Cell {
    std::atomic<uint32_t> sequence;
    const char* text;
};

struct Ring {
    Cell cells[kCapacity];
    std::atomic<uint32_t> enqueuePosition{0};
    std::atomic<uint32_t> dequeuePosition{0};
    std::atomic<int64_t> dropped{0};

    Ring() {
        for (uint32_t i = 0; i < static_cast<uint32_t>(kCapacity); ++i) {
            cells[i].sequence.store(i, std::memory_order_relaxed);
            cells[i].text = nullptr;
        }
    }
};

static_assert((kCapacity & (kCapacity - 1)) == 0, "the ring is indexed by a mask");

// Built at load time, so that no post ever runs a first-use guard.
Ring gRing;

Ring& ring() {
    return gRing;
}

void writeToLog(const char* text) {
    logMessage("%s", text);
}

} // namespace

bool post(const char* constantText) {
    if (!constantText)
        return false;
    Ring& r = ring();
    uint32_t position = r.enqueuePosition.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = r.cells[position & (kCapacity - 1)];
        const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
        const int32_t difference = static_cast<int32_t>(sequence - position);
        if (difference == 0) {
            if (r.enqueuePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.text = constantText;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (difference < 0) {
            r.dropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        } else {
            position = r.enqueuePosition.load(std::memory_order_relaxed);
        }
    }
}

int drain(void (*writer)(const char* text)) {
    if (!writer)
        writer = writeToLog;
    Ring& r = ring();
    int count = 0;
    uint32_t position = r.dequeuePosition.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = r.cells[position & (kCapacity - 1)];
        const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
        const int32_t difference = static_cast<int32_t>(sequence - (position + 1));
        if (difference == 0) {
            if (r.dequeuePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                const char* text = cell.text;
                cell.sequence.store(position + kCapacity, std::memory_order_release);
                writer(text);
                ++count;
                position = r.dequeuePosition.load(std::memory_order_relaxed);
            }
        } else if (difference < 0) {
            return count; // empty
        } else {
            position = r.dequeuePosition.load(std::memory_order_relaxed);
        }
    }
}

int64_t droppedCount() {
    return ring().dropped.load(std::memory_order_relaxed);
}

} // namespace audiolog
