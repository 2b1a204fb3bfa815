#pragma once
// Which parameters changed since the audio thread last looked. A parameter
// change (on any thread) stores the unit's value as an atomic and marks its
// bit here; the audio thread takes the whole mask at the start of a block and
// hands the marked values to its DSP objects, which only it touches.
#include <atomic>
#include <cstdint>

class PendingSettings {
public:
    // Publishes the values stored before this call.
    void mark(int index) { mask_.fetch_or(uint32_t{1} << index, std::memory_order_release); }
    void markAll(int count) { mask_.fetch_or(count >= 32 ? ~uint32_t{0} : (uint32_t{1} << count) - 1, std::memory_order_release); }
    // The bits marked since the last take; they are cleared.
    uint32_t take() { return mask_.exchange(0, std::memory_order_acquire); }

private:
    std::atomic<uint32_t> mask_{0};
};
